// The demo scene cache: one painting per picture however many ask, failures as values,
// trimming to half the memory budget, and where the painting runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

#include <oneapi/tbb/parallel_for.h>

#include "wait_until.h"

#include "zorva/base/thread_name.h"
#include "zorva/engine/demo/demo.h"
#include "zorva/engine/session/memory.h"

using namespace zorva;
using namespace zorva::engine;
using demo::detail::SlotState;

namespace {

// Each test keys its pictures by seeds of its own, so that tests sharing the process-wide
// cache never meet.
scenes::Scene scene_with_seed(std::uint32_t seed) {
    scenes::Scene s = scenes::demo_library()[0];
    s.seed = seed;
    return s;
}

std::atomic<int> paintings{0};
std::atomic<bool> gate_open{true};
std::atomic<bool> last_serial{false};
std::string last_thread;  // written by the painter before it returns

void wait_for(const std::function<bool()>& done) {
    ASSERT_TRUE(zorva_test::wait_until(done, std::chrono::seconds(20), std::chrono::milliseconds(1)));
}

// A painter held at the gate goes on after a minute, so that a test that fails before it
// opens the gate still ends.
void wait_at_the_gate() {
    (void)zorva_test::wait_until([] { return gate_open.load(); }, std::chrono::seconds(60), std::chrono::milliseconds(1));
}

using Painted = std::optional<raster::RgbImage>;
using scenes::paint::Stop;

Painted counted(const scenes::Scene& scene, std::size_t max_side, bool serial, const Stop&) {
    ++paintings;
    wait_at_the_gate();
    last_serial = serial;
    last_thread = std::string(base::current_thread_name());
    return scene.render_fit_serial(max_side);
}

Painted failing(const scenes::Scene&, std::size_t, bool, const Stop&) {
    ++paintings;
    wait_at_the_gate();
    throw std::bad_alloc();
}

Painted failing_oddly(const scenes::Scene&, std::size_t, bool, const Stop&) {
    ++paintings;
    throw 42;
}

void set_budget(std::uint64_t bytes) {
    memory::BUDGET = bytes;
    memory::apply(bytes);
}

std::optional<demo::detail::EntryView> entry(std::uint32_t seed, std::size_t max_side) {
    for (const auto& e : demo::detail::cache_entries()) {
        if (e.seed == seed && e.max_side == max_side) return e;
    }
    return std::nullopt;
}

using Result = std::expected<demo::Picture, zorva::base::ErrorCause>;

// One request painting behind a closed gate and a second one waiting on it; the gate then
// opens. The results of both.
std::pair<Result, Result> painter_and_waiter(const scenes::Scene& scene, std::size_t max_side, demo::detail::Painter paint) {
    gate_open = false;
    Result first, second;
    std::jthread a([&] { first = demo::detail::scene_pixels_with(scene, max_side, paint); });
    wait_for([] { return paintings.load() == 1; });
    std::jthread b([&] { second = demo::detail::scene_pixels_with(scene, max_side, paint); });
    wait_for([&] { return entry(scene.seed, max_side) && entry(scene.seed, max_side)->waiters == 1; });
    gate_open = true;
    a.join();
    b.join();
    return {std::move(first), std::move(second)};
}

class SceneCache : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = memory::budget();
        set_budget(std::uint64_t{1} << 40);
        paintings = 0;
        gate_open = true;
    }
    void TearDown() override {
        gate_open = true;
        set_budget(saved_);
    }

private:
    std::uint64_t saved_ = 0;
};

TEST_F(SceneCache, TwoThreadsAskingTheSamePictureShareOnePainting) {
    const auto scene = scene_with_seed(9001);
    const auto [first, second] = painter_and_waiter(scene, 16, counted);
    ASSERT_TRUE(first.has_value());
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(first->get(), second->get());
    EXPECT_EQ(paintings.load(), 1);
    EXPECT_EQ((*first)->width(), 16u);
    // Asked again later: the finished picture, not another painting.
    EXPECT_EQ(demo::detail::scene_pixels_with(scene, 16, counted)->get(), first->get());
    EXPECT_EQ(paintings.load(), 1);
}

