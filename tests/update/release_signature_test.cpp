/*
 * Exercises the release-signing helpers end to end. A freshly generated key pair signs a message,
 * and verification must accept only the exact key, message and signature. The hex signature file
 * must round-trip and reject any malformed body while giving a reason. The signature URL is built
 * by putting ".sig" before any query string.
 */
#include "update/release_signature.h"

#include <gtest/gtest.h>

namespace ketl {
namespace {

TEST(ReleaseSignature, SignedBytesVerifyAndAnyChangeFails) {
    std::string privateKey, publicKey;
    GenerateEd25519Key(privateKey, publicKey);
    EXPECT_EQ(Ed25519PublicKeyOf(privateKey), publicKey);
    // The explicit length of 23 keeps the embedded zero byte, so the signed message shows that
    // binary data is handled as bytes and not as a C string.
    const std::string message = std::string("zlib stream\0with a zero", 23);
    const std::string signature = SignEd25519(privateKey, message);
    EXPECT_TRUE(VerifyEd25519(publicKey, message, signature));

    std::string otherPrivate, otherPublic;
    GenerateEd25519Key(otherPrivate, otherPublic);
    std::string flippedMessage = message;
    flippedMessage[3] ^= 1;
    std::string flippedSignature = signature;
    // Each copy differs from the valid input by a single bit, so any accepted case would show that
    // verification ignores part of its input.
    flippedSignature[10] ^= 0x40;
    struct Case {
        const char* name;
        std::string key, message, signature;
    } cases[] = {
        {"altered file", publicKey, flippedMessage, signature},
        {"altered signature", publicKey, message, flippedSignature},
        {"other key", otherPublic, message, signature},
        {"short signature", publicKey, message, signature.substr(0, 63)},
        {"short key", publicKey.substr(0, 31), message, signature},
        {"empty signature", publicKey, message, ""},
    };
    // The truncated cases are one byte short of the Ed25519 sizes (a 64-byte signature and a
    // 32-byte key), so the length checks must reject them.
    for (const Case& c : cases) EXPECT_FALSE(VerifyEd25519(c.key, c.message, c.signature)) << c.name;
}

TEST(ReleaseSignature, SignatureFileRoundTripsAndRefusesAnythingElse) {
    const std::string signature(64, '\xA5');
    const std::string text = FormatSignatureFile(signature);
    std::string expected;
    // Each 0xA5 byte becomes lowercase "a5", so 64 bytes give 128 hex digits followed by one
    // newline.
    for (int i = 0; i < 64; ++i) expected += "a5";
    EXPECT_EQ(text, expected + "\n");
    std::string why;
    EXPECT_EQ(ParseSignatureFile(text, &why), signature);
    // Uppercase digits and trailing blank, carriage return and tab are accepted. The refused
    // bodies below instead have a leading blank, a wrong digit count, a non-hex character,
    // trailing text, too much padding or a zero byte.
    EXPECT_EQ(ParseSignatureFile(std::string(128, 'F') + " \r\n\t", &why), std::string(64, '\xFF'));

    struct Case {
        const char* name;
        std::string body;
    } refused[] = {
        {"empty", ""},
        {"one digit short", std::string(127, '0')},
        {"one byte more", std::string(130, '0')},
        {"not hex", std::string(127, '0') + "g"},
        {"text after", std::string(128, '0') + "\nx"},
        {"blank before", " " + std::string(128, '0')},
        {"too long", std::string(128, '0') + std::string(200, ' ')},
        {"zero byte", std::string(128, '0') + std::string(1, '\0')},
    };
    for (const Case& c : refused) {
        why.clear();
        EXPECT_FALSE(ParseSignatureFile(c.body, &why)) << c.name;
        // Every refusal must also fill the reason string, so a caller can report why a signature
        // file was rejected.
        EXPECT_FALSE(why.empty()) << c.name;
    }
}

TEST(ReleaseSignature, SignatureLiesBesideTheFileBeforeAnyQuery) {
    EXPECT_EQ(SignatureUrl("http://h/d/App.zbin"), "http://h/d/App.zbin.sig");
    // The ".sig" suffix goes before the first "?", and the later "?" inside the query stays
    // untouched.
    EXPECT_EQ(SignatureUrl("http://h/d/App.zbin?k=1&x=?"), "http://h/d/App.zbin.sig?k=1&x=?");
}

}  // namespace
}  // namespace ketl
