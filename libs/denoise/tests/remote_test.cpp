// The remote denoise client against a fake server: the greeting, tiles whose payloads numpy
// decodes and whose answers we decode, every failure text, giving up after three failures,
// the in-flight limit, and how addresses are written.

#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <future>
#include <limits>
#include <thread>

#include "remote_server.h"
#include "zorva/denoise/remote.h"

namespace {

using denoise_test::fake_server;
using denoise_test::json;
namespace remote = zorva::denoise::remote;
namespace fs = std::filesystem;

using denoise_test::SHA;
using denoise_test::TILE;
// Samples per tile: with a side of 8, INPUT is 4 * 64 = 256 and OUTPUT is 12 * 64 = 768. The
// literal 255, 5,633 and 8-cell figures in the expectations below depend on these, so changing
// TILE means changing them too.
constexpr std::size_t INPUT = 4 * TILE * TILE;
constexpr std::size_t OUTPUT = 12 * TILE * TILE;

// A fixed pattern, the same on each call: a sine scaled by 0 to 8, with the first 17 samples then
// replaced by the special values.
std::vector<float> input_tile() {
    std::vector<float> v(INPUT);
    for (std::size_t i = 0; i < INPUT; ++i) v[i] = std::sin(0.37f * static_cast<float>(i)) * static_cast<float>(i % 9);
    // These sit on the edges of IEEE half precision. 65504 is its largest finite value; 65519
    // still rounds down to that, while 65520 rounds to infinity. 1e-8 is under half the smallest
    // subnormal (about 6e-8) and rounds to zero, but -3e-8 is just over half and doesn't. 6.1e-5
    // lies just below the smallest normal value. With ties to even, 1.00048828125 becomes 1 and
    // 2049 becomes 2048.
    const float specials[] = {0.0f,      -0.0f,    1e-8f,    -3e-8f,   1e-9f,    6.1e-5f,  65504.0f,
                              65519.0f, 65520.0f, -70000.0f, 1e6f,    std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(),
                              1.00048828125f /* a tie */,             2049.0f /* a tie */, 1e-30f};
    std::copy(std::begin(specials), std::end(specials), v.begin());
    return v;
}

// The tests share one listener and its port, while scripts, settings and the log start afresh
// before each test. They therefore can't run at the same time against the one server.
class RemoteClient : public ::testing::Test {
protected:
    static void SetUpTestSuite() { port_ = fake_server().listen(); }
    void SetUp() override {
        fake_server().reset();
        // The digest and tile match what the tests pass to their clients. A mismatch in either
        // makes the greeting fail, as the rows of GreetingFailuresAreNotCounted show.
        fake_server().config({{"sha256", SHA}, {"tile", TILE}, {"id", "tiny"}, {"version", "2"}, {"device", "gpu0"}});
    }
    static std::string address() { return "127.0.0.1:" + std::to_string(port_); }
    static std::string detail(const std::string& text) { return "the model could not run: remote " + address() + ": " + text; }

