#pragma once
// The calling thread's last OS error code. OS wrappers store errno here when they fail; the
// HTTP layer stores its transport codes (12001-12156) here. Error texts read it back.

#include <cstdint>

namespace ketl {

void SetLastOsError(int32_t code);
int32_t LastOsError();
// Stores the current errno.
void SetLastOsErrorFromErrno();

}  // namespace ketl
