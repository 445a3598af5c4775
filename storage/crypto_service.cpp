// Hashes, HMAC and password-based AES over OpenSSL's EVP interface. The bytes match those of the
// desktop platform's crypto provider for the same ALG_IDs, so data written there reads here.
#include "storage/crypto_service.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace ketl {
namespace {

constexpr size_t kSha1Size = 20;
constexpr size_t kSha1Block = 64;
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

    Algorithms() {
        sha1 = EVP_MD_fetch(nullptr, "SHA1", nullptr);
        sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
        sha512 = EVP_MD_fetch(nullptr, "SHA512", nullptr);
        aes128Cbc = EVP_CIPHER_fetch(nullptr, "AES-128-CBC", nullptr);
        aes256Cbc = EVP_CIPHER_fetch(nullptr, "AES-256-CBC", nullptr);
    }
    ~Algorithms() {
        EVP_CIPHER_free(aes256Cbc);
        EVP_CIPHER_free(aes128Cbc);
        EVP_MD_free(sha512);
        EVP_MD_free(sha256);
        EVP_MD_free(sha1);
    }
    Algorithms(const Algorithms&) = delete;
    Algorithms& operator=(const Algorithms&) = delete;

    bool Complete() const { return sha1 && sha256 && sha512 && aes128Cbc && aes256Cbc; }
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

struct MdCtxFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }  // clears the hash state
};
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

void XorBlock(unsigned char (&block)[kSha1Block], unsigned char value) {
    for (auto& b : block) b ^= value;
}

// SHA-1(block || text) into `out` (20 bytes). HMAC and the platform's SHA-1 key expansion both
// hash a key block XORed with a pad byte this way; callers XOR in place and wipe the block once.
bool Sha1OfBlock(EVP_MD_CTX* ctx, const unsigned char (&block)[kSha1Block], std::string_view text,
                 unsigned char* out) {
    unsigned int size = 0;
    return EVP_DigestInit_ex2(ctx, Algs().sha1, nullptr) == 1 && EVP_DigestUpdate(ctx, block, kSha1Block) == 1 &&
           EVP_DigestUpdate(ctx, text.data(), text.size()) == 1 && EVP_DigestFinal_ex(ctx, out, &size) == 1 &&
           size == kSha1Size;
}

constexpr unsigned char kInnerPad = 0x36;
constexpr unsigned char kOuterPad = 0x5C;

std::string_view AsText(const unsigned char* bytes, size_t size) {
    return std::string_view(reinterpret_cast<const char*>(bytes), size);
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
        // H padded with zeros to a block: (block ^ 0x36...) is the 0x36 block with H XORed in.
        unsigned char block[kSha1Block] = {};
        std::memcpy(block, digest, kSha1Size);
        unsigned char expanded[2 * kSha1Size];
        MdCtx ctx(EVP_MD_CTX_new());
        XorBlock(block, kInnerPad);
        ok = ctx && Sha1OfBlock(ctx.get(), block, {}, expanded);
        XorBlock(block, kInnerPad ^ kOuterPad);
        ok = ok && Sha1OfBlock(ctx.get(), block, {}, expanded + kSha1Size);
        if (ok) std::memcpy(key, expanded, keySize);
        OPENSSL_cleanse(block, sizeof block);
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
    // OpenSSL counts in int; no vault value comes near this.
    if (input.size() > static_cast<size_t>(INT_MAX) - kAesBlock) throw EPlatformError(kNteBadData);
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

// RFC 2104 over the fetched SHA-1. OpenSSL's EVP_MAC gives the same bytes but costs about twice
// as much per call (key copy, context duplication), and the code list runs this for every site at
// every step; the RFC 2202 vectors and a comparison with OpenSSL's HMAC() guard the equality.
bool HmacSha1Into(std::string_view key, std::string_view message, unsigned char (&digest)[20]) {
    if (Algs().sha1 == nullptr) return false;
    unsigned char block[kSha1Block] = {};  // the key, padded with zeros
    bool ok = true;
    if (key.size() > kSha1Block) {
        ok = DigestInto(Algs().sha1, key, block) == kSha1Size;  // long keys are hashed first
    } else {
        std::memcpy(block, key.data(), key.size());
    }
    unsigned char inner[kSha1Size];
    // One context per thread: allocating it costs as much as a hash of the short TOTP message.
    // Each use starts with a fresh init; what a finished hash leaves in it is its own output.
    thread_local const MdCtx ctx(EVP_MD_CTX_new());
    XorBlock(block, kInnerPad);
    ok = ok && ctx && Sha1OfBlock(ctx.get(), block, message, inner);
    XorBlock(block, kInnerPad ^ kOuterPad);
    ok = ok && Sha1OfBlock(ctx.get(), block, AsText(inner, sizeof inner), digest);
    OPENSSL_cleanse(block, sizeof block);
    OPENSSL_cleanse(inner, sizeof inner);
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