    // Static because SetUpTestSuite fills it before a fixture object exists. It stays 0 when the
    // server could not listen.
    static inline std::uint16_t port_ = 0;
};

TEST_F(RemoteClient, GreetsThenRunsOnTheSameConnection) {
    const zorva_test::TempDir dir;
    const auto in = input_tile();
    // The file holds the raw bytes of the floats in this machine's order, 256 * 4 = 1,024 of them,
    // without a header.
    zorva_test::write_file(dir / "in.f32", {reinterpret_cast<const std::uint8_t*>(in.data()),
                                            reinterpret_cast<const std::uint8_t*>(in.data() + in.size())});
    auto& server = fake_server();
    server.expect_ok(server.command({{"op", "expect"}, {"input", (dir / "in.f32").string()}}));
    server.expect_ok(server.command({{"op", "output"}, {"path", (dir / "out.f32").string()}, {"n", OUTPUT}}));
    // The server's digest in capitals is the same model.
    std::string upper = SHA;
    // The cast to unsigned char keeps std::toupper defined for any char value; digits pass through
    // unchanged.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Only the digest is given here, yet the greeting below must still report "tiny", "2" and
    // "gpu0" from SetUp: a config command changes the fields it names and keeps the rest.
    server.config({{"sha256", upper}});

    remote::Remote client(address(), "", upper, TILE);
    const auto info = client.hello();
    ASSERT_TRUE(info) << info.error().message();
    EXPECT_EQ(*info, (remote::ServerInfo{address(), "gpu0", {"tiny", "2", upper}, TILE}));
    // The result has two layers. An empty outer value means the client declined the tile; a filled
    // one holds either the samples or the error of a failed attempt. Tests check the outer layer
    // before they look inside.
    const auto out = client.try_run(in);
    ASSERT_TRUE(out);
    ASSERT_TRUE(*out) << out->error().message();
    const auto expected = zorva_test::read_file(dir / "out.f32");
    ASSERT_EQ(expected.size(), OUTPUT * 4);
    ASSERT_EQ((*out)->size(), OUTPUT);
    // Compared as bytes, since float equality would reject equal NaNs and accept 0.0 for -0.0.
    EXPECT_EQ(std::memcmp((*out)->data(), expected.data(), expected.size()), 0);

    const auto log = server.log();
    // The text after << is evaluated only when the check fails, so front() isn't called on an
    // empty list.
    EXPECT_TRUE(log.problems.empty()) << log.problems.front();
    EXPECT_EQ(log.connections, 1);
    ASSERT_EQ(log.requests.size(), 2u);
    EXPECT_EQ(log.requests[0], "{\"op\":\"hello\",\"token\":\"\",\"v\":1}\n");
    EXPECT_TRUE(log.requests[1].starts_with("{\"bytes\":")) << log.requests[1];
    // The request carries the digest in lower case although the client was given capitals. The
    // keys are in alphabetical order, and only the part around the byte count is left open.
    EXPECT_TRUE(log.requests[1].ends_with(",\"model\":\"" + SHA + "\",\"op\":\"run\",\"tile\":8,\"token\":\"\",\"v\":1}\n"))
        << log.requests[1];
    EXPECT_EQ(client.failures(), 0u);
}

TEST_F(RemoteClient, GreetingFailuresAreNotCounted) {
    // Sized so that the full JSON text is 4,096 bytes and its newline makes 4,097, the longest
    // line accepted. One more "d" in the second row makes 4,098 and must be refused.
    const std::string long_device(4096 - std::string(R"({"ok":true,"tile":8,"model":{"sha256":")" + SHA + R"("},"device":""})").size(), 'd');
    struct Row {
        const char* label;
        json reply;
        std::optional<std::string> failure;  // none: greeted
    };
    // A missing id and version leave their places blank, hence "( )", and a tile given as text
    // reads as 0.
    const std::vector<Row> rows{
        {"a 4,097-byte line", {{"line", R"({"ok":true,"tile":8,"model":{"sha256":")" + SHA + R"("},"device":")" + long_device + "\"}\n"}},
         std::nullopt},
        {"a 4,098-byte line", {{"line", R"({"ok":true,"tile":8,"model":{"sha256":")" + SHA + R"("},"device":")" + long_device + "d\"}\n"}},
         "message header too long or truncated"},
        {"another model", {{"head", {{"ok", true}, {"tile", 8}, {"model", {{"id", "big"}, {"version", "7"}, {"sha256", "00"}}}}}},
         "it runs another model (big 7)"},
        {"no model", {{"head", {{"ok", true}, {"tile", 8}}}}, "it runs another model ( )"},
        {"another tile", {{"head", {{"ok", true}, {"tile", 16}, {"model", {{"sha256", SHA}}}}}},
         "it runs 16-cell tiles, this model 8"},
        {"a tile that is no integer", {{"head", {{"ok", true}, {"tile", "8"}, {"model", {{"sha256", SHA}}}}}},
         "it runs 0-cell tiles, this model 8"},
        {"refused", {{"head", {{"ok", false}, {"error", "no such model"}}}}, "no such model"},
    };
    for (const Row& row : rows) {
        fake_server().script({row.reply});
        remote::Remote client(address(), "", SHA, TILE);
        const auto info = client.hello();
        if (!row.failure) {
            EXPECT_TRUE(info) << row.label << ": " << info.error().message();
            EXPECT_EQ(info->device, long_device) << row.label;
        } else {
            ASSERT_FALSE(info) << row.label;
            EXPECT_EQ(info.error().message(), detail(*row.failure)) << row.label;
        }
        EXPECT_EQ(client.failures(), 0u) << row.label;
        EXPECT_EQ(client.last_error(), std::nullopt) << row.label;
    }
}

