/*
 * Converts a rich-text document into paragraphs of formatted runs, keeping bold, italic,
 * underline, font size and colour and dropping everything else. ReadRtf checks the size and the
 * "{\rtf" header, then Reader scans the bytes once. A brace pushes or pops a copy of State, and a
 * backslash goes to ControlSymbolOrWord and then Word. Any other byte becomes a character through
 * FromCp1252. Append adds characters to the current paragraph and starts a new run only when the
 * format changes. The colour table fills colors_ as it is read, and \cf indexes into it.
 */
#include "update/rtf_reader.h"
#include "support/text_utils.h"

#include <algorithm>
#include <array>

namespace ketl {

namespace {

// Windows-1252 for 0x80..0x9F (0 where the code page has no character); the rest of the
// upper half is Latin-1.
constexpr std::array<uint16_t, 32> kCp1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Invalid code points (0, lone surrogates, anything past 0x10FFFF) become U+FFFD. For example,
// 0xE9 takes the two-byte branch and gives C3 A9.
void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = 0xFFFD;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// A byte from 0x80 to 0x9F is looked up in the table, and an empty entry gives U+FFFD; any other
// byte is its own code point, so 0xE9 stays U+00E9.
uint32_t FromCp1252(unsigned char b) {
    if (b >= 0x80 && b < 0xA0) return kCp1252High[b - 0x80] ? kCp1252High[b - 0x80] : 0xFFFD;
    return b;
}


// Only ASCII letters count here, because control words are ASCII.
bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Says where the current group's characters go: into the shown text, nowhere, or into colour-table
// entries.
enum class Destination { Text, Skip, ColorTable };

struct State {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int fontSize = 0;
    int color = 0;
    int ucSkip = 1;
    Destination dest = Destination::Text;
    bool groupStart = true;  // no control word seen yet in this group
};

// Groups whose content is never shown.
bool IsSkippedDestination(std::string_view word) {
    // A group is skipped for one of these words only when the word is the group's first control
    // word, which Word checks through groupStart.
    static constexpr std::string_view kSkipped[] = {
        "fonttbl",   "stylesheet", "info",      "pict",     "header",   "headerl",  "headerr",
        "headerf",   "footer",     "footerl",   "footerr",  "footerf",  "footnote", "fldinst",
        "object",    "listtable",  "listoverridetable", "rsidtbl", "generator", "xmlnstbl",
        "themedata", "colorschememapping", "latentstyles", "datastore", "pgdsctbl", "filetbl",
        "revtbl",    "bkmkstart",  "bkmkend",   "private",  "userprops", "docvar",  "nonshppict",
        "mmathPr",   "txfieldtext", "annotation", "atnid",   "atnauthor", "comment", "keywords",
        "title",     "subject",    "author",    "operator", "doccomm",  "company",  "template"};
    return std::find(std::begin(kSkipped), std::end(kSkipped), word) != std::end(kSkipped);
}

// A single-use reader: Run assumes fresh members and is called once.
class Reader {
public:
    explicit Reader(std::string_view rtf) : in_(rtf) {}

