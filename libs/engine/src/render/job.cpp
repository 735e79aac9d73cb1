/*
 * Carries a render from cache lookup to finished picture. The with_ methods shape a RenderJob
 * before it runs and keep its key in step where a change alters the picture. run then works under
 * a guard that turns a panic into a failed result. Inside, a cached picture or a preview cut
 * answers first; otherwise the source is loaded, developed on the GPU or CPU, fitted to the
 * display and stored. QuickJob looks for a faster answer in the caches, the embedded preview or a
 * fallback render, and releases the gate that a full render may be waiting on.
 */
#include "zorva/engine/render/job.h"

#include <bit>
#include <utility>

#include "zorva/engine/render/display.h"
#include "zorva/engine/guard.h"
#include "zorva/engine/slideshow/slide_compose.h"
#include "zorva/gpu/render.h"
#include "zorva/preview/cache.h"
#include "render/taken_picture.h"

namespace zorva::engine {

namespace {

constexpr std::uint64_t DISPLAY_MIX = 0xD6E8FEB86659FD93ULL;
constexpr std::uint64_t OVERLAY_MIX = 0x9E3779B97F4A7C15ULL;
constexpr std::string_view TASK = "the render";

// No display gives 0, which leaves a key unchanged when XORed in.
std::uint64_t display_id(const std::shared_ptr<const display::Display>& d) { return d ? d->id() * DISPLAY_MIX : 0; }

// A cached picture as a result: its pixels and their histogram.
// The cached picture itself, shared, not copied.
pipeline::Rendered from_cache(std::shared_ptr<const raster::Rgba8Image> image) {
    pipeline::Rendered out;
    out.image = raster::SharedPicture(std::move(image));
    out.histogram = raster::Histogram::of_srgb8(out.image);
    return out;
}

// Runs the job under the panic guard; a panic gives `ids` with the guard's text.
template <class Job>
RenderResult guarded(Job& job, RenderResult ids) {
    // The job is used up by the run, which is why ids had to be filled in beforehand: after a
    // panic its fields may already be moved out.
    auto outcome = guard::guarded(TASK, [&job] { return std::move(job).run_unguarded(); });
    if (outcome) return std::move(*outcome);
    ids.rendered = std::unexpected(std::move(outcome.error()));
    return ids;
}

}  // namespace

namespace job_keys {

std::uint64_t proof(const pipeline::output::Proof& p) {
    // The two warnings sit above the space's number, which has to stay below 256 to be kept apart
    // from them. A display warning with space 2 gives 514.
    const std::uint64_t bytes = std::uint64_t{p.display_warning} * 512 + std::uint64_t{p.dest_warning} * 256 +
                                static_cast<std::uint64_t>(p.space);
    // Adding 1 keeps a proof with space 0, no warnings and no profile from having key 0, which
    // would look like no proof at all.
    return ((bytes + 1) ^ std::rotl(p.profile.value_or(0), 16)) * 0xC2B2AE3D27D4EB4FULL;
}

std::uint64_t slide(const SlideCompose& s) {
    // Width and height have different multipliers, so 1920 by 1080 and 1080 by 1920 differ. The
    // different rotations keep an equal backdrop and overlays key from cancelling out.
    return (s.width() * 0x9E3779B97F4A7C15ULL ^ s.pixel_key() ^ s.height() * 0xC2B2AE3D27D4EB4FULL ^
            std::rotl(s.backdrop_key(), 29) ^ std::rotl(s.overlays_key(), 43)) *
           0xA24BAED4963EE407ULL;
}

}  // namespace job_keys

// Rounds up to one of four sizes, so that near sizes share a thumbnail: 300 gives 384, and
// whatever is above 384 gives 512.
std::uint64_t thumb_bucket(std::uint64_t size) {
    if (size <= 128) return 128;
    if (size <= 256) return 256;
    if (size <= 384) return 384;
    return 512;
}

namespace {

// The GPU's render when it takes the request and renders it; else why not, in `out`.
bool rendered_on_gpu(Reported& out, const std::shared_ptr<const raster::RgbImage>& image,
                     const pipeline::SourceInfo& info, const develop::settings::SettingsHandle& settings,
                     const pipeline::RenderRequest& options, pipeline::StageCache* stages) {
    auto gpu = gpu::try_render(image, info, settings, options, stages);
    if (!gpu) {
        // The reason stays in out while the caller goes on to fill the same out with the CPU's
        // picture.
        out.gpu_error = std::move(gpu.error().reason);
        return false;
    }
    out.rendered = std::move(*gpu);
    return true;
}

// A one-off render (an export) of `image`, the loaded source's picture at the document's
// denoise amount: the source is let go once sampled (its pixels worked on in place when the
// plain picture is the one rendered and nothing else holds it), and no histogram of an HDR
// rendition is made for a picture nobody shows.
Reported develop_once(std::shared_ptr<const raster::RgbImage> image, DecodedSource loaded,
                      const pipeline::SourceInfo& info, const develop::settings::SettingsHandle& settings,
                      const pipeline::RenderRequest& options) {
    Reported out;
    if (rendered_on_gpu(out, image, info, settings, options, nullptr)) return out;
    // Set when the picture to render is the source's own, not a denoised one. It is then held by
    // both image and loaded, and both must let go before the pixels can be taken.
    std::shared_ptr<const raster::RgbImage> plain = image == loaded.picture ? std::move(loaded.picture) : nullptr;
    loaded = DecodedSource{};  // with its denoised twin
    if (plain) {
        image.reset();
        // By now image and loaded have dropped their references, so plain is the last holder
        // unless something outside, such as the source cache, shares the picture.
        if (auto pixels = taken_picture::take(plain)) {
            out.rendered = pipeline::render_owned(std::move(*pixels), info, settings, options);
            return out;
        }
        // The pixels are still shared, so the picture goes on as a shared one.
        image = std::move(plain);
    }
    out.rendered = pipeline::render_releasing(std::move(image), info, settings, options);
    return out;
}

}  // namespace

// Develops image on the GPU if allowed and able, else on the CPU, where the stages and the cancel
// flag choose the variant. nullopt means cancelled; a failed render comes back inside rendered.
std::optional<Reported> develop_reporting(const std::shared_ptr<const raster::RgbImage>& image,
                                          const pipeline::SourceInfo& info,
                                          const develop::settings::SettingsHandle& settings,
                                          const pipeline::RenderRequest& options, pipeline::StageCache* stages,
                                          bool allow_gpu, const base::CancelFlag* cancel) {
    Reported out;
    if (!allow_gpu || !rendered_on_gpu(out, image, info, settings, options, stages)) {
        if (cancel) {
            auto rendered = pipeline::render_unless_cancelled(image, info, settings, options, stages, *cancel);
            if (!rendered) return std::nullopt;
            out.rendered = std::move(*rendered);
        } else {
            out.rendered = stages ? pipeline::render_cached(image, info, settings, options, stages)
                                  : pipeline::render(*image, info, settings, options);
        }
    }
    // The GPU path isn't given the flag, so a cancel during it is noticed here.
    if (base::is_cancelled(cancel)) return std::nullopt;
    // Whichever device rendered, the HDR histogram is the one rendition's.
    if (auto hdr = pipeline::hdr_histogram(*image, info, settings, options)) out.rendered.histogram = std::move(*hdr);
    return out;
}

RenderJob::RenderJob(const RenderJob&) = default;
RenderJob::RenderJob(RenderJob&&) noexcept = default;
RenderJob& RenderJob::operator=(const RenderJob&) = default;
RenderJob& RenderJob::operator=(RenderJob&&) noexcept = default;
RenderJob::~RenderJob() = default;

// XORing the old proof's key takes it out and XORing the new one puts it in, so turning a proof on
// and off again restores the key.
RenderJob RenderJob::with_proof(std::optional<pipeline::output::Proof> proof) && {
    const auto& old = options.proof;
    if (!old && !proof) return std::move(*this);
    if (old && proof && *old == *proof) {
        // A proofed picture must not be stored as the photo's plain one, so a job with a proof
        // loses its deferred cache, here as well as below.
        deferred_cache.reset();
        return std::move(*this);
    }
    if (old) key ^= job_keys::proof(*old);
    if (proof) {
        key ^= job_keys::proof(*proof);
        deferred_cache.reset();
    }
    // Comes after the key changes, because old refers to this very field.
    options.proof = std::move(proof);
    return std::move(*this);
}

RenderJob RenderJob::with_slide(std::shared_ptr<const SlideCompose> next) && {
    key ^= (slide ? job_keys::slide(*slide) : 0) ^ (next ? job_keys::slide(*next) : 0);
    slide = std::move(next);
    return std::move(*this);
}

// The key stays as it is, but a job with stages no longer counts as a single use in run_unguarded,
// so its source isn't let go early.
RenderJob RenderJob::with_stages(std::shared_ptr<pipeline::StageCache> next) && {
    stages = std::move(next);
    return std::move(*this);
}

// Only a job that reads its source from a file waits at the gate; see run_unguarded.
RenderJob RenderJob::with_after_quick(std::shared_ptr<const QuickGate> gate) && {
    after_quick = std::move(gate);
    return std::move(*this);
}

RenderJob RenderJob::with_display(std::shared_ptr<const display::Display> next) && {
    // Pictures kept in the memory cache, slides and deep output stay sRGB.
    if (cache || slide || options.kind != pipeline::OutputKind::Rgba8) return std::move(*this);
    // The space used for rendering and the profile used afterwards belong together: run_unguarded
    // converts only when both are set.
    options.display = next ? std::optional(next->space) : std::nullopt;
    key ^= display_id(display) ^ display_id(next);
    display = std::move(next);
    return std::move(*this);
}

// Swaps the old overlay's key for the new one's. A job that shows an overlay gives up its deferred
// cache, so the overlay doesn't end up in the stored picture.
RenderJob RenderJob::with_overlay(pipeline::visualize::Overlay next) && {
    const bool none = std::holds_alternative<pipeline::visualize::NoOverlay>(next.kind);
    if (options.overlay == next) {
        if (!none) deferred_cache.reset();
        return std::move(*this);
    }
    key ^= options.overlay.key() * OVERLAY_MIX;
    key ^= next.key() * OVERLAY_MIX;
    options.overlay = std::move(next);
    if (!none) deferred_cache.reset();
    return std::move(*this);
}

// Renders as if the chosen grading ranges were not set; the photo's own settings stay untouched,
// because the change is made on a copy.
RenderJob RenderJob::with_hidden_grading(std::uint32_t hidden) && {
    const bool s = hidden & HIDE_SHADOWS;
    const bool m = hidden & HIDE_MIDTONES;
    const bool h = hidden & HIDE_HIGHLIGHTS;
    if (!s && !m && !h) return std::move(*this);
    auto copy = std::make_shared<develop::settings::DevelopSettings>(*settings);
    if (s) copy->grading().shadows = {};
    if (m) copy->grading().midtones = {};
    if (h) copy->grading().highlights = {};
    // The mask is mixed in beside the two hashes: hiding a range that is already empty leaves the
    // hashes equal, and they cancel out. Shadows and highlights together count as 5.
    key ^= copy->hash64() ^ settings->hash64() ^ (std::uint64_t{s} + 2 * std::uint64_t{m} + 4 * std::uint64_t{h}) * DISPLAY_MIX;
    settings = std::move(copy);
    // Caches and cut stand for the photo with its full grading: they would answer with the wrong
    // picture, or be filled with one.
    cache.reset();
    deferred_cache.reset();
    cut.reset();
    return std::move(*this);
}

RenderResult RenderJob::run() && { return guarded(*this, blank()); }

// What ties a result to its request. source_key and library let PhotoSources::accept tell whether
// the loaded source still belongs to the photo.
RenderResult RenderJob::blank() const {
    RenderResult r;
    r.source_key = source_key;
    r.library = library;
    r.stamp = stamp;
    r.photo = photo;
    r.key = key;
    r.level = level;
    return r;
}

RenderResult RenderJob::failure(std::string message) const {
    RenderResult r = blank();
    r.rendered = std::unexpected(base::ErrorCause{base::ErrorKind::Internal, std::move(message)});
    return r;
}

// Closing is asked first, so a job that is both closing and cancelled gives CLOSING as its reason.
std::optional<std::string_view> RenderJob::stopped() const {
    if (base::is_cancelled(closing.get())) return CLOSING;
    if (base::is_cancelled(cancel.get())) return CANCELLED;
    return std::nullopt;
}

RenderResult RenderJob::run_unguarded() && {
    RenderResult r = blank();
    // The answer of a job told to stop; what it made so far goes with the job.
    const auto stop = [&r](std::string_view why) {
        // This moves r away, so each use of stop must return its result at once.
        r.rendered = std::unexpected(base::ErrorCause{base::ErrorKind::Cancelled, std::string(why)});
        return std::move(r);
    };

    // Looked up before the first stop check: a picture that is already there costs next to
    // nothing, so even a cancelled job returns it.
    if (cache)
        if (auto hit = cache->cache->get_at(generation, cache->key)) {
            r.rendered = from_cache(std::move(hit));
            return r;
        }
    if (cut)
        if (auto tile = cut->cut()) {
            auto shared = std::make_shared<const raster::Rgba8Image>(std::move(*tile));
            // Stored under the key the render would have used, so the next request finds it in the
            // cache.
            if (cache) cache->cache->put_at(generation, cache->key, shared);
            r.rendered = from_cache(std::move(shared));
            return r;
        }

    if (const auto why = stopped()) return stop(*why);
    // Lets the quick preview reach the file first. The wait has a limit and its outcome is
    // ignored, so a gate that isn't released delays the render but doesn't block it. The job may
    // have been stopped meanwhile, hence the second check.
    if (after_quick && std::holds_alternative<SourceRef::File>(source.value)) {
        (void)after_quick->wait_for(QUICK_GATE_LIMIT);
        if (const auto why = stopped()) return stop(*why);
    }
    auto loaded = source.load_source(cancel.get(), closing.get());
    if (!loaded) {
        // stopped tells which flag ended the load; CANCELLED covers a load that reports it with
        // neither flag set.
        if (loaded.error().kind == base::ErrorKind::Cancelled) return stop(stopped().value_or(CANCELLED));
        r.rendered = std::unexpected(std::move(loaded.error()));
        return r;
    }
    if (const auto why = stopped()) return stop(*why);

    auto image = loaded->image_for(settings->denoise_amount());
    // info is moved out here, so from now on only merged may be used.
    const pipeline::SourceInfo merged = loaded->info_or(std::move(info));
    // Only a job that shares nothing with later renders may use up its source.
    const bool once = one_off && !stages && !cache;
    std::optional<Reported> reported;
    if (once) {
        reported = develop_once(std::move(image), std::move(*loaded), merged, settings, options);
        *loaded = DecodedSource{};
    } else {
        // The GPU is allowed only for a job without a memory cache, so pictures for that cache are
        // developed on the CPU.
        reported = develop_reporting(image, merged, settings, options, stages.get(), !cache, cancel.get());
    }
    if (!reported) return stop(stopped().value_or(CANCELLED));
    if (const auto why = stopped()) return stop(*why);
    pipeline::Rendered& picture = reported->rendered;

    std::optional<raster::Rgba8Image> srgb;
    // A damaged file's picture is not kept: each showing decodes the file again and says so,
    // and a mended file shows as it is at once.
    const bool keep = !merged.damage;
    const bool deferred = options.store && deferred_cache && keep;
    if (options.display && display) {
        // Passing deferred asks for a full sRGB copy only when there is a cache to store it in;
        // otherwise a sample serves the histogram.
        auto finished = display::finish_render(picture.image.edit(), *display, deferred);
        r.displayed = display->id();
        srgb = std::move(finished.srgb);
        // An HDR histogram describes the rendition itself and isn't replaced by one made from the
        // 8-bit picture.
        if (finished.histogram && !picture.histogram.hdr) picture.histogram = std::move(*finished.histogram);
        if (const auto why = stopped()) return stop(*why);
    }
    // The cache keeps the very picture the result shows.
    if (cache && keep) cache->cache->put_at(generation, cache->key, picture.image.share());
    if (deferred) {
        if (r.displayed) {
            // Cached pictures are always sRGB: without the sRGB copy nothing is stored.
            if (srgb)
                deferred_cache->cache->put_deferred_at(generation, deferred_cache->key,
                                                       std::make_shared<const raster::Rgba8Image>(std::move(*srgb)));
        } else {
            // Not converted for a display, so the picture is still sRGB and can be shared as it
            // is.
            deferred_cache->cache->put_deferred_at(generation, deferred_cache->key, picture.image.share());
        }
    }

    r.gpu_error = std::move(reported->gpu_error);
    // The media cache already holds a plain cached source at this level.
    if (!once && !source.is_plain_cached()) r.source = std::move(*loaded);
    // Composed after the stores above, so the caches hold the photo and not the slide. The deep
    // picture would still show the photo alone, so it is dropped.
    if (slide) {
        picture.image = slide->compose(picture.image);
        picture.deep.reset();
    }
    r.rendered = std::move(picture);
    return r;
}

RenderResult QuickJob::blank() const {
    RenderResult r;
    r.stamp = stamp;
    r.photo = photo;
    r.key = key;
    return r;
}

RenderResult QuickJob::failure(std::string message) const {
    RenderResult r = blank();
    r.rendered = std::unexpected(base::ErrorCause{base::ErrorKind::Internal, std::move(message)});
    return r;
}

RenderResult QuickJob::run() && {
    return guarded(*this, blank());
}

// Tries the sources from cheapest to dearest: the candidates in order, the preview inside the
// file, then a render. quick in the result tells which one answered.
RenderResult QuickJob::run_unguarded() && {
    RenderResult r = blank();
    for (const CacheRef& candidate : candidates)
        if (auto hit = candidate.cache->get(candidate.key)) {
            r.rendered = from_cache(std::move(hit));
            r.quick = FROM_CACHE;
            return r;
        }
    if (embedded && embedded->loader)
        if (auto picture = embedded->loader->call(embedded->path, embedded->size_hint)) {
            pipeline::Rendered out;
            out.image = std::move(*picture);
            out.histogram = raster::Histogram::of_srgb8(out.image);
            r.rendered = std::move(out);
            r.quick = FROM_EMBEDDED;
            return r;
        }
    // The fallback is a render like the one waiting: no reason to hold that one back.
    gate.release();
    if (fallback) {
        // The fallback runs as a full job under its own guard. Its stamp and key are then replaced
        // by those of this job, so the result is matched to the quick request.
        RenderResult rendered = std::move(*fallback).run();
        rendered.stamp = stamp;
        rendered.key = key;
        rendered.quick = FROM_RENDER;
        return rendered;
    }
    // None of the three gave a picture; the caller gets NotFound instead of an empty one.
    r.rendered = std::unexpected(base::ErrorCause{base::ErrorKind::NotFound, std::string(NO_QUICK_PREVIEW)});
    return r;
}

}  // namespace zorva::engine
