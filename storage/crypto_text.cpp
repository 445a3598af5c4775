// Hexadecimal text of byte strings.
#include "storage/crypto_service.h"
#include "support/text_utils.h"

namespace ketl {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

}  // namespace

std::string HexEncode(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size() * 2);
    for (unsigned char b : bytes) {
        text.push_back(kHexDigits[b >> 4]);
        text.push_back(kHexDigits[b & 0x0F]);
    }
    return text;
}

std::string HexDecode(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size() / 2 + 1);
    int pending = -1;  // high digit waiting for its partner
    for (char c : text) {
        const int v = HexDigitValue(c);
        if (v < 0) continue;
        if (pending < 0) {
            pending = v;
        } else {
            bytes.push_back(static_cast<char>(pending << 4 | v));
            pending = -1;
        }
    }
    // A lone last digit stands for itself.
    if (pending >= 0) bytes.push_back(static_cast<char>(pending));
    return bytes;
}

}  // namespace ketl
