/*
 * Runs the HTTP client against a local test server and checks certificate trust, header checks,
 * name lookup, the choice of address, timeouts, cancelling and how a body ends. A test scripts the
 * server's replies, calls the fetch helper, then compares the body or error text and often the
 * server's log. Replies are used up in the order scripted, so the requests must be made in that
 * order. The listeners are opened once for the suite and their ports shared, while the cancel flag
 * and the request control belong to one test's fixture object.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "closed_port.h"
#include "served_test.h"
#include "zorva/base/thread_name.h"
#include "time_scale.h"
#include "zorva/fetch/http/client.h"

namespace zorva::fetch::http {
namespace {

using namespace std::chrono_literals;
using zorva_test::Reply;
using zorva_test::closed_port;


// A whole response held in memory. A default one has an empty body, so `value_or(Fetched{})` turns
// a failed fetch into a plain mismatch in the comparison.
struct Fetched {
    std::uint16_t status = 0;
    Headers headers;
    std::string body;
};

// Passes on the error of whichever stage fails, be it parsing, get or a read, so a test can check
// the text without knowing where it arose. A body cut off midway is dropped and only the error is
// returned.
std::expected<Fetched, HttpError> fetch(const std::string& address, const RequestControl& control, const Headers& extra = {}) {
    const auto url = Url::parse(address);
    if (!url) return std::unexpected(url.error());
    auto response = get(*url, extra, control);
    if (!response) return std::unexpected(response.error());
    Fetched out{response->status(), response->headers(), {}};
    std::vector<std::uint8_t> buffer(256 * 1024);
    for (;;) {
        const auto got = response->read(buffer, control);
        if (!got) return std::unexpected(got.error());
        // A read of zero bytes marks the end of the body; a broken connection arrives as an error
        // above instead.
        if (*got == 0) return out;
        out.body.append(reinterpret_cast<const char*>(buffer.data()), *got);
    }
}

class Client : public ServedTest {
protected:
    static void SetUpTestSuite() {
        start_server();
        // The first four listeners are keyed by the name of their certificate. `tls11` presents
        // the localhost certificate again, so only its protocol version sets it apart.
        for (const char* cert : {"localhost", "self", "other", "expired"}) ports_[cert] = server_->listen(cert);
        ports_["tls11"] = server_->listen("localhost", "1.1");
        ports_["plain"] = server_->listen("");
    }
    void SetUp() override {
        ServedTest::SetUp();
        // The control holds a pointer, so copies of control_ still follow this one flag. Both are
        // members of the fixture, which outlives the test body.
        control_.cancel = &cancel_;
        // The test CA is the trust anchor by default; clearing this field selects the built-in
        // anchors.
        control_.trust_pem = ca_;
    }
    static std::string address(const std::string& listener, const std::string& host, const std::string& path = "/f") {
        return (listener == "plain" ? "http://" : "https://") + host + ":" + std::to_string(ports_[listener]) + path;
    }

    static inline std::map<std::string, std::uint16_t> ports_;
    std::atomic<bool> cancel_{false};
    RequestControl control_;
};

TEST_F(Client, DownloadsOverTlsWithTheTestAnchors) {
    // Three ways to mark the end of a body: by length, by chunks and by the close. The chunks
    // carry 3 and 2 bytes, joined to `abcde`, and the chunk of size 0 ends them.
    server_->script({{"HTTP/1.1 200 OK\r\nContent-Length: 5\r\nX-A: 1\r\n\r\n", "hello"},
                     {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", "3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n"},
                     {"HTTP/1.1 200 OK\r\n\r\n", "to the close"}});
    const auto first = fetch(address("localhost", "localhost", "/a/f?token=1"), control_, {{"Range", "bytes=5-"}});
    ASSERT_TRUE(first) << first.error().message();
    EXPECT_EQ(first->status, 200);
    EXPECT_EQ(first->body, "hello");
    const Headers expected = {{"Content-Length", "5"}, {"X-A", "1"}};
    EXPECT_EQ(first->headers, expected);
    // An IP literal is checked as an address; a body read to the closing alert is whole.
    EXPECT_EQ(fetch(address("localhost", "127.0.0.1"), control_).value_or(Fetched{}).body, "abcde");
    EXPECT_EQ(fetch(address("localhost", "127.0.0.1"), control_).value_or(Fetched{}).body, "to the close");

    const auto log = server_->log();
    ASSERT_EQ(log.heads.size(), 3u);
    const std::string port = std::to_string(ports_["localhost"]);
    // The whole head is compared, so a change in the order or text of the client's own headers
    // shows here. The Host line carries the port because it is not the default for https, and the
    // caller's Range line comes last.
    EXPECT_EQ(log.heads[0], "GET /a/f?token=1 HTTP/1.1\r\nHost: localhost:" + port +
                                "\r\nUser-Agent: Kelvara Zorva/0.9.1\r\nAccept: */*\r\nAccept-Encoding: identity\r\n"
                                "Connection: close\r\nRange: bytes=5-\r\n\r\n");
    EXPECT_TRUE(log.heads[1].starts_with("GET /f HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\n"));
}

