#pragma once
// The loupe's window tests: renders taken from the real job pool until none is awaited, and
// a frame read back as an opaque picture for the reference comparison.

#include <chrono>
#include <functional>

#include "png_file.h"
#include "zorva/raster/image.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/render/renderer.h"
#include "renderer_probe.h"

namespace zorva::ui::testing_support {

// Takes the render bridge's finished jobs until `waiting` is false, for a minute at most.
inline void collect_renders(ZorvaApp& app, const std::function<bool()>& waiting) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (waiting() && std::chrono::steady_clock::now() < deadline) {
        if (!probe(app.bridge().renderer()).pool->held) probe(app.bridge().renderer()).pool->held = probe(app.bridge().renderer()).pool->done().recv_for(std::chrono::milliseconds(50));
        app.bridge().renderer().collect(app.kit(), app.session());
    }
}

inline zorva_test::Rgba8Picture opaque_picture(const raster::Rgba8Image& img) {
    zorva_test::Rgba8Picture got{img.width(), img.height(), {}};
    got.rgba.reserve(img.width() * img.height() * 4);
    for (std::size_t y = 0; y < img.height(); ++y)
        for (std::size_t x = 0; x < img.width(); ++x) {
            const auto& px = img.at(x, y);
            got.rgba.insert(got.rgba.end(), {px.r, px.g, px.b, 255});
        }
    return got;
}

}  // namespace zorva::ui::testing_support
