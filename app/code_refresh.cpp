/*
 * Recomputes each row's code in list order, collects the rows whose text changed, and picks a
 * clipboard successor for a row whose old code matched the clipboard text.
 */
#include "app/code_refresh.h"

#include <utility>

#include "sites/site_code.h"
#include "storage/crypto_service.h"

namespace ketl {

CodeRefresh RefreshCodes(TCodeList& rows, const CodeSource& codeOf, std::string& clipboardText) {
    CodeRefresh result;
    for (size_t i = 0; i < rows.Count(); ++i) {
        SiteEntry& row = rows.Row(i);
        // The old code is moved out so it can be compared and matched against the clipboard, then
        // wiped.
        std::string oldCode = std::move(row.Code);
        try {
            row.Code = codeOf(row.Secret);
        } catch (...) {
            row.Code = std::string(kCodeError);
        }
        if (row.Code != oldCode) result.ChangedRows.push_back(i);
        // An empty clipboard never matches, so rows without a first code claim nothing. A later
        // match wipes the earlier candidate before replacing it.
        if (!clipboardText.empty() && clipboardText == oldCode) {
            if (result.NewClipboard) WipeString(*result.NewClipboard, 3);
            result.NewClipboard = row.Code;
        }
        WipeString(oldCode, 3);
    }
    WipeString(clipboardText, 3);
    return result;
}

}  // namespace ketl
