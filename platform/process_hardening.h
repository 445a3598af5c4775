#pragma once
// Keeps the secrets in this process's memory out of core files and away from other processes
// of the same user: no core dumps, and no attaching with a debugger (ptrace).

namespace ketl {

struct HardeningResult {
    bool CoreDumpsOff = false;  // the core file size limit is 0
    bool NotDumpable = false;   // the process is marked not dumpable
};

// Call first thing in main(), before any secret is read. Each step is tried even when the
// other fails.
HardeningResult HardenProcess();

}  // namespace ketl
