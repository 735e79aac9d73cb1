// Which fits give a raw its starting colour, in which order, and which result wins.

#include "zorva/engine/develop/camera_preview/driver.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include <fmt/format.h>

#include "zorva/looks/profile_line.h"
#include "zorva/looks/dro_off.h"
#include "zorva/engine/develop/camera_preview/proxies.h"
#include "zorva/looks/tone_fit.h"
#include "zorva/engine/develop/camera_profiles.h"
#include "zorva/looks/camera_profiles.h"
#include "zorva/looks/partial.h"
#include "zorva/raw/preview.h"
#include "zorva/raw/raw_image.h"
#include "zorva/raw/spectral.h"

namespace zorva::engine::camera_preview {
// The fits themselves are the looks library's.
using namespace zorva::looks;

namespace {

using raw::RawFormat;

// Both proxy builds below use this one size, so the preview is judged black and white at the same
// scale before and after the spectral step.
constexpr std::size_t PROXY_SIZE = 96;
// Widest gap between a pixel's highest and lowest channel that still passes as grey: 0.500, 0.501,
// 0.5015 has a spread of 0.0015 and is grey, while 0.500, 0.500, 0.503 is coloured.
constexpr float COLOURED_SPREAD = 0.002f;
// A preview with fewer pixels is never called black and white, however grey it is; a 16 by 16 one
// has exactly 256 and is judged.
constexpr std::uint64_t LEAST_GREY_PIXELS = 256;

std::optional<std::string_view> make_of(const raw::RawImage& raw) {
    if (raw.metadata.make) return std::string_view(*raw.metadata.make);
    return std::nullopt;
}

// Section 8's checks and line on a look of the preview, partial or first black-and-white fit.
CameraLook finished(CameraLook look, const raw::RawImage& raw, std::span<const std::uint8_t> file, bool profile_found) {
    // A file that gives no answer counts as not optimized, so its fitted tone stays as it is.
    const bool dro = raw::preview::embedded_preview_dynamic_range_optimized(file).value_or(false);
    if (dro) look = with_dro_off_tone(std::move(look));
    detail::profile_line(fmt::format(
        "[profile] {} camera look: {}, {}, hue/sat table {}, camera profile available {}, DRO tone replaced {}",
        raw::format_name(raw.format), matrix_text(look.matrix), tone_text(look.tone), look.hue_sat.has_value(),
        profile_found, dro));
    return look;
}

// The flag is also meaningful without a look: it tells starting_colour_with to try the tone once
// more after the spectral step. When no proxies can be made both members keep these defaults, and
// that second try is skipped too.
struct PreviewFit {
    std::optional<CameraLook> look;
    bool black_and_white = false;
};

PreviewFit preview_fit(const raw::RawImage& raw, std::span<const std::uint8_t> file,
                       const raw::color::CameraTransform& transform, const std::optional<LensGeometry>& geometry,
                       const AttemptFn& fit) {
    PreviewFit out;
    const auto px = proxies(raw, file, transform, PROXY_SIZE, geometry, 0.0);
    if (!px) return out;
    const raster::RgbImage& preview = px->preview_proxy;
    out.black_and_white = black_and_white(preview);

    // A missing profile is no failure: declared stays empty and the search leaves out the attempts
    // that need it. declared is also empty when a profile exists but the transform cannot be
    // inverted, which is why finished is told about the profile itself.
    std::shared_ptr<const looks::camera_profiles::CameraProfile> profile;
    if (raw.metadata.model) profile = engine::camera_profiles::get(*raw.metadata.model);
    const std::optional<DeclaredColour> declared =
        profile ? declared_colour(*profile, transform.matrix) : std::optional<DeclaredColour>{};

    const auto nc = without_clipped(px->raw_proxy, px->clipped);
    std::optional<CameraLook> look;
    // The search over all pixels settles which attempt is used. Only that attempt is then repeated
    // without the clipped pixels, and if the repeat fails the first look stands; the other
    // attempts are not tried again.
    if (auto first = search_ordered(px->raw_proxy, preview, declared, fit)) {
        look = std::move(first->first);
        if (nc) {
            if (auto again = fit(*nc, preview, declared, first->second))
                look = std::move(*again);
            else
                detail::profile_line(
                    "[profile] camera look: no fit without the clipped pixels on the accepted attempt, keeping the fit "
                    "on "
                    "all pixels");
        }
    } else if (nc) {
        // Here no attempt was accepted on all pixels, so the whole sequence starts over without
        // the clipped ones.
        if (auto second = search_ordered(*nc, preview, declared, fit)) look = std::move(second->first);
    }
    // Reached only when no attempt was accepted, so the search on NC ran whenever NC exists.
    if (!look) look = fit_partial_on(nc ? *nc : px->raw_proxy, preview);
    if (look) {
        out.look = finished(std::move(*look), raw, file, profile != nullptr);
        return out;
    }
    // Last resort for a grey preview, which needs the profile's declared colour. Without one the
    // look stays empty and the flag alone goes back, so that second_black_and_white can work from
    // the spectral colour instead. A declared colour exists only if a profile was found, hence the
    // plain true below.
    if (out.black_and_white && declared) {
        if (auto tone_only = fit_tone_only(nc ? *nc : px->raw_proxy, preview, declared))
            out.look = finished(std::move(*tone_only), raw, file, true);
    }
    return out;
}

// The spectral camera's colour in place of the raw's (a maker raw's borrowed matrix included).
bool spectral_fill(raw::RawImage& raw) {
    // The fill works on a copy with both matrices removed, and the copy replaces raw.color only
    // once the fill has succeeded. On every false return the raw still has the colour it came
    // with, so the caller's white and transform stay valid.
    if (!raw.metadata.model) return false;
    const auto* camera = raw::spectral::find(make_of(raw), *raw.metadata.model);
    if (!camera) return false;
    raw::ColorData colour = raw.color;
    colour.color_matrix1.reset();
    colour.color_matrix2.reset();
    if (!camera->fill(colour)) return false;
    raw.color = std::move(colour);
    detail::profile_line(fmt::format("[profile] {} camera colour from spectral sensitivities: {} {}",
                                     raw::format_name(raw.format), camera->make, camera->model));
    return true;
}

// The black-and-white preview's tone after the spectral step.
std::optional<CameraLook> second_black_and_white(const raw::RawImage& raw, std::span<const std::uint8_t> file,
                                                 const raw::color::CameraTransform& transform,
                                                 const std::optional<LensGeometry>& geometry, bool spectral) {
    // The proxies are built anew because the transform may have changed since preview_fit made its
    // own.
    const auto px = proxies(raw, file, transform, PROXY_SIZE, geometry, 0.0);
    if (!px || !black_and_white(px->preview_proxy)) return std::nullopt;
    const auto nc = without_clipped(px->raw_proxy, px->clipped);
    // No declared colour is passed: the fit supplies the tone, and the colour is whatever the
    // current transform gives.
    auto look = fit_tone_only(nc ? *nc : px->raw_proxy, px->preview_proxy, std::nullopt);
    if (!look) return std::nullopt;
    const bool dro = raw::preview::embedded_preview_dynamic_range_optimized(file).value_or(false);
    if (dro) look = with_dro_off_tone(std::move(*look));
    // Without spectral data a maker raw keeps its borrowed matrix: that is still the fallback.
    detail::profile_line(
        fmt::format("[profile] {} camera look from a black-and-white JPEG: tone {}, {} colour, DRO tone replaced {}",
                    raw::format_name(raw.format), tone_text(look->tone),
                    spectral && !transform.no_matrix ? "spectral" : "fallback", dro));
    return look;
}

}  // namespace

// Formats whose starting colour is sought by fitting to the embedded preview. has_own_matrix
// relies on this list as well, so adding a format here also makes any matrix it carries count as
// not its own.
bool preview_fit_format(RawFormat format) noexcept {
    switch (format) {
        case RawFormat::Cr2:
        case RawFormat::Cr3:
        case RawFormat::Nef:
        case RawFormat::Nrw:
        case RawFormat::Arw:
        case RawFormat::Raf:
        case RawFormat::Orf:
        case RawFormat::Rw2:
        case RawFormat::Pef:
        case RawFormat::Srw:
        case RawFormat::Erf: return true;
        default: return false;
    }
}

// False for every format listed above even when a matrix is present, and false for other formats
// without a matrix. Only a format off the list that carries a matrix gives true, which keeps
// starting_colour_with from both the preview fit and the spectral fill.
bool has_own_matrix(RawFormat format, const raw::ColorData& colour) noexcept {
    return !preview_fit_format(format) && raw::color::has_matrix(colour);
}

// The nesting sets the priority, since search_ordered takes the first success: conditional changes
// slowest, then declared with 1 before 0, then edges. With a declared colour there are eight
// attempts, starting 0,1,0 then 0,1,1 then 0,0,0. Without one the four are 0,0,0 then 0,0,1 then
// 1,0,0 then 1,0,1.
std::vector<Attempt> search_sequence(bool with_declared) {
    std::vector<Attempt> out;
    for (const std::uint8_t conditional : {0, 1})
        for (const std::uint8_t declared : {1, 0}) {
            if (declared && !with_declared) continue;
            for (const std::uint8_t edges : {0, 1}) out.push_back(Attempt{conditional, declared, edges, 0});
        }
    return out;
}

// The first accepted attempt wins; later ones are neither run nor compared with it. The attempt is
// returned beside the look so that preview_fit can repeat exactly that one on other pixels.
std::optional<std::pair<CameraLook, Attempt>> search_ordered(const raster::RgbImage& raw_proxy,
                                                             const raster::RgbImage& preview_proxy,
                                                             const std::optional<DeclaredColour>& declared,
                                                             const AttemptFn& fit) {
    for (const Attempt& attempt : search_sequence(declared.has_value()))
        if (auto look = fit(raw_proxy, preview_proxy, declared, attempt)) return std::pair{std::move(*look), attempt};
    return std::nullopt;
}

// Grey means that at most one pixel in a thousand is coloured. Of 9216 pixels 9 may be, as 9000 is
// not above 9216, but 10 give 10000 and the answer is false.
bool black_and_white(const raster::RgbImage& preview_proxy) noexcept {
    const auto pixels = preview_proxy.pixels();
    std::uint64_t coloured = 0;
    for (const raster::Rgb& p : pixels) {
        // Counted as coloured by hand, because a spread that comes out as NaN would fail the
        // comparison below and pass for grey.
        if (!std::isfinite(p.r) || !std::isfinite(p.g) || !std::isfinite(p.b)) {
            ++coloured;
            continue;
        }
        const float hi = std::max({p.r, p.g, p.b}), lo = std::min({p.r, p.g, p.b});
        if (hi - lo > COLOURED_SPREAD) ++coloured;
    }
    const std::uint64_t n = pixels.size();
    if (n < LEAST_GREY_PIXELS) return false;
    // Keeps the product below from wrapping round to a small number that would pass the test.
    if (coloured > std::numeric_limits<std::uint64_t>::max() / 1000) return false;
    return 1000 * coloured <= n;
}

std::optional<DeclaredColour> declared_colour(const looks::camera_profiles::CameraProfile& profile,
                                              const color::Mat3& transform) noexcept {
    // Written as a negated comparison so that a NaN determinant is refused along with zero and
    // vanishingly small ones.
    if (!(std::abs(transform.det()) >= 1e-300)) return std::nullopt;
    color::Mat3 p;
    for (std::size_t r = 0; r < 3; ++r)
        for (std::size_t c = 0; c < 3; ++c) p.m[r * 3 + c] = profile.matrix[r][c];
    DeclaredColour d;
    // The declared matrix is meant to act after the transform: multiplied by it, it gives the
    // profile's matrix back, up to rounding. With a transform of twice the identity and an
    // identity profile it is half the identity.
    d.matrix = p.mul(transform.inverse());
    d.table = profile.hue_sat;
    return d;
}

std::string matrix_text(const color::Mat3& m) {
    return fmt::format("[[{}, {}, {}], [{}, {}, {}], [{}, {}, {}]]", m.m[0], m.m[1], m.m[2], m.m[3], m.m[4], m.m[5],
                       m.m[6], m.m[7], m.m[8]);
}

std::string tone_text(const pipeline::tone::CameraTone& tone) {
    std::string out = "[";
    // The opening bracket makes the length 1 before the first knot, so a separator is put only
    // before later ones. Two knots come out as [[0, 0], [1, 1]].
    for (const auto& [x, y] : tone.knots()) out += fmt::format("{}[{}, {}]", out.size() > 1 ? ", " : "", x, y);
    out += "] chroma [";
    const auto& c = tone.chroma();
    for (std::size_t i = 0; i < c.size(); ++i) out += fmt::format("{}{}", i ? ", " : "", c[i]);
    return out + "]";
}

// A look found by the first preview fit ends the work with raw.color untouched. Past that point
// raw.color may be replaced by the spectral colour, so a caller that needs the original must copy
// it beforehand. geometry serves the preview fits and lens the DNG tone.
StartingColour starting_colour_with(raw::RawImage& raw, std::span<const std::uint8_t> file,
                                    const std::optional<LensGeometry>& geometry,
                                    const std::optional<develop::settings::EmbeddedLens>& lens, const AttemptFn& fit) {
    StartingColour out;
    out.white = raw::color::as_shot_white_xy_of(raw.color, raw.wb_multipliers);
    out.transform = raw::color::camera_transform_of(raw.color, out.white);
    const bool own = has_own_matrix(raw.format, raw.color);
    const bool fitted = preview_fit_format(raw.format);
    bool black_and_white_preview = false;
    if (!own && fitted) {
        auto result = preview_fit(raw, file, out.transform, geometry, fit);
        if (result.look) {
            out.look = std::move(result.look);
            return out;
        }
        black_and_white_preview = result.black_and_white;
    }
    bool spectral = false;
    // The test of own comes first so that a file's own matrix is never overwritten. After a fill,
    // white and transform must be worked out again, white first, since both were derived from the
    // old raw.color.
    if (!own && spectral_fill(raw)) {
        spectral = true;
        out.white = raw::color::as_shot_white_xy_of(raw.color, raw.wb_multipliers);
        out.transform = raw::color::camera_transform_of(raw.color, out.white);
    }
    if (black_and_white_preview && fitted) {
        if (auto look = second_black_and_white(raw, file, out.transform, geometry, spectral)) {
            out.look = std::move(look);
            return out;
        }
    }
    // Reached by every raw still without a look, whatever its format; out.look stays empty if no
    // DNG tone is wanted.
    if (wants_dng_tone(raw, out.transform)) out.look = fit_dng_tone(raw, file, out.transform, lens, fit);
    return out;
}

StartingColour starting_colour(raw::RawImage& raw, std::span<const std::uint8_t> file,
                               const std::optional<LensGeometry>& geometry,
                               const std::optional<develop::settings::EmbeddedLens>& lens) {
    return starting_colour_with(raw, file, geometry, lens, fit_attempt);
}

}  // namespace zorva::engine::camera_preview
