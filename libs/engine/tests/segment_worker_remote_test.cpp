// The AI-mask worker against a segmentation server (tests/support/sam_peer.py): the picture
// sent only when the server lacks the job's image, the subject's fallback click, and a failed
// or refused connection closed and opened again by the next job.

#include "segment_worker_fixture.h"

#include <gmock/gmock.h>

#include <nlohmann/json.hpp>

#include "closed_port.h"
#include "sam_peer.h"
#include "zorva/segment/remote.h"

namespace segment_worker_tests {
namespace {

using nlohmann::json;
using testing::EndsWith;
using testing::StartsWith;

// The bytes are taken in big-endian order: each step moves the number up by 8 bits and puts the
// next byte below, so 00 00 01 02 gives 258. The cast to unsigned char keeps a byte of 0x80 or
// more from being sign-extended over the bits already read. `at` throws on a message that is too
// short, which fails the test instead of reading past its end.
std::uint32_t length_at(const std::string& bytes, std::size_t at) {
    std::uint32_t n = 0;
    for (std::size_t i = 0; i < 4; ++i) n = (n << 8) | static_cast<unsigned char>(bytes.at(at + i));
    return n;
}

// One request as the server received it: its header, and the length of its picture frame.
struct Received {
    json header;
    std::uint32_t picture = 0;
};
// The request is laid out as a header length, the JSON header, a picture length and the picture.
// With a header of 100 bytes the second length stands at byte 104. The picture's own bytes are not
// looked at, only the length announced for them.
Received received(const std::string& bytes) {
    const std::uint32_t head = length_at(bytes, 0);
    return {json::parse(bytes.substr(4, head)), length_at(bytes, 4 + head)};
}

// {"Clicks": [[x, y, label], …]}.
json clicks_json(const std::vector<std::array<double, 3>>& points) {
    json list = json::array();
    // The label goes in as a double. JSON numbers compare by value here, so 1.0 also equals a
    // plain 1 in the request.
    for (const auto& p : points) list.push_back(json::array({p[0], p[1], p[2]}));
    return json{{"Clicks", list}};
}


class RemoteWorker : public WorkerTest {
protected:
    zorva_test::SamPeer peer;
    std::optional<samples::EnvVar> remote;

