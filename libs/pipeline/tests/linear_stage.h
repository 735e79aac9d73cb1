// The linear picture a render leaves after its spot and red-eye steps (noise reduction off, so
// the stage's own image), read from the render's stage cache, with the plan and the picture.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "settings_handle.h"
#include "zorva/pipeline/plan.h"
#include "zorva/pipeline/render.h"
#include "zorva/pipeline/source.h"

namespace zorva_test {

struct LinearStage {
    zorva::raster::RgbImage linear;     // the whole render's, or the requested window of it
    zorva::raster::Rgba8Image picture;  // the finished render
    zorva::pipeline::Plan plan;
};

inline LinearStage linear_stage(const std::shared_ptr<const zorva::raster::RgbImage>& source,
                                const zorva::develop::settings::DevelopSettings& d,
                                const zorva::pipeline::RenderRequest& req) {
    using namespace zorva::pipeline;
    StageCache cache(2);
    const auto settings = handle(d);
    const Rendered out = render_cached(source, SourceInfo{}, settings, req, &cache);
    LinearStage r{{}, out.image.get(), plan(*source, SourceInfo{}, settings, req)};
    const auto entry = cache.lookup(r.plan.sample_key, source);
    if (!entry || !entry->nr) {
        ADD_FAILURE() << "no linear stage in the cache";
        return r;
    }
    if (!req.window) {
        r.linear = *entry->nr;
        return r;
    }
    const PixelWindow inner = r.plan.inner.value_or(PixelWindow{0, 0, r.plan.render_width, r.plan.render_height});
    r.linear = entry->nr->crop(inner.x, inner.y, inner.width, inner.height);
    return r;
}

}  // namespace zorva_test
