/*
 * Keeps one OS error code per thread, so a failure on one thread never overwrites what another
 * thread reads back.
 */
#include "platform/last_error.h"

#include <cerrno>

namespace ketl {

namespace {
thread_local int32_t lastOsError = 0;
}

void SetLastOsError(int32_t code) {
    lastOsError = code;
}

int32_t LastOsError() {
    return lastOsError;
}

void SetLastOsErrorFromErrno() {
    lastOsError = errno;
}

}  // namespace ketl
