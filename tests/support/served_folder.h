// The scripted test server (https_server.h) serving a folder of the test's own files by name,
// over TLS on 127.0.0.1 with its localhost certificate (signed by its test authority): for one
// test, or shared by a suite (ServedSuite).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "https_server.h"
#include "shared_tools.h"

namespace zorva_test {

class ServedFolder {
public:
    ServedFolder()
        : ca_(server_->running() ? server_->ca_pem() : std::string()), port_(server_->listen("localhost")) {
        (void)fresh();
    }

    TestServer& server() { return *server_; }
    bool running() const { return server_ && server_->running(); }
    // The queue, the log and the holds forgotten and the folder served again; false when the
    // server is not running.
    bool fresh() {
        if (!running()) return false;
        server_->reset();
        server_->files(files_.path());
        return true;
    }
    // Ends the server: its connections drop, and later ones are refused.
    void stop() { server_.reset(); }

    const std::filesystem::path& folder() const { return files_.path(); }
    std::uint16_t port() const { return port_; }
    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
    // The address a file of the folder is fetched from.
    std::string url(const std::string& name) const { return "https://" + host() + "/m/" + name; }
    // The test authority's certificate, the one anchor a client of the server trusts.
    const std::string& ca_pem() const { return ca_; }

private:
    std::optional<TestServer> server_{std::in_place};
    std::string ca_;
    std::uint16_t port_;
    TempDir files_;
};

// A suite sharing one, started with the suite and made fresh before each test.
class ServedSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() { served_ = std::make_unique<ServedFolder>(); }
    static void TearDownTestSuite() { served_.reset(); }
    void SetUp() override { ASSERT_TRUE(served_ && served_->fresh()) << "the test server is not running"; }

    static inline std::unique_ptr<ServedFolder> served_;
};

}  // namespace zorva_test
