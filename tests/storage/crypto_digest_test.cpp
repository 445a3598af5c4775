// SHA digests and HMAC-SHA1 against published vectors.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <string>

#include "storage/crypto_service.h"

namespace ketl {
namespace {

struct DigestCase {
    const char* name;
    uint32_t algId;
    std::string data;
    const char* hex;  // expected digest, upper case
};

TEST(CryptoDigest, PublishedVectors) {
    const DigestCase cases[] = {
        {"sha1-empty", kCalgSha1, "", "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709"},
        {"sha1-abc", kCalgSha1, "abc", "A9993E364706816ABA3E25717850C26C9CD0D89D"},
        {"sha256-abc", kCalgSha256, "abc", "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"},
        {"sha512-abc", kCalgSha512, "abc",
         "DDAF35A193617ABACC417349AE20413112E6FA4E89A97EA20A9EEEE64B55D39A"
         "2192992A274FC1A836BA3C23A3FEEBBD454D4423643CE80E2A9AC94FA54CA49F"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HexEncode(HashBytes(c.data, c.algId)), c.hex) << c.name;
    }
    EXPECT_EQ(Sha1Hex(""), cases[0].hex);
    EXPECT_EQ(Sha1Hex("abc"), cases[1].hex);
    EXPECT_EQ(Sha1Digest("abc").size(), 20u);
    // Embedded NUL bytes are data, not terminators.
    EXPECT_NE(Sha1Digest(std::string("\0\xff", 2)), Sha1Digest(""));
}

TEST(CryptoDigest, UnknownAlgorithmGivesEmptyDigest) {
    EXPECT_EQ(HashBytes("abc", 0x8003), "");  // MD5 id: not offered
    EXPECT_EQ(HashBytes("abc", kCalgAes256), "");
}

struct HmacCase {
    int number;
    std::string keyHex;
    std::string data;
    const char* digestHex;
};

// RFC 2202, section 3 (HMAC-SHA-1). Cases 6 and 7 use 80-byte keys, which are hashed first.
TEST(CryptoHmac, Rfc2202) {
    const std::string key80(80 * 2, 'a');  // 80 bytes of 0xAA
    const HmacCase cases[] = {
        {1, "0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b", "Hi There",
         "B617318655057264E28BC0B6FB378C8EF146BE00"},
        {2, HexEncode("Jefe"), "what do ya want for nothing?", "EFFCDF6AE5EB2FA2D27416D5F184DF9C259A7C79"},
        {3, "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", std::string(50, '\xdd'),
         "125D7342B9AC11CD91A39AF48AA17B4F63F175D3"},
        {4, "0102030405060708090a0b0c0d0e0f10111213141516171819", std::string(50, '\xcd'),
         "4C9007F4026250C6BC8414F9BF50C86C2D7235DA"},
        {5, "0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c", "Test With Truncation",
         "4C1A03424B55E07FE7F27BE1D58BB9324A9A5A04"},
        {6, key80, "Test Using Larger Than Block-Size Key - Hash Key First",
         "AA4AE5E15272D00E95705637CE8A3B55ED402112"},
        {7, key80, "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
         "E8E99D0F45237D786D6BBAA7965C7808BBFF1A91"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HexEncode(HmacSha1(HexDecode(c.keyHex), c.data)), c.digestHex) << "RFC 2202 case " << c.number;
    }
}

// HmacSha1 is built on OpenSSL's SHA-1; OpenSSL's own HMAC must agree on every key length around
// the 64-byte block (a 64-byte key is used as it is, a 65-byte key is hashed first) and on
// messages of several blocks.
TEST(CryptoHmac, AgreesWithOpensslHmac) {
    for (size_t keySize = 0; keySize <= 140; ++keySize) {
        for (size_t messageSize : {0u, 8u, 55u, 56u, 64u, 200u}) {
            std::string key(keySize, '\0');
            for (size_t i = 0; i < keySize; ++i) key[i] = static_cast<char>(i * 7 + 1);
            const std::string message(messageSize, static_cast<char>(0xA5));
            unsigned char expected[20];
            unsigned int size = 0;
            HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()),
                 reinterpret_cast<const unsigned char*>(message.data()), message.size(), expected, &size);
            EXPECT_EQ(HexEncode(HmacSha1(key, message)), HexEncode(std::string(reinterpret_cast<char*>(expected), size)))
                << "key " << keySize << " bytes, message " << messageSize << " bytes";
        }
    }
}

}  // namespace
}  // namespace ketl
