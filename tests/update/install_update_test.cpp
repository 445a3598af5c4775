/*
 * End-to-end tests of TKvAutoUpdate::InstallUpdate against a TestServer that publishes signed zlib
 * files. The fixture builds an app folder holding a shell script as the "program", which writes
 * how it was started to ran.txt. It points TMPDIR at a private folder and swaps the process-ending
 * and message-box hooks for recorders. Each test then checks the staging store, the log, the
 * recorded calls and ran.txt. Cases cover nothing new, only the read-me changed, the program
 * changed, downloads that fail their checks, and builds that may not install.
 */
#include "update/kv_auto_update.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <zlib.h>

#include <thread>

#include "net/http_session.h"
#include "otp/datetime.h"
#include "update/release_signature.h"
#include "update/staging.h"
#include "update/store_fixture.h"
#include "testing/test_server.h"

namespace ketl {
namespace {

using namespace std::chrono_literals;
using test::TestReply;
using test::TestServer;

// Installed files carry this time. Files republished at kLocalTime + 60 count as new, while the
// read-me at kLocalTime + 2 with the same text still counts as up to date.
constexpr time_t kLocalTime = 1'700'000'000;

// A plain zlib stream; published files and their signatures use these bytes.
std::string Compress(const std::string& bytes) {
    uLongf size = compressBound(bytes.size());
    std::string out(size, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size());
    out.resize(size);
    return out;
}

// A zlib stream of size zero bytes, made piece by piece.
std::string Bomb(size_t size) {
    // Feeds 1 MiB blocks of zeros and finishes on the block that reaches size, so size is rounded
    // up to whole MiB: 300 << 20 takes 300 blocks. The inner loop drains output until deflate
    // leaves room in the buffer.
    z_stream z{};
    deflateInit(&z, Z_BEST_COMPRESSION);
    const std::string zeros(1 << 20, '\0');
    std::string out;
    char buffer[1 << 16];
    for (size_t done = 0; done < size; done += zeros.size()) {
        const bool last = done + zeros.size() >= size;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
        z.avail_in = static_cast<uInt>(zeros.size());
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer);
            z.avail_out = sizeof buffer;
            deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            out.append(buffer, sizeof buffer - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    return out;
}

class InstallUpdateTest : public test::StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        // Closing first and reopening gives each test a fresh HTTP session.
        CloseHttpSession();
        ASSERT_TRUE(OpenHttpSession());
        // The server must run before its Url is read for UpdateURL below.
        ASSERT_TRUE(server.Start());
        GenerateEd25519Key(privateKey, publicKey);
        exe = dir / "app/Authenticator";
        // The installed "program" only notes how it was started.
        WriteText(exe, "#!/bin/sh\necho \"$0 $*\" > '" + (dir / "ran.txt") + "'\n", 0755);
        WriteText(dir / "app/ReadMe.rtf", "old read-me");
        SetTime(exe, kLocalTime);
        SetTime(dir / "app/ReadMe.rtf", kLocalTime);
        std::filesystem::create_directories(dir / "logs");
        ::setenv("TMPDIR", (dir / "tmp").c_str(), 1);
        std::filesystem::create_directories(dir / "tmp");
        ::chmod((dir / "tmp").c_str(), 0700);

        update.ExeName = exe;
        update.UpdateURL = server.Url("/u/Authenticator.zbin");
        update.AuxFiles = {"ReadMe.rtf=ReadMe.rtf.zcomp"};
        update.LogFolder = dir / "logs/";
        update.StagingRoot = root;
        update.Availability = InstallAvailability::Enabled;
        update.ReleasePublicKey = publicKey;
        update.CommandLineParams = {"--x", "a b"};
        update.DownloadSettleMs = 0;
        // The hooks record calls instead of ending the test process or showing dialogs.
        update.Hooks.EndProcess = [this](int code) { ended.push_back(code); };
        update.Hooks.ErrorBox = [this](const std::string& text) { boxes.push_back(text); };
        update.Hooks.WarningBox = update.Hooks.ErrorBox;
        update.Hooks.ShowProgress = [this] { progressShown = true; };
        update.Hooks.CloseProgress = [this] { progressShown = false; };
        // The baseline publishes both files with the installed content and dates, so nothing is
        // new until a test publishes again.
        Publish("Authenticator.zbin", exeContent, kLocalTime);
        Publish("ReadMe.rtf.zcomp", "old read-me", kLocalTime + 2);
    }
    void TearDown() override {
        server.Stop();
        ::unsetenv("TMPDIR");
    }

