/*
 * Tests the restart phase of an update, the run whose first argument is /KvUpdate or /AdmKvUpdate.
 * RestartPhaseTest gives each test its own store and its own copy of the test program. It stages a
 * changed read-me together with the parameters of the install run, then runs TRestartPhase. Each
 * test then checks the replaced file, the staging store, the install log, the shown messages and
 * the mark file that the restarted program writes. Some tests spawn a real old process to check
 * waiting, forced ending and leaving an unrelated process alone. Elevated second runs become plain
 * child runs through ElevationVerb.
 */
#include "update/restart_phase.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "platform/process_control.h"
#include "update/pending_file_ops.h"
#include "update/staging.h"
#include "update/store_fixture.h"

namespace ketl {
namespace {

using namespace std::chrono_literals;

TEST(RestartCommandLine, FivePositionsAndTheParametersOfTheNewVersion) {
    // The path and the product name contain blanks, so the quoting of the text form is checked;
    // the two numbers fill the third and fourth positions.
    const RestartCommand command{false, "/opt/Ketl Authenticator/Authenticator", 4242, 4243, "Ketl Authenticator"};
    EXPECT_EQ(RestartArguments(command), (std::vector<std::string>{"/KvUpdate", "/opt/Ketl Authenticator/Authenticator",
                                                                   "4242", "4243", "Ketl Authenticator"}));
    // Only the arguments with a blank are quoted in the text form; the switch and the numbers stay
    // bare.
    EXPECT_EQ(RestartCommandLineText(command),
              "/KvUpdate \"/opt/Ketl Authenticator/Authenticator\" 4242 4243 \"Ketl Authenticator\"");
    RestartCommand admin = command;
    admin.Admin = true;
    EXPECT_EQ(RestartArguments(admin)[0], "/AdmKvUpdate");

    EXPECT_EQ(JoinParams({}), "");
    EXPECT_EQ(JoinParams({"--a", "with blank", "x"}), "--a \"with blank\" x");
    EXPECT_TRUE(IsRestartPhaseCommand({"/KvUpdate"}));
    EXPECT_TRUE(IsRestartPhaseCommand({"/AdmKvUpdate", "x"}));
    // The switch must match in case and be the first argument; an empty list is never a restart
    // command.
    EXPECT_FALSE(IsRestartPhaseCommand({"/kvupdate"}));
    EXPECT_FALSE(IsRestartPhaseCommand({"x", "/KvUpdate"}));
    EXPECT_FALSE(IsRestartPhaseCommand({}));
}

class RestartPhaseTest : public test::StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        app = dir / "app/Authenticator";
        std::filesystem::create_directories(dir / "app");
        // Copying the test program gives each test its own executable to replace and restart, and
        // chmod makes the copy startable.
        std::filesystem::copy_file(KETL_TEST_APP, app);
        ::chmod(app.c_str(), 0755);
        // The folder path ends in a slash because file names are appended to it by plain
        // concatenation, as in temp + "KVUreadme.rtf".
        temp = dir / "tmp/Authenticator/";
        mark = dir / "mark.txt";
        // The child processes (the elevated run, the new version) open this store.
        ::setenv("AUTHENTICATOR_STORE", storePath.c_str(), 1);
    }

    // The read-me changed on the server: staged by an install run that had these parameters.
    void StageReadMe(const std::string& destination, bool silent = true) {
        // The old read-me gets mode 0640 so that a later check can show the mode survives the
        // replacement.
        WriteText(destination, "old read-me", 0640);
        // The record holds the program, the temporary folder, the parameters the restarted program
        // gets (one of them with a blank), the silent flag and the log path.
        WriteStagingRecord(root, {app, temp, {"--mark", mark, "with blank"}, silent, dir / "install.log"});
        WriteText(temp + "KVUreadme.rtf", "new read-me");
        WriteStagedFile(root, "KVUreadme.rtf", {temp + "KVUreadme.rtf", destination, 45000});
    }

    RestartPhaseOptions Options() {
        RestartPhaseOptions options;
        options.Root = root;
        options.OwnExe = app;
        // Zero pauses and short timeouts keep the tests fast. ShowMessage collects texts instead
        // of showing them, so tests can compare them.
        options.FirstPause = 0ms;
        options.OldProcessWait = 2000ms;
        options.ForcedEndTimeout = 2000ms;
        options.SettlePause = 0ms;
        options.ShowMessage = [this](RestartMessage, const std::string& text) { messages.push_back(text); };
        return options;
    }

    // Waits for the started version to leave its mark.
    std::string WaitForMark() {
        // Polls up to 500 times, 10 ms apart (about 5 seconds), because the restarted program runs
        // on its own. The last parameter line shows that the mark is complete.
        for (int i = 0; i < 500 && ReadText(mark).find("with blank\n") == std::string::npos; ++i) {
            std::this_thread::sleep_for(10ms);
        }
        return ReadText(mark);
    }

    std::string app, temp, mark;
    std::vector<std::string> messages;
};

