/*
 * Tests the rich-text reader. A document written by a word processor must give the expected plain
 * text and run formats. A table of small inputs checks escapes, Unicode fallback skipping, skipped
 * groups and damaged endings. Formats must follow group nesting and the colour table, and
 * oversized or too deeply nested input is refused with a reason. Every prefix of the fixture
 * document must still read. Fixture loads test data, MakeRun builds expected runs, and FindRun
 * finds a run by its exact text.
 */
#include "update/rtf_reader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace ketl {
namespace {

std::string Fixture(const std::string& name) {
    // Binary mode keeps the stored bytes, line ends included. A missing file gives an empty
    // string, which the first test catches.
    std::ifstream in(std::string(KETL_UPDATE_TEST_DATA) + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

RtfRun MakeRun(const std::string& text, bool bold = false, bool italic = false, bool underline = false,
           int size = 0, std::optional<uint32_t> color = std::nullopt) {
    RtfRun run;
    run.Text = text;
    run.Bold = bold;
    run.Italic = italic;
    run.Underline = underline;
    run.FontSizeHalfPoints = size;
    run.Color = color;
    return run;
}

// The run of the given text in a paragraph, or a failure.
const RtfRun* FindRun(const RtfDocument& doc, const std::string& text) {
    for (const RtfParagraph& p : doc.Paragraphs) {
        for (const RtfRun& run : p.Runs) {
            if (run.Text == text) return &run;
        }
    }
    // Records a failure that does not stop the test and returns null, so the caller's if skips its
    // checks while the test goes on.
    ADD_FAILURE() << "no run \"" << text << "\"";
    return nullptr;
}

// update-notes.rtf was written by a word processor from update-notes.html.
TEST(RtfReaderTest, ReadsADocumentWrittenByAWordProcessor) {
    const std::string rtf = Fixture("update-notes.rtf");
    ASSERT_FALSE(rtf.empty());
    const auto doc = ReadRtf(rtf);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->PlainText(),
              "Ketl Authenticator 1.2\n"
              "This version brings faster start-up, clearer codes and a red warning.\n"
              "Larger text and both bold and italic.\n"
              "Unicode: caf\u00e9, na\u00efve, Stra\u00dfe, \u20ac 5, \u201cquotes\u201d, "
              "\u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac, \u65e5\u672c\u8a9e.\n"
              "Braces {kept} and a backslash \\ too.");

    if (const RtfRun* r = FindRun(*doc, "Ketl Authenticator 1.2")) {
        EXPECT_TRUE(r->Bold);
    }
    if (const RtfRun* r = FindRun(*doc, "faster start-up")) {
        EXPECT_TRUE(r->Italic);
        EXPECT_FALSE(r->Bold);
    }
    if (const RtfRun* r = FindRun(*doc, "clearer codes")) {
        EXPECT_TRUE(r->Underline);
    }
    if (const RtfRun* r = FindRun(*doc, "a red warning")) {
        // Colours compare as 0xRRGGBB, as in the colour-table test where red 255 gives 0xFF0000.
        EXPECT_EQ(r->Color, 0xC00000u);
    }
    if (const RtfRun* r = FindRun(*doc, "Larger text")) {
        // The size is in half points, so 32 means 16 points.
        EXPECT_EQ(r->FontSizeHalfPoints, 32);
    }
    if (const RtfRun* r = FindRun(*doc, "both bold and italic")) {
        EXPECT_TRUE(r->Bold && r->Italic);
    }
    if (const RtfRun* r = FindRun(*doc, "This version brings ")) {
        // Compares the whole run with an unformatted one, so no attribute may stay set after its
        // group closes.
        EXPECT_EQ(*r, MakeRun("This version brings ")) << "no format leaks out of a group";
    }
}

TEST(RtfReaderTest, TextEscapesAndSkippedGroups) {
    struct Case {
        const char* name;
        std::string rtf;
        std::string text;
    };
    const Case cases[] = {
        {"hex escape in the code page", R"({\rtf1\ansi caf\'e9 \'80})", "caf\u00e9 \u20ac"},
        {"unicode with its stand-in skipped", R"({\rtf1 \u233\'e9 x})", "\u00e9 x"},
        {"negative unicode", R"({\rtf1 \u-4064?})", "\uf020"},
        {"uc0 skips nothing", R"({\rtf1\uc0 \u233 e})", "\u00e9e"},
        {"uc2 skips two", R"({\rtf1\uc2 \u233 xyz})", "\u00e9z"},
        {"skip stops at a group end", R"({\rtf1 {\u233}x})", "\u00e9x"},
        {"surrogate pair", R"({\rtf1 \u-10179?\u-8704?})", "\U0001F600"},
        {"line and tab", R"({\rtf1 a\line b\tab c})", "a\nb\tc"},
        {"paragraphs", "{\\rtf1 a\\par b\\\nc}", "a\nb\nc"},
        {"escaped symbols", R"({\rtf1 \{\}\\\~\emdash\bullet})", "{}\\\u00a0\u2014\u2022"},
        {"skipped destinations", R"({\rtf1{\fonttbl{\f0 Arial;}}{\*\unknown hidden}{\info{\title T}}x})", "x"},
        {"unknown plain group is shown", R"({\rtf1 {\foo shown}})", "shown"},
        {"binary data", R"({\rtf1 a\bin3 xyzb})", "ab"},
        {"line ends are no text", "{\\rtf1 a\r\nb}", "ab"},
        {"text after the document", R"({\rtf1 a}b)", "a"},
        {"cut document", R"({\rtf1 {\b bold)", "bold"},
        {"broken hex escape shows its rest", "{\\rtf1 a\\'4", "a4"},
        {"dangling backslash", "{\\rtf1 a\\", "a"},
        {"huge parameter", R"({\rtf1 \u99999999999999999999 ?x})", "\ufffdx"},
        {"leading blanks", "\r\n {\\rtf1 x}", "x"},
    };
    for (const Case& c : cases) {
        const auto doc = ReadRtf(c.rtf);
        ASSERT_TRUE(doc) << c.name;
        EXPECT_EQ(doc->PlainText(), c.text) << c.name;
    }
}

TEST(RtfReaderTest, FormatsFollowGroupsAndTheColourTable) {
    const auto doc = ReadRtf(R"({\rtf1{\colortbl;\red255\green0\blue0;\red0\green0\blue255;})"
                             R"(\fs20 {\b\cf1 a{\i\b0\cf2 b}c}\ul d\ulnone e\cf9 f\plain g})");
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->Paragraphs.size(), 1u);
    const auto& runs = doc->Paragraphs[0].Runs;
    const std::vector<RtfRun> expected = {
        MakeRun("a", true, false, false, 20, 0xFF0000),
        MakeRun("b", false, true, false, 20, 0x0000FF),
        MakeRun("c", true, false, false, 20, 0xFF0000),
        MakeRun("d", false, false, true, 20),
        MakeRun("ef", false, false, false, 20),
        MakeRun("g"),
    };
    EXPECT_EQ(runs, expected);
}

TEST(RtfReaderTest, RefusesWhatIsNotBoundedRichText) {
    std::string why;
    EXPECT_FALSE(ReadRtf("plain text", &why));
    EXPECT_EQ(why, "not a rich-text document");
    EXPECT_FALSE(ReadRtf("", &why));
    EXPECT_FALSE(ReadRtf("{\\rt", &why));
    EXPECT_FALSE(ReadRtf("{\\rtf1 " + std::string(kMaxRtfBytes, 'x') + "}", &why));
    EXPECT_EQ(why, "larger than 4194304 bytes");
    // The document's own brace plus kMaxRtfDepth more makes 65 levels, which is refused;
    // kMaxRtfDepth - 2 more makes 63, which is accepted.
    EXPECT_FALSE(ReadRtf("{\\rtf1 " + std::string(kMaxRtfDepth, '{') + "x", &why));
    EXPECT_EQ(why, "groups nested deeper than 64");
    EXPECT_TRUE(ReadRtf("{\\rtf1 " + std::string(kMaxRtfDepth - 2, '{') + "x"));
}

TEST(RtfReaderTest, EveryCutOfTheDocumentReadsWithoutHarm) {
    const std::string rtf = Fixture("update-notes.rtf");
    const std::string full = ReadRtf(rtf)->PlainText();
    // Starts at 5 bytes, the length of "{\rtf", because the 4-byte "{\rt" is refused. A cut escape
    // can show its rest as text, so a cut may come out a few bytes longer than the full text.
    for (size_t n = 5; n <= rtf.size(); ++n) {
        const auto doc = ReadRtf(std::string_view(rtf).substr(0, n));
        ASSERT_TRUE(doc) << n;
        EXPECT_LE(doc->PlainText().size(), full.size() + 4) << n;
    }
}

}  // namespace
}  // namespace ketl