TEST_F(RemoteClient, EveryFailedAnswerIsCountedWithItsText) {
    // 2 * 768 + 4,097 = 5,633, with n being the number of output samples. A size this large is
    // refused from the header alone, as the row sends no payload.
    const std::uint64_t too_large = 2 * OUTPUT + 4097;
    struct Row {
        const char* label;
        json reply;
        std::string text;
    };
    // A close before any byte and a close inside a line give different texts. "ok" must be a real
    // boolean: the string "true" counts as a refusal without an "error".
    const std::vector<Row> rows{
        {"closed", {{"close", true}}, "the connection closed"},
        {"a line cut by the close", {{"line", R"({"ok":true)"}, {"close", true}}, "message header too long or truncated"},
        {"a 4,098-byte line", {{"line", std::string(4097, ' ') + "\n"}}, "message header too long or truncated"},
        // The server sends its lines as Latin-1: U+00FF goes out as the byte 0xFF.
        {"not UTF-8", {{"line", "{\"ok\":false,\"error\":\"\xc3\xbf\"}\n"}}, "header is not UTF-8"},
        {"not JSON", {{"line", "ok\n"}}, "malformed reply"},
        {"\"ok\" a string", {{"head", {{"ok", "true"}, {"tile", 8}, {"bytes", 0}}}}, "request failed"},
        {"no \"error\"", {{"head", {{"ok", false}}}}, "request failed"},
        {"its error", {{"head", {{"ok", false}, {"error", "out of memory"}}}}, "out of memory"},
        {"another tile", {{"head", {{"ok", true}, {"tile", 9}}}, {"payload", "good"}}, "the answer is for another tile size"},
        {"a tile in text", {{"head", {{"ok", true}, {"tile", "8"}}}, {"payload", "good"}}, "the answer is for another tile size"},
        {"no size", {{"head", {{"ok", true}, {"tile", 8}}}}, "an answer without its size"},
        {"a negative size", {{"head", {{"ok", true}, {"tile", 8}, {"bytes", -1}}}}, "an answer without its size"},
        {"2n + 4,097 bytes", {{"head", {{"ok", true}, {"tile", 8}, {"bytes", too_large}}}}, "payload larger than its tile"},
        {"a payload one byte short", {{"head", {{"ok", true}, {"tile", 8}}}, {"payload", "short"}},
         "payload size doesn't match the tile"},
        {"a payload one byte long", {{"head", {{"ok", true}, {"tile", 8}}}, {"payload", "long"}},
         "payload doesn't inflate to the tile size"},
        {"a payload cut by the close", {{"head", {{"ok", true}, {"tile", 8}, {"bytes", 100}}}, {"close", true}},
         "the connection closed"},
    };
    const auto in = input_tile();
    for (const Row& row : rows) {
        fake_server().script({row.reply});
        // A new client for each row, so the count is 1 every time. One client shared by all rows
        // would decline from the fourth on.
        remote::Remote client(address(), "", SHA, TILE);
        const auto out = client.try_run(in);
        ASSERT_TRUE(out) << row.label << ": declined";
        ASSERT_FALSE(*out) << row.label;
        EXPECT_EQ(out->error().message(), detail(row.text)) << row.label;
        EXPECT_EQ(client.failures(), 1u) << row.label;
        EXPECT_EQ(client.last_error(), detail(row.text)) << row.label;
    }
}

// The length is checked before any connection is made, so the message lacks the remote's prefix
// and the log stays empty. It still counts as a failure.
TEST_F(RemoteClient, WrongInputLengthFailsWithoutConnecting) {
    remote::Remote client(address(), "", SHA, TILE);
    const std::vector<float> short_tile(INPUT - 1);
    const auto out = client.try_run(short_tile);
    ASSERT_TRUE(out);
    ASSERT_FALSE(*out);
    EXPECT_EQ(out->error().message(), "a tile of 255 samples for 8-cell tiles");
    EXPECT_EQ(client.last_error(), "a tile of 255 samples for 8-cell tiles");
    EXPECT_EQ(client.failures(), 1u);
    EXPECT_EQ(fake_server().log().connections, 0);
}

TEST_F(RemoteClient, GivesUpAfterThreeFailures) {
    const json refused = {{"head", {{"ok", false}, {"error", "busy"}}}};
    // A success in between doesn't clear the count: the tiles leave it at 1, 1, 2 and 3, and the
    // client turns unhealthy after the fourth. The fifth call is declined without a request, so
    // the server logs four.
    fake_server().script({refused, {{"head", {{"ok", true}, {"tile", 8}}}, {"payload", "good"}}, refused, refused});
    remote::Remote client(address(), "", SHA, TILE);
    const auto in = input_tile();
    const std::vector<bool> succeeds{false, true, false, false};
    for (std::size_t i = 0; i < succeeds.size(); ++i) {
        const auto out = client.try_run(in);
        ASSERT_TRUE(out) << i;
        EXPECT_EQ(out->has_value(), succeeds[i]) << i;
        EXPECT_EQ(client.healthy(), i < 3) << i;
    }
    EXPECT_EQ(client.failures(), 3u);
    EXPECT_FALSE(client.try_run(in)) << "a fifth tile after three failures";
    EXPECT_EQ(client.failures(), 3u);
    EXPECT_EQ(fake_server().log().requests.size(), 4u);
}

