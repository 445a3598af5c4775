/*
 * Tests the platform helpers against the running system: login and host names, version strings
 * read from program files, the Windows version probe with its cache and code table, and the
 * per-thread last-error slot. The identity tests compare against passwd and uname, the file
 * version test builds a link and a copy of this test binary in a temporary folder, and the cache
 * test races eight threads on one CachedVersionCode.
 */
#include "platform/file_version.h"
#include "platform/identity.h"
#include "platform/last_error.h"
#include "platform/os_version.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <pwd.h>
#include <sys/utsname.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "ketl_config.h"

namespace ketl {
namespace {

namespace fs = std::filesystem;

TEST(IdentityTest, LoginNameBelongsToTheEffectiveUser) {
    const std::string name = LoginName();
    // The name must resolve through passwd to the effective uid.
    ASSERT_FALSE(name.empty());
    const passwd* entry = getpwnam(name.c_str());
    ASSERT_NE(entry, nullptr) << name;
    EXPECT_EQ(entry->pw_uid, geteuid());
}

TEST(IdentityTest, ComputerNameIsTheHostNameCutTo15Bytes) {
    utsname system{};
    ASSERT_EQ(uname(&system), 0);
    const std::string host = system.nodename;
    // substr keeps host names of 15 bytes or fewer whole and cuts longer ones, so the check holds
    // on any host.
    EXPECT_EQ(ComputerName(), host.substr(0, 15));
}

class FileVersionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the name keeps concurrent test processes out of each other's folder;
        // TearDown removes it with everything created inside.
        folder_ = fs::temp_directory_path() / ("ketl-file-version-" + std::to_string(getpid()));
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }
    fs::path folder_;
};

TEST_F(FileVersionTest, OnlyOurOwnProgramHasAVersion) {
    // The absolute path of this test binary, the one program expected to report KETL_VERSION.
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const fs::path link = folder_ / "linked-program";
    fs::create_symlink(self, link);
    const fs::path copy = folder_ / "copied-program";
    fs::copy_file(self, copy);

    struct Case {
        const char* name;
        std::string file, key, expected;
    };
    // Only this program's own file has a version, whether reached by its path or through a link; a
    // copy of the same bytes at another path gives empty. Keys match whatever their case, and an
    // unknown key, another program, a missing file or an empty name all give an empty string.
    const Case cases[] = {
        {"own program by its path", self, "FileVersion", KETL_VERSION},
        {"key in another case", self, "fileversion", KETL_VERSION},
        {"product version", self, "ProductVersion", KETL_VERSION},
        {"own program through a link", link.string(), "FileVersion", KETL_VERSION},
        {"a copy is another file", copy.string(), "FileVersion", ""},
        {"a key we do not keep", self, "CompanyName", ""},
        {"another program", "/bin/sh", "FileVersion", ""},
        {"missing file", (folder_ / "missing").string(), "FileVersion", ""},
        {"empty name", "", "FileVersion", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileVersionString(c.file, c.key), c.expected) << c.name;
    }
}

TEST(WindowsVersionTest, AnswersOtherOffWindows) {
    // Off Windows the raw probe and the cached WindowsVersion both give kOtherWindowsVersion; the
    // repeat call reads the cached answer.
    EXPECT_EQ(ProbeWindowsVersion(), kOtherWindowsVersion);
    EXPECT_EQ(WindowsVersion(), kOtherWindowsVersion);
    EXPECT_EQ(WindowsVersion(), kOtherWindowsVersion);
}

TEST(WindowsVersionTest, CacheAsksTheProbeOnceAcrossThreads) {
    std::atomic<int> calls{0};
    // The probe counts its calls and sleeps 20 ms so the other threads reach Get while the first
    // call is still running; they must wait for its value instead of probing again or reading a
    // value not yet set.
    CachedVersionCode cache([&calls] {
        ++calls;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // let the others pile up
        return uint8_t{13};
    });
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&] {
            if (cache.Get() != 13) ++wrong;
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(cache.Get(), 13);
    EXPECT_EQ(calls.load(), 1);
    EXPECT_EQ(wrong.load(), 0);
}