    // Can be called again in the middle of a test to send the next connection elsewhere.
    void point_at(const std::string& address) {
        remote.reset();
        remote.emplace(zorva::segment::remote::ADDRESS_VARIABLE, address);
    }
    // The base class goes first because it waits for the worker thread to end. Changing the
    // environment while another thread may be reading it is a data race.
    void TearDown() override {
        WorkerTest::TearDown();
        remote.reset();
    }
    // `job` fills in the scaled model's folder; clearing it leaves the job with no local model to
    // name.
    zw::Job remote_job(zw::Kind kind, std::uint64_t key, std::optional<zorva::geom::Rect> region = std::nullopt) {
        zw::Job j = job(std::move(kind), {Tag::Reply{}}, key, region);
        j.model_dir.clear();
        return j;
    }
};

// The rows run in order over one connection, and each builds on what the server was left with.
TEST_F(RemoteWorker, SendsThePictureOncePerKey) {
    point_at(peer.address());
    start(setup());
    struct Row {
        const char* name;
        zw::Kind kind;
        std::uint64_t key;
        bool picture;
        json operation;
        bool temporary = false;
    };
    // Key 5 is sent by the first row and reused by the next two, then key 6 takes its place. The
    // detail pass brings a picture of its own, and the last row finds key 6 still held, so a
    // temporary image must not displace the kept one.
    const std::vector<Row> rows = {
        {"prepare", {zw::Kind::Prepare{}}, 5, true, "Prepare"},
        {"clicks on the same key", clicks({{0.25f, 0.5f, true}, {0.75f, 0.5f, false}}), 5, false,
         clicks_json({{0.25, 0.5, 1.0}, {0.75, 0.5, 0.0}})},
        {"text on the same key", {zw::Kind::Text{"sky, water"}}, 5, false, {{"Text", "sky, water"}}},
        {"another key", clicks({{0.5f, 0.5f, true}}), 6, true, clicks_json({{0.5, 0.5, 1.0}})},
        {"a detail pass", {zw::Kind::DetailPass{std::string("sky")}}, 0, true, {{"Text", "sky"}}, true},
        {"the held key after the detail pass", {zw::Kind::Text{"sky"}}, 6, false, {{"Text", "sky"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto region = row.temporary ? std::optional<zorva::geom::Rect>({0.0, 0.0, 0.5, 0.5}) : std::nullopt;
        submit(remote_job(row.kind, row.key, region));
        const zw::Outcome o = next();
        ASSERT_TRUE(o.result) << o.result.error().message();
        ASSERT_TRUE(*o.result);
        EXPECT_EQ((*o.result)->side, zw::GRID_SIDE);
        if (row.temporary) EXPECT_EQ((*o.result)->rect, (std::array<double, 4>{0.0, 0.0, 0.5, 0.5}));
        const auto log = peer.log();
        ASSERT_FALSE(log.requests.empty());
        // Each outcome is waited for before the next job goes out, so the last request logged is
        // this row's.
        const Received r = received(log.requests.back());
        EXPECT_EQ(r.header["operation"], row.operation);
        EXPECT_EQ(r.header["temporary"], row.temporary);
        EXPECT_EQ(r.header["width"].get<std::uint32_t>() > 0, row.picture);
        EXPECT_EQ(r.header["height"].get<std::uint32_t>() > 0, row.picture);
        // Three bytes per pixel: a 48 × 32 picture would announce 4608. Without a picture the
        // width, the height and the length are all 0.
        EXPECT_EQ(r.picture, row.picture ? r.header["width"].get<std::uint32_t>() * r.header["height"].get<std::uint32_t>() * 3 : 0u);
    }
    EXPECT_EQ(peer.log().connections, 1);
    EXPECT_EQ(*loads, 0) << "no model is loaded for a server";
    EXPECT_TRUE(worker->shared()->loaded) << "the connection is held";
}

TEST_F(RemoteWorker, SubjectNotFoundAsAPersonClicksTheCentreWithoutThePicture) {
    point_at(peer.address());
    start(setup());
    peer.reply("null");
    // Built with `job` because `remote_job` takes no photo. The tiny photo gives no hint, which
    // leaves the centre as the point to click.
    zw::Job j = job({zw::Kind::Subject{}}, {Tag::Reply{}}, 3, std::nullopt, TINY);
    j.model_dir.clear();
    submit(std::move(j));
    const zw::Outcome o = next();
    ASSERT_TRUE(o.result) << o.result.error().message();
    EXPECT_TRUE(*o.result);
    EXPECT_EQ(o.point, (Point{0.5, 0.5}));
    const auto log = peer.log();
    // The "null" answers the text request, and the click that follows gets a mask. Both belong to
    // one job and one key, so the second request relies on the picture sent with the first.
    ASSERT_EQ(log.requests.size(), 2u);
    const Received text = received(log.requests[0]), click = received(log.requests[1]);
    EXPECT_EQ(text.header["operation"], (json{{"Text", "person"}}));
    EXPECT_GT(text.picture, 0u);
    EXPECT_EQ(click.header["operation"], clicks_json({{0.5, 0.5, 1.0}}));
    EXPECT_EQ(click.header["width"], 0);
    EXPECT_EQ(click.picture, 0u);
}

TEST_F(RemoteWorker, AFailedConnectionIsClosedAndTheNextJobConnectsAgain) {
    const std::string advice = ". Check the worker and SSH tunnel, then retry.";
    // Nothing listens on this port, so the job fails while connecting and the peer does not see
    // it.
    point_at("127.0.0.1:" + std::to_string(zorva_test::closed_port()));
    start(setup());
    submit(remote_job({zw::Kind::Prepare{}}, 5));
    const zw::Outcome refused = next();
    ASSERT_FALSE(refused.result);
    EXPECT_THAT(refused.result.error().message(), StartsWith("Remote SAM 3 failed: "));
    EXPECT_THAT(refused.result.error().message(), EndsWith(advice));
    EXPECT_FALSE(worker->shared()->loaded);

    // The worker stays the same and only the address changes, which shows that the address is read
    // again when a connection is opened. The peer counts 1 connection, as the refused try went
    // elsewhere.
    point_at(peer.address());
    submit(remote_job({zw::Kind::Prepare{}}, 5));
    ASSERT_TRUE(next().result);
    EXPECT_EQ(peer.log().connections, 1);

    // A server's error closes the connection too: the next job connects and sends the picture.
    peer.reply("err", "\"message\":\"out of memory\"");
    submit(remote_job({zw::Kind::Text{"sky"}}, 5));
    const zw::Outcome failed = next();
    ASSERT_FALSE(failed.result);
    EXPECT_EQ(failed.result.error().message(), "Remote SAM 3 failed: out of memory" + advice);
    EXPECT_FALSE(worker->shared()->loaded);

    // The key is still 5, yet the picture has to be sent again: what the worker knew of the
    // server's images must go with the closed connection.
    submit(remote_job({zw::Kind::Text{"sky"}}, 5));
    ASSERT_TRUE(next().result);
    const auto log = peer.log();
    EXPECT_EQ(log.connections, 2);
    EXPECT_GT(received(log.requests.back()).picture, 0u);
}

}  // namespace
}  // namespace segment_worker_tests
