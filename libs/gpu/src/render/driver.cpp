/*
 * Runs one render on the GPU from the plan to the finished picture. The sample feeds the linear
 * image, which feeds the planes and masks, and the finish kernel combines them into RGBA that is
 * read back, checked, overlaid and cropped. A GpuStages cache can supply the sample, linear image
 * and planes while their keys match. Failures are recorded through ctx::fail and answered with an
 * empty result, so the caller has to look up the reason. Host carries CPU-side data between the
 * steps.
 */
#include "zorva/gpu/render/driver.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <variant>

#include <fmt/format.h>

#include "hooks.h"
#include "render/prep.h"
#include "zorva/gpu/params.h"
#include "zorva/gpu/render/finish.h"
#include "zorva/gpu/render/sample.h"
#include "zorva/pipeline/finish/params.h"
#include "zorva/pipeline/masks/evaluate.h"
#include "zorva/pipeline/plan.h"
#include "zorva/pipeline/profiling.h"
#include "zorva/pipeline/render.h"
#include "zorva/pipeline/visualize.h"

namespace zorva::gpu::render {

namespace {

using ctx::Buf;
using ctx::FailureKind;
using develop::settings::DevelopSettings;
using develop::settings::Mask;
using pipeline::Plan;

constexpr std::uint64_t MIB = 1 << 20;

// Each mark hands the recorded work to the device; with profiling on it also waits for it and
// writes the stage's line.
class Marks {
public:
    explicit Marks(passes::Cx& cx) : cx_(cx), on_(profiling()), start_(std::chrono::steady_clock::now()) {}
    // Times run from the previous mark, the first from construction. Without the wait they would
    // not include the device's share of the work.
    void mark(std::string_view label) {
        cx_.submit();
        hooks::stage_done(label);
        if (!on_) return;
        cx_.gpu().wait_idle();
        const auto now = std::chrono::steady_clock::now();
        std::fprintf(stderr, "  gpu %.*s: %.1f ms\n", static_cast<int>(label.size()), label.data(),
                     std::chrono::duration<double, std::milli>(now - start_).count());
        start_ = now;
    }

private:
    passes::Cx& cx_;
    bool on_;
    std::chrono::steady_clock::time_point start_;
};

// The sample: the cached one, the device's, or the CPU's (sources over the storage limit and
// warps that need double precision) uploaded.
SharedBuf sampled_image(passes::Cx& cx, const pipeline::Shared<raster::RgbImage>& source, const Plan& plan,
                        GpuStages* stages, Host& host) {
    const auto& gpu = cx.gpu();
    const auto w = static_cast<std::uint32_t>(plan.render_width), h = static_cast<std::uint32_t>(plan.render_height);
    const std::uint64_t pixels = std::uint64_t{source->width()} * source->height();
    const bool on_cpu = pixels * 12 > gpu.storage_limit() || (plan.frame.warp && plan.frame.warp->needs_f64());
    if (!on_cpu) {
        // Without stages the upload serves this render alone. Sources above SLOT_SOURCE_PIXELS use
        // the shared copy, smaller ones the copy kept in the stage cache.
        SharedBuf src;
        if (!stages)
            src = std::make_shared<const Buf>(upload_image(gpu, *source));
        else if (pixels > SLOT_SOURCE_PIXELS)
            src = shared_source_copy(gpu, source);
        else
            src = stages->source_copy(gpu, source);
        const auto sw = static_cast<std::uint32_t>(source->width()), sh = static_cast<std::uint32_t>(source->height());
        if (auto out = sample(cx, *src, sw, sh, plan.frame, w, h)) return std::make_shared<const Buf>(std::move(*out));
    }
    // Also reached when sample() returns nothing. The CPU image stays in host for later steps.
    auto cpu = std::make_shared<const raster::RgbImage>(plan.frame.sample(*source, w, h));
    host.sampled = cpu;
    return std::make_shared<const Buf>(upload_image(gpu, *cpu));
}

// The masks with planes, in plane order.
std::vector<const Mask*> shown_masks(const DevelopSettings& s) {
    std::vector<const Mask*> out;
    for (const Mask& m : s.masks)
        if (m.visible && !m.components.empty()) out.push_back(&m);
    return out;
}

// What the overlay reads of the masks, taken before the read-back.
struct OverlayPrep {
    const Mask* single = nullptr;
    std::optional<Buf> single_plane;  // its plane copied on the device
    std::vector<raster::Plane> all;
};

// Plane k starts at element k * n: with n = 1000 the third mask covers 2000 to 2999. For a single
// mask the plane is only copied on the device and read later; AllMasks is read back at once. If
// the chosen mask has no plane, single is set without single_plane, and render evaluates it on the
// CPU.
OverlayPrep prepare_overlay(passes::Cx& cx, const pipeline::RenderRequest& options, const Plan& plan,
                            const MaskPlanes& masks, std::uint32_t w, std::uint32_t h) {
    OverlayPrep o;
    const std::size_t n = std::size_t{w} * h;
    const auto& s = *plan.settings;
    const auto shown = shown_masks(s);
    if (std::holds_alternative<pipeline::visualize::SingleMask>(options.overlay.kind)) {
        o.single = options.overlay.mask(s);
        if (o.single && masks.planes)
            for (std::size_t k = 0; k < shown.size(); ++k)
                if (shown[k] == o.single) o.single_plane = cx.copy_from(*masks.planes, k * n, n);
    } else if (std::holds_alternative<pipeline::visualize::AllMasks>(options.overlay.kind) && masks.planes) {
        const auto v = cx.read<float>(*masks.planes, shown.size() * n);
        for (std::size_t k = 0; k < shown.size(); ++k) {
            raster::PixelVec<float> plane(n);
            std::copy_n(v.begin() + static_cast<std::ptrdiff_t>(k * n), n, plane.begin());
            o.all.emplace_back(w, h, std::move(plane));
        }
    }
    return o;
}

// Bin 0 must hold the whole count in all three channels; one brighter value in one channel makes
// this false.
bool entirely_black(const raster::Histogram& hist) {
    return hist.r[0] == hist.total && hist.g[0] == hist.total && hist.b[0] == hist.total;
}

}  // namespace

// Texture and sharpen share one binding. Two different planes are joined in a buffer of 2n,
// texture first and sharpen from n on, with sharp_off giving that start. If both are the same
// buffer, or only one exists, it is bound as it is and sharp_off is left alone. Chroma is flagged
// only when there are masks.
Binding bind_planes(passes::Cx& cx, const Prep& prep, std::size_t n, bool masks) {
    Binding b;
    b.planes.clarity = prep.clarity != nullptr;
    b.planes.texture = prep.texture != nullptr;
    b.planes.dark = prep.dark != nullptr;
    b.planes.chroma = prep.chroma != nullptr && masks;
    b.planes.has_sharp = prep.sharpen != nullptr;
    if (prep.texture && prep.sharpen && prep.texture != prep.sharpen) {
        b.joined = cx.zeroed(2 * n);
        cx.copy_into(*prep.texture, *b.joined, 0);
        cx.copy_into(*prep.sharpen, *b.joined, n);
        b.texture = &*b.joined;
        b.planes.sharp_off = static_cast<std::uint32_t>(n);
    } else if (prep.texture || prep.sharpen) {
        b.texture = prep.texture ? prep.texture.get() : prep.sharpen.get();
    }
    return b;
}

bool profiling() { return pipeline::profiling(); }

std::optional<pipeline::Rendered> render(const ctx::Gpu& gpu, const pipeline::Shared<raster::RgbImage>& source,
                                         const pipeline::SourceInfo& info,
                                         const develop::settings::SettingsHandle& settings,
                                         const pipeline::RenderRequest& options, GpuStages* stages) {
    // 1-3. Timer, plan and size.
    passes::Cx cx(gpu);
    Marks marks(cx);
    const Plan plan = pipeline::plan(*source, info, settings, options);
    const DevelopSettings& s = *plan.settings;
    const auto w = static_cast<std::uint32_t>(plan.render_width), h = static_cast<std::uint32_t>(plan.render_height);
    const std::size_t n = std::size_t{w} * h;
    const std::uint64_t need = std::uint64_t{plan.render_width} * plan.render_height * 12;
    if (need > gpu.storage_limit()) {
        // The need is rounded up and the limit down, so the message never shows two equal figures:
        // 6000×4000 needs 288,000,000 bytes, shown as 275 MiB.
        ctx::fail(FailureKind::TooLarge,
                  fmt::format("{}×{} needs {} MiB buffers, over the device's {} MiB storage-buffer limit", plan.render_width,
                              plan.render_height, (need + MIB - 1) / MIB, gpu.storage_limit() / MIB));
        return std::nullopt;
    }

    // 4-6. Lookup and sample.
    std::optional<Entry> hit;
    if (stages) hit = stages->lookup(source, plan.sample_key);
    marks.mark("plan");
    Host host;
    const SharedBuf sampled = hit ? hit->sampled : sampled_image(cx, source, plan, stages, host);
    marks.mark("sample");

    // 7-8. Linear steps and noise reduction.
    SharedBuf linear;
    // The entry is looked up by sample key alone, so its linear image and planes may belong to
    // another nr_key; both are compared before reuse.
    if (hit && hit->linear && hit->nr_key == plan.nr_key)
        linear = hit->linear;
    else
        linear = std::make_shared<const Buf>(linear_image(cx, *sampled, info, plan, host));
    marks.mark("wb/nr");

    // 9-10. Planes, then the store.
    Planes planes;
    if (hit && hit->planes.key == plan.nr_key) planes = hit->planes;
    // Set on a miss as well as a hit, because planes goes into the store below and is matched by
    // this key next time.
    planes.key = plan.nr_key;
    // Drops the entry's references; what is reused is already held by the local handles.
    hit.reset();
    const Prep prep = prepare_planes(cx, *linear, plan, options.exact, planes);
    marks.mark("planes");
    if (stages) stages->store(Entry{planes, source, sampled, plan.sample_key, plan.nr_key, linear});

    // 11. Masks.
    const MaskPlanes masks = render::masks(cx, *linear, *prep.log_l, prep.chroma.get(), plan, host);
    marks.mark("masks");

    // 12. Finish.
    pipeline::finish::FinishParams fp = pipeline::finish::FinishParams::make(
        s, plan, info, w, h, options.space, plan.scale, prep.airlight, options.luts.get());
    // The kernel has no 3D LUT step.
    if (fp.lut) return std::nullopt;
    if (options.display) fp.for_display(*options.display, options.proof);
    const Binding bound = bind_planes(cx, prep, n, masks.planes.has_value());
    const auto block = params::finish_block(fp, masks.terms, bound.planes);
    if (!block) {
        ctx::fail(FailureKind::Suspect, block.error().message);
        return std::nullopt;
    }
    const FinishInputs in{linear.get(),        prep.log_l.get(), prep.base.get(),
                          prep.clarity.get(),  bound.texture,    prep.dark.get(),
                          masks.planes ? &*masks.planes : nullptr};
    const Buf out = finish(cx, *block, in, band_rows(w));

    // 13-14. Overlay planes, read-back.
    OverlayPrep overlay = prepare_overlay(cx, options, plan, masks, w, h);
    const auto px = cx.read<ctx::Rgba8>(out, n);
    marks.mark("finish + readback");

    // 15-18. Checks and histogram.
    if (ctx::failed()) return std::nullopt;
    std::size_t unwritten = 0;
    // Alpha 255 marks a written pixel. Missing pixels count too: n = 1000 with 990 returned, 5 of
    // them unmarked, reports 15. The min keeps the subtraction from wrapping if more than n came
    // back.
    for (const auto& p : px) unwritten += p[3] != 255;
    if (unwritten > 0 || px.size() != n) {
        ctx::fail(FailureKind::Fatal, fmt::format("the GPU returned an incomplete image ({} of {} pixels unwritten)",
                                                  unwritten + (n - std::min(n, px.size())), n));
        return std::nullopt;
    }
    raster::PixelVec<raster::Rgba8> pixels(n);
    // The size check above guarantees that px holds these n * 4 bytes.
    std::memcpy(pixels.data(), px.data(), n * 4);
    raster::Rgba8Image picture(w, h, std::move(pixels));
    // Taken before the overlay is drawn, so overlay colours do not enter the histogram.
    raster::Histogram histogram = pipeline::histogram_of(picture, plan.inner);
    marks.mark("histogram");
    // A black picture can be correct, so this is Suspect and not Fatal: the CPU draws this request
    // and the GPU stays in use. Pictures below BLACK_CHECK_PIXELS are not checked.
    if (std::uint64_t{n} >= BLACK_CHECK_PIXELS && entirely_black(histogram)) {
        ctx::fail(FailureKind::Suspect, "the GPU result is entirely black; rendering it on the CPU to be sure");
        return std::nullopt;
    }

    // 19. Overlay, window.
    if (!std::holds_alternative<pipeline::visualize::NoOverlay>(options.overlay.kind)) {
        std::optional<raster::Plane> matte;
        if (overlay.single_plane) {
            const auto v = cx.read<float>(*overlay.single_plane, n);
            matte.emplace(w, h, raster::PixelVec<float>(v.begin(), v.end()));
        } else if (overlay.single) {
            // evaluate_one dereferences host.image and host.log_l, so fill_host has to run first.
            fill_host(cx, *linear, *prep.log_l, w, h, host);
            matte = pipeline::masks::evaluate_one(*overlay.single, plan.frame, w, h, *host.image, *host.log_l,
                                                  plan.mattes.get(), static_cast<float>(s.light.exposure));
        }
        // Checked again because the overlay step does its own read-back, and a matte from a failed
        // read must not be drawn.
        if (ctx::failed()) return std::nullopt;
        pipeline::visualize::apply(picture, options.overlay, plan, matte ? &*matte : nullptr, overlay.all);
    }
    // The crop comes last because the matte and mask planes are w × h and have to line up with the
    // uncropped picture.
    if (plan.inner) picture = std::move(picture).into_crop(plan.inner->x, plan.inner->y, plan.inner->width, plan.inner->height);
    return pipeline::Rendered{std::move(histogram), std::nullopt, raster::SharedPicture(std::move(picture))};
}

}  // namespace zorva::gpu::render
