// The AI-mask worker on the scaled SAM 3 model: replaced jobs skipped while the thread is held,
// one encoding per key whatever asks for it, the subject's fallback click, detail passes and
// their regions, unloading after idling, a model that throws, and a thread started again after
// it ended.

#include "segment_worker_fixture.h"

#include <gmock/gmock.h>

#include <new>
#include <set>

#include "zorva/engine/cmd/faces/face_detect.h"
#include "zorva/pipeline/local/color_range.h"
#include "zorva/segment/weights.h"

namespace segment_worker_tests {
namespace {

using testing::EndsWith;
using testing::HasSubstr;

zs::tracker::Click at(float x, float y, bool include = true) { return {x, y, include}; }

// Only the component and the click's x differ between calls. Two tags for one component are
// therefore unequal but still mean the same target, which is what the skipping test needs.
Tag object_clicks(std::size_t component, double x) {
    return {Tag::ObjectClicks{zm::PhotoId{1}, 3, component, {{x, 0.5}}, {}}};
}

// The model's weights with changes: those under `throwing` throw std::bad_alloc, as an
// allocation deep inside the model code would; those under `silenced` read as -1000 (the
// detector's presence head: then nothing is found).
class AlteredSource final : public zorva::tensor::WeightSource {
public:
    AlteredSource(const fs::path& folder, std::string throwing, std::string silenced)
        : throwing_(std::move(throwing)), silenced_(std::move(silenced)) {
        auto w = zs::weights::Weights::open(folder / "model.safetensors");
        EXPECT_TRUE(w) << w.error().text();
        if (w) inner_ = std::make_shared<zs::weights::Backend>(*w);
    }
    bool contains_tensor(std::string_view name) const override { return inner_->contains_tensor(name); }
    std::expected<zorva::tensor::Tensor, zorva::tensor::Error> get(const zorva::tensor::Shape& shape,
                                                                 std::string_view name, zorva::tensor::Init init,
                                                                 zorva::tensor::DType dtype,
                                                                 zorva::tensor::Device device) const override {
        // An empty prefix has to be ruled out first, since `starts_with` is true of it for every
        // name.
        if (!throwing_.empty() && name.starts_with(throwing_)) throw std::bad_alloc();
        auto t = inner_->get(shape, name, init, dtype, device);
        // The real weight is read even when it is to be replaced: a read error is passed on as it
        // is, and the replacement takes its number of values from the real one.
        if (!t || silenced_.empty() || !name.starts_with(silenced_)) return t;
        return zorva::tensor::Tensor::from_vec(std::vector<float>(t->to_vec().size(), -1000.0f), shape, device);
    }
    std::expected<zorva::tensor::Tensor, zorva::tensor::Error> get_unchecked(std::string_view name,
                                                                           zorva::tensor::DType dtype,
                                                                           zorva::tensor::Device device) const override {
        // Passed through unaltered, so the two prefixes act only on weights asked for through
        // `get`.
        return inner_->get_unchecked(name, dtype, device);
    }

private:
    std::shared_ptr<const zorva::tensor::WeightSource> inner_;
    std::string throwing_, silenced_;
};

// Puts the model on the CPU whatever place the worker chose; the loaders below that call it drop
// their `place`.
zw::Loaded altered(const fs::path& folder, std::string throwing, std::string silenced) {
    return zs::Sam3::with_source(folder, std::make_shared<AlteredSource>(folder, std::move(throwing), std::move(silenced)),
                                 zorva::tensor::Device::cpu(), scaled_model());
}

TEST_F(WorkerTest, JobsQueuedWhileBusyAreSkippedWhenALaterOneHasTheirTarget) {
    // Shared with the thread, which may outlive this body when a check fails.
    auto entered = std::make_shared<Latch>(), release = std::make_shared<Latch>();
    zw::Setup s = setup();
    // The capture copies the counting loader before the assignment replaces it, so `loads` still
    // counts. The thread stops inside the first job's load until the test lets it go, or until the
    // latch's own limit runs out.
    s.load = [entered, release, inner = s.load](const fs::path& folder, zw::Place place) {
        entered->open();
        release->wait();
        return inner(folder, place);
    };
    start(std::move(s));
    submit(job({zw::Kind::Prepare{}}, {Tag::Reply{}}));
    // The rows may be queued only once the thread is inside the loader. Before that it could take
    // them one at a time and find no later job to compare with.
    ASSERT_TRUE(entered->wait());
    EXPECT_TRUE(worker->analyzing());

    const zorva::geom::Rect region{0.25, 0.25, 0.75, 0.75};
    // The click lies inside the region, so a pass that is not skipped has something to run on and
    // must give a mask.
    const auto detail = [&](std::size_t component) {
        return job({zw::Kind::DetailPass{std::vector<Click>{{0.5, 0.5, true}}}},
                   {Tag::DetailComponent{{}, zm::PhotoId{1}, 4, component}}, 0, region);
    };
    struct Row {
        const char* name;
        zw::Job job;
        bool skipped;
    };
    // A job is skipped when a later one in the queue has its target, however many jobs lie
    // between. Component 0 is clicked three times and only the third click runs; of the two
    // encodings of key 2 the first is dropped, while key 3 between them stays.
    std::vector<Row> rows;
    rows.push_back({"click on component 0", job(clicks({at(0.2f, 0.5f)}), object_clicks(0, 0.2)), true});
    rows.push_back({"click on component 1", job(clicks({at(0.5f, 0.5f)}), object_clicks(1, 0.5)), false});
    rows.push_back({"encoding of key 2", job({zw::Kind::Prepare{}}, {Tag::Prepared{}}, 2), true});
    rows.push_back({"encoding of key 3", job({zw::Kind::Prepare{}}, {Tag::Prepared{}}, 3), false});
    rows.push_back({"second click on component 0", job(clicks({at(0.3f, 0.5f)}), object_clicks(0, 0.3)), true});
    rows.push_back({"detail of component 0", detail(0), true});
    rows.push_back({"encoding of key 2 again", job({zw::Kind::Prepare{}}, {Tag::Prepared{}}, 2), false});
    rows.push_back({"detail of component 0 again", detail(0), false});
    // A reply tag names no target that a later job could take over, so this click runs although
    // another click follows it.
    rows.push_back({"a waited click", job(clicks({at(0.4f, 0.5f)})), false});
    rows.push_back({"third click on component 0", job(clicks({at(0.4f, 0.5f)}), object_clicks(0, 0.4)), false});
    std::vector<Tag> tags;
    for (Row& row : rows) {
        // The tag is copied before the job is moved away. Outcomes come back in the order of
        // submitting, skipped ones included, so `tags[i]` belongs to the outcome read for row i.
        tags.push_back(row.job.tag);
        submit(std::move(row.job));
    }
    EXPECT_TRUE(worker->busy());
    EXPECT_TRUE(worker->detail_running());
    // Eleven jobs are out: the held one and ten rows. The two detail passes are counted apart,
    // which leaves 9 here. Jobs that will be skipped still count until the thread reaches them.
    EXPECT_EQ(worker->shared()->busy, 9u);
    EXPECT_EQ(worker->shared()->detail, 2u);
    release->open();

    // This is the held job's outcome; the rows' outcomes follow it.
    const zw::Outcome first = next();
    EXPECT_FALSE(first.skipped);
    ASSERT_TRUE(first.result) << first.result.error().message();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].name);
        const zw::Outcome o = next();
        EXPECT_EQ(o.tag, tags[i]);
        EXPECT_EQ(o.skipped, rows[i].skipped);
        ASSERT_TRUE(o.result) << o.result.error().message();
        // A skipped job still answers, with a success that holds no mask, so nobody waiting for it
        // is left hanging.
        if (o.skipped) EXPECT_FALSE(*o.result);
        // Encodings are asked only to succeed; clicks and detail passes must also bring a mask.
        if (!o.skipped && !std::holds_alternative<Tag::Prepared>(tags[i].value)) EXPECT_TRUE(*o.result);
    }
    // Read straight after the last outcome, so the worker has to lower its counts before it sends
    // that outcome, not after.
    EXPECT_FALSE(worker->busy());
    EXPECT_FALSE(worker->detail_running());
    EXPECT_EQ(worker->shared()->busy, 0u);
    EXPECT_EQ(worker->shared()->detail, 0u);
    EXPECT_EQ(*loads, 1);
}

