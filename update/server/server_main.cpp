// ketl-update-server: the reference update and time server.
//
//   ketl-update-server --folder DIR [--address 127.0.0.1] [--port 8080] [--rate BYTES]
//
// DIR is served as "/": a release made by ketl-release into DIR/updates/authenticator/ is what
// the program asks for at /updates/authenticator/. "/gettime2.php" answers the Unix time.
// Prints "Listening on http://ADDRESS:PORT/" once it accepts requests; ends on SIGINT/SIGTERM.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "update/server/update_server.h"

namespace {

ketl::TUpdateServer* gServer = nullptr;

void Usage() {
    std::fputs("usage: ketl-update-server --folder DIR [--address ADDR] [--port N] [--rate BYTES_PER_SECOND]\n",
               stderr);
}

bool ParseNumber(const std::string& text, long long max, long long* out) {
    if (text.empty() || text.size() > 12) return false;
    long long value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    if (value > max) return false;
    *out = value;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    ketl::UpdateServerOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) {
            Usage();
            return 2;
        }
        const std::string value = argv[++i];
        long long number = 0;
        if (arg == "--folder") {
            options.Folder = value;
        } else if (arg == "--address") {
            options.Address = value;
        } else if (arg == "--port" && ParseNumber(value, 65535, &number)) {
            options.Port = static_cast<int>(number);
        } else if (arg == "--rate" && ParseNumber(value, 1LL << 40, &number)) {
            options.BytesPerSecond = static_cast<uint64_t>(number);
        } else {
            Usage();
            return 2;
        }
    }
    if (options.Folder.empty()) {
        Usage();
        return 2;
    }
    // Signals are taken by a thread of their own, which stops the server.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    ketl::TUpdateServer server;
    std::string why;
    if (!server.Bind(options, &why)) {
        std::fprintf(stderr, "ketl-update-server: %s\n", why.c_str());
        return 1;
    }
    gServer = &server;
    std::thread waiter([&signals] {
        int signal = 0;
        sigwait(&signals, &signal);
        gServer->Stop();
    });
    waiter.detach();
    std::printf("Listening on http://%s:%d/\n", options.Address.c_str(), server.Port());
    std::fflush(stdout);
    server.Run();
    return 0;
}
