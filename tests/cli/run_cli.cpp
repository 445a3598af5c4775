/*
 * Starts the built command-line program with a pipe on each of its three standard streams, feeds
 * it the given input, collects what it writes until both output pipes reach end of file, then
 * reaps it for its exit status. Pipe owns one descriptor pair and closes each end at most once, so
 * RunCli can close ends early and the destructor closes whatever is left.
 */
#include "run_cli.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string>

extern char** environ;

namespace ketl::test {
namespace {

struct Pipe {
    int fd[2] = {-1, -1};
    Pipe() {
        // O_CLOEXEC keeps these ends out of the child; the dup2 copies made at spawn do not carry
        // the flag, so the child keeps only its three standard streams.
        if (pipe2(fd, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    }
    ~Pipe() {
        CloseRead();
        CloseWrite();
    }
    void CloseRead() {
        if (fd[0] >= 0) close(fd[0]);
        fd[0] = -1;
    }
    void CloseWrite() {
        if (fd[1] >= 0) close(fd[1]);
        fd[1] = -1;
    }
};

}  // namespace

CliRun RunCli(const std::vector<std::string>& args, const std::string& input,
              const std::vector<std::string>& extraEnv) {
    // A child that exits before reading its input must not kill the test with SIGPIPE.
    signal(SIGPIPE, SIG_IGN);
    Pipe in, out, err;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in.fd[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out.fd[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err.fd[1], STDERR_FILENO);

    std::vector<std::string> argStore{KETL_CLI_PATH};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStore;
    // The child inherits the test's whole environment, with the extra entries appended after it.
    for (char** e = environ; *e != nullptr; ++e) envStore.emplace_back(*e);
    envStore.insert(envStore.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> envp;
    for (auto& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, KETL_CLI_PATH, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw std::runtime_error("cannot start " KETL_CLI_PATH);
    // The parent must drop the child's ends, or the output pipes would never reach end of file
    // while the parent still holds their write ends.
    in.CloseRead();
    out.CloseWrite();
    err.CloseWrite();

    CliRun run;
    size_t written = 0;
    // With no input, standard input is closed at once and the child reads end of file.
    if (input.empty()) in.CloseWrite();
    while (out.fd[0] >= 0 || err.fd[0] >= 0) {
        // After in is closed its descriptor is -1, which poll skips.
        pollfd fds[3] = {{out.fd[0], POLLIN, 0}, {err.fd[0], POLLIN, 0}, {in.fd[1], POLLOUT, 0}};
        const int ready = poll(fds, 3, 10000);
        if (ready < 0 && errno == EINTR) continue;
        // Ten seconds with nothing to read or write counts as a hang and the child is killed.
        if (ready <= 0) {  // hung or broken: do not hang the test run as well
            kill(pid, SIGKILL);
            break;
        }
        Pipe* readers[2] = {&out, &err};
        std::string* sinks[2] = {&run.out, &run.err};
        for (int i = 0; i < 2; ++i) {
            if (fds[i].revents == 0) continue;
            char buffer[4096];
            const ssize_t got = read(readers[i]->fd[0], buffer, sizeof buffer);
            // A read of zero bytes or an error closes that pipe; the loop ends when both are
            // closed.
            if (got > 0) sinks[i]->append(buffer, static_cast<size_t>(got));
            else readers[i]->CloseRead();
        }
        if (fds[2].revents != 0) {
            // Writing resumes from the written offset, so a partial write continues on the next
            // round.
            const ssize_t put = write(in.fd[1], input.data() + written, input.size() - written);
            if (put > 0) written += static_cast<size_t>(put);
            if (put < 0 || written == input.size()) in.CloseWrite();
        }
    }
    int status = 0;
    // EINTR is retried so the child is always reaped.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal leaves exitCode at -1.
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    return run;
}

}  // namespace ketl::test
