#pragma once
// Signed releases: every file the update server hands out for installing has an Ed25519
// signature beside it (the file's address with ".sig" before any query), made by the release
// tool with the release's private key. The program carries the public key and stages no file
// whose signature is missing or does not match.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ketl {

inline constexpr size_t kEd25519PublicKeySize = 32;
inline constexpr size_t kEd25519PrivateKeySize = 32;
inline constexpr size_t kEd25519SignatureSize = 64;
// A signature file: the signature as hexadecimal digits, optionally followed by white space.
inline constexpr size_t kMaxSignatureFileSize = 256;

// Exactly size bytes written as 2 * size hexadecimal digits (either case); white space after
// them is allowed, nothing else. nullopt for anything else.
std::optional<std::string> ParseHexBytes(std::string_view text, size_t size);
// The signature in a signature file, or nullopt with *why set.
std::optional<std::string> ParseSignatureFile(std::string_view body, std::string* why);
// The text of a signature file for signature (lower-case hex and a line end).
std::string FormatSignatureFile(std::string_view signature);

// Where the signature of the file at url lies: ".sig" appended to the path, before any query.
std::string SignatureUrl(std::string_view url);

// True when signature is publicKey's Ed25519 signature of message. Keys or signatures of the
// wrong size never verify.
bool VerifyEd25519(std::string_view publicKey, std::string_view message, std::string_view signature);

// For the release tool. A fresh key pair (raw 32-byte keys); throws std::runtime_error when the
// system cannot give one.
void GenerateEd25519Key(std::string& privateKey, std::string& publicKey);
// The public key of a raw private key; throws std::runtime_error for a bad key.
std::string Ed25519PublicKeyOf(std::string_view privateKey);
// The signature of message; throws std::runtime_error for a bad key.
std::string SignEd25519(std::string_view privateKey, std::string_view message);

}  // namespace ketl