TEST_F(RemoteClient, FifthRequestWhileFourRunIsDeclined) {
    auto& server = fake_server();
    // The server keeps four requests unanswered until "release", which holds the client at its
    // limit for as long as the checks need.
    server.expect_ok(server.command({{"op", "hold"}, {"n", 4}}));
    remote::Remote client(address(), "", SHA, TILE);
    const auto in = input_tile();
    std::vector<std::future<bool>> running;
    for (int i = 0; i < 4; ++i)
        running.push_back(std::async(std::launch::async, [&] {
            // std::launch::async matters: a deferred call would start only at get(), and the wait
            // for four held requests would not end. The lambda borrows client and in, which are
            // declared before the futures and so outlive them.
            const auto out = client.try_run(in);
            return out && *out;
        }));
    // Waits until all four requests have reached the server. Without this the next call could come
    // early and take one of the four places.
    EXPECT_EQ(server.command({{"op", "wait_held"}, {"n", 4}}), "ok");
    EXPECT_FALSE(client.try_run(in)) << "a fifth request while four run";
    // Declining for lack of a place is not a failure: neither the count nor the last error
    // changes.
    EXPECT_EQ(client.failures(), 0u);
    EXPECT_EQ(client.last_error(), std::nullopt);
    // Must come before the get() calls, which would otherwise wait on answers still being held.
    server.expect_ok(server.command({{"op", "release"}}));
    for (auto& r : running) EXPECT_TRUE(r.get());
    // The four connections stay open for later tiles.
    const auto again = client.try_run(in);
    EXPECT_TRUE(again && *again);
    // Still four after a fifth tile has run, so that tile reused an open connection.
    EXPECT_EQ(server.log().connections, 4);
}

TEST_F(RemoteClient, ConnectingFailuresKeepTheSystemsWords) {
    using zorva::fetch::http::Endpoint;
    using zorva::fetch::http::HttpError;
    // A loopback port nobody listens on: bound by the OS, then closed.
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, so the port is 0 and bind lets the system choose a free one; getsockname then reads
    // back which.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len), 0);
    const std::uint16_t closed_port = ntohs(a.sin_port);
    ::close(s);
    struct Row {
        const char* label;
        remote::Resolver resolver;
        std::string text;
    };
    // A default-built std::expected holds a value, here an empty list. The first row is thus a
    // lookup that succeeds with no addresses, unlike the second, which fails with its own text.
    const std::vector<Row> rows{
        {"no address", [](const std::string&, std::uint16_t) { return std::expected<std::vector<Endpoint>, HttpError>(); },
         "the address doesn't resolve"},
        {"the resolver's error",
         [](const std::string&, std::uint16_t) {
             return std::expected<std::vector<Endpoint>, HttpError>(std::unexpected(HttpError::connect("Name or service not known")));
         },
         "Name or service not known"},
        {"nobody listening",
         [closed_port](const std::string&, std::uint16_t) {
             return std::expected<std::vector<Endpoint>, HttpError>(std::vector{*Endpoint::numeric("127.0.0.1", closed_port)});
         },
         "Connection refused"},
    };
    for (const Row& row : rows) {
        // The message shows the name as configured plus the default port 7990, even in the last
        // row, where the resolver sends the connection to closed_port.
        remote::Remote client("models.example", "", SHA, TILE, {row.resolver, {}});
        const auto info = client.hello();
        ASSERT_FALSE(info) << row.label;
        EXPECT_EQ(info.error().message(), "the model could not run: remote models.example:7990: " + row.text) << row.label;
    }
}

TEST(RemoteAddress, IsNormalisedOnce) {
    const std::vector<std::pair<const char*, const char*>> rows{
        {"tcp://host:8080/", "host:8080"},
        {"  tcp://tcp://host:8080//  ", "host:8080"},
        {"host", "host:7990"},
        {"host:", "host::7990"},
        {"host:65536", "host:65536:7990"},
        {"host:+80", "host:+80"},
        {"host:-80", "host:-80:7990"},
        {"[::1]:8080", "[::1]:8080"},
        {"::1", "::1:7990"},
        {"TCP://host", "TCP://host:7990"},
        {"tls://host/", "tls://host:7990"},
        {"tls://host:443", "tls://host:443"},
    };
    for (const auto& [written, normalised] : rows)
        EXPECT_EQ(remote::Remote(written, "", SHA, TILE).address(), normalised) << written;
}

}  // namespace
