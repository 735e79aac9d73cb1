// Queued AI-mask outcomes applied by the poll (each stored result one undo step under its
// label, the newest click request the only one that counts, described masks through the mask
// commands), the detail pass's region and its refusals, and mask commands answered by a
// segmentation server, waited for or queued.

#include "segment_session_fixture.h"

#include <nlohmann/json.hpp>

#include "sam_peer.h"
#include "undo_disk_samples.h"
#include "zorva/engine/library/opening.h"
#include "zorva/segment/remote.h"

using zorva::engine::UndoSteps;

namespace segment_session_tests {
namespace {

using nlohmann::json;

// The grid arguments are the side, then the first and last column and the first and last row, both
// ends counted. Here columns 2 to 3 and rows 2 to 3 of 8 cover 0.25 to 0.5 of the photo each way.
const SegMask FOUND = grid(8, 2, 3, 2, 3);

// The edge is set to 30 here and to -20 for the subject below, so a poll that rebuilds a shape
// from its tag instead of updating the stored one would lose it and fail the checks. The
// segmentation starts empty.
ds::MaskShape object(std::vector<Point> hint = {}, std::vector<Point> exclude = {}) {
    return {ds::ObjectShape{std::move(hint), std::move(exclude), std::nullopt, {}, 30.0}};
}
ds::MaskShape subject(std::vector<Point> hint = {}) { return {ds::SubjectShape{std::move(hint), std::nullopt, {}, -20.0}}; }
ds::MaskShape background() { return {ds::BackgroundShape{}}; }

// Mask 1: an object; mask 2: a subject and a background; mask 3: a brush.
std::vector<ds::Mask> ai_masks() {
    return {ai_mask(1, {part(object())}), ai_mask(2, {part(subject()), part(background())}),
            ai_mask(3, {mask_samples::brush(1)})};
}

// Describes the same request as pending_for with equal arguments: one include click at (x, 0.5),
// the fixed exclude click, photo 1, component 0. The poll applies a click result if the two agree,
// so x serves as the identity of a request in these tests.
Tag object_tag(double x, std::uint32_t mask = 1) {
    return {Tag::ObjectClicks{zm::PhotoId{1}, mask, 0, {{x, 0.5}}, {{0.9, 0.9}}}};
}
sg::PendingClicks pending_for(double x, std::uint32_t mask = 1) {
    return {{{x, 0.5}}, {{0.9, 0.9}}, zm::PhotoId{1}, 0, mask};
}

// Starts every test from the three masks of ai_masks, with the brush, mask 3, selected. No result
// in these tests is aimed at mask 3's selection, so a poll that moved the selection by itself
// would show.
class PollTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        store_masks(ai_masks());
        session.library.active_mask = 3;
    }
};

