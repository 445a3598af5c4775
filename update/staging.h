#pragma once
// The staging of an update in the store: what the install phase leaves for the restart phase
// (the installing program's parameters, its temporary folder and log, and one record per
// downloaded file), and ClearStaging, which removes whatever an earlier run left behind.

#include <string>
#include <vector>

#include "storage/kv_registry.h"

namespace ketl {

inline constexpr const char* kStagingKeyPath = "Software\\Quorvane\\KvAutoUpdate";
inline constexpr const char* kStagedFilesKeyPath = "Software\\Quorvane\\KvAutoUpdate\\Files";

// What the install phase writes before it downloads.
struct StagingRecord {
    std::string AppName;   // the executable that staged the update
    std::string TempPath;  // the temporary folder, with its trailing "/"
    std::vector<std::string> Params;  // the installing process's parameters
    bool Silent = false;
    std::string LogFile;   // the install log
};
// Throws ERegistryException (or the store's errors) when the store refuses.
void WriteStagingRecord(const RegRoot& root, const StagingRecord& record);

// One downloaded file waiting for the restart phase, under Files\<name of the temporary file>.
struct StagedFile {
    std::string TempFile;
    std::string DestFile;
    double FileDate = 0;  // the server's Last-Modified (UTC date-time)
};
void WriteStagedFile(const RegRoot& root, const std::string& keyName, const StagedFile& file);

// The names of the staged files' keys in the store's order. This store cannot remove a key,
// so ClearStaging empties a file's key instead; an emptied key (no "TempFile") is not listed.
std::vector<std::string> StagedFileKeys(const RegRoot& root);

// The private folder of an update's downloads: the temporary folder + the executable's file
// name without its extension + "/".
std::string StagingFolder(const std::string& tempFolder, const std::string& exePath);
// A fresh temporary name in folder for a file bound for destination: "KVU" + 16 random letters
// and digits + the destination's extension (its dot included). Only the name, no folder.
std::string DrawStagedFileName(const std::string& folder, const std::string& destination);

// Removes the parameters and the temporary folder of an earlier run (the log path stays),
// deletes each staged file that does not wait for the next start and forgets every file
// record. What cannot be deleted now is scheduled for the next start. Never throws.
void ClearStaging(const RegRoot& root);

// True when no staging is left: no parameters, no temporary folder and no staged file.
bool StagingIsClear(const RegRoot& root);

}  // namespace ketl
