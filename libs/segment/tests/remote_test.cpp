// The remote segmentation client against the test peer (tests/support/sam_peer.py): the
// address check, the request checks, the frames byte for byte, the replies and their checks,
// time-outs; and a description's phrases united into one mask.

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <string>

#include "closed_port.h"
#include "sam_peer.h"
#include "zorva/segment/remote.h"

namespace {

using namespace zorva::segment;
using namespace zorva::segment::remote;
using zorva_test::closed_port;

// Drives the segmentation client over loopback sockets and checks which addresses it takes, which
// requests it refuses, the bytes it sends, and how replies and delays turn into results or error
// texts. SamPeer is the other end: a test sets the next answer with reply, makes a request, and
// can read what arrived from log. The request checks need no socket, and the last test puts a
// lambda in the model's place to see how text_logits splits a description and joins the masks.
const std::string NOT_IP_PORT = "SAM endpoint must be an IP:port: ";
const std::string NOT_LOOPBACK = "SAM endpoint must be loopback; use an SSH tunnel for remote access";


// Most significant byte first, as the frame lengths travel: 258 becomes 00 00 01 02. The cast to
// char keeps the low eight bits of each shift.
std::string be32(std::uint32_t n) { return {char(n >> 24), char(n >> 16), char(n >> 8), char(n)}; }

TEST(RemoteClient, AcceptsOnlyLoopbackIpLiterals) {
    zorva_test::SamPeer peer;
    // The refused addresses mostly use the port of a live peer, so it is the address check that
    // turns them away and not a closed port.
    const std::string port = std::to_string(peer.port());
    struct Case {
        std::string address;
        std::string error;  // empty: connects
    };
    const Case cases[] = {
        {"localhost:9000", NOT_IP_PORT},
        {"127.0.0.1", NOT_IP_PORT},
        {"127.0.0.1:65536", NOT_IP_PORT},
        {"::1:" + port, NOT_IP_PORT},
        {"10.0.0.5:" + port, NOT_LOOPBACK},
        {"[::ffff:127.0.0.1]:" + port, NOT_LOOPBACK},
        {"[2001:db8::1]:" + port, NOT_LOOPBACK},
        {"127.0.0.1:" + port, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        auto client = Client::connect(c.address);
        if (c.error.empty()) {
            EXPECT_TRUE(client) << client.error();
        } else {
            ASSERT_FALSE(client);
            // Only the start is compared, since the IP:port message goes on with further detail
            // after its colon.
            EXPECT_TRUE(client.error().starts_with(c.error)) << client.error();
        }
    }
    // Loopback addresses nothing listens on pass the check and meet the system's refusal.
    for (const std::string& address : {"[::1]:" + std::to_string(closed_port()),
                                       "127.0.0.2:" + std::to_string(closed_port())}) {
        auto refused = Client::connect(address);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), "Connection refused") << address;
    }
}

TEST(RemoteClient, ValidatesRequests) {
    // A trailing separator is fine as long as one phrase remains.
    const Operation sky = Text{"sky, "};
    struct Case {
        const char* what;
        Request request;
        std::optional<std::string> error;
    };
    const std::string prompt = "invalid SAM prompt", dims = "invalid SAM image dimensions";
    // The fields are width, height, temporary and operation. 0 by 0 means no picture, which is
    // allowed unless the request is temporary; a single zero side is an error. The limits are
    // inclusive: sides to 1008, text to 4096 characters, 64 clicks, coordinates from 0 to 1.
    // Clicks need at least one with label 1.
    const Case cases[] = {
        {"prepare", {1008, 1008, false, Prepare{}}, std::nullopt},
        {"side above 1008", {1009, 10, false, Prepare{}}, dims},
        {"one side 0", {0, 10, false, Prepare{}}, dims},
        {"no picture, temporary", {0, 0, true, sky}, "detail pass requires an image"},
        {"no picture", {0, 0, false, sky}, std::nullopt},
        {"text of separators", {0, 0, false, Text{" ,; ,"}}, prompt},
        {"text too long", {0, 0, false, Text{std::string(4097, 'a')}}, prompt},
        {"text of 4096", {0, 0, false, Text{std::string(4096, 'a')}}, std::nullopt},
        {"one include", {0, 0, false, Clicks{{{0.0f, 1.0f, 1.0f}}}}, std::nullopt},
        {"only exclude", {0, 0, false, Clicks{{{0.5f, 0.5f, 0.0f}}}}, prompt},
        {"no clicks", {0, 0, false, Clicks{}}, prompt},
        {"65 clicks", {0, 0, false, Clicks{std::vector<std::array<float, 3>>(65, {0.5f, 0.5f, 1.0f})}}, prompt},
        {"64 clicks", {0, 0, false, Clicks{std::vector<std::array<float, 3>>(64, {0.5f, 0.5f, 1.0f})}}, std::nullopt},
        {"outside", {0, 0, false, Clicks{{{1.01f, 0.5f, 1.0f}}}}, prompt},
        {"label 2", {0, 0, false, Clicks{{{0.5f, 0.5f, 2.0f}}}}, prompt},
        {"NaN", {0, 0, false, Clicks{{{std::nanf(""), 0.5f, 1.0f}}}}, prompt},
    };
    for (const Case& c : cases) EXPECT_EQ(c.request.validate(), c.error) << c.what;
}

