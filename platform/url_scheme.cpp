/*
 * Registers the program as the current user's otpauth link handler, and checks that registration,
 * by editing two text files. RegisterUrlScheme checks the program path, creates the applications
 * and config folders, and writes the desktop entry from SchemeDesktopEntry. It then rewrites
 * mimeapps.list through WithSchemeDefault, keeping the file's mode and writing to the target of a
 * link. Both files are written by WriteWhole. UrlSchemeRegistered reads both back: the entry must
 * exist, and SchemeDefaultIn must find it named first for the otpauth type.
 */
#include "platform/url_scheme.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/last_error.h"

namespace ketl {
namespace {

constexpr std::string_view kDefaultSection = "[Default Applications]";

std::string EnvOrEmpty(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

// XDG folders must be absolute; a relative value counts as unset.
std::string XdgFolder(const char* variable, const std::string& home, const char* fallback) {
    std::string folder = EnvOrEmpty(variable);
    // A value that does not start with '/' is replaced by the HOME fallback; if HOME is unset too,
    // "" tells the caller the folder is unknown.
    if (folder.empty() || folder.front() != '/') {
        if (home.empty()) return {};
        folder = home + fallback;
    }
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    // Trailing slashes have been trimmed, but a lone "/" is kept: "/home/u/.config//" becomes
    // "/home/u/.config".
    return folder;
}

// Gives "org.ketl_authenticator.Authenticator.desktop". The same name is written to disk, put in
// mimeapps.list and looked for there.
std::string DesktopFileName() { return std::string(kAppId) + ".desktop"; }

// A program path as one argument of a desktop entry's Exec key: quoted when it holds a reserved
// character, "%" doubled, then the value's own escaping of backslashes.
std::string ExecArgument(std::string_view path) {
    constexpr std::string_view kReserved = " \t\"'\\><~|&;$*?#()`";
    // Example: "/opt/my app/ketl" holds a blank, so it is wrapped in double quotes. "/x/50%" holds
    // no reserved character and becomes "/x/50%%".
    const bool quote = path.find_first_of(kReserved) != std::string_view::npos;
    std::string argument;
    if (quote) argument.push_back('"');
    for (const char c : path) {
        // Inside quotes these four characters get a backslash in front, so a single backslash in
        // the path becomes two here and four after the second loop.
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) argument.push_back('\\');
        if (c == '%') argument.push_back('%');
        argument.push_back(c);
    }
    if (quote) argument.push_back('"');
    std::string value;
    // The second pass doubles every backslash; this is the escaping the Exec value gets as a
    // string, on top of the quoting above.
    for (const char c : argument) {
        if (c == '\\') value.push_back('\\');
        value.push_back(c);
    }
    return value;
}

std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    // A final newline ends the loop without adding an empty last line: "a\nb\n" gives two lines,
    // and "" gives none.
    while (!text.empty()) {
        const size_t end = text.find('\n');
        lines.push_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    // '\r' is trimmed too, so files with CRLF line ends match the same section names and keys.
    return s;
}

bool IsSectionHeader(std::string_view line) {
    line = TrimBlanks(line);
    // Only the first non-blank character is checked, so any line starting with '[' ends the
    // current section.
    return !line.empty() && line.front() == '[';
}

// The key of a "key=value" line, "" for other lines.
std::string_view KeyOf(std::string_view line) {
    const size_t equals = line.find('=');
    // A line without '=' gives "", which never equals the mime type.
    return equals == std::string_view::npos ? std::string_view() : TrimBlanks(line.substr(0, equals));
}

bool MakeFolders(const std::string& folder) {
    // The search starts at 1 to skip the root slash, and each prefix is made in turn: "/a/b" tries
    // "/a", then "/a/b". EEXIST counts as done.
    for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) return true;
    }
}

// The file a link points to, so that replacing a linked mimeapps.list keeps the link.
std::string ResolvedPath(const std::string& path) {
    char resolved[PATH_MAX];
    // realpath fails for a missing file, and then the path is used as given.
    return ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

bool WriteWhole(const std::string& path, std::string_view text, mode_t mode) {
    // The temporary file sits beside the target, so the rename stays on one file system and
    // replaces the target in one step.
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) return false;
    // mkstemp creates the file with mode 0600; fchmod gives it the requested mode before any byte
    // is written.
    bool ok = ::fchmod(fd, mode) == 0;
    for (size_t done = 0; ok && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write of 0 bytes counts as a failure, so the loop cannot spin forever.
        ok = n > 0;
        if (ok) done += static_cast<size_t>(n);
    }
    // fsync before the rename puts the content on disk before the name points to it.
    ok = ok && ::fsync(fd) == 0;
    const int savedErrno = errno;
    ok = (::close(fd) == 0) && ok;
    if (ok && ::rename(temporary.c_str(), path.c_str()) == 0) return true;
    // errno is the rename's when only the rename failed, otherwise the one saved before close. The
    // temporary file is removed on every failure.
    errno = ok ? errno : savedErrno;
    SetLastOsErrorFromErrno();
    ::unlink(temporary.c_str());
    return false;
}

std::optional<std::string> ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // nullopt when the file cannot be opened; RegisterUrlScheme treats that as an empty file.
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

