// The session's denoise state: what another library drops, and re-picking the active model.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <vector>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "library_samples.h"
#include "shared_tools.h"
#include "zorva/engine/denoise/gpu_setup.h"
#include "zorva/engine/denoise/making.h"
#include "zorva/engine/denoise/work.h"
#include "zorva/engine/session.h"

using zorva::engine::DenoiseFacts;
using zorva::engine::DenoiseWork;

namespace denoise_state {
namespace {

namespace fs = std::filesystem;
namespace dn = zorva::engine::denoise;
using zorva::catalog::model::PhotoId;
using zorva::engine::Session;
using Clock = std::chrono::steady_clock;

void put(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// The size is the only thing that sets one test network apart from another: the refresh test
// expects it at the end of the fingerprint, so 1000 bytes for m1 give "m1@:1000".
void install(const fs::path& models, const std::string& id, std::size_t size) {
    put(models / id / "denoise-model.json",
        R"({"id": ")" + id +
            R"(", "name": "Model", "version": "1", "domain": "bayerToRgb", "tile": 256, "overlap": 16, "gain": {"kind": "none"}})");
    put(models / id / "model.onnx", std::string(size, 'x'));
}

// A running job with one queued photo and one failure beside it.
std::shared_ptr<dn::JobProgress> start_job(dn::State& state) {
    // The new job brings its own progress object, which is why nothing here creates one before it
    // is returned.
    state.running.emplace();
    state.running->photo = PhotoId{1};
    // Two photos wait behind the running one, which is the queue size of 2 that the refresh test
    // expects when the work is kept.
    state.queue = {PhotoId{2}, PhotoId{3}};
    state.failures[PhotoId{4}] = dn::Failure{"key", "why", false};
    // The caller shares ownership of the progress, so it can still read the cancel flag once the
    // state has let go of the job.
    return state.running->progress;
}

TEST(DenoiseState, AnotherLibraryDropsItsJobQueueAndFailures) {
    dn::State state;
    // The fields that must survive get values a fresh state would not have, and `reindex_due`
    // starts false, so both a lost field and a missing re-index request show up below.
    state.models_dir = "/models";
    state.active.emplace();
    state.made = 5;
    state.reindex_due = false;
    const auto progress = start_job(state);
    state.library_changed();
    EXPECT_TRUE(progress->cancel.load());
    EXPECT_FALSE(state.running);
    EXPECT_TRUE(state.queue.empty());
    EXPECT_TRUE(state.failures.empty());
    EXPECT_TRUE(state.reindex_due);
    EXPECT_EQ(state.generation, 1U);
    // The chosen model, its folder and the count of pictures made do not belong to the library, so
    // they outlast the change.
    EXPECT_TRUE(state.active);
    EXPECT_EQ(state.models_dir, fs::path("/models"));
    EXPECT_EQ(state.made, 5U);
}

TEST(DenoiseState, DroppingTheStateStopsItsJob) {
    // Declared outside the block so that it outlives the state whose destructor has to set the
    // flag.
    std::shared_ptr<dn::JobProgress> progress;
    {
        dn::State state;
        progress = start_job(state);
    }
    EXPECT_TRUE(progress->cancel.load());

    dn::State target, source;
    const auto replaced = start_job(target);
    const auto moved = start_job(source);
    // Move assignment has two duties: cancel the job that `target` held, and carry over the job of
    // `source` still running. `source` is alive during the checks, so they see the move alone and
    // not its destructor.
    target = std::move(source);
    EXPECT_TRUE(replaced->cancel.load());
    EXPECT_FALSE(moved->cancel.load());
    EXPECT_EQ(target.running->progress, moved);
}

class DenoiseRefresh : public ::testing::Test {
protected:
    zorva_test::TempDir dir;
    Clock::time_point now = Clock::now();
    // The lambda reads `now` on each call, so a test moves the session's time by adding to the
    // field and need not sleep.
    Session session = Session().with_instant_clock([this] { return now; });
    fs::path models() const { return dir.path(); }
    // The whole settings file is replaced, so only the model id is stored after this.
    void choose(const std::string& id) { put(models() / "settings.json", R"({"model": ")" + id + R"("})"); }
};

TEST_F(DenoiseRefresh, PicksTheChosenModelAndKeepsItWhileItsFingerprintHolds) {
    auto& state = session.denoise;
    DenoiseWork{session}.refresh_active(false);
    EXPECT_FALSE(state.active) << "no models folder";

    state.models_dir = models();
    install(models(), "m1", 1000);
    install(models(), "m2", 10);
    choose("m1");
    // Passing true makes the refresh look at the disk however recently it last did.
    DenoiseWork{session}.refresh_active(true);
    ASSERT_TRUE(state.active);
    EXPECT_EQ(state.active->id, "m1");
    EXPECT_EQ(state.active->fingerprint, "m1@:1000");
    EXPECT_EQ(state.active->model, models() / "m1" / "model.onnx");
    EXPECT_EQ(state.settings.model, "m1");
    // Kept to compare identity later: an equal slot means the loaded network was carried over, a
    // different one that it must be loaded again.
    const auto slot = state.active->slot;

    // Within two seconds an unforced refresh looks at nothing.
    choose("m2");
    // One millisecond short of the limit, so the new choice on disk goes unseen and m1 stays, in
    // the settings as well as in the active model.
    now += std::chrono::milliseconds(1999);
    DenoiseWork{session}.refresh_active(false);
    EXPECT_EQ(state.active->id, "m1");
    EXPECT_EQ(state.settings.model, "m1");

    // The same model re-read keeps its loaded network and its work.
    choose("m1");
    // The flag is cleared and a job started so that a refresh that wrongly treated m1 as a new
    // model would be seen dropping work or asking for a re-index.
    state.reindex_due = false;
    const auto progress = start_job(state);
    // The clock now stands 3999 ms past the last forced refresh, so this unforced one does read
    // the folder, and it finds the fingerprint unchanged.
    now += std::chrono::seconds(2);
    DenoiseWork{session}.refresh_active(false);
    EXPECT_EQ(state.active->slot, slot);
    EXPECT_TRUE(state.running);
    EXPECT_FALSE(progress->cancel.load());
    EXPECT_EQ(state.queue.size(), 2U);
    EXPECT_FALSE(state.reindex_due);

    // A network file of another size is another model: new slot, its work dropped.
    put(models() / "m1" / "model.onnx", std::string(1001, 'y'));
    DenoiseWork{session}.refresh_active(true);
    EXPECT_EQ(state.active->fingerprint, "m1@:1001");
    EXPECT_NE(state.active->slot, slot);
    EXPECT_TRUE(progress->cancel.load());
    EXPECT_FALSE(state.running);
    EXPECT_TRUE(state.queue.empty());
    EXPECT_TRUE(state.failures.empty());
    EXPECT_TRUE(state.reindex_due);

    for (const char* chosen : {"m3", "Upper"}) {
        // Each round first makes m2 active again; otherwise the second round would start with no
        // model and its last check would prove nothing.
        choose("m2");
        DenoiseWork{session}.refresh_active(true);
        EXPECT_EQ(state.active->id, "m2");
        choose(chosen);
        DenoiseWork{session}.refresh_active(true);
        EXPECT_FALSE(state.active) << chosen << " is not installed";
    }
}

TEST(DenoiseProducts, TheFolderInsideALibraryOnDisk) {
    Session session;
    EXPECT_EQ(DenoiseFacts{session}.products_dir(), std::nullopt);
    const samples::LibraryDir library;
    // Opened with false, the library gives no products folder, the same answer as a session with
    // no library at all.
    library.open(session, false);
    EXPECT_EQ(DenoiseFacts{session}.products_dir(), std::nullopt);
    library.open(session);
    EXPECT_EQ(DenoiseFacts{session}.products_dir(), library.path() / "denoise");
}

// The set of paths is changed by makers on other threads, so the lookup holds the same lock; it is
// released on return, and the answer can be out of date at once unless the caller controls the
// makers.
bool being_made(const fs::path& product) {
    std::lock_guard held(dn::making().lock);
    return dn::making().paths.contains(product);
}

TEST(DenoiseMaking, OneMakerPerPicture) {
    zorva_test::TempDir dir;
    const fs::path product = dir.path() / "a.bndn", other = dir.path() / "b.bndn";
    // The flags order the two threads: `started` says the second maker is about to ask, `got` that
    // it holds the picture, and `finish` lets it go.
    std::atomic<bool> started{false}, got{false}, finish{false};
    std::thread second;
    {
        auto first = dn::Slot::take(product);
        auto elsewhere = dn::Slot::take(other);  // another picture does not wait
        // The thread object lives outside the block, because the second maker can get its slot
        // only after the block's end has released the first.
        second = std::thread([&] {
            started = true;
            auto slot = dn::Slot::take(product);
            got = true;
            while (!finish) std::this_thread::yield();
        });
        while (!started) std::this_thread::yield();
        // Give the second maker many chances to get in while the first holds the picture.
        for (int i = 0; i < 20000 && !got; ++i) std::this_thread::yield();
        // EXPECT and not ASSERT, since returning here would destroy a thread that is not yet
        // joined, which ends the program.
        EXPECT_FALSE(got);
        // The move hands the hold to `moved`, which is destroyed before `first`. Should the
        // emptied `first` release the path as well, it could remove the entry the second maker has
        // just made, and the check after the block would fail.
        auto moved = std::move(first);
    }
    while (!got) std::this_thread::yield();
    EXPECT_TRUE(being_made(product)) << "still held by the second maker";
    EXPECT_FALSE(being_made(other));
    finish = true;
    // The join guarantees that the second slot's destructor has run before the path is looked up
    // again.
    second.join();
    EXPECT_FALSE(being_made(product));
}

TEST(DenoiseGpuSetUp, TheCardsAnswerAgainstTheProcessors) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // The largest value is 1000, and differences are measured against it: 1001 is off by 1/1000
    // and passes, 1001.1 is off by 1.1e-3 and is refused, -1000 is off by 2000/1000. A NaN from
    // the card or a missing value is refused too, although the difference reported is then 0.
    const std::vector<float> cpu = {1000, -1, 0, nan};
    struct Case {
        const char* name;
        std::vector<float> card;
        const char* refused;  // nullptr: accepted
    } cases[] = {
        {"the same, any value where the processor gave NaN", {1000, -1, 0, 7}, nullptr},
        {"NaN where the processor gave NaN", {1000, -1, 0, nan}, "off by 0.0e0 of the largest value"},
        {"off by 0.001", {1001, -1, 0, 5}, nullptr},
        {"off by 0.0011", {1001.1F, -1, 0, 0}, "off by 1.1e-3 of the largest value"},
        {"one value short", {1000, -1, 0}, "off by 0.0e0 of the largest value"},
        {"a NaN of its own", {1000, nan, 0, 0}, "off by 0.0e0 of the largest value"},
        {"an infinity", {1000, -1, inf, 0}, "off by inf of the largest value"},
        {"far off", {-1000, -1, 0, 0}, "off by 2.0e0 of the largest value"},
    };
    for (const auto& c : cases) {
        const auto checked = dn::check_card_answer(cpu, c.card);
        if (!c.refused) {
            // gtest evaluates the streamed text only on a failure, so the error is not read from
            // an accepted answer.
            EXPECT_TRUE(checked) << c.name << ": " << checked.error().message;
            continue;
        }
        ASSERT_FALSE(checked) << c.name;
        EXPECT_EQ(checked.error().message,
                  std::string("its answer on the check tile is not the CPU's (") + c.refused + "): not used")
            << c.name;
    }
}