TEST(RemoteClient, SendsFramesAndChecksReplies) {
    zorva_test::SamPeer peer;
    auto client = Client::connect(peer.address());
    ASSERT_TRUE(client) << client.error();

    // A picture of the wrong size is refused before anything is sent.
    const std::vector<std::uint8_t> short_picture(2'116'799);
    auto wrong = client->request({1008, 700, false, Prepare{}}, short_picture);
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error(), "SAM RGB buffer size does not match dimensions");
    EXPECT_TRUE(peer.log().requests.empty());

    const std::vector<std::uint8_t> picture{1, 2, 3, 4, 5, 6};
    // A null reply is a success without a mask: the outer result holds a value and the optional
    // inside it is empty.
    peer.reply("null");
    auto clicks = client->request({2, 1, true, Clicks{{{0.25f, 0.5f, 1.0f}, {0.1f, 0.75f, 0.0f}}}}, picture);
    ASSERT_TRUE(clicks) << clicks.error();
    EXPECT_FALSE(clicks->has_value());
    auto text = client->request({0, 0, false, Text{"the \"sky\""}}, {});
    ASSERT_TRUE(text) << text.error();
    ASSERT_TRUE(text->has_value());
    ASSERT_EQ((*text)->size(), MASK_VALUES);
    EXPECT_EQ((**text)[0], -8.0f);
    // The mask is 288 by 288, row by row, so this is row 144, column 144, at the centre, while
    // index 0 is a corner.
    EXPECT_EQ((**text)[144 * 288 + 144], 8.0f);

    // The text is compared exactly, so the key order, the escaped quotes and the short number
    // forms (1 for 1.0f, 0.1 for 0.1f) are all pinned.
    const std::string first = R"({"width":2,"height":1,"temporary":true,"operation":{"Clicks":[[0.25,0.5,1],[0.1,0.75,0]]}})";
    const std::string second = R"({"width":0,"height":0,"temporary":false,"operation":{"Text":"the \"sky\""}})";
    const auto log = peer.log();
    // Both requests went over the one connection that connect opened.
    EXPECT_EQ(log.connections, 1);
    ASSERT_EQ(log.requests.size(), 2u);
    // A frame is the JSON's length, the JSON, the picture's length and the picture. Without a
    // picture the second length is still sent, as zero.
    EXPECT_EQ(log.requests[0], be32(std::uint32_t(first.size())) + first + be32(6) + "\x01\x02\x03\x04\x05\x06");
    EXPECT_EQ(log.requests[1], be32(std::uint32_t(second.size())) + second + be32(0));
    // Prepare carries no data and is written as a bare string, where the other operations are
    // objects with one key.
    EXPECT_EQ((Request{0, 0, false, Prepare{}}.json()), R"({"width":0,"height":0,"temporary":false,"operation":"Prepare"})");

    // Replies, one per request on the same connection.
    struct Case {
        const char* kind;
        std::string fields;
        std::string error;
    };
    // An error reply's message is passed on as it stands. 82,943 is one value short of 288 · 288 =
    // 82,944, and a single NaN spoils a mask of the right size.
    const Case cases[] = {
        {"err", R"("message":"model not loaded")", "model not loaded"},
        {"values", R"("count":82943)", "invalid SAM mask response"},
        {"values", R"("count":82944,"nan":500)", "invalid SAM mask response"},
        {"body", R"("body":"{\"Ok\":[1e39]}")", "invalid SAM mask response"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields);
        peer.reply(c.kind, c.fields);
        auto r = client->request({0, 0, false, Prepare{}}, {});
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), c.error);
    }
    // After four failed replies the same client still gets a full mask, so a refused reply does
    // not end its use.
    peer.reply("values", R"("count":82944)");
    auto zeros = client->request({0, 0, false, Prepare{}}, {});
    // error() may only be called when there is no value, hence the choice in the message.
    ASSERT_TRUE(zeros && zeros->has_value()) << (zeros ? "" : zeros.error());
    EXPECT_EQ(**zeros, std::vector<float>(MASK_VALUES, 0.0f));

    // Not JSON: the reader's own text.
    peer.reply("body", R"("body":"{\"Ok\":")");
    auto broken = client->request({0, 0, false, Prepare{}}, {});
    ASSERT_FALSE(broken);
    EXPECT_FALSE(broken.error().empty());
    EXPECT_NE(broken.error(), "invalid SAM mask response");
}