    std::optional<RtfDocument> Run(std::string* why) {
        // The empty paragraph and base State give Append and S() a target from the start; the base
        // state stays at the bottom of the stack.
        doc_.Paragraphs.emplace_back();
        stack_.push_back(State{});
        while (pos_ < in_.size()) {
            const char c = in_[pos_];
            if (c == '{') {
                ++pos_;
                // The depth is checked before pushing, so the stack never exceeds kMaxRtfDepth;
                // the whole read then fails instead of being cut short.
                if (stack_.size() >= kMaxRtfDepth) {
                    if (why) *why = "groups nested deeper than " + std::to_string(kMaxRtfDepth);
                    return std::nullopt;
                }
                // A nested group copies the outer formatting and destination, so a group inside a
                // skipped group stays skipped. Resetting groupStart lets its first word name a
                // destination.
                State inner = stack_.back();
                inner.groupStart = true;
                stack_.push_back(inner);
                skipLeft_ = 0;
            } else if (c == '}') {
                ++pos_;
                // Records the last colour entry when it has no closing ';'.
                if (stack_.back().dest == Destination::ColorTable && haveColorParts_) EndColor();
                stack_.pop_back();
                skipLeft_ = 0;
                // The stack holds the base State under the document's group, so returning to the
                // base ends reading, and bytes after the final brace are ignored.
                if (stack_.size() <= 1) break;  // the document's own group has ended
            } else if (c == '\\') {
                ++pos_;
                ControlSymbolOrWord();
            } else {
                ++pos_;
                // Raw line ends are layout only; paragraphs come from \par.
                if (c == '\r' || c == '\n') continue;
                if (stack_.back().dest == Destination::ColorTable) {
                    // Each ';' closes one entry. For "{\colortbl;\red255\green0\blue0;}", colors_
                    // becomes {0, 0xFF0000}, so \cf1 selects red.
                    if (c == ';') EndColor();
                    continue;
                }
                if (c == '\0') continue;
                EmitChar(FromCp1252(static_cast<unsigned char>(c)));
            }
        }
        // Drops a trailing empty paragraph left by a final \par, but an empty document keeps its
        // one paragraph.
        if (doc_.Paragraphs.back().Runs.empty() && doc_.Paragraphs.size() > 1) doc_.Paragraphs.pop_back();
        return std::move(doc_);
    }

private:
    State& S() { return stack_.back(); }

    // A skipped character after \uN; true when the character was taken by the skip.
    bool TakeSkip() {
        if (skipLeft_ == 0) return false;
        --skipLeft_;
        return true;
    }

    void EmitChar(uint32_t cp) {
        // Fallback characters are consumed before the destination check, and any counted character
        // clears groupStart, even in skipped groups.
        if (TakeSkip()) return;
        S().groupStart = false;
        if (S().dest != Destination::Text) return;
        std::string text;
        AppendUtf8(text, cp);
        Append(text);
    }

    void Append(std::string_view text) {
        const State& s = S();
        RtfRun format;
        format.Bold = s.bold;
        format.Italic = s.italic;
        format.Underline = s.underline;
        format.FontSizeHalfPoints = s.fontSize;
        // Index 0 or an index past the table leaves Color at the RtfRun default.
        if (s.color > 0 && static_cast<size_t>(s.color) < colors_.size()) format.Color = colors_[s.color];
        auto& runs = doc_.Paragraphs.back().Runs;
        // Text with an unchanged format joins the last run: "ab" followed by "\b c" gives the runs
        // "ab" and "c".
        if (runs.empty() || !SameFormat(runs.back(), format)) runs.push_back(format);
        runs.back().Text.append(text);
    }

    static bool SameFormat(const RtfRun& a, const RtfRun& b) {
        return a.Bold == b.Bold && a.Italic == b.Italic && a.Underline == b.Underline &&
               a.FontSizeHalfPoints == b.FontSizeHalfPoints && a.Color == b.Color;
    }

    void EndColor() {
        // The table is capped at 4096 entries; entries past the cap are dropped, but the parts are
        // still reset.
        if (colors_.size() < 4096) {
            // Packs the parts as 0xRRGGBB; an entry with no parts is 0.
            colors_.push_back(haveColorParts_ ? (red_ << 16) | (green_ << 8) | blue_ : 0);
        }
        red_ = green_ = blue_ = 0;
        haveColorParts_ = false;
    }

