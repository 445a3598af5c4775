#pragma once
// The texts of the window's header: the product name, a one-line notice and the addresses the
// two lines lead to. The program carries them enciphered and opens them at run time.

#include <string>

namespace ketl {

struct HeaderTexts {
    std::string Name;
    std::string NameLink;
    std::string Notice;
    std::string NoticeLink;
};

// Deciphers the four texts (LabelDecrypt under BuiltInKey). A text that does not decipher comes
// back empty. The caller wipes them once shown (WipeString).
HeaderTexts DecipherHeaderTexts();

}  // namespace ketl
