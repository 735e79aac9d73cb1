// The AI mask commands run through the session against a segmentation server
// (tests/support/sam_peer.py): object clicks waited for and queued, the
// remembered clicks of a running job, detail passes, the photo's encoding ahead
// of a click, and the model's status, download refusal and cancel.

#include "segment_session_fixture.h"

#include <nlohmann/json.hpp>

#include "python_ref.h"
#include "sam_peer.h"
#include "zorva/engine/models.h"
#include "zorva/segment/remote.h"

namespace segment_session_tests {
namespace {

using nlohmann::json;

// An Object shape with no segmentation and no detail passes yet. The last value is the edge, 30.0,
// which the first test finds unchanged after a click.
ds::MaskShape object(std::vector<Point> hint = {}, std::vector<Point> exclude = {}) {
    return {ds::ObjectShape{std::move(hint), std::move(exclude), std::nullopt, {}, 30.0}};
}
ds::MaskShape prompt(std::string text) { return {ds::PromptShape{std::move(text), std::nullopt, {}, 0.0}}; }

// Mask 1: an object with no clicks; mask 2: a brush; mask 3: a prompt after an object.
std::vector<ds::Mask> masks() {
    // Mask 3 holds its object as component 0 and its prompt as component 1, so object_of(3) with
    // the default component reads the object.
    return {ai_mask(1, {part(object())}), ai_mask(2, {mask_samples::brush(1)}),
            ai_mask(3, {part(object()), part(prompt("the dog"))})};
}

// The stored grid is the server's disc: inside at the centre, outside in a corner.
void expect_disc(const std::optional<SegMask>& seg) {
    // ASSERT_* returns from this helper only, so a missing segmentation is never dereferenced
    // here, but the calling test goes on after the failure.
    ASSERT_TRUE(seg);
    ASSERT_EQ(seg->side, zw::GRID_SIDE);
    const auto logits = seg->logits();
    ASSERT_TRUE(logits);
    const std::size_t side = seg->side;
    // The grid is stored row by row, so the cell at row side / 2, column side / 2 has the index
    // side / 2 * side + side / 2. A positive logit means selected, a negative one not selected.
    EXPECT_GT((*logits)[side / 2 * side + side / 2], 0.0f);
    EXPECT_LT((*logits)[0], 0.0f);
}

// The length of a request's picture frame, after its header frame (both length-prefixed).
std::uint32_t picture_bytes(const std::string& request) {
    const auto length_at = [&](std::size_t at) {
        std::uint32_t n = 0;
        for (std::size_t i = 0; i < 4; ++i) n = (n << 8) | static_cast<unsigned char>(request.at(at + i));
        return n;
    };
    return length_at(4 + length_at(0));
}

// Runs the mask commands against a scripted segmentation server. Each test starts with the three
// masks above stored and mask 1 active, so a command without an `id` goes to mask 1, and steps()
// can be compared before and after a command.
class CommandsTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        // The base SetUp has to come first, as it prepares the session that the masks are stored
        // in and mask 1 is then made active.
        store_masks(masks());
        session.library.active_mask = 1;
        use(setup());
    }
    void TearDown() override {
        // The worker is let go while the session and the peer both still exist: members such as
        // `peer` are destroyed only after TearDown has returned.
        session.segmenter.worker.reset();
        SessionTest::TearDown();
    }
    // Runs a command that is expected to succeed. A failure is recorded with its message and a
    // null json is returned, so the caller's comparison fails too, without the error being
    // dereferenced as a result.
    json run(std::string_view id, const json& params = json::object()) {
        auto r = session.execute(id, params);
        EXPECT_TRUE(r) << id << ": " << r.error().message();
        return r ? *r : json();
    }
    // The next queued result, collected by the poll as the frame loop does.
    sg::Polled collect() {
        // Waits for the result on the channel itself, for guard() at the longest, and then puts it
        // back so that segment_poll() finds it there. This avoids polling in a loop until the
        // worker is done. When no result comes, the failure is recorded and the poll still runs.
        auto o = session.segmenter.outcome_receiver.recv_for(guard());
        EXPECT_TRUE(o) << "no result came";
        if (o) EXPECT_TRUE(session.segmenter.outcome_sender.send(std::move(*o)));
        return requests().segment_poll();
    }
    // std::get throws when the component is of another kind, for example component 1 of mask 3,
    // which is a prompt.
    const ds::ObjectShape& object_of(std::uint32_t id, std::size_t component = 0) {
        return std::get<ds::ObjectShape>(shape(id, component).value);
    }
    // Declared before `remote`, whose initializer asks it for its address. Members are destroyed
    // in reverse order, so the variable also goes before the server it names.
    zorva_test::SamPeer peer;
    samples::EnvVar remote{zorva::segment::remote::ADDRESS_VARIABLE, peer.address()};
};

