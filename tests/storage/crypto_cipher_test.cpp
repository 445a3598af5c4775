// Password-based AES against vectors made by the openssl command line, under both hash settings.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "storage/crypto_service.h"

namespace ketl {
namespace {

// One parsed line of the vector file: the two algorithm fields hold the library's algorithm ids,
// and the four byte fields hold bytes decoded from hex, not the hex text.
struct AesVector {
    std::string name;
    uint32_t cipherAlg = 0;
    uint32_t hashAlg = 0;
    std::string password;
    std::string key;
    std::string plain;
    std::string cipher;
};

// Reads the file named by KETL_CRYPTO_VECTORS, skipping blank lines and lines that start with '#'.
// Every other line holds seven whitespace-separated fields: name, cipher, hash, password, key,
// plain and cipher text. If the file cannot be opened, the loop never runs and the list comes back
// empty, which VectorFileIsComplete then reports.
std::vector<AesVector> LoadVectors() {
    std::ifstream in(KETL_CRYPTO_VECTORS);
    std::vector<AesVector> vectors;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        AesVector v;
        std::string cipher, hash, password, key, plain, encrypted;
        fields >> v.name >> cipher >> hash >> password >> key >> plain >> encrypted;
        // Any cipher word other than "aes128" maps to AES-256. Any hash word other than "sha1" or
        // "sha256" maps to SHA-512.
        v.cipherAlg = cipher == "aes128" ? kCalgAes128 : kCalgAes256;
        v.hashAlg = hash == "sha1" ? kCalgSha1 : hash == "sha256" ? kCalgSha256 : kCalgSha512;
        v.password = HexDecode(password);
        v.key = HexDecode(key);
        v.plain = HexDecode(plain);
        v.cipher = HexDecode(encrypted);
        vectors.push_back(v);
    }
    return vectors;
}

// Hash settings are process-wide; every test leaves the defaults behind.
class CryptoCipher : public ::testing::Test {
protected:
    // Runs after every test, because UseHashOf and OtherHashSettingDoesNotDecrypt change settings
    // that the whole process shares.
    void TearDown() override { SetHashSettings(HashSettings{}); }

