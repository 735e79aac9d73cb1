#pragma once
// The render driver: a decoded linear Rec. 2020 source, the information that travels with
// it, the photo's develop settings and a render request in; a finished RGBA8 picture with its
// histogram, or a deep picture for export and HDR, out. The stages run in a fixed order
// (plan, sample, white balance / spots / noise reduction, prepare, finish, histogram,
// overlay) on the calling thread, their pixels in parallel; the cached entry reuses the
// stages of a view's StageCache, and a cancellable one stops between stages and within them.

#include <memory>
#include <optional>

#include "zorva/base/parallel.h"
#include "zorva/develop/document.h"
#include "zorva/pipeline/output.h"
#include "zorva/pipeline/request.h"
#include "zorva/pipeline/stage_cache.h"
#include "zorva/raster/histogram.h"
#include "zorva/raster/image.h"
#include "zorva/raster/shared_picture.h"

namespace zorva::pipeline {

struct Plan;
struct SourceInfo;

struct Rendered {
    raster::Histogram histogram;  // of the picture (of the requested window when grown)
    std::optional<output::DeepImage> deep;  // the deep kinds only
    // For deep kinds, the deep picture converted to RGBA8 (empty when the request asked for no
    // picture). Shared with the preview cache that keeps it or gave it: copies of a result share
    // its pixels.
    raster::SharedPicture image;
};

// Runs every stage and keeps nothing.
Rendered render(const raster::RgbImage& image, const SourceInfo& source,
                const develop::settings::SettingsHandle& settings, const RenderRequest& request);

// As render, for a caller that gives its reference to the image up: dropped as soon as the
// frame has been sampled from it (unless an overlay reads it at the end), so a one-off
// full-size render does not hold its source beside its working copies.
Rendered render_releasing(Shared<raster::RgbImage> image, const SourceInfo& source,
                          const develop::settings::SettingsHandle& settings, const RenderRequest& request);

// As render_releasing, for a caller that hands its pixels over: when the frame leaves the
// picture as it is (whole, unturned, at its own size) the render works on them in place,
// with no full-size copy; otherwise they go once sampled.
Rendered render_owned(raster::RgbImage image, const SourceInfo& source,
                      const develop::settings::SettingsHandle& settings, const RenderRequest& request);

// As render, reusing and storing the stages in `cache` (when given). The shared image's
// identity, not its pixels, is part of every cache key: hand the same shared image for the
// same source.
Rendered render_cached(const Shared<raster::RgbImage>& image, const SourceInfo& source,
                       const develop::settings::SettingsHandle& settings, const RenderRequest& request,
                       StageCache* cache);

// As render_cached with `cache`, as render without one, stopping once `cancel` is set: it is
// read between the stages and, through base::CancelScope, by every piece of their parallel
// loops. None then: the render's working images are freed, and `cache` keeps only stages that
// were whole before the flag was seen.
std::optional<Rendered> render_unless_cancelled(const Shared<raster::RgbImage>& image, const SourceInfo& source,
                                                const develop::settings::SettingsHandle& settings,
                                                const RenderRequest& request, StageCache* cache,
                                                const base::CancelFlag& cancel);

// The settings to render: themselves for DeepHdr, else their SDR rendition (the same handle
// when that changes nothing).
develop::settings::SettingsHandle settings_for(const develop::settings::SettingsHandle& settings,
                                               const RenderRequest& request);

// The picture's histogram; of its inner window only when it has one (the picture then still
// holds the margin a warp or crop samples from).
raster::Histogram histogram_of(const raster::Rgba8Image& picture, const std::optional<PixelWindow>& inner);

// The histogram of the HDR rendition at most 384 pixels on the long side, for a whole-frame,
// exact, unproofed RGBA8 request of settings with HDR output on; else none.
std::optional<raster::Histogram> hdr_histogram(const raster::RgbImage& image, const SourceInfo& source,
                                               const develop::settings::SettingsHandle& settings,
                                               const RenderRequest& request);

// Whether the linear steps that exist only on the CPU (local tone, defringe, spots) apply.
bool lin_needs_cpu(const develop::settings::DevelopSettings& settings, const SourceInfo& source);

// The linear steps before noise reduction, in place: local tone, white balance, defringe,
// spots and red eye.
void lin_cpu(raster::RgbImage& image, const SourceInfo& source, const Plan& plan);

}  // namespace zorva::pipeline
