// AI-mask requests on the session: the key of a photo's encoded image, what is refused before
// any job is handed over, the waiting forms on the scaled model, the time-out, the queued forms
// with the click request they leave pending, regions rendered from a source of their size, and
// the segmenter's flags while the worker holds its jobs.

#include "segment_session_fixture.h"

#include <fstream>

#include "sam_peer.h"
#include "zorva/segment/remote.h"

namespace segment_session_tests {
namespace {

using zorva::engine::Level;

// The key decides whether an encoded image can be used again. It has to change with whatever
// alters the rendered picture, and it must not change with masks, or every new mask would force a
// new encoding of the same photo.
TEST_F(SessionTest, TheImageKeyFollowsWhatTheModelSees) {
    const zorva_test::TempDir dir;
    const fs::path file = dir.path() / "4.jpg";
    // The text is ten bytes long, which is the 10 at the end of the source string expected below.
    // The temporary stream closes at the end of the statement, so the size on disk is final when
    // the key is taken.
    std::ofstream(file) << "four bytes";
    samples::add(session, zm::Photo::create(zm::PhotoId{4}, zm::Source::file(file.string()), "4.jpg", "JPG", 48, 32,
                                            "2026-09-28T09:30:00"));
    samples::add(session, zm::Photo::create(zm::PhotoId{5}, zm::Source::demo(2), "demo", "JPG", 48, 32,
                                            "2026-09-28T09:30:00"));
    // Builds a job without handing it to a worker, so reading the key runs no model. A job that
    // could not be built counts as a failed expectation and gives 0.
    const auto key = [&](zm::PhotoId photo) {
        auto job = requests().segment_job(photo, {zw::Kind::Prepare{}}, {Tag::Reply{}}, reply);
        EXPECT_TRUE(job) << job.error().message();
        EXPECT_FALSE(job->missing_path) << "the file is there";
        return job ? job->key : 0;
    };
    const auto edit = [&](zm::PhotoId photo, auto change) {
        auto doc = *session.library.catalog.find_photo(photo)->develop;
        change(doc);
        ASSERT_TRUE(zorva::engine::DevelopEdits{session}.set_develop(photo, std::move(doc), "Edit"));
    };
    const zm::PhotoId photo{4};
    // Spells out the ingredients: the hash of the settings, the photo's number, and a text with
    // the file's path and size.
    const std::uint64_t first = key(photo);
    EXPECT_EQ(first, sg::image_key(session.library.catalog.find_photo(photo)->develop->hash64(), photo,
                                   "file:" + file.string() + ":10"));
    EXPECT_NE(key(zm::PhotoId{5}), first);

    struct Row {
        const char* name;
        std::function<void()> change;
        bool same;
    };
    // The changes are applied one after the other and never taken back. Each key is compared with
    // the one from the row before, so a row shows the effect of its own change alone.
    const Row rows[] = {
        {"masks alone", [&] { edit(photo, [](ds::DevelopSettings& d) { d.masks = {ai_mask(1, {})}; }); }, true},
        {"the file's size", [&] { std::ofstream(file) << "eleven bytes"; }, false},
        {"the settings", [&] { edit(photo, [](ds::DevelopSettings& d) { d.light.exposure = 0.5; }); }, false},
        {"a content hash", [&] {
             ASSERT_TRUE(session.library.catalog.apply(zorva::catalog::ops::SetContent{
                 photo, 48, 32, 12, std::string("0123456789abcdef0123456789abcdef"), std::nullopt, ""}));
         }, false},
    };
    std::uint64_t before = first;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.change();
        const std::uint64_t now = key(photo);
        EXPECT_EQ(now == before, row.same);
        before = now;
    }
}

// A refused request must leave no trace: no job at the worker, no model loaded, and the clicks of
// an earlier request still pending. If a refusal overwrote those, the poll would discard the
// earlier request's result when it came.
TEST_F(SessionTest, RefusalsComeBeforeAnyJob) {
    use(setup());
    const sg::PendingClicks pending{{{0.1, 0.1}}, {}, zm::PhotoId{1}, 0, 7};
    session.segmenter.pending_clicks = pending;
    const std::string no_folder = "no folder is set for the SAM 3 model";
    struct Row {
        const char* name;
        std::function<std::expected<void, EngineError>(sg::Requests&)> call;
        std::string error;
        bool without_folder = false;
    };
    // Throws away the result's value and keeps its error, so calls that return different types fit
    // into one table.
    const auto drop = [](auto r) -> std::expected<void, EngineError> {
        if (!r) return std::unexpected(r.error());
        return {};
    };
    // The third value of a click tells include from exclude. The second row runs without a model
    // folder and still expects the message about clicks, which fixes the order of the checks: the
    // request itself first, the folder after it.
    const Row rows[] = {
        {"clicks that only exclude",
         [&](sg::Requests& r) { return drop(r.segment_clicks(zm::PhotoId{1}, {{0.5, 0.5, false}})); },
         "click the object to include it first"},
        {"no clicks, even without a model folder",
         [&](sg::Requests& r) { return drop(r.segment_clicks(zm::PhotoId{1}, {})); },
         "click the object to include it first", true},
        {"a blank description", [&](sg::Requests& r) { return drop(r.segment_text(zm::PhotoId{1}, " \t ")); },
         "describe what to select"},
        {"a blank description queued",
         [&](sg::Requests& r) { return r.segment_text_later(zm::PhotoId{1}, false, 0, "add", std::nullopt, "  "); },
         "describe what to select"},
        {"queued clicks without an include point",
         [&](sg::Requests& r) { return r.segment_clicks_later(zm::PhotoId{1}, 7, 0, {}, {{0.2, 0.2}}); },
         "click the object to include it first"},
        {"no such photo", [&](sg::Requests& r) { return drop(r.segment_subject(zm::PhotoId{99}, {})); },
         "no such photo"},
        {"no such photo queued",
         [&](sg::Requests& r) { return r.segment_subject_later(zm::PhotoId{99}, 1, 0, {}); }, "no such photo"},
        {"no model folder", [&](sg::Requests& r) { return drop(r.segment_text(zm::PhotoId{1}, "sky")); }, no_folder,
         true},
        {"no model folder for queued clicks",
         [&](sg::Requests& r) { return r.segment_clicks_later(zm::PhotoId{1}, 7, 0, {{0.5, 0.5}}, {}); }, no_folder,
         true},
        {"no model folder to prepare", [&](sg::Requests& r) { return r.segment_prepare(zm::PhotoId{1}); }, no_folder,
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Sets the folder in both cases, because an earlier row may have cleared it.
        if (row.without_folder)
            session.segmenter.model_dir.reset();
        else
            session.segmenter.model_dir = model_folder();
        sg::Requests r = requests();
        const auto got = row.call(r);
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error().message(), row.error);
        EXPECT_EQ(session.segmenter.worker->shared()->busy, 0u) << "a job was handed over";
        EXPECT_EQ(session.segmenter.pending_clicks, pending);
    }
    EXPECT_EQ(*loads, 0);
}

// Four requests share one worker, and the load count of 1 at the end shows that the model is kept
// between them, also across the one that fails. A subject request with hints gives those hints
// back as its points.
TEST_F(SessionTest, WaitingFormsAnswerWithTheModelsResult) {
    use(setup());
    auto clicked = requests().segment_clicks(zm::PhotoId{1}, {{0.5, 0.5, true}, {0.1, 0.1, false}});
    ASSERT_TRUE(clicked) << clicked.error().message();
    EXPECT_EQ(clicked->side, SCALED_GRID);
    auto hinted = requests().segment_subject(zm::PhotoId{1}, {{0.4, 0.6}});
    ASSERT_TRUE(hinted) << hinted.error().message();
    EXPECT_EQ(hinted->points, (std::vector<Point>{{0.4, 0.6}}));
    auto prepared = requests().segment_prepare(zm::PhotoId{1});
    EXPECT_TRUE(prepared) << prepared.error().message();
    // The missing file is the worker's failure, passed on as it is.
    auto gone = requests().segment_clicks(zm::PhotoId{2}, {{0.5, 0.5, true}});
    ASSERT_FALSE(gone);
    EXPECT_NE(gone.error().message().find(GONE), std::string::npos) << gone.error().message();
    EXPECT_EQ(*loads, 1);
}

TEST_F(SessionTest, AWaitThatRunsOutGivesTheTimeOutText) {
    auto entered = std::make_shared<Latch>(), release = std::make_shared<Latch>();
    held(entered, release);
    // With no time to wait and the worker held, the request is sure to run out of time, so the
    // test needs no sleeping.
    session.segmenter.reply_wait = std::chrono::seconds(0);
    const auto late = requests().segment_clicks(zm::PhotoId{1}, {{0.5, 0.5, true}});
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error().message(), "the AI model took too long; try again");
    // The job stays with the worker; its answer is nobody's.
    ASSERT_TRUE(entered->wait());
    release->open();
    session.segmenter.reply_wait = guard();
    EXPECT_TRUE(requests().segment_prepare(zm::PhotoId{1}));
    EXPECT_FALSE(session.segmenter.outcome_receiver.try_recv());
}

