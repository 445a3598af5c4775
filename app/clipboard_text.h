#pragma once
// The clipboard as the code list uses it: plain text in, plain text out. The window is given
// one, so tests can watch what a tick does to it.

#include <string>

namespace ketl {

class ClipboardText {
public:
    virtual ~ClipboardText() = default;
    // The clipboard's text; "" when it holds none or cannot be read.
    virtual std::string Text() = 0;
    virtual void SetText(const std::string& text) = 0;
};

}  // namespace ketl
