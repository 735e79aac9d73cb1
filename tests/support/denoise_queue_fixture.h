/*
 * Lets a test drive the session's denoise jobs step by step, with no real model and no real clock.
 * The session gets a loader that hands back one shared model, whose runner passes through a gate
 * before it computes, and a thread starter that keeps each job's thread for joining. To catch a
 * job midway, a test closes the gate before the job starts, waits for a holder, and looks at the
 * state. finish() then opens the gate and joins the threads, and the next pump() takes the
 * outcome. The counters and names written on job threads have locks of their own or are atomic.
 */
#pragma once
// A session with a denoise model of the tests' own: "m1" installed and chosen, loaded as a
// model whose runner demosaics nearest-neighbour (and can be held until opened), a library on
// disk with raw photos written as DNGs, and jobs started on threads the test joins.

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "denoise_raws.h"
#include "engine_samples.h"
#include "library_samples.h"
#include "shared_tools.h"
#include "zorva/base/thread_name.h"
#include "zorva/denoise_core/run/runner.h"
#include "zorva/engine/denoise/queue.h"
#include "zorva/engine/denoise/work.h"
#include "zorva/engine/session.h"

namespace denoise_queue {

namespace fs = std::filesystem;
namespace dn = zorva::engine::denoise;
namespace zm = zorva::catalog::model;
namespace run = zorva::denoise_core::run;
using nlohmann::json;
using zorva::catalog::model::PhotoId;
using zorva::engine::Session;
using Clock = std::chrono::steady_clock;

inline constexpr std::size_t SIDE = 64;

// Shuts whoever waits until opened.
struct Gate {
    // Guards `open` and `holding`. The one condition variable serves both directions, runners
    // waiting for the gate to open and tests waiting for a runner to arrive, so each change
    // notifies all.
    std::mutex lock;
    std::condition_variable changed;
    bool open = true;
    int holding = 0;  // waiters held now
    void wait() {
        std::unique_lock held(lock);
        ++holding;
        changed.notify_all();
        // With the gate open this returns without giving up the lock, so the count goes up and
        // down unseen. wait_for_holder() therefore needs the gate closed before the runner gets
        // here, or it may wait forever.
        changed.wait(held, [&] { return open; });
        --holding;
    }
    // Until someone is held.
    void wait_for_holder() {
        std::unique_lock held(lock);
        changed.wait(held, [&] { return holding > 0; });
    }
    void set(bool to) {
        {
            std::lock_guard held(lock);
            open = to;
        }
        // Notified after the lock is released, so the woken threads can take it at once.
        changed.notify_all();
    }
};

// Demosaics nearest-neighbour, once the gate lets it.
class NearestRunner final : public run::TileRunner {
public:
    explicit NearestRunner(std::uint32_t tile, std::shared_ptr<Gate> gate) : tile_(tile), gate_(std::move(gate)) {}
    std::expected<std::vector<float>, run::Error> run(std::span<const float> tile) const override {
        // The gate comes before the size check, so a tile of the wrong size is held too.
        gate_->wait();
        // For a tile side of 64 the runner wants 4 * 64 * 64 = 16384 floats. Widening to size_t
        // first keeps the product out of 32-bit arithmetic.
        if (tile.size() != 4 * std::size_t{tile_} * tile_)
            return std::unexpected(run::Error::message("the tile is not the size the model wants"));
        return denoise_raws::nearest_demosaic(tile, tile_);
    }

private:
    std::uint32_t tile_;
    std::shared_ptr<Gate> gate_;
};

// Hands out the same runner for each request and records how many lanes were asked for.
class NearestModel final : public dn::Model {
public:
    NearestModel(std::uint32_t tile, std::shared_ptr<Gate> gate)
        : runner_(std::make_shared<NearestRunner>(tile, std::move(gate))) {}
    // Mutable because runner() is const yet records its call. A test that reads `asked` while a
    // job may still run must hold this lock.
    mutable std::mutex lock;
    mutable std::vector<std::uint32_t> asked;  // the lanes of each runner call