TEST_F(RestartPhaseTest, ReplacedFileKeepsItsModeAndAFailedCopyIsRecorded) {
    StageReadMe(dir / "app/ReadMe.rtf");
    TRestartPhase phase(Options());
    phase.UpdateMode = true;
    EXPECT_TRUE(phase.ReplaceStagedFile("KVUreadme.rtf"));
    EXPECT_EQ(ReadText(dir / "app/ReadMe.rtf"), "new read-me");
    // 0640 is the mode given to the old read-me in StageReadMe, so the destination keeps its mode
    // after being replaced.
    EXPECT_EQ(Mode(dir / "app/ReadMe.rtf"), 0640u);

    // A destination whose folder is a file cannot be written, whoever we are.
    WriteText(dir / "plain", "a file");
    WriteStagedFile(root, "KVUbad.rtf", {temp + "KVUreadme.rtf", dir / "plain/ReadMe.rtf", 45000});
    EXPECT_FALSE(phase.ReplaceStagedFile("KVUbad.rtf"));
    // The staging entry is found under the staged-files key path joined with a backslash to the
    // entry name.
    const std::string key = std::string(kStagedFilesKeyPath) + "\\KVUbad.rtf";
    EXPECT_FALSE(ReadRegString(root, key, "Error", "").empty());
    // A failed plain copy records an Error value and is not scheduled for the next start.
    EXPECT_FALSE(RegValueExists(root, key, "PendingReboot"));
    // An entry that was never staged is a failure too.
    EXPECT_FALSE(phase.ReplaceStagedFile("KVUmissing"));

    // The elevated run leaves it for the next start and counts it as handled.
    TRestartPhase admin(Options());
    admin.AdminMode = true;
    // The same unwritable destination counts as success in admin mode and is marked PendingReboot
    // = 1.
    EXPECT_TRUE(admin.ReplaceStagedFile("KVUbad.rtf"));
    EXPECT_TRUE(admin.RebootPending);
    EXPECT_EQ(ReadRegInteger(root, key, "PendingReboot", 0), 1);
}

TEST_F(RestartPhaseTest, OnlyTheReadMeChanged_WaitsForTheOldProgramReplacesAndStartsItAgain) {
    const auto old = SpawnProcess(app, {"--wait", "1000"}, "");
    ASSERT_TRUE(old);
    std::this_thread::sleep_for(300ms);  // its own start-up clears earlier staging
    StageReadMe(dir / "app/ReadMe.rtf");
    TRestartPhase phase(Options());
    const auto started = std::chrono::steady_clock::now();
    // The old program's id fills both number positions; Run returns 0 when the update went
    // through.
    EXPECT_EQ(phase.Run({"/KvUpdate", app, std::to_string(*old), std::to_string(*old), "Ketl Authenticator"}), 0);
    // The elapsed time shows that Run waited for the old program instead of replacing the file
    // while it ran.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 300ms);  // it waited
    // A 0 ms wait only checks that the old process has already ended.
    EXPECT_TRUE(WaitForProcess(*old, 0ms));
    EXPECT_EQ(ReadText(dir / "app/ReadMe.rtf"), "new read-me");
    EXPECT_TRUE(StagingIsClear(root));
    EXPECT_FALSE(Exists(temp));
    // Started with the installing program's parameters, the one with a blank kept whole.
    EXPECT_EQ(WaitForMark(), "1 " + app + " 3\n--mark\n" + mark + "\nwith blank\n");
    EXPECT_EQ(RunPendingFileOperations(root), 0);  // nothing scheduled for deletion
    const std::string log = ReadText(dir / "install.log");
    // The log lines are joined with CRLF.
    EXPECT_NE(log.find("Updated\r\nUpdate appears to have installed correctly.\r\nStart New Version\r\n"),
              std::string::npos)
        << log;
    // A silent update shows no messages.
    EXPECT_TRUE(messages.empty());
}

