/*
 * Turns a Windows version report into the one-byte release code, and caches a probed code for the
 * process. WindowsVersionCode checks the 9x family first, then matches the major and minor pair,
 * and for most releases splits by edition through ByEdition. CachedVersionCode runs its probe once
 * under std::call_once and returns the stored code on every later call. WindowsVersion keeps a
 * single such cache, in a function-local static, around ProbeWindowsVersion; that probe always
 * answers 25 on this system, so WindowsVersion does too.
 */
#include "platform/os_version.h"

#include <utility>

namespace ketl {

namespace {

constexpr uint16_t kSuitePersonal = 0x0200;
constexpr uint8_t kWorkstation = 1;

// Picks one of three codes by edition: personal workstation, other workstation, server.
uint8_t ByEdition(const WindowsVersionInfo& info, uint8_t personal, uint8_t workstation, uint8_t server) {
    // Any product type other than 1 counts as server: ByEdition(info, 12, 13, 14) with productType
    // 3 gives 14 whatever the suite mask says.
    if (info.productType != kWorkstation) {
        return server;
    }
    return (info.suiteMask & kSuitePersonal) != 0 ? personal : workstation;
}

uint8_t Win9xCode(const WindowsVersionInfo& info) {
    if (info.major == 4 && info.minor == 0) return 0;
    if (info.major == 4 && info.minor == 10) return 1;
    if (info.major == 4 && info.minor == 90) return 2;
    // A 9x report with any other minor version gets 24.
    return 24;
}

}  // namespace

uint8_t WindowsVersionCode(const WindowsVersionInfo& info) {
    if (!info.ntFamily) {
        return Win9xCode(info);
    }
    const bool personal = (info.suiteMask & kSuitePersonal) != 0;
    const auto version = std::pair{info.major, info.minor};
    if (version == std::pair{4u, 0u}) return 3;
    if (version == std::pair{5u, 0u}) return 4;
    if (version == std::pair{5u, 1u}) return personal ? 5 : 6;
    if (version == std::pair{5u, 2u}) return info.serverR2 >= 1 ? 10 : 7;
    if (version == std::pair{6u, 0u}) return ByEdition(info, 8, 9, 11);
    // Example: a 6.1 workstation with the 0x0200 suite bit gives 12, one without it gives 13, and
    // a server gives 14.
    if (version == std::pair{6u, 1u}) return ByEdition(info, 12, 13, 14);
    if (version == std::pair{6u, 2u}) return ByEdition(info, 15, 16, 17);
    // 6.3 is what Windows 10 reports to programs without a manifest; its kernel file tells.
    // A 6.3 server stays 20 whatever its kernel says.
    if (version == std::pair{6u, 3u}) {
        const bool kernel10 = info.kernelFileVersion.starts_with("10.");
        return kernel10 ? ByEdition(info, 21, 22, 20) : ByEdition(info, 18, 19, 20);
    }
    if (version == std::pair{6u, 4u} || version == std::pair{10u, 0u}) return ByEdition(info, 21, 22, 23);
    // Any pair not listed, such as 11.0, falls through to 25.
    return kOtherWindowsVersion;
}

CachedVersionCode::CachedVersionCode(Probe probe) : probe_(std::move(probe)) {}

uint8_t CachedVersionCode::Get() {
    // code_ holds 25 until the probe has run. If the probe throws, call_once leaves the flag
    // unset, so the next Get tries again.
    std::call_once(once_, [this] { code_ = probe_(); });
    return code_;
}

uint8_t ProbeWindowsVersion() {
    return kOtherWindowsVersion;
}

uint8_t WindowsVersion() {
    static CachedVersionCode cache(&ProbeWindowsVersion);
    return cache.Get();
}

}  // namespace ketl
