// The store file stays its owner's: another user's file or folder is refused and left as it is,
// modes are made owner-only (and the user is told when secrets may have been readable), a folder
// others can write to is refused, a planted link is never followed, and opening for reading only
// never creates a store.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "storage/kv_registry_calls.h"
#include "storage/kv_store.h"
#include "storage/store_location.h"
#include "tests/storage/store_test_support.h"

namespace ketl {
namespace {

using ::ketl::testing::FileMode;
using ::ketl::testing::ReadFileBytes;
using ::ketl::testing::TempFolder;
using ::ketl::testing::WriteFileBytes;

constexpr uid_t kOtherUid = 65534;

bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// A store with one value in it, made in its own folder.
void MakeStore(const std::string& path) {
    ASSERT_TRUE(WriteRegString({TKvStore::Open(path), HKEY_CURRENT_USER}, "K", "v", "x"));
}

// The message of the EStoreFileError that opening throws; "" when it opened.
std::string OpenError(const std::string& path, StoreAccess access = StoreAccess::ReadWrite,
                      StoreOpening opening = StoreOpening::CreateIfMissing) {
    try {
        TKvStore::Open(path, access, opening);
    } catch (const EStoreFileError& e) {
        EXPECT_EQ(e.Path(), path);
        return e.what();
    }
    return "";
}

TEST(StoreModeTest, StoreFilesEndOwnerOnly) {
    const struct {
        const char* what;
        bool exists;
        bool hasData;
        mode_t mode;
        mode_t expected;
        bool notice;
    } cases[] = {
        {"new file", false, false, 0, 0600, false},
        {"empty file 0644 taken as a new store", true, false, 0644, 0600, false},
        {"empty file 0666 taken as a new store", true, false, 0666, 0600, false},
        {"store 0600", true, true, 0600, 0600, false},
        {"store 0644", true, true, 0644, 0600, true},
        {"store 0660", true, true, 0660, 0600, true},
        {"store 0606", true, true, 0606, 0600, true},
        {"store 0755", true, true, 0755, 0600, true},
    };
    const mode_t oldMask = ::umask(022);
    for (const auto& c : cases) {
        TempFolder folder;
        const std::string path = folder.File("store.sqlite");
        if (c.exists) {
            if (c.hasData) MakeStore(path);
            else WriteFileBytes(path, "");
            ASSERT_EQ(::chmod(path.c_str(), c.mode), 0) << c.what;
        }
        auto store = TKvStore::Open(path);
        EXPECT_EQ(FileMode(path), c.expected) << c.what;
        if (c.notice) {
            EXPECT_NE(store->Notice().find("'" + path + "'"), std::string::npos) << c.what << ": " << store->Notice();
            EXPECT_NE(store->Notice().find("may have been read by others"), std::string::npos) << c.what;
        } else {
            EXPECT_EQ(store->Notice(), "") << c.what;
        }
        EXPECT_TRUE(WriteRegInteger({store, HKEY_CURRENT_USER}, "K", "n", 1)) << c.what;
        EXPECT_EQ(FileMode(path), c.expected) << c.what << " after a write";
    }
    ::umask(oldMask);
}

TEST(StoreModeTest, FolderOthersCanWriteIsRefused) {
    for (const mode_t mode : {0777, 0770, 0703, 01777}) {
        for (const bool exists : {false, true}) {
            const std::string what = "folder " + std::to_string(mode) + (exists ? ", store exists" : ", no store");
            TempFolder folder;
            const std::string path = folder.File("store.sqlite");
            if (exists) MakeStore(path);
            const std::string before = exists ? ReadFileBytes(path) : "";
            ASSERT_EQ(::chmod(folder.Path().c_str(), mode), 0);
            const std::string error = OpenError(path);
            EXPECT_NE(error.find("'" + path + "'"), std::string::npos) << what << ": " << error;
            EXPECT_NE(error.find("written by other users"), std::string::npos) << what << ": " << error;
            EXPECT_EQ(Exists(path), exists) << what;
            if (exists) {
                EXPECT_EQ(ReadFileBytes(path), before) << what;
            }
        }
    }
    // Others may look into the folder, but not change it: that is fine.
    TempFolder folder;
    ASSERT_EQ(::chmod(folder.Path().c_str(), 0755), 0);
    EXPECT_EQ(OpenError(folder.File("store.sqlite")), "");
}

// A link planted where the store file should be is never followed: not to an existing file (which
// would then be read and written), and not to a missing one (which would be created wherever the
// link points).
TEST(StoreModeTest, LinkInPlaceOfTheStoreIsRefused) {
    TempFolder folder;
    const std::string target = folder.File("elsewhere.sqlite");
    const std::string missing = folder.File("missing.sqlite");
    MakeStore(target);
    const std::string before = ReadFileBytes(target);
    for (const std::string& to : {target, missing}) {
        const std::string link = folder.File("store.sqlite");
        ::unlink(link.c_str());
        ASSERT_EQ(::symlink(to.c_str(), link.c_str()), 0);
        for (const auto access : {StoreAccess::ReadWrite, StoreAccess::ReadOnly}) {
            const std::string error = OpenError(link, access);
            EXPECT_NE(error.find("symbolic link"), std::string::npos) << to << ": " << error;
        }
    }
    EXPECT_EQ(ReadFileBytes(target), before);
    EXPECT_FALSE(Exists(missing));
}

TEST(StoreModeTest, OnlyARegularFileIsAStore) {
    TempFolder folder;
    const std::string fifo = folder.File("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string dir = folder.File("dir");
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    for (const std::string& path : {fifo, dir, dir + "/", folder.Path() + "/."}) {
        const std::string error = OpenError(path);
        EXPECT_NE(error, "") << path;
    }
    EXPECT_NE(OpenError(fifo).find("not a regular file"), std::string::npos);
}

TEST(StoreModeTest, ExistingOnlyNeverCreates) {
    TempFolder folder;
    const std::string path = folder.File("typo.sqlite");
    for (const auto access : {StoreAccess::ReadWrite, StoreAccess::ReadOnly}) {
        const std::string error = OpenError(path, access, StoreOpening::ExistingOnly);
        EXPECT_EQ(error, "The store file '" + path + "' does not exist.");
    }
    EXPECT_FALSE(Exists(path));
    // Nor is the default place made for it.
    const StoreEnvironment env{std::nullopt, folder.File("config"), std::nullopt};
    EXPECT_THROW(OpenUserStore(std::nullopt, env, StoreOpening::ExistingOnly), EStoreFileError);
    EXPECT_FALSE(Exists(folder.File("config")));
    // Once it exists, it opens.
    OpenUserStore(std::nullopt, env);
    EXPECT_NO_THROW(OpenUserStore(std::nullopt, env, StoreOpening::ExistingOnly));
}

TEST(StoreModeTest, DefaultFolderIsMadeOwnerOnly) {
    TempFolder folder;
    const std::string own = folder.File("config/ketl-authenticator");
    ASSERT_EQ(::mkdir(folder.File("config").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(own.c_str(), 0755), 0);
    OpenUserStore(std::nullopt, {std::nullopt, folder.File("config"), std::nullopt});
    EXPECT_EQ(FileMode(own), 0700u);
    // The config folder is shared with other programs and stays as it was.
    EXPECT_EQ(FileMode(folder.File("config")), 0755u);
}

// Root (or any other account) must not take over a user's store: a file or folder that belongs
// to another user is refused with its owner named, and nothing is written to it.
class OtherOwnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
    }
};

TEST_F(OtherOwnerTest, AnotherUsersFileIsLeftAsItIs) {
    TempFolder folder;
    const std::string path = folder.File("store.sqlite");
    MakeStore(path);
    ASSERT_EQ(::chown(path.c_str(), kOtherUid, kOtherUid), 0);
    const std::string before = ReadFileBytes(path);
    for (const auto access : {StoreAccess::ReadWrite, StoreAccess::ReadOnly}) {
        const std::string error = OpenError(path, access);
        EXPECT_NE(error.find("'" + path + "'"), std::string::npos) << error;
        EXPECT_NE(error.find("uid 65534"), std::string::npos) << error;
        EXPECT_NE(error.find("left as it is"), std::string::npos) << error;
    }
    EXPECT_EQ(ReadFileBytes(path), before);
    EXPECT_FALSE(Exists(path + "-journal"));
}

TEST_F(OtherOwnerTest, AnotherUsersFolderIsLeftAsItIs) {
    for (const bool exists : {false, true}) {
        TempFolder folder;
        const std::string path = folder.File("store.sqlite");
        if (exists) MakeStore(path);
        const std::string before = exists ? ReadFileBytes(path) : "";
        ASSERT_EQ(::chown(folder.Path().c_str(), kOtherUid, kOtherUid), 0);
        const std::string error = OpenError(path);
        EXPECT_NE(error.find("The folder '" + folder.Path() + "'"), std::string::npos) << error;
        EXPECT_NE(error.find("uid 65534"), std::string::npos) << error;
        EXPECT_EQ(Exists(path), exists);
        if (exists) {
            EXPECT_EQ(ReadFileBytes(path), before);
        }
    }
}

}  // namespace
}  // namespace ketl
