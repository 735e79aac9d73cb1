#pragma once
// The render-job tests' shared session: two sample photos read by a loader that counts its
// calls and paints a small grey picture.

#include "zorva/engine/render/job.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <latch>
#include <stdexcept>
#include <thread>

#include "engine_samples.h"
#include "shared_tools.h"
#include "zorva/engine/render/keys.h"
#include "zorva/engine/session.h"
#include "zorva/engine/slideshow/slide_compose.h"
#include "zorva/preview/cache.h"
#include "zorva/preview/pool.h"
#include "zorva/engine/render/jobs.h"

namespace render_job_tests {

namespace ze = zorva::engine;
namespace zm = zorva::catalog::model;
namespace zp = zorva::pipeline;
namespace files = zorva::engine::files;
using ze::Level;
using ze::RenderJob;
using zm::PhotoId;
using zorva::raster::Rgba8Image;
using zorva::raster::RgbImage;

inline RgbImage grey_image(std::size_t w, std::size_t h, float v = 0.18f) {
    return RgbImage(w, h, zorva::raster::PixelVec<zorva::raster::Rgb>(w * h, zorva::raster::Rgb{v, v, v}));
}

// A plain loader that counts its calls and paints a small grey picture.
inline std::shared_ptr<const files::PlainLoader> counting_loader(std::shared_ptr<std::atomic<int>> calls) {
    return std::make_shared<const files::PlainLoader>(files::PlainLoader{
        [calls](const std::string&, std::uint64_t) -> std::expected<files::Loaded, zorva::base::ErrorCause> {
            ++*calls;
            return files::Loaded{grey_image(96, 64), {}};
        }});
}

inline ze::RenderResult run(std::optional<RenderJob> job) { return std::move(*job).run(); }

struct RenderJobs : testing::Test {
    ze::Session session;
    std::shared_ptr<std::atomic<int>> loads = std::make_shared<std::atomic<int>>(0);

    void SetUp() override {
        session.media.plain_loader = counting_loader(loads);
        samples::add(session, samples::photo(1));
        samples::add(session, samples::photo(2));
    }

    ze::RenderJobs jobs() { return ze::RenderJobs{session}; }
};

}  // namespace render_job_tests
