/*
 * Tests DecompressText against zlib's compress2. It checks round trips of random data at sizes at
 * and next to 65536 bytes, rejection of any input that is not exactly one complete zlib stream,
 * and the optional bound on the unpacked size, including the exact-limit case and the error text.
 */
#include "update/decompress_text.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

namespace ketl {
namespace {

std::string Compress(const std::string& data, int level = Z_DEFAULT_COMPRESSION) {
    // compressBound gives the worst-case size; the string is then cut to what compress2 actually
    // wrote.
    uLongf size = compressBound(data.size());
    std::string out(size, '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                        reinterpret_cast<const Bytef*>(data.data()), data.size(), level),
              Z_OK);
    out.resize(size);
    return out;
}

std::string RandomBytes(size_t n, unsigned seed) {
    // Seeded by the caller, so each size yields the same bytes on every run.
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(gen());
    return s;
}

TEST(DecompressTextTest, GivesBackWhatWasCompressedAcrossChunkBorders) {
    for (const size_t size : {size_t{0}, size_t{1}, size_t{65535}, size_t{65536}, size_t{65537},
                              size_t{3 * 65536 + 17}}) {
        const std::string data = RandomBytes(size, static_cast<unsigned>(size));
        // Level 0 stores the data uncompressed and 9 compresses hardest, so both kinds of deflate
        // block are decoded.
        for (const int level : {0, 9}) {
            EXPECT_EQ(DecompressText(Compress(data, level)), data) << size << " bytes, level " << level;
        }
    }
}

TEST(DecompressTextTest, RefusesWhatIsNotOneWholeZlibStream) {
    const std::string good = Compress(std::string(100000, 'a') + RandomBytes(1000, 1));
    std::string corrupt = good;
    // XOR with 0x55 flips several bits in the middle of the deflate data.
    corrupt[good.size() / 2] ^= 0x55;
    std::string badChecksum = good;
    // The last four bytes are the stream's Adler-32 trailer, so this damages only the checksum.
    badChecksum.back() ^= 1;
    struct Case {
        const char* name;
        std::string input;
    };
    // The gzip case puts a gzip header in front of valid deflate data: the right content in the
    // wrong wrapper.
    const Case cases[] = {
        {"empty input", ""},
        {"plain text", "ReadMe.rtf=ReadMe.rtf.zcomp\r\n"},
        {"header only", good.substr(0, 2)},
        {"cut in the middle", good.substr(0, good.size() / 2)},
        {"checksum missing", good.substr(0, good.size() - 4)},
        {"wrong checksum", badChecksum},
        {"damaged data", corrupt},
        {"trailing garbage", good + "x"},
        {"two streams", good + good},
        {"gzip stream", std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10) + good.substr(2)},
    };
    for (const Case& c : cases) {
        EXPECT_THROW((void)DecompressText(c.input), EDecompressError) << c.name;
    }
}

TEST(DecompressTextTest, StopsAtTheSizeBound) {
    // 4 MiB of zeros packs into under 8 KiB, so a small input unpacks to a large output.
    const std::string bomb = Compress(std::string(4 * 1024 * 1024, '\0'), 9);
    ASSERT_LT(bomb.size(), 8192u);
    EXPECT_THROW((void)DecompressText(bomb, 1024 * 1024), EDecompressError);
    // One byte under 4 MiB fails while exactly 4 MiB passes: the bound is inclusive.
    EXPECT_THROW((void)DecompressText(bomb, 4 * 1024 * 1024 - 1), EDecompressError);
    EXPECT_EQ(DecompressText(bomb, 4 * 1024 * 1024).size(), 4u * 1024 * 1024) << "exactly at the bound";
    // A bound of 0 still accepts an empty result.
    EXPECT_EQ(DecompressText(Compress(""), 0), "");
    try {
        (void)DecompressText(bomb, 1000);
        FAIL() << "no error";
    } catch (const EDecompressError& e) {
        EXPECT_STREQ(e.what(), "The data unpacks to more than 1000 bytes");
    }
}

}  // namespace
}  // namespace ketl