// Each row sends one outcome through the channel and polls once. A row with a label must change
// the document by exactly one step; a row without one must leave both the document and the undo
// stack alone, whether or not it reports an error.
TEST_F(PollTest, EachStoredResultIsOneStepUnderItsLabel) {
    struct Row {
        const char* name;
        Tag tag;
        zw::Result result;
        std::optional<Point> point;
        const char* label;  // nullptr: nothing stored
        std::vector<std::string> errors;
        std::function<void(PollTest&)> check;
    };
    std::vector<Row> rows;
    rows.push_back({"object clicks", object_tag(0.4), found(FOUND), std::nullopt, "Object Mask", {}, [](PollTest& t) {
                        const auto& o = std::get<ds::ObjectShape>(t.shape(1).value);
                        EXPECT_EQ(o.hint, (std::vector<Point>{{0.4, 0.5}}));
                        EXPECT_EQ(o.exclude, (std::vector<Point>{{0.9, 0.9}}));
                        EXPECT_EQ(o.seg, FOUND);
                        EXPECT_EQ(o.edge, 30.0);
                    }});
    // The tag carries no hints, so the point that came with the outcome, (0.5, 0.5), is stored as
    // the shape's hint. The next row sends the same point with a tag that has a hint of its own,
    // and there the point must be ignored.
    rows.push_back({"a subject from the centre click", {Tag::SubjectComponent{zm::PhotoId{1}, 2, 0, {}}},
                    found(FOUND), Point{0.5, 0.5}, "Subject Mask", {}, [](PollTest& t) {
                        const auto& s = std::get<ds::SubjectShape>(t.shape(2).value);
                        EXPECT_EQ(s.hint, (std::vector<Point>{{0.5, 0.5}}));
                        EXPECT_EQ(s.seg, FOUND);
                        EXPECT_EQ(s.edge, -20.0);
                    }});
    rows.push_back({"a background keeps its own hints", {Tag::SubjectComponent{zm::PhotoId{1}, 2, 1, {{0.2, 0.3}}}},
                    found(FOUND), Point{0.5, 0.5}, "Background Mask", {}, [](PollTest& t) {
                        const auto& b = std::get<ds::BackgroundShape>(t.shape(2, 1).value);
                        EXPECT_EQ(b.hint, (std::vector<Point>{{0.2, 0.3}}));
                    }});
    // An outcome without a mask is not a failure of the model, yet for a subject the user gets a
    // message. An encoding that comes back without a mask, further down, is the normal case and
    // stays silent.
    rows.push_back({"a subject not found", {Tag::SubjectComponent{zm::PhotoId{1}, 2, 0, {}}}, nothing(),
                    std::nullopt, nullptr, {"The subject could not be found in this photo."}, nullptr});
    // The mask still exists but its component is no longer a subject, so the result is dropped
    // without a word. When the whole mask is gone, as in the next row with mask 9, the user is
    // told.
    rows.push_back({"a subject on what is now a brush", {Tag::SubjectComponent{zm::PhotoId{1}, 3, 0, {}}},
                    found(FOUND), std::nullopt, nullptr, {}, nullptr});
    rows.push_back({"a subject of a removed mask", {Tag::SubjectComponent{zm::PhotoId{1}, 9, 0, {}}}, found(FOUND),
                    std::nullopt, nullptr, {"The mask was removed before the selection was found."}, nullptr});
    rows.push_back({"a failed encoding", {Tag::Prepared{}}, failure("the model broke"), std::nullopt, nullptr,
                    {"the model broke"}, nullptr});
    rows.push_back({"an encoding", {Tag::Prepared{}}, nothing(), std::nullopt, nullptr, {}, nullptr});
    // A reply belongs to a caller that waits for it. If one reaches the poll, even with a mask in
    // it, it must not be stored anywhere.
    rows.push_back({"a waited reply", {Tag::Reply{}}, found(FOUND), std::nullopt, nullptr, {}, nullptr});
    rows.push_back({"a failed description", {Tag::Described{"add", "sky", std::nullopt, zm::PhotoId{1}, false, 0}},
                    failure("no server"), std::nullopt, nullptr, {"no server"}, nullptr});
    rows.push_back({"a description not found", {Tag::Described{"add", "sky", std::nullopt, zm::PhotoId{1}, false, 0}},
                    nothing(), std::nullopt, nullptr, {"Nothing matching \u201csky\u201d was found in this photo."},
                    nullptr});
    // The tag names photo 3, so the result belongs to a picture other than the one being worked
    // on. Adding it here would put a mask found in one photo onto another; the message asks for a
    // new try instead.
    rows.push_back({"a description of another photo",
                    {Tag::Described{"add", "sky", std::nullopt, zm::PhotoId{3}, false, 0}}, found(FOUND),
                    std::nullopt, nullptr, {"The photo changed before \u201csky\u201d was found; try again."}, nullptr});
    // The last two values ask for a component in mask 9 instead of a new mask. That mask does not
    // exist, so the same message appears as for a subject whose mask was removed.
    rows.push_back({"a component for a removed mask",
                    {Tag::Described{"add", "sky", std::nullopt, zm::PhotoId{1}, true, 9}}, found(FOUND), std::nullopt,
                    nullptr, {"The mask was removed before the selection was found."}, nullptr});
    for (Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Set again for each row because a poll clears the pending clicks once their outcome came
        // or when nothing is running. Without it the object row would depend on its place in the
        // table.
        session.segmenter.pending_clicks = pending_for(0.4);
        const std::size_t before = steps();
        // A copy of the whole document, not a reference, so the comparison after the poll also
        // catches a change that was made without an undo step.
        const auto doc = *session.library.catalog.find_photo(zm::PhotoId{1})->develop;
        arrives(row.tag, std::move(row.result), row.point);
        const sg::Polled polled = requests().segment_poll();
        EXPECT_EQ(polled.errors, row.errors);
        EXPECT_EQ(polled.changed, row.label != nullptr);
        if (!row.label) {
            EXPECT_EQ(steps(), before);
            EXPECT_EQ(*session.library.catalog.find_photo(zm::PhotoId{1})->develop, doc);
            EXPECT_FALSE(polled.mask);
            continue;
        }
        EXPECT_EQ(steps(), before + 1);
        EXPECT_EQ(last_label(), row.label);
        // A stored segmentation names its photo here as a candidate for the detail pass. Results
        // of that pass itself leave the field empty, which keeps refinement from going round in a
        // circle.
        EXPECT_EQ(polled.detail, zm::PhotoId{1});
        row.check(*this);
        // Takes the stored result back so the next row starts from the same masks. Rows that
        // stored nothing have left the loop body before this point, as an undo there would remove
        // a step that is not theirs.
        ASSERT_TRUE(UndoSteps{session}.undo());
    }
}

