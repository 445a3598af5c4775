/*
 * Tests the handover wire format and the reader that reassembles it from a byte stream. Messages
 * are built with EncodeHandoverMessage and fed to THandoverReader in pieces, then drained with
 * Next while Malformed is checked. A separate test covers how the program's arguments become the
 * handed-over text and which first field of that text HandoverLink accepts as a link.
 */
#include "app/handover_message.h"

#include <gtest/gtest.h>

namespace ketl {
namespace {

TEST(HandoverReaderTest, MessagesComeOutWholeHoweverTheBytesArrive) {
    const std::string stream = EncodeHandoverMessage({kShowWindowMessage, 1, ""}) +
                               EncodeHandoverMessage({kCopyDataMessage, kLinkDataTag, "otpauth://totp/A?secret=B"}) +
                               EncodeHandoverMessage({kCopyDataMessage, 99, ""});
    // With chunk 5 or 12, headers and data straddle Feed calls; the last size feeds the whole
    // stream in one call.
    for (size_t chunk : {size_t{1}, size_t{5}, size_t{12}, stream.size()}) {
        THandoverReader reader;
        std::vector<HandoverMessage> got;
        for (size_t at = 0; at < stream.size(); at += chunk) {
            // substr clamps the final piece to the bytes that remain, so the stream size need not
            // divide evenly by the chunk.
            reader.Feed(std::string_view(stream).substr(at, chunk));
            while (auto message = reader.Next()) got.push_back(*message);
        }
        ASSERT_FALSE(reader.Malformed()) << "chunk " << chunk;
        ASSERT_EQ(got.size(), 3u) << "chunk " << chunk;
        EXPECT_EQ(got[0].Message, kShowWindowMessage);
        EXPECT_EQ(got[0].Param, 1u);
        EXPECT_EQ(got[1].Param, kLinkDataTag);
        EXPECT_EQ(got[1].Data, "otpauth://totp/A?secret=B");
        EXPECT_EQ(got[2].Param, 99u);
    }
}

TEST(HandoverReaderTest, MalformedStreamsAreRefusedAtTheHeader) {
    struct Case {
        const char* name;
        std::string header;  // only the header is sent: the refusal must not wait for the data
    };
    const Case cases[] = {
        {"unknown message", EncodeHandoverMessage({1234, 0, ""})},
        {"show-window message with data", EncodeHandoverMessage({kShowWindowMessage, 1, "x"})},
        {"text over the bound",
         EncodeHandoverMessage({kCopyDataMessage, kLinkDataTag, std::string(kMaxHandoverText + 1, 'a')}).substr(0, 12)},
    };
    for (const Case& c : cases) {
        THandoverReader reader;
        // A good message goes first so the test can check that a later bad header does not discard
        // a message already complete.
        reader.Feed(EncodeHandoverMessage({kShowWindowMessage, 1, ""}));
        reader.Feed(c.header);
        EXPECT_TRUE(reader.Next().has_value()) << c.name << ": the good message before it still counts";
        EXPECT_TRUE(reader.Malformed()) << c.name;
        // Once malformed, the reader yields nothing more, even though the good message was already
        // taken.
        EXPECT_FALSE(reader.Next().has_value()) << c.name;
    }
    // A text of exactly kMaxHandoverText is accepted while one byte more is refused, so the bound
    // is inclusive.
    THandoverReader atBound;
    atBound.Feed(EncodeHandoverMessage({kCopyDataMessage, kLinkDataTag, std::string(kMaxHandoverText, 'a')}));
    EXPECT_EQ(atBound.Next()->Data.size(), kMaxHandoverText);
}

TEST(HandoverTextTest, TheTextAfterTheProgramIsHandedOverAndItsFirstFieldIsTheLink) {
    struct Case {
        std::vector<std::string> arguments;
        std::string text;
        std::optional<std::string> link;
    };
    // The program path is dropped, even when it contains a space. An argument with a space is
    // quoted in the text, yet the link is its unquoted value. The scheme match is case-sensitive,
    // and hotp gives no link.
    const Case cases[] = {
        {{"/usr/bin/authenticator"}, "", std::nullopt},
        {{"/usr/bin/authenticator", "otpauth://totp/A?secret=B"}, "otpauth://totp/A?secret=B",
         "otpauth://totp/A?secret=B"},
        {{"/opt/my apps/authenticator", "otpauth://totp/A?secret=B"}, "otpauth://totp/A?secret=B",
         "otpauth://totp/A?secret=B"},
        {{"/usr/bin/authenticator", "otpauth://totp/My Bank?secret=B", "more"},
         "\"otpauth://totp/My Bank?secret=B\" more", "otpauth://totp/My Bank?secret=B"},
        {{"/usr/bin/authenticator", "OTPAUTH://TOTP/A?secret=B"}, "OTPAUTH://TOTP/A?secret=B", std::nullopt},
        {{"/usr/bin/authenticator", "otpauth://hotp/A?secret=B"}, "otpauth://hotp/A?secret=B", std::nullopt},
        {{"/usr/bin/authenticator", "--verbose"}, "--verbose", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::string text = HandoverTextFromArguments(c.arguments);
        EXPECT_EQ(text, c.text) << c.arguments.back();
        EXPECT_EQ(HandoverLink(text), c.link) << c.arguments.back();
    }
}

}  // namespace
}  // namespace ketl