TEST(DenoiseGpuSetUp, TheMarkerGuardsOneSetUpAtATime) {
    zorva_test::TempDir dir;
    const fs::path marker = dir.path() / "m1" / "gpu-setup.marker";
    fs::create_directories(marker.parent_path());
    {
        // The returned object stands for the set-up in progress: while it lives the marker file
        // exists and a second start is refused, and its end removes both.
        auto first = dn::begin_gpu_set_up(marker, 1700000000);
        ASSERT_TRUE(first);
        std::ifstream in(marker);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
                  "setting up the graphics card for AI Denoise (unix time 1700000000)\n");
        auto again = dn::begin_gpu_set_up(marker, 1700000001);
        ASSERT_FALSE(again);
        EXPECT_EQ(again.error().message, "the graphics card is still setting up from before (it took too long)");
    }
    EXPECT_FALSE(fs::exists(marker)) << "the ended set-up removes its marker";
    // The temporary ends with this statement, so no set-up is in progress when the leftover marker
    // is written below. A negative time is accepted as well.
    ASSERT_TRUE(dn::begin_gpu_set_up(marker, -5));  // and its entry: it may start again

    // A marker left by a program that ended during a set-up refuses the card until forgotten.
    put(marker, "left behind\n");
    // Here only the file is present and no set-up runs in this process, and that is what selects
    // this message over the "still setting up" one.
    auto left = dn::begin_gpu_set_up(marker, 0);
    ASSERT_FALSE(left);
    EXPECT_EQ(left.error().message,
              "Kelvara Zorva closed while it was setting up the graphics card for AI Denoise last time");
}

}  // namespace
}  // namespace denoise_state