    void ControlSymbolOrWord() {
        if (pos_ >= in_.size()) return;
        const char c = in_[pos_];
        // A control symbol is the single non-letter right after the backslash.
        if (!IsLetter(c)) {
            ++pos_;
            switch (c) {
                case '\\':
                case '{':
                case '}':
                    EmitChar(static_cast<unsigned char>(c));
                    break;
                case '~':
                    EmitChar(0xA0);
                    break;
                case '_':
                    EmitChar(0x2011);
                    break;
                case '\'': {
                    // \'hh reads two hex digits as a Windows-1252 byte. An incomplete escape shows
                    // nothing, and the characters after it are read as ordinary input.
                    const int hi = pos_ < in_.size() ? HexDigitValue(in_[pos_]) : -1;
                    const int lo = pos_ + 1 < in_.size() ? HexDigitValue(in_[pos_ + 1]) : -1;
                    if (hi < 0 || lo < 0) break;
                    pos_ += 2;
                    EmitChar(FromCp1252(static_cast<unsigned char>(hi * 16 + lo)));
                    break;
                }
                case '*':
                    // \* makes the whole group skipped, whatever word follows it.
                    S().dest = Destination::Skip;
                    break;
                case '\r':
                case '\n':
                    // A backslash before a line end acts like \par.
                    Word("par", false, 0);
                    break;
                default:
                    break;  // "\-", "\|", "\:" and the like show nothing
            }
            return;
        }
        const size_t start = pos_;
        while (pos_ < in_.size() && IsLetter(in_[pos_]) && pos_ - start < 32) ++pos_;
        const std::string_view word = in_.substr(start, pos_ - start);
        bool hasParam = false;
        bool negative = false;
        long long param = 0;
        // A '-' is a sign only when a digit follows; otherwise it stays in the input.
        if (pos_ < in_.size() && in_[pos_] == '-' && pos_ + 1 < in_.size() &&
            in_[pos_ + 1] >= '0' && in_[pos_ + 1] <= '9') {
            negative = true;
            ++pos_;
        }
        size_t digits = 0;
        while (pos_ < in_.size() && in_[pos_] >= '0' && in_[pos_] <= '9') {
            // Only the first 10 digits count, but all are consumed: "\fs12345678901" gives
            // 1234567890, and the clamp below keeps every value within int.
            if (digits < 10) param = param * 10 + (in_[pos_] - '0');
            ++digits;
            ++pos_;
            hasParam = true;
        }
        // A single space ends the control word and is consumed, not shown.
        if (pos_ < in_.size() && in_[pos_] == ' ') ++pos_;
        param = std::clamp<long long>(negative ? -param : param, -2147483648LL, 2147483647LL);
        Word(word, hasParam, static_cast<int>(param));
    }