// Covers the three ways a click reaches the document: waited for inside the command, stored at
// once without a segmentation, and queued until the poll applies it. Each way has to add exactly
// one history step.
TEST_F(CommandsTest, AnObjectClickWaitedForOrQueued) {
    const std::size_t before = steps();
    EXPECT_EQ(run("mask.objectPoint", {{"x", 0.5}, {"y", 0.5}}), (json{{"include", 1}, {"exclude", 0}}));
    expect_disc(object_of(1).seg);
    EXPECT_EQ(object_of(1).hint, (std::vector<Point>{{0.5, 0.5}}));
    EXPECT_EQ(object_of(1).edge, 30.0);
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(last_label(), "Object Mask");

    // From here on a click that needs the server answers with `pending` and is stored by a later
    // poll. The active mask becomes the brush, so the clicks below reach mask 3 only through their
    // `id`.
    session.segmenter.background = true;
    session.library.active_mask = 2;
    EXPECT_EQ(run("mask.objectPoint", {{"x", 0.25}, {"y", 0.5}, {"exclude", true}, {"id", 3}}),
              (json{{"include", 0}, {"exclude", 1}}))
        << "an exclude click alone is stored at once";
    // Exclude clicks alone give nothing to select, so the click is kept without a segmentation and
    // the reply carries no `pending`.
    EXPECT_EQ(object_of(3).exclude, (std::vector<Point>{{0.25, 0.5}}));
    EXPECT_FALSE(object_of(3).seg);
    const std::size_t queued_at = steps();
    // The reply counts the stored exclude click together with the new include click, although the
    // new one is not in the document yet.
    EXPECT_EQ(run("mask.objectPoint", {{"x", 0.5}, {"y", 0.5}, {"id", 3}}),
              (json{{"include", 1}, {"exclude", 1}, {"pending", true}}));
    EXPECT_EQ(steps(), queued_at) << "nothing stored before the result";
    // The segmentation and the click that asked for it are stored together, as one history step.
    const sg::Polled polled = collect();
    EXPECT_TRUE(polled.changed);
    const auto polled_mask = polled.mask;
    expect_disc(object_of(3).seg);
    EXPECT_EQ(object_of(3).hint, (std::vector<Point>{{0.5, 0.5}}));
    EXPECT_EQ(steps(), queued_at + 1);
    EXPECT_EQ(last_label(), "Object Mask");
    EXPECT_EQ(polled_mask, 3u) << "the poll names the mask to select";
}

// While a job runs, its clicks are not in the document. The next click has to build on the clicks
// of that job, or the first one would be lost.
TEST_F(CommandsTest, ASecondClickCountsTheClicksOfTheRunningJob) {
    session.segmenter.background = true;
    // The reply is held back until release() below, so the first job is certain to be unfinished
    // when the second click comes.
    peer.reply("disc", {}, true);
    EXPECT_EQ(run("mask.objectPoint", {{"x", 0.5}, {"y", 0.5}}),
              (json{{"include", 1}, {"exclude", 0}, {"pending", true}}));
    // One include click is counted although the stored shape has none: it comes from the clicks
    // remembered for the running job.
    EXPECT_EQ(run("mask.objectPoint", {{"x", 0.6}, {"y", 0.5}, {"exclude", true}}),
              (json{{"include", 1}, {"exclude", 1}, {"pending", true}}));
    EXPECT_TRUE(object_of(1).hint.empty()) << "the stored shape has none yet";
    peer.release();
    // Two clicks can give two results, hence the bound of two. The loop ends at the first result
    // that stores a segmentation, so that result must already hold both the include and the
    // exclude click.
    for (int i = 0; i < 2 && !object_of(1).seg; ++i) collect();
    EXPECT_EQ(object_of(1).hint, (std::vector<Point>{{0.5, 0.5}}));
    EXPECT_EQ(object_of(1).exclude, (std::vector<Point>{{0.6, 0.5}}));
}