    std::pair<std::shared_ptr<const run::TileRunner>, std::uint32_t> runner(dn::RunOn,
                                                                            std::uint32_t threads) const override {
        std::lock_guard held(lock);
        asked.push_back(threads);
        return {runner_, threads};
    }
    std::expected<json, zorva::base::ErrorCause> self_test(dn::RunOn) const override { return json::object(); }
    std::uint64_t bytes_per_tile() const override { return 1024; }
    json device(dn::RunOn run_on) const override { return {{"kind", "cpu"}, {"asked", dn::run_on_text(run_on)}}; }

private:
    std::shared_ptr<NearestRunner> runner_;
};

inline void put(const fs::path& path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    // The stream is a temporary, so the file is closed and complete when the function returns; an
    // existing file is replaced.
    std::ofstream(path, std::ios::binary) << bytes;
}

// A raw photo of a left-to-right ramp; Bayer RGGB unless another pattern or three samples.
inline std::vector<std::uint8_t> ramp_dng(std::optional<zorva::raw::Cfa> cfa = zorva::raw::Cfa::bayer_static("RGGB"),
                                          std::size_t samples_per_pixel = 1) {
    using denoise_raws::BLACK, denoise_raws::WHITE;
    std::vector<std::uint16_t> samples(SIDE * SIDE * samples_per_pixel);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Dividing by the samples per pixel first gives the samples of one pixel the same column,
        // and so the same value.
        const std::size_t x = (i / samples_per_pixel) % SIDE;
        // Column 0 lies 1/66 of the way from black to white and column 63 lies 64/66 of the way,
        // which leaves room at both ends.
        samples[i] = static_cast<std::uint16_t>(BLACK + (WHITE - BLACK) * (x + 1) / (SIDE + 2));
    }
    return denoise_raws::raw_dng(SIDE, SIDE, std::move(cfa), samples_per_pixel, std::move(samples));
}

class DenoiseSession : public ::testing::Test {
protected:
    zorva_test::TempDir models_dir, photos_dir;
    samples::LibraryDir library;
    // The session's clock reads this member, so a test moves the session's time by assigning to
    // it. It is declared before the session, as `gate` is before the model that takes it.
    Clock::time_point now = Clock::now();
    Session session = Session().with_instant_clock([this] { return now; });
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    std::shared_ptr<NearestModel> model = std::make_shared<NearestModel>(64, gate);
    std::atomic<int> loads{0};
    std::mutex loader_lock;
    std::string loader_thread;  // the name and stack of the thread that last loaded the model
    std::size_t loader_stack = 0;
    std::vector<std::thread> threads;  // the jobs' threads, joined by finish()

    void SetUp() override {
        install("m1", 1000);
        choose("m1");
        session.denoise.models_dir = models_dir.path();
        // Runs in place of a real load: it ignores the folder and manifest, counts the call, and
        // notes which thread it is on and that thread's stack size.
        session.denoise.loader = std::make_shared<const dn::Loader>(
            [this](const fs::path&, const dn::DenoiserManifest&) -> std::expected<std::shared_ptr<dn::Model>,
                                                                                  zorva::base::ErrorCause> {
                ++loads;
                std::lock_guard held(loader_lock);
                loader_thread = zorva::base::current_thread_name();
                pthread_attr_t attr;
                if (pthread_getattr_np(pthread_self(), &attr) == 0) {
                    pthread_attr_getstacksize(&attr, &loader_stack);
                    pthread_attr_destroy(&attr);
                }
                return model;
            });
        session.denoise.start_thread = [this](std::function<void()> body) -> std::expected<void, zorva::base::ErrorCause> {
            // The job begins at once on its own thread, which must be joined before the vector is
            // destroyed, since destroying a joinable std::thread ends the program.
            threads.emplace_back(std::move(body));
            return {};
        };
        // Opened last, when the models folder, loader and thread starter are already in place.
        library.open(session);
    }
    void TearDown() override {
        // Opening comes before joining: a runner still held at the gate would keep its thread from
        // ending and the join from returning.
        gate->set(true);
        for (auto& thread : threads) thread.join();
    }

