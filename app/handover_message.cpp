/*
 * Passes a new start's request over a local socket to an instance that is already running. A
 * show-window message goes first, then optionally the command-line text in a data message, each
 * waiting for a one-byte acknowledgement. A message is a 12-byte header of message, param and data
 * length, each a little-endian 32-bit word, followed by the data. THandoverReader gathers bytes as
 * they arrive, refuses the stream for good on the first bad header, and gives out whole messages
 * through Next.
 */
#include "app/handover_message.h"

#include "platform/instance_socket.h"
#include "support/text_utils.h"

namespace ketl {
namespace {

constexpr size_t kHeaderSize = 12;
// A running instance answers at once; one that does not answer within this has hung.
constexpr int kAckTimeoutMs = 10000;
constexpr std::string_view kLinkPrefix = "otpauth://totp/";

void PutU32(std::string& out, uint32_t value) {
    // Least significant byte first: 0x01020304 is written as 04 03 02 01.
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

uint32_t GetU32(std::string_view bytes) {
    uint32_t value = 0;
    // Reads the first four bytes back in the same order; the caller must pass at least four bytes.
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[static_cast<size_t>(i)]);
    return value;
}

// One argument as a command line writes it: in quotes (inner quotes doubled) when it holds a
// blank or a quote.
std::string QuotedArgument(const std::string& argument) {
    // An empty argument is quoted too, becoming "", so it still stands as an argument.
    if (argument.find_first_of(" \"") == std::string::npos && !argument.empty()) return argument;
    std::string quoted = "\"";
    for (const char c : argument) {
        quoted.push_back(c);
        if (c == '"') quoted.push_back('"');
    }
    return quoted + "\"";
}

}  // namespace

std::string EncodeHandoverMessage(const HandoverMessage& message) {
    std::string bytes;
    bytes.reserve(kHeaderSize + message.Data.size());
    PutU32(bytes, message.Message);
    PutU32(bytes, message.Param);
    PutU32(bytes, static_cast<uint32_t>(message.Data.size()));
    return bytes.append(message.Data);
}

void THandoverReader::Feed(std::string_view bytes) {
    // Once a bad header has been seen, every later byte is dropped; the reader does not recover.
    if (malformed_) return;
    buffer_.append(bytes);
    // Refuse as soon as the header shows a bad message, before its data arrives.
    if (buffer_.size() >= kHeaderSize) {
        const uint32_t message = GetU32(buffer_);
        const uint32_t length = GetU32(std::string_view(buffer_).substr(8));
        const bool known = message == kShowWindowMessage || message == kCopyDataMessage;
        // Show-window must carry no data and copy-data at most kMaxHandoverText bytes. Judging the
        // length before the data arrives bounds how much the buffer can grow.
        const bool fits = message == kShowWindowMessage ? length == 0 : length <= kMaxHandoverText;
        if (!known || !fits) {
            malformed_ = true;
            buffer_.clear();
        }
    }
}

std::optional<HandoverMessage> THandoverReader::Next() {
    if (malformed_ || buffer_.size() < kHeaderSize) return std::nullopt;
    const std::string_view header(buffer_.data(), kHeaderSize);
    const uint32_t length = GetU32(header.substr(8));
    // Waits until the whole data part is in.
    if (buffer_.size() < kHeaderSize + length) return std::nullopt;
    HandoverMessage message{GetU32(header), GetU32(header.substr(4)), buffer_.substr(kHeaderSize, length)};
    buffer_.erase(0, kHeaderSize + length);
    // An empty Feed reruns the header check on whatever the buffer already holds of the next
    // message.
    Feed({});  // check the header of the next message, if it is there
    return message;
}

std::string HandoverTextFromArguments(const std::vector<std::string>& arguments) {
    std::string commandLine;
    // The arguments are joined as one command line, each quoted where needed, so blanks inside an
    // argument stay within its quotes.
    for (const std::string& argument : arguments) {
        if (!commandLine.empty()) commandLine.push_back(' ');
        commandLine += QuotedArgument(argument);
    }
    return TextAfter(commandLine, ' ', 1, '"');
}

std::optional<std::string> HandoverLink(std::string_view text) {
    std::string first = GetField(text, ' ', 1, "", '"');
    // Only the first blank-separated field is tested, and it must begin with the TOTP link prefix.
    if (!first.starts_with(kLinkPrefix)) return std::nullopt;
    return first;
}

HandOverResult HandOverToRunningInstance(const std::string& socketPath, const std::string& text) {
    TInstanceConnection connection(socketPath);
    // A failed connection means no instance is running.
    if (!connection.Open()) return HandOverResult::NoInstance;
    char ack = 0;
    // Param 1 goes with show-window. A missing reply, a timeout or any byte other than
    // kHandoverAck gives Failed.
    if (!connection.SendAndWaitReply(EncodeHandoverMessage({kShowWindowMessage, 1, ""}), kAckTimeoutMs, &ack) ||
        ack != kHandoverAck) {
        return HandOverResult::Failed;
    }
    // Empty or oversized text is not sent; the window has still been shown, so the result is
    // Delivered.
    if (!text.empty() && text.size() <= kMaxHandoverText) {
        const std::string message = EncodeHandoverMessage({kCopyDataMessage, kLinkDataTag, text});
        if (!connection.SendAndWaitReply(message, kAckTimeoutMs, &ack) || ack != kHandoverAck) {
            return HandOverResult::Failed;
        }
    }
    return HandOverResult::Delivered;
}

}  // namespace ketl
