#pragma once
// One QApplication for a whole test program, on the offscreen platform unless the environment
// names another (the window-manager tests run on a real X server), and a store file name in a
// folder that does not exist, so that nothing a test forgets to give its own store reaches the
// user's. A test file registers it with
//   [[maybe_unused]] ::testing::Environment* const kQtApplication = ketl::testing::AddQtApplication();

#include <gtest/gtest.h>

#include <QApplication>

#include <memory>

namespace ketl::testing {

class QtApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "ketl_test";
        static char* argv[] = {name, nullptr};
        // Also when started by hand rather than through ctest.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("AUTHENTICATOR_STORE", "/nonexistent/ketl-test/never-used.sqlite");
        app_ = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<QApplication> app_;
};

inline ::testing::Environment* AddQtApplication() {
    return ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);
}

}  // namespace ketl::testing
