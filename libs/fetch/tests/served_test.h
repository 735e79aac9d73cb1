// A test suite sharing one scripted test server (https_server.h): started with the suite,
// its queue and log forgotten before each test.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "https_server.h"

namespace zorva::fetch {

class ServedTest : public testing::Test {
protected:
    static void start_server() {
        server_ = std::make_unique<zorva_test::TestServer>();
        ca_ = server_->ca_pem();
    }
    static void TearDownTestSuite() { server_.reset(); }
    void SetUp() override {
        ASSERT_TRUE(server_ && server_->running());
        server_->reset();
    }

    static inline std::unique_ptr<zorva_test::TestServer> server_;
    static inline std::string ca_;  // the test CA's certificate, the anchors the tests pass
};

}  // namespace zorva::fetch
