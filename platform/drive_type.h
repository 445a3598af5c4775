#pragma once
// What kind of medium a file lives on, in the numbers the start-up rule asks about: whether a
// normal start registers the link handler depends on it.

#include <string>
#include <string_view>

namespace ketl {

enum DriveType : int {
    kDriveUnknown = 0,
    kDriveRemovable = 2,
    kDriveFixed = 3,
    kDriveRemote = 4,
};

// From the mount table: removable media (mounted under /media or /run/media, or on a block
// device the kernel calls removable) = 2, network file systems = 4, other local = 3, unknown = 0.
DriveType DriveTypeOf(const std::string& path);

// The same from a mount table's text (the /proc/self/mountinfo format) for an absolute path with
// no links in it; removableDevice answers for a device number "major:minor".
DriveType DriveTypeFromMountInfo(std::string_view mountInfo, std::string_view path,
                                 bool (*removableDevice)(std::string_view majorMinor));

}  // namespace ketl