WindowsVersionInfo Nt(uint32_t major, uint32_t minor, uint16_t suite = 0, uint8_t productType = 1,
                      int serverR2 = 0, std::string kernel = {}) {
    // productType defaults to 1 and the kernel string to empty, so each case gives only the fields
    // that decide its code.
    return WindowsVersionInfo{true, major, minor, suite, productType, serverR2, std::move(kernel)};
}

WindowsVersionInfo Win9x(uint32_t major, uint32_t minor) {
    WindowsVersionInfo info = Nt(major, minor);
    info.ntFamily = false;
    return info;
}

TEST(WindowsVersionTest, CodeTable) {
    struct Case {
        const char* name;
        WindowsVersionInfo info;
        uint8_t expected;
    };
    // The suite bit the cases set to pick the Home and core codes.
    constexpr uint16_t personal = 0x0200;
    // A reported 6.3 with a kernel string starting 10. takes the 10 codes on workstations while a
    // server keeps the Server 2012 R2 code; 6.4 counts as 10, and an unlisted 9x minor or NT major
    // gets its own catch-all code.
    const Case cases[] = {
        {"95", Win9x(4, 0), 0},
        {"98", Win9x(4, 10), 1},
        {"Me", Win9x(4, 90), 2},
        {"other 9x", Win9x(4, 3), 24},
        {"NT 4.0", Nt(4, 0), 3},
        {"2000", Nt(5, 0), 4},
        {"XP Home", Nt(5, 1, personal), 5},
        {"XP", Nt(5, 1), 6},
        {"Server 2003", Nt(5, 2, 0, 3, 0), 7},
        {"Server 2003 R2", Nt(5, 2, 0, 3, 1), 10},
        {"Vista Home", Nt(6, 0, personal, 1), 8},
        {"Vista", Nt(6, 0, 0, 1), 9},
        {"Server 2008", Nt(6, 0, 0, 3), 11},
        {"7 Home", Nt(6, 1, personal, 1), 12},
        {"7", Nt(6, 1, 0, 1), 13},
        {"Server 2008 R2", Nt(6, 1, 0, 2), 14},
        {"8 core", Nt(6, 2, personal, 1), 15},
        {"8", Nt(6, 2, 0, 1), 16},
        {"Server 2012", Nt(6, 2, 0, 3), 17},
        {"8.1 core", Nt(6, 3, personal, 1, 0, "6.3.9600.17415"), 18},
        {"8.1", Nt(6, 3, 0, 1, 0, "6.3.9600.17415"), 19},
        {"Server 2012 R2", Nt(6, 3, 0, 3, 0, "6.3.9600.17415"), 20},
        {"Server reporting 6.3 on a 10 kernel", Nt(6, 3, 0, 3, 0, "10.0.17763.1"), 20},
        {"10 Home reporting 6.3", Nt(6, 3, personal, 1, 0, "10.0.19041.1"), 21},
        {"10 reporting 6.3", Nt(6, 3, 0, 1, 0, "10.0.19041.1"), 22},
        {"10 Home", Nt(10, 0, personal, 1), 21},
        {"10 technical preview", Nt(6, 4, 0, 1), 22},
        {"Server 2016", Nt(10, 0, 0, 3), 23},
        {"unknown NT", Nt(11, 0, 0, 1), 25},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WindowsVersionCode(c.info), c.expected) << c.name;
    }
}

TEST(LastOsErrorTest, EachThreadHasItsOwnSlot) {
    // Set on the main thread only, so the worker must start from 0 and its own write must not leak
    // back.
    SetLastOsError(12029);
    int32_t seenByWorker = -1;
    std::thread worker([&] {
        seenByWorker = LastOsError();
        errno = EACCES;
        SetLastOsErrorFromErrno();
    });
    worker.join();
    EXPECT_EQ(seenByWorker, 0);
    EXPECT_EQ(LastOsError(), 12029);
    errno = ENOENT;
    SetLastOsErrorFromErrno();
    EXPECT_EQ(LastOsError(), ENOENT);
}

}  // namespace
}  // namespace ketl