TEST_F(Client, RefusesServersItCannotTrust) {
    struct Case {
        std::string listener, host;
        // True clears trust_pem, so the connection is judged by the built-in anchors instead of
        // the test CA.
        bool builtin;
        std::string why;  // part of the engine's text
    };
    // Each case has one fault. `other` appears twice because a name and an address that don't
    // match give different texts, and `tls11` has a good certificate but too old a protocol.
    const Case cases[] = {
        {"localhost", "localhost", true, "unable to get local issuer certificate"},  // no public authority
        {"self", "localhost", false, "self-signed certificate"},
        {"other", "localhost", false, "hostname mismatch"},
        {"other", "127.0.0.1", false, "IP address mismatch"},
        {"expired", "localhost", false, "certificate has expired"},
        {"tls11", "localhost", false, "protocol version"},
    };
    // Neither variable may bring the test CA in through the system's store.
    const std::string ca_file = (server_->certs() / "ca.pem").string();
    ::setenv("SSL_CERT_FILE", ca_file.c_str(), 1);
    ::setenv("SSL_CERT_DIR", server_->certs().c_str(), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.listener + " as " + c.host);
        // A copy, so that clearing the anchors for one case does not carry over to the next.
        RequestControl control = control_;
        if (c.builtin) control.trust_pem.clear();
        // A reply is ready although none should be needed: were the server accepted, the fetch
        // would succeed and the assertion below would catch it.
        server_->script({{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n", "no"}});
        const auto got = fetch(address(c.listener, c.host), control);
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error().reason(), HttpError::Reason::Tls) << got.error().message();
        EXPECT_TRUE(got.error().message().starts_with("secure connection failed: ")) << got.error().message();
        EXPECT_NE(got.error().message().find(c.why), std::string::npos) << got.error().message();
        server_->reset();
    }
    ::unsetenv("SSL_CERT_FILE");
    ::unsetenv("SSL_CERT_DIR");
    EXPECT_EQ(server_->log().heads.size(), 0u);
}

TEST_F(Client, BuiltInAnchorsParse) {
    const auto builtin = tls_config();
    ASSERT_TRUE(builtin) << builtin.error().message();
    // A lower bound leaves room for the built-in set to gain or lose authorities.
    EXPECT_GT(builtin->anchor_count(), 100u);
    EXPECT_EQ(tls_config(ca_).value().anchor_count(), 1u);
    // Text without a certificate is an error, not a configuration with no anchors.
    const auto none = tls_config("not a certificate");
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().message(), "secure connection failed: no trust anchors");
}

