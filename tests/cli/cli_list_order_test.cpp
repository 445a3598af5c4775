// authenticator-cli list sorts as the window's list does: by the user's language, without regard
// to case.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "run_cli.h"
#include "sites/site_names.h"
#include "storage/kv_registry_calls.h"
#include "storage/site_vault.h"
#include "testing/test_locales.h"
#include "tests/storage/store_test_support.h"

namespace ketl {
namespace {

// Sorts the stored names with the window's comparer in each of two languages and expects the list
// command to print exactly that order, one name per line.
TEST(CliListOrderTest, ListSortsInTheUsersLanguageAsTheWindowDoes) {
    ::ketl::testing::TempFolder folder;
    const std::string store = folder.File("store.sqlite");
    const std::vector<std::string> names = {"Zoho", "_under", "\xC3\x96lgesellschaft", "\xC3\xA9" "clair",
                                            "apple", "Banana", "10x", "\xC3\xBC" "ber"};
    {
        // The inner block ends root's lifetime before any command runs on the same store file.
        const RegRoot root{TKvStore::Open(store), HKEY_CURRENT_USER};
        // list reads only the names; the values need not decrypt.
        for (const auto& name : names) ASSERT_TRUE(WriteRegBinary(root, kSitesKeyPath, name, std::string(32, 'x')));
    }
    // Each locale is compiled into a folder of its own and given to both the comparer and the
    // child through that folder, so the result does not depend on the locales installed on the
    // machine.
    for (const char* locale : {"de_DE.UTF-8", "sv_SE.UTF-8"}) {
        const std::string dir = test::TestLocales::Compile(locale);
        // An empty folder means localedef failed, and the test stops here.
        ASSERT_FALSE(dir.empty()) << locale << " could not be compiled with localedef";
        // The window's order in that language.
        const auto order = test::TestLocales::WithLocalePath(dir, [&] { return std::make_unique<SiteNameOrder>(locale); });
        ASSERT_TRUE(order->Valid()) << locale;
        // The expected text is a sorted copy joined with "\n", so the last name ends with a
        // newline too.
        std::vector<std::string> window = names;
        std::sort(window.begin(), window.end(),
                  [&](const std::string& a, const std::string& b) { return order->Less(a, b); });
        std::string expected;
        for (const auto& name : window) expected += name + "\n";

        // LC_ALL picks the language in the child; the config and home folders point into the
        // temporary folder.
        const auto run = test::RunCli({"list", "--store", store}, "",
                                      {"LOCPATH=" + dir, "LC_ALL=" + std::string(locale),
                                       "XDG_CONFIG_HOME=" + folder.File("config"), "HOME=" + folder.Path()});
        EXPECT_EQ(run.exitCode, 0) << locale << ": " << run.err;
        EXPECT_EQ(run.out, expected) << locale;
    }
}

}  // namespace
}  // namespace ketl
