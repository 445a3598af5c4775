// authenticator-cli as a user runs it: `code` with the secret on standard input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ketl_config.h"
#include "otp/totp.h"
#include "run_cli.h"

namespace ketl {
namespace {

using test::RunCli;

// Thirty-two Base32 characters, reused both as the standard-input line and, in pieces, as text
// that must never show up in error output.
constexpr const char* kRfcSecret = "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ";  // RFC 6238 SHA-1 seed

// One run of the tool: its arguments, the bytes piped to standard input, and the exact standard
// output expected, which is the code line followed by the seconds left in the 30-second step.
struct AtCase {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    const char* out;
};

// The secret line may lack its newline, end in CRLF, be in lower case or contain blanks, and only
// the first line is read, so the trailing "AAAAAAAA" line changes nothing.
TEST(CliCode, PrintsCodeAndSecondsLeft) {
    const std::string line = std::string(kRfcSecret) + "\n";
    // Seconds left is 30 minus the whole seconds into the step: 59 mod 30 = 29 gives 1; 1234567890
    // mod 30 = 0 gives a full 30; 20000000000 mod 30 = 20 gives 10; 1234567889.999 sits 29.999
    // into its step and still gives 1.
    const AtCase cases[] = {
        {"rfc 59", {"code", "--at", "59"}, line, "287082\n1\n"},
        {"rfc 1234567890, on a boundary", {"code", "--at", "1234567890"}, line, "005924\n30\n"},
        {"rfc 20000000000", {"code", "--at", "20000000000"}, line, "353130\n10\n"},
        {"fraction", {"code", "--at", "1111111109.5"}, line, "081804\n1\n"},
        {"just before a boundary", {"code", "--at", "1234567889.999"}, line, "980357\n1\n"},
        {"--at=VALUE", {"code", "--at=59"}, line, "287082\n1\n"},
        {"no line end", {"code", "--at", "59"}, kRfcSecret, "287082\n1\n"},
        {"CRLF, lower case, blanks", {"code", "--at", "59"}, "gezd gnbv gy3t qojq gezd gnbv gy3t qojq\r\n",
         "287082\n1\n"},
        {"only the first line counts", {"code", "--at", "59"}, line + "AAAAAAAA\n", "287082\n1\n"},
    };
    for (const auto& c : cases) {
        const auto run = RunCli(c.args, c.input);
        // Every case must exit 0, print exactly the expected text and leave standard error empty;
        // the case name labels any failure.
        EXPECT_EQ(run.exitCode, 0) << c.name << ": " << run.err;
        EXPECT_EQ(run.out, c.out) << c.name;
        EXPECT_EQ(run.err, "") << c.name;
    }
}

// Codes are exact up to the last step whose counter fits in 32 bits.
TEST(CliCode, LastExactMoment) {
    // 128849018879.5 / 30 is just under 4294967296, so the counter is 4294967295, the largest
    // 32-bit value. One step later, 128849018880 (exactly 4294967296 x 30), is refused in
    // WrongUseFails. The expected code comes from the library call rather than a fixed string.
    const auto run = RunCli({"code", "--at", "128849018879.5"}, std::string(kRfcSecret) + "\n");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, GetTotpCodeAtUnix(kRfcSecret, 30, 0, 128849018879.5L) + "\n1\n");
}

TEST(CliCode, WithoutAtUsesTheSystemClock) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        // The code is computed before and after the run. If they differ, a step ended while the
        // tool ran, so the attempt is retried, up to three times, and the comparison never
        // straddles two steps.
        const std::string before = GetTotpCode(kRfcSecret, 30, 0, 0.0);
        const auto run = RunCli({"code"}, std::string(kRfcSecret) + "\n");
        if (GetTotpCode(kRfcSecret, 30, 0, 0.0) != before) continue;  // a step ended meanwhile
        ASSERT_EQ(run.exitCode, 0) << run.err;
        ASSERT_EQ(run.out.size(), 7u + run.out.substr(7).size()) << run.out;
        // The output starts with the six-digit code and a newline; the rest is the seconds left,
        // which must lie in 1..30.
        EXPECT_EQ(run.out.substr(0, 7), before + "\n");
        const int left = std::stoi(run.out.substr(7));
        EXPECT_GE(left, 1);
        EXPECT_LE(left, 30);
        return;
    }
    FAIL() << "clock kept crossing step boundaries";
}

// One refused run: exit status 2 marks wrong usage, which also prints the usage text, and 1 marks
// an unusable secret.
struct FailCase {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    int exitCode;
    const char* errPart;  // a piece of the error output
};