TEST_F(Client, RefusesHeaderLinesBeforeConnecting) {
    // Counts calls to the resolver. Together with the server's connection count it shows that the
    // refusal comes before the lookup as well as before the connection.
    std::atomic<int> lookups{0};
    control_.resolver = [&](const std::string&, std::uint16_t) -> std::expected<std::vector<Endpoint>, HttpError> {
        ++lookups;
        return std::vector<Endpoint>{};
    };
    // The breaks appear in values and in names, as CR LF and as a lone LF. The last case has no
    // break at all: a colon in a name is refused with the same message, since it would move the
    // point where the name ends.
    const Headers cases[] = {{{"Range", "bytes=0-\r\nX-Evil: 1"}}, {{"Authorization", "Bearer a\nb"}},
                             {{"X\r\nEvil", "1"}},                 {{"X-Evil: 1\r\nRange", "v"}},
                             {{"Na:me", "v"}}};
    for (const Headers& extra : cases) {
        const auto got = fetch(address("plain", "localhost"), control_, extra);
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error().message(), "unusable URL: header with a line break");
    }
    EXPECT_EQ(lookups.load(), 0);
    EXPECT_EQ(server_->log().connections, 0);
}

TEST_F(Client, NameLookupFailures) {
    // A resolver that never answers within the budget, released when the test ends.
    std::promise<void> release;
    // The resolver captures its own copy of the shared future, so a lookup still waiting after
    // fetch has given up does not depend on this test's locals.
    std::shared_future<void> released = release.get_future().share();
    // The connect budget covers the name lookup too, so the hung resolver ends the call after 300
    // ms.
    control_.connect_timeout = 300ms;
    control_.resolver = [released](const std::string&, std::uint16_t) -> std::expected<std::vector<Endpoint>, HttpError> {
        released.wait();
        return std::vector<Endpoint>{};
    };
    const auto start = std::chrono::steady_clock::now();
    const auto hung = fetch("https://slow.example:1/f", control_);
    const auto waited = std::chrono::steady_clock::now() - start;
    // Comes before the first assertion, because a failed ASSERT returns at once and the waiting
    // lookup should be let go by then.
    release.set_value();
    ASSERT_FALSE(hung);
    EXPECT_EQ(hung.error().message(), "could not connect: slow.example: the name lookup timed out");
    EXPECT_GE(waited, 300ms);
    // Only the upper bound is scaled: a slow machine can lengthen the wait but not shorten it.
    EXPECT_LT(waited, zorva_test::scaled(5s));

    control_.connect_timeout = 5s;
    // Three ways for a lookup to fail: an error value, a success with an empty list, and an
    // exception. Only the error value's text reaches the message; that of the exception is
    // replaced by a general one.
    const std::pair<Resolver, std::string> cases[] = {
        {[](const std::string&, std::uint16_t) -> std::expected<std::vector<Endpoint>, HttpError> {
             return std::unexpected(HttpError::connect("Name or service not known"));
         },
         "could not connect: h.example: Name or service not known"},
        {[](const std::string&, std::uint16_t) { return std::expected<std::vector<Endpoint>, HttpError>{}; },
         "could not connect: h.example: no address"},
        {[](const std::string&, std::uint16_t) -> std::expected<std::vector<Endpoint>, HttpError> {
             throw std::runtime_error("resolver fault");
         },
         "could not connect: h.example: the name lookup failed"},
    };
    for (const auto& [resolver, message] : cases) {
        control_.resolver = resolver;
        const auto got = fetch("https://h.example/f", control_);
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error().message(), message);
    }
}

