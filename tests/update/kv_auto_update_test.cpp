/*
 * Exercises TKvAutoUpdate's update check against a local test HTTP server. Each test points
 * UpdateURL, AuxFiles or FileListURL at served replies whose Last-Modified headers are set
 * relative to a local program file with a fixed time. It then calls CheckForUpdate or
 * CheckInBackground and compares the returned UpdateStatus with the lines the check writes to its
 * log. The fixture fixes NowLocal, so every log starts with the same kStarted line. On teardown it
 * stops background workers and waits for them, so no check runs past its test. The requests the
 * server recorded show which files were asked for and how.
 */
#include "update/kv_auto_update.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "net/loopback_fixture.h"
#include "net/test_loop.h"
#include "net/worker_thread.h"
#include "otp/datetime.h"
#include "testing/test_server.h"
#include "update/temp_dir.h"
#include "update/update_log.h"

namespace ketl {
namespace {

using namespace std::chrono_literals;
using test::TestReply;
using test::TestServer;

constexpr time_t kLocalTime = 1'700'000'000;  // 2023-11-14 22:13:20
const std::string kLocalText = "2023-11-14 22:13:20";
// The first log line every check writes, built from the fixed NowLocal set in SetUp.
const std::string kStarted = "Update started at 2026-01-02 03:04:05";

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Creates the parent folders, writes a small file and sets both its access and modification times
// to mtime, so the check sees a known local date; a failed ASSERT returns only from this helper.
void MakeFile(const std::string& path, time_t mtime) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << "contents";
    const timespec times[2] = {{mtime, 0}, {mtime, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// A reply whose Last-Modified header carries the given time in HTTP date form; the check compares
// that date with the local file's time.
TestReply Dated(time_t unixSeconds) {
    return {.Body = "zlib bytes", .Headers = {{"Last-Modified", TestServer::HttpDate(unixSeconds)}}};
}

class UpdateCheckTest : public test::LoopbackTest {
protected:
    void SetUp() override {
        LoopbackTest::SetUp();
        // Both temporary folders must exist before any path is built from them.
        ASSERT_FALSE(app.Path().empty());
        ASSERT_FALSE(logs.Path().empty());
        update.ExeName = app / "Authenticator";
        update.LogFolder = logs.Path() + "/";
        update.NowLocal = [] { return UnixSecondsToDateTime(1'767'323'045); };  // 2026-01-02 03:04:05
        update.UpdateURL = server.Url("/updates/authenticator/Authenticator.zbin");
        // Every test starts with the program file present at kLocalTime, the time all served dates
        // are measured against.
        MakeFile(update.ExeName, kLocalTime);
    }
    void TearDown() override {
        // Background checks run on worker threads; terminating them and waiting up to ten seconds
        // keeps a check from running on into the next test.
        TerminateWorkers();
        EXPECT_TRUE(WaitForWorkers(10s));
    }

    void ServeFile(const std::string& name, const TestReply& reply) {
        server.Serve("/updates/authenticator/" + name, reply);
    }

    // The check log as lines without their CR LF; a line without CR LF fails the test.
    std::vector<std::string> LogLines() const {
        const std::string text = ReadText(update.CheckLogPath());
        std::vector<std::string> lines;
        size_t start = 0;
        while (start < text.size()) {
            const size_t end = text.find("\r\n", start);
            if (end == std::string::npos) {
                ADD_FAILURE() << "log line without CR LF: " << text.substr(start);
                break;
            }
            lines.push_back(text.substr(start, end - start));
            // Skips the two-byte CR LF to the start of the next line; a final CR LF ends the loop
            // without an empty last entry.
            start = end + 2;
        }
        return lines;
    }

    test::TempDir app;
    test::TempDir logs;
    TKvAutoUpdate update;
};

// Each case rewrites the program file and the served reply, then checks the status and the three
// log lines. A difference of up to 5 s either way counts as equal, so kLocalTime + 4 is up to
// date, while kLocalTime + 6 needs an update and kLocalTime - 6 is reported as older.
TEST_F(UpdateCheckTest, JudgesTheDatesWithFiveSecondsOfTolerance) {
    struct Case {
        const char* name;
        std::optional<time_t> serverTime;  // nullopt: no Last-Modified
        bool localExists;
        UpdateStatus status;
        std::string judgement;
    };
    const Case cases[] = {
        {"same date", kLocalTime, true, usUpToDate, "Up-to-date Local @ " + kLocalText},
        {"server 4 s newer", kLocalTime + 4, true, usUpToDate, "Up-to-date Local @ " + kLocalText},
        {"server 4 s older", kLocalTime - 4, true, usUpToDate, "Up-to-date Local @ " + kLocalText},
        {"server 6 s newer", kLocalTime + 6, true, usUpdateAvailable,
         "Needs update from local copy " + kLocalText},
        {"server 6 s older", kLocalTime - 6, true, usPackageOlder, "Older Local @ " + kLocalText},
        {"no date, local file", std::nullopt, true, usPackageOlder, "Older Local @ " + kLocalText},
        {"local file missing", kLocalTime, false, usUpdateAvailable,
         "Local File Missing... needs to be installed"},
        {"no date, local file missing", std::nullopt, false, usUpdateAvailable,
         "Local File Missing... needs to be installed"},
    };
    for (const Case& c : cases) {
        // Removing first lets the missing-file cases start without a local copy; otherwise the
        // file is remade with the same time.
        std::filesystem::remove(update.ExeName);
        if (c.localExists) MakeFile(update.ExeName, kLocalTime);
        // Without a date the server still answers, only with no Last-Modified header, and the
        // check treats that as an older package when the local file exists.
        ServeFile("Authenticator.zbin", c.serverTime ? Dated(*c.serverTime) : TestReply{.Body = "x"});
        // With no server date the log shows this fixed date text in place of a server time.
        const std::string serverText =
            c.serverTime ? FormatLogDateTime(UnixSecondsToDateTime(*c.serverTime)) : "1899-12-30 00:00:00";

        EXPECT_EQ(update.CheckForUpdate(), c.status) << c.name;
        EXPECT_EQ(LogLines(), (std::vector<std::string>{
                                  kStarted,
                                  "Check File Authenticator.zbin ... " + serverText + " " + c.judgement,
                                  UpdateStatusText(c.status),
                              }))
            << c.name;
    }
}

// Entries are checked in order after the main file, and the worst result wins. ReadMe.rtf is 60 s
// newer on the server and alone would give usUpdateAvailable, but the 404 for Gone.txt.zcomp turns
// the whole check into usError. "skipped=" names no remote file and writes no log line. "%AppDir%"
// places x.chm under the program folder, where local and server times both sit 100 s early, so it
// is up to date.
TEST_F(UpdateCheckTest, TheWorstEntryDecidesAndAFailedHeadGivesAnError) {
    MakeFile(app / "ReadMe.rtf", kLocalTime);
    MakeFile(app / "Help/x.chm", kLocalTime - 100);
    update.AuxFiles = {"ReadMe.rtf=ReadMe.rtf.zcomp", "%AppDir%Help/x.chm=x.chm.zcomp", "skipped=",
                       "Gone.txt=Gone.txt.zcomp"};
    ServeFile("Authenticator.zbin", Dated(kLocalTime));
    ServeFile("ReadMe.rtf.zcomp", Dated(kLocalTime + 60));
    ServeFile("x.chm.zcomp", Dated(kLocalTime - 100));
    // Gone.txt.zcomp is not served: 404.

    EXPECT_EQ(update.CheckForUpdate(), usError);
    EXPECT_EQ(LogLines(), (std::vector<std::string>{
                              kStarted,
                              "Check File Authenticator.zbin ... " + kLocalText + " Up-to-date Local @ " + kLocalText,
                              "Check File ReadMe.rtf.zcomp ... 2023-11-14 22:14:20 Needs update from local copy " + kLocalText,
                              "Check File x.chm.zcomp ... 2023-11-14 22:11:40 Up-to-date Local @ 2023-11-14 22:11:40",
                              "Check File Gone.txt.zcomp ... Could not check Gone.txt.zcomp: HTTP 404 ",
                              UpdateStatusText(usError),
                          }));

    // Once Gone.txt.zcomp answers, its local file is missing, so it needs installing; with no
    // failure left, the entries needing updates decide the result.
    ServeFile("Gone.txt.zcomp", Dated(kLocalTime));
    EXPECT_EQ(update.CheckForUpdate(), usUpdateAvailable) << "one entry needing an update";
}

// The query on UpdateURL is carried onto each auxiliary file's request, and every check is a HEAD
// request; the server matches the paths without the query.
TEST_F(UpdateCheckTest, AQueryOnTheAddressGoesWithEveryRequest) {
    update.UpdateURL = server.Url("/dir/App.zbin?k=1");
    update.AuxFiles = {"ReadMe.rtf=ReadMe.rtf.zcomp"};
    server.Serve("/dir/App.zbin", Dated(kLocalTime));
    server.Serve("/dir/ReadMe.rtf.zcomp", Dated(kLocalTime));
    EXPECT_EQ(update.CheckForUpdate(), usUpdateAvailable) << "ReadMe.rtf is missing here";
    std::vector<std::string> targets;
    for (const auto& request : server.Requests()) targets.push_back(request.Method + " " + request.Target);
    EXPECT_EQ(targets, (std::vector<std::string>{"HEAD /dir/App.zbin?k=1", "HEAD /dir/ReadMe.rtf.zcomp?k=1"}));
}

// When FileListURL is set but the listing cannot be fetched, the check stops with usError before
// any HEAD request.
TEST_F(UpdateCheckTest, AFailedListingExaminesNoFile) {
    update.FileListURL = server.Url("/updates/authenticator/files.txt");
    EXPECT_EQ(update.CheckForUpdate(), usError);
    EXPECT_EQ(LogLines(), (std::vector<std::string>{kStarted, UpdateStatusText(usError)}));
    EXPECT_EQ(server.RequestCount("/updates/authenticator/Authenticator.zbin"), 0u);
}

// The listing body mixes CR LF, LF and CR line ends, and each one splits an entry; the parsed
// entries replace AuxFiles in full, dropping Old.txt. An entry is logged as refused and never
// requested when its local path resolves outside the program folder, whether through a leading
// "..", an absolute path, "%AppDir%.." or an inner ".." that climbs out. Any refusal makes the
// result usError.
TEST_F(UpdateCheckTest, TheListingReplacesTheFilesAndMayNameNothingOutsideTheProgramFolder) {
    update.FileListURL = server.Url("/updates/authenticator/files.txt");
    update.AuxFiles = {"Old.txt=Old.txt.zcomp"};
    const std::vector<std::string> listing = {"ReadMe.rtf=ReadMe.rtf.zcomp", "../evil=evil.zcomp",
                                              "/etc/passwd=passwd.zcomp", "%AppDir%../x=x.zcomp",
                                              "Help/../../y=y.zcomp"};
    server.Serve("/updates/authenticator/files.txt",
                 {.Body = listing[0] + "\r\n" + listing[1] + "\n" + listing[2] + "\r" + listing[3] + "\r\n" +
                          listing[4] + "\r\n"});
    ServeFile("Authenticator.zbin", Dated(kLocalTime));
    ServeFile("ReadMe.rtf.zcomp", Dated(kLocalTime));
    for (const char* name : {"evil.zcomp", "passwd.zcomp", "x.zcomp", "y.zcomp"}) {
        ServeFile(name, Dated(kLocalTime));
    }
    MakeFile(app / "ReadMe.rtf", kLocalTime);

    EXPECT_EQ(update.CheckForUpdate(), usError);
    EXPECT_EQ(update.AuxFiles, listing);
    // The folder above the program folder, with its slash, which is where "../evil" resolves.
    const std::string parent = app.Path().substr(0, app.Path().rfind('/') + 1);
    EXPECT_EQ(LogLines(),
              (std::vector<std::string>{
                  kStarted,
                  "Downloaded File Listing " + update.FileListURL,
                  "Check File Authenticator.zbin ... " + kLocalText + " Up-to-date Local @ " + kLocalText,
                  "Check File ReadMe.rtf.zcomp ... " + kLocalText + " Up-to-date Local @ " + kLocalText,
                  "Check File evil.zcomp ... Refused: " + parent + "evil lies outside the program folder",
                  "Check File passwd.zcomp ... Refused: /etc/passwd lies outside the program folder",
                  "Check File x.zcomp ... Refused: " + app / "../x" + " lies outside the program folder",
                  "Check File y.zcomp ... Refused: " + app / "Help/../../y" + " lies outside the program folder",
                  UpdateStatusText(usError),
              }));
    // Refused entries must not reach the server at all.
    for (const char* name : {"evil.zcomp", "passwd.zcomp", "x.zcomp", "y.zcomp"}) {
        EXPECT_EQ(server.RequestCount(std::string("/updates/authenticator/") + name), 0u) << name;
    }
}

// When pointers are passed, both information texts are fetched. The missing text reply leaves ""
// in its output instead of the stale value and adds a log line, but it does not change the status.
TEST_F(UpdateCheckTest, InformationTextsAreFetchedWhenWanted) {
    ServeFile("Authenticator.zbin", Dated(kLocalTime));
    update.InfoURLRTF = server.Url("/updates/authenticator/update.rtf");
    update.InfoURLText = server.Url("/updates/authenticator/update.txt");
    ServeFile("update.rtf", {.Body = "{\\rtf1 New}"});
    std::string rtf = "stale";
    std::string text = "stale";
    EXPECT_EQ(update.CheckForUpdate(&rtf, &text), usUpToDate);
    EXPECT_EQ(rtf, "{\\rtf1 New}");
    EXPECT_EQ(text, "");
    EXPECT_EQ(LogLines(), (std::vector<std::string>{
                              kStarted,
                              "Check File Authenticator.zbin ... " + kLocalText + " Up-to-date Local @ " + kLocalText,
                              "Text Info Not Available: HTTP 404  " + update.InfoURLText,
                              UpdateStatusText(usUpToDate),
                          }));
    // A call without pointers fetches neither text, so the RTF request count stays at one.
    EXPECT_EQ(update.CheckForUpdate(), usUpToDate);
    EXPECT_EQ(server.RequestCount("/updates/authenticator/update.rtf"), 1u) << "not fetched when not wanted";
}

// With no UpdateURL and only an entry without a remote name there is nothing to check, so the
// status is usUnspecified and no request is made.
TEST_F(UpdateCheckTest, NothingToCheckIsUnspecified) {
    update.UpdateURL = "";
    update.AuxFiles = {"x="};
    EXPECT_EQ(update.CheckForUpdate(), usUnspecified);
    EXPECT_EQ(LogLines(), (std::vector<std::string>{kStarted, UpdateStatusText(usUnspecified)}));
    EXPECT_TRUE(server.Requests().empty());
}

// Username and password are stored with the "Encr:" prefix and a scrambled body, while the request
// carries them in plain form in a Basic Authorization header. The handler answers 401 to anything
// else, so usUpToDate shows the header was right.
TEST_F(UpdateCheckTest, CredentialsAreKeptScrambledAndSentPlain) {
    update.SetHTTPUsername("updater");
    update.SetHTTPPassword("pa ss:word");
    EXPECT_TRUE(update.HTTPUsername().starts_with("Encr:"));
    EXPECT_EQ(update.HTTPPassword().find("pa ss"), std::string::npos);
    server.Handle("/updates/authenticator/Authenticator.zbin", [](const test::TestRequest& r) {
        // "updater:pa ss:word" in Base64.
        if (r.Header("Authorization") == "Basic dXBkYXRlcjpwYSBzczp3b3Jk") return Dated(kLocalTime);
        return TestReply{.Status = 401, .Body = "", .Headers = {{"WWW-Authenticate", "Basic realm=\"updates\""}}};
    });
    EXPECT_EQ(update.CheckForUpdate(), usUpToDate);

    const std::string stored = update.HTTPPassword();
    // Setting an already prefixed value stores it unchanged instead of scrambling it twice; an
    // empty password becomes the bare prefix.
    update.SetHTTPPassword(stored);
    EXPECT_EQ(update.HTTPPassword(), stored) << "a scrambled value is kept as it is";
    update.SetHTTPPassword("");
    EXPECT_EQ(update.HTTPPassword(), "Encr:");
}

// A link planted at the log path is replaced by a new file rather than written through, and the
// new log has mode 0600, readable and writable by its owner alone.
TEST_F(UpdateCheckTest, TheLogIsMadeAnewAndNeverThroughALink) {
    ServeFile("Authenticator.zbin", Dated(kLocalTime));
    const std::string victim = logs / "victim";
    std::ofstream(victim) << "the user's file";
    std::filesystem::create_symlink(victim, update.CheckLogPath());
    EXPECT_EQ(update.CheckForUpdate(), usUpToDate);
    EXPECT_EQ(ReadText(victim), "the user's file");
    EXPECT_FALSE(std::filesystem::is_symlink(update.CheckLogPath()));
    EXPECT_EQ(LogLines().size(), 3u);
    struct stat st {};
    ASSERT_EQ(::stat(update.CheckLogPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // While another TUpdateLog has the file open, the check still returns its status but leaves
    // the holder's content untouched.
    TUpdateLog holder;  // another run holding the log
    ASSERT_TRUE(holder.Open(update.CheckLogPath()));
    holder.Line("held");
    EXPECT_EQ(update.CheckForUpdate(), usUpToDate) << "runs without a log";
    EXPECT_EQ(ReadText(update.CheckLogPath()), "held\r\n");
}

// CheckInBackground resets CheckStatus to usUnspecified at once and runs the check elsewhere. It
// delivers the result through Dispatcher on the loop's thread, stores it in CheckStatus and clears
// OnChecked after the one call.
TEST_F(UpdateCheckTest, BackgroundCheckReportsOnceOnTheMainThread) {
    test::TestLoop loop;
    update.Dispatcher = loop.dispatcher;
    ServeFile("Authenticator.zbin", Dated(kLocalTime + 60));
    const auto mainThread = std::this_thread::get_id();
    std::vector<UpdateStatus> seen;
    // Seeded with usError so that the reset to usUnspecified can be seen.
    update.CheckStatus = usError;
    update.CheckInBackground([&](UpdateStatus status) {
        EXPECT_EQ(std::this_thread::get_id(), mainThread);
        seen.push_back(status);
    });
    EXPECT_EQ(update.CheckStatus, usUnspecified) << "0 while the check runs";
    ASSERT_TRUE(loop.RunUntil([&] { return !seen.empty(); }));
    EXPECT_EQ(seen, std::vector<UpdateStatus>{usUpdateAvailable});
    EXPECT_EQ(update.CheckStatus, usUpdateAvailable);
    EXPECT_FALSE(update.OnChecked) << "the handler is called once";

    // A second run with no handler still updates CheckStatus but calls nothing, so seen keeps its
    // one entry.
    update.CheckInBackground(nullptr);
    ASSERT_TRUE(loop.RunUntil([&] { return update.CheckStatus != usUnspecified; }));
    EXPECT_EQ(seen.size(), 1u);
}

// The reply is delayed 300 ms so the component is destroyed while its check is still running. The
// finishing worker must not call the handler, and the loop runs until no worker is left.
TEST_F(UpdateCheckTest, ACheckEndingAfterTheComponentIsGoneTouchesNothing) {
    test::TestLoop loop;
    ServeFile("Authenticator.zbin", {.Body = "x", .Delay = 300ms});
    bool called = false;
    {
        TKvAutoUpdate shortLived;
        shortLived.ExeName = update.ExeName;
        shortLived.LogFolder = update.LogFolder;
        shortLived.UpdateURL = update.UpdateURL;
        shortLived.Dispatcher = loop.dispatcher;
        shortLived.CheckInBackground([&](UpdateStatus) { called = true; });
    }
    loop.RunUntil([] { return RunningWorkers() == 0; });
    EXPECT_FALSE(called);
}

}  // namespace
}  // namespace ketl