TEST(CliCode, WrongUseFails) {
    const std::string line = std::string(kRfcSecret) + "\n";
    const FailCase cases[] = {
        {"no command", {}, line, 2, "no command given"},
        {"unknown command", {"codes-of-everything"}, line, 2, "unknown command"},
        {"secret as the command", {"GEZDGNBVGY3TQOJQ"}, line, 2, "unknown command"},
        {"unknown top-level option", {"--GEZDGNBVGY3TQOJQ"}, line, 2, "unknown option"},
        {"unknown option", {"code", "--GEZDGNBVGY3TQOJQ", "X"}, line, 2, "unknown option"},
        {"unknown option with a value", {"code", "--secret=GEZDGNBVGY3TQOJQ"}, line, 2, "unknown option"},
        {"stray word", {"code", kRfcSecret}, line, 2, "unexpected argument"},
        {"--at without value", {"code", "--at"}, line, 2, "--at needs a value"},
        {"--at twice", {"code", "--at", "1", "--at", "2"}, line, 2, "given twice"},
        {"--at exponent", {"code", "--at", "1e9"}, line, 2, "Unix seconds"},
        {"--at negative", {"code", "--at", "-5"}, line, 2, "Unix seconds"},
        {"--at empty", {"code", "--at="}, line, 2, "Unix seconds"},
        {"--at dangling dot", {"code", "--at", "5."}, line, 2, "Unix seconds"},
        {"--at text", {"code", "--at", "now"}, line, 2, "Unix seconds"},
        {"secret pasted as --at", {"code", "--at", kRfcSecret}, line, 2, "Unix seconds"},
        {"--at far future", {"code", "--at", "99999999999999999999"}, line, 2, "year 6053"},
        {"--at where the counter wraps", {"code", "--at", "128849018880"}, line, 2, "year 6053"},
        {"empty input", {"code", "--at", "59"}, "", 1, "no secret on standard input"},
        {"no Base32 digit", {"code", "--at", "59"}, "0189!!0189!!\n", 1, "does not appear to be valid"},
        {"mistyped zero", {"code", "--at", "59"}, "GEZDGNBVGY3TQOJ0\n", 1, "does not appear to be valid"},
        {"padding", {"code", "--at", "59"}, "GEZDGNBVGY3TQOJQ====\n", 1, "does not appear to be valid"},
        {"no key byte", {"code", "--at", "59"}, "A       \n", 1, "does not appear to be valid"},
        {"too short", {"code", "--at", "59"}, "GEZDGNB\n", 1, "at least 8 characters"},
        {"empty first line", {"code", "--at", "59"}, "\n" + line, 1, "at least 8 characters"},
    };
    for (const auto& c : cases) {
        const auto run = RunCli(c.args, c.input);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.name;
        // Only a piece of the error text is required, so the wording around it may change.
        EXPECT_NE(run.err.find(c.errPart), std::string::npos) << c.name << ": " << run.err;
        EXPECT_EQ(run.out, "") << c.name;
        if (c.exitCode == 2) {
            EXPECT_NE(run.err.find("Usage: authenticator-cli"), std::string::npos) << c.name;
        }
        // Whatever went wrong, the secret is not repeated back.
        EXPECT_EQ(run.err.find("GEZDGNBV"), std::string::npos) << c.name;
        // "0189" comes from the no-digit input and "everything" from the unknown command name, so
        // neither bad input nor a rejected command is echoed.
        EXPECT_EQ(run.err.find("0189"), std::string::npos) << c.name;
        EXPECT_EQ(run.err.find("everything"), std::string::npos) << c.name;
    }
}

TEST(CliCode, HelpAndVersion) {
    const auto help = RunCli({"--help"}, "");
    EXPECT_EQ(help.exitCode, 0);
    // Top-level help must list the code command with its option, and it exits 0 even with nothing
    // on standard input.
    EXPECT_NE(help.out.find("code [--at UNIX_SECONDS]"), std::string::npos) << help.out;

    const auto commandHelp = RunCli({"code", "--help"}, "");
    EXPECT_EQ(commandHelp.exitCode, 0);
    EXPECT_NE(commandHelp.out.find("Usage: authenticator-cli code [--at UNIX_SECONDS]"), std::string::npos);

    const auto version = RunCli({"--version"}, "");
    EXPECT_EQ(version.exitCode, 0);
    // KETL_VERSION from ketl_config.h is joined to the literals at compile time, so the version
    // line must match the built configuration exactly.
    EXPECT_EQ(version.out, "authenticator-cli " KETL_VERSION "\n");
}

}  // namespace
}  // namespace ketl
