#pragma once
// Puts a rich-text document read by ReadRtf into a QTextDocument for a text view.

#include <string_view>

class QTextDocument;

namespace ketl {

struct RtfDocument;

// Replaces the content of target with the document's paragraphs and character formats.
void FillTextDocument(QTextDocument& target, const RtfDocument& document);

// Reads rtf and fills target; an empty or unreadable text leaves target empty. False then.
bool LoadRtfInto(QTextDocument& target, std::string_view rtf);

}  // namespace ketl
