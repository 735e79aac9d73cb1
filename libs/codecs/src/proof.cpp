/*
 * Builds a soft-proof lookup table showing how linear Rec. 2020 colours look after passing through
 * an output profile. proof_table() sends a grid of colours to the device and back twice: once with
 * the chosen intent for the proofed colour, and once colorimetrically to measure how far each
 * colour had to move. The first three values of an entry hold the colour, optionally tinted by the
 * paper, and the fourth the distance. paper_white() offers the tint on its own. The lcms handles
 * live for one call.
 */
#include "zorva/codecs/proof.h"

#include <algorithm>
#include <cmath>

#include "lcms.h"
#include "zorva/codecs/icc.h"
#include "zorva/color/matrix.h"

namespace zorva::codecs::proof {

namespace {

namespace lcms = icc::lcms;

// format and channels must agree, since the device buffer is sized from channels and filled
// according to format.
struct DeviceSide {
    cmsUInt32Number format = 0;
    std::size_t channels = 0;
    float full_scale = 1.0f;  // the engine takes float CMYK as ink percentages
};

// Device layouts that can be proofed; none for any other data colour space.
std::optional<DeviceSide> device_side(cmsHPROFILE p) {
    switch (cmsGetColorSpace(p)) {
        case cmsSigRgbData:
            return DeviceSide{TYPE_RGB_FLT, 3, 1.0f};
        case cmsSigGrayData:
            return DeviceSide{TYPE_GRAY_FLT, 1, 1.0f};
        case cmsSigCmykData:
            return DeviceSide{TYPE_CMYK_FLT, 4, 100.0f};
        default:
            return std::nullopt;
    }
}

// Engine steps run under a guard: a throw counts as the step's failure.
template <class F>
auto guarded(F&& step) noexcept -> decltype(step()) {
    try {
        return step();
    } catch (...) {
        // The value-initialised result has to mean failure for the step's return type: an empty
        // handle, or false.
        return {};
    }
}

// Negative input takes the linear branch, so pow never sees a negative base.
float decode_srgb(float v) { return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f); }

float encode_srgb(float v) {
    v = std::clamp(v, 0.0f, 1.0f);
    return v <= 0.0031308f ? 12.92f * v : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
}

float finite_or_zero(float v) { return std::isfinite(v) ? v : 0.0f; }

// Spaces the nodes evenly in sRGB encoding, which puts more of them in the shadows: the step at
// 16/32 is 0.214 in linear light. The axis ends at 1 only if PROOF_GRID is 33, so the divisor has
// to follow that constant.
std::vector<float> working_grid() {
    std::array<float, PROOF_GRID> axis{};
    for (std::size_t k = 0; k < PROOF_GRID; ++k) axis[k] = decode_srgb(static_cast<float>(k) / 32.0f);
    std::vector<float> grid(PROOF_NODES * 3);
    for (std::size_t i = 0; i < PROOF_NODES; ++i) {
        // Red varies slowest and blue fastest: node i is r * PROOF_GRID^2 + g * PROOF_GRID + b.
        // Whoever reads the table must index it in the same order.
        grid[3 * i] = axis[i / (PROOF_GRID * PROOF_GRID)];
        grid[3 * i + 1] = axis[(i / PROOF_GRID) % PROOF_GRID];
        grid[3 * i + 2] = axis[i % PROOF_GRID];
    }
    return grid;
}

// Working -> device -> working over the whole grid; false when a run fails. The device holds
// only what it can make: float matrix/curve transforms are unbounded, so device values are
// clipped to the device's range, or nothing would ever lie outside its gamut.
bool round_trip(cmsHTRANSFORM to_device, cmsHTRANSFORM to_working, const std::vector<float>& grid,
                const DeviceSide& side, std::vector<float>& out) {
    // cmsDoTransform returns nothing, so false comes from an exception, such as a failed
    // allocation of the buffers.
    return guarded([&] {
        std::vector<float> device(PROOF_NODES * side.channels, 0.0f);
        out.assign(PROOF_NODES * 3, 0.0f);
        cmsDoTransform(to_device, grid.data(), device.data(), static_cast<cmsUInt32Number>(PROOF_NODES));
        // clamp would let a NaN through, hence the separate test. An RGB value of -0.2 becomes 0,
        // and a CMYK value of 130 becomes 100.
        for (float& v : device) v = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, side.full_scale);
        cmsDoTransform(to_working, device.data(), out.data(), static_cast<cmsUInt32Number>(PROOF_NODES));
        return true;
    });
}

// The media white as linear Rec. 2020, or plain white when the tag is absent or implausible. The
// tag's memory belongs to the profile, so it is not freed here.
std::array<float, 3> paper_white_of(cmsHPROFILE p) {
    const std::array<float, 3> white{1.0f, 1.0f, 1.0f};
    const auto* media = static_cast<const cmsCIEXYZ*>(cmsReadTag(p, cmsSigMediaWhitePointTag));
    if (!media) return white;
    // Takes Rec. 2020 to XYZ and adapts it from D65 to the D50 white of ICC profiles. The inverse
    // therefore turns the tag's XYZ into working RGB.
    const color::Mat3 m = color::bradford(color::D65, color::D50).mul(color::REC2020.to_xyz());
    if (std::abs(m.det()) < 1e-300) return white;
    const std::array<double, 3> rgb = m.inverse().apply({media->X, media->Y, media->Z});
    std::array<float, 3> out{};
    for (std::size_t c = 0; c < 3; ++c) {
        // One channel outside (0.05, 1.5] discards the whole reading. A channel of 1.2 is accepted
        // and cut to 1 below, so the paper never brightens a colour.
        if (!std::isfinite(rgb[c]) || !(rgb[c] > 0.05) || !(rgb[c] <= 1.5)) return white;
        out[c] = static_cast<float>(std::min(rgb[c], 1.0));
    }
    return out;
}

}  // namespace