// The pending request is the one at 0.3, and the outcomes for 0.1 and 0.2 arrive ahead of it in
// the same poll. The 0.2 result carries a different grid, so the final check on FOUND tells which
// of them was stored, and the step count shows that the older one was not applied first and then
// replaced.
TEST_F(PollTest, OnlyTheNewestClickRequestIsApplied) {
    session.segmenter.pending_clicks = pending_for(0.3);
    arrives(object_tag(0.1), nothing(), std::nullopt, true);
    arrives(object_tag(0.2), found(grid(8, 0, 0, 0, 0)));
    arrives(object_tag(0.3), found(FOUND));
    const std::size_t before = steps();
    const sg::Polled polled = requests().segment_poll();
    EXPECT_TRUE(polled.changed);
    EXPECT_EQ(polled.mask, 1u);
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(std::get<ds::ObjectShape>(shape(1).value).seg, FOUND);
    EXPECT_FALSE(session.segmenter.pending_clicks) << "its outcome came";

    // The same clicks again after they were applied count no more.
    arrives(object_tag(0.3), found(grid(8, 1, 1, 1, 1)));
    // The tag is the one just applied, but the pending clicks are cleared by now, so it matches
    // nothing and its other grid must not replace the stored one.
    EXPECT_FALSE(requests().segment_poll().changed);
}

// The outcomes are applied in order of arrival, mask 2 and then mask 1, and each overwrites the
// mask reported by the poll, so the last one wins. The session's own selection stays at 3 because
// the poll reports a mask without selecting it.
TEST_F(PollTest, TwoResultsInOnePollSelectTheSecondsMask) {
    session.segmenter.pending_clicks = pending_for(0.4);
    arrives({Tag::SubjectComponent{zm::PhotoId{1}, 2, 0, {{0.5, 0.5}}}}, found(FOUND));
    arrives(object_tag(0.4), found(FOUND));
    const sg::Polled polled = requests().segment_poll();
    EXPECT_EQ(polled.mask, 1u);
    EXPECT_EQ(session.library.active_mask, 3u) << "the UI selects it";
}

// With no outcome waiting and no job running, pending clicks can never be answered, so the poll
// drops them. While the worker still holds the job their answer is on its way, and dropping them
// would make the poll discard it later.
TEST_F(PollTest, AnIdlePollForgetsThePendingClicksAndAHeldWorkerKeepsThem) {
    session.segmenter.pending_clicks = pending_for(0.4);
    EXPECT_FALSE(requests().segment_poll().changed);
    EXPECT_FALSE(session.segmenter.pending_clicks);

    auto entered = std::make_shared<Latch>(), release = std::make_shared<Latch>();
    held(entered, release);
    ASSERT_TRUE(requests().segment_clicks_later(zm::PhotoId{1}, 1, 0, {{0.4, 0.5}}, {{0.9, 0.9}}));
    // Waits until the worker is inside the job, so the poll below meets a worker that is really
    // occupied. The second latch keeps it there until the test opens it.
    ASSERT_TRUE(entered->wait());
    EXPECT_FALSE(requests().segment_poll().changed) << "returns at once";
    EXPECT_EQ(session.segmenter.pending_clicks, pending_for(0.4));
    release->open();
    // The poll does not wait, so the test takes the outcome off the channel itself, with a time
    // limit, and hands it to apply_outcome directly. The side of the stored grid shows that it
    // came from the scaled model and not from a prepared sample.
    auto o = session.segmenter.outcome_receiver.recv_for(guard());
    ASSERT_TRUE(o);
    sg::Polled polled;
    requests().apply_outcome(std::move(*o), polled);
    EXPECT_TRUE(polled.changed);
    EXPECT_EQ(std::get<ds::ObjectShape>(shape(1).value).seg->side, SCALED_GRID);
}

