// Where a loaded denoise network runs a photo's tiles: the processor, and a graphics card
// behind its guarded set-up (made-up cards here; the real one on lavapipe in the last test).

#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "denoise_network_fakes.h"
#include "rerun_child.h"
#include "shared_tools.h"
#include "wait_until.h"
#include "zorva/base/log_capture.h"
#include "zorva/base/thread_name.h"
#include "zorva/engine/denoise/gpu_setup.h"
#include "zorva/denoise_core/run/run.h"
#include "zorva/engine/denoise/make_error.h"
#include "zorva/gpu/testing.h"

namespace denoise_network {
namespace {

using namespace denoise_fakes;
using nlohmann::json;
using zorva::base::ErrorCause;
using zorva::denoise::cpu::check_tile;
// An infinite card time loses to the processor in automatic mode, but does not stop the card when
// it is chosen outright.
constexpr auto INF = std::numeric_limits<double>::infinity();

// A failed load is recorded as a test failure and gives null instead of ending the test, so
// callers check the pointer before using it. The default card is made anew for every call, because
// C++ evaluates default arguments per call; a test that counts builds or tiles must pass a script
// it holds itself.
std::shared_ptr<dn::Network> loaded_network(const fs::path& model, dn::CardSetUp set_up = fake_card(true_card())) {
    auto net = dn::network(model, description(), nullptr, std::move(set_up));
    if (!net) {
        ADD_FAILURE() << net.error().message;
        return nullptr;
    }
    return *net;
}

// Folds both outcomes into one string, so a table row can name the card being taken and a
// refusal's message in the same field.
std::string reason_of(const std::expected<const dn::GpuSide*, ErrorCause>& card) {
    return card ? "the card" : card.error().message;
}

// Nothing else may be setting the marker's card up: a probe set-up starts and ends at once.
bool set_up_ended(const fs::path& model) {
    // The result is a temporary that goes away with this statement, which ends the probe. Being
    // repeatable, it can serve as the condition of a wait.
    return dn::begin_gpu_set_up(model.parent_path() / dn::GPU_SETUP_MARKER, 0).has_value();
}

// Counts lines that hold the text, not occurrences: a line with the text twice counts once.
int count_lines(const std::vector<std::string>& lines, const std::string& text) {
    return static_cast<int>(std::ranges::count_if(lines, [&](const std::string& l) { return l.find(text) != std::string::npos; }));
}

// The card here would answer rightly, so only the choice of the processor keeps it out. The proof
// is what is left behind: no build counted in the script and no marker beside the model.
TEST(DenoiseNetwork, OnTheProcessorTheCardIsNeverTouched) {
    zorva_test::TempDir dir;
    const auto model = install_model(dir.path());
    const auto script = true_card();
    const auto net = loaded_network(model, fake_card(script));
    ASSERT_TRUE(net);
    EXPECT_EQ(net->device(dn::RunOn::Cpu),
              (json{{"kind", "cpu"}, {"reason", "the processor is chosen in Settings"}, {"retry", false}}));
    const auto [runner, parallel] = net->runner(dn::RunOn::Cpu, 3);
    EXPECT_EQ(parallel, 3u);
    ASSERT_TRUE(runner);
    // Pointer identity tells where a photo's tiles go. The network returns itself when the card is
    // in use, and another runner when the photo belongs to the processor.
    EXPECT_NE(runner.get(), static_cast<const dn::TileRunner*>(net.get())) << "the processor's runner itself";
    const auto tile = check_tile(TILE);
    EXPECT_EQ(runner->run(tile), cpu_answer(tile));
    EXPECT_EQ(net->run(tile), cpu_answer(tile));
    EXPECT_EQ(script->builds.load(), 0);
    EXPECT_EQ(net->bytes_per_tile(), zorva::denoise::cpu::CpuRunner::load(model, description())->bytes_per_tile());
    EXPECT_FALSE(fs::exists(model.parent_path() / dn::GPU_SETUP_MARKER));

    // Only the start of the message is compared, since the rest comes from whatever refused the
    // file.
    const auto broken = dn::network(dir / "missing.onnx", description(), nullptr);
    ASSERT_FALSE(broken);
    EXPECT_TRUE(broken.error().message.starts_with("the model could not be loaded: ")) << broken.error().message;
}

// The rows fit a processor whose first thread counts whole and each further one half. With 30 ms a
// tile, 5 threads count as 3 and give 10 ms, a tie that the card wins; 6 threads count as 3.5 and
// give about 8.6 ms, which beats the card's 10.
TEST(DenoiseNetwork, AutomaticModeTakesTheCardOnlyWhenItBeatsTheProcessorsThreads) {
    // The two numbers are the card's and the processor's milliseconds for a tile. The runner can
    // be null because the choice is made from the times and no tile is run.
    const dn::GpuSide side{ADAPTER, nullptr, 10, 30};
    const std::string slower = "it is faster than " + ADAPTER + " on this computer";
    struct Case {
        dn::RunOn run_on;
        std::uint32_t threads;
        double card_ms;
        std::string outcome;
    };
    const Case cases[] = {
        {dn::RunOn::Auto, 1, 10, "the card"},  // 30 / 1
        {dn::RunOn::Auto, 5, 10, "the card"},  // 30 / 3 = 10, not slower
        {dn::RunOn::Auto, 6, 10, slower},      // 30 / 3.5
        {dn::RunOn::Auto, 0, 10, "the card"},  // no threads count as one
        {dn::RunOn::Auto, 1, INF, slower},
        {dn::RunOn::Gpu, 1, 10, "the card"},
        {dn::RunOn::Gpu, 5, 10, "the card"},
        {dn::RunOn::Gpu, 6, 10, "the card"},
        {dn::RunOn::Gpu, 6, INF, "the card"},
        {dn::RunOn::Cpu, 1, 10, "the processor is chosen in Settings"},
    };
    for (const Case& c : cases) {
        dn::GpuSide s{side.adapter, nullptr, c.card_ms, side.cpu_ms};
        const auto chosen = dn::pick_card(c.run_on, s, c.threads);
        EXPECT_EQ(reason_of(chosen), c.outcome) << dn::run_on_text(c.run_on) << " with " << c.threads;
        // The choice points at the caller's own object rather than at a copy, so that object has
        // to outlive it.
        if (chosen) EXPECT_EQ(*chosen, &s);
    }
}

// Each row is a card with one behaviour, taken through a whole load, set-up and tile. The
// tolerance is relative to the largest value of the processor's answer: a deviation of 0.0009 of
// it passes and 0.0011 does not.
TEST(DenoiseNetwork, TheCardIsUsedOnlyWhenItsSetUpAnswersTheCheckTileAsTheProcessor) {
    const auto reference = cpu_answer(check_tile(TILE));
    ASSERT_TRUE(reference);
    float largest = 0;
    // The largest magnitude, not the largest value, so a strongly negative output counts too.
    for (float v : *reference) largest = std::max(largest, std::fabs(v));
    // Shifts only the first value, which shows that a single bad number is enough for a refusal.
    // The part is captured by copy because the parameter is gone by the time the returned lambda
    // runs; the largest value is captured by reference and lives as long as the test.
    const auto off_by = [&](float part) {
        return [&, part](std::span<const float> tile) -> Answer {
            auto answer = cpu_answer(tile);
            if (answer) (*answer)[0] += part * largest;
            return answer;
        };
    };
    const std::string OFF = "its answer on the check tile is not the CPU's (off by ";
    const auto failing_check = Error::run("the device was lost");
    struct Case {
        const char* what;
        std::function<Answer(std::span<const float>)> answer;
        std::function<std::expected<void, ErrorCause>()> build;
        std::string reason;  // empty: the card is used
    };
    const auto builds = [] { return std::expected<void, ErrorCause>{}; };
    const Case cases[] = {
        {"the processor's answer", cpu_answer, builds, ""},
        {"off by 0.0009 of the largest value", off_by(0.0009f), builds, ""},
        {"off by 0.0011", off_by(0.0011f), builds, OFF + "1.1e-3 of the largest value): not used"},
        {"one value short",
         [](std::span<const float> tile) {
             // The remaining values are all right, so the expected deviation is 0.0 and the
             // refusal must come from the length.
             auto a = cpu_answer(tile);
             a->pop_back();
             return a;
         },
         builds, OFF + "0.0e0 of the largest value): not used"},
        {"one NaN",
         [](std::span<const float> tile) {
             // The expected reason again reads 0.0e0, so this figure alone does not say why an
             // answer was refused: a NaN is turned down without showing up in it.
             auto a = cpu_answer(tile);
             (*a)[7] = std::numeric_limits<float>::quiet_NaN();
             return a;
         },
         builds, OFF + "0.0e0 of the largest value): not used"},
        {"a failing check tile", [&](std::span<const float>) -> Answer { return std::unexpected(failing_check); }, builds,
         "the GPU could not run the check tile: " + failing_check.message()},
        {"a builder's refusal", cpu_answer,
         [] { return std::expected<void, ErrorCause>(std::unexpected(cause("the tile does not fit the network"))); },
         "the tile does not fit the network"},
        {"a builder that throws", cpu_answer,
         []() -> std::expected<void, ErrorCause> { throw std::runtime_error("no"); }, "the GPU runner gave up"},
    };
    // A network keeps the result of its set-up, so every row needs a network and a model folder of
    // its own.
    for (const Case& c : cases) {
        zorva_test::TempDir dir;
        const auto model = install_model(dir.path());
        auto script = std::make_shared<CardScript>();
        script->answer = c.answer;
        script->build = c.build;
        const auto net = loaded_network(model, fake_card(script));
        ASSERT_TRUE(net);
        // Has to start before the runner is asked for, as that call sets the card up and logs the
        // fall back that is counted below.
        const zorva::base::log::Capture log;
        // Before the first photo nothing is known, and nothing waits.
        EXPECT_EQ(net->device(dn::RunOn::Auto), (json{{"kind", "pending"}})) << c.what;
        EXPECT_EQ(net->device(dn::RunOn::Gpu), (json{{"kind", "pending"}})) << c.what;
        // With false the call does not wait for a set-up; it answers with an error while there is
        // no result.
        EXPECT_EQ(reason_of(net->card(false)), "the graphics card is not set up yet") << c.what;

        // This call waits for the set-up to finish, or to pass its limit. Of the 6 tiles at once
        // asked for, the card is given 4, while the processor keeps all 6.
        const auto [runner, parallel] = net->runner(dn::RunOn::Gpu, 6);
        const bool used = c.reason.empty();
        EXPECT_EQ(runner.get() == static_cast<const dn::TileRunner*>(net.get()), used) << c.what;
        EXPECT_EQ(parallel, used ? 4u : 6u) << c.what;
        const json device = without_times(net->device(dn::RunOn::Gpu));
        if (used)
            EXPECT_EQ(device, (json{{"kind", "gpu"}, {"adapter", ADAPTER}, {"cardMs", "measured"}, {"cpuMs", "measured"}, {"fellBack", 0}}))
                << c.what;
        else
            EXPECT_EQ(device, (json{{"kind", "cpu"}, {"reason", c.reason}, {"retry", false}})) << c.what;
        // The expected count is 0 for a used card and 1 for a refused one, even though the device
        // was asked about as well.
        EXPECT_EQ(count_lines(log.lines(), "denoise: running on the CPU (" + c.reason + ")"), used ? 0 : 1) << c.what;
        const auto tile = check_tile(TILE);
        // In the 0.0009 row the card's answer differs slightly from the processor's, so equality
        // with it proves that the tile really went to the card.
        EXPECT_EQ(net->run(tile), used ? c.answer(tile) : cpu_answer(tile)) << c.what;
        // Waits for the set-up to let go of the marker, so that nothing of it is still at work in
        // the folder when the row ends.
        EXPECT_TRUE(zorva_test::wait_until([&] { return set_up_ended(model); })) << c.what;
        EXPECT_EQ(script->builds.load(), 1) << c.what << ": one set-up per load";
        (void)net->runner(dn::RunOn::Gpu, 6);
        EXPECT_EQ(script->builds.load(), 1) << c.what;
    }
}

// Three loads of one model folder: the first gives up waiting, the second is refused because the
// first set-up still runs, and the third gets the card once that set-up has ended. The refusals
// carry retry true, unlike a card whose answer was wrong.
TEST(DenoiseNetwork, ASetUpPastItsLimitIsLeftRunningAndRefusedOnReloadUntilItEnds) {
    zorva_test::TempDir dir;
    const auto model = install_model(dir.path());
    const auto latch = std::make_shared<Latch>();
    auto held = true_card();
    held->build = [latch] {
        latch->wait();
        return std::expected<void, ErrorCause>{};
    };
    // Used as a predicate so that a failure prints both the device and the expected reason.
    const auto retried = [](const json& device, const std::string& reason) {
        return device == json{{"kind", "cpu"}, {"reason", reason}, {"retry", true}};
    };
    // The limit of 50 ms is what the reason below reports as 0.05 s. The build cannot finish
    // earlier, because the latch stays closed.
    const auto first = loaded_network(model, fake_card(held, std::chrono::milliseconds(50)));
    ASSERT_TRUE(first);
    const auto [runner, parallel] = first->runner(dn::RunOn::Gpu, 2);
    EXPECT_NE(runner.get(), static_cast<const dn::TileRunner*>(first.get()));
    EXPECT_PRED2(retried, first->device(dn::RunOn::Gpu),
                 "setting up the graphics card took longer than 0.05 s, so it is not used");
    EXPECT_TRUE(fs::exists(model.parent_path() / dn::GPU_SETUP_MARKER)) << "the set-up still runs";

    // This card would pass its check. The refusal comes from the marker in the shared model
    // folder, not from anything the new network tried itself.
    const auto reloaded = loaded_network(model, fake_card(true_card()));
    ASSERT_TRUE(reloaded);
    (void)reloaded->runner(dn::RunOn::Auto, 2);
    EXPECT_PRED2(retried, reloaded->device(dn::RunOn::Auto),
                 "the graphics card is still setting up from before (it took too long)");

    // Lets the abandoned build return. The wait after it matters: a load made before the old
    // set-up has ended would be refused like the one above.
    latch->open();
    ASSERT_TRUE(zorva_test::wait_until([&] { return set_up_ended(model); }));
    EXPECT_FALSE(fs::exists(model.parent_path() / dn::GPU_SETUP_MARKER));
    const auto again = loaded_network(model, fake_card(true_card()));
    ASSERT_TRUE(again);
    (void)again->runner(dn::RunOn::Gpu, 2);
    EXPECT_EQ(again->device(dn::RunOn::Gpu)["kind"], "gpu");
    // The first network keeps its answer for its life.
    EXPECT_EQ(first->device(dn::RunOn::Gpu)["kind"], "cpu");
}

// A child process is killed inside the build, so its set-up never gets to clear the marker. Later
// loads then refuse the card until the marker is removed by hand.
TEST(DenoiseNetwork, AProgramKilledDuringASetUpLeavesItsMarkerUntilTheSetUpsAreForgotten) {
    zorva_test::TempDir dir;
    const auto model = install_model(dir.path());
    // The child writes one byte from inside the build, so the parent kills it during the set-up
    // and not before it began.
    int entered[2];
    ASSERT_EQ(::pipe(entered), 0);
    auto hangs = true_card();
    const int signal_fd = entered[1];
    // Never returns. The loop is needed because pause comes back after a handled signal.
    hangs->build = [signal_fd]() -> std::expected<void, ErrorCause> {
        (void)::write(signal_fd, "x", 1);
        for (;;) ::pause();
    };
    // Loaded before the fork so that the child inherits it, while the set-up itself starts in the
    // child: other threads do not survive a fork. The limit of 5 minutes is far above the 60 s the
    // parent waits, so the set-up cannot time out first.
    const auto doomed = loaded_network(model, fake_card(hangs, std::chrono::minutes(5)));
    ASSERT_TRUE(doomed);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit, and so never goes on to the remaining tests or runs the
    // destructors of objects it shares with the parent, such as the folder's.
    if (child == 0) {
        ::close(entered[0]);
        (void)doomed->runner(dn::RunOn::Gpu, 1);
        ::_exit(3);
    }
    ::close(entered[1]);
    // The parent has closed its own writing end. If the child dies without writing, the poll
    // therefore wakes early and the read returns 0, which makes the result false without waiting
    // out the 60 s.
    pollfd in{entered[0], POLLIN, 0};
    char byte = 0;
    const bool reached = ::poll(&in, 1, 60000) == 1 && ::read(entered[0], &byte, 1) == 1;
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(entered[0]);
    // Checked only after the child has been killed and waited for, so a failure here leaves no
    // process behind.
    ASSERT_TRUE(reached) << "the child never started building the card";
    ASSERT_TRUE(fs::exists(model.parent_path() / dn::GPU_SETUP_MARKER));

    const auto next = loaded_network(model);
    ASSERT_TRUE(next);
    (void)next->runner(dn::RunOn::Auto, 1);
    EXPECT_EQ(next->device(dn::RunOn::Auto),
              (json{{"kind", "cpu"},
                    {"reason", "Kelvara Zorva closed while it was setting up the graphics card for AI Denoise last time"},
                    {"retry", true}}));
    // Being refused does not use the marker up: every further load would be refused as well.
    EXPECT_TRUE(fs::exists(model.parent_path() / dn::GPU_SETUP_MARKER));

    // Takes the folder that holds the models, not the folder of one model.
    dn::forget_gpu_set_ups(dir.path());
    EXPECT_FALSE(fs::exists(model.parent_path() / dn::GPU_SETUP_MARKER));
    // A new network is loaded because one that was already refused keeps that answer.
    const auto tried = loaded_network(model);
    ASSERT_TRUE(tried);
    (void)tried->runner(dn::RunOn::Gpu, 1);
    EXPECT_EQ(tried->device(dn::RunOn::Gpu)["kind"], "gpu");
}

// Three photos ask for the card while its build is held. They must all wait for the one set-up,
// while the calls made meanwhile on this thread must return.
TEST(DenoiseNetwork, PhotosAtOnceShareOneSetUpAndNothingThatDoesNotWaitIsHeldByIt) {
    zorva_test::TempDir dir;
    const auto model = install_model(dir.path());
    const auto latch = std::make_shared<Latch>();
    std::atomic<bool> entered{false};
    auto held = true_card();
    held->build = [latch, &entered] {
        entered = true;
        latch->wait();
        return std::expected<void, ErrorCause>{};
    };
    // The long limit keeps the held set-up from being given up, which would send the photos to the
    // processor.
    const auto net = loaded_network(model, fake_card(held, std::chrono::minutes(5)));
    ASSERT_TRUE(net);
    std::vector<std::thread> photos;
    std::atomic<int> on_card{0};
    // Each photo adds 1 if it is handed the network itself, so a total of 3 means that all of them
    // got the card.
    for (int k = 0; k < 3; ++k)
        photos.emplace_back([&] { on_card += net->runner(dn::RunOn::Gpu, 2).first.get() == net.get(); });
    ASSERT_TRUE(zorva_test::wait_until([&] { return entered.load(); }));
    // While the set-up runs, the device description and the tiles do not wait for it.
    EXPECT_EQ(net->device(dn::RunOn::Gpu), (json{{"kind", "pending"}}));
    EXPECT_EQ(reason_of(net->card(false)), "the graphics card is not set up yet");
    const auto tile = check_tile(TILE);
    // What counts is that the call returns at all: the latch is opened only afterwards, so a tile
    // that waited for the card would hang here.
    EXPECT_EQ(net->run(tile), cpu_answer(tile));
    latch->open();
    for (auto& photo : photos) photo.join();
    EXPECT_EQ(on_card.load(), 3);
    EXPECT_EQ(held->builds.load(), 1);
}

// The build notes which thread it runs on. The locals can be read afterwards without a lock
// because the runner call returns only once the build is done.
TEST(DenoiseNetwork, TheCardIsBuiltOnANamedThreadWithALargeStack) {
    zorva_test::TempDir dir;
    const auto model = install_model(dir.path());
    std::string name;
    std::size_t stack = 0;
    auto script = true_card();
    script->build = [&] {
        name = zorva::base::current_thread_name();
        pthread_attr_t attr;
        // Asks for the stack the running thread really has. If the query fails the size stays 0
        // and the check below fails.
        if (pthread_getattr_np(pthread_self(), &attr) == 0) {
            pthread_attr_getstacksize(&attr, &stack);
            pthread_attr_destroy(&attr);
        }
        return std::expected<void, ErrorCause>{};
    };
    const auto net = loaded_network(model, fake_card(script));
    ASSERT_TRUE(net);
    (void)net->runner(dn::RunOn::Gpu, 1);
    EXPECT_EQ(name, "denoise-gpu-setup");
    // At least 16 MiB, that is 16777216 bytes.
    EXPECT_GE(stack, std::size_t{16} << 20);
}

// The card turns bad only after it was accepted. Every tile must still come out right, because a
// wrong one is run again on the processor, and the third wrong one ends the card's use for this
// network.
TEST(DenoiseNetwork, AfterThreeWrongTilesEveryTileRunsOnTheProcessorWithOneWarningEach) {
    zorva_test::TempDir dir;
    const auto model = install_model(dir.path());
    auto script = true_card();
    // Stays false during the set-up, since a card that is wrong on the check tile would never be
    // taken into use.
    std::atomic<bool> wrong{false};
    std::atomic<int> wrong_tiles{0};
    // The counter is raised atomically, so exactly one call gets the error even when several
    // threads ask at once; the others get an infinite value.
    script->answer = [&](std::span<const float> tile) -> Answer {
        if (!wrong.load()) return cpu_answer(tile);
        // An error first, then numbers that are not finite.
        if (wrong_tiles++ == 0) return std::unexpected(Error::message("the tile is not the size the model wants"));
        auto a = cpu_answer(tile);
        (*a)[3] = std::numeric_limits<float>::infinity();
        return a;
    };
    const auto net = loaded_network(model, fake_card(script));
    ASSERT_TRUE(net);
    (void)net->runner(dn::RunOn::Gpu, 4);
    ASSERT_EQ(net->device(dn::RunOn::Gpu)["kind"], "gpu");
    const auto tile = check_tile(TILE);
    const auto expected = cpu_answer(tile);
    EXPECT_EQ(net->run(tile), expected) << "a right tile from the card";

    wrong = true;
    const zorva::base::log::Capture log;
    // Run alone before the threads start, so that the tile with the error is surely the first
    // wrong one and the single warning quotes its message.
    EXPECT_EQ(net->run(tile), expected) << "the first wrong tile comes from the processor";
    std::vector<std::thread> lanes;
    std::atomic<int> mismatches{0};
    // With the tile before them, the six lanes can bring the count to between 3 and 7: some may
    // already be on the card when the third wrong tile is counted.
    for (int k = 0; k < 6; ++k)
        lanes.emplace_back([&] {
            if (net->run(tile) != expected) ++mismatches;
        });
    for (auto& lane : lanes) lane.join();
    EXPECT_EQ(mismatches.load(), 0);
    const auto lines = log.lines();
    EXPECT_EQ(count_lines(lines, "denoise: a tile came back wrong from the GPU (the tile is not the size the model wants); the CPU runs it"), 1);
    // The shorter text would match a warning for any wrong tile, so one match means that the later
    // ones were not reported singly.
    EXPECT_EQ(count_lines(lines, "came back wrong"), 1);
    EXPECT_EQ(count_lines(lines, "denoise: the GPU got 3 tiles wrong; the CPU does the rest"), 1);

    // Taken after all lanes have joined, so no tile in flight can still raise it.
    const int on_card = script->tiles.load();
    EXPECT_EQ(net->run(tile), expected);
    EXPECT_EQ(script->tiles.load(), on_card) << "the card is no longer asked";
    EXPECT_GE(wrong_tiles.load(), 3);
    const std::string gave_up = ADAPTER + " got 3 tiles wrong";
    EXPECT_EQ(reason_of(net->card(false)), gave_up);
    const json device = without_times(net->device(dn::RunOn::Gpu));
    EXPECT_EQ(device["kind"], "cpu");
    EXPECT_EQ(device["reason"], gave_up);
    EXPECT_EQ(device["retry"], false);
    EXPECT_EQ(device["fellBack"], wrong_tiles.load()) << "tiles in flight count too";
    EXPECT_GE(device["fellBack"].get<int>(), 3);
    // Once given up, the card is not offered to new photos either: they get the processor's own
    // runner and all 6 tiles at once.
    const auto [runner, parallel] = net->runner(dn::RunOn::Gpu, 6);
    EXPECT_NE(runner.get(), static_cast<const dn::TileRunner*>(net.get()));
    EXPECT_EQ(parallel, 6u);
}

// Both sides give equal answers here, so the card's tile count is what tells where a tile ran.
TEST(DenoiseNetwork, TilesGoWhereThePhotosRunnerChoseAndNeverToABrokenCard) {
    zorva_test::TempDir dir;
    const auto model = install_model(dir.path());
    const auto script = true_card();
    const auto net = loaded_network(model, fake_card(script));
    ASSERT_TRUE(net);
    const auto tile = check_tile(TILE);
    (void)net->runner(dn::RunOn::Gpu, 1);
    // The set-up runs tiles on the card too, so the later checks count from this number and not
    // from 0.
    const int set_up_tiles = script->tiles.load();
    (void)net->runner(dn::RunOn::Cpu, 1);
    // The network remembers the last choice made through its runner call, and a tile run on the
    // network itself follows it.
    EXPECT_EQ(net->run(tile), cpu_answer(tile));
    EXPECT_EQ(script->tiles.load(), set_up_tiles) << "the processor was chosen";
    (void)net->runner(dn::RunOn::Gpu, 1);
    EXPECT_EQ(net->run(tile), cpu_answer(tile));
    EXPECT_EQ(script->tiles.load(), set_up_tiles + 1) << "the card was chosen";
    {
        // The card's state is read under the same lock, possibly from another thread.
        std::lock_guard held(script->broken_lock);
        script->broken = "device lost";
    }
    EXPECT_EQ(net->run(tile), cpu_answer(tile));
    // The state is looked at before the tile is handed over, so the broken card is not asked. That
    // is also why no tile counts as fallen back below.
    EXPECT_EQ(script->tiles.load(), set_up_tiles + 1);
    const json device = without_times(net->device(dn::RunOn::Gpu));
    EXPECT_EQ(device["reason"], "the graphics card stopped working (device lost)");
    EXPECT_EQ(device["fellBack"], 0);
}

// The verdict must be the processor's own for both choices; only the device part differs.
TEST(DenoiseNetwork, TheSelfTestIsTheProcessorsWithWhereTilesRun) {
    zorva_test::TempDir dir;
    const auto model = install_model(dir.path());
    const auto net = loaded_network(model);
    ASSERT_TRUE(net);
    const auto cpu = zorva::denoise::cpu::CpuRunner::load(model, description());
    ASSERT_TRUE(cpu);
    const auto expected = cpu->self_test();
    for (const dn::RunOn run_on : {dn::RunOn::Cpu, dn::RunOn::Gpu}) {
        const auto test = net->self_test(run_on);
        // Covers both outcomes, so the test holds whichever verdict the processor gives for this
        // model.
        if (!expected.ok) {
            std::string failed;
            // Joins the failed checks into one sentence: failures a and b read "it does not a, and
            // does not b".
            for (const auto& [what, passed] : expected.checks)
                if (!passed) failed += (failed.empty() ? "" : ", and does not ") + what;
            ASSERT_FALSE(test);
            EXPECT_EQ(test.error().message, "the model failed its self-test: it does not " + failed);
            continue;
        }
        ASSERT_TRUE(test) << test.error().message;
        EXPECT_EQ((*test)["ok"], true);
        // The card's set-up ran to its end first.
        EXPECT_EQ((*test)["device"]["kind"], run_on == dn::RunOn::Cpu ? "cpu" : "gpu") << test->dump();
    }
}

// The first load fails and the second succeeds, which shows that a failure is not kept and a
// success is.
TEST(DenoiseNetwork, AJobLoadsItsModelOnceIntoTheSlot) {
    zorva_test::TempDir dir;
    const auto model = install_model(dir.path());
    int loads = 0;
    dn::JobSpec job;
    job.model = model;
    job.manifest = description();
    job.slot = std::make_shared<dn::ModelSlot>();
    // Counts its calls through a reference to a local, so the job must not be used after the test
    // has ended.
    job.loader = std::make_shared<const dn::Loader>(
        [&](const fs::path& file, const dn::DenoiserManifest& manifest) -> std::expected<std::shared_ptr<dn::Model>, ErrorCause> {
            ++loads;
            if (loads == 1) return std::unexpected(cause("no such file"));
            auto net = dn::network(file, manifest, nullptr, fake_card(true_card()));
            if (!net) return std::unexpected(net.error());
            return *net;
        });
    const auto failed = dn::loaded(job);
    ASSERT_FALSE(failed);
    // The loader's message gets a prefix, while its error kind is passed on unchanged.
    EXPECT_EQ(failed.error(), dn::MakeError::failed("the denoise model could not be loaded: no such file",
                                                    zorva::base::ErrorKind::Unsupported));
    // The empty slot is what makes the next call try the loader again.
    EXPECT_FALSE(job.slot->model);
    const auto first = dn::loaded(job);
    ASSERT_TRUE(first);
    const auto second = dn::loaded(job);
    ASSERT_TRUE(second);
    EXPECT_EQ(*first, *second);
    EXPECT_EQ(job.slot->model, *first);
    // One failed load and one good one; the third call took the model from the slot.
    EXPECT_EQ(loads, 2);
}

// The real graphics-card runner on Mesa's software device, which only the test switch lets
// in: the set-up accepts it, and the picture it makes is the processor's.
TEST(DenoiseNetworkOnLavapipe, RunOnGpuTakesTheCardAndItsPictureIsTheProcessors) {
    // The test runs in two roles. Without this variable it starts itself again in a child process
    // that has it set, and the child does the actual comparison.
    if (std::getenv("ZORVA_DENOISE_LAVAPIPE_CHILD") == nullptr) {
        // Without a usable card (the test programs run with the GPU switched off) the tiles
        // stay on the processor.
        if (const char* gpu = std::getenv("ZORVA_GPU"); gpu && std::string(gpu) == "0") {
            zorva_test::TempDir dir;
            const auto net = dn::network(install_model(dir.path()), description(), nullptr);
            ASSERT_TRUE(net);
            const auto [runner, parallel] = (*net)->runner(dn::RunOn::Gpu, 2);
            EXPECT_NE(runner.get(), static_cast<const dn::TileRunner*>(net->get()));
            const json device = (*net)->device(dn::RunOn::Gpu);
            EXPECT_EQ(device["kind"], "cpu");
            EXPECT_FALSE(device["reason"].get<std::string>().empty());
        }
        const auto child = zorva_test::rerun_in_child(
            "DenoiseNetworkOnLavapipe.RunOnGpuTakesTheCardAndItsPictureIsTheProcessors",
            {{"ZORVA_GPU_ALLOW_SOFTWARE", "1"}, {"ZORVA_GPU", std::nullopt}, {"ZORVA_DENOISE_LAVAPIPE_CHILD", "1"}}, 1);
        EXPECT_TRUE(child.ok) << child.text;
        // A child whose filter matched no test would also end well, so the text must show that one
        // test really passed.
        EXPECT_NE(child.text.find("[  PASSED  ] 1 test"), std::string::npos) << child.text;
        return;
    }
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    // The folder lies beside the test program, outside the temporary one, so it stays after the
    // test. If the program's own path cannot be read, the system's temporary folder is used.
    zorva::gpu::testing::keep_kernels_in((ec ? fs::temp_directory_path() : self.parent_path()) / "gpu_kernels");
    zorva_test::TempDir dir;
    const auto model = install_model(dir.path());
    // No card is passed in, so the network uses its default set-up and not a made-up card.
    const auto net = dn::network(model, description(), nullptr);
    ASSERT_TRUE(net) << net.error().message;
    const auto [runner, parallel] = (*net)->runner(dn::RunOn::Gpu, 2);
    const json device = (*net)->device(dn::RunOn::Gpu);
    ASSERT_EQ(device["kind"], "gpu") << device.dump();
    EXPECT_EQ(runner.get(), static_cast<const dn::TileRunner*>(net->get()));

    // Four overlapping tiles of a gradient with a fine pattern over it.
    constexpr std::size_t W = 200, H = 150;
    // The values stay between 0 and 0.66: the gradient ends at 0.5 * 348 / 350, about 0.497, and
    // the pattern adds at most 0.2 * 4 / 5 = 0.16.
    std::vector<float> mosaic(W * H);
    for (std::size_t y = 0; y < H; ++y)
        for (std::size_t x = 0; x < W; ++x)
            mosaic[y * W + x] = 0.5f * static_cast<float>(x + y) / static_cast<float>(W + H) +
                                0.2f * static_cast<float>((x * 7 + y * 13) % 5) / 5.0f;
    namespace run = zorva::denoise_core::run;
    // Both runs share these options, so they cut the picture into the same tiles.
    const run::RunOptions options{0.99f, TILE, 16, parallel, {}};
    const auto cpu = zorva::denoise::cpu::CpuRunner::load(model, description());
    ASSERT_TRUE(cpu);
    // The runner is the network itself, so a bad tile would quietly be replaced by the
    // processor's. The count of fallen back tiles at the end rules out a match reached that way.
    const auto on_card = run::denoise_bayer(mosaic, W, H, {}, *runner, options, {});
    const auto on_cpu = run::denoise_bayer(mosaic, W, H, {}, *cpu, options, {});
    ASSERT_TRUE(on_card) << on_card.error().message();
    ASSERT_TRUE(on_cpu) << on_cpu.error().message();
    float largest = 0, off = 0;
    for (std::size_t i = 0; i < on_cpu->pixel_count(); ++i) {
        const auto a = on_cpu->pixels()[i], b = on_card->pixels()[i];
        largest = std::max({largest, std::fabs(a.r), std::fabs(a.g), std::fabs(a.b)});
        off = std::max({off, std::fabs(a.r - b.r), std::fabs(a.g - b.g), std::fabs(a.b - b.b)});
    }
    // Without this, two all-zero pictures would pass the next check.
    EXPECT_GT(largest, 0.0f);
    // The bound scales with the picture: a largest value of 0.5 allows a difference of 0.0005 in
    // any channel.
    EXPECT_LE(off, 1e-3f * largest);
    EXPECT_EQ((*net)->device(dn::RunOn::Gpu)["fellBack"], 0) << "every tile came from the card";
}

}  // namespace
}  // namespace denoise_network