TEST_F(SceneCache, TwoSizesAreTwoPicturesAndTitlesPlayNoPart) {
    const auto scene = scene_with_seed(9002);
    auto renamed = scene;
    renamed.title = "Another title";
    renamed.keywords.clear();
    renamed.camera = "Another body";
    const auto small = demo::detail::scene_pixels_with(scene, 10, counted);
    const auto large = demo::detail::scene_pixels_with(scene, 12, counted);
    const auto same = demo::detail::scene_pixels_with(renamed, 10, counted);
    ASSERT_TRUE(small && large && same);
    EXPECT_EQ(paintings.load(), 2);
    EXPECT_NE(small->get(), large->get());
    EXPECT_EQ(small->get(), same->get());
    EXPECT_EQ((*large)->width(), 12u);
}

TEST_F(SceneCache, AFailedPaintingIsAnErrorForItsRequesterAndItsWaitersAndIsPaintedAgainNextTime) {
    const auto scene = scene_with_seed(9003);
    const auto [first, second] = painter_and_waiter(scene, 8, failing);
    ASSERT_FALSE(first.has_value());
    ASSERT_FALSE(second.has_value());
    const zorva::base::ErrorCause failed{zorva::base::ErrorKind::Internal, "the demo scene could not be generated"};
    EXPECT_EQ(first.error(), failed);
    EXPECT_EQ(second.error(), failed);
    EXPECT_EQ(paintings.load(), 1);
    EXPECT_EQ(entry(9003, 8)->state, SlotState::Failed);

    const auto odd = demo::detail::scene_pixels_with(scene, 8, failing_oddly);
    ASSERT_FALSE(odd.has_value()) << "any exception, not only standard ones";
    EXPECT_EQ(paintings.load(), 2);

    const auto again = demo::detail::scene_pixels_with(scene, 8, counted);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(paintings.load(), 3);
    EXPECT_EQ(entry(9003, 8)->state, SlotState::Ready);
}

TEST_F(SceneCache, UnderABudgetOfTwoPicturesThePictureIsReturnedAndTrimmedAtOnce) {
    const auto scene = scene_with_seed(9004);
    const std::uint64_t picture_bytes = 20 * 13 * 12;  // 20 x 13 pixels
    set_budget(2 * picture_bytes - 1);
    const auto first = demo::detail::scene_pixels_with(scene, 20, counted);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ((*first)->pixel_count() * 12, picture_bytes);
    EXPECT_FALSE(entry(9004, 20).has_value());
    const auto second = demo::detail::scene_pixels_with(scene, 20, counted);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(paintings.load(), 2);
    EXPECT_EQ(std::ranges::equal((*first)->pixels(), (*second)->pixels()), true) << "the first share stays valid";

    // Twice the picture fits: it stays.
    set_budget(2 * picture_bytes);
    ASSERT_TRUE(demo::detail::scene_pixels_with(scene, 20, counted).has_value());
    ASSERT_TRUE(entry(9004, 20).has_value());
    EXPECT_EQ(entry(9004, 20)->state, SlotState::Ready);
}

TEST_F(SceneCache, TheLeastRecentlyUsedPictureGoesFirst) {
    const std::uint64_t picture_bytes = 20 * 13 * 12;
    set_budget(4 * picture_bytes);  // two pictures fit
    const auto a = scene_with_seed(9005), b = scene_with_seed(9006), c = scene_with_seed(9007);
    ASSERT_TRUE(demo::detail::scene_pixels_with(a, 20, counted));
    ASSERT_TRUE(demo::detail::scene_pixels_with(b, 20, counted));
    ASSERT_TRUE(demo::detail::scene_pixels_with(a, 20, counted));  // a used again: b is now the oldest
    ASSERT_TRUE(demo::detail::scene_pixels_with(c, 20, counted));
    EXPECT_TRUE(entry(9005, 20).has_value());
    EXPECT_FALSE(entry(9006, 20).has_value());
    EXPECT_TRUE(entry(9007, 20).has_value());
    EXPECT_EQ(paintings.load(), 3);
}

