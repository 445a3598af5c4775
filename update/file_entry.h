#pragma once
// The updater's file entries ("local=remote" lines), their macros, the server layout derived
// from the update address, and the listing file the server may hand out. Plain text work only.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ketl {

struct FileEntry {
    std::string Local;   // before the first "=" (the whole line when there is none)
    std::string Remote;  // after it
};
FileEntry SplitFileEntry(std::string_view line);

// Replaces each %name% (letters, digits, "_"; ASCII case ignored): "appdir" by appFolder (which
// ends in "/"), any other name by nothing. A "%" followed by another character keeps itself and
// the text up to and including that character; an unclosed "%" keeps the rest as written.
std::string ExpandFileMacros(std::string_view text, std::string_view appFolder);

// The local part with its macros replaced, made absolute against appFolder.
std::string ResolveLocalPath(std::string_view local, std::string_view appFolder);

struct UpdateServerLayout {
    std::string Base;   // up to and including the last "/" before the query
    std::string Name;   // the executable's remote name
    std::string Query;  // from the first "?" on, "?" included; "" when none
    // Where a remote file is requested: Base + remote + Query.
    std::string FileUrl(std::string_view remote) const { return Base + std::string(remote) + Query; }
};
UpdateServerLayout SplitUpdateUrl(std::string_view updateUrl);

// Bounds of a listing file from the server.
inline constexpr size_t kMaxListingBytes = 1 << 20;
inline constexpr size_t kMaxListingLines = 10000;

// The lines of a listing (ended by CR LF, CR or LF; a last line end adds no empty line), or
// nullopt with *why set when it passes the bounds or holds a zero byte.
std::optional<std::vector<std::string>> ParseFileListing(std::string_view body, std::string* why);

}  // namespace ketl
