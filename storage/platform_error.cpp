#include "storage/platform_error.h"

#include <cstring>
#include <string>

namespace ketl {
namespace {

struct CodeText {
    int32_t code;
    const char* text;
};

// Codes the crypto layer raises itself; the OS has no text for them.
constexpr CodeText kCryptoTexts[] = {
    {kNteBadData, "Bad Data."},
    {kNteBadAlgId, "Invalid algorithm specified."},
    {kNteFail, "An internal error occurred."},
};

std::string FormatMessage(int32_t code, std::string_view systemText) {
    std::string message = "System Error.  Code: " + std::to_string(code) + ".\r\n";
    message.append(systemText);
    return message;
}

}  // namespace

std::string EPlatformError::SystemText(int32_t code) {
    for (const auto& entry : kCryptoTexts) {
        if (entry.code == code) return entry.text;
    }
    if (code > 0) {
        char buffer[256];
        // GNU strerror_r returns the text, which may or may not live in `buffer`.
        return strerror_r(code, buffer, sizeof buffer);
    }
    return {};
}

EPlatformError::EPlatformError(int32_t code, std::string_view systemText)
    : std::runtime_error(FormatMessage(code, systemText)), code_(code) {}

EPlatformError::EPlatformError(int32_t code) : EPlatformError(code, SystemText(code)) {}

EPlatformError::EPlatformError() : std::runtime_error("A call to an OS function failed") {}

}  // namespace ketl
