// Whole renders through the process's own GPU state: the software device allowed (with
// validation) before anything reads the environment, the photos the renders are checked on,
// and requests and documents shaped as the display slots send them.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <memory>
#include <stdexcept>

#include "in_child.h"
#include "kernel_fixture.h"
#include "zorva/gpu/gpu.h"
#include "zorva/gpu/render.h"
#include "zorva/pipeline/render.h"
#include "zorva/pipeline/source.h"

namespace zorva::gpu::test {

// Before the first device: the switches are read once per process. The test programs run
// with ZORVA_GPU=0 (no device for the other libraries' tests), which these tests undo.
inline void allow_software_device() {
    ::unsetenv("ZORVA_GPU");
    ::setenv("ZORVA_GPU_ALLOW_SOFTWARE", "1", 1);
    ::setenv("ZORVA_GPU_VALIDATION", "1", 1);
}

// The text a forked child's `body` wrote (in_child.h), with the environment set first and the
// test programs' ZORVA_GPU=0 lifted.
inline std::string in_env_child(std::initializer_list<std::pair<const char*, const char*>> env,
                                const std::function<void(std::string&)>& body) {
    return zorva_test::in_child([&](std::string& out) {
        ::unsetenv("ZORVA_GPU");
        for (const auto& [name, value] : env) ::setenv(name, value, 1);
        body(out);
    });
}

inline const ctx::Gpu& process_gpu() {
    allow_software_device();
    const ctx::Gpu* gpu = gpu::device();
    if (!gpu) throw std::runtime_error("no render device: " + gpu::unavailable_reason().value_or("?"));
    return *gpu;
}

using SharedImage = std::shared_ptr<const raster::RgbImage>;

inline SharedImage shared(raster::RgbImage img) { return std::make_shared<const raster::RgbImage>(std::move(img)); }

inline develop::settings::SettingsHandle handle(const develop::settings::DevelopSettings& d) {
    return std::make_shared<const develop::settings::DevelopSettings>(d);
}

inline pipeline::RenderRequest display_request(std::uint64_t w, std::uint64_t h) {
    pipeline::RenderRequest r;
    r.width = w;
    r.height = h;
    return r;
}

// A photo to render: its linear source and the orientation its document carries.
struct Photo {
    std::string name;
    SharedImage source;
    base::Orientation orientation = base::Orientation::Normal;
};

// The Nikon patch of libjxl-testdata and an orientation-6 camera JPEG (stored turned, shown
// upright), each w × h as shown.
inline std::vector<Photo> twin_photos(std::size_t w, std::size_t h) {
    std::vector<Photo> out;
    out.push_back({"nikon", shared(nikon(w, h)), base::Orientation::Normal});
    out.push_back({"landscape_6", shared(cut_to(decoded_file(orientation_sample(6)).to_working(), h, w)),
                   base::Orientation::Rotate90});
    return out;
}

}  // namespace zorva::gpu::test

#include "zorva/gpu/render/driver.h"

namespace zorva::gpu::test {

// One device render as try_render runs it (fresh failure record, render scope, error scopes),
// without its fallback policy: the picture or the failure that made it decline.
struct Driven {
    std::optional<pipeline::Rendered> rendered;
    std::optional<ctx::Failure> failure;
};

inline Driven drive(const ctx::Gpu& gpu, const SharedImage& source, const develop::settings::DevelopSettings& d,
                    const pipeline::RenderRequest& request, render::GpuStages* stages,
                    const pipeline::SourceInfo& info = {}) {
    Driven out;
    ctx::clear_failure();
    {
        const ctx::RenderScope scope(gpu);
        auto errors = ctx::ErrorScopes::push(gpu);
        const auto settings = pipeline::settings_for(develop::settings::DevelopSettings::effective(handle(d)), request);
        out.rendered = render::render(gpu, source, info, settings, request, stages);
        if (auto e = errors.pop()) out.failure = ctx::Failure{e->first, e->second};
    }
    if (auto f = ctx::take_failure()) out.failure = std::move(f);
    return out;
}

}  // namespace zorva::gpu::test
