#include "net/error_text.h"

#include <cstdio>
#include <string.h>

#include "net/inet_errors.h"
#include "platform/last_error.h"

namespace ketl {

namespace {

constexpr uint32_t kFirstCodeWithoutText = 32000;

// The code without its sign; unsigned so that the most negative code has one too.
uint32_t Magnitude(int32_t code) {
    return code < 0 ? 0u - static_cast<uint32_t>(code) : static_cast<uint32_t>(code);
}

std::string HexSuffix(uint32_t code) {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, " (0x%08X)", code);
    return buffer;
}

std::string InetMessage(uint32_t code) {
    const auto entry = FindInetError(static_cast<int32_t>(code));
    std::string text = entry ? TidyPlatformMessage(entry->message, false) : std::string();
    return text.empty() ? "WinInet Error " + std::to_string(code) : text;
}

// The C library's message for errno code, "" when the code is not a known errno (the
// library would answer "Unknown error <n>", which says nothing the name fallback does not).
std::string SystemMessage(uint32_t code) {
    const int errnum = static_cast<int>(code);
#if HAVE_STRERRORDESC_NP
    if (strerrordesc_np(errnum) == nullptr) {
        return {};
    }
#endif
    char buffer[256];
    const char* text = strerror_r(errnum, buffer, sizeof buffer);  // GNU form: may not use buffer
#if !HAVE_STRERRORDESC_NP
    if (strncmp(text, "Unknown error", 13) == 0) {
        return {};
    }
#endif
    return TidyPlatformMessage(text, true);
}

std::string ErrnoName(uint32_t code) {
#if HAVE_STRERRORDESC_NP
    // glibc names 0 as "0", which is no symbol.
    const char* name = code == 0 ? nullptr : strerrorname_np(static_cast<int>(code));
    return name != nullptr ? name : std::string();
#else
    (void)code;
    return {};
#endif
}

}  // namespace

std::string TidyPlatformMessage(std::string_view raw, bool oneLine) {
    while (!raw.empty() && (static_cast<unsigned char>(raw.back()) < 0x21 || raw.back() == '.')) {
        raw.remove_suffix(1);
    }
    if (!oneLine) {
        return std::string(raw);
    }
    std::string text;
    text.reserve(raw.size());
    bool inControlRun = false;
    for (char c : raw) {
        const bool control = static_cast<unsigned char>(c) < 0x20;
        if (!control) {
            text.push_back(c);
        } else if (!inControlRun) {
            text.push_back(' ');
        }
        inControlRun = control;
    }
    return text;
}

std::string ErrorCodeName(int32_t code) {
    const uint32_t value = Magnitude(code);
    std::string name;
    if (IsInetErrorCode(value)) {
        if (const auto entry = FindInetError(static_cast<int32_t>(value))) {
            name = entry->name;
        }
    } else if (value < kFirstCodeWithoutText) {
        name = ErrnoName(value);
    }
    while (!name.empty() && name.back() == '_') {
        name.pop_back();
    }
    return name.empty() ? "Unknown Error " + std::to_string(value) : name;
}

std::string ErrorCodeText(int32_t code) {
    const uint32_t value = Magnitude(code);
    std::string text;
    if (IsInetErrorCode(value)) {
        text = InetMessage(value);
    } else if (value < kFirstCodeWithoutText) {
        text = SystemMessage(value);
    }
    // The extended network error behind Windows code 1208 has no Linux counterpart: 1208 is
    // an ordinary (unknown) errno value here.
    if (text.empty()) {
        text = ErrorCodeName(code);
    }
    return text + HexSuffix(value);
}

std::string LastErrorText() {
    return ErrorCodeText(LastOsError());
}

}  // namespace ketl
