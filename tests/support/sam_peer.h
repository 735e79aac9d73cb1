// The segmentation server (sam_peer.py) run beside a test: a listener on 127.0.0.1 speaking
// the remote client's frames, replies queued one per request (a disc of logits, null, an
// error, a list of values, a raw body or a bare length), held on a latch when asked, and the
// bytes of every request received. A missing python3 fails the test that starts it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "https_server.h"
#include "piped_child.h"
#include "python_ref.h"
#include "test_dirs.h"

namespace zorva_test {

class SamPeer {
public:
    struct Log {
        int connections = 0;
        std::vector<std::string> requests;  // both frames of each, as received
    };

    SamPeer() {
        if (!std::filesystem::exists(PYTHON)) {
            ADD_FAILURE() << PYTHON << " is missing: run scripts/install-deps";
            return;
        }
        child_.emplace(std::vector<std::string>{PYTHON, std::string(ZORVA_SOURCE_DIR) + "/tests/support/sam_peer.py"});
        const std::string answer = command("{\"op\":\"listen\"}");
        if (!answer.starts_with("port ")) {
            ADD_FAILURE() << "the SAM peer could not listen: " << answer;
            return;
        }
        port_ = static_cast<std::uint16_t>(std::stoi(answer.substr(5)));
    }

    std::uint16_t port() const { return port_; }
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

    // `fields` are the reply's JSON members after its kind, e.g. "\"message\":\"busy\"".
    void reply(const std::string& kind, const std::string& fields = {}, bool latch = false) {
        std::string json = "{\"op\":\"reply\",\"kind\":" + json_text(kind);
        if (!fields.empty()) json += "," + fields;
        if (latch) json += ",\"latch\":true";
        expect_ok(command(json + "}"));
    }
    void release() { expect_ok(command("{\"op\":\"release\"}")); }

    Log log() {
        Log log;
        const std::string answer = command("{\"op\":\"log\"}");
        const std::vector<std::string> words = answer_words(answer);
        if (words.size() < 2 || words[0] != "log") {
            ADD_FAILURE() << "the SAM peer's log: " << answer;
            return log;
        }
        log.connections = std::stoi(words[1]);
        for (std::size_t i = 2; i < words.size(); ++i) log.requests.push_back(from_hex(words[i]));
        return log;
    }

    std::string command(const std::string& json) {
        if (!child_ || !child_->running()) return "not running";
        return zorva_test::peer_command(*child_, json);
    }

private:
    static void expect_ok(const std::string& answer) { EXPECT_EQ(answer, "ok") << "the SAM peer answered " << answer; }

    std::optional<PipedChild> child_;
    std::uint16_t port_ = 0;
};

}  // namespace zorva_test
