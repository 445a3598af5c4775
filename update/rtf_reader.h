#pragma once
// A small reader for the common subset of rich text (RTF) that the update description uses:
// paragraphs and line breaks, bold, italic, underline, font size, the colour table, hexadecimal
// and unicode escapes. Groups it does not show (font table, style sheet, pictures, document
// information and any "\*" group) are skipped. The document comes from the update server, so
// size and group depth are bounded and nothing in it can make the reader crash or loop; a
// document cut short gives what was read up to the cut.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ketl {

inline constexpr size_t kMaxRtfBytes = 4 * 1024 * 1024;
inline constexpr size_t kMaxRtfDepth = 64;

struct RtfRun {
    std::string Text;  // UTF-8; "\n" is a line break inside the paragraph
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    int FontSizeHalfPoints = 0;         // 0 = the view's own size
    std::optional<uint32_t> Color;      // 0xRRGGBB; none = the view's own colour
    bool operator==(const RtfRun&) const = default;
};

struct RtfParagraph {
    std::vector<RtfRun> Runs;
};

struct RtfDocument {
    std::vector<RtfParagraph> Paragraphs;
    // All text, paragraphs separated by "\n" (for tests and plain views).
    std::string PlainText() const;
};

// nullopt, with *why set, for a text that is not rich text ("{\rtf" must open it), is larger
// than kMaxRtfBytes or nests groups deeper than kMaxRtfDepth.
std::optional<RtfDocument> ReadRtf(std::string_view rtf, std::string* why = nullptr);

}  // namespace ketl