// Each "null" queued at the peer answers one question with "not found". One of them fails the
// person search and lets the click succeed; two fail both, which for a subject is an error. For a
// description the same answer is a success with an empty result, as the last request shows.
TEST_F(SessionTest, ASubjectFoundByTheWorkersClickReturnsThatPoint) {
    zorva_test::SamPeer peer;
    const samples::EnvVar remote(zorva::segment::remote::ADDRESS_VARIABLE, peer.address());
    use(setup());
    peer.reply("null");  // no person found: the worker clicks the picture's subject hint
    auto found = requests().segment_subject(TINY, {});
    ASSERT_TRUE(found) << found.error().message();
    EXPECT_EQ(found->mask.side, zw::GRID_SIDE);
    // The point is the one the worker reports clicking.
    peer.reply("null");
    // Asks the same again in the queued form because its outcome carries the clicked point. The
    // waiting form has to return that very point.
    ASSERT_TRUE(requests().segment_subject_later(TINY, 1, 0, {}));
    auto queued = session.segmenter.outcome_receiver.recv_for(guard());
    ASSERT_TRUE(queued && queued->point);
    EXPECT_EQ(found->points, (std::vector<Point>{*queued->point}));
    peer.reply("null");
    peer.reply("null");
    const auto none = requests().segment_subject(TINY, {});
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().message(), "the subject could not be found in this photo");
    peer.reply("null");
    const auto text = requests().segment_text(zm::PhotoId{1}, "  sky ");
    ASSERT_TRUE(text) << text.error().message();
    EXPECT_FALSE(*text);
    EXPECT_EQ(*loads, 0);
    // The peer and the variable are locals and go away before the session does, so the worker is
    // ended while they still exist.
    session.segmenter.worker.reset();
}