TEST_F(CommandsTest, AMaskDeletedBeforeItsResultStoresNothing) {
    session.segmenter.background = true;
    // However fast the server answers, the result is applied only by a poll, and the first poll
    // comes after the deletion. The order is therefore fixed without holding the reply back.
    run("mask.objectPoint", {{"x", 0.5}, {"y", 0.5}});
    run("mask.delete", {{"id", 1}});
    // A copy taken after the deletion, so the comparison at the end shows what the late result did
    // and not what the deletion did.
    const auto doc = *session.library.catalog.find_photo(zm::PhotoId{1})->develop;
    const auto polled = collect();
    EXPECT_EQ(polled.errors, (std::vector<std::string>{"The mask was removed before the selection was found."}));
    EXPECT_EQ(*session.library.catalog.find_photo(zm::PhotoId{1})->develop, doc);
}

// A refused click or detail pass must leave the document, the history and the active mask as they
// were. All rows run on the same session, so a change made by one would also show in the rows
// after it.
TEST_F(CommandsTest, RefusalsChangeNothing) {
    std::vector<Point> many;
    for (int i = 0; i < 64; ++i) many.push_back({0.01 * i, 0.5});
    auto full = masks();
    // 40 include and 24 exclude clicks make 64. The limit is on both kinds together: with either
    // list far from 64 on its own, one more click of either kind is the 65th and is refused.
    full.push_back(ai_mask(4, {part(object(std::vector<Point>(many.begin(), many.begin() + 40),
                                           std::vector<Point>(many.begin() + 40, many.end())))}));
    store_masks(full);
    const std::string clicks = "an Object selection takes at most 64 clicks; start a new one";
    // Rows without an `id` go to the active mask 1. The row with x = 2.0 and mask 99 fixes the
    // order of the checks: the point is judged before the mask is looked up.
    const struct {
        const char* name;
        const char* id;
        json params;
        std::string error;
    } cases[] = {
        {"no x", "mask.objectPoint", {{"y", 0.5}}, "missing number `x`"},
        {"x past the edge", "mask.objectPoint", {{"x", 1.01}, {"y", 0.0}}, "the point is outside the photo"},
        {"y below 0", "mask.objectPoint", {{"x", 0.5}, {"y", -0.01}}, "the point is outside the photo"},
        {"outside before the mask",
         "mask.objectPoint",
         {{"x", 2.0}, {"y", 0.5}, {"id", 99}},
         "the point is outside the photo"},
        {"no such mask", "mask.objectPoint", {{"x", 0.5}, {"y", 0.5}, {"id", 99}}, "no mask 99"},
        {"no object",
         "mask.objectPoint",
         {{"x", 0.5}, {"y", 0.5}, {"id", 2}},
         "the mask has no Object selection (add one first)"},
        {"65th include", "mask.objectPoint", {{"x", 0.5}, {"y", 0.5}, {"id", 4}}, clicks},
        {"65th exclude", "mask.objectPoint", {{"x", 0.5}, {"y", 0.5}, {"id", 4}, {"exclude", true}}, clicks},
        {"detail of a brush", "mask.refineDetail", {{"id", 2}}, "the mask has no Object or Describe selection"},
        {"detail of no mask", "mask.refineDetail", {{"id", 99}}, "no mask 99"},
    };
    // Taken after store_masks(), so that the fourth mask is part of the state every refusal is
    // compared with.
    const auto doc = *session.library.catalog.find_photo(zm::PhotoId{1})->develop;
    const std::size_t before = steps();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = session.execute(c.id, c.params);
        ASSERT_FALSE(r);
        // Only a part of the message has to match, so text around the reason does not matter.
        EXPECT_NE(r.error().message().find(c.error), std::string::npos) << r.error().message();
        EXPECT_EQ(*session.library.catalog.find_photo(zm::PhotoId{1})->develop, doc);
        EXPECT_EQ(steps(), before);
        EXPECT_EQ(session.library.active_mask, 1u);
    }
    // The range is closed at both ends: 1.0 and 0.0 are accepted, while 1.01 and -0.01 are refused
    // above.
    EXPECT_TRUE(session.execute("mask.objectPoint", {{"x", 1.0}, {"y", 0.0}})) << "both ends are inside";
}