    static void SetTime(const std::string& path, time_t t) {
        const timespec times[2] = {{t, 0}, {t, 0}};
        ::utimensat(AT_FDCWD, path.c_str(), times, 0);
    }
    // Serves the file as a signed zlib stream dated t.
    void Publish(const std::string& remote, const std::string& content, time_t t) {
        // The signature covers the compressed bytes as served, not the unpacked content.
        const std::string packed = Compress(content);
        server.Serve("/u/" + remote,
                     {.Body = packed, .Headers = {{"Last-Modified", TestServer::HttpDate(t)}}});
        server.Serve("/u/" + remote + ".sig", {.Body = FormatSignatureFile(SignEd25519(privateKey, packed))});
    }
    std::string Log() const { return ReadText(update.InstallLogPath()); }
    std::string Ran() {
        // Polls up to 300 × 10 ms for ran.txt, then waits 20 ms more so the script can finish
        // writing.
        for (int i = 0; i < 300 && !Exists(dir / "ran.txt"); ++i) std::this_thread::sleep_for(10ms);
        std::this_thread::sleep_for(20ms);
        return ReadText(dir / "ran.txt");
    }

    TestServer server;
    std::string privateKey, publicKey, exe;
    // The baseline program writes to /dev/null, so it leaves no ran.txt even if started.
    std::string exeContent = "#!/bin/sh\necho \"new $0 $*\" > '" + std::string("/dev/null") + "'\n";
    TKvAutoUpdate update;
    std::vector<int> ended;
    std::vector<std::string> boxes;
    bool progressShown = false;
};

TEST_F(InstallUpdateTest, NothingNewStagesNothingAndStartsNothing) {
    EXPECT_FALSE(update.InstallUpdate(false));
    EXPECT_TRUE(StagingIsClear(root));
    EXPECT_TRUE(ended.empty());
    EXPECT_FALSE(progressShown);
    EXPECT_FALSE(Exists(dir / "ran.txt"));
    // The up-to-date line names both the remote file and its local path.
    EXPECT_NE(Log().find("ReadMe.rtf.zcomp (" + dir / "app/ReadMe.rtf" + ") ... is up to date\r\n"),
              std::string::npos)
        << Log();
}

TEST_F(InstallUpdateTest, OnlyTheReadMeChanged_TheInstalledProgramRunsTheRestartPhase) {
    Publish("ReadMe.rtf.zcomp", "new read-me", kLocalTime + 60);
    EXPECT_TRUE(update.InstallUpdate(false));
    EXPECT_EQ(ended, std::vector<int>{0});
    // The installed program is started with /KvUpdate, its own path, this process id twice and the
    // application name.
    EXPECT_EQ(Ran(), exe + " /KvUpdate " + exe + " " + std::to_string(::getpid()) + " " +
                         std::to_string(::getpid()) + " Ketl Authenticator\n");
    const auto keys = StagedFileKeys(root);
    ASSERT_EQ(keys.size(), 1u);
    const std::string key = std::string(kStagedFilesKeyPath) + "\\" + keys[0];
    // The staged copy's TempFile must hold the new content with mode 0600, and DestFile names the
    // installed read-me.
    const std::string staged = ReadRegString(root, key, "TempFile", "");
    EXPECT_EQ(ReadText(staged), "new read-me");
    EXPECT_EQ(Mode(staged), 0600u);
    EXPECT_EQ(ReadRegString(root, key, "DestFile", ""), dir / "app/ReadMe.rtf");
    // Both command-line parameters are stored. "a b" is Param2, so numbering starts at 1 and the
    // space survives.
    EXPECT_EQ(ReadRegInteger(root, kStagingKeyPath, "ParamCount", 0), 2);
    EXPECT_EQ(ReadRegString(root, kStagingKeyPath, "Param2", ""), "a b");
    EXPECT_EQ(ReadRegString(root, kStagingKeyPath, "LogFile", ""), update.InstallLogPath());
    EXPECT_NE(Log().find("Files to update: 1\r\n"), std::string::npos);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(InstallUpdateTest, TheProgramChanged_TheRestartPhaseRunsFromTheExecutableStagedCopy) {
    Publish("Authenticator.zbin", "#!/bin/sh\necho \"new $0 $*\" > '" + (dir / "ran.txt") + "'\n", kLocalTime + 60);
    update.ForcedTerminate = false;
    bool closed = false;
    // Without forced termination, the update asks the main window to close instead of calling
    // EndProcess.
    update.Hooks.CloseMainWindow = [&closed] { return closed = true; };
    EXPECT_TRUE(update.InstallUpdate(true));
    EXPECT_TRUE(closed);
    EXPECT_TRUE(ended.empty());  // the window closes; the program ends normally
    const std::string ran = Ran();
    ASSERT_EQ(ran.substr(0, 4), "new ") << ran;
    // The path the new script was started from lies between "new " and the next space: the
    // executable's staged copy.
    const std::string copy = ran.substr(4, ran.find(' ', 4) - 4);
    EXPECT_EQ(copy.find(dir / "tmp/"), 0u) << copy;
    EXPECT_EQ(Mode(copy), 0700u);
    EXPECT_NE(ran.find(" /KvUpdate " + exe + " "), std::string::npos);
}

TEST_F(InstallUpdateTest, ADownloadThatFailsItsChecksStagesNothingAndStartsNothing) {
    // Built once and shared, since all cases run in one test.
    const std::string packedBomb = Bomb(size_t{300} << 20);  // past the 256 MiB bound
    struct Case {
        const char* name;
        std::function<void()> serve;
        const char* logged;
    } cases[] = {
        {"altered signature",
         [&] {
             Publish("ReadMe.rtf.zcomp", "new read-me", kLocalTime + 60);
             std::string sig = SignEd25519(privateKey, Compress("new read-me"));
             // Flips one bit in the signature's first byte, so it no longer matches the file.
             sig[0] ^= 1;
             server.Serve("/u/ReadMe.rtf.zcomp.sig", {.Body = FormatSignatureFile(sig)});
         },
         "Signature check failed for ReadMe.rtf.zcomp: the signature does not match"},
        {"missing signature",
         [&] {
             Publish("ReadMe.rtf.zcomp", "new read-me", kLocalTime + 60);
             server.Serve("/u/ReadMe.rtf.zcomp.sig", {.Status = 404, .Body = "gone"});
         },
         "Signature check failed for ReadMe.rtf.zcomp: no signature: HTTP 404"},
        {"signed by another key",
         [&] {
             std::string otherPrivate, otherPublic;
             GenerateEd25519Key(otherPrivate, otherPublic);
             // Publishes with a key the update does not hold, then swaps back so later cases sign
             // with the right one.
             privateKey.swap(otherPrivate);
             Publish("ReadMe.rtf.zcomp", "new read-me", kLocalTime + 60);
             privateKey.swap(otherPrivate);
         },
         "the signature does not match"},
        {"stream cut off",
         [&] {
             Publish("ReadMe.rtf.zcomp", "new read-me", kLocalTime + 60);
             // A 1-byte body with 1000 bytes announced: the server closes the connection 999 bytes
             // short.
             server.Serve("/u/ReadMe.rtf.zcomp", {.Body = "x", .Headers = {{"Last-Modified", TestServer::HttpDate(kLocalTime + 60)}},
                                                  .AnnouncedLength = 1000});
         },
         "Error HTTP 200"},
        {"zlib bomb, signed",
         [&] {
             // The bomb is signed correctly, so only the unpacked-size bound can reject it.
             server.Serve("/u/ReadMe.rtf.zcomp",
                          {.Body = packedBomb, .Headers = {{"Last-Modified", TestServer::HttpDate(kLocalTime + 60)}}});
             server.Serve("/u/ReadMe.rtf.zcomp.sig", {.Body = FormatSignatureFile(SignEd25519(privateKey, packedBomb))});
         },
         "Error: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with empty staging and replaces the routes it needs.
        ClearStaging(root);
        c.serve();
        EXPECT_FALSE(update.InstallUpdate(true));
        EXPECT_TRUE(StagedFileKeys(root).empty());
        EXPECT_TRUE(ended.empty());
        EXPECT_FALSE(progressShown);
        EXPECT_NE(Log().find(c.logged), std::string::npos) << Log();
        EXPECT_EQ(ReadText(dir / "app/ReadMe.rtf"), "old read-me");
    }
    // After all cases, waits 100 ms to show that no program was started.
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(Exists(dir / "ran.txt"));
}

TEST_F(InstallUpdateTest, ABuildThatMayNotInstallSaysSoAndTouchesNothing) {
    Publish("ReadMe.rtf.zcomp", "new read-me", kLocalTime + 60);
    struct Case {
        InstallAvailability availability;
        std::string key;
        const char* told;
    } cases[] = {
        {InstallAvailability::PackageManaged, publicKey, "through the system's package updates"},
        {InstallAvailability::NoReleaseKey, publicKey, "carries no release key"},
        {InstallAvailability::Enabled, "", "carries no release key"},
    };
    for (const Case& c : cases) {
        boxes.clear();
        update.Availability = c.availability;
        update.ReleasePublicKey = c.key;
        EXPECT_FALSE(update.InstallUpdate(false)) << c.told;
        ASSERT_EQ(boxes.size(), 1u) << c.told;
        EXPECT_NE(boxes[0].find(c.told), std::string::npos) << boxes[0];
        EXPECT_TRUE(StagingIsClear(root)) << c.told;
        // No request for the read-me shows that the refusal comes before any download.
        EXPECT_EQ(server.RequestCount("/u/ReadMe.rtf.zcomp"), 0u) << c.told;
    }
}

}  // namespace
}  // namespace ketl
