#pragma once
// The file operations of the updater: file times, copying with times, writing a new file with
// a given time, folder chains, the private temporary folder and resolving relative paths.
// None of them throws for a failure of the system: they answer false (or 0, or "") and leave
// the failed step and its text in LastFileErrorStage()/LastFileError() (update/file_error.h).
// Paths use "/"; files are never opened through a symbolic link.

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace ketl {

// The last-write time of the file as a UTC date-time (days since 1899-12-30); 0 when it cannot
// be read (a missing file, a symbolic link, a time of 0).
double GetFileDateUtc(const std::string& path);

// Copies source over destination and gives the copy the source's last-write and access times.
// The copy is written beside the destination and renamed over it, so a link planted under
// the destination's name is replaced, not followed, and a failed copy leaves the old file
// whole. Its permission bits are the source's. This system keeps no settable creation time,
// so keepCreationTime changes nothing. False only when the copy itself failed; times that
// could not be carried are recorded as the error but the result stays true.
bool CopyFileWithTimes(const std::string& source, const std::string& destination,
                       bool keepCreationTime);

// Writes bytes as a new file (an existing file of that name, or a link, is removed first; the
// file is made afresh, mode 0600). localDate > -1 sets the last-write time from that local
// date-time; -1 leaves the time the system gave it. attributes < 0 means normal; otherwise the
// low nine bits are the file's permission bits. False when not every byte was written.
bool WriteFileWithDate(const std::string& path, std::string_view bytes, int attributes,
                       double localDate);

// Creates every missing folder of the chain (mode 0700). 1: everything existed; 0: at least one
// level was created; 2: a level could not be created (the walk goes on past it).
int ForceFolder(const std::string& path);

// A folder only this user can enter, with a trailing "/": $TMPDIR when it is such a folder,
// else a folder of the user's own under $TMPDIR (or /tmp) made with mode 0700. Its owner and
// mode are checked every time; "" when no such folder can be had (error recorded).
std::string GetTempFolder();
// The same for a given $TMPDIR value (nullopt = unset) and user id.
std::string GetTempFolder(const std::optional<std::string>& tmpdir, uid_t uid);
// Name of the user's own folder made under a shared temporary folder.
std::string PrivateTempFolderName(uid_t uid);

// Resolves path against base. An absolute path, or one whose second character is ":", stays
// as it is. A relative one is appended to base (base without a trailing "/" is taken as the
// folder it names when that exists, else as a file in its containing folder); each leading
// "../" moves base up one folder (never above "/"), leading "/" of the rest are dropped.
std::string CombinePath(std::string_view base, std::string_view path);

// True when path, with "." and ".." segments and doubled "/" worked out, lies inside folder
// (folder itself excluded). Works on the text only.
bool PathInsideFolder(std::string_view path, std::string_view folder);

// The folder of a file path, with its trailing "/" ("" when there is no "/").
std::string ExtractFilePath(std::string_view path);

}  // namespace ketl
