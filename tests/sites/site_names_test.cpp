// The order of the site list in the user's language, and the identity of site names.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "sites/site_names.h"
#include "testing/test_locales.h"

namespace ketl {
namespace {

std::vector<std::string> Sorted(std::vector<std::string> names, const SiteNameOrder& order) {
    std::sort(names.begin(), names.end(),
              [&order](const std::string& a, const std::string& b) { return order.Less(a, b); });
    return names;
}

const std::vector<std::string> kNames = {"Zoho",  "_under", "\xC3\x96lgesellschaft", "\xC3\xA9" "clair",
                                         "apple", "Banana", "1Password",              "10x",
                                         "9lives", "zoho",  "\xC3\xBC" "ber",         "Zebra"};

struct LocaleCase {
    const char* locale;
    std::vector<std::string> expected;
};

TEST(SiteNameOrderTest, SortsByTheLanguageIgnoringCase) {
    const LocaleCase cases[] = {
        // German: accents sort with their letter, "_" is passed over, capitals count for nothing.
        {"de_DE.UTF-8",
         {"10x", "1Password", "9lives", "apple", "Banana", "\xC3\xA9" "clair", "\xC3\x96lgesellschaft",
          "\xC3\xBC" "ber", "_under", "Zebra", "Zoho", "zoho"}},
        // Swedish: "Ö" is a letter of its own after "Z", and "ü" sorts as "y".
        {"sv_SE.UTF-8",
         {"10x", "1Password", "9lives", "apple", "Banana", "\xC3\xA9" "clair", "_under", "\xC3\xBC" "ber",
          "Zebra", "Zoho", "zoho", "\xC3\x96lgesellschaft"}},
    };
    for (const LocaleCase& c : cases) {
        const std::string dir = test::TestLocales::Compile(c.locale);
        ASSERT_FALSE(dir.empty()) << c.locale << " could not be compiled with localedef";
        const auto order =
            test::TestLocales::WithLocalePath(dir, [&] { return std::make_unique<SiteNameOrder>(c.locale); });
        ASSERT_TRUE(order->Valid()) << c.locale;
        EXPECT_EQ(Sorted(kNames, *order), c.expected) << c.locale;
    }
}

TEST(SiteNameOrderTest, TotalOrderEvenWithoutTheLocaleOrWithBrokenText) {
    const SiteNameOrder missing("xx_NOWHERE.UTF-8");
    EXPECT_FALSE(missing.Valid());
    // Code point order of the folded names: "_" before the letters, capitals beside their
    // small letters (they were after "Z" and before "_" in byte order).
    EXPECT_EQ(Sorted({"zeta", "_x", "Beta", "alpha", "ALPHA", "beta", "\xC3\x84rger"}, missing),
              (std::vector<std::string>{"_x", "ALPHA", "alpha", "Beta", "beta", "zeta", "\xC3\x84rger"}));

    // Bytes that are not UTF-8 still sort, and names that fold alike are told apart by bytes.
    const std::vector<std::string> broken = {"a\xFF", "a\xFE", "A\xFF", "a", std::string("a\0b", 3)};
    const std::vector<std::string> once = Sorted(broken, missing);
    for (size_t i = 0; i + 1 < once.size(); ++i) {
        EXPECT_TRUE(missing.Less(once[i], once[i + 1])) << i;
        EXPECT_FALSE(missing.Less(once[i + 1], once[i])) << i;
    }
}

TEST(SiteNameOrderTest, UsersOrderComesFromTheEnvironment) {
    // ctest runs without a language of its own: whatever it is, the list function follows it.
    EXPECT_TRUE(SiteNameLess("apple", "Banana"));
    EXPECT_FALSE(SiteNameLess("Banana", "apple"));
    EXPECT_TRUE(SiteNameLess("Zoho", "zoho")) << "equal but for case: byte order";
}

TEST(SiteNameIdentityTest, OnlyAsciiLettersFold) {
    EXPECT_TRUE(SameSiteName("GitHub", "github"));
    EXPECT_FALSE(SameSiteName("GitHub", "git hub"));
    EXPECT_FALSE(SameSiteName("GitHub", "GitHu"));
    EXPECT_FALSE(SameSiteName("\xC3\x84", "\xC3\xA4")) << "the store folds only ASCII letters";
}

}  // namespace
}  // namespace ketl