TEST(RemoteClient, BoundsFramesAndTime) {
    zorva_test::SamPeer peer;
    // The body is never sent: reading it would wait for the long read time-out.
    {
        auto client = Client::connect(peer.address());
        ASSERT_TRUE(client) << client.error();
        peer.reply("announce", R"("length":5000000)");
        auto r = client->request({0, 0, false, Prepare{}}, {});
        ASSERT_FALSE(r);
        // The announced length alone decides this, before any of the body is read.
        EXPECT_EQ(r.error(), "SAM frame exceeds limit");
    }
    // A reply held longer than the read time-out.
    {
        // Only the read time-out is shortened; the other members keep their defaults.
        auto client = Client::connect(peer.address(), Timeouts{.read = std::chrono::milliseconds(100)});
        ASSERT_TRUE(client) << client.error();
        // The last argument holds the reply back until release is called, after the client has
        // given up.
        peer.reply("disc", "", true);
        auto r = client->request({0, 0, false, Prepare{}}, {});
        ASSERT_FALSE(r);
        // The system's text for EAGAIN, which a socket read gives when its time-out runs out.
        EXPECT_EQ(r.error(), "Resource temporarily unavailable");
    }
    peer.release();
}

TEST(RemoteText, UnitesThePhrasesThatMatch) {
    using Found = std::expected<std::optional<std::pair<std::vector<float>, float>>, Error>;
    const std::map<std::string, std::vector<float>> masks = {{"sky", {5, -1, -1}}, {"water", {-1, -2, 4}}};
    std::vector<std::string> asked;
    std::set<std::string> matching;
    // Captures by reference, so each row changes what matches by assigning `matching`. No match is
    // an empty optional, a failure is an error, and text_logits has to keep the two apart.
    const PhraseSegmenter segment = [&](std::string_view part) -> Found {
        asked.emplace_back(part);
        if (part == "broken") return std::unexpected(model_error("out of memory"));
        if (!matching.contains(std::string(part))) return std::nullopt;
        return std::pair{masks.at(std::string(part)), 0.9f};
    };
    struct Case {
        const char* text;
        std::set<std::string> matching;
        std::optional<std::vector<float>> logits;
        std::vector<std::string> asked;
    };
    // Masks are united by the larger value at each position: {5, −1, −1} and {−1, −2, 4} give {5,
    // −1, 4}. Phrases are split at commas and semicolons and trimmed, and blank ones never reach
    // the segmenter, so separators alone give no mask and no calls.
    const Case cases[] = {
        {"sky; water", {"water"}, std::vector<float>{-1, -2, 4}, {"sky", "water"}},
        {" sky ,water;", {"sky", "water"}, std::vector<float>{5, -1, 4}, {"sky", "water"}},
        {"sky", {}, std::nullopt, {"sky"}},
        {" ;, ", {"sky"}, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The lambda only appends, so the phrases of the row before would still be listed.
        asked.clear();
        matching = c.matching;
        auto r = text_logits(segment, c.text);
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(*r, c.logits);
        EXPECT_EQ(asked, c.asked);
    }
    matching = {"sky", "water"};
    // "sky" has already matched when "broken" fails; the error wins and the mask found so far is
    // not returned.
    auto failed = text_logits(segment, "sky, broken, water");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "SAM 3 model: out of memory");
}

}  // namespace
