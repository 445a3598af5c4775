#pragma once
// Unpacking the update files, which are zlib streams (two-byte header, deflate data, Adler-32).

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace ketl {

// The largest file an update may carry once unpacked.
inline constexpr size_t kMaxDecompressedSize = size_t{256} * 1024 * 1024;

class EDecompressError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The bytes a whole zlib stream unpacks to. Throws EDecompressError for data that is not a
// zlib stream, a stream that is cut short, bytes after the stream's end, or output that would
// pass maxSize (a small stream can unpack to a huge one).
std::string DecompressText(std::string_view bytes, size_t maxSize = kMaxDecompressedSize);

}  // namespace ketl
