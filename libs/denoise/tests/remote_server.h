// The fake remote denoise server (py/remote_server.py) beside a test: listeners on 127.0.0.1,
// scripted replies, held requests, and the log of the header lines it received. A missing
// python3, numpy or openssl fails the test that starts it.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "piped_child.h"
#include "python_ref.h"
#include "shared_tools.h"
#include "zorva/json/value_dump.h"

namespace denoise_test {

using nlohmann::json;

// The tile side and model digest of the clients the tests make.
inline constexpr std::uint64_t TILE = 8;
inline const std::string SHA = "ab12cd34ef56ab12cd34ef56ab12cd34ef56ab12cd34ef56ab12cd34ef56ab12";

class FakeServer {
public:
    struct Log {
        int connections = 0;
        std::vector<std::string> requests;  // header lines as received
        std::vector<std::string> problems;
    };

    FakeServer() {
        if (!std::filesystem::exists(zorva_test::PYTHON)) {
            ADD_FAILURE() << zorva_test::PYTHON << " is missing: run scripts/install-deps";
            return;
        }
        child_.emplace(std::vector<std::string>{zorva_test::PYTHON, std::string(ZORVA_SOURCE_DIR) + "/libs/denoise/tests/py/remote_server.py"});
    }

    // The test certificates (ca.pem; localhost and other) in a folder of the server's own.
    std::string make_certs() {
        if (!zorva_test::have_tool("openssl")) {
            ADD_FAILURE() << "openssl is missing: run scripts/install-deps";
            return {};
        }
        expect_ok(command({{"op", "certs"}, {"dir", certs_.path().string()}}));
        return zorva_test::read_text(certs_ / "ca.pem");
    }

    // A listener, TLS with that certificate when given; its port, 0 on failure.
    std::uint16_t listen(std::optional<std::string> cert = std::nullopt) {
        const std::string answer = command({{"op", "listen"}, {"cert", cert ? json(*cert) : json(nullptr)}});
        if (!answer.starts_with("port ")) {
            ADD_FAILURE() << "the fake server could not listen: " << answer;
            return 0;
        }
        return static_cast<std::uint16_t>(std::stoi(answer.substr(5)));
    }

    void config(const json& fields) {
        json c = fields;
        c["op"] = "config";
        expect_ok(command(c));
    }
    void script(const std::vector<json>& replies) { expect_ok(command({{"op", "script"}, {"replies", replies}})); }
    void reset() { expect_ok(command({{"op", "reset"}})); }

    Log log() {
        Log log;
        const json j = zorva::json::parse_text_or_discarded(command({{"op", "log"}}));
        if (!j.is_object()) {
            ADD_FAILURE() << "the fake server's log is unreadable";
            return log;
        }
        log.connections = j["connections"].get<int>();
        log.requests = j["requests"].get<std::vector<std::string>>();
        log.problems = j["problems"].get<std::vector<std::string>>();
        return log;
    }

    // One command and its one answer line.
    std::string command(const json& c) {
        if (!child_ || !child_->running()) return "not running";
        std::fputs((zorva::json::dump_text(c) + "\n").c_str(), child_->to());
        std::fflush(child_->to());
        std::string line;
        for (int ch; (ch = std::fgetc(child_->from())) != EOF && ch != '\n';) line += static_cast<char>(ch);
        return line;
    }

    static void expect_ok(const std::string& answer) { EXPECT_EQ(answer, "ok") << "the fake server answered " << answer; }

private:
    zorva_test::TempDir certs_;
    std::optional<zorva_test::PipedChild> child_;
};

// The one server of the test program, started at first use; each test resets it.
inline FakeServer& fake_server() {
    static FakeServer server;
    return server;
}

}  // namespace denoise_test
