/*
 * Signs and verifies release files with Ed25519 through OpenSSL's EVP interface, and reads and
 * writes the hex text that carries a signature. Raw 32-byte keys are wrapped in EVP_PKEY objects
 * held by unique_ptr with custom deleters, so every return and every throw frees them. On the
 * client side, ParseSignatureFile turns a downloaded body into 64 raw bytes and VerifyEd25519
 * checks them. On the release tool side, GenerateEd25519Key, SignEd25519 and FormatSignatureFile
 * produce the matching text. Verification reports failure as false, while the key and signing
 * helpers throw std::runtime_error.
 */
#include "update/release_signature.h"
#include "support/text_utils.h"

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

namespace ketl {

namespace {

// Lets PkeyPtr call EVP_PKEY_free on scope exit, including on the throw paths of PrivateKey and
// the signing helpers.
struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

// Reinterprets the view's bytes as the unsigned char pointer the OpenSSL calls take; nothing is
// copied, so the viewed string must outlive the call.
const unsigned char* Bytes(std::string_view s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}


// These are the only characters ParseHexBytes accepts after the digits; anything else there, a
// form feed for example, makes it refuse.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The length check runs first, so OpenSSL only ever sees 32-byte input, and a null key from
// OpenSSL becomes an exception instead of a null pointer.
PkeyPtr PrivateKey(std::string_view privateKey) {
    if (privateKey.size() != kEd25519PrivateKeySize) throw std::runtime_error("the private key is not 32 bytes");
    PkeyPtr key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, Bytes(privateKey), privateKey.size()));
    if (!key) throw std::runtime_error("the private key cannot be used");
    return key;
}

}  // namespace

// Byte i comes from characters 2i and 2i+1, high digit first, so "a0" gives 10*16+0 = 160. Text
// shorter than 2*size fails at once, and a negative value from HexDigitValue rejects the whole
// text.
std::optional<std::string> ParseHexBytes(std::string_view text, size_t size) {
    if (text.size() < 2 * size) return std::nullopt;
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        const int high = HexDigitValue(text[2 * i]);
        const int low = HexDigitValue(text[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes[i] = static_cast<char>(high * 16 + low);
    }
    // Longer text passes only when every extra character is blank, which rejects a second
    // signature or stray text after the first.
    for (size_t i = 2 * size; i < text.size(); ++i) {
        if (!IsBlank(text[i])) return std::nullopt;
    }
    return bytes;
}

std::optional<std::string> ParseSignatureFile(std::string_view body, std::string* why) {
    // Sets *why only when a pointer was passed, so a caller that needs no reason may pass nullptr.
    const auto refuse = [why](const char* reason) -> std::optional<std::string> {
        if (why) *why = reason;
        return std::nullopt;
    };
    if (body.empty()) return refuse("the signature file is empty");
    // Refused before any parsing. With 128 digits needed and a limit of 256, up to 128 trailing
    // blanks still pass.
    if (body.size() > kMaxSignatureFileSize) return refuse("the signature file is too long");
    auto signature = ParseHexBytes(body, kEd25519SignatureSize);
    if (!signature) return refuse("the signature file does not hold one signature");
    return signature;
}

// Does the inverse of ParseHexBytes: each byte becomes two lower-case digits, high nibble first,
// so byte 160 gives "a0". A 64-byte signature yields 129 characters including the newline, which
// ParseSignatureFile accepts.
std::string FormatSignatureFile(std::string_view signature) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(signature.size() * 2 + 1);
    for (const char c : signature) {
        // Without the cast to unsigned char, bytes above 127 would shift as negative values and
        // index outside kDigits.
        const auto b = static_cast<unsigned char>(c);
        text += kDigits[b >> 4];
        text += kDigits[b & 15];
    }
    text += '\n';
    return text;
}

// Inserts ".sig" before the first '?', so "/a.bin?x=1" becomes "/a.bin.sig?x=1", while "/a.bin"
// becomes "/a.bin.sig". A '#' gets no special treatment.
std::string SignatureUrl(std::string_view url) {
    const size_t query = url.find('?');
    if (query == std::string_view::npos) return std::string(url) + ".sig";
    return std::string(url.substr(0, query)) + ".sig" + std::string(url.substr(query));
}

bool VerifyEd25519(std::string_view publicKey, std::string_view message, std::string_view signature) {
    // Wrong sizes return false before OpenSSL is touched, so a short signature is never read past
    // its end.
    if (publicKey.size() != kEd25519PublicKeySize || signature.size() != kEd25519SignatureSize) return false;
    PkeyPtr key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, Bytes(publicKey), publicKey.size()));
    MdCtxPtr ctx(EVP_MD_CTX_new());
    if (!key || !ctx) return false;
    // The digest argument is null because Ed25519 hashes internally, and the one-shot
    // EVP_DigestVerify takes the whole message at once.
    if (EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
    // Only a result of exactly 1 counts; OpenSSL's 0 for a mismatch and negative values for errors
    // both become false.
    return EVP_DigestVerify(ctx.get(), Bytes(signature), signature.size(), Bytes(message), message.size()) == 1;
}

void GenerateEd25519Key(std::string& privateKey, std::string& publicKey) {
    // OpenSSL draws the new pair from its own random source; a null result means no key could be
    // made.
    PkeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
    if (!key) throw std::runtime_error("no key pair could be made");
    // The sizes are in-out: OpenSSL reads them as buffer capacity and writes back the length it
    // stored.
    size_t privateSize = kEd25519PrivateKeySize;
    size_t publicSize = kEd25519PublicKeySize;
    privateKey.assign(privateSize, '\0');
    publicKey.assign(publicSize, '\0');
    if (EVP_PKEY_get_raw_private_key(key.get(), reinterpret_cast<unsigned char*>(privateKey.data()),
                                     &privateSize) != 1 ||
        EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char*>(publicKey.data()),
                                    &publicSize) != 1) {
        throw std::runtime_error("the new key pair could not be read");
    }
}

// Derives the public half through OpenSSL; a private key of the wrong length throws inside
// PrivateKey.
std::string Ed25519PublicKeyOf(std::string_view privateKey) {
    PkeyPtr key = PrivateKey(privateKey);
    std::string publicKey(kEd25519PublicKeySize, '\0');
    size_t size = publicKey.size();
    if (EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char*>(publicKey.data()), &size) != 1) {
        throw std::runtime_error("the public key could not be read");
    }
    return publicKey;
}

// Ed25519 signing is deterministic, so the same key and message always give the same 64 bytes.
std::string SignEd25519(std::string_view privateKey, std::string_view message) {
    PkeyPtr key = PrivateKey(privateKey);
    MdCtxPtr ctx(EVP_MD_CTX_new());
    std::string signature(kEd25519SignatureSize, '\0');
    size_t size = signature.size();
    // A failed context allocation throws the same error as a failed signing step.
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &size, Bytes(message),
                       message.size()) != 1) {
        throw std::runtime_error("the file could not be signed");
    }
    return signature;
}

}  // namespace ketl
