#include "zorva/pipeline/render.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cmath>
#include <string_view>
#include <variant>
#include <vector>

#include "zorva/base/parallel.h"
#include "zorva/pipeline/finish/finish.h"
#include "zorva/pipeline/local/noise.h"
#include "zorva/pipeline/local/prepare.h"
#include "zorva/pipeline/local/white_balance.h"
#include "zorva/pipeline/local_tone.h"
#include "zorva/pipeline/masks/evaluate.h"
#include "zorva/pipeline/optics/defringe.h"
#include "zorva/pipeline/plan.h"
#include "zorva/pipeline/profiling.h"
#include "zorva/pipeline/redeye.h"
#include "zorva/pipeline/source.h"
#include "zorva/pipeline/spots.h"
#include "zorva/pipeline/visualize.h"
#include "zorva/raster/par_rows.h"

namespace zorva::pipeline {

namespace {

using develop::settings::DevelopSettings;
using develop::settings::SettingsHandle;
using raster::Histogram;
using raster::RgbImage;

// The driver's stage lines: each gives the time and the large buffers since the previous one.
class Stopwatch {
public:
    Stopwatch() : start_(std::chrono::steady_clock::now()) {
        if (profiling()) memory_.emplace();
    }
    void lap(std::string_view label) {
        if (!memory_) return;
        const auto now = std::chrono::steady_clock::now();
        print_step("  ", label, std::chrono::duration<double, std::milli>(now - start_).count(), memory_->restart());
        start_ = now;
    }

private:
    std::chrono::steady_clock::time_point start_;
    std::optional<StepMemory> memory_;
};

// A private copy of a stage image made by rows on the pool: its fresh pages are faulted in by
// many threads rather than one, and a render told to stop leaves it within a row's time.
RgbImage working_copy(const RgbImage& from) {
    raster::PixelVec<raster::Rgb> data(from.pixels().size());  // every pixel is written below
    const raster::Rgb* in = from.pixels().data();
    const std::size_t width = from.width();
    raster::par_rows(std::span<raster::Rgb>(data), width, [&](std::size_t y, std::span<raster::Rgb> row) {
        std::copy_n(in + y * width, row.size(), row.data());
    });
    return RgbImage(from.width(), from.height(), std::move(data));
}

bool local_tone_applies(const DevelopSettings& settings, const SourceInfo& source) {
    return source.local_tone && source.raw && settings.profile.camera_local_tone;
}

// The linear steps after white balance.
void lin_after_balance(RgbImage& image, const Plan& plan) {
    const DevelopSettings& s = *plan.settings;
    optics::defringe(image, s, plan.scale / 4000.0);
    spots::apply(image, s.spots, plan, plan.scale);
    if (!plan.eyes.empty()) redeye::apply(image, plan.eyes);
}

// lin_cpu of a private copy of `from` (a sample the cache keeps). Without local tone (which
// comes first) the copy is made white-balanced, in one pass instead of a copy and a pass over it.
RgbImage linear_copy(const RgbImage& from, const SourceInfo& source, const Plan& plan) {
    const DevelopSettings& s = *plan.settings;
    if (local_tone_applies(s, source)) {
        RgbImage work = working_copy(from);
        lin_cpu(work, source, plan);
        return work;
    }
    RgbImage work = local::wb_gained(from, local::wb_matrix_for(source, s), 1.0f);
    lin_after_balance(work, plan);
    return work;
}

// The alpha of one mask for an overlay: the prepared one, else evaluated at the render size.
std::optional<raster::Plane> overlay_alpha(const develop::settings::Mask& mask, const Prepared& prepared,
                                           const Plan& plan, const DevelopSettings& settings) {
    if (mask.components.empty()) return std::nullopt;
    for (const auto& e : prepared.masks)
        if (e.id == mask.id) return e.alpha;
    return masks::evaluate_one(mask, plan.frame, static_cast<std::uint32_t>(plan.render_width),
                               static_cast<std::uint32_t>(plan.render_height), *prepared.image, *prepared.log_l,
                               plan.mattes.get(), static_cast<float>(settings.light.exposure));
}

void draw_overlay(raster::Rgba8Image& picture, const visualize::Overlay& overlay, const Plan& plan,
                  const Prepared& prepared, const DevelopSettings& settings) {
    std::optional<raster::Plane> alpha;
    std::vector<raster::Plane> alphas;
    if (std::holds_alternative<visualize::SingleMask>(overlay.kind)) {
        const auto id = std::get<visualize::SingleMask>(overlay.kind).id;
        for (const auto& m : settings.masks)
            if (m.id == id) {
                alpha = overlay_alpha(m, prepared, plan, settings);
                break;
            }
    } else if (std::holds_alternative<visualize::AllMasks>(overlay.kind)) {
        for (const auto& m : settings.masks)
            if (m.visible)
                if (auto a = overlay_alpha(m, prepared, plan, settings)) alphas.push_back(std::move(*a));
    }
    visualize::apply(picture, overlay, plan, alpha ? &*alpha : nullptr, alphas);
}

// The HDR range view over the picture: the same request rendered as HDR floats.
// False when cancelled.
bool draw_hdr_range(raster::Rgba8Image& picture, const RgbImage& image, const SourceInfo& source,
                    const SettingsHandle& effective, const RenderRequest& request, const base::CancelFlag* cancel);

// Whether sampling gives the source's pixels as they are.
bool samples_as_is(const Plan& p, const RgbImage& image) {
    if (image.empty() || p.frame.orient != geom::Orientation::Normal) return false;
    const auto sp = p.frame.sample_plan(static_cast<std::uint32_t>(image.width()), static_cast<std::uint32_t>(image.height()),
                                        static_cast<std::uint32_t>(p.render_width),
                                        static_cast<std::uint32_t>(p.render_height));
    return sp.mode == geometry::SampleMode::Identity && !sp.resize;
}

// What a render may let go of or take over: the caller's reference to the image, or the image
// itself (`owned`, which is `image`).
struct Giving {
    Shared<RgbImage>* release = nullptr;
    RgbImage* owned = nullptr;
};

// What the lookup and the sampling leave: the cache's entry when it had one; the render's own
// sample, worked on in place by a render that stores nothing (no copy of a full-size image), or
// the shared one the cache keeps; whether the sample was made white-balanced.
struct SampleStage {
    std::optional<CacheEntry> hit;
    std::optional<RgbImage> own;
    Shared<RgbImage> sampled;
    bool balanced = false;
};

// `cache` only when the render uses it.
SampleStage sample_stage(const Plan& p, const RgbImage& image, const Shared<RgbImage>* shared, const SourceInfo& source,
                         StageCache* cache, bool let_go, const Giving& given) {
    const DevelopSettings& s = *p.settings;
    const auto width = static_cast<std::uint32_t>(p.render_width);
    const auto height = static_cast<std::uint32_t>(p.render_height);
    SampleStage out;
    if (cache) out.hit = cache->lookup(p.sample_key, *shared);
    if (out.hit) out.sampled = out.hit->sampled;
    else if (cache) out.sampled = std::make_shared<const RgbImage>(p.frame.sample(image, width, height));
    else if (given.owned && let_go && samples_as_is(p, image)) out.own = std::move(*given.owned);
    else if (!local_tone_applies(s, source)) {
        // Without local tone (which comes first), white balance is the first linear step:
        // the sample balances its rows as it makes them (a sample of the source as it is is
        // then no copy left to balance in a pass of its own).
        out.own = p.frame.sample(image, width, height, local::WbGainRows(local::wb_matrix_for(source, s), 1.0f));
        out.balanced = true;
    } else {
        out.own = p.frame.sample(image, width, height);
    }
    return out;
}

// The stages. With `cancel`, none once it is seen set between stages; a loop it stops throws
// base::Cancelled (render_impl opens the scope). What `given` holds is dropped once the frame
// is sampled (or, owned, becomes the working image) when nothing later reads the image.
std::optional<Rendered> render_stages(bool cached, const RgbImage& image, const Shared<RgbImage>* shared,
                                      const SourceInfo& source, const SettingsHandle& settings,
                                      const RenderRequest& request, StageCache* cache, Giving given,
                                      const base::CancelFlag* cancel) {
    const auto cancelled = [cancel] { return base::is_cancelled(cancel); };
    // 1-3. Settings and plan.
    const SettingsHandle effective = DevelopSettings::effective(settings);
    const SettingsHandle rendition = settings_for(effective, request);
    Stopwatch watch;
    const Plan p = plan(image, source, rendition, request);
    const DevelopSettings& s = *p.settings;
    const bool use_cache = cached && cache && shared;
    if (cancelled()) return std::nullopt;

    // 4-5. Lookup and sample.
    // Only the HDR range overlay reads the image again (at the end); `image` is not used
    // after this otherwise.
    const bool let_go = !use_cache && std::holds_alternative<visualize::NoOverlay>(request.overlay.kind);
    auto [hit, own, sampled, balanced] = sample_stage(p, image, shared, source, use_cache ? cache : nullptr, let_go, given);
    watch.lap("sample");
    if (cancelled()) return std::nullopt;
    if (let_go && given.release) given.release->reset();
    if (let_go && given.owned) *given.owned = RgbImage{};

    // 6. White balance, spots and noise reduction.
    Shared<RgbImage> nr;
    // The noise-reduced image when nothing keeps it: the deep finish may then spend it.
    std::shared_ptr<RgbImage> spendable;
    if (hit && hit->nr && hit->nr_key == p.nr_key) {
        nr = hit->nr;
    } else {
        RgbImage work = own ? std::move(*own) : linear_copy(*sampled, source, p);
        if (own && balanced) lin_after_balance(work, p);
        else if (own) lin_cpu(work, source, p);
        const local::NrParams nrp = local::nr_params(s, p.nr_scale);
        local::apply_nr(work, nrp.luminance, nrp.color);
        auto made = std::make_shared<RgbImage>(std::move(work));
        if (!use_cache) spendable = made;
        nr = std::move(made);
    }
    watch.lap("wb/spots/nr");
    if (cancelled()) return std::nullopt;

    // 7-8. Planes and prepare.
    local::Planes planes;
    if (hit && hit->planes.nr_key == p.nr_key) {
        planes = hit->planes;
    } else if (hit && !request.exact && hit->planes.linear_key == p.linear_key) {
        planes = local::Planes::for_other_nr(hit->planes);
    }
    // Stamped with this render's keys: prepare fills them for this noise-reduced image (the
    // planes kept through another noise reduction included).
    planes.nr_key = p.nr_key;
    planes.linear_key = p.linear_key;
    // A 16-bit render that spends its image makes what it can of the planes as it finishes.
    const bool finish_makes = spendable && request.kind == OutputKind::Deep16;
    Prepared prepared = local::prepare(nr, s, p, request.exact, planes, p.mattes.get(), p.scale, finish_makes);
    if (p.airlight) prepared.airlight = *p.airlight;
    watch.lap("prepare");
    // A stage is kept only once whole, and never for a render that was told to stop.
    if (cancelled()) return std::nullopt;

    // 9. Store.
    if (use_cache) cache->store(CacheEntry{planes, *shared, sampled, p.sample_key, p.nr_key, nr});

    // 10. Deep kinds.
    if (request.kind != OutputKind::Rgba8) {
        // Nothing below reads the stages: they go before the 8-bit copy is made (those the cache
        // keeps stay with it), so a full-size render never holds both.
        planes = local::Planes{};
        output::DeepImage deep =
            spendable ? finish::finish_deep_spending(std::move(prepared), *spendable, s, p, source, request.space,
                                                     request.kind, request.proof, request.luts.get())
                      : finish::finish_deep(prepared, s, p, source, request.space, request.kind, request.proof,
                                            request.luts.get());
        prepared = Prepared{};
        spendable.reset();
        nr.reset();
        sampled.reset();
        own.reset();
        raster::Rgba8Image picture = request.picture ? deep.to_rgba8() : raster::Rgba8Image{};
        Histogram histogram = request.picture ? Histogram::of_srgb8(picture) : deep.histogram();
        watch.lap("finish (deep)");
        if (cancelled()) return std::nullopt;
        return Rendered{std::move(histogram), std::move(deep), std::move(picture)};
    }

    // 11-13. Display finish, histogram, overlay.
    raster::Rgba8Image picture = finish::finish(prepared, s, p, source, request.space, request.display, request.proof,
                                                  request.luts.get());
    watch.lap("finish");
    if (cancelled()) return std::nullopt;
    Histogram histogram = histogram_of(picture, p.inner);
    watch.lap("histogram");
    if (!std::holds_alternative<visualize::NoOverlay>(request.overlay.kind))
        draw_overlay(picture, request.overlay, p, prepared, s);
    if (p.inner) picture = std::move(picture).into_crop(p.inner->x, p.inner->y, p.inner->width, p.inner->height);

    // 14. HDR range overlay.
    if (std::holds_alternative<visualize::HdrRange>(request.overlay.kind) && effective && effective->hdr().enabled) {
        if (!draw_hdr_range(picture, image, source, effective, request, cancel)) return std::nullopt;
        watch.lap("visualize hdr");
    }
    return Rendered{std::move(histogram), std::nullopt, std::move(picture)};
}

// The stages; with `cancel`, under its scope, none once it stopped them. Without one, always a
// picture.
std::optional<Rendered> render_impl(bool cached, const RgbImage& image, const Shared<RgbImage>* shared,
                                    const SourceInfo& source, const SettingsHandle& settings,
                                    const RenderRequest& request, StageCache* cache, Giving given = {},
                                    const base::CancelFlag* cancel = nullptr) {
    if (!cancel) return render_stages(cached, image, shared, source, settings, request, cache, given, nullptr);
    const base::CancelScope scope(cancel);
    try {
        return render_stages(cached, image, shared, source, settings, request, cache, given, cancel);
    } catch (const base::Cancelled&) {
        return std::nullopt;
    }
}

bool draw_hdr_range(raster::Rgba8Image& picture, const RgbImage& image, const SourceInfo& source,
                    const SettingsHandle& effective, const RenderRequest& request, const base::CancelFlag* cancel) {
    RenderRequest hdr = request;
    hdr.overlay = visualize::Overlay{};
    hdr.kind = OutputKind::DeepHdr;
    hdr.proof.reset();
    const std::optional<Rendered> r = render_impl(false, image, nullptr, source, effective, hdr, nullptr, {}, cancel);
    if (!r) return false;
    if (!r->deep || r->deep->width != picture.width() || r->deep->height != picture.height()) return true;
    const auto* floats = std::get_if<output::SampleBuffer<float>>(&r->deep->samples);
    if (!floats) return true;
    const std::array<float, 3> luma = request.space == output::OutputSpace::Srgb
                                          ? std::array<float, 3>{0.2126f, 0.7152f, 0.0722f}
                                          : output::luma(request.space);
    visualize::hdr_range(picture, *floats, luma);
    return true;
}

}  // namespace

Histogram histogram_of(const raster::Rgba8Image& picture, const std::optional<PixelWindow>& inner) {
    if (!inner) return Histogram::of_srgb8(picture);
    return Histogram::of_srgb8(picture.crop(inner->x, inner->y, inner->width, inner->height));
}

Rendered render(const RgbImage& image, const SourceInfo& source, const SettingsHandle& settings,
                const RenderRequest& request) {
    return *render_impl(false, image, nullptr, source, settings, request, nullptr);
}

Rendered render_releasing(Shared<RgbImage> image, const SourceInfo& source, const SettingsHandle& settings,
                          const RenderRequest& request) {
    if (!image) return *render_impl(false, RgbImage{}, nullptr, source, settings, request, nullptr);
    const RgbImage& pixels = *image;
    return *render_impl(false, pixels, nullptr, source, settings, request, nullptr, Giving{.release = &image});
}

Rendered render_owned(RgbImage image, const SourceInfo& source, const SettingsHandle& settings,
                      const RenderRequest& request) {
    return *render_impl(false, image, nullptr, source, settings, request, nullptr, Giving{.owned = &image});
}

Rendered render_cached(const Shared<RgbImage>& image, const SourceInfo& source, const SettingsHandle& settings,
                       const RenderRequest& request, StageCache* cache) {
    return *render_impl(true, *image, &image, source, settings, request, cache);
}

std::optional<Rendered> render_unless_cancelled(const Shared<RgbImage>& image, const SourceInfo& source,
                                                const SettingsHandle& settings, const RenderRequest& request,
                                                StageCache* cache, const base::CancelFlag& cancel) {
    return render_impl(cache != nullptr, *image, &image, source, settings, request, cache, {}, &cancel);
}

SettingsHandle settings_for(const SettingsHandle& settings, const RenderRequest& request) {
    if (request.kind == OutputKind::DeepHdr) return settings;
    return DevelopSettings::sdr_rendition(settings);
}

std::optional<Histogram> hdr_histogram(const RgbImage& image, const SourceInfo& source, const SettingsHandle& settings,
                                       const RenderRequest& request) {
    if (!settings || !settings->hdr().enabled || request.kind != OutputKind::Rgba8 || request.window || request.proof ||
        !request.exact)
        return std::nullopt;
    RenderRequest r;
    r.exact = true;
    r.crop = request.crop;
    r.space = request.space;
    r.kind = OutputKind::DeepHdr;
    r.luts = request.luts;
    const double s = std::min(384.0 / static_cast<double>(std::max({request.width, request.height, std::uint64_t{1}})), 1.0);
    const auto side = [s](std::uint64_t v) {
        return std::max<std::uint64_t>(static_cast<std::uint64_t>(std::round(static_cast<double>(v) * s)), 1);
    };
    r.width = side(request.width);
    r.height = side(request.height);
    const Rendered out = render(image, source, settings, r);
    if (!out.deep) return std::nullopt;
    const auto* floats = std::get_if<output::SampleBuffer<float>>(&out.deep->samples);
    if (!floats) return std::nullopt;
    const std::span<const raster::Rgb> pixels(reinterpret_cast<const raster::Rgb*>(floats->data()), floats->size() / 3);
    return Histogram::of_hdr(pixels, 5.0f);
}

bool lin_needs_cpu(const DevelopSettings& settings, const SourceInfo& source) {
    const bool defringe = settings.section_enabled("optics") && settings.optics().defringes();
    return defringe || !settings.spots.empty() || local_tone_applies(settings, source);
}

void lin_cpu(RgbImage& image, const SourceInfo& source, const Plan& plan) {
    local_tone::apply(image, source, plan);
    local::wb_gain(image, local::wb_matrix_for(source, *plan.settings), 1.0f);
    lin_after_balance(image, plan);
}

}  // namespace zorva::pipeline
