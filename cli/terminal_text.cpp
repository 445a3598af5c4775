#include "cli/terminal_text.h"

namespace ketl::cli {
namespace {

// The length of the valid UTF-8 sequence at the start of text that is no control character;
// 0 when there is none (a control, a stray or cut byte, an overlong or surrogate form).
size_t PrintableSequence(std::string_view text) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return lead >= 0x20 && lead != 0x7F ? 1 : 0;
    size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;  // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        if (lead == 0xC2) low = 0xA0;  // C2 80..C2 9F are the C1 controls
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
    for (size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    }
    return length;
}

}  // namespace

std::string PrintableName(std::string_view name) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(name.size());
    while (!name.empty()) {
        const size_t length = PrintableSequence(name);
        if (length > 0) {
            out.append(name.substr(0, length));
            name.remove_prefix(length);
            continue;
        }
        const auto c = static_cast<unsigned char>(name.front());
        out.append("\\x").push_back(digits[c >> 4]);
        out.push_back(digits[c & 0xF]);
        name.remove_prefix(1);
    }
    return out;
}

}  // namespace ketl::cli