    static const std::vector<AesVector>& Vectors() {
        // Function-local static: the file is parsed once, on first use, and every test in the
        // fixture shares the result.
        static const std::vector<AesVector> vectors = LoadVectors();
        return vectors;
    }
    // Points the setting that serves the vector's cipher at the vector's hash.
    static void UseHashOf(const AesVector& v) {
        // AES-256 vectors go through the vault functions, which read the vault hash setting.
        // AES-128 vectors go through LabelDecrypt, which reads the label hash setting.
        if (v.cipherAlg == kCalgAes256) SetVaultHash(v.hashAlg);
        else SetLabelHash(v.hashAlg);
    }
};

TEST_F(CryptoCipher, VectorFileIsComplete) {
    // Every combination of cipher and setting must be present, or a path goes untested.
    int seen[4] = {};
    for (const auto& v : Vectors()) {
        const bool sha1 = v.hashAlg == kCalgSha1;
        // Slot layout: 0 is AES-256 with a non-SHA-1 hash, 1 is AES-256 with SHA-1, 2 is AES-128
        // with a non-SHA-1 hash, and 3 is AES-128 with SHA-1. For example, an aes128/sha1 line
        // lands in slot 2 + 1 = 3.
        ++seen[(v.cipherAlg == kCalgAes256 ? 0 : 2) + (sha1 ? 1 : 0)];
    }
    for (int i = 0; i < 4; ++i) EXPECT_GT(seen[i], 0) << "combination " << i << " missing in " << KETL_CRYPTO_VECTORS;
}

TEST_F(CryptoCipher, KeyDerivationMatchesOpensslDgst) {
    for (const auto& v : Vectors()) {
        EXPECT_EQ(HexEncode(DeriveCipherKey(v.hashAlg, v.cipherAlg, v.password)), HexEncode(v.key)) << v.name;
    }
}

TEST_F(CryptoCipher, EncryptAndDecryptMatchOpensslEnc) {
    for (const auto& v : Vectors()) {
        // Must come before the calls below, since VaultEncrypt, VaultDecrypt and LabelDecrypt take
        // no hash argument and use the process-wide setting.
        UseHashOf(v);
        if (v.cipherAlg == kCalgAes256) {
            EXPECT_EQ(HexEncode(VaultEncrypt(v.plain, v.password)), HexEncode(v.cipher)) << v.name;
            EXPECT_EQ(VaultDecrypt(v.cipher, v.password), v.plain) << v.name;
        } else {
            // AES-128 encryption passes both algorithms explicitly; only the decryption below
            // depends on the label setting.
            EXPECT_EQ(HexEncode(EncryptText(v.plain, v.password, kCalgAes128, v.hashAlg)), HexEncode(v.cipher))
                << v.name;
            EXPECT_EQ(LabelDecrypt(v.cipher, v.password), v.plain) << v.name;
        }
        // Padding always adds 1..16 bytes: 64 bytes of plaintext give 80.
        EXPECT_EQ(v.cipher.size(), (v.plain.size() / 16 + 1) * 16) << v.name;
    }
}

TEST_F(CryptoCipher, OtherHashSettingDoesNotDecrypt) {
    for (const auto& v : Vectors()) {
        HashSettings other;
        // SHA-1 vectors run under the defaults (vault SHA-512, label SHA-256). Every other vector
        // runs with SHA-1 for both settings, so the hash always differs from the vector's own.
        if (v.hashAlg != kCalgSha1) other = {kCalgSha1, kCalgSha1};
        SetHashSettings(other);
        std::string result;
        bool failed = false;
        try {
            result = v.cipherAlg == kCalgAes256 ? VaultDecrypt(v.cipher, v.password) : LabelDecrypt(v.cipher, v.password);
        } catch (const EPlatformError&) {
            failed = true;
        }
        // A wrong key either fails the padding check, which throws, or yields different bytes;
        // either outcome passes.
        EXPECT_TRUE(failed || result != v.plain) << v.name;
    }
}

TEST_F(CryptoCipher, EmptyInputGivesEmptyOutput) {
    for (const char* password : {"", "password"}) {
        // Empty plaintext gives empty output with no padding block, so it is an exception to the
        // 1..16 byte rule.
        EXPECT_EQ(VaultEncrypt("", password), "") << password;
        EXPECT_EQ(VaultDecrypt("", password), "") << password;
        EXPECT_EQ(LabelDecrypt("", password), "") << password;
    }
}

TEST_F(CryptoCipher, SameInputsGiveSameCiphertext) {
    // Encryption is deterministic: the same plaintext and password always produce the same bytes,
    // while a one-letter change in the password changes them.
    EXPECT_EQ(VaultEncrypt("secret", "pw"), VaultEncrypt("secret", "pw"));
    EXPECT_NE(VaultEncrypt("secret", "pw"), VaultEncrypt("secret", "pW"));
}

TEST_F(CryptoCipher, BadPasswordOrDataRaisesBadData) {
    const std::string plain(32, 'S');
    const std::string cipher = VaultEncrypt(plain, "right");
    std::string flippedLast = cipher;
    // Flipping a bit of the final cipher byte garbles the whole last plaintext block, where the
    // padding sits.
    flippedLast.back() ^= 0x01;
    const struct {
        const char* name;
        std::string data;
        const char* password;
    } cases[] = {
        {"wrong password", cipher, "wrong"},
        {"damaged last block", flippedLast, "right"},
        {"cut to a partial block", cipher.substr(0, cipher.size() - 1), "right"},
        {"one partial block", "abc", "right"},
    };
    for (const auto& c : cases) {
        try {
            const std::string result = VaultDecrypt(c.data, c.password);
            ADD_FAILURE() << c.name << ": no exception";
        } catch (const EPlatformError& e) {
            // Every case must yield the same code and the same text. The message prints the code
            // as a signed 32-bit number.
            EXPECT_EQ(e.Code(), static_cast<int32_t>(0x80090005u)) << c.name;
            EXPECT_STREQ(e.what(), "System Error.  Code: -2146893819.\r\nBad Data.") << c.name;
        }
    }
}

TEST_F(CryptoCipher, UnknownAlgorithmsAreRefused) {
    EXPECT_THROW(SetVaultHash(0x8003), std::invalid_argument);
    EXPECT_THROW(SetLabelHash(kCalgAes128), std::invalid_argument);
    // The refused calls must leave the defaults untouched.
    EXPECT_EQ(GetHashSettings().vaultHash, kCalgSha512);
    EXPECT_EQ(GetHashSettings().labelHash, kCalgSha256);
    EXPECT_THROW(EncryptText("x", "pw", 0x6601, kCalgSha512), EPlatformError);  // DES id
    // Unlike HashBytes, which returns an empty digest for an unknown id, key derivation throws.
    EXPECT_THROW(DeriveCipherKey(0x8003, kCalgAes256, "pw"), EPlatformError);
}

}  // namespace
}  // namespace ketl
