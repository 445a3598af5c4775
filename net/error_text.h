#pragma once
// One line of text for a numeric error code, for messages: the platform's message where there
// is one, otherwise a symbolic name, and always the code in hex: "... (0x00002EFD)".

#include <cstdint>
#include <string>
#include <string_view>

namespace ketl {

// Negative codes are read as their absolute value. 12001-12156: our transport message table
// ("WinInet Error <n>" for a code without a message); other codes below 32000: the C library's
// message for errno <code>; 32000 and above: no message. Without a message the symbolic name
// (ErrorCodeName) stands in. Never fails.
std::string ErrorCodeText(int32_t code);

// ErrorCodeText of the calling thread's last OS error (LastOsError()).
std::string LastErrorText();

// The symbolic name of a code (errno names such as "EACCES", our transport names for
// 12001-12156), or "Unknown Error <n>".
std::string ErrorCodeName(int32_t code);

// Tidies a raw platform message: trailing blanks, control characters and "." go; with oneLine,
// every run of control characters left inside becomes one blank.
std::string TidyPlatformMessage(std::string_view raw, bool oneLine);

}  // namespace ketl