// Ignores the case of ASCII letters, independent of the locale. Other names, including the empty
// string, give nullopt.
std::optional<ProofIntent> ProofIntent::parse(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (lower == "perceptual") return ProofIntent{Perceptual};
    if (lower == "relative" || lower == "relativecolorimetric") return ProofIntent{RelativeColorimetric};
    return std::nullopt;
}

std::expected<ProofTable, Error> proof_table(std::span<const std::uint8_t> profile, ProofIntent intent,
                                                   bool simulate_paper) {
    if (profile.size() > MAX_PROOF_PROFILE_BYTES) return std::unexpected(Error::colour(base::ErrorKind::TooLarge, "the profile is too large"));
    // Declared first so that it is destroyed after the profiles and transforms made in it.
    const lcms::Context ctx = lcms::new_context();
    const lcms::Profile output = guarded([&] { return lcms::open(ctx.get(), profile); });
    if (!output) return std::unexpected(Error::colour(base::ErrorKind::Malformed, "not a valid ICC profile"));
    const std::optional<DeviceSide> device = device_side(output.get());
    if (!device) return std::unexpected(Error::colour(base::ErrorKind::Unsupported, "only RGB, CMYK and grey output profiles can be proofed"));

    const lcms::Profile working = guarded([&] { return lcms::linear_rec2020_profile(ctx.get()); });
    const auto build = [&](cmsHPROFILE src, cmsUInt32Number src_format, cmsHPROFILE dst, cmsUInt32Number dst_format,
                           cmsUInt32Number intent_number) {
        return guarded([&] {
            // A working profile that failed to open is caught here: the transform comes back empty
            // and the caller reports it.
            if (!src || !dst) return lcms::Transform();
            return lcms::Transform(cmsCreateTransformTHR(ctx.get(), src, src_format, dst, dst_format, intent_number,
                                                         lcms::TRANSFORM_FLAGS));
        });
    };
    // intent.kind goes to the engine as the intent number, so its values must match the lcms
    // constants.
    const lcms::Transform t1 = build(working.get(), TYPE_RGB_FLT, output.get(), device->format, intent.kind);
    if (!t1) return std::unexpected(Error::colour(base::ErrorKind::Unsupported, "can't convert to this profile"));
    // The gamut distance always uses the relative colorimetric intent. A perceptual one moves
    // colours that the device could print, and they would look out of gamut.
    const lcms::Transform t2 =
        build(working.get(), TYPE_RGB_FLT, output.get(), device->format, INTENT_RELATIVE_COLORIMETRIC);
    if (!t2) return std::unexpected(Error::colour(base::ErrorKind::Unsupported, "can't convert to this profile"));
    const lcms::Transform t3 =
        build(output.get(), device->format, working.get(), TYPE_RGB_FLT, INTENT_RELATIVE_COLORIMETRIC);
    if (!t3) return std::unexpected(Error::colour(base::ErrorKind::Unsupported, "can't convert from this profile"));

    const std::vector<float> grid = working_grid();
    std::vector<float> proofed;
    std::vector<float> relative;
    if (!round_trip(t1.get(), t3.get(), grid, *device, proofed) ||
        !round_trip(t2.get(), t3.get(), grid, *device, relative)) {
        return std::unexpected(Error::colour(base::ErrorKind::Unsupported, "the profile's tables can't be applied"));
    }

    const std::array<float, 3> w = simulate_paper ? paper_white_of(output.get()) : std::array<float, 3>{1, 1, 1};
    ProofTable table;
    table.entries.resize(PROOF_NODES);
    for (std::size_t i = 0; i < PROOF_NODES; ++i) {
        auto& e = table.entries[i];
        float distance = 0.0f;
        for (std::size_t c = 0; c < 3; ++c) {
            // The paper tint scales the shown colour but not the distance, so simulating paper
            // does not change which colours count as out of gamut.
            e[c] = finite_or_zero(proofed[3 * i + c]) * w[c];
            // Measured in sRGB encoding, so that dark and light shifts weigh more evenly. A
            // channel sent as 1 and returned as linear 0.5 encodes to about 0.735, a distance of
            // 0.265.
            const float moved = std::abs(encode_srgb(finite_or_zero(relative[3 * i + c])) - encode_srgb(grid[3 * i + c]));
            // Keeps the largest shift of the three channels, so a change in a single one is not
            // averaged away.
            distance = std::max(distance, moved);
        }
        e[3] = distance;
    }
    // A profile whose description can't be parsed still yields a table, with the description left
    // as it was.
    if (auto info = icc::parse(profile)) table.description = info->description;
    return table;
}

std::array<float, 3> paper_white(std::span<const std::uint8_t> profile) {
    const lcms::Context ctx = lcms::new_context();
    const lcms::Profile p = lcms::open(ctx.get(), profile);
    // An unreadable profile gives neutral white, the same answer as a profile without the tag.
    if (!p) return {1.0f, 1.0f, 1.0f};
    return paper_white_of(p.get());
}

}  // namespace zorva::codecs::proof
