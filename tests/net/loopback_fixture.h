#pragma once
// Tests of the HTTP code against a server on 127.0.0.1. Timeouts stay on the session, so each
// test starts with a fresh one.

#include <gtest/gtest.h>

#include "net/http_session.h"
#include "testing/test_server.h"

namespace ketl::test {

class LoopbackTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { BypassProxies(); }

    void SetUp() override {
        CloseHttpSession();
        ASSERT_TRUE(OpenHttpSession());
        ASSERT_TRUE(server.Start());
    }

    TestServer server;
};

}  // namespace ketl::test
