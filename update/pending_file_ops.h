#pragma once
// Replacements and deletions that could not be done now (a file in use, a folder not yet
// empty) wait in the store and are carried out at the next start of the program, before
// anything else. Each is tried once.

#include <string>

#include "storage/kv_registry.h"

namespace ketl {

inline constexpr const char* kPendingFileOpsKeyPath = "Software\\Quorvane\\KvAutoUpdatePending";

// Schedules moving source onto destination (replacing it; the replaced file's permission bits
// stay), or, with an empty destination, deleting source (a file, or a folder once it is empty).
// False when the store refused the record.
bool ScheduleFileOperation(const RegRoot& root, const std::string& source, const std::string& destination);

// Carries out and forgets every scheduled operation in the order they were scheduled. Returns
// how many succeeded. Never throws.
int RunPendingFileOperations(const RegRoot& root);

}  // namespace ketl