std::optional<XdgFolders> XdgFolders::FromProcess() {
    const std::string home = EnvOrEmpty("HOME");
    XdgFolders folders{XdgFolder("XDG_DATA_HOME", home, "/.local/share"),
                       XdgFolder("XDG_CONFIG_HOME", home, "/.config")};
    // Registration writes into both folders, so if either is unknown nothing is returned.
    if (folders.DataHome.empty() || folders.ConfigHome.empty()) return std::nullopt;
    return folders;
}

std::string SchemeDesktopEntry(std::string_view programPath) {
    // The %u at the end of Exec is where the launcher puts the link being opened.
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Ketl Authenticator\n"
           "GenericName=Authenticator\n"
           "Comment=Sign-in codes for your sites\n"
           "Icon=" + std::string(kAppId) + "\n"
           "Exec=" + ExecArgument(programPath) + " %u\n"
           "Terminal=false\n"
           "Categories=Utility;\n"
           "MimeType=" + std::string(kSchemeMimeType) + ";\n";
}

std::string WithSchemeDefault(std::string_view mimeappsText, std::string_view desktopFileName) {
    const std::string ourLine = std::string(kSchemeMimeType) + "=" + std::string(desktopFileName);
    const std::vector<std::string_view> lines = SplitLines(mimeappsText);
    std::string result;
    bool inDefaults = false;
    bool written = false;
    size_t insertAt = std::string::npos;  // after the last key line of the defaults section
    for (const std::string_view line : lines) {
        if (IsSectionHeader(line)) {
            inDefaults = TrimBlanks(line) == kDefaultSection;
            // Each defaults section met before our line is written moves insertAt just past its
            // header, so with two such sections the line goes into the last one.
            if (inDefaults && !written) insertAt = result.size() + line.size() + 1;
        } else if (inDefaults && KeyOf(line) == kSchemeMimeType) {
            if (!written) result.append(ourLine).append("\n");
            written = true;  // a repeated line of the type is dropped: the first one counts
            continue;
        } else if (inDefaults && !TrimBlanks(line).empty() && !written) {
            // Only non-blank lines move insertAt, so blank lines that close the section stay after
            // our line. Example: "[Default Applications]\ntext/html=b.desktop\n" sets insertAt to
            // 23 at the header and 43 after the key line. That is the end of the 43-character
            // result, where our line is appended.
            insertAt = result.size() + line.size() + 1;
        }
        result.append(line).append("\n");
    }
    // The newline added after the last line is dropped when the input had none, so the file ends
    // as it did before.
    if (!mimeappsText.empty() && mimeappsText.back() != '\n' && !result.empty()) result.pop_back();
    if (written) return result;
    if (insertAt != std::string::npos) {
        if (insertAt > result.size()) result.push_back('\n');  // the section ended the file unterminated
        result.insert(insertAt, ourLine + "\n");
        return result;
    }
    // Without a defaults section, a new one is appended after a blank line; empty input gives just
    // the header and our line.
    if (!result.empty() && result.back() != '\n') result.push_back('\n');
    if (!result.empty()) result.push_back('\n');
    return result + std::string(kDefaultSection) + "\n" + ourLine + "\n";
}

std::string SchemeDefaultIn(std::string_view mimeappsText) {
    bool inDefaults = false;
    for (const std::string_view line : SplitLines(mimeappsText)) {
        if (IsSectionHeader(line)) {
            inDefaults = TrimBlanks(line) == kDefaultSection;
        } else if (inDefaults && KeyOf(line) == kSchemeMimeType) {
            // The value is a list; the first entry is the default.
            std::string_view value = TrimBlanks(line.substr(line.find('=') + 1));
            // Example: "x-scheme-handler/otpauth = a.desktop;b.desktop;" gives "a.desktop". The
            // first such line in any defaults section decides.
            return std::string(TrimBlanks(value.substr(0, value.find(';'))));
        }
    }
    return {};
}

bool RegisterUrlScheme(const XdgFolders& folders, std::string_view programPath) {
    // A line break would end the Exec line and start a new key in the entry, so such paths, and
    // the empty path, are refused with EINVAL.
    if (programPath.find_first_of("\n\r") != std::string_view::npos || programPath.empty()) {
        SetLastOsError(EINVAL);
        return false;
    }
    const std::string applications = folders.DataHome + "/applications";
    if (!MakeFolders(applications) || !MakeFolders(folders.ConfigHome)) {
        SetLastOsErrorFromErrno();
        return false;
    }
    if (!WriteWhole(applications + "/" + DesktopFileName(), SchemeDesktopEntry(programPath), 0644)) return false;

    const std::string mimeapps = ResolvedPath(folders.ConfigHome + "/mimeapps.list");
    struct stat info {};
    // The mask keeps the permission and special bits of an existing file; a new file gets 0644.
    const mode_t mode = ::stat(mimeapps.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0644;
    // A missing or unreadable mimeapps.list counts as empty, and WithSchemeDefault then gives it a
    // new defaults section.
    const std::string before = ReadWhole(mimeapps).value_or(std::string());
    return WriteWhole(mimeapps, WithSchemeDefault(before, DesktopFileName()), mode);
}

bool UrlSchemeRegistered(const XdgFolders& folders) {
    struct stat info {};
    // Only the entry's existence is checked, not its Exec line.
    if (::stat((folders.DataHome + "/applications/" + DesktopFileName()).c_str(), &info) != 0) return false;
    const auto mimeapps = ReadWhole(folders.ConfigHome + "/mimeapps.list");
    return mimeapps && SchemeDefaultIn(*mimeapps) == DesktopFileName();
}

}  // namespace ketl