// Of the three requests only the clicks leave something pending. Component 2 and mask 7 differ on
// purpose, so a swap of the two would show. The description is sent with blanks around it and
// comes back trimmed, and the outcomes arrive in the order of the requests.
TEST_F(SessionTest, QueuedRequestsLeaveTheirClicksPendingAndAnswerOnTheOutcomeChannel) {
    use(setup());
    ASSERT_TRUE(requests().segment_clicks_later(zm::PhotoId{1}, 7, 2, {{0.5, 0.5}}, {{0.1, 0.1}}));
    EXPECT_EQ(session.segmenter.pending_clicks,
              (sg::PendingClicks{{{0.5, 0.5}}, {{0.1, 0.1}}, zm::PhotoId{1}, 2, 7}));
    ASSERT_TRUE(requests().segment_text_later(zm::PhotoId{1}, true, 7, "subtract", std::string("Sky"), " sky "));
    ASSERT_TRUE(requests().segment_subject_later(zm::PhotoId{1}, 8, 0, {}));
    const std::vector<Tag> sent = {
        {Tag::ObjectClicks{zm::PhotoId{1}, 7, 2, {{0.5, 0.5}}, {{0.1, 0.1}}}},
        {Tag::Described{"subtract", "sky", std::string("Sky"), zm::PhotoId{1}, true, 7}},
        {Tag::SubjectComponent{zm::PhotoId{1}, 8, 0, {}}},
    };
    for (const Tag& tag : sent) {
        auto o = session.segmenter.outcome_receiver.recv_for(guard());
        ASSERT_TRUE(o) << "no outcome came";
        EXPECT_EQ(o->tag, tag);
        EXPECT_TRUE(o->result) << o->result.error().message();
    }
}

