/*
 * Decides what kind of medium a path lies on by reading the mount table. The mount with the
 * longest mount point above the path supplies the file-system type, the mount point and the device
 * number. A network type gives remote, a mount under /media or /run/media gives removable, and
 * then the kernel's removable flag for the device is consulted; anything else is fixed.
 * DriveTypeOf resolves the path and reads the live table, then hands both to
 * DriveTypeFromMountInfo.
 */
#include "platform/drive_type.h"

#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace ketl {
namespace {

// mountinfo writes blanks and a few other bytes of a path as "\ooo".
std::string Unescaped(std::string_view field) {
    std::string text;
    for (size_t i = 0; i < field.size(); ++i) {
        // A backslash is decoded only when three octal digits follow it; otherwise it is kept as
        // an ordinary byte.
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string_view digits = field.substr(i + 1, 3);
            if (digits.find_first_not_of("01234567") == std::string_view::npos) {
                text.push_back(static_cast<char>(std::strtol(std::string(digits).c_str(), nullptr, 8)));
                i += 3;
                continue;
            }
        }
        text.push_back(field[i]);
    }
    return text;
}

// Splits only on spaces, and runs of spaces give no empty words; mountinfo separates its fields
// this way.
std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    while (!line.empty()) {
        const size_t start = line.find_first_not_of(' ');
        if (start == std::string_view::npos) break;
        line.remove_prefix(start);
        const size_t end = line.find(' ');
        words.push_back(line.substr(0, end));
        if (end == std::string_view::npos) break;
        line.remove_prefix(end);
    }
    return words;
}

bool Under(std::string_view path, std::string_view folder) {
    if (folder == "/") return true;
    // The byte after the folder must be '/' or the end of the path, so /homework is not under
    // /home; "/" holds every absolute path.
    return path.starts_with(folder) && (path.size() == folder.size() || path[folder.size()] == '/');
}

bool IsNetworkFileSystem(std::string_view type) {
    for (const std::string_view remote : {"nfs", "nfs4", "cifs", "smb3", "smbfs", "sshfs", "fuse.sshfs"}) {
        if (type == remote) return true;
    }
    return false;
}

std::string ReadFileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    if (in) text << in.rdbuf();
    return text.str();
}

// /sys/dev/block/M:m/removable, or the whole disk's flag for a partition.
bool KernelSaysRemovable(std::string_view majorMinor) {
    const std::string device = "/sys/dev/block/" + std::string(majorMinor);
    // The first file that can be read and is not empty decides, and only a leading '1' counts as
    // removable; if neither file can be read, the answer is not removable.
    for (const std::string& flag : {device + "/removable", device + "/../removable"}) {
        const std::string text = ReadFileText(flag);
        if (!text.empty()) return text.front() == '1';
    }
    return false;
}

}  // namespace

DriveType DriveTypeFromMountInfo(std::string_view mountInfo, std::string_view path,
                                 bool (*removableDevice)(std::string_view majorMinor)) {
    if (path.empty() || path.front() != '/') return kDriveUnknown;
    // The mount that holds the path is the one with the longest mount point above it; a later
    // line of the same mount point hides an earlier one.
    std::string bestPoint;
    std::string bestType;
    std::string bestDevice;
    bool found = false;
    std::istringstream lines{std::string(mountInfo)};
    for (std::string line; std::getline(lines, line);) {
        const std::vector<std::string_view> words = Words(line);
        // Fields 0 to 5 are fixed, with the device number at 2 and the mount point at 4; optional
        // fields then run up to a lone "-", which is followed by the file-system type.
        size_t separator = 6;
        while (separator < words.size() && words[separator] != "-") ++separator;
        // Lines too short to carry a mount point, or with no type after the separator, are
        // skipped.
        if (words.size() < 5 || separator + 1 >= words.size()) continue;
        const std::string point = Unescaped(words[4]);
        // An equal length also replaces the best match, so the later line wins. For /home/a, with
        // mounts at / and /home, /home (5 bytes) beats / (1 byte).
        if (!Under(path, point) || (found && point.size() < bestPoint.size())) continue;
        bestPoint = point;
        bestType = std::string(words[separator + 1]);
        bestDevice = std::string(words[2]);
        found = true;
    }
    if (!found) return kDriveUnknown;
    if (IsNetworkFileSystem(bestType)) return kDriveRemote;
    // These folder rules come before the device flag, so such a mount is removable whatever the
    // kernel reports.
    if (Under(bestPoint, "/media") || Under(bestPoint, "/run/media")) return kDriveRemovable;
    if (removableDevice != nullptr && removableDevice(bestDevice)) return kDriveRemovable;
    return kDriveFixed;
}

DriveType DriveTypeOf(const std::string& path) {
    char resolved[PATH_MAX];
    // realpath makes the path absolute and free of links, which the mount-point match requires; a
    // path that does not exist gives unknown.
    if (::realpath(path.c_str(), resolved) == nullptr) return kDriveUnknown;
    const std::string mountInfo = ReadFileText("/proc/self/mountinfo");
    if (mountInfo.empty()) return kDriveUnknown;
    return DriveTypeFromMountInfo(mountInfo, resolved, KernelSaysRemovable);
}

}  // namespace ketl
