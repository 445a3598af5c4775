// A stand-in for the installed program in the install tests: it runs the restart phase first
// thing, as the window program does, and otherwise does what its options say.
//   --mark FILE         append "<version> <own path> <argument count>" and each argument on a
//                       line of its own
//   --install URL       install the update from URL (read-me beside the program as the window
//     --key HEX         does), checked against this release key
//   --staging           print "clear" or "staged"
//   --wait MS           stay alive that long

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "net/http_session.h"
#include "platform/process_control.h"
#include "storage/crypto_service.h"
#include "storage/store_location.h"
#include "update/kv_auto_update.h"
#include "update/release_signature.h"
#include "update/restart_phase.h"
#include "update/staging.h"
#include "update/update_url.h"

#ifndef KETL_TEST_APP_VERSION
#define KETL_TEST_APP_VERSION "1"
#endif

int main(int argc, char** argv) {
    if (const auto code = ketl::RunRestartPhase(argc, argv)) return *code;
    // One start at a time here: each one is the instance.
    ketl::ClearStaging({ketl::OpenUserStore(std::nullopt), ketl::HKEY_CURRENT_USER});
    ketl::InitCryptoService();
    std::string url;
    std::string key;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const std::string next = i + 1 < argc ? argv[i + 1] : "";
        if (arg == "--mark") {
            std::ofstream out(next, std::ios::app);
            out << KETL_TEST_APP_VERSION << " " << ketl::OwnExecutablePath() << " " << argc - 1 << "\n";
            for (int j = 1; j < argc; ++j) out << argv[j] << "\n";
            ++i;
        } else if (arg == "--install") {
            url = next;
            ++i;
        } else if (arg == "--key") {
            key = next;
            ++i;
        } else if (arg == "--staging") {
            const ketl::RegRoot root{ketl::OpenUserStore(std::nullopt), ketl::HKEY_CURRENT_USER};
            std::puts(ketl::StagingIsClear(root) ? "clear" : "staged");
        } else if (arg == "--wait") {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(next)));
            ++i;
        }
    }
    if (url.empty()) return 0;
    ketl::OpenHttpSession();
    ketl::TKvAutoUpdate update;
    ketl::ConfigureAuthenticatorUpdate(update, url);
    update.StagingRoot = {ketl::OpenUserStore(std::nullopt), ketl::HKEY_CURRENT_USER};
    update.Availability = ketl::InstallAvailability::Enabled;
    update.ReleasePublicKey = ketl::ParseHexBytes(key, ketl::kEd25519PublicKeySize).value_or("");
    update.DownloadSettleMs = 0;
    const bool started = update.InstallUpdate(true);
    std::printf("install %s\n", started ? "started" : "failed");
    ketl::CloseHttpSession();
    return started ? 0 : 3;
}
