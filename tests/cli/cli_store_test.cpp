// authenticator-cli's store commands as a user runs them, each test on a store file of its own
// in a temporary folder (and a temporary config folder, so the real store is never reached).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "otp/totp.h"
#include "platform/identity.h"
#include "cli_store_fixture.h"
#include "run_cli.h"
#include "storage/kv_registry_calls.h"
#include "storage/site_vault.h"
#include "tests/storage/store_test_support.h"

namespace ketl {
namespace {

using test::CliRun;
using ::ketl::testing::ReadFileBytes;
using ::ketl::testing::TempFolder;

constexpr const char* kSecret = test::kCliTestSecret;

class CliStoreTest : public test::CliStoreFixture {};

TEST_F(CliStoreTest, AddListRemove) {
    // Listing needs no master key and makes none.
    { TKvStore::Open(store_); }
    auto first = Run({"list"});
    EXPECT_EQ(first.exitCode, 0) << first.err;
    EXPECT_EQ(first.out, "");
    EXPECT_FALSE(RegValueExists(OpenRoot(), kAppKeyPath, "Key"));

    Add("  Zeta Mail \t");  // stored trimmed
    Add("alpha");
    Add("Beta", "abcd efg2");
    auto run = Run({"list"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "alpha\nBeta\nZeta Mail\n");

    run = Run({"remove", "zeta mail"});  // any letter case names the site
    EXPECT_EQ(run.exitCode, 0) << run.err;
    run = Run({"remove", "Zeta Mail"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("There is no site of that name."), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("Zeta"), std::string::npos) << "a name may be a secret typed in the wrong place";
    EXPECT_EQ(Run({"list"}).out, "alpha\nBeta\n");

    // A name that starts with a dash comes after "--".
    run = test::RunCli({"add", "--store", store_, "--", "-dash"}, std::string(kSecret) + "\n", SafeEnv());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Run({"list"}).out, "-dash\nalpha\nBeta\n");
}

TEST_F(CliStoreTest, AddRefusesWithTheDialogsMessages) {
    Add("Mail");
    struct Case {
        const char* what;
        std::string name;
        std::string input;
        const char* message;  // "" = accepted
    };
    const Case cases[] = {
        {"same name, other case and blanks", " mail ", "JBSWY3DPEHPK3PXP\n",
         "The site name you've selected is already in use.  Please use another."},
        {"seven characters", "a", "JBSWY3D\n", "The secret key must be at least 8 characters."},
        {"nothing on standard input", "b", "", "The secret key must be at least 8 characters."},
        {"empty line", "c", "\n", "The secret key must be at least 8 characters."},
        {"digit 1", "d", "JBSWY3D1\n", "The secret key provided does not appear to be valid."},
        {"padding", "e", "JBSWY3D=\n", "The secret key provided does not appear to be valid."},
        {"duplicate before length", "MAIL", "x\n",
         "The site name you've selected is already in use.  Please use another."},
        {"eight blanks", "h", "        \n", "The secret key provided does not appear to be valid."},
        {"no key byte", "i", "A       \n", "The secret key provided does not appear to be valid."},
        {"tab in the name", "a\tb", "JBSWY3DPEHPK3PXP\n", "must not contain control characters"},
        {"line break in the name", "a\nb", "JBSWY3DPEHPK3PXP\n", "must not contain control characters"},
        {"escape in the name", "red\x1b[31m", "JBSWY3DPEHPK3PXP\n", "must not contain control characters"},
        {"a line past the bound", "j", std::string(9000, 'A') + "\n", "longer than 8192 characters"},
        {"eight with a space", "f", "JBSW Y3D\n", ""},
        {"lower case", "g", "jbswy3dpehpk3pxp\n", ""},
    };
    for (const auto& c : cases) {
        const auto run = Run({"add", c.name}, c.input);
        if (*c.message == '\0') {
            EXPECT_EQ(run.exitCode, 0) << c.what << ": " << run.err;
        } else {
            EXPECT_EQ(run.exitCode, 1) << c.what;
            EXPECT_NE(run.err.find(c.message), std::string::npos) << c.what << ": " << run.err;
        }
    }
    EXPECT_EQ(Run({"list"}).out, "f\ng\nMail\n");
}

// Names that came into the store some other way (an older version, another program) never reach
// the terminal raw: control bytes, C1 controls and broken UTF-8 are written as \xNN, so each
// name stays one line (and one field) and cannot drive the terminal.
TEST_F(CliStoreTest, StoredNamesAreEscapedOnOutput) {
    Add("Plain \xc3\x89" "clair");
    {
        auto root = OpenRoot();
        TSiteVault vault(root, LoginName());
        ASSERT_TRUE(vault.WriteSite("Evil\x1b]0;title\x07\nFake\tSite", vault.EncryptSecret(kSecret)));
        ASSERT_TRUE(vault.WriteSite("C1\xc2\x9b" "31m and \xff", vault.EncryptSecret(kSecret)));
    }
    const std::string evil = "Evil\\x1b]0;title\\x07\\x0aFake\\x09Site";
    const std::string c1 = "C1\\xc2\\x9b" "31m and \\xff";
    const auto list = Run({"list"});
    EXPECT_EQ(list.exitCode, 0) << list.err;
    EXPECT_EQ(list.out, c1 + "\n" + evil + "\nPlain \xc3\x89" "clair\n");
    const auto codes = Run({"codes", "--at", "59"});
    const std::string code = GetTotpCode(kSecret, 30, 0, 25569.0 + 59.0 / 86400.0);
    EXPECT_EQ(codes.out, c1 + "\t" + code + "\n" + evil + "\t" + code + "\nPlain \xc3\x89" "clair\t" + code + "\n");
}

TEST_F(CliStoreTest, SecretIsStoredEncryptedExactlyAsTyped) {
    Add("Site", "abcd efg2 ");
    auto root = OpenRoot();
    TSiteVault vault(root, LoginName());
    const auto sites = vault.LoadSites();
    ASSERT_EQ(sites.size(), 1u);
    EXPECT_EQ(sites[0].Secret.size(), 16u);
    std::string plain = vault.RevealSecret(sites[0].Secret);
    EXPECT_EQ(plain, "abcd efg2 ");
    WipeString(plain, 3);
    root.Store.reset();
    EXPECT_EQ(ReadFileBytes(store_).find("abcd efg2"), std::string::npos);
}

TEST_F(CliStoreTest, CodesInListOrderWithErrorForUnreadableSecrets) {
    Add("zulu", "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");
    Add("Alpha");
    {
        // A site whose bytes do not decrypt under this vault.
        ASSERT_TRUE(WriteRegBinary(OpenRoot(), kSitesKeyPath, "broken", std::string(32, '\x11')));
    }
    const auto run = Run({"codes", "--at", "59"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const double at = 25569.0 + 59.0 / 86400.0;
    EXPECT_EQ(run.out, "Alpha\t" + GetTotpCode(kSecret, 30, 0, at) + "\nbroken\tError\nzulu\t287082\n");
    EXPECT_EQ(run.err, "");
}

TEST_F(CliStoreTest, UnreadableMasterKeyIsKeptAndReported) {
    Add("Old");
    {
        auto root = OpenRoot();
        ASSERT_TRUE(WriteRegBinary(root, kAppKeyPath, "Key", std::string(80, '\x22')));
    }
    const auto run = Run({"codes", "--at", "59"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "Old\tError\n");
    EXPECT_NE(run.err.find("Key.unreadable-1"), std::string::npos) << run.err;
    EXPECT_EQ(ReadRegBinary(OpenRoot(), kAppKeyPath, "Key.unreadable-1", ""), std::string(80, '\x22'));
    // Reported once: the new key opens at the next start.
    EXPECT_EQ(Run({"codes", "--at", "59"}).err, "");
}

// A store another run has already damaged (its master key moved aside and replaced, as a run by
// root did before stores were checked for their owner): the kept key still opens the old sites.
TEST_F(CliStoreTest, KeyMovedAsideStillOpensTheOldSites) {
    Add("Old");
    {
        auto root = OpenRoot();
        const std::string key = ReadRegBinary(root, kAppKeyPath, "Key", "");
        ASSERT_TRUE(WriteRegBinary(root, kAppKeyPath, "Key.unreadable-1", key));
        ASSERT_TRUE(WriteRegBinary(root, kAppKeyPath, "Key", std::string(80, '\x22')));
    }
    const double at = 25569.0 + 59.0 / 86400.0;
    const auto run = Run({"codes", "--at", "59"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "Old\t" + GetTotpCode(kSecret, 30, 0, at) + "\n");
    EXPECT_NE(run.err.find("Key.unreadable-2"), std::string::npos) << run.err;
    Add("New");
    EXPECT_EQ(Run({"codes", "--at", "59"}).out,
              "New\t" + GetTotpCode(kSecret, 30, 0, at) + "\nOld\t" + GetTotpCode(kSecret, 30, 0, at) + "\n");
}

TEST_F(CliStoreTest, StoreFileFromOptionEnvironmentOrDefault) {
    const std::string envStore = folder_.File("env.sqlite");
    auto env = SafeEnv();
    env.push_back("AUTHENTICATOR_STORE=" + envStore);
    ASSERT_EQ(test::RunCli({"add", "FromEnv"}, std::string(kSecret) + "\n", env).exitCode, 0);
    ASSERT_EQ(test::RunCli({"add", "FromOption", "--store", store_}, std::string(kSecret) + "\n", env).exitCode, 0);
    EXPECT_EQ(test::RunCli({"list"}, "", env).out, "FromEnv\n");
    EXPECT_EQ(Run({"list"}).out, "FromOption\n");

    ASSERT_EQ(test::RunCli({"add", "Default"}, std::string(kSecret) + "\n", SafeEnv()).exitCode, 0);
    const std::string defaultFile = folder_.File("config/ketl-authenticator/store.sqlite");
    EXPECT_EQ(::ketl::testing::FileMode(defaultFile), 0600u);
    EXPECT_EQ(::ketl::testing::FileMode(folder_.File("config/ketl-authenticator")), 0700u);
    EXPECT_EQ(test::RunCli({"list"}, "", SafeEnv()).out, "Default\n");
}

TEST_F(CliStoreTest, DamagedStoreStopsEveryCommandAndStaysAsItIs) {
    const std::string garbage(3000, '\x42');
    ::ketl::testing::WriteFileBytes(store_, garbage);
    const std::vector<std::vector<std::string>> commands = {
        {"list"}, {"add", "x"}, {"remove", "x"}, {"codes", "--at", "59"}};
    for (const auto& command : commands) {
        const auto run = Run(command, std::string(kSecret) + "\n");
        EXPECT_EQ(run.exitCode, 1) << command[0];
        EXPECT_NE(run.err.find("'" + store_ + "'"), std::string::npos) << command[0] << ": " << run.err;
        EXPECT_EQ(run.out, "") << command[0];
    }
    EXPECT_EQ(ReadFileBytes(store_), garbage);
}

// Commands that only read (or delete) never make a store: a mistyped file name is an error that
// names the file, and no file appears. An empty --store is a wrong command line.
TEST_F(CliStoreTest, MissingStoreIsAnErrorExceptForAdd) {
    const std::vector<std::vector<std::string>> commands = {{"list"}, {"codes"}, {"remove", "x"}};
    for (const auto& command : commands) {
        const auto run = Run(command);
        EXPECT_EQ(run.exitCode, 1) << command[0];
        EXPECT_NE(run.err.find("'" + store_ + "' does not exist"), std::string::npos) << command[0] << ": " << run.err;
        EXPECT_FALSE(::ketl::testing::FileMode(store_)) << command[0] << " made the store";
        // Nor the default store, when no --store is given.
        const auto byDefault = test::RunCli(command, "", SafeEnv());
        EXPECT_EQ(byDefault.exitCode, 1) << command[0];
        EXPECT_FALSE(::ketl::testing::FileMode(folder_.File("config"))) << command[0];
    }
    for (auto command : commands) {
        command.insert(command.end(), {"--store", ""});
        const auto run = test::RunCli(command, std::string(kSecret) + "\n", SafeEnv());
        EXPECT_EQ(run.exitCode, 2) << command[0] << ": " << run.err;
    }
    EXPECT_EQ(test::RunCli({"add", "x", "--store="}, std::string(kSecret) + "\n", SafeEnv()).exitCode, 2);
    EXPECT_FALSE(::ketl::testing::FileMode(folder_.File("config")));
}

// A store others could read still works, is made owner-only, and the user is told.
TEST_F(CliStoreTest, StoreOthersCouldReadIsReported) {
    Add("Mail");
    ASSERT_EQ(::chmod(store_.c_str(), 0644), 0);
    const auto run = Run({"list"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "Mail\n");
    EXPECT_NE(run.err.find("may have been read by others"), std::string::npos) << run.err;
    EXPECT_EQ(::ketl::testing::FileMode(store_), 0600u);
    EXPECT_EQ(Run({"list"}).err, "");
}

// Root running the tool on a user's store: refused with the owner named, nothing written (the
// user's master key in particular stays where it is).
TEST_F(CliStoreTest, AnotherUsersStoreIsLeftAsItIs) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the store to another user";
    Add("Mail");
    ASSERT_EQ(::chown(store_.c_str(), 65534, 65534), 0);
    const std::string before = ReadFileBytes(store_);
    const std::vector<std::vector<std::string>> commands = {
        {"codes"}, {"list"}, {"add", "New"}, {"remove", "Mail"}};
    for (const auto& command : commands) {
        const auto run = Run(command, std::string(kSecret) + "\n");
        EXPECT_EQ(run.exitCode, 1) << command[0];
        EXPECT_NE(run.err.find("'" + store_ + "' belongs to user"), std::string::npos) << command[0] << ": " << run.err;
        EXPECT_NE(run.err.find("uid 65534"), std::string::npos) << command[0] << ": " << run.err;
        EXPECT_EQ(run.out, "") << command[0];
    }
    EXPECT_EQ(ReadFileBytes(store_), before);
}

TEST_F(CliStoreTest, WrongCommandLines) {
    const std::vector<std::vector<std::string>> cases = {
        {"add"}, {"add", "a", "b"}, {"remove"}, {"list", "extra"}, {"codes", "--at", "soon"}};
    for (const auto& args : cases) {
        const auto run = Run(args, std::string(kSecret) + "\n");
        EXPECT_EQ(run.exitCode, 2) << args[0] << " " << args.size() << ": " << run.err;
    }
}

// Two tools adding sites at the same moment on a fresh store: nothing is lost and every site
// opens (both processes agreed on one master key).
TEST_F(CliStoreTest, TwoProcessesAddingAtOnce) {
    std::vector<pid_t> children;
    for (int p = 0; p < 2; ++p) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            int failures = 0;
            for (int i = 0; i < 8; ++i) {
                const std::string name = "p" + std::to_string(p) + "-" + std::to_string(i);
                const auto run = Run({"add", name}, std::string(kSecret) + "\n");
                if (run.exitCode != 0) {
                    ++failures;
                    std::fprintf(stderr, "add %s: exit %d: %s\n", name.c_str(), run.exitCode, run.err.c_str());
                }
            }
            ::_exit(failures);
        }
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    const auto list = Run({"list"});
    EXPECT_EQ(std::count(list.out.begin(), list.out.end(), '\n'), 16) << list.out;
    const auto codes = Run({"codes"});
    EXPECT_EQ(codes.out.find("Error"), std::string::npos) << codes.out;
    EXPECT_EQ(std::count(codes.out.begin(), codes.out.end(), '\n'), 16);
}

}  // namespace
}  // namespace ketl