// Undo has to bring back the exact document from before the click, and redo the exact one after
// it, whichever way the click was stored.
TEST_F(CommandsTest, UndoAndRedoOfAnObjectClick) {
    const auto develop = [&] { return *session.library.catalog.find_photo(zm::PhotoId{1})->develop; };
    const struct {
        const char* name;
        bool background;
        json params;
    } rows[] = {
        {"waited for", false, {{"x", 0.5}, {"y", 0.5}}},
        {"an exclude click alone, queued mode", true, {{"x", 0.5}, {"y", 0.5}, {"exclude", true}}},
        {"applied by the poll", true, {{"x", 0.5}, {"y", 0.5}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        session.segmenter.background = row.background;
        const auto doc = develop();
        const std::size_t before = steps();
        const auto reply = run("mask.objectPoint", row.params);
        // Only the last row is answered with `pending`. Calling collect() for the others would
        // wait for a result that never comes.
        if (reply.contains("pending")) collect();
        ASSERT_EQ(steps(), before + 1);
        EXPECT_EQ(last_label(), "Object Mask");
        const auto edited = develop();
        ASSERT_TRUE(session.execute("edit.undo", json::object())) << "undo";
        EXPECT_EQ(develop(), doc);
        EXPECT_FALSE(object_of(1).seg) << "the shape as it was, without a segmentation";
        ASSERT_TRUE(session.execute("edit.redo", json::object())) << "redo";
        EXPECT_EQ(develop(), edited);
        // Leaves the document as it was before the row. Without this the clicks of one row would
        // still be on mask 1 when the next row starts.
        ASSERT_TRUE(session.execute("edit.undo", json::object()));
    }
}

// A detail pass refines an existing segmentation, so a click is made and applied first. Its result
// adds a history step but, unlike the result of a click, does not select its mask.
TEST_F(CommandsTest, ADetailPassLeavesTheSelection) {
    session.segmenter.background = true;
    run("mask.objectPoint", {{"x", 0.5}, {"y", 0.5}});
    collect();
    // Another mask is made active before the pass, so that a poll which selected mask 1 would be
    // noticed at the end.
    session.library.active_mask = 2;
    EXPECT_EQ(run("mask.refineDetail", {{"id", 1}}), (json{{"started", true}}));
    const std::size_t before = steps();
    EXPECT_TRUE(collect().changed);
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(last_label(), "AI Mask Detail");
    ASSERT_EQ(object_of(1).detail.size(), 1u);
    EXPECT_TRUE(object_of(1).detail[0].rect.has_value());
    EXPECT_EQ(session.library.active_mask, 2u);
    // Mask 1 has component 0 only. Component 7 is no error, just a pass that does not start, while
    // a mask without any suitable selection is refused, as RefusalsChangeNothing shows.
    EXPECT_EQ(run("mask.refineDetail", {{"id", 1}, {"component", 7}}), (json{{"started", false}}))
        << "an index past the end is the service's to turn down";
}

// The click has to make use of the encoding that the prepare asked for, and not send the picture
// to the server again.
TEST_F(CommandsTest, PreparingThePhotoEncodesItOnce) {
    session.segmenter.background = true;
    const auto prepared = run("segment.prepare");
    EXPECT_TRUE(prepared.contains("busy") && prepared["busy"].is_boolean());
    run("mask.objectPoint", {{"x", 0.5}, {"y", 0.5}});
    collect();
    const auto log = peer.log();
    std::size_t pictures = 0;
    // Requests that carry a picture are recognised by the quoted key in their text. Each
    // comparison adds 0 or 1.
    for (const auto& r : log.requests) pictures += r.find("\"image\"") != std::string::npos;
    EXPECT_LE(pictures, 1u) << "a second encode after the prepare";
}

// The journal takes commands that change masks, and only when they succeed. The `segment.`
// commands stay out of it even on success.
TEST_F(CommandsTest, OnlyTheMaskCommandsAreJournalled) {
    run("segment.model.status");
    run("segment.model.cancel");
    run("segment.prepare");
    // Refused, as `acknowledged` is not given.
    EXPECT_FALSE(session.execute("segment.model.download", json::object()));
    run("mask.objectPoint", {{"x", 0.5}, {"y", 0.5}});
    EXPECT_FALSE(session.execute("mask.refineDetail", {{"id", 2}}));
    // This detail pass does not start, as the mask has no component 7, but the command itself
    // succeeds. It is the one entry counted at the end, while the refused pass on the brush before
    // it is left out.
    run("mask.refineDetail", {{"id", 1}, {"component", 7}});
    std::vector<std::string> journal;
    for (const auto& e : session.command_journal()) journal.push_back(e.command);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "mask.objectPoint"), 1);
    for (const auto& id : journal) EXPECT_FALSE(id.starts_with("segment.")) << id;
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "mask.refineDetail"), 1) << "only the one that succeeded";
}

