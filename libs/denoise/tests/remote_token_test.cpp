// The access token goes only to this computer over plain TCP (judged on the resolved address)
// or over tls:// to a server whose certificate names the host, and never shows in a text the
// client keeps or returns, nor in the log.

#include <gtest/gtest.h>

#include <algorithm>

#include "remote_server.h"
#include "zorva/base/log_capture.h"
#include "zorva/denoise/remote.h"

namespace {

using denoise_test::fake_server;
namespace remote = zorva::denoise::remote;
using zorva::fetch::http::Endpoint;

using denoise_test::SHA;
using denoise_test::TILE;
// Made of characters JSON doesn't escape, so `saw_token` can search for it verbatim in a request
// line.
const std::string TOKEN = "s3cret-Token";

// Every name resolves to `ip` and the given port.
remote::Seams resolving_to(const std::string& ip, std::uint16_t port, std::string trust_pem = {}) {
    remote::Seams seams;
    // The lambda outlives this call, so it holds copies of `ip` and `port`. It ignores the host
    // and port asked for, which lets a test pair any name with any address.
    seams.resolver = [ip, port](const std::string&, std::uint16_t) {
        // `ip` must be a numeric address: the result of `numeric` is dereferenced unchecked.
        return std::expected<std::vector<Endpoint>, zorva::fetch::http::HttpError>(std::vector{*Endpoint::numeric(ip, port)});
    };
    seams.trust_pem = std::move(trust_pem);
    return seams;
}

// The match takes in the key and both quotes, so a longer value that merely starts with the token
// doesn't count. It relies on requests being written without a space after the colon.
bool saw_token(const denoise_test::FakeServer::Log& log) {
    return std::any_of(log.requests.begin(), log.requests.end(),
                       [](const std::string& line) { return line.find("\"token\":\"" + TOKEN + "\"") != std::string::npos; });
}

// The listeners and the test CA are made once for the suite and shared, while the server's log and
// replies start afresh for each test. Ports are known only after `listen`, so tests build their
// addresses at run time.
class RemoteToken : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        auto& server = fake_server();
        ca_ = new std::string(server.make_certs());
        plain_ = server.listen();
        tls_ = server.listen("localhost");
        other_ = server.listen("other");
    }
    static void TearDownTestSuite() { delete ca_; }
    void SetUp() override {
        fake_server().reset();
        fake_server().config({{"sha256", SHA}, {"tile", TILE}});
    }

    static inline std::string* ca_ = nullptr;
    static inline std::uint16_t plain_ = 0, tls_ = 0, other_ = 0;
};

TEST_F(RemoteToken, GoesPlainOnlyToThisComputer) {
    struct Row {
        const char* label;
        std::string address;
        remote::Seams seams;
        bool sent;
    };
    const std::string port = std::to_string(plain_);
    const std::vector<Row> rows{
        {"127.0.0.1", "127.0.0.1:" + port, {}, true},
        {"a name resolving to loopback", "models.example:" + port, resolving_to("127.0.0.1", plain_), true},
        // 0.0.0.0 reaches this computer on Linux, yet it is no loopback address: refused
        // without connecting, whatever the name says.
        {"localhost resolving to 0.0.0.0", "localhost:" + port, resolving_to("0.0.0.0", plain_), false},
    };
    for (const Row& row : rows) {
        // The counts checked below are for one row: without this reset the refused row would still
        // see the connections of the two rows before it.
        fake_server().reset();
        fake_server().config({{"sha256", SHA}, {"tile", TILE}});
        remote::Remote client(row.address, TOKEN, SHA, TILE, row.seams);
        const auto info = client.hello();
        const auto log = fake_server().log();
        EXPECT_EQ(saw_token(log), row.sent) << row.label;
        if (row.sent) {
            EXPECT_TRUE(info) << row.label << ": " << info.error().message();
            continue;
        }
        ASSERT_FALSE(info) << row.label;
        // `hello` and `try_run` are both checked on one client, so the refusal must hold for each
        // way in.
        EXPECT_EQ(info.error().message(), "the model could not run: remote " + client.address() +
                                              ": the access token is sent only to this computer or over tls://");
        // No connection at all, which is stronger than a connection on which the token was held
        // back.
        EXPECT_EQ(log.connections, 0) << row.label;
        // Offering a tile fails the same way and counts.
        const auto out = client.try_run(std::vector<float>(4 * TILE * TILE));
        // The outer value says whether the client took the tile, the inner one whether it ran:
        // here it was taken and failed.
        ASSERT_TRUE(out && !*out) << row.label;
        // One, not two: the refused `hello` before it isn't counted as a failure.
        EXPECT_EQ(client.failures(), 1u) << row.label;
        EXPECT_EQ(fake_server().log().connections, 0) << row.label;
    }
    // Without a token any address is used.
    remote::Remote open_client("localhost:" + port, "", SHA, TILE, resolving_to("0.0.0.0", plain_));
    // The same name and address were refused above, so the refusal hangs on having a token.
    EXPECT_TRUE(open_client.hello());
}

