#pragma once
// How long this process has been running, for start-up measurements.

namespace ketl {

// Milliseconds since the kernel started the process (exec, loading of libraries included);
// the kernel keeps the start in clock ticks, so this is good to about 10 ms. -1 when unknown.
double MillisecondsSinceProcessStart();

}  // namespace ketl