TEST_F(RestartPhaseTest, RunFromTheTemporaryCopyTheCopyIsDeletedAtTheNextStart) {
    StageReadMe(dir / "app/ReadMe.rtf");
    const std::string copy = dir / "KVUcopy";
    std::filesystem::copy_file(app, copy);
    RestartPhaseOptions options = Options();
    // The restart phase runs from a copy and not from the installed program, so the copy is left
    // behind to be deleted.
    options.OwnExe = copy;
    TRestartPhase phase(options);
    EXPECT_EQ(phase.Run({"/KvUpdate", app, "0", "0", "Ketl Authenticator"}), 0);
    // The new version's ordinary start carries out the deletion left for it.
    EXPECT_EQ(WaitForMark().substr(0, 2), "1 ");
    // Polls for about a second because the deletion happens inside the started program.
    for (int i = 0; i < 100 && Exists(copy); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(Exists(copy));
}

TEST_F(RestartPhaseTest, AnOldProgramThatStaysIsEndedByForce) {
    const auto old = SpawnProcess(app, {"--wait", "60000"}, "");
    ASSERT_TRUE(old);
    std::this_thread::sleep_for(300ms);
    StageReadMe(dir / "app/ReadMe.rtf");
    RestartPhaseOptions options = Options();
    // A 200 ms wait is far shorter than the old program's 60 seconds, so it must be ended by
    // force.
    options.OldProcessWait = 200ms;
    TRestartPhase phase(options);
    EXPECT_EQ(phase.Run({"/KvUpdate", app, std::to_string(*old), std::to_string(*old), "Ketl Authenticator"}), 0);
    EXPECT_TRUE(WaitForProcess(*old, 0ms));
    EXPECT_EQ(ReadText(dir / "app/ReadMe.rtf"), "new read-me");
}

TEST_F(RestartPhaseTest, AnIdNowUsedByAnotherProgramIsLeftAlone) {
    StageReadMe(dir / "app/ReadMe.rtf");
    // An unrelated sleep process holds the passed id, so the run must leave it running while it
    // still replaces the file.
    const auto other = SpawnProcess("/bin/sleep", {"30"}, "");
    ASSERT_TRUE(other);
    TRestartPhase phase(Options());
    EXPECT_EQ(phase.Run({"/KvUpdate", app, std::to_string(*other), std::to_string(*other), "Ketl Authenticator"}), 0);
    EXPECT_TRUE(ProcessRunning(*other));
    EXPECT_EQ(ReadText(dir / "app/ReadMe.rtf"), "new read-me");
    KillProcess(*other);
    WaitForProcess(*other, 2000ms);
}

TEST_F(RestartPhaseTest, ElevatedCopyFailingLeavesTheReplacementForTheNextStart) {
    WriteText(dir / "plain", "a file");
    // Not silent, so the messages in this run are shown.
    StageReadMe(dir / "app/ReadMe.rtf", false);
    // Restaging the same entry with a destination under a plain file makes the plain copy fail,
    // which forces the elevated second run.
    WriteStagedFile(root, "KVUreadme.rtf", {temp + "KVUreadme.rtf", dir / "plain/ReadMe.rtf", 45000});
    RestartPhaseOptions options = Options();
    options.ElevationVerb = "open";  // the second run as a plain child: no password prompt in tests
    TRestartPhase phase(options);
    EXPECT_EQ(phase.Run({"/KvUpdate", app, "0", "0", "Ketl Authenticator"}), 0);
    EXPECT_TRUE(phase.RebootPending);
    EXPECT_EQ(messages, (std::vector<std::string>{"Ketl Authenticator will be updated after you restart your computer."}));
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(Exists(mark));  // the new version is not started
    ClearStaging(root);
    // Even after ClearStaging the staged temporary file remains on disk.
    EXPECT_TRUE(Exists(temp + "KVUreadme.rtf"));  // kept for the replacement at the next start
    const std::string log = ReadText(dir / "install.log");
    EXPECT_NE(log.find("New version requires reboot; will not be launched"), std::string::npos) << log;
}

TEST_F(RestartPhaseTest, DeclinedElevationStartsTheOldVersionAgain) {
    WriteText(dir / "plain", "a file");
    StageReadMe(dir / "app/ReadMe.rtf", false);
    WriteStagedFile(root, "KVUreadme.rtf", {temp + "KVUreadme.rtf", dir / "plain/ReadMe.rtf", 45000});
    RestartPhaseOptions options = Options();
    options.ElevationVerb = "no such verb";  // refused as a declined elevation is
    TRestartPhase phase(options);
    EXPECT_EQ(phase.Run({"/KvUpdate", app, "0", "0", "Ketl Authenticator"}), 0);
    // A declined elevation shows the failure message, and the old version is started again, as the
    // "1 " prefix of the mark shows.
    EXPECT_EQ(messages, (std::vector<std::string>{"Ketl Authenticator could not be updated."}));
    EXPECT_EQ(WaitForMark().substr(0, 2), "1 ");
    EXPECT_NE(ReadText(dir / "install.log").find("One or more issues prevent the update from being complete."),
              std::string::npos);
}

TEST_F(RestartPhaseTest, AnElevatedRunReportsThroughItsExitCode) {
    StageReadMe(dir / "app/ReadMe.rtf");
    TRestartPhase replaced(Options());
    // An elevated run starts no program; it reports a replaced file through its exit code.
    EXPECT_EQ(replaced.Run({"/AdmKvUpdate", app, "0", "0", "Ketl Authenticator"}), kAdminExitReplaced);
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(Exists(mark));  // only the first run starts the new version

    WriteText(dir / "plain", "a file");
    StageReadMe(dir / "app/ReadMe.rtf");
    WriteStagedFile(root, "KVUreadme.rtf", {temp + "KVUreadme.rtf", dir / "plain/ReadMe.rtf", 45000});
    TRestartPhase delayed(Options());
    // The unwritable destination makes the elevated run defer the file, which it reports with
    // kAdminExitAtNextStart.
    EXPECT_EQ(delayed.Run({"/AdmKvUpdate", app, "0", "0", "Ketl Authenticator"}), kAdminExitAtNextStart);
}

}  // namespace
}  // namespace ketl