TEST_F(SceneCache, APictureBeingPaintedIsNeverTrimmed) {
    set_budget(1);
    const auto slow = scene_with_seed(9008), quick = scene_with_seed(9009);
    gate_open = false;
    Result slow_result;
    std::jthread a([&] { slow_result = demo::detail::scene_pixels_with(slow, 8, counted); });
    wait_for([] { return paintings.load() == 1; });
    // The quick one is painted on this thread past the gate's painter.
    const auto quick_result = demo::detail::scene_pixels_with(quick, 8, [](const scenes::Scene& s, std::size_t m, bool, const Stop&) {
        return Painted(s.render_fit_serial(m));
    });
    ASSERT_TRUE(quick_result.has_value());
    EXPECT_FALSE(entry(9009, 8).has_value()) << "finished and over the budget: trimmed";
    ASSERT_TRUE(entry(9008, 8).has_value());
    EXPECT_EQ(entry(9008, 8)->state, SlotState::Rendering);
    gate_open = true;
    a.join();
    EXPECT_TRUE(slow_result.has_value());
}

TEST_F(SceneCache, PaintingRunsOnTheScenePoolUnlessAskedFromAPoolTask) {
    const auto scene = scene_with_seed(9010);
    // This thread has only the system's name (the program's, as the main thread has).
    const base::ThreadNames before = base::current_thread_names();
    ASSERT_TRUE(demo::detail::scene_pixels_with(scene, 8, counted));
    EXPECT_FALSE(last_serial.load());
    EXPECT_TRUE(last_thread.starts_with("bn-demo-scene-")) << last_thread;
    EXPECT_EQ(base::current_thread_name(), before.full) << "the thread's own name is back";
    EXPECT_EQ(base::current_thread_names().os, before.os) << "and the system's name of it";

    // Having run a parallel loop does not make this thread a pool worker.
    oneapi::tbb::parallel_for(0, 4, [](int) {});
    ASSERT_TRUE(demo::detail::scene_pixels_with(scene_with_seed(9011), 8, counted));
    EXPECT_FALSE(last_serial.load());

    // From inside a task of the data-parallel pool: on that thread, in order.
    oneapi::tbb::parallel_for(0, 1, [&](int) { (void)demo::detail::scene_pixels_with(scene_with_seed(9012), 8, counted); });
    EXPECT_TRUE(last_serial.load());
}

TEST_F(SceneCache, AWorkerOfTheDataParallelPoolGetsTheSamePixels) {
    const auto scene = scene_with_seed(9013);
    Result from_task;
    oneapi::tbb::parallel_for(0, 1, [&](int) { from_task = demo::scene_pixels(scene, 33); });
    const auto from_thread = demo::scene_pixels(scene_with_seed(9013), 34);
    ASSERT_TRUE(from_task.has_value());
    ASSERT_TRUE(from_thread.has_value());
    EXPECT_TRUE(std::ranges::equal((*from_task)->pixels(), scene.render_fit_serial(33).pixels()));
    EXPECT_TRUE(std::ranges::equal((*from_thread)->pixels(), scene.render_fit(34).pixels()));
    EXPECT_EQ((*from_task)->width(), 33u);
}


