/*
 * Checks how a program path is classed as fixed, remote, removable or unknown from mount-info
 * text, using a fixed table of mounts and a callback that names the removable devices. The first
 * test drives DriveTypeFromMountInfo with that table; the second asks DriveTypeOf about real paths
 * on the running system.
 */
#include "platform/drive_type.h"

#include <gtest/gtest.h>

#include <string_view>

namespace ketl {
namespace {

bool NoneRemovable(std::string_view) { return false; }
// Only device 8:17, the /dev/sdb1 line, counts as removable here; the 8:33 and 8:34 mounts are
// still expected removable, so something besides this callback must mark them.
bool Sdb(std::string_view device) { return device == "8:17"; }

// Fields: id parent major:minor root mount-point options [optional...] - type source super-options
constexpr std::string_view kMounts =
    "21 1 254:1 / / rw,relatime shared:1 - ext4 /dev/vda1 rw\n"
    "30 21 0:25 / /home rw shared:2 - ext4 /dev/vda2 rw\n"
    "40 21 0:40 / /mnt/share rw - nfs4 server:/export rw\n"
    "41 21 0:41 / /mnt/ssh rw - fuse.sshfs me@host: rw\n"
    "42 21 8:17 / /mnt/stick rw - vfat /dev/sdb1 rw\n"
    "43 21 8:33 / /media/me/CARD rw - exfat /dev/sdc1 rw\n"
    "44 21 8:34 / /run/media/me/DISK rw - ext4 /dev/sdc2 rw\n"
    "45 21 0:45 / /home/me/My\\040Share rw - cifs //nas/share rw\n"
    "46 40 0:46 / /mnt/share/local rw - tmpfs tmpfs rw\n";

TEST(DriveTypeTest, TheMountHoldingTheProgramDecides) {
    struct Case {
        const char* path;
        DriveType expected;
    };
    const Case cases[] = {
        {"/usr/bin/authenticator", kDriveFixed},
        {"/home/me/bin/authenticator", kDriveFixed},
        {"/mnt/share/authenticator", kDriveRemote},
        {"/mnt/sharers/authenticator", kDriveFixed},  // a name that only begins like the mount
        {"/mnt/ssh/authenticator", kDriveRemote},
        {"/mnt/stick/authenticator", kDriveRemovable},
        {"/media/me/CARD/authenticator", kDriveRemovable},
        {"/run/media/me/DISK/authenticator", kDriveRemovable},
        {"/home/me/My Share/authenticator", kDriveRemote},
        {"/mnt/share/local/authenticator", kDriveFixed},  // a local mount inside a remote one
        {"relative/authenticator", kDriveUnknown},
    };
    // Each path takes the type of the deepest mount that contains it on whole path components:
    // /mnt/sharers is not under /mnt/share, and /mnt/share/local wins over /mnt/share. The \040
    // escape in the table must match the space in My Share.
    for (const Case& c : cases) {
        EXPECT_EQ(DriveTypeFromMountInfo(kMounts, c.path, Sdb), c.expected) << c.path;
    }
    // With no removable device the same stick mount falls back to fixed.
    EXPECT_EQ(DriveTypeFromMountInfo(kMounts, "/mnt/stick/a", NoneRemovable), kDriveFixed);
    // Empty or unparsable text gives unknown rather than a guess.
    EXPECT_EQ(DriveTypeFromMountInfo("", "/usr/bin/a", NoneRemovable), kDriveUnknown);
    EXPECT_EQ(DriveTypeFromMountInfo("garbage\n1 2\n", "/usr/bin/a", NoneRemovable), kDriveUnknown);
}

TEST(DriveTypeTest, ThisTestProgramIsKnown) {
    // /proc/self/exe resolves to this test binary, which must sit on a known mount.
    EXPECT_NE(DriveTypeOf("/proc/self/exe"), kDriveUnknown);
    EXPECT_EQ(DriveTypeOf("/no/such/file"), kDriveUnknown);
}

}  // namespace
}  // namespace ketl
