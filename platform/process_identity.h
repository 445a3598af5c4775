#pragma once
// Which program a process runs, and this process's own command line.

#include <cstdint>
#include <string>
#include <vector>

namespace ketl {

// The program file the process with this id runs, as the system reports it; "" when there is
// no such process, it has ended (a zombie has no program file any more), or it is not ours to
// look at. A program file replaced or removed since the process started carries " (deleted)".
std::string ProcessExecutablePath(int32_t pid);

// True when pid names a live process that runs the file at path (compared after resolving
// links), so an id the system has handed to an unrelated process since is told apart.
bool ProcessRunsFile(int32_t pid, const std::string& path);

// This process's arguments without the program name.
std::vector<std::string> OwnCommandLineArgs();

}  // namespace ketl
