#pragma once
// The code refresh of a new time step: every row gets its new code, and a code the user copied
// is followed on the clipboard by its successor.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/code_list.h"

namespace ketl {

// The code of one site from its stored bytes at the moment being refreshed: six digits, or
// "Error". Whatever it throws counts as "Error" for that row only.
using CodeSource = std::function<std::string(std::string_view secretBytes)>;

struct CodeRefresh {
    std::vector<size_t> ChangedRows;          // rows whose code text changed
    std::optional<std::string> NewClipboard;  // set when the clipboard held a code that moved on
};

// clipboardText is the clipboard's text taken at the step change ("" when it held none or could
// not be read); it is wiped here. When several rows had the copied code, the last row in list
// order wins. The caller puts NewClipboard on the clipboard and wipes it.
CodeRefresh RefreshCodes(TCodeList& rows, const CodeSource& codeOf, std::string& clipboardText);

}  // namespace ketl
