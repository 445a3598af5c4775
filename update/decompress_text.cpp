/*
 * Unpacks one whole zlib stream into a string while keeping the output within maxSize. Inflater
 * owns the z_stream, so inflateEnd runs on every exit, including each throw. DecompressText feeds
 * input in pieces of at most UINT_MAX bytes and grows the output by at most kChunk bytes per
 * inflate call. It never grows the output past maxSize; once the bound is reached it asks only for
 * a one-byte probe.
 */
#include "update/decompress_text.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace ketl {

namespace {

constexpr size_t kChunk = 65536;

class Inflater {
public:
    Inflater() {
        if (inflateInit(&stream_) != Z_OK) throw EDecompressError("The unpacker could not be set up");
    }
    ~Inflater() { inflateEnd(&stream_); }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
    z_stream* operator->() { return &stream_; }
    z_stream* get() { return &stream_; }

private:
    z_stream stream_{};
};

}  // namespace

std::string DecompressText(std::string_view bytes, size_t maxSize) {
    Inflater z;
    std::string result;
    size_t consumed = 0;
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        if (z->avail_in == 0 && consumed < bytes.size()) {
            // avail_in is an unsigned int, so larger inputs are handed over in pieces that fit it.
            const size_t piece = std::min<size_t>(bytes.size() - consumed, UINT_MAX);
            z->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + consumed));
            z->avail_in = static_cast<uInt>(piece);
            consumed += piece;
        }
        const size_t before = result.size();
        // With maxSize 10 and a stream of exactly 10 bytes, the probe call ends the stream and
        // avail_out stays 1, so no throw; an 11th byte fills the probe and throws.
        if (before >= maxSize) {
            // Room left for nothing: one more byte out means the bound is passed.
            char probe = 0;
            z->next_out = reinterpret_cast<Bytef*>(&probe);
            z->avail_out = 1;
            rc = inflate(z.get(), Z_NO_FLUSH);
            if (z->avail_out == 0) {
                throw EDecompressError("The data unpacks to more than " +
                                       std::to_string(maxSize) + " bytes");
            }
        } else {
            // With maxSize 100000 and 65536 bytes already out, room is 34464.
            const size_t room = std::min(kChunk, maxSize - before);
            result.resize(before + room);
            z->next_out = reinterpret_cast<Bytef*>(result.data() + before);
            z->avail_out = static_cast<uInt>(room);
            rc = inflate(z.get(), Z_NO_FLUSH);
            // Trims the buffer to the bytes inflate actually wrote.
            result.resize(before + room - z->avail_out);
        }
        if (rc == Z_STREAM_END) break;
        if (rc == Z_NEED_DICT || rc == Z_DATA_ERROR) {
            throw EDecompressError(std::string("The data is not a valid zlib stream: ") +
                                   (z->msg ? z->msg : "bad data"));
        }
        if (rc == Z_MEM_ERROR) throw EDecompressError("Out of memory while unpacking");
        // Z_BUF_ERROR only means no progress; it is an error only when all input has already been
        // handed over.
        if (rc == Z_BUF_ERROR && z->avail_in == 0 && consumed == bytes.size()) {
            throw EDecompressError("The zlib stream is cut short");
        }
    }
    // Checks that the stream ended exactly where the input did, with no bytes left unread.
    if (z->avail_in > 0 || consumed < bytes.size()) {
        throw EDecompressError("The zlib stream is followed by other data");
    }
    return result;
}

}  // namespace ketl