namespace taken_back {

std::atomic<int> stopped{0};
std::atomic<int> looks{0};  // at the stop, while the gate is closed

// Paints once the gate opens (or after a minute), unless the painting is stopped first.
Painted stoppable(const scenes::Scene& scene, std::size_t max_side, bool, const Stop& stop) {
    ++paintings;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!gate_open.load() && std::chrono::steady_clock::now() < end) {
        ++looks;
        if (stop()) {
            ++stopped;
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return scene.render_fit_serial(max_side);
}

}  // namespace taken_back

// A request may be taken back by its flags: the painting stops only once no request waiting for
// it wants it any more, keeps nothing, and the next request paints the picture whole.
TEST_F(SceneCache, APaintingStopsOnceEveryRequestForItIsTakenBack) {
    using taken_back::stoppable;
    // Cancelled, so a render asking for it stops instead of failing.
    const zorva::base::ErrorCause no_longer{zorva::base::ErrorKind::Cancelled, std::string(demo::NO_LONGER_WANTED)};
    struct Case {
        const char* name;
        bool first_flagged, second_flagged;  // the second is absent when neither
        bool second_asks;
        bool stopped;  // the painting stopped
        bool first_gets, second_gets;  // the picture, else NO_LONGER_WANTED
    };
    const Case cases[] = {
        {"alone", true, false, false, true, false, false},
        {"the_painter_only_while_another_waits", true, false, true, false, true, true},
        {"the_waiter_only", false, true, true, false, true, false},
        {"both", true, true, true, true, false, false},
    };
    std::uint32_t seed = 9100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto scene = scene_with_seed(++seed);
        paintings = 0;
        taken_back::stopped = 0;
        gate_open = false;
        base::CancelFlag first_flag{false}, second_flag{false};
        const demo::StopFlags first_stop{c.first_flagged ? &first_flag : nullptr, nullptr};
        const demo::StopFlags second_stop{nullptr, c.second_flagged ? &second_flag : nullptr};
        Result first, second;
        std::jthread a([&] { first = demo::detail::scene_pixels_with(scene, 8, stoppable, first_stop); });
        wait_for([] { return paintings.load() == 1; });
        std::jthread b;
        if (c.second_asks) {
            b = std::jthread([&] { second = demo::detail::scene_pixels_with(scene, 8, stoppable, second_stop); });
            wait_for([&] { return entry(scene.seed, 8) && entry(scene.seed, 8)->asking == 2; });
        }
        first_flag = true;
        second_flag = true;
        if (c.second_flagged && !c.first_flagged) {
            // The waiter leaves at once; the painting goes on for the first.
            b.join();
            EXPECT_EQ(entry(scene.seed, 8)->state, SlotState::Rendering);
            EXPECT_EQ(entry(scene.seed, 8)->asking, 1u);
        }
        // The painter looks at its stop twice more before the gate opens: a stop it should
        // not see would be seen.
        const int looked = taken_back::looks.load();
        wait_for([&] { return taken_back::looks.load() > looked + 1 || taken_back::stopped.load() == 1; });
        if (c.stopped) wait_for([] { return taken_back::stopped.load() == 1; });
        gate_open = true;
        a.join();
        if (b.joinable()) b.join();
        EXPECT_EQ(taken_back::stopped.load(), c.stopped ? 1 : 0);
        EXPECT_EQ(paintings.load(), 1);
        EXPECT_EQ(first.has_value(), c.first_gets);
        if (!c.first_gets) EXPECT_EQ(first.error(), no_longer);
        if (c.second_asks) {
            EXPECT_EQ(second.has_value(), c.second_gets);
            if (!c.second_gets) EXPECT_EQ(second.error(), no_longer);
        }
        const auto left = entry(scene.seed, 8);
        ASSERT_TRUE(left);
        EXPECT_EQ(left->state, c.stopped ? SlotState::Empty : SlotState::Ready);
        EXPECT_EQ(left->asking, 0u);
        // Asked again without flags: the whole picture, painted anew only after a stop.
        const auto again = demo::detail::scene_pixels_with(scene, 8, stoppable);
        ASSERT_TRUE(again.has_value());
        EXPECT_TRUE(std::ranges::equal((*again)->pixels(), scene.render_fit_serial(8).pixels()));
        EXPECT_EQ(paintings.load(), c.stopped ? 2 : 1);
    }
}

TEST_F(SceneCache, ARequestTakenBackBeforeItAsksPaintsNothing) {
    const auto scene = scene_with_seed(9120);
    base::CancelFlag set{true};
    const auto answer = demo::detail::scene_pixels_with(scene, 8, counted, {&set, nullptr});
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error(), (zorva::base::ErrorCause{zorva::base::ErrorKind::Cancelled, "cancelled"}));
    EXPECT_EQ(paintings.load(), 0);
}

}  // namespace
