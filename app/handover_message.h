#pragma once
// The messages a second start sends to the running instance over the per-user local socket:
// the show-window message (2503) and the copy-data message whose tag 2504 marks a link. Each
// message is a 12-byte header (message number, parameter, data length; 32-bit little-endian)
// followed by the data; the receiver answers each handled message with one acknowledgement
// byte, so the sender can wait as a blocking send would.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ketl {

inline constexpr uint32_t kShowWindowMessage = 2503;  // parameter 1, no data
inline constexpr uint32_t kCopyDataMessage = 74;      // parameter = the data tag
inline constexpr uint32_t kLinkDataTag = 2504;
inline constexpr size_t kMaxHandoverText = 64 * 1024;
inline constexpr char kHandoverAck = '\x06';

struct HandoverMessage {
    uint32_t Message = 0;
    uint32_t Param = 0;
    std::string Data;
};

std::string EncodeHandoverMessage(const HandoverMessage& message);

// Takes the bytes of one connection as they arrive and hands out whole messages. A message of
// another number, a show-window message with data or a text over kMaxHandoverText makes the
// stream malformed: the receiver then drops the connection.
class THandoverReader {
public:
    void Feed(std::string_view bytes);
    // The next whole message; nullopt when more bytes are needed or the stream is malformed.
    std::optional<HandoverMessage> Next();
    bool Malformed() const { return malformed_; }

private:
    std::string buffer_;
    bool malformed_ = false;
};

// The text a second start hands over: its command line (the arguments quoted where they hold a
// blank or a quote) after the first blank outside quotes. "" when there are no arguments.
std::string HandoverTextFromArguments(const std::vector<std::string>& arguments);

// The link in a handed-over text: its first blank-separated field (quotes removed) when that
// starts with "otpauth://totp/" exactly; nullopt for anything else.
std::optional<std::string> HandoverLink(std::string_view text);

enum class HandOverResult {
    NoInstance,  // nobody listens: this start becomes the instance
    Delivered,   // the running instance handled the messages
    Failed,      // an instance took the connection but did not answer in time
};

// Sends the show-window message and, when text is not empty, the text as copy-data with tag
// 2504, each time waiting for the acknowledgement as a blocking send would. A text longer than a
// hand-over may carry is not sent.
HandOverResult HandOverToRunningInstance(const std::string& socketPath, const std::string& text);

}  // namespace ketl