TEST_F(Client, TriesEachAddressInTurn) {
    const std::uint16_t refused = closed_port();
    const std::uint16_t open = ports_["localhost"];
    // Written inside the resolver and read only after a successful fetch, which needs the
    // resolver's result first.
    std::string lookup_thread;
    control_.resolver = [&](const std::string&, std::uint16_t) -> std::expected<std::vector<Endpoint>, HttpError> {
        lookup_thread = base::current_thread_name();
        // The refused port is listed first, so the fetch succeeds only if the client goes on to
        // the second address.
        return std::vector<Endpoint>{*Endpoint::numeric("127.0.0.1", refused), *Endpoint::numeric("127.0.0.1", open)};
    };
    server_->script({{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n", "ok"}});
    const auto got = fetch(address("localhost", "localhost"), control_);
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_EQ(got->body, "ok");
    // This name has 15 characters, the most Linux keeps for a thread.
    EXPECT_EQ(lookup_thread, "bn-fetch-lookup");

    // Both refused: the message names the last address's failure.
    const std::uint16_t also_refused = closed_port();
    control_.resolver = [&](const std::string&, std::uint16_t) -> std::expected<std::vector<Endpoint>, HttpError> {
        // The attempt at ::1 may fail differently on a machine without IPv6. The last address is
        // an IPv4 one, so the expected text does not depend on that.
        return std::vector<Endpoint>{*Endpoint::numeric("::1", refused), *Endpoint::numeric("127.0.0.1", also_refused)};
    };
    const auto none = fetch(address("localhost", "localhost"), control_);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().message(), "could not connect: localhost: Connection refused");
}

TEST_F(Client, StalledReadsEndByCancelOrTimeOut) {
    // Announces 100 bytes, sends the 5 of `first`, then goes quiet with the connection still open.
    const Reply stalled{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n", "first", {}, {}, 0, {}, "stall"};
    server_->script({stalled, stalled});

    // A cancel during the stalled read ends it within about a quarter of a second.
    std::jthread canceller;
    {
        // Calls get and read directly instead of fetch, because the cancel has to arrive during
        // the second read, after the first 5 bytes are taken.
        const auto url = Url::parse(address("localhost", "localhost"));
        auto response = get(*url, {}, control_);
        ASSERT_TRUE(response) << response.error().message();
        std::vector<std::uint8_t> buffer(1024);
        ASSERT_EQ(response->read(buffer, control_).value_or(0), 5u);
        // Started only once the 5 bytes have arrived, so the flag goes up during the stalled read.
        // A jthread joins when destroyed, so a failed assertion cannot leave it writing to a
        // fixture that is gone.
        canceller = std::jthread([this] {
            std::this_thread::sleep_for(100ms);
            cancel_ = true;
        });
        const auto start = std::chrono::steady_clock::now();
        const auto got = response->read(buffer, control_);
        const auto waited = std::chrono::steady_clock::now() - start;
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error().reason(), HttpError::Reason::Cancelled);
        EXPECT_LT(waited, zorva_test::scaled(1s));
    }
    // The join must come before the flag is lowered; otherwise a late write could raise it again
    // and cancel the next fetch.
    canceller.join();
    cancel_ = false;

    // The second stalled reply is left to the read timeout, with nobody raising the flag.
    control_.read_timeout = 300ms;
    const auto start = std::chrono::steady_clock::now();
    const auto got = fetch(address("localhost", "localhost"), control_);
    const auto waited = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message(), "the server stopped sending data");
    EXPECT_GE(waited, 300ms);

    // A raised flag ends the call before anything starts.
    cancel_ = true;
    // Both scripted replies are used up, so this call has to end without one.
    const auto before = fetch(address("localhost", "localhost"), control_);
    ASSERT_FALSE(before);
    EXPECT_EQ(before.error().reason(), HttpError::Reason::Cancelled);
}

TEST_F(Client, BodyToTheCloseNeedsTheClosingAlert) {
    // The replies match the listeners in the loop below. Over TLS a close without the alert could
    // be a cut made on the way, so `abc` is refused when no length was announced, just as 3 bytes
    // of an announced 10 are.
    server_->script({{"HTTP/1.1 200 OK\r\n\r\n", "abc", {}, {}, 0, {}, "unclean"},
                     {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n", "abc", {}, {}, 0, {}, "unclean"},
                     {"HTTP/1.1 200 OK\r\n\r\n", "abc", {}, {}, 0, {}, "unclean"}});
    for (const std::string listener : {"localhost", "localhost", "plain"}) {
        const auto got = fetch(address(listener, "localhost"), control_);
        if (listener == "plain") {
            // Plain TCP has no such alert: its close is the end.
            ASSERT_TRUE(got) << got.error().message();
            EXPECT_EQ(got->body, "abc");
        } else {
            ASSERT_FALSE(got);
            EXPECT_EQ(got.error().message(), "unexpected response: the connection closed before the end of the file");
        }
    }
}

}  // namespace
}  // namespace zorva::fetch::http
