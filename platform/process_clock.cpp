/*
 * Reads this process's start time from /proc/self/stat and subtracts it from the boot-time clock.
 * Both count from system boot: the start as field 22 in clock ticks, CLOCK_BOOTTIME in seconds and
 * nanoseconds. Example: a start of 12345 ticks at 100 ticks per second is 123450 ms; with the
 * clock at 130000 ms the result is 6550 ms.
 */
#include "platform/process_clock.h"

#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace ketl {

double MillisecondsSinceProcessStart() {
    std::ifstream in("/proc/self/stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name (field 2) is in parentheses and may hold blanks; count from after it.
    const auto close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    unsigned long long startTicks = 0;
    // The fields after the parenthesis are numbered from 3. A file with fewer than 22 fields
    // leaves startTicks at 0, which then counts as unknown.
    for (int n = 3; n <= 22 && fields >> field; ++n) {
        if (n == 22) startTicks = std::strtoull(field.c_str(), nullptr, 10);
    }
    const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    timespec now{};
    if (startTicks == 0 || ticksPerSecond <= 0 || ::clock_gettime(CLOCK_BOOTTIME, &now) != 0) return -1;
    const double nowMs = static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
    return nowMs - static_cast<double>(startTicks) * 1000.0 / static_cast<double>(ticksPerSecond);
}

}  // namespace ketl