    // The manifest's tile of 64 matches the one NearestModel is built with. The model file is only
    // filler of the given size, as the loader here doesn't read it.
    void install(const std::string& id, std::size_t size) const {
        put(models_dir / id / "denoise-model.json",
            R"({"id": ")" + id +
                R"(", "name": "Model )" + id +
                R"(", "version": "1", "domain": "bayerToRgb", "tile": 64, "overlap": 16, "gain": {"kind": "none"}})");
        put(models_dir / id / "model.onnx", std::string(size, 'x'));
    }
    void choose(const std::string& id) const { put(models_dir / "settings.json", R"({"model": ")" + id + R"("})"); }

    // A raw photo of its own DNG, with the Denoise amount given (0: none asked for).
    zm::Photo raw_photo(std::uint64_t id, double amount = 0, const std::vector<std::uint8_t>& bytes = ramp_dng()) {
        const fs::path file = photos_dir / ("IMG_" + std::to_string(id) + ".dng");
        zorva_test::write_file(file, bytes);
        auto p = zm::Photo::create(PhotoId{id}, zm::Source::file(file.string()), file.filename().string(), "DNG", SIDE,
                                   SIDE, "2026-09-28T09:30:00");
        p.kind = zm::MediaKind::Raw;
        p.file_size = bytes.size();
        if (amount > 0) {
            // The settings are shared, so a copy is edited and put in their place.
            auto doc = *p.develop;
            doc.enhance().denoise = amount;
            p.develop = zm::SharedSettings(doc);
        }
        return p;
    }
    void add_raws(std::initializer_list<std::uint64_t> ids, double amount = 0) {
        for (const auto id : ids) samples::add(session, raw_photo(id, amount));
    }
    // The photo must be in the catalog, as the result of the lookup is dereferenced unchecked.
    const zm::Photo& photo(std::uint64_t id) const { return *session.library.catalog.find_photo(PhotoId{id}); }
    fs::path product_of(std::uint64_t id) const { return zorva::engine::DenoiseFacts{session}.spec(photo(id))->spec.path; }

    json run(std::string_view id, json params = json::object()) {
        auto out = session.execute(id, std::move(params));
        // The streamed message is evaluated only when the expectation fails, so error() is read
        // only when there is one. A failed command is recorded and gives a null json, and the test
        // goes on.
        EXPECT_TRUE(out) << id << ": " << out.error().message();
        return out ? *out : json();
    }
    // The counterpart of run() for commands that must fail: an answer is recorded as a test
    // failure and gives an empty string.
    std::string refusal(std::string_view id, json params = json::object()) {
        auto out = session.execute(id, std::move(params));
        if (out) {
            ADD_FAILURE() << id << " answered " << out->dump();
            return {};
        }
        return out.error().message();
    }
    // Turns the state into one string to compare, such as "queued 2" with two ahead, or "failed: "
    // with the reason and a mark when unsupported.
    std::string state_of(std::uint64_t id) const {
        const auto state = zorva::engine::DenoiseFacts{session}.photo_state(PhotoId{id});
        using Kind = dn::PhotoState::Kind;
        switch (state.kind) {
            case Kind::notApplicable: return "notApplicable";
            case Kind::noModel: return "noModel";
            case Kind::ready: return "ready";
            case Kind::queued: return "queued " + std::to_string(state.ahead);
            case Kind::running: return "running";
            case Kind::failed: return "failed: " + state.reason + (state.unsupported ? " (unsupported)" : "");
            case Kind::idle: break;
        }
        return "idle";
    }
    void pump(dn::Pace pace = dn::Pace::Normal) {
        zorva::engine::DenoiseWork{session}.pump(pace);
        zorva::engine::DenoiseWork{session}.track();
    }
    // Lets the running job end and waits for its thread; the outcome is taken by the next pump.
    void finish() {
        // The gate stays open afterwards, so a test that wants to hold a later job has to close it
        // again.
        gate->set(true);
        for (auto& thread : threads) thread.join();
        // Joining a thread twice throws, so the joined ones are dropped before TearDown() goes
        // through the vector.
        threads.clear();
    }
    std::vector<PhotoId> queue() const { return {session.denoise.queue.begin(), session.denoise.queue.end()}; }
    std::vector<PhotoId> ids(std::initializer_list<std::uint64_t> list) const {
        std::vector<PhotoId> out;
        for (auto id : list) out.push_back(PhotoId{id});
        return out;
    }
};

}  // namespace denoise_queue