// A described result has no shape to fill yet, so it goes through the same commands a user would
// run. Masks 1 to 3 exist, so the new one becomes 4; the second description appends to mask 2,
// behind its subject and background, at index 2.
TEST_F(PollTest, ADescriptionRunsTheMaskCommands) {
    arrives({Tag::Described{"add", "sky", std::string("Sky"), zm::PhotoId{1}, false, 0}}, found(FOUND));
    sg::Polled polled = requests().segment_poll();
    // The streamed text is evaluated only when the expectation fails, so front() is not called on
    // an empty list. The other checks of this form rely on the same.
    EXPECT_TRUE(polled.errors.empty()) << polled.errors.front();
    EXPECT_EQ(polled.mask, 4u);
    EXPECT_EQ(stored(4).name, "Sky");
    const auto& made = std::get<ds::PromptShape>(shape(4).value);
    EXPECT_EQ(made.text, "sky");
    EXPECT_EQ(made.seg, FOUND);
    EXPECT_EQ(last_label(), "Add Mask");

    arrives({Tag::Described{"subtract", "water", std::nullopt, zm::PhotoId{1}, true, 2}}, found(FOUND));
    polled = requests().segment_poll();
    EXPECT_TRUE(polled.errors.empty()) << polled.errors.front();
    EXPECT_EQ(polled.mask, 2u);
    ASSERT_EQ(stored(2).components.size(), 3u);
    EXPECT_EQ(stored(2).components[2].op, ds::MaskOp::Subtract);
    EXPECT_EQ(std::get<ds::PromptShape>(shape(2, 2).value).seg, FOUND);
    EXPECT_EQ(session.command_journal().back().command, "mask.addComponent");
}

