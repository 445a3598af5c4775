/*
 * Tests the file helpers used by the updater: path joining and containment checks, folder
 * creation, reading and writing file times, copying with times and mode, writing private files,
 * choosing a per-user temporary folder, and the per-thread error record these helpers fill in.
 * Each test works inside a fresh TempDir and inspects results with lstat, so links are seen as
 * links rather than followed. Failing helpers are checked through LastFileErrorStage and
 * LastFileError, which name the step that failed.
 */
#include "update/kv_file_lib.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "otp/clock.h"
#include "otp/datetime.h"
#include "update/file_error.h"
#include "update/temp_dir.h"

namespace ketl {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Sets both times on the path itself; AT_SYMLINK_NOFOLLOW makes a link get its own time instead of
// its target's.
void SetMtime(const std::string& path, time_t seconds) {
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

time_t Mtime(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mtim.tv_sec;
}

// Masks with 07777 so the setuid, setgid and sticky bits are compared too, not only the permission
// bits.
mode_t Mode(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// A base ending in '/' or naming an existing folder is used as the folder; any other base is taken
// as a file and its folder is used. Leading ".." steps climb from the base and stop at "/", while
// an inner ".." stays as written. Absolute, drive-style and double-slash paths are returned
// unchanged, and an empty path gives the base itself.
TEST(CombinePathTest, ResolvesAgainstTheBaseFolder) {
    TempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    const std::string exe = dir / "app.bin";  // need not exist: a file's folder is taken
    struct Case {
        const char* name;
        std::string base;
        std::string path;
        std::string expected;
    };
    const Case cases[] = {
        {"parent folder", "/App/", "../Data/x.txt", "/Data/x.txt"},
        {"absolute path", "/App/", "/Data/x.txt", "/Data/x.txt"},
        {"drive-style path", "/App/", "D:/x.txt", "D:/x.txt"},
        {"two slashes", "/App/", "//server/x", "//server/x"},
        {"plain name", "/App/", "ReadMe.rtf", "/App/ReadMe.rtf"},
        {"subfolder", "/App/", "Help/x.chm", "/App/Help/x.chm"},
        {"climbing past the root", "/App/Sub/", "../../../x", "/x"},
        {"inner parent kept as text", "/App/", "Help/../x", "/App/Help/../x"},
        {"existing folder without slash", dir.Path(), "x", dir / "x"},
        {"file path as base", exe, "x", dir / "x"},
        {"file path with parent", exe, "../x", dir.Path().substr(0, dir.Path().rfind('/') + 1) + "x"},
        {"empty path", "/App/", "", "/App/"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CombinePath(c.base, c.path), c.expected) << c.name;
    }
}

// The path's "." and ".." parts are resolved first, so "/opt/app/Help/../x" is inside while
// "/opt/app/../x" is not. The folder itself, a name that merely starts with it, a relative path
// and "" are all outside, and ".." at the root stays at the root.
TEST(PathInsideFolderTest, WorksOutDotsBeforeComparing) {
    struct Case {
        const char* path;
        bool inside;
    };
    const Case cases[] = {
        {"/opt/app/ReadMe.rtf", true},
        {"/opt/app/Help/x.chm", true},
        {"/opt/app/Help/../x", true},
        {"/opt/app//./x", true},
        {"/opt/app/../x", false},
        {"/opt/app/Help/../../x", false},
        {"/opt/application/x", false},
        {"/opt/app", false},
        {"/opt/app/", false},
        {"/opt/app/.", false},
        {"/etc/passwd", false},
        {"/../opt/app/x", true},
        {"opt/app/x", false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PathInsideFolder(c.path, "/opt/app/"), c.inside) << c.path;
    }
}

// ForceFolder returns 1 when the folder already exists, 0 when it made the missing levels (each
// with mode 0700), and 2 on failure. On failure it records the stage with the failing folder's
// path, without its trailing slash.
TEST(ForceFolderTest, ReportsWhatItHadToDo) {
    TempDir dir;
    WriteText(dir / "file", "x");
    EXPECT_EQ(ForceFolder(dir.Path()), 1) << "existing folder";
    EXPECT_EQ(ForceFolder(dir / "a/b/"), 0) << "two new levels";
    EXPECT_TRUE(fs::is_directory(dir / "a/b"));
    EXPECT_EQ(Mode(dir / "a"), 0700u);
    EXPECT_EQ(ForceFolder(dir / "a/b"), 1) << "again, without the slash";
    EXPECT_EQ(ForceFolder(dir / "file/sub/"), 2) << "below a file";
    EXPECT_EQ(LastFileErrorStage(), "Create Folder " + (dir / "file/sub"));
    EXPECT_FALSE(LastFileError().empty());
    EXPECT_EQ(ForceFolder("/a"), 1) << "too short to walk";
}

// Returns the modification time as a UTC date value; a missing file, a link or a time of zero all
// give 0.
TEST(GetFileDateUtcTest, ReadsTheLastWriteTimeAsUtc) {
    TempDir dir;
    WriteText(dir / "f", "x");
    SetMtime(dir / "f", 1'700'000'000);
    EXPECT_DOUBLE_EQ(GetFileDateUtc(dir / "f"), UnixSecondsToDateTime(1'700'000'000));
    EXPECT_EQ(GetFileDateUtc(dir / "missing"), 0);
    fs::create_symlink(dir / "f", dir / "link");
    EXPECT_EQ(GetFileDateUtc(dir / "link"), 0) << "a link is not followed";
    SetMtime(dir / "f", 0);
    EXPECT_EQ(GetFileDateUtc(dir / "f"), 0) << "a time of zero";
}

// The longer old content must be gone, the source's time and 0750 mode carried over, the error
// stage cleared, and only src and dst left in the folder.
TEST(CopyFileWithTimesTest, ReplacesTheDestinationAndCarriesTheTimes) {
    TempDir dir;
    WriteText(dir / "src", "new contents");
    ::chmod((dir / "src").c_str(), 0750);
    SetMtime(dir / "src", 1'600'000'000);
    WriteText(dir / "dst", "old contents that are longer");

    ASSERT_TRUE(CopyFileWithTimes(dir / "src", dir / "dst", false)) << LastFileError();
    EXPECT_EQ(ReadText(dir / "dst"), "new contents");
    EXPECT_EQ(Mtime(dir / "dst"), 1'600'000'000);
    EXPECT_EQ(Mode(dir / "dst"), 0750u);
    EXPECT_EQ(LastFileErrorStage(), "");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator{}), 2)
        << "no copy left behind";
}

// With a link at the destination, the link itself is replaced by a regular file holding the source
// content, and the link's target keeps its text.
TEST(CopyFileWithTimesTest, ReplacesAPlantedLinkInsteadOfWritingThroughIt) {
    TempDir dir;
    WriteText(dir / "src", "update");
    WriteText(dir / "victim", "the user's file");
    fs::create_symlink(dir / "victim", dir / "dst");
    ASSERT_TRUE(CopyFileWithTimes(dir / "src", dir / "dst", true));
    EXPECT_EQ(ReadText(dir / "victim"), "the user's file");
    EXPECT_FALSE(fs::is_symlink(dir / "dst"));
    EXPECT_EQ(ReadText(dir / "dst"), "update");
}

// A link or a folder as the source fails at opening, just like a missing file; a missing
// destination folder fails when the destination is created.
TEST(CopyFileWithTimesTest, RecordsTheStepThatFailed) {
    TempDir dir;
    WriteText(dir / "src", "x");
    fs::create_symlink(dir / "src", dir / "srclink");
    struct Case {
        const char* name;
        std::string source;
        std::string destination;
        const char* stage;
    };
    const Case cases[] = {
        {"missing source", dir / "missing", dir / "d1", "Open Source File"},
        {"source is a link", dir / "srclink", dir / "d2", "Open Source File"},
        {"source is a folder", dir.Path(), dir / "d3", "Open Source File"},
        {"destination folder missing", dir / "src", dir / "no/d4", "Create Destination File"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(CopyFileWithTimes(c.source, c.destination, false)) << c.name;
        EXPECT_EQ(LastFileErrorStage(), c.stage) << c.name;
        EXPECT_FALSE(LastFileError().empty()) << c.name;
    }
}

// The date argument is local time, and the file's mtime comes out as its UTC value; mode -1 gives
// a new file mode 0600. A later write replaces the content and applies 0640, and date -1 keeps the
// time of writing.
TEST(WriteFileWithDateTest, WritesANewPrivateFileWithTheGivenTime) {
    TempDir dir;
    const double local = UtcToLocal(UnixSecondsToDateTime(1'650'000'000));
    ASSERT_TRUE(WriteFileWithDate(dir / "f", std::string("a\0b", 3), -1, local));
    EXPECT_EQ(ReadText(dir / "f"), std::string("a\0b", 3));
    EXPECT_EQ(Mtime(dir / "f"), 1'650'000'000);
    EXPECT_EQ(Mode(dir / "f"), 0600u);

    const time_t before = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    ASSERT_TRUE(WriteFileWithDate(dir / "f", "second", 0640, -1));
    EXPECT_EQ(ReadText(dir / "f"), "second");
    EXPECT_GE(Mtime(dir / "f"), before) << "date -1 leaves the time the system gave";
    EXPECT_EQ(Mode(dir / "f"), 0640u);
}

TEST(WriteFileWithDateTest, NeverWritesThroughALink) {
    TempDir dir;
    WriteText(dir / "victim", "the user's file");
    fs::create_symlink(dir / "victim", dir / "staged");
    ASSERT_TRUE(WriteFileWithDate(dir / "staged", "update", -1, -1));
    EXPECT_EQ(ReadText(dir / "victim"), "the user's file");
    EXPECT_FALSE(fs::is_symlink(dir / "staged"));

    // A missing folder is not created, and the recorded stage names the file's path.
    EXPECT_FALSE(WriteFileWithDate(dir / "no/f", "x", -1, -1));
    EXPECT_EQ(LastFileErrorStage(), "Create File " + (dir / "no/f"));
}

class TempFolderTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(dir.Path().empty()); }
    // The name of the current user's private subfolder inside dir.
    std::string Own() const { return dir / PrivateTempFolderName(::geteuid()); }
    TempDir dir;  // made 0700 by mkdtemp
};

// A folder open to nobody else is used directly, with one trailing slash added when absent.
TEST_F(TempFolderTest, APrivateTmpdirIsUsedAsItIs) {
    EXPECT_EQ(GetTempFolder(dir.Path(), ::geteuid()), dir.Path() + "/");
    EXPECT_EQ(GetTempFolder(dir.Path() + "/", ::geteuid()), dir.Path() + "/");
}

// In a world-writable sticky folder, a 0700 subfolder named for the uid is made, and a second call
// reuses it.
TEST_F(TempFolderTest, ASharedTmpdirGetsAFolderOfTheUsersOwn) {
    ::chmod(dir.Path().c_str(), 01777);
    EXPECT_EQ(GetTempFolder(dir.Path(), ::geteuid()), Own() + "/");
    EXPECT_EQ(Mode(Own()), 0700u);
    EXPECT_EQ(GetTempFolder(dir.Path(), ::geteuid()), Own() + "/") << "found again";
}

TEST_F(TempFolderTest, WithoutTmpdirTheFolderIsUnderTmp) {
    const std::string folder = GetTempFolder(std::nullopt, ::geteuid());
    EXPECT_EQ(folder, "/tmp/" + PrivateTempFolderName(::geteuid()) + "/");
}

// Each case plants something at the private folder's name and expects "" with an error: group or
// other permissions, an owner other than the given uid, a link even to a private folder, or a
// plain file.
TEST_F(TempFolderTest, RefusesAFolderThatIsNotTheUsersAlone) {
    ::chmod(dir.Path().c_str(), 01777);
    struct Case {
        const char* name;
        std::function<void()> plant;
        uid_t uid;
    };
    TempDir elsewhere;
    const Case cases[] = {
        {"open to others", [&] { ::mkdir(Own().c_str(), 0755); }, ::geteuid()},
        {"open to the group", [&] { ::mkdir(Own().c_str(), 0770); }, ::geteuid()},
        {"owned by someone else",
         [&] { ::mkdir((dir / PrivateTempFolderName(::geteuid() + 1)).c_str(), 0700); },
         ::geteuid() + 1},
        {"a link to a private folder", [&] { fs::create_symlink(elsewhere.Path(), Own()); }, ::geteuid()},
        {"a file", [&] { WriteText(Own(), ""); }, ::geteuid()},
    };
    for (const Case& c : cases) {
        std::error_code ec;
        // Clears what the previous case planted; the error_code keeps a missing folder from
        // throwing.
        fs::remove_all(Own(), ec);
        c.plant();
        EXPECT_EQ(GetTempFolder(dir.Path(), c.uid), "") << c.name;
        EXPECT_FALSE(LastFileError().empty()) << c.name;
    }
}

// The error is kept per thread, so a new thread sees an empty stage. Code 2 shows in the text as
// eight hex digits, explicit text overrides the code's text, and ClearFileError empties both.
TEST(FileErrorTest, EachThreadKeepsItsOwnError) {
    SetFileError("Writing File Contents", 2);
    std::string otherStage = "unset";
    std::thread([&] { otherStage = LastFileErrorStage(); }).join();
    EXPECT_EQ(otherStage, "");
    EXPECT_EQ(LastFileErrorStage(), "Writing File Contents");
    EXPECT_NE(LastFileError().find("(0x00000002)"), std::string::npos) << LastFileError();
    SetFileError("Open Source File", 5, std::string("own text"));
    EXPECT_EQ(LastFileError(), "own text");
    ClearFileError();
    EXPECT_EQ(LastFileErrorStage(), "");
    EXPECT_EQ(LastFileError(), "");
}

}  // namespace
}  // namespace ketl
