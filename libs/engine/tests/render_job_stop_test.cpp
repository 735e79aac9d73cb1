// Render jobs told to stop: cancelled before or while they run, superseded, or closed with the program.
#include "render_job_fixture.h"

#include "demo_pictures_kept.h"
#include "wait_until.h"
#include "zorva/engine/demo/demo.h"

namespace render_job_tests {
namespace {

// A job told to stop, before it starts or while it loads, answers why, hands back no source and
// leaves nothing in the picture caches or its stage cache.
TEST_F(RenderJobs, AJobToldToStopAnswersWhyAndCachesNothing) {
    struct Case {
        const char* name;
        bool thumb;  // else the loupe's render, stored under the view key
        bool cancel_before, closing_before, cancel_while_loading;
        std::string_view answer;
        int loads;
    };
    const Case cases[] = {
        {"cancelled_before", false, true, false, false, ze::CANCELLED, 0},
        {"closing_before", false, false, true, false, ze::CLOSING, 0},
        {"closing_counts_first", true, true, true, false, ze::CLOSING, 0},
        {"cancelled_while_loading_loupe", false, false, false, true, ze::CANCELLED, 1},
        {"cancelled_while_loading_thumb", true, false, false, true, ze::CANCELLED, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ze::Session fresh;
        auto cancel = std::make_shared<zorva::base::CancelFlag>(c.cancel_before);
        auto closing = std::make_shared<zorva::base::CancelFlag>(c.closing_before);
        auto calls = std::make_shared<std::atomic<int>>(0);
        fresh.media.plain_loader = std::make_shared<const files::PlainLoader>(files::PlainLoader{
            [calls, cancel, &c](const std::string&, std::uint64_t) -> std::expected<files::Loaded, zorva::base::ErrorCause> {
                ++*calls;
                if (c.cancel_while_loading) *cancel = true;
                return files::Loaded{grey_image(96, 64), {}};
            }});
        samples::add(fresh, samples::photo(1));
        const zm::Photo& photo = *fresh.library.catalog.find_photo(PhotoId{1});
        auto job = c.thumb ? ze::RenderJobs{fresh}.thumb(PhotoId{1}, 128) : ze::RenderJobs{fresh}.loupe(PhotoId{1}, 200, 150, true);
        ASSERT_TRUE(job);
        auto stages = std::make_shared<zp::StageCache>(2);
        if (!c.thumb) job = std::move(*job).with_stages(stages);
        const auto stored_key = c.thumb ? job->cache->key : ze::RenderJobs{fresh}.view_key(photo, true);
        job->cancel = cancel;
        job->closing = closing;
        const auto result = run(std::move(job));
        ASSERT_FALSE(result.rendered);
        EXPECT_EQ(result.rendered.error().message, c.answer);
        EXPECT_EQ(result.rendered.error().kind, zorva::base::ErrorKind::Cancelled);
        EXPECT_EQ(result.photo, PhotoId{1});
        EXPECT_FALSE(result.source);
        EXPECT_EQ(*calls, c.loads);
        EXPECT_FALSE(fresh.media.preview_cache()->get(stored_key));
        EXPECT_EQ(stages->size(), 0u);
    }
}

// What the render bridge does with jobs: one worker, each job given its pool's cancel flag.
struct OneWorker {
    using Pool = zorva::preview::pool::JobPool<int, ze::RenderResult>;
    Pool pool{1};

    void submit(int slot, RenderJob job, std::shared_ptr<zorva::base::CancelFlag> closing = nullptr) {
        auto flag = std::make_shared<zorva::base::CancelFlag>(false);
        job.cancel = flag;
        job.closing = std::move(closing);
        pool.submit(slot, job.key, 1, [job = std::move(job)]() mutable { return std::move(job).run(); },
                    {.cancel = flag, .on_throw = {}});
    }
    ze::RenderResult next() {
        auto done = pool.done().recv_for(std::chrono::seconds(60));
        if (!done) throw std::runtime_error("no result came");
        return std::move(done->result);
    }
};

// A newer request of a slot whose render runs stops that render, and the one worker goes on
// with the newer one.
TEST_F(RenderJobs, ASupersededRenderAnswersCancelledAndItsWorkerTakesTheNextJob) {
    std::latch loading(1), superseded(1);
    session.media.plain_loader = std::make_shared<const files::PlainLoader>(files::PlainLoader{
        [&](const std::string& path, std::uint64_t) -> std::expected<files::Loaded, zorva::base::ErrorCause> {
            if (path == "/p/1.jpg") {
                loading.count_down();
                superseded.wait();
            }
            return files::Loaded{grey_image(96, 64), {}};
        }});
    OneWorker worker;
    worker.submit(0, *jobs().loupe(PhotoId{1}, 200, 150, true));
    loading.wait();
    worker.submit(0, *jobs().loupe(PhotoId{2}, 200, 150, true));
    superseded.count_down();
    const auto first = worker.next();
    EXPECT_EQ(first.photo, PhotoId{1});
    ASSERT_FALSE(first.rendered);
    EXPECT_EQ(first.rendered.error(),
              (zorva::base::ErrorCause{zorva::base::ErrorKind::Cancelled, std::string(ze::CANCELLED)}));
    const auto second = worker.next();
    EXPECT_EQ(second.photo, PhotoId{2});
    EXPECT_TRUE(second.rendered) << second.rendered.error();
    EXPECT_FALSE(
        session.media.preview_cache()->get(jobs().view_key(*session.library.catalog.find_photo(PhotoId{1}), true)));
}

// Closing the program stops the renders that run: the pool's stop does not wait for them to
// finish their work.
TEST_F(RenderJobs, ClosingStopsTheRunningRenders) {
    auto closing = std::make_shared<zorva::base::CancelFlag>(false);
    std::latch loading(1);
    session.media.plain_loader = std::make_shared<const files::PlainLoader>(files::PlainLoader{
        [&](const std::string&, std::uint64_t) -> std::expected<files::Loaded, zorva::base::ErrorCause> {
            loading.count_down();
            // Stands for a long decode: it ends when the program closes.
            while (!closing->load()) std::this_thread::yield();
            return files::Loaded{grey_image(96, 64), {}};
        }});
    OneWorker worker;
    worker.submit(0, *jobs().loupe(PhotoId{1}, 200, 150, true), closing);
    loading.wait();
    *closing = true;
    EXPECT_TRUE(worker.pool.stop(std::chrono::seconds(60)));
    const auto result = worker.next();
    ASSERT_FALSE(result.rendered);
    EXPECT_EQ(result.rendered.error(), (zorva::base::ErrorCause{zorva::base::ErrorKind::Cancelled, std::string(ze::CLOSING)}));
}

// Quitting while a demo photo's scene is being painted: the pool's stop ends the painting
// between its rows instead of waiting for the whole picture, and the job keeps nothing.
TEST_F(RenderJobs, StoppingThePoolEndsTheDemoScenePaintingOfARunningJob) {
    static std::atomic<bool> painting, told;
    painting = false;
    told = false;
    zorva::engine::demo::detail::paint_with(
        [](const zorva::scenes::Scene&, std::size_t, bool, const zorva::scenes::paint::Stop& stop) {
            painting = true;
            // Stands for a long painting: it ends only when told to stop.
            told = zorva_test::wait_until(stop, std::chrono::seconds(60), std::chrono::milliseconds(1));
            return std::optional<RgbImage>();
        });
    ze::Session fresh;
    ze::demo::load(fresh);
    const PhotoId photo = *fresh.library.view.active;
    auto job = ze::RenderJobs{fresh}.thumb(photo, 128);
    ASSERT_TRUE(job);
    const auto stored_key = job->cache->key;
    OneWorker worker;
    worker.submit(0, std::move(*job));
    ASSERT_TRUE(zorva_test::wait_until([] { return painting.load(); }));
    EXPECT_TRUE(worker.pool.stop(std::chrono::seconds(30)));
    zorva_test::demo_pictures::keep();
    EXPECT_TRUE(told.load());
    const auto result = worker.next();
    ASSERT_FALSE(result.rendered);
    EXPECT_EQ(result.rendered.error(),
              (zorva::base::ErrorCause{zorva::base::ErrorKind::Cancelled, std::string(ze::CANCELLED)}));
    EXPECT_FALSE(result.source);
    EXPECT_FALSE(fresh.media.preview_cache()->get(stored_key));
}

}  // namespace
}  // namespace render_job_tests
