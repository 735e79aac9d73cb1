/*
 * Turns a sampled image into the linear image and then into the blurred and filtered planes that
 * later steps read. linear_image applies white balance and red eye, on the device or through the
 * CPU's version, and then reduces noise on either result. prepare_planes works from that linear
 * image: log luminance comes first, since base, clarity, texture and sharpening are derived from
 * it, while the dark and chroma planes start from the linear image itself. Finished planes are
 * kept in the caller's Planes and reused while their keys match.
 */
#include "render/prep.h"

#include <bit>

#include "zorva/pipeline/local/airlight.h"
#include "zorva/pipeline/local/noise.h"
#include "zorva/pipeline/local/white_balance.h"
#include "zorva/pipeline/render.h"

namespace zorva::gpu::render {

namespace {

using ctx::Buf;
using passes::map;
using passes::word;

// The dark channel is read back one value in seven, as the CPU samples it.
constexpr std::uint32_t AIRLIGHT_STRIDE = 7;

// Cache keys compare the exact bit pattern, so any change of a sigma, however small, makes a new
// plane.
std::uint32_t bits(float sigma) { return std::bit_cast<std::uint32_t>(sigma); }

SharedBuf shared(Buf b) { return std::make_shared<const Buf>(std::move(b)); }

Buf host_linear_steps(passes::Cx& cx, const Buf& sampled, const pipeline::SourceInfo& info, const pipeline::Plan& plan,
                      Host& host) {
    const auto w = static_cast<std::uint32_t>(plan.render_width), h = static_cast<std::uint32_t>(plan.render_height);
    // A copy in either case, because lin_cpu changes the image in place and the host's sample must
    // stay as it was. The device is read back just when the host has no sample yet.
    raster::RgbImage image = host.sampled ? *host.sampled : read_image(cx, sampled, w, h);
    pipeline::lin_cpu(image, info, plan);
    return upload_image(cx.gpu(), image);
}

Buf device_linear_steps(passes::Cx& cx, const Buf& sampled, const pipeline::SourceInfo& info,
                        const pipeline::Plan& plan) {
    const std::size_t n = static_cast<std::size_t>(plan.render_width * plan.render_height);
    const auto matrix = pipeline::local::wb_matrix_for(info, *plan.settings);
    // Eleven words: a flag, nine for the matrix and a closing 1.0. Without a matrix the nine are
    // zeros, so the positions stay the same and the flag tells the kernel.
    std::vector<std::uint32_t> wb{matrix ? 1u : 0u};
    for (std::size_t i = 0; i < 9; ++i) wb.push_back(matrix ? word(matrix->m[i]) : 0u);
    wb.push_back(word(1.0f));
    Buf balanced = cx.gpu().buffer(3 * n);
    map(cx, "wb_k", n, wb, &sampled, nullptr, nullptr, balanced);
    if (plan.eyes.empty()) return balanced;
    std::vector<std::uint32_t> eyes{static_cast<std::uint32_t>(plan.render_width),
                                    static_cast<std::uint32_t>(plan.eyes.size())};
    // Nine words per eye after the two leading ones, so two eyes make 20. An eye without a
    // catchlight still sends default values for it, with its flag at 0, to keep the spacing even.
    for (const auto& e : plan.eyes) {
        const auto c = e.catchlight.value_or(pipeline::redeye::Catchlight{});
        eyes.insert(eyes.end(), {word(e.cx), word(e.cy), word(e.r), word(e.darken), e.pet ? 1u : 0u,
                                 e.catchlight ? 1u : 0u, word(c.x), word(c.y), word(c.r)});
    }
    Buf corrected = cx.gpu().buffer(3 * n);
    map(cx, "redeye_k", n, eyes, &balanced, nullptr, nullptr, corrected);
    return corrected;
}

// Replaces `image` with the result of each part that is switched on. Luminance goes first, so the
// colour part takes its chroma from the image already smoothed; with both off the image is
// untouched.
void noise_reduction(passes::Cx& cx, Buf& image, const pipeline::Plan& plan) {
    const auto w = static_cast<std::uint32_t>(plan.render_width), h = static_cast<std::uint32_t>(plan.render_height);
    const std::size_t n = std::size_t{w} * h;
    const auto nr = pipeline::local::nr_params(*plan.settings, plan.nr_scale);
    auto& gpu = cx.gpu();
    if (nr.luminance) {
        const auto& p = *nr.luminance;
        Buf l = gpu.buffer(n);
        map(cx, "log_lum_k", n, {}, &image, nullptr, nullptr, l);
        Buf f = passes::guided(cx, l, w, h, p.sigma, p.eps);
        // Puts back some of the contrast the guided filter removed: the difference between `l` and
        // `f` is blurred and returned to `f`, weighted by the contrast setting.
        if (p.contrast > 0) {
            Buf d = gpu.buffer(n);
            map(cx, "nr_diff", n, {}, nullptr, &l, &f, d);
            const Buf blurred = passes::gaussian(cx, d, w, h, 1, p.restore_sigma);
            Buf restored = gpu.buffer(n);
            const std::uint32_t contrast[] = {word(p.contrast)};
            map(cx, "nr_restore", n, contrast, nullptr, &f, &blurred, restored);
            f = std::move(restored);
        }
        Buf out = gpu.buffer(3 * n);
        const std::uint32_t k[] = {word(p.strength)};
        // Needs the luminance from both before and after filtering, so `l` must stay unchanged up
        // to here.
        map(cx, "nr_lum", n, k, &image, &l, &f, out);
        image = std::move(out);
    }
    if (nr.color) {
        const auto& p = *nr.color;
        Buf c = gpu.buffer(3 * n);
        map(cx, "chroma_k", n, {}, &image, nullptr, nullptr, c);
        const Buf blurred = passes::gaussian(cx, c, w, h, 3, p.sigma);
        Buf out = gpu.buffer(3 * n);
        const std::uint32_t t[] = {word(p.amount)};
        map(cx, "nr_col", n, t, &image, &c, &blurred, out);
        image = std::move(out);
    }
}

}  // namespace

Buf linear_image(passes::Cx& cx, const Buf& sampled, const pipeline::SourceInfo& info, const pipeline::Plan& plan,
                 Host& host) {
    Buf image = pipeline::lin_needs_cpu(*plan.settings, info) ? host_linear_steps(cx, sampled, info, plan, host)
                                                              : device_linear_steps(cx, sampled, info, plan);
    noise_reduction(cx, image, plan);
    return image;
}

// The keys cover the settings but not the linear image, so `planes` must hold planes of this same
// image; a caller with a new linear image has to pass an empty set.
Prep prepare_planes(passes::Cx& cx, const Buf& linear, const pipeline::Plan& plan, bool exact, Planes& planes) {
    using pipeline::local::plane_at;
    const auto w = static_cast<std::uint32_t>(plan.render_width), h = static_cast<std::uint32_t>(plan.render_height);
    const std::size_t n = std::size_t{w} * h;
    const auto& s = *plan.settings;
    auto& gpu = cx.gpu();
    const auto sig = pipeline::local::plane_sigmas(s, exact, plan.scale);

    Prep out;
    // Has no key, as it depends on nothing but the linear image: once made, it is reused.
    if (!planes.log_l) {
        Buf l = gpu.buffer(n);
        map(cx, "log_lum_k", n, {}, &linear, nullptr, nullptr, l);
        planes.log_l = shared(std::move(l));
    }
    out.log_l = planes.log_l;
    const Buf& log_l = *out.log_l;
    // Without a base sigma the base is the log luminance plane itself, shared and not copied, so
    // `out.base` is set either way.
    out.base = sig.base ? plane_at(planes.base, pipeline::local::base_key(s, sig.median, *sig.base),
                                   [&] { return passes::tone_base(cx, log_l, w, h, static_cast<std::uint32_t>(sig.median), *sig.base); })
                        : out.log_l;
    // The 0.8 is fixed and therefore not part of the key.
    if (sig.clarity)
        out.clarity = plane_at(planes.clarity, bits(*sig.clarity), [&] { return passes::guided_fast(cx, log_l, w, h, *sig.clarity, 0.8f); });
    if (sig.texture)
        out.texture = plane_at(planes.texture, bits(*sig.texture), [&] { return passes::gaussian(cx, log_l, w, h, 1, *sig.texture); });
    if (sig.sharpen) {
        // With equal sigmas both planes would come from the same blur of the same input, so one
        // buffer serves both.
        if (out.texture && *sig.texture == *sig.sharpen)
            out.sharpen = out.texture;
        else
            out.sharpen = plane_at(planes.sharpen, bits(*sig.sharpen), [&] { return passes::gaussian(cx, log_l, w, h, 1, *sig.sharpen); });
    }
    if (sig.dark) {
        const auto dark = plane_at(planes.dark, bits(*sig.dark), [&] {
            Buf d = gpu.buffer(n);
            map(cx, "dark_k", n, {}, &linear, nullptr, nullptr, d);
            DarkBuf made{passes::gaussian(cx, d, w, h, 1, *sig.dark), 1.0f};
            // Rounded up so that a last, partial step still counts: 20 pixels give 3 samples.
            const std::size_t count = (n + AIRLIGHT_STRIDE - 1) / AIRLIGHT_STRIDE;
            const Buf samples = gpu.buffer(count);
            const std::uint32_t stride[] = {AIRLIGHT_STRIDE};
            map(cx, "subsample", count, stride, &made.plane, nullptr, nullptr, samples);
            // Kept beside the plane in the cache, so a match on the key also saves the read back
            // from the device.
            made.airlight = pipeline::local::airlight_of(cx.read<float>(samples, count));
            return made;
        });
        // Points at the plane but shares ownership of the whole cached entry, which keeps the
        // buffer alive even if the cache drops it.
        out.dark = SharedBuf(dark, &dark->plane);
        out.airlight = dark->airlight;
    }
    if (sig.chroma)
        out.chroma = plane_at(planes.chroma, bits(*sig.chroma), [&] {
            Buf c = gpu.buffer(3 * n);
            map(cx, "chroma_k", n, {}, &linear, nullptr, nullptr, c);
            return passes::gaussian(cx, c, w, h, 3, *sig.chroma);
        });
    // Comes last so that an airlight set by the plan wins over the measured one, and is also
    // passed on when no dark plane is wanted.
    if (plan.airlight) out.airlight = *plan.airlight;
    return out;
}

}  // namespace zorva::gpu::render
