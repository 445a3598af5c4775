// The window program started as a user would: start-up failures end it with a message of its
// own and exit code 2, never with the toolkit's abort.

#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct ProgramRun {
    int exitCode = -1;  // -1: did not exit normally (an abort, a signal)
    std::string err;
};

// Starts the program with the inherited environment minus everything that picks a display or
// an OpenSSL configuration, plus `extraEnv`; gives up after ten seconds.
ProgramRun RunWindowProgram(const std::vector<std::string>& extraEnv) {
    std::vector<std::string> envStore;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry(*e);
        const std::string name = entry.substr(0, entry.find('='));
        if (name == "DISPLAY" || name == "WAYLAND_DISPLAY" || name == "QT_QPA_PLATFORM" || name == "OPENSSL_CONF" ||
            name.starts_with("XDG_"))
            continue;
        envStore.push_back(entry);
    }
    // A closed loopback port: the background update check never leaves this machine.
    envStore.push_back("AUTHENTICATOR_UPDATE_URL=http://127.0.0.1:9/updates/authenticator/Authenticator.zbin");
    envStore.insert(envStore.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> envp;
    for (auto& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);

    int errPipe[2];
    if (::pipe(errPipe) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, errPipe[0]);
    std::string program = KETL_APP_PATH;
    char* argv[] = {program.data(), nullptr};
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, KETL_APP_PATH, &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(errPipe[1]);
    ProgramRun run;
    if (spawned != 0) {
        ::close(errPipe[0]);
        return run;
    }
    for (;;) {
        pollfd fd{errPipe[0], POLLIN, 0};
        const int ready = ::poll(&fd, 1, 10000);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) {
            ::kill(pid, SIGKILL);  // still running: the failure was not noticed
            break;
        }
        char buffer[4096];
        const ssize_t got = ::read(errPipe[0], buffer, sizeof buffer);
        if (got <= 0) break;
        run.err.append(buffer, static_cast<size_t>(got));
    }
    ::close(errPipe[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    return run;
}

// A display number no X server listens on.
std::string FreeDisplay() {
    for (int n = 97; n > 10; --n) {
        if (!std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n)) &&
            !std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock"))
            return ":" + std::to_string(n);
    }
    return ":97";
}

class AppStartTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "ketl-app-start-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    std::string StoreEnv() const { return "AUTHENTICATOR_STORE=" + (dir_ / "store.db").string(); }
    // The test's own session folders: no running instance of the user's is reached and no
    // link handler of the user's is touched.
    std::vector<std::string> SessionEnv() const {
        for (const char* sub : {"run", "config", "data"}) std::filesystem::create_directory(dir_ / sub);
        std::filesystem::permissions(dir_ / "run", std::filesystem::perms::owner_all);
        return {"XDG_RUNTIME_DIR=" + (dir_ / "run").string(), "XDG_CONFIG_HOME=" + (dir_ / "config").string(),
                "XDG_DATA_HOME=" + (dir_ / "data").string()};
    }

    std::filesystem::path dir_;
};

TEST_F(AppStartTest, StartFailuresEndWithOurMessageAndExitCodeTwo) {
    // An OpenSSL configuration that loads only the provider without algorithms: no digest, no
    // cipher can be fetched, as on a system whose default provider is missing.
    const auto conf = dir_ / "no-algorithms.cnf";
    std::ofstream(conf) << "openssl_conf = openssl_init\n[openssl_init]\nproviders = provider_sect\n"
                           "[provider_sect]\nnull = null_sect\n[null_sect]\nactivate = 1\n";
    const std::string display = FreeDisplay();
    struct Case {
        const char* name;
        std::vector<std::string> env;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"crypto service without algorithms",
         {"OPENSSL_CONF=" + conf.string(), "QT_QPA_PLATFORM=offscreen"},
         "authenticator: the crypto service could not start, so no secret can be read:"},
        {"display named but no server",
         {"DISPLAY=" + display},
         "authenticator: the display cannot be reached (DISPLAY=" + display + "), so the window cannot be opened."},
        {"no display named", {}, "authenticator: no display to open the window on"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> env = c.env;
        env.push_back(StoreEnv());
        for (const std::string& entry : SessionEnv()) env.push_back(entry);
        const ProgramRun run = RunWindowProgram(env);
        EXPECT_EQ(run.exitCode, 2) << c.name << "\n" << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.name << "\n" << run.err;
        EXPECT_FALSE(std::filesystem::exists(dir_ / "store.db")) << c.name << ": nothing is written";
    }
}

}  // namespace
