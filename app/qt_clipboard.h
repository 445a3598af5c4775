#pragma once
// The desktop clipboard (QClipboard) as the code list's clipboard.

#include "app/clipboard_text.h"

namespace ketl {

class TQtClipboard final : public ClipboardText {
public:
    std::string Text() override;
    void SetText(const std::string& text) override;
};

}  // namespace ketl