// A small region needs the full-size source to have enough pixels, while a large one does with the
// preview. The strip is just 0.1 high but as wide as the photo and gets the preview; a rectangle
// without any size still gets a level.
TEST_F(SessionTest, ARegionIsRenderedAloneFromASourceOfItsSize) {
    struct Row {
        const char* name;
        zorva::geom::Rect region;
        Level level;
    };
    const Row rows[] = {
        {"5 % of each side", {0.4, 0.4, 0.45, 0.45}, Level::Full},
        {"50 % by 40 %", {0.1, 0.2, 0.6, 0.6}, Level::Preview},
        {"the whole photo", {0, 0, 1, 1}, Level::Preview},
        {"a sliver held at 1 %", {0.5, 0.5, 0.5, 0.5}, Level::Full},
        {"a strip as wide as the photo", {0, 0, 1, 0.1}, Level::Preview},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(sg::region_level(row.region), row.level);
    }
    auto doc = *session.library.catalog.find_photo(zm::PhotoId{1})->develop;
    // Angle, flip and the constraint are set so that the job has something to clear. The region is
    // given in the upright photo's coordinates, and any of the three left in place would render a
    // different part of it.
    doc.crop.geometry.angle = 12;
    doc.crop.flip_h = true;
    doc.geometry().constrain_crop = true;
    ASSERT_TRUE(zorva::engine::DevelopEdits{session}.set_develop(zm::PhotoId{1}, std::move(doc), "Edit"));
    auto job = requests().segment_job(zm::PhotoId{1}, {zw::Kind::Prepare{}}, {Tag::Reply{}}, reply,
                                      zorva::geom::Rect{0.4, 0.4, 0.45, 0.45});
    ASSERT_TRUE(job) << job.error().message();
    // The encoding of a region is not the encoding of the photo, so the job carries 0 in place of
    // the photo's key.
    EXPECT_EQ(job->key, 0u);
    EXPECT_EQ(job->render->level, Level::Full);
    EXPECT_TRUE(job->render->options.crop);
    const auto& crop = job->render->settings->crop;
    // The region takes the place of the photo's own crop, which is why the crop option above has
    // to be on.
    EXPECT_EQ(crop.geometry.rect, (zorva::geom::Rect{0.4, 0.4, 0.45, 0.45}));
    EXPECT_EQ(crop.geometry.angle, 0);
    EXPECT_FALSE(crop.flip_h);
    EXPECT_FALSE(job->render->settings->geometry().constrain_crop);
}

TEST_F(SessionTest, TheSegmentersFlagsFollowTheWorker) {
    auto entered = std::make_shared<Latch>(), release = std::make_shared<Latch>();
    held(entered, release);
    // Makes the prepare request return at once. Without it the call would wait for the held
    // worker, which this same thread releases later.
    session.segmenter.background = true;
    EXPECT_FALSE(session.segmenter.busy());
    EXPECT_FALSE(session.segmenter.analyzing());
    ASSERT_TRUE(requests().segment_prepare(zm::PhotoId{1}));
    ASSERT_TRUE(entered->wait());
    EXPECT_TRUE(session.segmenter.busy());
    EXPECT_TRUE(session.segmenter.analyzing());
    EXPECT_FALSE(session.segmenter.detail_busy());
    // This job lines up behind the held one and has not started, yet the detail flag is already
    // set: jobs are counted when they are handed over, not when they begin.
    ASSERT_TRUE(requests().segment_queue(zm::PhotoId{1}, {zw::Kind::DetailPass{std::string("person")}},
                                         {Tag::DetailComponent{{}, zm::PhotoId{1}, 1, 0}},
                                         zorva::geom::Rect{0.25, 0.25, 0.75, 0.75}));
    EXPECT_TRUE(session.segmenter.detail_busy());
    // The poll never waits for a held worker.
    const sg::Polled polled = requests().segment_poll();
    EXPECT_TRUE(polled.errors.empty());
    EXPECT_FALSE(polled.changed);
    release->open();
    // Each job is counted out before it is answered.
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(session.segmenter.outcome_receiver.recv_for(guard()));
    // The flags can be read right after the last outcome, with no further waiting, because the
    // counting out comes first.
    EXPECT_FALSE(session.segmenter.busy());
    EXPECT_FALSE(session.segmenter.analyzing());
    EXPECT_FALSE(session.segmenter.detail_busy());
}

}  // namespace
}  // namespace segment_session_tests

namespace segment_session_tests {
namespace {

// One thread is counted as held after the job has been answered, so the count follows the worker's
// life and not its jobs. Quitting waits for that count to fall.
TEST(SegmentSession, QuittingWaitsForTheSam3Thread) {
    zorva::engine::Session s;
    samples::add(s, samples::photo(1));
    s.segmenter.model_dir = model_folder();
    s.segmenter.background = true;
    EXPECT_EQ(s.long_threads.held(), 0u);
    ASSERT_TRUE(sg::Requests{s}.segment_prepare(zm::PhotoId{1}));
    // Whatever the job's fate (photo 1 has no loader here), the thread outlives it.
    ASSERT_TRUE(s.segmenter.outcome_receiver.recv_for(guard()));
    EXPECT_EQ(s.long_threads.held(), 1u);
    s.long_threads.close();
    // Dropping the worker lets its thread end. Waiting before this line would just use up the time
    // limit.
    s.segmenter.worker.reset();
    EXPECT_TRUE(s.long_threads.wait_idle(guard()));
}

}  // namespace
}  // namespace segment_session_tests
