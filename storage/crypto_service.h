#pragma once
// Hashes, HMAC-SHA1, password-based AES, random bytes, hex text and the wiping of strings that
// held secrets. Every function works on std::string used as a byte buffer and returns new strings.
// The bytes are those of the desktop platform's crypto provider, so stored data stays readable.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "storage/platform_error.h"

namespace ketl {

// Algorithm identifiers (ALG_ID values); stored data and the hash settings are defined by them.
inline constexpr uint32_t kCalgSha1 = 0x8004;
inline constexpr uint32_t kCalgSha256 = 0x800C;
inline constexpr uint32_t kCalgSha512 = 0x800E;
inline constexpr uint32_t kCalgAes128 = 0x660E;
inline constexpr uint32_t kCalgAes256 = 0x6610;

// Hash used to derive the key from a password. The label hash serves LabelDecrypt, the vault hash
// VaultEncrypt/VaultDecrypt. Start-up code may switch both to kCalgSha1 before any key is derived;
// data encrypted under one setting does not decrypt under the other.
struct HashSettings {
    uint32_t labelHash = kCalgSha256;
    uint32_t vaultHash = kCalgSha512;
};
HashSettings GetHashSettings();
void SetHashSettings(const HashSettings& settings);
void SetLabelHash(uint32_t algId);
void SetVaultHash(uint32_t algId);

// Fetches the algorithm objects once. Called at start-up; every other function calls it too, so
// calling it is only needed to pay the cost early. Throws EPlatformError when OpenSSL lacks them.
void InitCryptoService();

// Digest of `data` with ALG_ID kCalgSha1/kCalgSha256/kCalgSha512; empty for any other id.
std::string HashBytes(std::string_view data, uint32_t algId);
std::string Sha1Digest(std::string_view data);  // 20 bytes
std::string Sha1Hex(std::string_view data);     // 40 upper-case hex digits
// RFC 2104 HMAC-SHA1 (keys longer than 64 bytes are hashed first); 20 bytes.
std::string HmacSha1(std::string_view key, std::string_view message);
// Same, into a 20-byte buffer the caller owns (no result string to wipe); for the TOTP path.
// False when no HMAC could be computed; `digest` then holds nothing of use.
bool HmacSha1Into(std::string_view key, std::string_view message, unsigned char (&digest)[20]);

// Key bytes the platform derives from `password` for a cipher (kCalgAes128 -> 16 bytes,
// kCalgAes256 -> 32 bytes) with the given hash. Throws EPlatformError on unknown ids.
std::string DeriveCipherKey(uint32_t hashAlgId, uint32_t cipherAlgId, std::string_view password);

// AES-CBC, zero IV, PKCS#7 padding, key from DeriveCipherKey. Empty in, empty out.
// Decryption with a wrong password or damaged data throws EPlatformError(kNteBadData).
std::string EncryptText(std::string_view plain, std::string_view password, uint32_t cipherAlgId,
                        uint32_t hashAlgId);
std::string DecryptText(std::string_view cipher, std::string_view password, uint32_t cipherAlgId,
                        uint32_t hashAlgId);
std::string VaultEncrypt(std::string_view plain, std::string_view password);   // AES-256, vault hash
std::string VaultDecrypt(std::string_view cipher, std::string_view password);  // AES-256, vault hash
std::string LabelDecrypt(std::string_view cipher, std::string_view password);  // AES-128, label hash

// Bytes from the operating system's random source; throws EPlatformError when it cannot give them.
std::string RandomBytes(size_t count);
// `length` bytes, each drawn uniformly from `allowed` (rejection sampling). Throws
// std::invalid_argument when `allowed` is empty and length > 0.
std::string RandomText(size_t length, std::string_view allowed);

std::string HexEncode(std::string_view bytes);  // upper case, two digits per byte
// Lenient: non-hex characters are skipped; a lone last digit becomes a byte of its own value.
std::string HexDecode(std::string_view text);

// Overwrite with random bytes `passes` times, then 0xFF, then 0x00, and empty the string.
void BurnString(std::string& s, int passes);
// Overwrite with random bytes `passes` times and empty the string.
void WipeString(std::string& s, int passes);
// Fills memory with random bytes; only used to overwrite memory, so it never fails.
void FillRandom(void* buffer, size_t count);

// Wipes a string that held a secret, key or password (WipeString, 3 passes) when the scope ends,
// on the error paths too.
class WipeOnExit {
public:
    explicit WipeOnExit(std::string& s) : s_(s) {}
    ~WipeOnExit() { WipeString(s_, 3); }
    WipeOnExit(const WipeOnExit&) = delete;
    WipeOnExit& operator=(const WipeOnExit&) = delete;

private:
    std::string& s_;
};

}  // namespace ketl