    void Word(std::string_view w, bool hasParam, int param) {
        State& s = S();
        const bool first = s.groupStart;
        s.groupStart = false;
        // Destination words count only as the first word of their group.
        if (first && IsSkippedDestination(w)) {
            s.dest = Destination::Skip;
            return;
        }
        if (first && w == "colortbl") {
            s.dest = Destination::ColorTable;
            // A new colour table replaces any earlier one.
            colors_.clear();
            haveColorParts_ = false;
            return;
        }
        if (s.dest == Destination::ColorTable) {
            // Inside the colour table only \red, \green and \blue count, each clamped to 0..255.
            const int v = std::clamp(param, 0, 255);
            if (w == "red") red_ = static_cast<uint32_t>(v), haveColorParts_ = true;
            if (w == "green") green_ = static_cast<uint32_t>(v), haveColorParts_ = true;
            if (w == "blue") blue_ = static_cast<uint32_t>(v), haveColorParts_ = true;
            return;
        }
        if (w == "u") {
            uint32_t cp = static_cast<uint32_t>(param < 0 ? param + 65536 : param);
            skipLeft_ = 0;
            if (s.dest == Destination::Text) {
                // A pair of surrogates written as two \u escapes.
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    pendingHigh_ = cp;
                    skipLeft_ = static_cast<size_t>(std::max(s.ucSkip, 0));
                    return;
                }
                if (cp >= 0xDC00 && cp <= 0xDFFF && pendingHigh_) {
                    cp = 0x10000 + ((pendingHigh_ - 0xD800) << 10) + (cp - 0xDC00);
                }
                pendingHigh_ = 0;
                std::string text;
                AppendUtf8(text, cp);
                Append(text);
            }
            // The next ucSkip characters are the fallback for readers without Unicode support, and
            // TakeSkip drops them; in a skipped group only this count is set.
            skipLeft_ = static_cast<size_t>(std::max(s.ucSkip, 0));
            return;
        }
        if (w == "uc") {
            s.ucSkip = std::clamp(param, 0, 16);
            return;
        }
        if (w == "bin") {
            // Binary data of the given length: never text.
            pos_ += std::min<size_t>(static_cast<size_t>(std::max(param, 0)), in_.size() - pos_);
            return;
        }
        // Past this line words change only the shown text; formatting inside skipped groups is
        // ignored.
        if (s.dest != Destination::Text) return;
        // "\b" and "\b1" turn a style on; "\b0" turns it off.
        const bool on = !hasParam || param != 0;
        if (w == "par" || w == "sect" || w == "page") {
            doc_.Paragraphs.emplace_back();
        } else if (w == "line") {
            Append("\n");
        } else if (w == "tab") {
            Append("\t");
        } else if (w == "b") {
            s.bold = on;
        } else if (w == "i") {
            s.italic = on;
        } else if (w == "ul") {
            s.underline = on;
        } else if (w == "ulnone") {
            s.underline = false;
        } else if (w == "plain") {
            s.bold = s.italic = s.underline = false;
            s.fontSize = 0;
            s.color = 0;
        } else if (w == "fs") {
            // \fs with no parameter resets to 24 half-points; other values are clamped to 0..3276.
            s.fontSize = hasParam ? std::clamp(param, 0, 3276) : 24;
        } else if (w == "cf") {
            // A negative index becomes 0, which Append treats as no colour.
            s.color = std::max(param, 0);
        } else if (w == "emdash") {
            EmitChar(0x2014);
        } else if (w == "endash") {
            EmitChar(0x2013);
        } else if (w == "bullet") {
            EmitChar(0x2022);
        } else if (w == "lquote") {
            EmitChar(0x2018);
        } else if (w == "rquote") {
            EmitChar(0x2019);
        } else if (w == "ldblquote") {
            EmitChar(0x201C);
        } else if (w == "rdblquote") {
            EmitChar(0x201D);
        }
    }

    // This is a view, so the text must outlive the Reader; ReadRtf passes a substring of the
    // caller's own view.
    std::string_view in_;
    size_t pos_ = 0;
    std::vector<State> stack_;
    RtfDocument doc_;
    std::vector<uint32_t> colors_;
    uint32_t red_ = 0, green_ = 0, blue_ = 0;
    bool haveColorParts_ = false;
    size_t skipLeft_ = 0;
    // Holds a high surrogate waiting for its pair; 0 means none is waiting.
    uint32_t pendingHigh_ = 0;
};

}  // namespace

// A paragraph break and a \line inside a run both come out as '\n'.
std::string RtfDocument::PlainText() const {
    std::string text;
    for (size_t i = 0; i < Paragraphs.size(); ++i) {
        if (i > 0) text.push_back('\n');
        for (const RtfRun& run : Paragraphs[i].Runs) text += run.Text;
    }
    return text;
}

std::optional<RtfDocument> ReadRtf(std::string_view rtf, std::string* why) {
    // The size check runs before any scanning, which bounds the reader's work.
    if (rtf.size() > kMaxRtfBytes) {
        if (why) *why = "larger than " + std::to_string(kMaxRtfBytes) + " bytes";
        return std::nullopt;
    }
    size_t start = 0;
    while (start < rtf.size() && (rtf[start] == ' ' || rtf[start] == '\r' || rtf[start] == '\n' ||
                                  rtf[start] == '\t')) {
        ++start;
    }
    // Only blanks may precede "{\rtf"; any other leading byte rejects the document.
    if (rtf.substr(start, 5) != "{\\rtf") {
        if (why) *why = "not a rich-text document";
        return std::nullopt;
    }
    return Reader(rtf.substr(start)).Run(why);
}

}  // namespace ketl
