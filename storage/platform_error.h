#pragma once
// The exception the crypto service (and other thin layers over the operating system) raise when
// a platform call fails.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace ketl {

// HRESULT-style codes the crypto layer reports, kept as the signed 32-bit values callers compare.
inline constexpr int32_t kNteBadData = static_cast<int32_t>(0x80090005u);   // "Bad Data."
inline constexpr int32_t kNteBadAlgId = static_cast<int32_t>(0x80090008u);  // "Invalid algorithm specified."
inline constexpr int32_t kNteFail = static_cast<int32_t>(0x80090020u);      // "An internal error occurred."

class EPlatformError : public std::runtime_error {
public:
    // Message: "System Error.  Code: <code>.\r\n<systemText>".
    EPlatformError(int32_t code, std::string_view systemText);
    // Looks the text up: the crypto codes above, else strerror() for errno values.
    explicit EPlatformError(int32_t code);
    // No code known: "A call to an OS function failed".
    EPlatformError();

    int32_t Code() const { return code_; }

    // The system text for a code, as used in the message.
    static std::string SystemText(int32_t code);

private:
    int32_t code_ = 0;
};

}  // namespace ketl
