/*
 * Turns decoded grey, RGB or CMYK samples into a linear RGB image and names the colour space that
 * image is in. resolve_colour tries numbered rules in order and takes the first that fits;
 * linear_plan holds the ones that need nothing beyond a curve per channel, and the ICC engine
 * covers profiles that curves cannot express. Pixel loops run through per_pixel, which steps over
 * the interleaved samples and splits the rows across threads. A profile that cannot be used leads
 * to an assumed space, marked as such in its origin, not to an error.
 */
#include "resolve.h"

#include "samples.h"
#include "zorva/codecs/exif.h"
#include "zorva/codecs/icc_convert.h"
#include "zorva/raster/par_rows.h"

namespace zorva::codecs::convert {

namespace {

using raster::Rgb;
using space::NamedSpace;
using space::SourceSpace;
using space::SpaceOrigin;
using space::Trc;

// Runs px(first sample of pixel) for every pixel, rows in parallel. Pixels the buffer does
// not cover (callers validate first) come out black.
template <class T, class Px>
raster::Image<Rgb> per_pixel(const Raw& raw, std::size_t channels, const std::vector<T>& s, Px&& px) {
    const std::size_t w = raw.width, h = raw.height;
    const auto n = raster::checked_pixel_count(w, h);
    // An image size that cannot be counted is thrown, not returned, so the callers in this file
    // can throw too.
    if (!n) throw raster::RasterFailure(n.error());
    // Whole pixels only: 2999 samples at 3 channels cover 999 pixels, and the thousandth comes out
    // black. Zero channels cover nothing, which also avoids the division.
    const std::size_t covered = channels == 0 ? 0 : s.size() / channels;
    raster::PixelVec<Rgb> out(*n);  // every pixel is written by its row
    raster::par_rows(std::span<Rgb>(out), w, [&](std::size_t y, std::span<Rgb> row) {
        const std::size_t first = y * w;
        for (std::size_t x = 0; x < row.size(); ++x) {
            row[x] = first + x < covered ? px(s.data() + (first + x) * channels) : Rgb{0, 0, 0};
        }
    });
    return raster::Image<Rgb>(w, h, std::move(out));
}

bool all_equal(const std::array<Trc, 3>& c) { return c[0] == c[1] && c[1] == c[2]; }

// Used for pixels the ICC engine has converted: they are linear already, so the space must not
// carry curves.
SourceSpace without_curves(SourceSpace s) {
    s.trc.reset();
    return s;
}

}  // namespace

// The distance in samples from one pixel to the next, so CMYK with alpha gives 5.
std::size_t Raw::channels() const noexcept {
    const std::size_t colour = layout == SampleLayout::Grey ? 1 : layout == SampleLayout::Rgb ? 3 : 4;
    return colour + (alpha ? 1 : 0);
}

Lut8 lut8(const std::array<Trc, 3>& c) { return {c[0].lut8(), c[1].lut8(), c[2].lut8()}; }

// Applies one curve per channel, choosing the method by sample type: tables for 8 and 16 bits,
// direct evaluation for floats. Alpha is stepped over through channels and not read. Layouts other
// than grey need at least 3 channels, because p[0] to p[2] are read; resolve_colour deals with
// CMYK before it gets here.
raster::Image<Rgb> linearize(const Raw& raw, std::size_t channels, const std::array<Trc, 3>& c) {
    const bool grey = raw.layout == SampleLayout::Grey;
    return std::visit(
        [&](const auto& s) -> raster::Image<Rgb> {
            using T = typename std::decay_t<decltype(s)>::value_type;
            if constexpr (std::is_same_v<T, std::uint8_t>) {
                const Lut8 t = lut8(c);
                if (grey) return per_pixel(raw, channels, s, [&](const T* p) { return grey8(t, p); });
                return per_pixel(raw, channels, s, [&](const T* p) { return rgb8(t, p); });
            } else if constexpr (std::is_same_v<T, std::uint16_t>) {
                // A 16-bit table is indexed by the raw sample, which makes it large, so one is
                // shared when the three curves agree. Grey takes the middle curve, the same choice
                // linear_plan makes for matrix profiles.
                if (grey || all_equal(c)) {
                    const std::vector<float> t = c[1].lut16();
                    if (grey) {
                        return per_pixel(raw, channels, s, [&](const T* p) {
                            const float v = t[p[0]];
                            return Rgb{v, v, v};
                        });
                    }
                    return per_pixel(raw, channels, s, [&](const T* p) { return Rgb{t[p[0]], t[p[1]], t[p[2]]}; });
                }
                const std::array<std::vector<float>, 3> t{c[0].lut16(), c[1].lut16(), c[2].lut16()};
                return per_pixel(raw, channels, s, [&](const T* p) { return Rgb{t[0][p[0]], t[1][p[1]], t[2][p[2]]}; });
            } else {
                // Identity curves spare the evaluation per sample, but the values still go through
                // finite_or_edge.
                const bool copy = c[0].is_identity() && c[1].is_identity() && c[2].is_identity();
                using detail::finite_or_edge;
                if (grey) {
                    return per_pixel(raw, channels, s, [&](const T* p) {
                        const float x = finite_or_edge(p[0]);
                        const float v = copy ? x : c[1].to_linear(x);
                        return Rgb{v, v, v};
                    });
                }
                if (copy) {
                    return per_pixel(raw, channels, s, [&](const T* p) {
                        return Rgb{finite_or_edge(p[0]), finite_or_edge(p[1]), finite_or_edge(p[2])};
                    });
                }
                return per_pixel(raw, channels, s, [&](const T* p) {
                    return Rgb{c[0].to_linear(finite_or_edge(p[0])), c[1].to_linear(finite_or_edge(p[1])),
                               c[2].to_linear(finite_or_edge(p[2]))};
                });
            }
        },
        raw.buf);
}

// For samples that are linear already: detail::unit brings each one to float and no curve is
// applied. Grey is copied into all three components.
raster::Image<Rgb> to_rgb_passthrough(const Raw& raw, std::size_t channels) {
    const bool grey = raw.layout == SampleLayout::Grey;
    return std::visit(
        [&](const auto& s) {
            using T = typename std::decay_t<decltype(s)>::value_type;
            return per_pixel(raw, channels, s, [&](const T* p) {
                if (grey) {
                    const float v = detail::unit(p[0]);
                    return Rgb{v, v, v};
                }
                return Rgb{detail::unit(p[0]), detail::unit(p[1]), detail::unit(p[2])};
            });
        },
        raw.buf);
}

namespace detail {

namespace {

std::array<Trc, 3> three(const Trc& c) { return {c, c, c}; }

// Rule 4: an unusable or unreadable profile; sRGB assumed.
Resolved unusable(const Raw& raw, std::size_t channels) {
    // The pixels get the sRGB curves, and the origin IccUnusable records that a profile was there
    // but not followed.
    return {linearize(raw, channels, three(Trc::srgb())), SourceSpace::named_space(NamedSpace::Srgb, SpaceOrigin::IccUnusable)};
}

// n is the number of device samples per pixel the profile expects, 1 for grey and 3 for RGB, while
// channels remains the stride of the buffer. Returns nothing when the engine fails or delivers a
// different number of pixels.
std::optional<raster::Image<Rgb>> through_engine(const Raw& raw, std::size_t channels, std::span<const std::uint8_t> icc,
                                                 std::size_t n) {
    const std::vector<float> device = device_samples(raw, channels, n);
    auto px = icc::cms_to_linear_rec2020(icc, device, n);
    if (!px || px->size() != raw.width * raw.height) return std::nullopt;
    return raster::Image<Rgb>(raw.width, raw.height, std::move(*px));
}

}  // namespace

// An empty result has three causes: linear input, CMYK, or a profile that needs the engine.
// resolve_colour handles the first two before calling, so there it can mean only the engine.
std::optional<LinearPlan> linear_plan(SampleLayout layout, bool float_samples, const SourceInfo& info,
                                     const std::optional<icc::IccInfo>& profile) {
    if (info.linear || layout == SampleLayout::Cmyk) return std::nullopt;
    const LinearPlan assumed_srgb{three(Trc::srgb()), SourceSpace::named_space(NamedSpace::Srgb, SpaceOrigin::IccUnusable)};

    // 3. Grey or RGB without a profile.
    if (!info.icc) {
        if (info.declared) {
            // A declared space without curves is decoded with those of sRGB, while the space
            // itself is passed on as declared.
            return LinearPlan{info.declared->trc ? *info.declared->trc : three(Trc::srgb()), *info.declared};
        }
        // The Exif hint is consulted only when the decoder declared nothing.
        const bool adobe = info.exif && exif::summarize(*info.exif).adobe_rgb;
        SourceSpace s = adobe ? SourceSpace::named_space(NamedSpace::AdobeRgb, SpaceOrigin::Declared)
                              : SourceSpace::named_space(NamedSpace::Srgb, SpaceOrigin::Assumed);
        // Floats with neither profile nor declaration are taken as linear. Replacing the curves in
        // s first keeps the plan's curves and its space in agreement, since the next line reads
        // them from s.
        if (float_samples) s.trc = three(Trc::linear());
        return LinearPlan{*s.trc, s};
    }

    // 4. A profile that does not parse.
    if (!profile) return assumed_srgb;

    const bool grey = layout == SampleLayout::Grey;
    switch (profile->kind.tag) {
        case icc::IccKind::Tag::Matrix: {
            // 5. The profile's own curves and matrix (its green curve for grey samples).
            const auto& k = profile->kind;
            // Grey samples have one channel, so the green curve stands in for all three and the
            // result stays neutral.
            const std::array<Trc, 3> curves = grey ? three(k.curves[1]) : k.curves;
            return LinearPlan{curves, SourceSpace{curves, k.to_xyz_d50, profile->named, SpaceOrigin::Icc}};
        }
        case icc::IccKind::Tag::Grey: {
            // 6. A curve-only grey profile suits grey samples only.
            if (!grey) return assumed_srgb;
            // The named space supplies all but the curves, which come from the profile; the origin
            // is therefore Icc, not an assumption.
            SourceSpace s = SourceSpace::named_space(NamedSpace::Srgb, SpaceOrigin::Icc);
            s.trc = three(profile->kind.curve);
            return LinearPlan{*s.trc, s};
        }
        case icc::IccKind::Tag::Unusable:
            break;
    }
    // 7. The engine, when the profile's data space suits the samples.
    const bool suits = (grey && profile->data_space == icc::IccDataSpace::Grey) ||
                       (!grey && profile->data_space == icc::IccDataSpace::Rgb);
    // An empty plan sends the caller to the engine. Only profiles tagged Unusable reach this
    // point, so an RGB one on grey samples ends in the sRGB assumption below.
    if (suits) return std::nullopt;
    return assumed_srgb;
}

Resolved resolve_colour(const Raw& raw, std::size_t channels, const SourceInfo& info,
                        const std::optional<icc::IccInfo>& profile) {
    // 1. The decoder already delivers linear samples.
    if (info.linear) return {to_rgb_passthrough(raw, channels), *info.linear};

    // 2. CMYK: the engine for a CMYK profile, else the naive formula.
    if (raw.layout == SampleLayout::Cmyk) {
        const std::vector<float> device = device_samples(raw, channels, 4);
        // All three conditions matter: an RGB profile on CMYK samples, or one that did not parse,
        // falls through to the formula, as does a failed conversion.
        if (info.icc && profile && profile->data_space == icc::IccDataSpace::Cmyk) {
            auto px = icc::cms_to_linear_rec2020(*info.icc, device, 4);
            if (px && px->size() == raw.width * raw.height) {
                return {raster::Image<Rgb>(raw.width, raw.height, std::move(*px)),
                        without_curves(SourceSpace::named_space(NamedSpace::Rec2020, SpaceOrigin::IccConverted))};
            }
        }
        // Tells apart a profile that was present but not used from an image that had none.
        const SpaceOrigin origin = info.icc ? SpaceOrigin::IccUnusable : SpaceOrigin::CmykUntagged;
        return {raster::Image<Rgb>(raw.width, raw.height, cmyk(device)), SourceSpace::named_space(NamedSpace::Srgb, origin)};
    }

    // 3 to 6, and 7 when the profile does not suit: curves alone.
    const bool float_samples = std::holds_alternative<std::vector<float>>(raw.buf);
    if (auto plan = linear_plan(raw.layout, float_samples, info, profile)) {
        return {linearize(raw, channels, plan->curves), std::move(plan->space)};
    }
    // 7. The engine; sRGB assumed when it cannot convert.
    const bool grey = raw.layout == SampleLayout::Grey;
    // Dereferencing info.icc relies on linear_plan, which returns a plan whenever there is no
    // profile, so reaching this line means one exists.
    if (auto rgb = through_engine(raw, channels, *info.icc, grey ? 1 : 3)) {
        return {std::move(*rgb), without_curves(SourceSpace::named_space(NamedSpace::Rec2020, SpaceOrigin::IccConverted))};
    }
    return unusable(raw, channels);
}

}  // namespace detail

}  // namespace zorva::codecs::convert
