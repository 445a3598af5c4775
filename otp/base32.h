#pragma once
// Base32 (RFC 4648 alphabet) for site secrets. Decoding is lenient and never fails.

#include <cstddef>
#include <string>
#include <string_view>

namespace ketl {

// Skips every character that is not a Base32 digit (lower case counts as a digit); left-over
// bits at the end are dropped.
std::string Base32Decode(std::string_view text);
// The same into `out`, which has room for Base32DecodedMaxSize(text) bytes; returns the count.
// Lets callers keep key bytes in a buffer they wipe themselves.
size_t Base32DecodeTo(std::string_view text, char* out);
inline size_t Base32DecodedMaxSize(std::string_view text) { return text.size() * 5 / 8; }
// No '=' padding. groupSize > 0 puts a space after every groupSize-th full digit.
std::string Base32Encode(std::string_view bytes, int groupSize);

}  // namespace ketl
