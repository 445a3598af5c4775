/*
 * Handles the text side of the updater's file list. It splits "local=remote" entries, expands
 * %appdir% in local paths, splits the update address into base, name and query, and breaks a
 * downloaded listing into lines within size and line bounds. ResolveLocalPath is the only function
 * that calls outside this code, to CombinePath.
 */
#include "update/file_entry.h"

#include "update/kv_file_lib.h"

namespace ketl {

namespace {

// ASCII-only test, so the result does not depend on the locale.
bool IsMacroChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Folds only ASCII A to Z, matching IsMacroChar.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

}  // namespace

FileEntry SplitFileEntry(std::string_view line) {
    const size_t eq = line.find('=');
    // Without "=" both parts are the whole line, e.g. "ReadMe.rtf" names the same file locally and
    // remotely.
    if (eq == std::string_view::npos) return {std::string(line), std::string(line)};
    // Splits at the first "=", so "a=b=c" gives Local "a" and Remote "b=c".
    return {std::string(line.substr(0, eq)), std::string(line.substr(eq + 1))};
}

std::string ExpandFileMacros(std::string_view text, std::string_view appFolder) {
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '%') {
            out.push_back(text[i++]);
            continue;
        }
        size_t j = i + 1;
        while (j < text.size() && IsMacroChar(text[j])) ++j;
        // Reaching the end while scanning name characters means no closing "%", e.g. "x%abc" is
        // kept as written.
        if (j >= text.size()) {  // unclosed
            out.append(text.substr(i));
            break;
        }
        if (text[j] == '%') {
            // "%AppDir%" becomes appFolder; any other closed name, including the empty one in
            // "%%", becomes nothing.
            if (EqualsNoCase(text.substr(i + 1, j - i - 1), "appdir")) out.append(appFolder);
        } else {
            // "%a/b" keeps "%a/" and continues scanning after the "/".
            out.append(text.substr(i, j - i + 1));
        }
        i = j + 1;
    }
    return out;
}

std::string ResolveLocalPath(std::string_view local, std::string_view appFolder) {
    return CombinePath(appFolder, ExpandFileMacros(local, appFolder));
}

UpdateServerLayout SplitUpdateUrl(std::string_view updateUrl) {
    UpdateServerLayout layout;
    const size_t q = updateUrl.find('?');
    std::string_view rest = updateUrl;
    if (q != std::string_view::npos) {
        layout.Query = std::string(updateUrl.substr(q));
        rest = updateUrl.substr(0, q);
    }
    const size_t slash = rest.rfind('/');
    if (slash == std::string_view::npos) {
        layout.Base = std::string(rest);
    } else {
        layout.Base = std::string(rest.substr(0, slash + 1));
        layout.Name = std::string(rest.substr(slash + 1));
    }
    return layout;
}

std::optional<std::vector<std::string>> ParseFileListing(std::string_view body, std::string* why) {
    // The size bound is checked before any scanning.
    if (body.size() > kMaxListingBytes) {
        if (why) *why = "larger than " + std::to_string(kMaxListingBytes) + " bytes";
        return std::nullopt;
    }
    if (body.find('\0') != std::string_view::npos) {
        if (why) *why = "not a text file";
        return std::nullopt;
    }
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < body.size()) {
        size_t end = body.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = body.size();
        // Checked before adding a line, so exactly kMaxListingLines lines pass and one more fails.
        if (lines.size() == kMaxListingLines) {
            if (why) *why = "more than " + std::to_string(kMaxListingLines) + " lines";
            return std::nullopt;
        }
        lines.emplace_back(body.substr(start, end - start));
        // CR LF counts as one line end: "a\r\n\r\nb" gives "a", "" and "b", and a final line end
        // adds no empty line.
        if (end < body.size() && body[end] == '\r' && end + 1 < body.size() && body[end + 1] == '\n') ++end;
        start = end + 1;
    }
    return lines;
}

}  // namespace ketl
