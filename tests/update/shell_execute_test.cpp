/*
 * Tests ShellExecuteWait, which starts a program with a verb, an argument list and a working
 * folder, and can wait for its exit code while calling back. It also tests EndThreadAndProcess,
 * which ends a process by request and then by force when given a thread id, and at once when given
 * only a process id.
 */
#include "update/shell_execute.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "platform/process_control.h"
#include "update/temp_dir.h"

namespace ketl {
namespace {

using Clock = std::chrono::steady_clock;

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(ShellExecuteWaitTest, StartsWithAnArgumentListAndWaitsForTheExitCode) {
    test::TempDir dir;
    int exitCode = -1;
    int calls = 0;
    // The argument holds shell syntax that must arrive as written.
    const std::string tricky = "a b; $(touch pwned) `x` \"q\" '";
    // The arguments reach sh one by one, so $1 gets the string unchanged, and no pwned file means
    // it was never run through a shell. The sleep leaves time for at least one callback.
    ASSERT_TRUE(ShellExecuteWait(
        "open", "/bin/sh",
        {"-c", "sleep 0.3; printf %s \"$1\" > arg; pwd > cwd; exit 7", "sh", tricky}, dir.Path(),
        true, &exitCode, [&] { ++calls; }));
    EXPECT_EQ(exitCode, 7);
    EXPECT_GE(calls, 1) << "messages processed while waiting";
    EXPECT_EQ(ReadText(dir / "arg"), tricky);
    EXPECT_EQ(ReadText(dir / "cwd"), dir.Path() + "\n");
    EXPECT_FALSE(std::ifstream(dir / "pwned").good());
}

TEST(ShellExecuteWaitTest, ReportsWhatCouldNotBeStarted) {
    EXPECT_FALSE(ShellExecuteWait("open", "/nonexistent/program", {}, "", true));
    // An unknown verb such as "print" is refused.
    EXPECT_FALSE(ShellExecuteWait("print", "/bin/true", {}, "", true));
    EXPECT_FALSE(ShellExecuteWait("open", "/bin/true", {}, "/nonexistent/folder", true));
}

TEST(EndThreadAndProcessTest, EndsByForceAProcessThatIgnoresTheQuitRequest) {
    const auto pid = SpawnProcess("/bin/sh", {"-c", "trap '' TERM; exec sleep 60"}, "");
    ASSERT_TRUE(pid);
    const auto start = Clock::now();
    EXPECT_TRUE(EndThreadAndProcess(*pid, *pid, std::chrono::milliseconds(500)));
    // Ending takes at least kQuitRequestPause, because the quit request comes first and this
    // process ignores TERM.
    EXPECT_GE(Clock::now() - start, kQuitRequestPause);
    EXPECT_FALSE(ProcessRunning(*pid));
}

TEST(EndThreadAndProcessTest, AProcessIdAloneIsEndedAtOnce) {
    const auto pid = SpawnProcess("/bin/sleep", {"60"}, "");
    ASSERT_TRUE(pid);
    const auto start = Clock::now();
    // With thread id 0 there is no quit request, so the process ends well within the 5000 ms
    // timeout; a second call fails because it is already gone.
    EXPECT_TRUE(EndThreadAndProcess(0, *pid, std::chrono::milliseconds(5000)));
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(4));
    EXPECT_FALSE(ProcessRunning(*pid));
    EXPECT_FALSE(EndThreadAndProcess(0, *pid, std::chrono::milliseconds(100))) << "already gone";
}

}  // namespace
}  // namespace ketl
