#pragma once
// Photos drawn by tests/py/spot_pictures.py for the spot and red-eye commands' tests, opened
// through the real file loaders behind a loader that counts its calls, a face detector that
// answers fixed faces, and the checks the script makes of stored sources.

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "develop_pictures.h"
#include "spot_samples.h"
#include "zorva/engine/cmd/faces/face_detect.h"
#include "zorva/engine/files/hooks.h"
#include "zorva/engine/render/job.h"
#include "zorva/engine/render/jobs.h"
#include "zorva/engine/render/photo_sources.h"

namespace spot_pictures {

namespace fd = zorva::engine::cmd::face_detect;
using namespace spot_samples;

inline std::string script() { return std::string(ZORVA_TEST_DIR) + "/py/spot_pictures.py"; }

inline std::map<std::string, std::vector<double>> ask(const std::string& args) {
    return develop_pictures::ask_script(script(), args);
}

// Calls of the plain loader by the longest side asked for.
struct LoadCount {
    std::mutex lock;
    std::map<std::uint64_t, int> by_side;
    int total() {
        std::lock_guard hold(lock);
        int n = 0;
        for (const auto& [side, count] : by_side) n += count;
        return n;
    }
};

// The real loaders, the plain one counted.
inline std::shared_ptr<LoadCount> count_loads(Session& s) {
    auto count = std::make_shared<LoadCount>();
    const auto real = s.media.plain_loader;
    s.media.plain_loader = std::make_shared<const zorva::engine::files::PlainLoader>(
        zorva::engine::files::PlainLoader{[real, count](const std::string& path, std::uint64_t side) {
            {
                std::lock_guard hold(count->lock);
                ++count->by_side[side];
            }
            return real->call(path, side);
        }});
    return count;
}

// Answers the same faces, given in fractions of the picture, for every picture; keeps what it
// was asked.
class FixedFaces final : public fd::Detector {
public:
    struct Asked {
        std::size_t bytes;
        std::uint32_t width, height;
        fd::DetectOptions options;
    };
    explicit FixedFaces(std::vector<fd::Face> fractions) : fractions_(std::move(fractions)) {}

    std::expected<std::vector<fd::Face>, zorva::base::ErrorCause> detect(std::span<const std::uint8_t> rgb,
                                                                          std::uint32_t width, std::uint32_t height,
                                                                          const fd::DetectOptions& options) const override {
        asked->push_back({rgb.size(), width, height, options});
        if (failure) return std::unexpected(*failure);
        return fractions_;
    }

    std::shared_ptr<std::vector<Asked>> asked = std::make_shared<std::vector<Asked>>();
    std::optional<zorva::base::ErrorCause> failure;

private:
    std::vector<fd::Face> fractions_;
};

// The photo rendered as the finders see it: its settings now, fitted into w × h, uncropped.
inline zorva::raster::SharedPicture render_of(Session& s, std::uint64_t w, std::uint64_t h) {
    auto job = zorva::engine::RenderJobs{s}.build(zm::PhotoId{1}, w, h, false, false, false, 0);
    if (!job) {
        ADD_FAILURE() << "no render job";
        return {};
    }
    auto result = std::move(*job).run();
    zorva::engine::PhotoSources{s}.accept(result);
    if (!result.rendered) {
        ADD_FAILURE() << result.rendered.error().message;
        return {};
    }
    return std::move(result.rendered->image);
}

}  // namespace spot_pictures
