#include "platform/process_hardening.h"

#include <sys/prctl.h>
#include <sys/resource.h>

namespace ketl {

HardeningResult HardenProcess() {
    HardeningResult result;
    const rlimit noCore{0, 0};
    result.CoreDumpsOff = ::setrlimit(RLIMIT_CORE, &noCore) == 0;
    // Not dumpable also means: no core even where the limit is raised again by a privileged
    // helper, no ptrace attach by the same user, /proc/<pid>/mem and environ closed.
    result.NotDumpable = ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
    return result;
}

}  // namespace ketl
