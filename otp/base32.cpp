/*
 * Converts between bytes and Base32 text five bits at a time, with an accumulator that holds only
 * the bits not yet written out. Encoding indexes kAlphabet directly, and decoding uses a 256-entry
 * table built at compile time from the same alphabet, so the two directions cannot disagree.
 */
#include "otp/base32.h"

#include <array>
#include <cstdint>

namespace ketl {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
constexpr uint8_t kNoDigit = 255;

// Every byte value starts as kNoDigit, then each of the 32 alphabet characters gets its index.
// Each letter's lower-case form gets the same index, so "a" and "A" both decode to 0, while "=",
// blanks and "1" stay skipped.
constexpr std::array<uint8_t, 256> MakeDecodeTable() {
    std::array<uint8_t, 256> table{};
    for (auto& entry : table) entry = kNoDigit;
    for (uint8_t v = 0; v < 32; ++v) {
        const auto c = static_cast<unsigned char>(kAlphabet[v]);
        table[c] = v;
        if (c >= 'A' && c <= 'Z') table[c - 'A' + 'a'] = v;
    }
    return table;
}

constexpr std::array<uint8_t, 256> kDecodeTable = MakeDecodeTable();

}  // namespace

size_t Base32DecodeTo(std::string_view text, char* out) {
    size_t count = 0;
    uint32_t accumulator = 0;
    int bits = 0;
    for (unsigned char c : text) {
        const uint8_t v = kDecodeTable[c];
        if (v == kNoDigit) continue;
        // Only the undecoded bits (fewer than 8) stay in the accumulator, so it never overflows.
        accumulator = accumulator << 5 | v;
        bits += 5;
        if (bits >= 8) {
            bits -= 8;
            // Example "74": the digits 31 and 28 build 1020 with 10 bits. Taking 8 of them gives
            // 1020 >> 2 = 255, and the 2 low bits stay for the next digit.
            out[count++] = static_cast<char>(accumulator >> bits);
            accumulator &= (1u << bits) - 1;
        }
    }
    return count;
}

std::string Base32Decode(std::string_view text) {
    std::string bytes(Base32DecodedMaxSize(text), '\0');
    bytes.resize(Base32DecodeTo(text, bytes.data()));
    return bytes;
}

std::string Base32Encode(std::string_view bytes, int groupSize) {
    std::string text;
    // Five bits per digit, rounded up: 2 bytes give (16 + 4) / 5 = 4 digits, and 1 byte (0xFF)
    // gives 2 digits, "74".
    const size_t digits = (bytes.size() * 8 + 4) / 5;
    text.reserve(digits + (groupSize > 0 ? digits / static_cast<size_t>(groupSize) : 0));
    uint32_t accumulator = 0;
    int bits = 0;
    long emitted = 0;
    for (unsigned char b : bytes) {
        accumulator = accumulator << 8 | b;
        bits += 8;
        while (bits >= 5) {
            bits -= 5;
            text.push_back(kAlphabet[accumulator >> bits]);
            accumulator &= (1u << bits) - 1;
            ++emitted;
            // A space follows every groupSize-th full digit, including the last one. Five bytes
            // make 8 digits, so groupSize 4 gives two groups of four that end with a trailing
            // space.
            if (groupSize > 0 && emitted % groupSize == 0) text.push_back(' ');
        }
    }
    // Left-over bits stand at the top of a last digit; it is not counted for grouping.
    if (bits > 0) text.push_back(kAlphabet[accumulator << (5 - bits)]);
    return text;
}

}  // namespace ketl
