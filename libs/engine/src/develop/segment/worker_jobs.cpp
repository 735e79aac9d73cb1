// The steps of a job on the model in process: loading the model, rendering the photo, keeping
// one encoding per key with its subject hint, and the five kinds of job.

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "worker_state.h"
#include "zorva/base/log.h"
#include "zorva/engine/cmd/faces/face_detect.h"
#include "zorva/pipeline/local/color_range.h"
#include "zorva/preview/pool.h"

namespace zorva::engine::segment::worker {

namespace {

namespace zs = zorva::segment;
using develop::segmask::SegMask;

std::string since(const Context& context, std::chrono::steady_clock::time_point start) {
    return preview::pool::duration_text(context.now() - start);
}

std::uint32_t grid_of(const zs::Sam3& model) {
    return static_cast<std::uint32_t>(model.config().tracker.mask_side());
}

// Keeps three cases apart: an error text becomes a failure, no logits become an empty mask that
// counts as success, and logits become a mask of side × side.
Result from_text(const std::expected<std::optional<std::vector<float>>, std::string>& logits, std::uint32_t side) {
    if (!logits) return std::unexpected(failed(logits.error()));
    if (!*logits) return std::optional<SegMask>();
    return SegMask::from_logits(side, **logits);
}

Result from_clicks(zs::Sam3& model, zs::Encoded& encoded, std::span<const zs::tracker::Click> clicks) {
    auto s = model.segment_clicks(encoded, clicks);
    if (!s) return std::unexpected(failed(s.error().text()));
    return SegMask::from_logits(grid_of(model), s->first);
}

// Runs the model on one region of the photo. The picture's encoding stays local, so the cached
// encoding of the whole photo isn't replaced by it. Cheap checks come first, and the render comes
// before the model so that an unreadable photo costs no model load.
Result detail_pass(State& state, const Context& context, Job& job, const Prompt& prompt) {
    // Read before the render, which takes the render job out of `job` and the region with it.
    const auto region = region_of(job);
    if (!region || !has_area(*region)) return std::optional<SegMask>();
    std::optional<std::vector<zs::tracker::Click>> clicks;
    if (const auto* given = std::get_if<std::vector<Click>>(&prompt)) {
        // Clicks outside the region cost no render and no model run.
        clicks = clicks_in(*given, *region);
        if (!clicks) return std::optional<SegMask>();
    }
    auto picture = render(job);
    if (!picture) return std::unexpected(picture.error());
    auto m = model(state, context, job.model_dir);
    if (!m) return std::unexpected(m.error());
    zs::Sam3& sam = **m;
    const auto start = context.now();
    std::expected<std::optional<std::vector<float>>, std::string> logits;
    {
        Analyzing busy(context.shared);
        auto encoded = sam.encode(picture->rgb, picture->width, picture->height);
        if (!encoded) return std::unexpected(failed(encoded.error().text()));
        if (clicks) {
            auto s = sam.segment_clicks(*encoded, *clicks);
            if (!s) return std::unexpected(failed(s.error().text()));
            logits = std::optional<std::vector<float>>(std::move(s->first));
        } else {
            logits = zs::remote::text_logits(sam, *encoded, std::get<std::string>(prompt));
        }
    }
    base::log::info(WORKER_LOG, fmt::format("SAM 3 detail pass ({}×{}) in {}", picture->width, picture->height,
                                            since(context, start)));
    if (!logits) return std::unexpected(failed(logits.error()));
    if (!*logits) return std::optional<SegMask>();
    // The logits cover only the region, so the mask is built with the region's corners to place it
    // in the photo.
    return SegMask::from_logits_in(grid_of(sam), **logits, region->x0, region->y0, region->x1, region->y1);
}

}  // namespace

// Returns the loaded model or loads it. The pointer leads into `state` and holds only until the
// model there is dropped or replaced.
std::expected<zs::Sam3*, EngineError> model(State& state, const Context& context, const std::filesystem::path& folder) {
    if (state.model && state.folder == folder) return &*state.model;
    // The old model goes before the new one is loaded, so the two are never held together, and its
    // encoding goes with it. If the load fails the state stays without a model and the next job
    // tries again.
    state.model.reset();
    state.encoding.reset();
    {
        Analyzing busy(context.shared);
        const auto start = context.now();
        auto loaded = context.load(folder, context.place);
        if (!loaded) return std::unexpected(failed(loaded.error().text()));
        state.model.emplace(std::move(*loaded));
        state.folder = folder;
        base::log::info(WORKER_LOG, fmt::format("SAM 3 loaded in {}", since(context, start)));
        context.shared.loaded = true;
    }
    if (!state.model) return std::unexpected(failed("the model did not load"));
    return &*state.model;
}

// Uses up the job's render, so a second call for the same job fails with "not available".
std::expected<Picture, EngineError> render(Job& job) {
    if (!job.render) return std::unexpected(failed("the photo is not available"));
    RenderJob taken = std::move(*job.render);
    job.render.reset();
    RenderResult result = std::move(taken).run();
    if (!result.rendered) {
        // A path noted as missing matters only once the render has failed; a photo that still
        // renders is used.
        if (job.missing_path)
            return std::unexpected(failed(fmt::format(
                "This photo's file is missing (moved or deleted), so it can't be analyzed for AI masks: {}. "
                "Library ▸ Find Missing Photos can relink it.",
                *job.missing_path)));
        return std::unexpected(
            failed(fmt::format("couldn't render the photo for AI masks: {}", result.rendered.error().message)));
    }
    const raster::Rgba8Image& picture = result.rendered->image.get();
    return Picture{cmd::face_detect::render_rgb(picture), picture.width(), picture.height()};
}

// Gives the model and the encoding for the job's key, doing the render and encoding only when the
// key differs from the kept one. Both pointers lead into `state`, so they are for use within the
// current job.
std::expected<std::pair<zs::Sam3*, zs::Encoded*>, EngineError> encoded(State& state, const Context& context, Job& job) {
    auto m = model(state, context, job.model_dir);
    if (!m) return std::unexpected(m.error());
    if (state.encoding && state.encoding->key == job.key) {
        if (!state.model) return std::unexpected(failed("the model is not ready"));
        return std::pair{&*state.model, &state.encoding->encoded};
    }
    // Dropped before the work starts, so a failure further down can't leave another photo's
    // encoding or hint behind.
    state.encoding.reset();
    state.hint.reset();
    auto picture = render(job);
    if (!picture) return std::unexpected(picture.error());
    const auto hint = pipeline::local::subject_hint(picture->rgb, picture->width, picture->height);
    // Stored even when no point was found, and taken from the picture now because the pixels are
    // not kept.
    state.hint = State::Hint{hint ? std::optional<Point>(Point{(*hint)[0], (*hint)[1]}) : std::nullopt, job.key};

    Analyzing busy(context.shared);
    if (!state.model) return std::unexpected(failed("the model did not load"));
    const auto start = context.now();
    auto e = state.model->encode(picture->rgb, picture->width, picture->height);
    if (!e) return std::unexpected(failed(e.error().text()));
    // Click preparation is part of the cached state: an encoding is stored only after this
    // succeeded, so later click jobs find it ready.
    if (auto ready = state.model->prepare_clicks(*e); !ready) return std::unexpected(failed(ready.error().text()));
    base::log::info(WORKER_LOG, fmt::format("SAM 3 encoded {}×{} in {}", picture->width, picture->height,
                                            since(context, start)));
    state.encoding = State::Cached{std::move(*e), job.key};
    return std::pair{&*state.model, &state.encoding->encoded};
}

std::optional<geom::Rect> region_of(const Job& job) {
    if (!job.render || !job.render->settings) return std::nullopt;
    return job.render->settings->crop.geometry.rect;
}

// An inverted region or one with a NaN corner fails these comparisons too. Mapping clicks into a
// region divides by its sides and relies on this check.
bool has_area(const geom::Rect& region) { return region.x1 - region.x0 > 0.0 && region.y1 - region.y0 > 0.0; }

std::vector<zs::tracker::Click> model_clicks(std::span<const Click> clicks) {
    std::vector<zs::tracker::Click> out;
    out.reserve(clicks.size());
    for (const Click& c : clicks) out.push_back({static_cast<float>(c.x), static_cast<float>(c.y), c.include});
    return out;
}

// Maps clicks from photo to region coordinates and drops those outside; edges count as inside. In
// a region from x 0.2 to 0.6, a click at 0.5 becomes 0.3 / 0.4 = 0.75. Nothing is returned when no
// including click is left, even if excluding ones are.
std::optional<std::vector<zs::tracker::Click>> clicks_in(const std::vector<Click>& clicks, const geom::Rect& region) {
    std::vector<zs::tracker::Click> kept;
    bool include = false;
    for (const Click& c : clicks) {
        const double u = (c.x - region.x0) / (region.x1 - region.x0);
        const double v = (c.y - region.y0) / (region.y1 - region.y0);
        // Written as a negated test so that a NaN coordinate is skipped as well.
        if (!(u >= 0.0 && u <= 1.0 && v >= 0.0 && v <= 1.0)) continue;
        kept.push_back({static_cast<float>(u), static_cast<float>(v), c.include});
        include = include || c.include;
    }
    if (!include) return std::nullopt;
    return kept;
}

Result run_local(State& state, const Context& context, Job& job) {
    return std::visit(
        [&](auto& kind) -> Result {
            using K = std::decay_t<decltype(kind)>;
            // The detail pass branches off first because it must not go through the shared
            // encoding, whose key it doesn't have.
            if constexpr (std::is_same_v<K, Kind::DetailPass>) {
                return detail_pass(state, context, job, kind.prompt);
            } else {
                auto e = encoded(state, context, job);
                if (!e) return std::unexpected(e.error());
                auto& [sam, encoding] = *e;
                if constexpr (std::is_same_v<K, Kind::Prepare>) {
                    // The encoding made above was the whole job; an empty mask here means success.
                    return std::optional<SegMask>();
                } else if constexpr (std::is_same_v<K, Kind::Clicks>) {
                    return from_clicks(*sam, *encoding, model_clicks(kind.clicks));
                } else if constexpr (std::is_same_v<K, Kind::Text>) {
                    return from_text(zs::remote::text_logits(*sam, *encoding, kind.text), grid_of(*sam));
                } else {
                    auto found = zs::remote::text_logits(*sam, *encoding, SUBJECT_TEXT);
                    // Both a failure and a found subject end here. Only a search that worked and
                    // found nothing goes on to the click below.
                    if (!found || *found) return from_text(found, grid_of(*sam));
                    Point at = FALLBACK_SUBJECT;
                    // The hint counts only if it was taken from this very picture; otherwise the
                    // fixed fallback point is clicked.
                    if (state.hint && state.hint->key == job.key && state.hint->point) at = *state.hint->point;
                    // Travels back with the outcome, so the requester learns which point the mask
                    // came from.
                    job.point = at;
                    const zs::tracker::Click click{static_cast<float>(at.x), static_cast<float>(at.y), true};
                    return from_clicks(*sam, *encoding, {&click, 1});
                }
            }
        },
        job.kind.value);
}

}  // namespace zorva::engine::segment::worker
