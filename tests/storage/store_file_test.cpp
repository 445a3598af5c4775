// The store file itself: where it lives and with which modes, files that are no store (left
// untouched), a file the process may not write, two processes writing at once, and a process
// killed in the middle of its writes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "storage/kv_registry.h"
#include "storage/kv_registry_calls.h"
#include "storage/kv_store.h"
#include "storage/store_location.h"
#include "tests/storage/store_test_support.h"

namespace ketl {
namespace {

using ::ketl::testing::FileMode;
using ::ketl::testing::ReadFileBytes;
using ::ketl::testing::RunInChild;
using ::ketl::testing::TempFolder;
using ::ketl::testing::WriteFileBytes;

TEST(StoreLocationTest, ChoosesTheFile) {
    struct Case {
        const char* what;
        std::optional<std::string> explicitFile;
        StoreEnvironment env;
        std::string file;
        bool isDefault;
    };
    const Case cases[] = {
        {"option wins", "/o/s.db", {"/env/s.db", "/x", "/h"}, "/o/s.db", false},
        {"environment file", std::nullopt, {"/env/s.db", "/x", "/h"}, "/env/s.db", false},
        {"XDG config", std::nullopt, {std::nullopt, "/x/", "/h"}, "/x/ketl-authenticator/store.sqlite", true},
        {"empty variables are unset", std::nullopt, {"", "", "/h"}, "/h/.config/ketl-authenticator/store.sqlite", true},
        {"relative XDG is ignored", std::nullopt, {std::nullopt, "rel", "/h"},
         "/h/.config/ketl-authenticator/store.sqlite", true},
    };
    for (const auto& c : cases) {
        const auto location = ResolveStoreLocation(c.explicitFile, c.env);
        EXPECT_EQ(location.File, c.file) << c.what;
        EXPECT_EQ(location.IsDefault, c.isDefault) << c.what;
    }
    EXPECT_THROW(ResolveStoreLocation(std::nullopt, {}), EStoreFileError);
    // An empty --store is a mistake, not a wish for the default store.
    EXPECT_THROW(ResolveStoreLocation(std::string(), {"/env/s.db", "/x", "/h"}), EStoreFileError);
}

TEST(StoreLocationTest, DefaultPlaceIsPrivate) {
    TempFolder folder;
    const StoreEnvironment env{std::nullopt, folder.File("config"), std::nullopt};
    auto store = OpenUserStore(std::nullopt, env);
    const std::string file = folder.File("config/ketl-authenticator/store.sqlite");
    EXPECT_EQ(store->Path(), file);
    EXPECT_EQ(FileMode(folder.File("config")), 0700u);
    EXPECT_EQ(FileMode(folder.File("config/ketl-authenticator")), 0700u);
    EXPECT_TRUE(WriteRegInteger({store, HKEY_CURRENT_USER}, "K", "v", 1));
    EXPECT_EQ(FileMode(file), 0600u);
}

TEST(StoreFileTest, EmptyFileBecomesAStore) {
    TempFolder folder;
    const std::string path = folder.File("empty.sqlite");
    WriteFileBytes(path, "");
    auto store = TKvStore::Open(path);
    EXPECT_TRUE(WriteRegString({store, HKEY_CURRENT_USER}, "K", "v", "x"));
    EXPECT_EQ(ReadRegString({store, HKEY_CURRENT_USER}, "K", "v", ""), "x");
}

// A file that is no store of ours is never changed: opening it fails with a message that names
// it, read-write or read-only, and nothing is created beside it.
class DamagedStoreTest : public ::testing::TestWithParam<int> {};

std::string AStoreFileWithData(const std::string& path) {
    {
        auto store = TKvStore::Open(path);
        for (int i = 0; i < 40; ++i) {
            WriteRegBinary({store, HKEY_CURRENT_USER}, "SOFTWARE\\Sites", "site " + std::to_string(i),
                           std::string(300, static_cast<char>('a' + i % 26)));
        }
    }
    return ReadFileBytes(path);
}

std::string DamagedFile(int which, const std::string& folder) {
    const std::string good = AStoreFileWithData(folder + "/good.sqlite");
    switch (which) {
        case 0: return std::string(5000, '\x5A');                   // garbage
        case 1: return "SQLite format 3";                          // a few bytes of a header
        case 2: return good.substr(0, 100);                         // header only
        case 3: return good.substr(0, good.size() / 2);             // cut in half
        case 4: return good.substr(0, good.size() - 1);             // one byte short
        case 5: {                                                   // a page overwritten
            std::string bad = good;
            std::memset(bad.data() + 4096 + 10, 0x7F, 200);
            return bad;
        }
        default: return {};
    }
}

TEST_P(DamagedStoreTest, LeftUntouchedWithAClearMessage) {
    TempFolder folder;
    const std::string path = folder.File("store.sqlite");
    const std::string bytes = DamagedFile(GetParam(), folder.Path());
    WriteFileBytes(path, bytes);
    for (const auto access : {StoreAccess::ReadWrite, StoreAccess::ReadOnly}) {
        try {
            auto store = TKvStore::Open(path, access);
            ADD_FAILURE() << "case " << GetParam() << ": opened";
        } catch (const EStoreFileError& e) {
            EXPECT_NE(std::string(e.what()).find("'" + path + "'"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("left as it is"), std::string::npos) << e.what();
            EXPECT_EQ(e.Path(), path);
        }
    }
    EXPECT_EQ(ReadFileBytes(path), bytes) << "case " << GetParam();
    EXPECT_NE(::access((path + "-journal").c_str(), F_OK), 0);
}

std::string DamagedFileName(const ::testing::TestParamInfo<int>& param) {
    static const char* const kNames[] = {"Garbage",   "HeaderFragment", "HeaderOnly",
                                         "CutInHalf", "OneByteShort",   "PageOverwritten"};
    return kNames[param.param];
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedStoreTest, ::testing::Range(0, 6), DamagedFileName);

// A database of another program, and a store written by a newer version of this one, are
// refused and left exactly as they are.
TEST(StoreFileTest, ForeignOrNewerDatabaseIsNotTouched) {
    const struct {
        const char* what;
        bool storeFirst;  // made as a store of ours, then changed by sql
        const char* sql;
        const char* messagePart;
    } cases[] = {
        {"another program", false, "CREATE TABLE t(x); INSERT INTO t VALUES(1);", "another program"},
        {"a newer store", true, "PRAGMA user_version=2;", "newer version"},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        const std::string path = folder.File("other.sqlite");
        if (c.storeFirst) {
            ASSERT_TRUE(WriteRegInteger({TKvStore::Open(path), HKEY_CURRENT_USER}, "K", "v", 1)) << c.what;
        }
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK) << c.what;
        ASSERT_EQ(sqlite3_exec(db, c.sql, nullptr, nullptr, nullptr), SQLITE_OK) << c.what;
        sqlite3_close(db);
        const std::string before = ReadFileBytes(path);
        for (const auto access : {StoreAccess::ReadWrite, StoreAccess::ReadOnly}) {
            try {
                TKvStore::Open(path, access);
                ADD_FAILURE() << c.what << ": opened";
            } catch (const EStoreFileError& e) {
                EXPECT_NE(std::string(e.what()).find(c.messagePart), std::string::npos) << c.what << ": " << e.what();
            }
        }
        EXPECT_EQ(ReadFileBytes(path), before) << c.what;
    }
}

// Read-only because the file's permissions say so (not forced): run as the file's owner, who
// may read it but not write it. As root, the folder and file are given to another identity
// that a child process takes, since root may write anything; as anyone else, the file loses its
// write bit.
TEST(StoreFileTest, FileWithoutWriteAccessOpensReadOnly) {
    TempFolder folder;
    const std::string path = folder.File("store.sqlite");
    {
        auto store = TKvStore::Open(path);
        ASSERT_TRUE(WriteRegInteger({store, HKEY_CURRENT_USER}, "K", "v", 5));
    }
    const std::string before = ReadFileBytes(path);
    ASSERT_EQ(::chmod(path.c_str(), 0400), 0);
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(folder.Path().c_str(), 65534, 65534), 0);
        ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    }
    const int code = RunInChild([&] {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return 2;
        auto store = TKvStore::Open(path);
        if (!store->ReadOnly()) return 3;
        const RegRoot root{store, HKEY_CURRENT_USER};
        if (ReadRegInteger(root, "K", "v", -1) != 5) return 4;
        if (WriteRegInteger(root, "K", "v", 6)) return 5;
        TKvRegistry reg(store);
        if (!reg.OpenKey("K", false) || reg.CurrentAccess() != KEY_READ) return 6;
        try {
            reg.WriteInteger("v", 7);
            return 7;
        } catch (const ERegistryException& e) {
            if (std::string(e.what()) != "Failed to set data for 'v'") return 8;
        }
        return 0;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ReadFileBytes(path), before);
}

// Writes grouped by TStoreTransaction: kept only when the outermost one commits; an inner one
// that does not commit takes back its own writes and no others.
TEST(StoreFileTest, TransactionsKeepOnlyCommittedWrites) {
    TempFolder folder;
    const std::string path = folder.File("store.sqlite");
    auto store = TKvStore::Open(path);
    const RegRoot root{store, HKEY_CURRENT_USER};
    const auto write = [&](const char* name) { ASSERT_TRUE(WriteRegInteger(root, "K", name, 1)) << name; };
    {
        TStoreTransaction outer(*store);
        write("outer-committed");
        {
            TStoreTransaction inner(*store);
            write("inner-dropped");
        }
        {
            TStoreTransaction inner(*store);
            write("inner-committed");
            inner.Commit();
        }
        outer.Commit();
    }
    {
        TStoreTransaction outer(*store);
        write("outer-dropped");
        TStoreTransaction inner(*store);
        write("inner-committed-outer-dropped");
        inner.Commit();
    }
    store.reset();
    const RegRoot reopened{TKvStore::Open(path), HKEY_CURRENT_USER};
    const struct {
        const char* name;
        bool kept;
    } cases[] = {{"outer-committed", true},
                 {"inner-committed", true},
                 {"inner-dropped", false},
                 {"outer-dropped", false},
                 {"inner-committed-outer-dropped", false}};
    for (const auto& c : cases) EXPECT_EQ(RegValueExists(reopened, "K", c.name), c.kept) << c.name;
}

// Each thread with a connection of its own, as the header allows: opening, reading and closing
// stores on one thread must not disturb another thread's store.
TEST(StoreFileTest, StoresOnTwoThreadsAtOnce) {
    TempFolder folder;
    constexpr int kRounds = 1500;
    int failures[2] = {};
    auto work = [&](int t) {
        const std::string path = folder.File("thread" + std::to_string(t) + ".sqlite");
        const std::string value = "value of thread " + std::to_string(t);
        try {
            if (!WriteRegBinary({TKvStore::Open(path), HKEY_CURRENT_USER}, "K", "v", value)) ++failures[t];
            for (int round = 0; round < kRounds; ++round) {
                const RegRoot root{TKvStore::Open(path), HKEY_CURRENT_USER};
                if (ReadRegBinary(root, "K", "v", "") != value || !RegValueExists(root, "K", "v")) ++failures[t];
            }
        } catch (const std::exception&) {
            ++failures[t];
        }
    };
    std::thread first(work, 0);
    std::thread second(work, 1);
    first.join();
    second.join();
    EXPECT_EQ(failures[0], 0);
    EXPECT_EQ(failures[1], 0);
}

// Two processes write 150 values each into one key at the same time; every value arrives.
TEST(StoreFileTest, TwoProcessesWritingAtOnceLoseNothing) {
    TempFolder folder;
    const std::string path = folder.File("store.sqlite");
    constexpr int kPerProcess = 150;
    std::vector<pid_t> children;
    for (int p = 0; p < 2; ++p) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            int failures = 0;
            try {
                auto store = TKvStore::Open(path);
                const RegRoot root{store, HKEY_CURRENT_USER};
                for (int i = 0; i < kPerProcess; ++i) {
                    const std::string name = "p" + std::to_string(p) + "-" + std::to_string(i);
                    if (!WriteRegBinary(root, "SOFTWARE\\Shared", name, name)) ++failures;
                    // The other process's values stay readable while this one writes.
                    if (i % 10 == 0) ReadRegBinary(root, "SOFTWARE\\Shared", "p0-0", "");
                }
            } catch (...) {
                ::_exit(99);
            }
            ::_exit(failures == 0 ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    }
    auto store = TKvStore::Open(path);
    TKvRegistry reg(store);
    ASSERT_TRUE(reg.OpenKey("SOFTWARE\\Shared", false));
    std::vector<std::string> names;
    reg.GetValueNames(names);
    EXPECT_EQ(names.size(), 2u * kPerProcess);
    for (int p = 0; p < 2; ++p) {
        for (int i = 0; i < kPerProcess; ++i) {
            const std::string name = "p" + std::to_string(p) + "-" + std::to_string(i);
            EXPECT_EQ(ReadRegBinary({store, HKEY_CURRENT_USER}, "SOFTWARE\\Shared", name, ""), name);
        }
    }
}

// A writer reports each finished write through a pipe and is killed with SIGKILL at a moment of
// the parent's choosing, most likely inside a transaction. The file opens afterwards, passes its
// integrity check, and holds every write that was reported.
TEST(StoreFileTest, KilledWriterLosesNoCompletedWrite) {
    TempFolder folder;
    const std::string path = folder.File("store.sqlite");
    { TKvStore::Open(path); }
    std::set<int> done;
    int next = 0;
    int tornTransactions = 0;
    for (int round = 0; round < 4; ++round) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            auto store = TKvStore::Open(path);
            const RegRoot root{store, HKEY_CURRENT_USER};
            // Large values make each transaction long enough to be hit.
            for (int i = next;; ++i) {
                const std::string name = "v" + std::to_string(i);
                if (!WriteRegBinary(root, "SOFTWARE\\Series", name, std::string(40000, static_cast<char>(i)))) {
                    ::_exit(1);
                }
                if (::write(fds[1], &i, sizeof i) != sizeof i) ::_exit(2);
            }
        }
        ::close(fds[1]);
        int reported = 0;
        int value = 0;
        // Let some writes finish, then kill at once, without waiting for a write boundary.
        while (reported < 5 + round * 7 && ::read(fds[0], &value, sizeof value) == sizeof value) {
            done.insert(value);
            ++reported;
        }
        ::usleep(static_cast<useconds_t>(300 + round * 450));
        ::kill(pid, SIGKILL);
        while (::read(fds[0], &value, sizeof value) == sizeof value) done.insert(value);
        ::close(fds[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "writer stopped by itself, status " << status;
        // A journal left behind means the kill hit a transaction (timing decides; not asserted).
        if (::access((path + "-journal").c_str(), F_OK) == 0) ++tornTransactions;
        next = *done.rbegin() + 1;

        auto store = TKvStore::Open(path);  // rolls back the torn transaction, checks integrity
        const RegRoot root{store, HKEY_CURRENT_USER};
        for (const int i : done) {
            const std::string bytes = ReadRegBinary(root, "SOFTWARE\\Series", "v" + std::to_string(i), "");
            EXPECT_EQ(bytes, std::string(40000, static_cast<char>(i))) << "round " << round << " value " << i;
        }
    }
    RecordProperty("torn_transactions", tornTransactions);
}

}  // namespace
}  // namespace ketl
