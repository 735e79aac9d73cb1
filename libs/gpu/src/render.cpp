/*
 * Decides whether a request can be drawn on the GPU, draws it, and turns trouble into a Fallback
 * that leaves the request to the CPU pipeline. try_render resolves the settings, takes the exit
 * token and the device, runs the driver inside error scopes and then sorts the outcome. Refusals
 * made before the render carry no reason and are not noted; a failed render is noted with its
 * reason and empties the stage slot. Panics and fatal failures also mark the GPU broken.
 */
#include "zorva/gpu/render.h"

#include <algorithm>
#include <cstdio>
#include <variant>

#include <fmt/format.h>

#include "state.h"
#include "zorva/base/guard.h"
#include "zorva/base/log.h"
#include "zorva/gpu/ctx.h"
#include "zorva/gpu/gpu.h"
#include "zorva/gpu/render/driver.h"
#include "zorva/pipeline/lut.h"
#include "zorva/pipeline/request.h"

namespace zorva::gpu {

namespace {

using develop::settings::DevelopSettings;
using develop::settings::SettingsHandle;

// What the render left: the failure that counts, and whether it panicked.
struct Outcome {
    std::optional<pipeline::Rendered> image;
    std::optional<ctx::Failure> failure;
    bool panicked = false;
};

// Clears the recorded failure first, so that one left by an earlier render is not taken for this
// one's. The error scopes are popped after the catch, so this happens whether or not the render
// threw, and before the RenderScope ends.
Outcome run_render(const ctx::Gpu& gpu, const std::shared_ptr<const raster::RgbImage>& image,
                   const pipeline::SourceInfo& info, const SettingsHandle& rendition,
                   const pipeline::RenderRequest& request, render::GpuStages* stages) {
    Outcome out;
    ctx::clear_failure();
    std::optional<std::pair<std::string, ctx::FailureKind>> scoped;
    {
        const ctx::RenderScope scope(gpu);
        auto errors = ctx::ErrorScopes::push(gpu);
        try {
            out.image = render::render(gpu, image, info, rendition, request, stages);
        } catch (...) {
            // Host memory running short is this request's failure; anything else is a fault
            // that leaves the device's state in doubt.
            if (base::current_exception_kind().first == base::ErrorKind::TooLarge)
                ctx::fail(ctx::FailureKind::OutOfMemory, "out of host memory");
            else
                out.panicked = true;
        }
        scoped = errors.pop();
    }
    auto recorded = ctx::take_failure();
    // Errors caught by the scopes outrank a recorded failure, except a recorded TooLarge, which is
    // kept. A scoped error together with a recorded Suspect is reported as the scoped one.
    if (recorded && recorded->kind == ctx::FailureKind::TooLarge)
        out.failure = std::move(recorded);
    else if (scoped)
        out.failure = ctx::Failure{std::move(scoped->first), scoped->second};
    else
        out.failure = std::move(recorded);
    return out;
}

// Does more than build the text, so call it once per failure: OutOfMemory trims the pool to 0 and
// Fatal marks the GPU broken. With a 1920×1080 image the text starts with "1920×1080: ", without
// one with "GPU render: ".
std::string reason_of(const ctx::Failure& f, const std::optional<pipeline::Rendered>& image, const ctx::Gpu& gpu) {
    const std::string label =
        image ? fmt::format("{}×{}", image->image.width(), image->image.height()) : std::string("GPU render");
    switch (f.kind) {
        case ctx::FailureKind::OutOfMemory: gpu.trim(0); break;
        case ctx::FailureKind::Fatal:
            mark_broken(f.message);
            return label + ": " + f.message + "; the GPU is not used again";
        case ctx::FailureKind::TooLarge:
        case ctx::FailureKind::Suspect: break;
    }
    return label + ": " + f.message;
}

std::unexpected<Fallback> fallback(std::string reason) {
    note_fallback(reason);
    return std::unexpected(Fallback{std::move(reason)});
}

bool draws(const SettingsHandle& effective, const pipeline::RenderRequest& request) {
    if (request.kind != pipeline::OutputKind::Rgba8 || request.proof) return false;
    const auto& kind = request.overlay.kind;
    if (std::holds_alternative<pipeline::visualize::Spots>(kind)) return false;
    // Without settings there are no masks, LUT profile or HDR switch that could rule the render
    // out.
    if (!effective) return true;
    // The HDR range view is drawn from a deep render.
    if (std::holds_alternative<pipeline::visualize::HdrRange>(kind) && effective->hdr().enabled) return false;
    // The finish kernel has no LUT step: a LUT profile that the request's set holds (without
    // a set, any LUT profile) is the CPU's. A refined mask edge is only the CPU's too.
    const SettingsHandle rendition = pipeline::settings_for(effective, request);
    if (rendition && (request.luts ? request.luts->table(rendition->profile.id) != nullptr
                                   : pipeline::lut::is_lut_profile(rendition->profile.id)))
        return false;
    return std::none_of(effective->masks.begin(), effective->masks.end(),
                        [](const develop::settings::Mask& m) { return m.visible && m.refine > 0; });
}

}  // namespace

// Judges the request and settings alone; whether the GPU is enabled and a device exists is checked
// in try_render.
bool handles(const SettingsHandle& settings, const pipeline::RenderRequest& request) {
    return draws(DevelopSettings::effective(settings), request);
}

std::expected<pipeline::Rendered, Fallback> try_render(const std::shared_ptr<const raster::RgbImage>& image,
                                                       const pipeline::SourceInfo& info, const SettingsHandle& settings,
                                                       const pipeline::RenderRequest& request,
                                                       pipeline::StageCache* stages) {
    const SettingsHandle effective = DevelopSettings::effective(settings);
    if (!enabled() || !image || !draws(effective, request)) return std::unexpected(Fallback{});
    const SettingsHandle rendition = pipeline::settings_for(effective, request);
    // The token is taken before the device is looked up and lives until the function returns, so
    // it covers the render and the clean-up after a failure.
    const auto token = exit::enter();
    if (!token) return std::unexpected(Fallback{});
    const ctx::Gpu* gpu = device();
    if (!gpu) return std::unexpected(Fallback{});
    std::shared_ptr<render::GpuStages> slot;
    // Without a StageCache the slot stays null and the driver runs uncached.
    if (stages) slot = stages->extension<render::GpuStages>();

    Outcome out = run_render(*gpu, image, info, rendition, request, slot.get());
    if (out.panicked) {
        base::log::error(TARGET, "gpu: render failed; using the CPU pipeline from now on");
        mark_broken("a GPU render panicked");
        // The driver stores its buffers in the slot before the finish step, so a render that fails
        // later may already have left an entry there. The failing paths clear it so that the next
        // render does not start from those buffers.
        if (slot) slot->clear();
        return fallback("a GPU render panicked; the GPU is not used again");
    }
    if (out.failure) {
        if (slot) slot->clear();
        std::string reason = reason_of(*out.failure, out.image, *gpu);
        base::log::warn(TARGET, "gpu: rendering on the CPU instead: " + reason);
        if (render::profiling()) std::fprintf(stderr, "  gpu fallback to the CPU: %s\n", reason.c_str());
        return fallback(std::move(reason));
    }
    if (!out.image) {
        if (slot) slot->clear();
        return fallback("GPU render: no image came back");
    }
    // An image can come back although the GPU was marked broken in the meantime; it is then
    // discarded.
    if (broken()) {
        if (slot) slot->clear();
        return fallback("device failure during the render: " + unavailable_reason().value_or(""));
    }
    return std::move(*out.image);
}

}  // namespace zorva::gpu
