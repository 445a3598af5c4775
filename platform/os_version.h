#pragma once
// The one-byte code of the running Windows release, used to pick the key-derivation hash.
// Codes 0..24 name Windows releases; 25 is "any other", which is what every non-Windows
// system answers.

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace ketl {

inline constexpr uint8_t kOtherWindowsVersion = 25;

// What the version probe of a Windows system reports.
struct WindowsVersionInfo {
    bool ntFamily = true;          // false: the Windows 95 family
    uint32_t major = 0;
    uint32_t minor = 0;
    uint16_t suiteMask = 0;        // 0x0200: personal (home) edition
    uint8_t productType = 1;       // 1: workstation; anything else: server
    int serverR2 = 0;              // the SM_SERVERR2 metric (5.2 only)
    std::string kernelFileVersion; // file version of the kernel library (6.3 only)
};

// The release code for a version report (the 0..25 table).
uint8_t WindowsVersionCode(const WindowsVersionInfo& info);

// A code computed by a probe on first use and kept; the probe runs at most once, also when
// several threads ask at the same time.
class CachedVersionCode {
public:
    using Probe = std::function<uint8_t()>;
    explicit CachedVersionCode(Probe probe);
    uint8_t Get();

private:
    Probe probe_;
    std::once_flag once_;
    uint8_t code_ = kOtherWindowsVersion;
};

// Asks the platform for its release code (no caching): 25 on this system.
uint8_t ProbeWindowsVersion();

// The process-wide cached code: ProbeWindowsVersion once per run.
uint8_t WindowsVersion();

}  // namespace ketl
