/*
 * Table-driven tests of the update module's text helpers. They cover splitting "local=remote" file
 * entries, expanding %...% macros and resolving local paths against the program folder, and
 * splitting an update URL into base, name and query. They also check reading a file listing within
 * its size and line bounds, naming and dating the update log, and choosing the update URL. Each
 * row adds its input to the failure message.
 */
#include "update/file_entry.h"

#include <gtest/gtest.h>

#include "otp/datetime.h"
#include "update/kv_auto_update.h"
#include "update/update_log.h"
#include "update/update_url.h"

namespace ketl {
namespace {

// Only the first '=' splits: "a=b=c" gives "a" and "b=c". A line without '=' names the same file
// on both sides.
TEST(FileEntryTest, SplitsAtTheFirstEqualsSign) {
    struct Case {
        const char* line;
        const char* local;
        const char* remote;
    };
    const Case cases[] = {
        {"ReadMe.rtf=ReadMe.rtf.zcomp", "ReadMe.rtf", "ReadMe.rtf.zcomp"},
        {"a=b=c", "a", "b=c"},
        {"x.dll", "x.dll", "x.dll"},
        {"x=", "x", ""},
        {"=y", "", "y"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        const FileEntry e = SplitFileEntry(c.line);
        EXPECT_EQ(e.Local, c.local) << c.line;
        EXPECT_EQ(e.Remote, c.remote) << c.line;
    }
}

TEST(FileEntryTest, MacrosAndResolution) {
    struct Case {
        const char* local;
        const char* expanded;
        const char* resolved;
    };
    // Macro names ignore case, and %AppDir% becomes the folder with its trailing slash. Unknown
    // names and "%%" expand to nothing. A name with a space, a lone '%' or an unclosed pair stays
    // literal. Resolution puts the folder in front of a relative result and folds "..", so "../x"
    // becomes "/opt/x".
    const Case cases[] = {
        {"%AppDir%Help/x.chm", "/opt/app/Help/x.chm", "/opt/app/Help/x.chm"},
        {"%appdir%x", "/opt/app/x", "/opt/app/x"},
        {"%APPDIR%%Other_1%x", "/opt/app/x", "/opt/app/x"},
        {"%unknown%x", "x", "/opt/app/x"},
        {"%%x", "x", "/opt/app/x"},
        {"%app dir%x", "%app dir%x", "/opt/app/%app dir%x"},
        {"50%-off.txt", "50%-off.txt", "/opt/app/50%-off.txt"},
        {"x%appdir", "x%appdir", "/opt/app/x%appdir"},
        {"x%", "x%", "/opt/app/x%"},
        {"ReadMe.rtf", "ReadMe.rtf", "/opt/app/ReadMe.rtf"},
        {"../x", "../x", "/opt/x"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExpandFileMacros(c.local, "/opt/app/"), c.expanded) << c.local;
        EXPECT_EQ(ResolveLocalPath(c.local, "/opt/app/"), c.resolved) << c.local;
    }
}

TEST(FileEntryTest, ServerLayout) {
    struct Case {
        const char* url;
        const char* base;
        const char* name;
        const char* query;
        const char* readMeUrl;
    };
    // The query starts at the first '?', so "?k=1/x?y" stays whole, and the base ends at the last
    // '/' before it. FileUrl joins base, file name and query. A URL with no '/' leaves everything
    // in Base, giving "App.zbinReadMe.rtf.zcomp".
    const Case cases[] = {
        {"https://h/updates/authenticator/Authenticator.zbin", "https://h/updates/authenticator/",
         "Authenticator.zbin", "", "https://h/updates/authenticator/ReadMe.rtf.zcomp"},
        {"http://h/dir/App.zbin?k=1", "http://h/dir/", "App.zbin", "?k=1",
         "http://h/dir/ReadMe.rtf.zcomp?k=1"},
        {"http://h/dir/App.zbin?k=1/x?y", "http://h/dir/", "App.zbin", "?k=1/x?y",
         "http://h/dir/ReadMe.rtf.zcomp?k=1/x?y"},
        {"http://h/dir/", "http://h/dir/", "", "", "http://h/dir/ReadMe.rtf.zcomp"},
        {"App.zbin", "App.zbin", "", "", "App.zbinReadMe.rtf.zcomp"},
        {"", "", "", "", "ReadMe.rtf.zcomp"},
    };
    for (const Case& c : cases) {
        const UpdateServerLayout l = SplitUpdateUrl(c.url);
        EXPECT_EQ(l.Base, c.base) << c.url;
        EXPECT_EQ(l.Name, c.name) << c.url;
        EXPECT_EQ(l.Query, c.query) << c.url;
        EXPECT_EQ(l.FileUrl("ReadMe.rtf.zcomp"), c.readMeUrl) << c.url;
    }
}

TEST(FileEntryTest, ListingLinesAndBounds) {
    std::string why;
    // CRLF, a lone CR and a lone LF each end a line. An empty line in between stays as "", a last
    // line without a terminator is kept, and a final terminator adds no empty line.
    const auto lines = ParseFileListing("a=b\r\nc=d\re=f\ng\r\n\r\nh", &why);
    ASSERT_TRUE(lines);
    EXPECT_EQ(*lines, (std::vector<std::string>{"a=b", "c=d", "e=f", "g", "", "h"}));
    EXPECT_EQ(*ParseFileListing("x\n", &why), std::vector<std::string>{"x"});
    EXPECT_TRUE(ParseFileListing("", &why)->empty());

    // One byte over kMaxListingBytes fails, and the reason shows the limit as 1048576.
    EXPECT_FALSE(ParseFileListing(std::string(kMaxListingBytes + 1, 'x'), &why));
    EXPECT_EQ(why, "larger than 1048576 bytes");
    std::string many;
    // Runs kMaxListingLines + 1 times: one line over the bound.
    for (size_t i = 0; i <= kMaxListingLines; ++i) many += "x\n";
    EXPECT_FALSE(ParseFileListing(many, &why));
    // A NUL byte inside the text fails the listing.
    EXPECT_FALSE(ParseFileListing(std::string("a\0b", 3), &why));
}

TEST(UpdateLogTest, NameAndDateForm) {
    EXPECT_EQ(UpdateLogName("Ketl Authenticator"), "Ketl Authenticator Update.log");
    // Quotes, '*', '/', ':', '<', '>', '?', '\', '|' and control characters are dropped and byte
    // 0xff is kept. The second argument goes between " Update" and ".log".
    EXPECT_EQ(UpdateLogName("A\"*/:<>?\\|b\x01\tc\xff", " Install"), "Abc\xff Update Install.log");
    // 1,700,000,000 Unix seconds is 2023-11-14 22:13:20 UTC. Date value 0 is 1899-12-30, and the
    // .999 fraction is cut off, not rounded up.
    EXPECT_EQ(FormatLogDateTime(UnixSecondsToDateTime(1'700'000'000)), "2023-11-14 22:13:20");
    EXPECT_EQ(FormatLogDateTime(0), "1899-12-30 00:00:00");
    EXPECT_EQ(FormatLogDateTime(UnixSecondsToDateTime(1'700'000'000.999L)), "2023-11-14 22:13:20");
}

TEST(UpdateUrlTest, VariableThenSettingThenDefault) {
    EXPECT_EQ(UpdateUrl(std::string("http://127.0.0.1:1/a.zbin"), "http://stored/b.zbin"),
              "http://127.0.0.1:1/a.zbin");
    // An empty variable counts as unset: the setting is used next, then the default.
    EXPECT_EQ(UpdateUrl(std::string(""), "http://stored/b.zbin"), "http://stored/b.zbin");
    EXPECT_EQ(UpdateUrl(std::nullopt, ""), kDefaultUpdateUrl);
    EXPECT_EQ(UpdateInfoRtfUrl(kDefaultUpdateUrl),
              "https://updates.ketl-authenticator.org/updates/authenticator/update.rtf");
    // Only scheme and host are kept, the query is dropped and the fixed path is added; text with
    // no host gives "".
    EXPECT_EQ(UpdateInfoRtfUrl("http://127.0.0.1:8080?x"), "http://127.0.0.1:8080/updates/authenticator/update.rtf");
    EXPECT_EQ(UpdateInfoRtfUrl("no host"), "");

    // The authenticator's configuration: one read-me entry, forced termination, and no HTTP user
    // name.
    TKvAutoUpdate update;
    ConfigureAuthenticatorUpdate(update, kDefaultUpdateUrl);
    EXPECT_EQ(update.AuxFiles, std::vector<std::string>{"ReadMe.rtf=ReadMe.rtf.zcomp"});
    EXPECT_TRUE(update.ForcedTerminate);
    EXPECT_EQ(update.HTTPUsername(), "");
}

}  // namespace
}  // namespace ketl