// ---- the model's own commands ----

TEST_F(SessionTest, TheModelStatusAndTheDownloadRefusal) {
    // This test uses the plain SessionTest fixture, without the server of CommandsTest, so the
    // status is expected to name no remote.
    const zorva_test::TempDir empty;
    struct Row {
        const char* name;
        std::optional<fs::path> dir;
        bool installed;
    } rows[] = {{"no folder", std::nullopt, false},
                {"an empty folder", empty.path(), false},
                {"the model's folder", model_folder(), true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The folder is swapped on one and the same session, so `installed` has to follow the
        // folder set at the time of the call and not an earlier answer.
        session.segmenter.model_dir = row.dir;
        const auto status = session.execute("segment.model.status", json::object());
        ASSERT_TRUE(status) << status.error().message();
        EXPECT_EQ((*status)["installed"], row.installed);
        // A folder that is not set is written as null, not as an empty text.
        EXPECT_EQ((*status)["dir"], row.dir ? json(row.dir->string()) : json(nullptr));
        EXPECT_EQ((*status)["remote"], nullptr);
        EXPECT_EQ((*status)["available"], true);
        EXPECT_EQ((*status)["loaded"], false);
        EXPECT_EQ((*status)["busy"], false);
        EXPECT_EQ((*status)["analyzing"], false);
        EXPECT_EQ((*status)["sizeBytes"], 3439938512u);
        EXPECT_EQ((*status)["license"], "SAM License (Meta)");
        EXPECT_EQ((*status)["licenseUrl"], std::string(sg::MODEL_LICENSE_URL));
        EXPECT_TRUE((*status)["mirrors"].is_array());
        EXPECT_EQ((*status)["download"]["running"], false);
    }
    EXPECT_TRUE(sg::MODEL_LICENSE_URL.starts_with("https://"));
    const std::string refusal = "the SAM 3 model is a 3.4 GB download under Meta's SAM License (Meta) (" +
                                std::string(sg::MODEL_LICENSE_URL) +
                                "): pass `acknowledged: true` once the user has agreed to download it";
    // Only the boolean true counts as agreement: a missing value, the text "yes" and false are all
    // refused. The last row above left the installed model's folder set, so the agreement is asked
    // for even when the model is already there.
    for (const json& params : {json::object(), json{{"acknowledged", "yes"}}, json{{"acknowledged", false}}}) {
        SCOPED_TRACE(params.dump());
        const auto r = session.execute("segment.model.download", params);
        ASSERT_FALSE(r);
        EXPECT_NE(r.error().message().find(refusal), std::string::npos) << r.error().message();
        EXPECT_FALSE(session.segmenter.download_status().running);
    }
    // With no download running, cancel still succeeds and says that nothing was cancelled.
    const auto cancelled = session.execute("segment.model.cancel", json::object());
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(*cancelled, (json{{"cancelled", false}}));
}

TEST_F(CommandsTest, TheStatusNamesTheServerAndReadsAsJson) {
    const auto status = run("segment.model.status");
    // CommandsTest points the remote variable at its peer, so the address shows here where the
    // test above has null.
    EXPECT_EQ(status["remote"], peer.address());
    const zorva_test::TempDir dir;
    zorva_test::write_text(dir.path() / "status.json", status.dump());
    std::string out;
    // A Python script reads the written status back and prints each field with its Python type.
    // The path is put in quotes so that a space in it does not split the argument.
    ASSERT_TRUE(zorva_test::run_python(std::string(ZORVA_SOURCE_DIR) + "/libs/engine/tests/py/model_status_ref.py",
                                       "'" + (dir.path() / "status.json").string() + "'", out));
    // The whole text is compared, so a renamed field or a changed type shows up. `dir` and
    // `remote` print as str only because both are set here; a null would read as another type.
    EXPECT_EQ(out,
              "analyzing bool\navailable bool\nbusy bool\ndir str\ndownload dict\ninstalled bool\nlicense str\n"
              "licenseUrl str\nloaded bool\nmirrors list\nremote str\nsizeBytes int\n"
              "download cancelled done error file finished running total\nlicenseUrl " +
                  std::string(sg::MODEL_LICENSE_URL) + "\n");
}

}  // namespace
}  // namespace segment_session_tests