TEST_F(RemoteToken, GoesOverTlsOnlyToTheNamedHost) {
    struct Row {
        const char* label;
        std::uint16_t port;
        std::string trust;
        bool greeted;
    };
    // The second row changes only the trust and the third only the certificate presented, so each
    // refusal has a single cause.
    const std::vector<Row> rows{
        {"the test CA trusted", tls_, *ca_, true},
        {"the built-in anchors", tls_, "", false},
        {"a certificate for another host", other_, *ca_, false},
    };
    for (const Row& row : rows) {
        fake_server().reset();
        fake_server().config({{"sha256", SHA}, {"tile", TILE}});
        remote::Remote client("tls://localhost:" + std::to_string(row.port), TOKEN, SHA, TILE,
                              resolving_to("127.0.0.1", row.port, row.trust));
        const auto info = client.hello();
        // `error()` may be read only when there is no value, and this check can also fail with
        // one, hence the conditional.
        EXPECT_EQ(info.has_value(), row.greeted) << row.label << ": " << (info ? "" : info.error().message());
        const auto log = fake_server().log();
        EXPECT_EQ(saw_token(log), row.greeted) << row.label;
        if (row.greeted) {
            // The tile goes over the same connection.
            const auto out = client.try_run(std::vector<float>(4 * TILE * TILE, 0.5f));
            ASSERT_TRUE(out && *out) << (out ? out->error().message() : "declined");
            // Read again after the tile; a reconnect for it would make this 2.
            EXPECT_EQ(fake_server().log().connections, 1);
        } else {
            EXPECT_TRUE(info.error().message().find("secure connection failed") != std::string::npos) << info.error().message();
            // Connections aren't checked here, since a handshake needs one; what matters is that
            // no request followed it.
            EXPECT_TRUE(log.requests.empty()) << row.label;
        }
    }
}

TEST(RemoteLoopback, IsJudgedOnTheAddress) {
    const std::vector<std::pair<const char*, bool>> rows{
        {"127.0.0.1", true},  {"127.9.9.9", true},    {"::1", true},     {"::ffff:127.0.0.1", true},
        {"10.0.0.1", false},  {"192.168.1.2", false}, {"::ffff:10.0.0.1", false}, {"2001:db8::1", false},
        {"0.0.0.0", false},   {"::", false},
    };
    for (const auto& [ip, loopback] : rows) EXPECT_EQ(remote::is_loopback(*Endpoint::numeric(ip, 7990)), loopback) << ip;
}

TEST_F(RemoteToken, NeverShowsInTextsOrTheLog) {
    // Set up before the client exists, so that whatever it logs from its construction on is
    // captured.
    const zorva::base::log::Capture capture;
    const std::string echoed = "the token " + TOKEN + " is not " + TOKEN + "x";
    // The replies are used in order: the first fails the `try_run` below, the second answers the
    // `hello` after it. The second puts the token in fields of a successful reply, which must be
    // masked like an error text.
    fake_server().script({{{"head", {{"ok", false}, {"error", echoed}}}},
                          {{"head", {{"ok", true}, {"tile", TILE}, {"device", TOKEN}, {"model", {{"id", TOKEN}, {"sha256", SHA}}}}}}});
    remote::Remote client("127.0.0.1:" + std::to_string(plain_), TOKEN, SHA, TILE);
    const auto out = client.try_run(std::vector<float>(4 * TILE * TILE));
    ASSERT_TRUE(out && !*out);
    // The token is masked wherever it occurs, even inside a longer word: the trailing "x" survives
    // as "***x".
    const std::string shown = "the model could not run: remote " + client.address() + ": the token *** is not ***x";
    EXPECT_EQ(out->error().message(), shown);
    EXPECT_EQ(client.last_error(), shown);
    const auto info = client.hello();
    ASSERT_TRUE(info) << info.error().message();
    EXPECT_EQ(info->device, "***");
    EXPECT_EQ(info->model.id, "***");
    for (const std::string& line : capture.lines()) EXPECT_EQ(line.find(TOKEN), std::string::npos) << line;
    // Shows the token really was sent, so the checks above don't pass merely because the client
    // never used it.
    EXPECT_TRUE(saw_token(fake_server().log()));
}

}  // namespace
