/*
 * Reads the effective user's login name from the password database and the host name cut to
 * fifteen bytes. Each returns an empty string on failure and stores the OS error.
 */
#include "platform/identity.h"

#include <cerrno>
#include <pwd.h>
#include <unistd.h>
#include <vector>

#include "platform/last_error.h"

namespace ketl {

namespace {
constexpr size_t kComputerNameMax = 15;
}

std::string LoginName() {
    long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    // If sysconf gives no size hint (-1), the buffer starts at 1024 bytes.
    std::vector<char> buffer(suggested > 0 ? static_cast<size_t>(suggested) : 1024);
    for (;;) {
        passwd entry{};
        passwd* found = nullptr;
        const int rc = getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found);
        // On ERANGE the buffer doubles until it reaches 1 MiB; an ERANGE at that size is reported
        // as an error.
        if (rc == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (rc != 0 || found == nullptr || found->pw_name == nullptr) {
            // No entry for our uid leaves rc at 0: report it as "no such entry".
            SetLastOsError(rc != 0 ? rc : ENOENT);
            return {};
        }
        return found->pw_name;
    }
}

std::string ComputerName() {
    char buffer[256] = {};
    // The buffer starts zeroed and its last byte is never written, so the name stays terminated
    // even if it is truncated.
    if (gethostname(buffer, sizeof buffer - 1) != 0) {
        SetLastOsErrorFromErrno();
        return {};
    }
    std::string name(buffer);
    // For example, an 18-byte name such as "workstation-laptop" becomes "workstation-lap".
    if (name.size() > kComputerNameMax) {
        name.resize(kComputerNameMax);
    }
    return name;
}

}  // namespace ketl
