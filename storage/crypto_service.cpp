// Hashes, HMAC and password-based AES over OpenSSL's EVP interface. The bytes match those of the
// desktop platform's crypto provider for the same ALG_IDs, so data written there reads here.
#include "storage/crypto_service.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace ketl {
namespace {

constexpr size_t kSha1Size = 20;
constexpr size_t kMaxKeySize = 32;  // AES-256
constexpr size_t kAesBlock = 16;

// The algorithm objects every operation uses, fetched once per process. A fetch that fails stays
// null: digests then come back empty and ciphers raise.
struct Algorithms {
    EVP_MD* sha1 = nullptr;
    EVP_MD* sha256 = nullptr;
    EVP_MD* sha512 = nullptr;
    EVP_CIPHER* aes128Cbc = nullptr;
    EVP_CIPHER* aes256Cbc = nullptr;
    EVP_MAC* hmac = nullptr;
    // HMAC context with SHA-1 chosen and no key; each call copies it, so no per-call name lookup.
    EVP_MAC_CTX* hmacSha1 = nullptr;

    Algorithms() {
        sha1 = EVP_MD_fetch(nullptr, "SHA1", nullptr);
        sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
        sha512 = EVP_MD_fetch(nullptr, "SHA512", nullptr);
        aes128Cbc = EVP_CIPHER_fetch(nullptr, "AES-128-CBC", nullptr);
        aes256Cbc = EVP_CIPHER_fetch(nullptr, "AES-256-CBC", nullptr);
        hmac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
        if (hmac != nullptr && sha1 != nullptr) {
            hmacSha1 = EVP_MAC_CTX_new(hmac);
            char digestName[] = "SHA1";
            const OSSL_PARAM params[] = {
                OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digestName, 0),
                OSSL_PARAM_construct_end()};
            if (hmacSha1 != nullptr && EVP_MAC_CTX_set_params(hmacSha1, params) != 1) {
                EVP_MAC_CTX_free(hmacSha1);
                hmacSha1 = nullptr;
            }
        }
    }
    ~Algorithms() {
        EVP_MAC_CTX_free(hmacSha1);
        EVP_MAC_free(hmac);
        EVP_CIPHER_free(aes256Cbc);
        EVP_CIPHER_free(aes128Cbc);
        EVP_MD_free(sha512);
        EVP_MD_free(sha256);
        EVP_MD_free(sha1);
    }
    Algorithms(const Algorithms&) = delete;
    Algorithms& operator=(const Algorithms&) = delete;

    bool Complete() const {
        return sha1 && sha256 && sha512 && aes128Cbc && aes256Cbc && hmac && hmacSha1;
    }
    const EVP_MD* Digest(uint32_t algId) const {
        switch (algId) {
            case kCalgSha1: return sha1;
            case kCalgSha256: return sha256;
            case kCalgSha512: return sha512;
            default: return nullptr;
        }
    }
};

const Algorithms& Algs() {
    static const Algorithms algorithms;
    return algorithms;
}

bool IsKeyHash(uint32_t algId) {
    return algId == kCalgSha1 || algId == kCalgSha256 || algId == kCalgSha512;
}

std::atomic<uint32_t> gLabelHash{kCalgSha256};
std::atomic<uint32_t> gVaultHash{kCalgSha512};

void CheckKeyHash(uint32_t algId) {
    if (!IsKeyHash(algId)) throw std::invalid_argument("unsupported key-derivation hash");
}

// Writes the digest into `out` (room for EVP_MAX_MD_SIZE); returns its size, 0 on failure.
size_t DigestInto(const EVP_MD* md, std::string_view data, unsigned char* out) {
    if (md == nullptr) return 0;
    unsigned int size = 0;
    if (EVP_Digest(data.data(), data.size(), out, &size, md, nullptr) != 1) return 0;
    return size;
}

size_t CipherKeySize(uint32_t cipherAlgId) {
    switch (cipherAlgId) {
        case kCalgAes128: return 16;
        case kCalgAes256: return 32;
        default: throw EPlatformError(kNteBadAlgId);
    }
}

// The platform's key derivation: with a SHA-2 hash the key is the first n digest bytes; with
// SHA-1 it is the first n bytes of SHA-1(ipad ^ H) || SHA-1(opad ^ H), H = SHA-1(password).
size_t DeriveKeyInto(uint32_t hashAlgId, uint32_t cipherAlgId, std::string_view password,
                     unsigned char (&key)[kMaxKeySize]) {
    const size_t keySize = CipherKeySize(cipherAlgId);
    const EVP_MD* md = Algs().Digest(hashAlgId);
    if (md == nullptr) throw EPlatformError(kNteBadAlgId);

    unsigned char digest[EVP_MAX_MD_SIZE];
    const size_t digestSize = DigestInto(md, password, digest);
    bool ok = digestSize > 0;
    if (ok && hashAlgId != kCalgSha1) {
        ok = digestSize >= keySize;
        if (ok) std::memcpy(key, digest, keySize);
    } else if (ok) {
        unsigned char pad[64];
        unsigned char expanded[2 * kSha1Size];
        const unsigned char padBytes[2] = {0x36, 0x5C};
        for (int half = 0; half < 2 && ok; ++half) {
            std::memset(pad, padBytes[half], sizeof pad);
            for (size_t i = 0; i < digestSize; ++i) pad[i] ^= digest[i];
            ok = DigestInto(Algs().sha1, std::string_view(reinterpret_cast<char*>(pad), sizeof pad),
                            expanded + half * kSha1Size) == kSha1Size;
        }
        if (ok) std::memcpy(key, expanded, keySize);
        OPENSSL_cleanse(pad, sizeof pad);
        OPENSSL_cleanse(expanded, sizeof expanded);
    }
    OPENSSL_cleanse(digest, sizeof digest);
    if (!ok) throw EPlatformError(kNteFail);
    return keySize;
}

struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

std::string RunCipher(bool encrypt, std::string_view input, std::string_view password,
                      uint32_t cipherAlgId, uint32_t hashAlgId) {
    if (input.empty()) return {};
    const EVP_CIPHER* cipher = nullptr;
    switch (cipherAlgId) {
        case kCalgAes128: cipher = Algs().aes128Cbc; break;
        case kCalgAes256: cipher = Algs().aes256Cbc; break;
        default: throw EPlatformError(kNteBadAlgId);
    }
    if (cipher == nullptr) throw EPlatformError(kNteBadAlgId);

    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
    if (!ctx) throw EPlatformError(kNteFail);

    unsigned char key[kMaxKeySize];
    DeriveKeyInto(hashAlgId, cipherAlgId, password, key);
    // The platform sets no IV, so its default of 16 zero bytes applies.
    const unsigned char iv[kAesBlock] = {};
    const int initOk = EVP_CipherInit_ex2(ctx.get(), cipher, key, iv, encrypt ? 1 : 0, nullptr);
    OPENSSL_cleanse(key, sizeof key);
    if (initOk != 1) throw EPlatformError(kNteFail);

    std::string output(input.size() + kAesBlock, '\0');
    auto* out = reinterpret_cast<unsigned char*>(output.data());
    int written = 0;
    int finalWritten = 0;
    const bool ok =
        EVP_CipherUpdate(ctx.get(), out, &written, reinterpret_cast<const unsigned char*>(input.data()),
                         static_cast<int>(input.size())) == 1 &&
        EVP_CipherFinal_ex(ctx.get(), out + written, &finalWritten) == 1;
    if (!ok) {
        OPENSSL_cleanse(output.data(), output.size());
        // Wrong password, damaged data or a length that is no whole number of blocks.
        throw EPlatformError(encrypt ? kNteFail : kNteBadData);
    }
    const size_t size = static_cast<size_t>(written) + static_cast<size_t>(finalWritten);
    OPENSSL_cleanse(output.data() + size, output.size() - size);
    output.resize(size);
    return output;
}

}  // namespace

HashSettings GetHashSettings() { return {gLabelHash.load(), gVaultHash.load()}; }

void SetHashSettings(const HashSettings& settings) {
    CheckKeyHash(settings.labelHash);
    CheckKeyHash(settings.vaultHash);
    gLabelHash = settings.labelHash;
    gVaultHash = settings.vaultHash;
}

void SetLabelHash(uint32_t algId) {
    CheckKeyHash(algId);
    gLabelHash = algId;
}

void SetVaultHash(uint32_t algId) {
    CheckKeyHash(algId);
    gVaultHash = algId;
}

void InitCryptoService() {
    if (!Algs().Complete()) throw EPlatformError(kNteFail);
}

std::string HashBytes(std::string_view data, uint32_t algId) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    const size_t size = DigestInto(Algs().Digest(algId), data, digest);
    return std::string(reinterpret_cast<char*>(digest), size);
}

std::string Sha1Digest(std::string_view data) { return HashBytes(data, kCalgSha1); }

std::string Sha1Hex(std::string_view data) { return HexEncode(Sha1Digest(data)); }

bool HmacSha1Into(std::string_view key, std::string_view message, unsigned char (&digest)[20]) {
    const EVP_MAC_CTX* tmpl = Algs().hmacSha1;
    if (tmpl == nullptr) return false;
    EVP_MAC_CTX* ctx = EVP_MAC_CTX_dup(tmpl);
    if (ctx == nullptr) return false;
    // OpenSSL's HMAC hashes keys longer than the 64-byte block first, as RFC 2104 says.
    size_t size = 0;
    const bool ok =
        EVP_MAC_init(ctx, reinterpret_cast<const unsigned char*>(key.data()), key.size(), nullptr) == 1 &&
        EVP_MAC_update(ctx, reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1 &&
        EVP_MAC_final(ctx, digest, &size, sizeof digest) == 1 && size == sizeof digest;
    EVP_MAC_CTX_free(ctx);  // clears the keyed state
    return ok;
}

std::string HmacSha1(std::string_view key, std::string_view message) {
    unsigned char digest[20];
    if (!HmacSha1Into(key, message, digest)) return {};
    return std::string(reinterpret_cast<char*>(digest), sizeof digest);
}

std::string DeriveCipherKey(uint32_t hashAlgId, uint32_t cipherAlgId, std::string_view password) {
    unsigned char key[kMaxKeySize];
    const size_t size = DeriveKeyInto(hashAlgId, cipherAlgId, password, key);
    std::string result(reinterpret_cast<char*>(key), size);
    OPENSSL_cleanse(key, sizeof key);
    return result;
}

std::string EncryptText(std::string_view plain, std::string_view password, uint32_t cipherAlgId,
                        uint32_t hashAlgId) {
    return RunCipher(true, plain, password, cipherAlgId, hashAlgId);
}

std::string DecryptText(std::string_view cipher, std::string_view password, uint32_t cipherAlgId,
                        uint32_t hashAlgId) {
    return RunCipher(false, cipher, password, cipherAlgId, hashAlgId);
}

std::string VaultEncrypt(std::string_view plain, std::string_view password) {
    return EncryptText(plain, password, kCalgAes256, gVaultHash.load());
}

std::string VaultDecrypt(std::string_view cipher, std::string_view password) {
    return DecryptText(cipher, password, kCalgAes256, gVaultHash.load());
}

std::string LabelDecrypt(std::string_view cipher, std::string_view password) {
    return DecryptText(cipher, password, kCalgAes128, gLabelHash.load());
}

}  // namespace ketl
