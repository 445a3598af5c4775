#pragma once
// A store of the test's own for running the command-line tool through the real program, with
// session folders that never reach the user's.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_cli.h"
#include "storage/kv_registry.h"
#include "storage/kv_store.h"
#include "tests/storage/store_test_support.h"

namespace ketl::test {

inline constexpr const char* kCliTestSecret = "JBSWY3DPEHPK3PXP";

class CliStoreFixture : public ::testing::Test {
protected:
    // Runs a command on this test's store (the option right after the command word, so that a
    // "--" among the words stays last).
    CliRun Run(std::vector<std::string> args, const std::string& input = "") const {
        args.insert(args.empty() ? args.end() : args.begin() + 1, {"--store", store_});
        return RunCli(args, input, SafeEnv());
    }
    std::vector<std::string> SafeEnv() const {
        return {"XDG_CONFIG_HOME=" + folder_.File("config"), "HOME=" + folder_.Path()};
    }
    void Add(const std::string& name, const std::string& secret = kCliTestSecret) const {
        const auto run = Run({"add", name}, secret + "\n");
        ASSERT_EQ(run.exitCode, 0) << name << ": " << run.err;
    }
    RegRoot OpenRoot() const { return {TKvStore::Open(store_), HKEY_CURRENT_USER}; }

    ::ketl::testing::TempFolder folder_;
    std::string store_ = folder_.File("store.sqlite");
};

}  // namespace ketl::test
