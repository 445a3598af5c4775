/*
 * Checks the update staging record kept in a real store: what the install phase writes, what
 * ClearStaging removes, how a file held for the next start is replaced then, and the form of
 * temporary names. Each test starts from StoreFixture's fresh store and private folder. Stage
 * writes the record and two staged files the way the restart phase expects to find them.
 */
#include "update/staging.h"

#include <gtest/gtest.h>

#include <cstring>
#include <regex>

#include "update/pending_file_ops.h"
#include "update/store_fixture.h"

namespace ketl {
namespace {

// Stage sets temp, so it must run before any check that uses that member.
class StagingTest : public test::StoreFixture {
protected:
    // An update as the install phase leaves it: two parameters, the folder and two files.
    void Stage() {
        temp = dir / "tmp/Authenticator/";
        // The fields are target, temp folder, parameters, silent flag and log file; the first test
        // reads them back as ParamCount 2, Param2 "b c" and Silent 1.
        WriteStagingRecord(root, {dir / "app/Authenticator", temp, {"--a", "b c"}, true, dir / "install.log"});
        WriteText(temp + "KVU1.rtf", "new read-me");
        WriteText(temp + "KVU2", "new program");
        // Each staged file is keyed by its temporary name and holds source, destination and a date
        // kept as a double.
        WriteStagedFile(root, "KVU1.rtf", {temp + "KVU1.rtf", dir / "app/ReadMe.rtf", 45000.5});
        WriteStagedFile(root, "KVU2", {temp + "KVU2", dir / "app/Authenticator", 45000.25});
    }
    std::string temp;
};

TEST_F(StagingTest, RecordHoldsTheValuesTheRestartPhaseReads) {
    Stage();
    const std::string key = kStagingKeyPath;
    EXPECT_EQ(ReadRegInteger(root, key, "ParamCount", -1), 2);
    EXPECT_EQ(ReadRegString(root, key, "Param2", ""), "b c");
    EXPECT_EQ(ReadRegInteger(root, key, "Silent", -1), 1);
    EXPECT_EQ(ReadRegString(root, key, "TempPath", ""), temp);
    // FileDate is the raw 8 bytes of a double, so memcpy restores it; 45000.5 is exact in binary,
    // so the equality check is safe.
    const std::string date = ReadRegBinary(root, std::string(kStagedFilesKeyPath) + "\\KVU1.rtf", "FileDate", "");
    ASSERT_EQ(date.size(), 8u);
    double value = 0;
    std::memcpy(&value, date.data(), 8);
    EXPECT_EQ(value, 45000.5);
    EXPECT_EQ(StagedFileKeys(root), (std::vector<std::string>{"KVU1.rtf", "KVU2"}));
    EXPECT_FALSE(StagingIsClear(root));
}

TEST_F(StagingTest, ClearStagingRemovesFilesFolderAndParametersButKeepsTheLogPath) {
    Stage();
    // Clearing must drop the files, the folder and the parameters but leave LogFile for the
    // restart phase to write to.
    ClearStaging(root);
    EXPECT_TRUE(StagingIsClear(root));
    EXPECT_FALSE(Exists(temp + "KVU1.rtf"));
    EXPECT_FALSE(Exists(temp));
    EXPECT_FALSE(RegValueExists(root, kStagingKeyPath, "Param1"));
    EXPECT_EQ(ReadRegString(root, kStagingKeyPath, "LogFile", ""), dir / "install.log");
    // Nothing left for the next start.
    EXPECT_EQ(RunPendingFileOperations(root), 0);
    // Repeating the call on an already clear record must not fail or recreate anything.
    ClearStaging(root);  // a second run finds nothing and does nothing
    EXPECT_TRUE(StagingIsClear(root));
}

TEST_F(StagingTest, AFileWaitingForTheNextStartIsKeptAndTheFolderRemovedThen) {
    Stage();
    // Marking KVU2 PendingReboot and scheduling its move makes ClearStaging keep that file on
    // disk.
    WriteRegInteger(root, std::string(kStagedFilesKeyPath) + "\\KVU2", "PendingReboot", 1);
    ScheduleFileOperation(root, temp + "KVU2", dir / "app/Authenticator");
    ClearStaging(root);
    EXPECT_TRUE(StagingIsClear(root));
    EXPECT_TRUE(Exists(temp + "KVU2"));
    EXPECT_FALSE(Exists(temp + "KVU1.rtf"));
    ASSERT_TRUE(Exists(temp));  // not empty yet: its removal waits too

    std::filesystem::create_directories(dir / "app");
    WriteText(dir / "app/Authenticator", "old program", 0751);
    // 2 counts the scheduled move plus the folder's removal; the test scheduled only the move, so
    // ClearStaging queued the removal because KVU2 still kept the folder non-empty.
    EXPECT_EQ(RunPendingFileOperations(root), 2);
    EXPECT_EQ(ReadText(dir / "app/Authenticator"), "new program");
    // The replaced file keeps the old file's 0751 mode, not the staged file's 0600.
    EXPECT_EQ(Mode(dir / "app/Authenticator"), 0751u);
    EXPECT_FALSE(Exists(temp));
    EXPECT_EQ(RunPendingFileOperations(root), 0);  // each is tried once
}

TEST_F(StagingTest, TemporaryNamesAndFolder) {
    // The folder is the temp root plus the program name without its extension, ending in "/".
    EXPECT_EQ(StagingFolder("/tmp/u/", "/opt/app/Authenticator.bin"), "/tmp/u/Authenticator/");
    EXPECT_EQ(StagingFolder("/tmp/u/", "/opt/app/Authenticator"), "/tmp/u/Authenticator/");
    const std::regex withExtension("KVU[A-Za-z0-9]{16}\\.rtf");
    const std::regex without("KVU[A-Za-z0-9]{16}");
    const std::string name = DrawStagedFileName(dir.Path() + "/", "/opt/app/ReadMe.rtf");
    EXPECT_TRUE(std::regex_match(name, withExtension)) << name;
    // Names are "KVU" plus 16 letters or digits, keeping ".rtf"; a dot-first name such as
    // ".hidden" gets no extension, and two draws for the same path differ.
    EXPECT_TRUE(std::regex_match(DrawStagedFileName(dir.Path() + "/", "/opt/app/Authenticator"), without));
    EXPECT_TRUE(std::regex_match(DrawStagedFileName(dir.Path() + "/", "/opt/app/.hidden"), without));
    EXPECT_NE(DrawStagedFileName(dir.Path() + "/", "x.rtf"), DrawStagedFileName(dir.Path() + "/", "x.rtf"));
}

}  // namespace
}  // namespace ketl
