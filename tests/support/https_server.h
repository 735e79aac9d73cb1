// The scripted HTTP/HTTPS test server (https_server.py) run beside a test: its test
// certificates made afresh in a folder of its own, listeners on 127.0.0.1, responses queued
// one per request, a folder served by file name, and the log of the request heads received.
// A missing python3 or openssl fails the test that starts it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "piped_child.h"
#include "python_ref.h"
#include "shared_tools.h"
#include "test_dirs.h"

namespace zorva_test {

// One scripted answer: the head as sent, then the body (text, a text repeated, or a file from
// an offset), cut after `cut` body bytes when given; `end` is "close", "unclean" or "stall".
struct Reply {
    std::string head;
    std::string body;
    std::optional<std::pair<std::string, std::uint64_t>> repeat;
    std::filesystem::path file;
    std::uint64_t from = 0;
    std::optional<std::uint64_t> cut;
    std::string end = "close";
    // The test's own file at `first` swapped for a link to `second` just before the answer.
    std::optional<std::pair<std::filesystem::path, std::filesystem::path>> link;
    // After this many body bytes the answer waits for `TestServer::release`.
    std::optional<std::uint64_t> hold;
};

// Every byte of `bytes` kept: controls, quotes and bytes above 0x7F as \u00XX (read back as Latin-1).
inline std::string json_text(const std::string& bytes) {
    std::string out = "\"";
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b >= 0x7F || c == '"' || c == '\\') {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", b);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// The words of a peer's answer line, split at spaces.
inline std::vector<std::string> answer_words(const std::string& answer) {
    std::vector<std::string> words;
    for (std::size_t at = 0; at <= answer.size();) {
        const std::size_t end = std::min(answer.find(' ', at), answer.size());
        words.push_back(answer.substr(at, end - at));
        at = end + 1;
    }
    return words;
}

// The bytes of hexadecimal text.
inline std::string from_hex(const std::string& hex) {
    std::string bytes;
    for (std::size_t k = 0; k + 1 < hex.size(); k += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(k, 2), nullptr, 16));
    return bytes;
}

// One command line to a peer program and its one answer line (without the line feed).
inline std::string peer_command(PipedChild& child, const std::string& json) {
    std::fputs((json + "\n").c_str(), child.to());
    std::fflush(child.to());
    std::string line;
    for (int c; (c = std::fgetc(child.from())) != EOF && c != '\n';) line += static_cast<char>(c);
    return line;
}

class TestServer {
public:
    struct Log {
        int connections = 0;
        std::vector<std::string> heads;
    };

    TestServer() {
        if (!std::filesystem::exists(PYTHON)) {
            ADD_FAILURE() << PYTHON << " is missing: run scripts/install-deps";
            return;
        }
        if (!have_tool("openssl")) {
            ADD_FAILURE() << "openssl is missing: run scripts/install-deps";
            return;
        }
        const std::string script = std::string(ZORVA_SOURCE_DIR) + "/tests/support/https_server.py";
        child_.emplace(std::vector<std::string>{PYTHON, script});
        const std::string made = command("{\"op\":\"certs\",\"dir\":" + json_text(dir_.path().string()) + "}");
        if (made != "ok") {
            ADD_FAILURE() << "the test server could not make its certificates: " << made;
            child_.reset();
        }
    }

    bool running() const { return child_ && child_->running(); }
    // The folder of the certificates: ca.pem, and localhost, self, other, expired (.pem, .key).
    const std::filesystem::path& certs() const { return dir_.path(); }
    std::string ca_pem() const { return read_text(dir_.path() / "ca.pem"); }

    // A new listener with the certificate `cert` (plain HTTP when empty); its port, 0 on failure.
    std::uint16_t listen(const std::string& cert, const std::string& tls_max = {}) {
        std::string json = "{\"op\":\"listen\",\"cert\":" + (cert.empty() ? std::string("null") : json_text(cert));
        if (!tls_max.empty()) json += ",\"tls_max\":" + json_text(tls_max);
        const std::string answer = command(json + "}");
        if (!answer.starts_with("port ")) {
            ADD_FAILURE() << "the test server could not listen: " << answer;
            return 0;
        }
        return static_cast<std::uint16_t>(std::stoi(answer.substr(5)));
    }

    void script(const std::vector<Reply>& replies) {
        std::string json = "{\"op\":\"script\",\"responses\":[";
        for (std::size_t i = 0; i < replies.size(); ++i) {
            const Reply& r = replies[i];
            json += (i ? ",{" : "{") + std::string("\"head\":") + json_text(r.head) + ",\"end\":" + json_text(r.end);
            if (!r.body.empty()) json += ",\"body\":" + json_text(r.body);
            if (r.repeat) json += ",\"repeat\":[" + json_text(r.repeat->first) + "," + std::to_string(r.repeat->second) + "]";
            if (!r.file.empty()) json += ",\"file\":" + json_text(r.file.string()) + ",\"from\":" + std::to_string(r.from);
            if (r.cut) json += ",\"cut\":" + std::to_string(*r.cut);
            if (r.link) json += ",\"link\":[" + json_text(r.link->first.string()) + "," + json_text(r.link->second.string()) + "]";
            if (r.hold) json += ",\"hold\":" + std::to_string(*r.hold);
            json += "}";
        }
        expect_ok(command(json + "]}"));
    }

    // Requests nothing is queued for get the file of their name in `root` (Range served).
    void files(const std::filesystem::path& root) {
        expect_ok(command("{\"op\":\"files\",\"root\":" + json_text(root.string()) + "}"));
    }

    Log log() {
        Log log;
        const std::string answer = command("{\"op\":\"log\"}");
        const std::vector<std::string> words = answer_words(answer);
        if (words.size() < 2 || words[0] != "log") {
            ADD_FAILURE() << "the test server's log: " << answer;
            return log;
        }
        log.connections = std::stoi(words[1]);
        for (std::size_t i = 2; i < words.size(); ++i) log.heads.push_back(from_hex(words[i]));
        return log;
    }

    // Held answers go on; until `reset`, later ones are not held.
    void release() { expect_ok(command("{\"op\":\"release\"}")); }
    void reset() { expect_ok(command("{\"op\":\"reset\"}")); }

    // One command line and its one answer line (without the line feed).
    std::string command(const std::string& json) {
        if (!running()) return "not running";
        return peer_command(*child_, json);
    }

private:
    static void expect_ok(const std::string& answer) { EXPECT_EQ(answer, "ok") << "the test server answered " << answer; }

    TempDir dir_;
    std::optional<PipedChild> child_;
};

}  // namespace zorva_test
