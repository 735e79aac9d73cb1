#pragma once
// The AI-mask worker's tests: the scaled SAM 3 model written once per program by the segment
// library's reference script, a session whose photo renders as a small flat grey picture, jobs
// over it, a latch for holding the thread, and outcomes waited for within a guard limit (a
// hang ends as a failure; nothing is timed).

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "engine_samples.h"
#include "python_session.h"
#include "sam3_scaled.h"
#include "shared_tools.h"
#include "time_scale.h"
#include "zorva/base/log_capture.h"
#include "zorva/engine/render/jobs.h"
#include "zorva/engine/segment/worker.h"
#include "zorva/engine/session.h"
#include "zorva/segment/sam3.h"
#include "zorva/tensor/tensor.h"

namespace segment_worker_tests {

namespace fs = std::filesystem;
namespace zs = zorva::segment;
namespace zw = zorva::engine::segment::worker;
namespace zm = zorva::catalog::model;
namespace channel = zorva::preview::channel;
using zorva::engine::segment::Click;
using zorva::engine::segment::Point;
using zorva::engine::segment::Tag;

// Waits on other threads are cut off here: only a fault comes near it.
inline std::chrono::seconds guard() { return zorva_test::scaled(std::chrono::seconds(120)); }

inline zs::Sam3Config scaled_model() { return zorva_test::scaled_sam3(); }
inline constexpr std::uint32_t SCALED_GRID = zorva_test::SCALED_SAM3_GRID;

inline const fs::path& model_folder() {
    static const zorva_test::TempDir dir;
    static const bool made = [] {
        std::string out;
        return zorva_test::shared_python().run(
            std::string(ZORVA_SOURCE_DIR) + "/libs/segment/tests/py/sam3_reference.py", "'" + dir.path().string() + "'",
            out);
    }();
    EXPECT_TRUE(made) << "the scaled model was not written";
    return dir.path();
}

// The scaled model where the worker's choice lets it go, as its own loader puts the real one.
inline zw::Loaded load_scaled(const fs::path& folder, zw::Place place) {
    if (place == zw::Place::CpuOnly) return zs::Sam3::load_on(folder, zorva::tensor::Device::cpu(), scaled_model());
    return zs::Sam3::load(folder, scaled_model());
}

// Loads the scaled model, counting the loads.
inline zw::Loader counting_loader(std::shared_ptr<std::atomic<int>> loads) {
    return [loads](const fs::path& folder, zw::Place place) -> zw::Loaded {
        ++*loads;
        return load_scaled(folder, place);
    };
}

// Opened once; waiting is bounded by the guard.
class Latch {
public:
    void open() {
        {
            std::lock_guard lock(m_);
            open_ = true;
        }
        cv_.notify_all();
    }
    bool wait() {
        std::unique_lock lock(m_);
        return cv_.wait_for(lock, guard(), [&] { return open_; });
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool open_ = false;
};

inline std::size_t lines_with(const zorva::base::log::Capture& log, const std::string& text) {
    std::size_t n = 0;
    for (const auto& line : log.lines()) n += line.find(text) != std::string::npos;
    return n;
}

// Photo 2's file.
inline const std::string GONE = "/p/2.jpg";
// Rendered too small (within 7 × 7) to give a subject hint.
inline constexpr zm::PhotoId TINY{3};

// A session whose photos 1 and 3 render a flat grey picture and photo 2 not at all, and a worker over it on the thread's
// own gate; the thread is waited for at the end, so nothing it holds outlives the test.
class WorkerTest : public ::testing::Test {
protected:
    void SetUp() override {
        session.media.plain_loader = std::make_shared<const zorva::engine::files::PlainLoader>(
            zorva::engine::files::PlainLoader{[](const std::string& path, std::uint64_t)
                                                  -> std::expected<zorva::engine::files::Loaded,
                                                                   zorva::base::ErrorCause> {
                if (path == GONE)
                    return std::unexpected(zorva::base::ErrorCause{zorva::base::ErrorKind::NotFound, "no such file"});
                const std::size_t w = 48, h = 32;
                return zorva::engine::files::Loaded{
                    zorva::raster::RgbImage(
                        w, h, zorva::raster::PixelVec<zorva::raster::Rgb>(w * h, zorva::raster::Rgb{0.2f, 0.2f, 0.2f})),
                    {}};
            }});
        samples::add(session, samples::photo(1));
        samples::add(session, samples::photo(2));
        samples::add(session, zm::Photo::create(TINY, zm::Source::file("/p/3.jpg"), "3.jpg", "JPG", 6, 4,
                                                "2026-09-28T09:30:00"));
        auto [tx, rx] = channel::make<zw::Outcome>();
        reply = std::move(tx);
        outcomes = std::move(rx);
    }
    void TearDown() override {
        worker.reset();
        EXPECT_TRUE(gate.wait_idle(guard())) << "the worker thread did not end";
    }

    // The setup every test starts from: the counting loader on this test's gate.
    zw::Setup setup() {
        zw::Setup s;
        s.load = counting_loader(loads);
        s.gate = gate;
        return s;
    }
    zw::Worker& start(zw::Setup s) { return worker.emplace(std::move(s)); }

    // The photo's render for the model: uncropped, or only `region` of it.
    std::optional<zorva::engine::RenderJob> render(std::optional<zorva::geom::Rect> region = std::nullopt,
                                                   zm::PhotoId photo = zm::PhotoId{1}) {
        auto settings = *session.library.catalog.find_photo(photo)->develop;
        settings.masks.clear();
        if (region) settings.crop.geometry.rect = *region;
        const std::uint64_t box = photo == TINY ? 7 : 1008;
        return zorva::engine::RenderJobs{session}.preview(photo, box, box, region.has_value(), settings);
    }

    zw::Job job(zw::Kind kind, Tag tag = {Tag::Reply{}}, std::uint64_t key = 1,
                std::optional<zorva::geom::Rect> region = std::nullopt, zm::PhotoId photo = zm::PhotoId{1}) {
        zw::Job j;
        j.render = render(region, photo);
        EXPECT_TRUE(j.render) << "no render job";
        j.reply = reply;
        j.kind = std::move(kind);
        j.tag = std::move(tag);
        j.model_dir = model_folder();
        j.key = key;
        return j;
    }

    void submit(zw::Job j) {
        auto sent = worker->submit(std::move(j));
        ASSERT_TRUE(sent) << sent.error().message();
    }

    zw::Outcome next() {
        auto o = outcomes.recv_for(guard());
        if (!o) {
            ADD_FAILURE() << "no outcome came";
            return zw::Outcome{std::nullopt, std::unexpected(zorva::engine::EngineError(
                                                 zorva::engine::EngineError::Failed{"no outcome"})),
                               {}, false};
        }
        return std::move(*o);
    }

    // The job holds the engine's clicks, which the model's float ones go into and come back from exactly.
    static zw::Kind clicks(const std::vector<zs::tracker::Click>& c) {
        std::vector<zorva::engine::segment::Click> out;
        for (const auto& k : c) out.push_back({k.x, k.y, k.include});
        return {zw::Kind::Clicks{std::move(out)}};
    }

    zorva::engine::Session session;
    zorva::base::ShutdownGate gate;
    std::shared_ptr<std::atomic<int>> loads = std::make_shared<std::atomic<int>>(0);
    std::optional<zw::Worker> worker;
    channel::Sender<zw::Outcome> reply;
    channel::Receiver<zw::Outcome> outcomes;
};

}  // namespace segment_worker_tests