// Runs on a library folder with a session of its own. Nothing is undone between rows, so their
// results pile up and their order matters: the detail row at the end needs the object mask stored
// by the first.
TEST(SegmentPollOnDisk, EachResultIsOneRecordOfTheLog) {
    const zorva_test::TempDir dir;
    zorva::engine::Session s;
    ASSERT_TRUE(zorva::engine::LibraryFiles{s}.open_library(dir.path(), false));
    ASSERT_TRUE(s.apply_system(zorva::catalog::ops::AddPhoto{mask_samples::photo_with(1, ai_masks())}));
    // Writes the added photo out before the loop, so that its record is not counted with the first
    // row's.
    ASSERT_TRUE(zorva::engine::LibraryFiles{s}.persist());
    s.library.view.active = zm::PhotoId{1};
    struct Row {
        const char* name;
        Tag tag;
        const char* label;
    };
    const Row rows[] = {
        {"object clicks", object_tag(0.4), "Object Mask"},
        {"a subject", {Tag::SubjectComponent{zm::PhotoId{1}, 2, 0, {{0.5, 0.5}}}}, "Subject Mask"},
        {"a background", {Tag::SubjectComponent{zm::PhotoId{1}, 2, 1, {}}}, "Background Mask"},
        {"a description", {Tag::Described{"add", "sky", std::nullopt, zm::PhotoId{1}, false, 0}}, "Add Mask"},
        {"a detail grid", {Tag::DetailComponent{object({{0.4, 0.5}}, {{0.9, 0.9}}), zm::PhotoId{1}, 1, 0}},
         "AI Mask Detail"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        s.segmenter.pending_clicks = pending_for(0.4);
        const std::size_t records = undo_disk::records(dir.path()), steps = s.library.stacks.undo.size();
        // The detail row refines what the object row stored.
        if (const auto* detail = std::get_if<Tag::DetailComponent>(&row.tag.value)) {
            auto asked = std::get<ds::ObjectShape>(detail->shape.value);
            asked.seg = FOUND;
            ASSERT_TRUE(s.segmenter.outcome_sender.send(
                {std::nullopt, std::optional<SegMask>(FOUND),
                 {Tag::DetailComponent{{asked}, zm::PhotoId{1}, 1, 0}}, false}));
        } else {
            ASSERT_TRUE(s.segmenter.outcome_sender.send({std::nullopt, std::optional<SegMask>(FOUND), row.tag, false}));
        }
        const sg::Polled polled = sg::Requests{s}.segment_poll();
        EXPECT_TRUE(polled.errors.empty()) << polled.errors.front();
        EXPECT_TRUE(polled.changed);
        ASSERT_EQ(s.library.stacks.undo.size(), steps + 1);
        EXPECT_EQ(s.library.stacks.undo.back().label, row.label);
        ASSERT_TRUE(zorva::engine::LibraryFiles{s}.persist());
        EXPECT_EQ(undo_disk::records(dir.path()), records + 1);
    }
}

// ---- the detail pass ----

TEST(DetailRegion, TheMaskBoxWithItsMargin) {
    struct Row {
        const char* name;
        SegMask seg;
        double aspect;
        std::optional<zorva::geom::Rect> region;
    };
    const Row rows[] = {
        {"0.1 of the centre on a 3:2 photo", grid(20, 9, 10, 9, 10), 1.5, zorva::geom::Rect{0.425, 0.41, 0.575, 0.59}},
        {"0.3 by 0.2 in the corner", grid(10, 0, 2, 0, 1), 1.5, zorva::geom::Rect{0, 0, 0.45, 0.425}},
        {"0.6 by 0.6 grows to cover 81 %", grid(10, 2, 7, 2, 7), 1.0, std::nullopt},
        {"a tiny mask widened to the smallest side", grid(100, 49, 50, 49, 50), 1.0,
         zorva::geom::Rect{0.44, 0.44, 0.56, 0.56}},
        {"more than 40 % covered", grid(10, 0, 6, 0, 6), 1.0, std::nullopt},
        {"nothing covered", grid(10, 1, 0, 1, 0), 1.0, std::nullopt},
        {"a grid that does not decode", SegMask{8, "x", std::nullopt}, 1.0, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto got = sg::detail_region(row.seg, row.aspect);
        // Stops the test on a mismatch, since the lines below read both optionals.
        ASSERT_EQ(got.has_value(), row.region.has_value());
        if (!got) continue;
        EXPECT_NEAR(got->x0, row.region->x0, 1e-9);
        EXPECT_NEAR(got->y0, row.region->y0, 1e-9);
        EXPECT_NEAR(got->x1, row.region->x1, 1e-9);
        EXPECT_NEAR(got->y1, row.region->y1, 1e-9);
    }
    // A stored rectangle places the grid inside it.
    SegMask inside = grid(20, 9, 10, 9, 10);
    // Within its own grid the mask is centred at 0.5. Placed in the rectangle from 0 to 0.5 that
    // becomes 0.25 of the photo; ignoring the rectangle would leave the region at 0.5.
    inside.rect = {0.0, 0.0, 0.5, 0.5};
    const auto got = sg::detail_region(inside, 1.0);
    ASSERT_TRUE(got);
    EXPECT_NEAR((got->x0 + got->x1) / 2, 0.25, 1e-9);
}

std::vector<Point> points(std::size_t n) { return std::vector<Point>(n, Point{0.5, 0.5}); }

// The components in turn have 65 clicks, no clicks, no segmentation, a mask over 0.81 of the
// photo, and a gradient that is no AI shape. Each answers false, which is a plain "nothing to do";
// an error is kept for a mask or photo that does not exist. The load count shows that no model was
// needed to decide.
TEST_F(SessionTest, DetailPassesRefuseWhatNeedNoRefining) {
    const SegMask small = grid(20, 9, 10, 9, 10);
    ds::ObjectShape many{points(40), points(25), small, {}, 0};
    ds::ObjectShape unclicked{{}, {}, small, {}, 0};
    ds::SubjectShape unsegmented{};
    ds::SubjectShape large{{}, grid(10, 0, 8, 0, 8), {}, 0};
    store_masks({ai_mask(1, {part({many}), part({unclicked}), part({unsegmented}), part({large}),
                             mask_samples::linear()})});
    const std::size_t before = steps();
    // Index 5 is past the end of the list: nothing to refine there either.
    for (std::size_t component = 0; component <= 5; ++component) {
        SCOPED_TRACE(component);
        auto got = requests().segment_detail(zm::PhotoId{1}, 1, component);
        ASSERT_TRUE(got) << got.error().message();
        EXPECT_FALSE(*got);
    }
    EXPECT_EQ(requests().segment_detail(zm::PhotoId{1}, 2, 0).error().message(), "no such mask");
    EXPECT_EQ(requests().segment_detail(zm::PhotoId{99}, 1, 0).error().message(), "no such photo");
    EXPECT_EQ(steps(), before);
    EXPECT_EQ(*loads, 0);
}

TEST_F(SessionTest, ADetailPassStoresOneGridWithItsRegion) {
    use(setup());
    const SegMask small = grid(20, 9, 10, 9, 10);
    // Two old detail grids are stored up front, so the size check below proves that the new grid
    // replaces them and is not added to them.
    ds::SubjectShape shape{{{0.5, 0.5}}, small, {grid(4, 0, 0, 0, 0), grid(4, 1, 1, 1, 1)}, 10};
    store_masks({ai_mask(1, {part({shape})})});
    // No mask has this number. A detail pass runs behind the user's back, so the selection must
    // keep even this value.
    session.library.active_mask = 7;
    auto got = requests().segment_detail(zm::PhotoId{1}, 1, 0);
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_TRUE(*got);
    EXPECT_EQ(last_label(), "AI Mask Detail");
    EXPECT_EQ(session.library.active_mask, 7u);
    const auto& refined = std::get<ds::SubjectShape>(this->shape(1).value);
    ASSERT_EQ(refined.detail.size(), 1u);
    EXPECT_EQ(refined.detail[0].side, SCALED_GRID);
    ASSERT_TRUE(refined.detail[0].rect);
    // The same region as the first row of the table above, worked out from the same small mask. It
    // is stored with the grid because the grid covers that part of the photo alone.
    const std::array<double, 4> region{0.425, 0.41, 0.575, 0.59};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR((*refined.detail[0].rect)[i], region[i], 1e-9);
    EXPECT_EQ(refined.seg, small);
    EXPECT_EQ(refined.hint, shape.hint);
}

TEST_F(SessionTest, ADetailResultForAnEditedComponentIsDropped) {
    const SegMask small = grid(20, 9, 10, 9, 10);
    ds::SubjectShape asked{{{0.5, 0.5}}, small, {grid(4, 0, 0, 0, 0)}, 0};
    store_masks({ai_mask(1, {part({asked})})});
    // The target is the asked shape without its detail grids. The poll compares it with the stored
    // shape stripped the same way, so an older detail grid is no obstacle while a changed click or
    // segmentation is.
    const Tag target{Tag::DetailComponent{sg::strip_detail({asked}), zm::PhotoId{1}, 1, 0}};
    // The shape's old detail grid does not count as an edit.
    arrives(target, found(FOUND));
    sg::Polled polled = requests().segment_poll();
    EXPECT_TRUE(polled.changed);
    EXPECT_FALSE(polled.mask);
    EXPECT_FALSE(polled.detail) << "a detail result is not refined again";
    EXPECT_EQ(std::get<ds::SubjectShape>(shape(1).value).detail, (std::vector<SegMask>{FOUND}));

    ds::SubjectShape clicked = asked;
    // One more click makes the stored shape differ from the target. The refinement was computed
    // for the old clicks, so it is dropped with neither a step nor an error.
    clicked.hint.push_back({0.6, 0.6});
    store_masks({ai_mask(1, {part({clicked})})});
    const std::size_t before = steps();
    arrives(target, found(grid(8, 0, 0, 0, 0)));
    EXPECT_FALSE(requests().segment_poll().changed);
    EXPECT_EQ(steps(), before);

    // The user did not ask for this pass, so its failure goes to the log and not to the errors
    // shown. The capture has to exist before the poll that writes the line.
    const zorva::base::log::Capture log;
    arrives(target, failure("out of memory"));
    polled = requests().segment_poll();
    EXPECT_TRUE(polled.errors.empty());
    EXPECT_EQ(lines_with(log, "SAM 3 detail pass: out of memory"), 1u);
}

// The second request is for a different component, so the refusal comes from the limit of one
// detail pass at a time and not from a repeated target. It answers false without an error, and the
// worker's count stays at 1.
TEST_F(SessionTest, ASecondDetailPassWhileOneRunsIsRefused) {
    auto entered = std::make_shared<Latch>(), release = std::make_shared<Latch>();
    held(entered, release);
    // Lets segment_detail return once the job is queued. In the waiting form the first call would
    // sit on the held worker, which is released further down.
    session.segmenter.background = true;
    const SegMask small = grid(20, 9, 10, 9, 10);
    store_masks({ai_mask(1, {part({ds::SubjectShape{{}, small, {}, 0}}), part({ds::SubjectShape{{}, small, {}, 0}})})});
    auto first = requests().segment_detail(zm::PhotoId{1}, 1, 0);
    ASSERT_TRUE(first) << first.error().message();
    EXPECT_TRUE(*first);
    ASSERT_TRUE(entered->wait());
    auto second = requests().segment_detail(zm::PhotoId{1}, 1, 1);
    ASSERT_TRUE(second) << second.error().message();
    EXPECT_FALSE(*second);
    EXPECT_EQ(session.segmenter.worker->shared()->detail, 1u);
    release->open();
    auto o = session.segmenter.outcome_receiver.recv_for(guard());
    ASSERT_TRUE(o);
    EXPECT_TRUE(std::holds_alternative<Tag::DetailComponent>(o->tag.value));
}

// ---- mask commands answered by a segmentation server ----

class ServedTest : public SessionTest {
protected:
    void TearDown() override {
        session.segmenter.worker.reset();
        SessionTest::TearDown();
    }
    zorva_test::SamPeer peer;
    samples::EnvVar remote{zorva::segment::remote::ADDRESS_VARIABLE, peer.address()};
};

// The same command is run twice, each time making a new mask: first waited for, where mask and
// segmentation share one undo step, then queued, where the object is stored without a segmentation
// and the poll fills it in. Equal grids at the end show that both ways store the same answer, and
// the load count that the local model stayed out of it.
TEST_F(ServedTest, AnObjectsClicksStoreTheServersMask) {
    use(setup());
    const json params{{"kind", "object"}, {"points", {{0.5, 0.5}}}};
    const std::size_t before = steps();
    auto waited = session.execute("mask.add", params);
    ASSERT_TRUE(waited) << waited.error().message();
    EXPECT_FALSE(waited->contains("pending"));
    const auto& disc = std::get<ds::ObjectShape>(shape(1).value);
    ASSERT_TRUE(disc.seg);
    EXPECT_EQ(disc.seg->side, zw::GRID_SIDE);
    EXPECT_EQ(disc.hint, (std::vector<Point>{{0.5, 0.5}}));
    EXPECT_EQ(steps(), before + 1);

    session.segmenter.background = true;
    auto queued = session.execute("mask.add", params);
    ASSERT_TRUE(queued) << queued.error().message();
    EXPECT_EQ(queued->value("pending", false), true);
    EXPECT_FALSE(std::get<ds::ObjectShape>(shape(2).value).seg) << "stored before the server answers";
    // Taken as it came and handed to the poll.
    auto o = session.segmenter.outcome_receiver.recv_for(guard());
    ASSERT_TRUE(o);
    // Receiving took the outcome off the channel, so it is sent back for the poll to find. Polling
    // straight away could come before the server's answer.
    ASSERT_TRUE(session.segmenter.outcome_sender.send(std::move(*o)));
    const sg::Polled polled = requests().segment_poll();
    EXPECT_TRUE(polled.changed);
    EXPECT_EQ(polled.mask, 2u);
    EXPECT_EQ(last_label(), "Object Mask");
    EXPECT_EQ(std::get<ds::ObjectShape>(shape(2).value).seg, disc.seg);
    EXPECT_EQ(*loads, 0);
}

}  // namespace
}  // namespace segment_session_tests
