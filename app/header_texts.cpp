/*
 * Deciphers the four header texts held as hex ciphertext. Each goes through Decipher on its own,
 * so a text that fails leaves only its own field empty.
 */
#include "app/header_texts.h"

#include <string_view>

#include "storage/crypto_service.h"
#include "storage/site_vault.h"

namespace ketl {
namespace {

// Made by app/make_header_texts.sh (openssl enc -aes-128-cbc, key from SHA-256 of BuiltInKey).
constexpr std::string_view kNameHex = "211766AA56AFCEC62A436BC7834919A0E09E1B1D929806846A4EA38129EBD33C";
constexpr std::string_view kNameLinkHex = "12BC7D7B97F24284F46CA3BBFAF6DFDDCDA8AFADCA452EC28122809C09173F48";
constexpr std::string_view kNoticeHex = "0B7C467F9DB988FBF12627DC875F0C1BF7024DA140FA35358769663AC9655D1F";
constexpr std::string_view kNoticeLinkHex =
    "12BC7D7B97F24284F46CA3BBFAF6DFDD3729A6AD9CE7F94FBE32E511189629670579FD35AB92102B0467696AE1E87706";

std::string Decipher(std::string_view hex) {
    try {
        // HexDecode turns the hex into bytes, and LabelDecrypt opens them under BuiltInKey. An
        // EPlatformError thrown here gives an empty text instead of ending the program.
        return LabelDecrypt(HexDecode(hex), BuiltInKey);
    } catch (const EPlatformError&) {
        return {};
    }
}

}  // namespace

HeaderTexts DecipherHeaderTexts() {
    // The brace order follows HeaderTexts' fields: Name, NameLink, Notice, NoticeLink.
    return {Decipher(kNameHex), Decipher(kNameLinkHex), Decipher(kNoticeHex), Decipher(kNoticeLinkHex)};
}

}  // namespace ketl