TEST_F(WorkerTest, AThreadThatCannotStartCountsNothing) {
    start(setup());
    // `start` only builds the worker; the thread is started by `submit`, so closing the gate in
    // between makes that start fail. A job counted before the failure and not taken back would
    // leave the worker looking busy for good.
    gate.close();
    const auto sent = worker->submit(job({zw::Kind::Prepare{}}));
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error().message(), "could not start the AI mask worker: Kelvara Zorva is closing");
    EXPECT_EQ(worker->shared()->busy, 0u);
    EXPECT_FALSE(worker->busy());
}

TEST_F(WorkerTest, OneBackboneRunPerKeyAcrossPrepareClickTextAndSubject) {
    const zorva::base::log::Capture log;
    zw::Setup s = setup();
    // Each reading of the clock is a quarter of a second after the one before.
    s.now = [ticks = std::make_shared<std::atomic<int>>(0)] {
        // The first reading is 250 ms and the second 500 ms. A step timed by two readings in a row
        // thus takes exactly 250 ms, and the log lines below can be compared word for word.
        return std::chrono::steady_clock::time_point(std::chrono::milliseconds(250) * ++*ticks);
    };
    start(std::move(s));
    struct Row {
        const char* name;
        zw::Kind kind;
        std::uint64_t key;
        std::size_t encodings;  // so far
    };
    // Only the latest encoding is kept. Key 8 pushes out key 7, so coming back to key 7 costs a
    // third run, while four different kinds of job on key 7 had shared the first.
    const std::vector<Row> rows = {
        {"prepare", {zw::Kind::Prepare{}}, 7, 1},
        {"click", clicks({at(0.3f, 0.6f), at(0.8f, 0.1f, false)}), 7, 1},
        {"text", {zw::Kind::Text{"sky"}}, 7, 1},
        {"subject", {zw::Kind::Subject{}}, 7, 1},
        {"another key", clicks({at(0.3f, 0.6f)}), 8, 2},
        {"the first key again", {zw::Kind::Subject{}}, 7, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        submit(job(row.kind, {Tag::Reply{}}, row.key));
        const zw::Outcome o = next();
        ASSERT_TRUE(o.result) << o.result.error().message();
        // Whether something is found is not this test's concern, so the size is checked only when
        // a mask came.
        if (*o.result) EXPECT_EQ((*o.result)->side, SCALED_GRID);
        EXPECT_EQ(lines_with(log, "SAM 3 encoded "), row.encodings);
    }
    EXPECT_EQ(*loads, 1);
    EXPECT_EQ(lines_with(log, "[sam3] zorva_engine::segment::worker: SAM 3 loaded in 250ms"), 1u);
    // The 48 × 32 picture is fitted into a box of 1008 × 1008: the width becomes 1008 and the
    // height 1008 · 32 / 48 = 672.
    EXPECT_EQ(lines_with(log, "SAM 3 encoded 1008×672 in 250ms"), 3u);
    EXPECT_TRUE(worker->shared()->loaded);
    EXPECT_FALSE(worker->analyzing());
}

TEST_F(WorkerTest, SubjectNotFoundAsAPersonClicksItsHintElseTheCentre) {
    zw::Setup s = setup();
    // With the presence head silenced the search for a person finds nothing, which forces the
    // fallback click for both photos.
    s.load = [](const fs::path& folder, zw::Place) {
        return altered(folder, "", "detector_model.detr_decoder.presence_head.layer3.bias");
    };
    start(std::move(s));
    // The photo's own render gives the hint it is to click.
    auto picture = std::move(*render()).run();
    ASSERT_TRUE(picture.rendered);
    const auto& image = picture.rendered->image.get();
    // The expected point is worked out from the same render by the pipeline's own function, so no
    // coordinates have to be kept in step with it here.
    const auto hint = zorva::pipeline::local::subject_hint(zorva::engine::cmd::face_detect::render_rgb(image),
                                                           image.width(), image.height());
    ASSERT_TRUE(hint);
    struct Row {
        const char* name;
        zm::PhotoId photo;
        Point clicked;
    };
    for (const Row& row : {Row{"a picture with a hint", zm::PhotoId{1}, {(*hint)[0], (*hint)[1]}},
                           Row{"a picture without one", TINY, {0.5, 0.5}}}) {
        SCOPED_TRACE(row.name);
        // The photo's number serves as the key, 1 and then 3, so the second photo cannot be
        // answered from the first one's encoding.
        submit(job({zw::Kind::Subject{}}, {Tag::SubjectComponent{row.photo, 2, 0, {}}}, row.photo.value, std::nullopt,
                   row.photo));
        const zw::Outcome o = next();
        ASSERT_TRUE(o.result) << o.result.error().message();
        ASSERT_TRUE(*o.result);
        EXPECT_EQ((*o.result)->side, SCALED_GRID);
        EXPECT_EQ(o.point, row.clicked);
        EXPECT_TRUE(std::holds_alternative<Tag::SubjectComponent>(o.tag.value));
    }
}

TEST_F(WorkerTest, DetailPassRunsOnlyOnClicksInsideItsRegion) {
    const zorva::geom::Rect region{0.5, 0.5, 1.0, 1.0};
    struct Row {
        const char* name;
        std::vector<Click> clicks;
        bool runs;
    };
    // What counts is an include click within the region, edges included. The click at (0.4, 0.9)
    // has its y in range but not its x; the exclusion at (0.75, 0.75) lies inside but gives
    // nothing to select; (1.0, 0.5) sits on the corner of the region and runs.
    const std::vector<Row> rows = {
        {"all outside", {{0.1, 0.1, true}, {0.4, 0.9, true}}, false},
        {"only an exclusion inside", {{0.1, 0.1, true}, {0.75, 0.75, false}}, false},
        {"an include on the region's edge", {{1.0, 0.5, true}}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const zorva::base::log::Capture log;
        *loads = 0;
        // Each row gets a new worker without a model, so the load count tells whether this row
        // needed one. The first two rows must end before any loading.
        worker.reset();
        start(setup());
        submit(job({zw::Kind::DetailPass{row.clicks}},
                   {Tag::DetailComponent{{}, zm::PhotoId{1}, 4, 0}}, 0, region));
        const zw::Outcome o = next();
        ASSERT_TRUE(o.result) << o.result.error().message();
        // A pass with nothing to run on is a success without a mask, not an error.
        EXPECT_EQ(o.result->has_value(), row.runs);
        EXPECT_EQ(*loads, row.runs ? 1 : 0);
        EXPECT_EQ(lines_with(log, "SAM 3 detail pass ("), row.runs ? 1u : 0u);
        EXPECT_EQ(lines_with(log, "SAM 3 encoded "), 0u) << "a detail pass keeps no encoding";
        if (*o.result) {
            EXPECT_EQ((*o.result)->side, SCALED_GRID);
            EXPECT_EQ((*o.result)->rect, (std::array<double, 4>{0.5, 0.5, 1.0, 1.0}));
        }
        EXPECT_EQ(worker->shared()->detail, 0u);
    }
}

TEST_F(WorkerTest, UnloadsAfterIdlingAndLoadsAgainForTheNextJob) {
    const zorva::base::log::Capture log;
    // The second wait (the one after the first job) runs out; the third tells the test.
    auto waits = std::make_shared<std::atomic<int>>(0);
    auto unloaded = std::make_shared<Latch>();
    zw::Setup s = setup();
    // Stands in for the timed wait, so that idling takes no real time. The first wait hands over
    // the job, the second reports a time limit reached with the channel still open, and the third
    // can only begin once the worker has dealt with that. The limit asked for, 600 seconds, is the
    // 10 minutes named in the log line.
    s.wait = [waits, unloaded](channel::Receiver<zw::Job>& jobs, std::chrono::seconds idle) -> zw::Waited {
        EXPECT_EQ(idle, std::chrono::seconds(600));
        const int n = ++*waits;
        if (n == 2) return {std::nullopt, false};
        if (n == 3) unloaded->open();
        auto j = jobs.recv();
        return {std::move(j), !j};
    };
    start(std::move(s));
    submit(job(clicks({at(0.5f, 0.5f)})));
    ASSERT_TRUE(next().result);
    // Without this wait the check below could run before the thread has dropped the model.
    ASSERT_TRUE(unloaded->wait());
    EXPECT_FALSE(worker->shared()->loaded);
    EXPECT_THAT(log.lines(),
                testing::Contains(EndsWith("[sam3] zorva_engine::segment::worker: SAM 3 unloaded after 10 minutes without use")));

    submit(job(clicks({at(0.5f, 0.5f)})));
    const zw::Outcome again = next();
    ASSERT_TRUE(again.result) << again.result.error().message();
    EXPECT_TRUE(*again.result);
    EXPECT_EQ(*loads, 2);
    EXPECT_EQ(lines_with(log, "SAM 3 encoded "), 2u) << "the encoding went with the model";
    EXPECT_TRUE(worker->shared()->loaded);
}

TEST_F(WorkerTest, AModelThatThrowsFailsTheJobAndIsLoadedAgain) {
    const zorva::base::log::Capture log;
    zw::Setup s = setup();
    s.load = [loads = loads](const fs::path& folder, zw::Place place) -> zw::Loaded {
        // Only the first load gets the throwing weights, so the second job shows that the worker
        // recovers with a sound model.
        if (++*loads > 1) return load_scaled(folder, place);
        return altered(folder, "tracker_model.", "");
    };
    start(std::move(s));
    submit(job(clicks({at(0.5f, 0.5f)})));
    const zw::Outcome failed = next();
    ASSERT_FALSE(failed.result);
    // The exception must stop at the job: it becomes an ordinary failed result, its own text goes
    // to the log only, and the thread lives on to take the next job.
    EXPECT_EQ(failed.result.error().message(),
              "the AI model failed unexpectedly (it will be reloaded on the next try)");
    EXPECT_THAT(log.lines(), testing::Contains(EndsWith("zorva_engine::segment::worker: SAM 3 panicked: not enough memory")));
    // The model is dropped after the throw, which is why the next job brings the load count to 2.
    EXPECT_FALSE(worker->shared()->loaded);
    // The flag has to be cleared on the throwing path as well, or the worker would seem to be
    // analyzing with no job at hand.
    EXPECT_FALSE(worker->analyzing());

    submit(job(clicks({at(0.5f, 0.5f)})));
    const zw::Outcome again = next();
    ASSERT_TRUE(again.result) << again.result.error().message();
    EXPECT_TRUE(*again.result);
    EXPECT_EQ(*loads, 2);
}

TEST_F(WorkerTest, ReportsFailuresOfTheJobAsItsResult) {
    start(setup());
    struct Row {
        const char* name;
        std::function<void(zw::Job&)> change;
        std::string text;
    };
    // Each row spoils one thing in a job that would otherwise work. The last two use the same
    // failing render and differ only in `missing_path`, which turns the plain render error into
    // the advice on finding the file.
    const std::vector<Row> rows = {
        {"render already taken", [](zw::Job& j) { j.render.reset(); }, "the photo is not available"},
        {"a folder without the model", [](zw::Job& j) { j.model_dir = "/nonexistent/sam3"; },
         "SAM 3 model files not found in /nonexistent/sam3"},
        {"a render that fails", [&](zw::Job& j) { j.render = render(std::nullopt, zm::PhotoId{2}); },
         "couldn't render the photo for AI masks: no such file"},
        {"the file gone",
         [&](zw::Job& j) {
             j.render = render(std::nullopt, zm::PhotoId{2});
             j.missing_path = GONE;
         },
         "This photo's file is missing (moved or deleted), so it can't be analyzed for AI masks: /p/2.jpg. "
         "Library ▸ Find Missing Photos can relink it."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        zw::Job j = job(clicks({at(0.5f, 0.5f)}), {Tag::Reply{}}, 9);
        row.change(j);
        submit(std::move(j));
        const zw::Outcome o = next();
        ASSERT_FALSE(o.result);
        EXPECT_THAT(o.result.error().message(), HasSubstr(row.text));
        // A failure and a skip must stay distinguishable: the job ran, so its error is to be
        // shown.
        EXPECT_FALSE(o.skipped);
    }
    EXPECT_FALSE(worker->busy());
}

TEST_F(WorkerTest, ASubmitAfterTheThreadEndedStartsAnother) {
    // The first thread's second wait finds its channel closed.
    auto waits = std::make_shared<std::atomic<int>>(0);
    zw::Setup s = setup();
    // The flag set to true says that no more jobs will come, which ends the thread. The count
    // carries on into the second thread, whose waits start at 3, so this happens once.
    s.wait = [waits](channel::Receiver<zw::Job>& jobs, std::chrono::seconds) -> zw::Waited {
        if (++*waits == 2) return {std::nullopt, true};
        auto j = jobs.recv();
        return {std::move(j), !j};
    };
    start(std::move(s));
    // A worker whose thread has not been started yet does not count as finished.
    EXPECT_FALSE(worker->finished());
    submit(job({zw::Kind::Prepare{}}));
    ASSERT_TRUE(next().result);
    // The outcome arrives while the thread is still running; only the gate tells when it has
    // really ended.
    ASSERT_TRUE(gate.wait_idle(guard()));
    EXPECT_TRUE(worker->finished());
    EXPECT_FALSE(worker->busy());
    const auto first = worker->shared();

    submit(job(clicks({at(0.5f, 0.5f)})));
    const zw::Outcome o = next();
    ASSERT_TRUE(o.result) << o.result.error().message();
    EXPECT_TRUE(*o.result);
    EXPECT_NE(worker->shared(), first) << "a new thread gets new counters";
    EXPECT_FALSE(worker->finished());
    // The model went with the first thread, so the second has to load it again.
    EXPECT_EQ(*loads, 2);
}

}  // namespace
}  // namespace segment_worker_tests
