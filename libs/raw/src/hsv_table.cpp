/*
 * Builds, checks, blends and applies a table of hue shifts and saturation and value scales.
 * from_tags and within_limits enforce the same size limits, one on raw tag values and the other on
 * a finished table. apply converts a colour, has lookup interpolate the table, and converts back,
 * using the helpers that the sixteen-lane path shares so that results agree.
 */
#include "zorva/raw/hsv_table.h"

#include <algorithm>
#include <cmath>

#include "hsv_math.h"

namespace zorva::raw::profile {

namespace {

constexpr std::size_t LANE_INDEX_LIMIT = std::size_t{1} << 23;

// At least one hue division is needed because hsv::cell takes a remainder by that count. A single
// value division means a table without a value axis.
bool divisions_ok(std::size_t h, std::size_t s, std::size_t v) noexcept {
    constexpr std::size_t top = HsvTable::MAX_DIVISIONS;
    return h >= 1 && h <= top && s >= 2 && s <= top && v >= 1 && v <= top;
}

}  // namespace

std::optional<HsvTable> HsvTable::from_tags(std::span<const std::uint64_t> dims, std::span<const double> values,
                                            std::uint64_t encoding) {
    if (dims.size() != 3) return std::nullopt;
    if (!divisions_ok(dims[0], dims[1], dims[2])) return std::nullopt;
    // Each side is at most 4096, so the product fits.
    const std::size_t n = dims[0] * dims[1] * dims[2];
    // Three numbers per entry: a 2 x 2 x 1 table needs 12 values.
    if (n > MAX_ENTRIES || values.size() != 3 * n) return std::nullopt;
    if (!std::ranges::all_of(values, [](double v) { return std::isfinite(v); })) return std::nullopt;

    HsvTable t;
    t.hue_divisions = dims[0];
    t.sat_divisions = dims[1];
    t.val_divisions = dims[2];
    t.data.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Negative scales are raised to 0 here, whereas within_limits refuses them.
        const auto sat = static_cast<float>(values[3 * i + 1]);
        const auto val = static_cast<float>(values[3 * i + 2]);
        t.data[i] = {static_cast<float>(values[3 * i]), sat < 0.0f ? 0.0f : sat, val < 0.0f ? 0.0f : val};
    }
    t.srgb_value = encoding == 1 && t.val_divisions >= 2;
    return t;
}

// The sides are checked first so that the product below cannot overflow.
bool HsvTable::within_limits() const noexcept {
    if (!divisions_ok(hue_divisions, sat_divisions, val_divisions)) return false;
    const std::size_t n = hue_divisions * sat_divisions * val_divisions;
    if (n > MAX_ENTRIES || data.size() != n) return false;
    return std::ranges::all_of(data, [](const HsvEntry& e) {
        return std::isfinite(e[0]) && std::isfinite(e[1]) && std::isfinite(e[2]) && e[1] >= 0.0f && e[2] >= 0.0f;
    });
}

// Hue wraps around: with 6 divisions, hue 330 lies at 5.5, halfway between column 5 and column 0.
// Indices past the end of data read as the identity entry. The division counts must not be 0.
HsvEntry HsvTable::lookup(float hue, float sat, float val) const noexcept {
    const hsv::Cell c = hsv::cell(*this, hue, sat, val);
    const hsv::Corners e = hsv::gather(*this, c);
    const bool three_d = val_divisions >= 2;
    HsvEntry out{};
    for (std::size_t k = 0; k < 3; ++k) {
        out[k] = hsv::interpolate(e[0][k], e[1][k], e[2][k], e[3][k], e[4][k], e[5][k], e[6][k], e[7][k], c.fh,
                                  c.fs, c.fv, three_d);
    }
    return out;
}

std::array<float, 3> HsvTable::apply(std::array<float, 3> rgb) const noexcept {
    const hsv::Hsv c = hsv::to_hsv(*this, rgb[0], rgb[1], rgb[2]);
    // Black, negative and non-finite maxima return unchanged, so the saturation computed by
    // dividing by top is never used for them.
    if (hsv::passes_through(c.top)) return rgb;
    return hsv::from_hsv(*this, c, lookup(c.hue, c.sat, c.val));
}

// Divides the limit instead of multiplying the sides, so huge counts cannot overflow. 4096 x 2048
// reaches the limit exactly and leaves room for one value division.
bool HsvTable::fits_lanes() const noexcept {
    if (hue_divisions == 0 || sat_divisions == 0) return false;
    const std::size_t v = std::max<std::size_t>(val_divisions, 1);
    if (hue_divisions > LANE_INDEX_LIMIT / sat_divisions) return false;
    const std::size_t hs = hue_divisions * sat_divisions;
    return v <= LANE_INDEX_LIMIT / hs;
}

std::optional<HsvTable> HsvTable::blend(const HsvTable& a, const HsvTable& b, double w) {
    if (a.hue_divisions != b.hue_divisions || a.sat_divisions != b.sat_divisions ||
        a.val_divisions != b.val_divisions) {
        return std::nullopt;
    }
    // w is the weight of a, and NaN counts as 0. At w = 0.25, entries 8 and 4 blend to 5.
    const auto wf = static_cast<float>(w > 0.0 ? (w < 1.0 ? w : 1.0) : 0.0);
    const float rest = 1.0f - wf;
    HsvTable out;
    out.hue_divisions = a.hue_divisions;
    out.sat_divisions = a.sat_divisions;
    out.val_divisions = a.val_divisions;
    out.srgb_value = a.srgb_value;
    const std::size_t n = std::min(a.data.size(), b.data.size());
    out.data.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t k = 0; k < 3; ++k) out.data[i][k] = a.data[i][k] * wf + b.data[i][k] * rest;
    }
    return out;
}

}  // namespace zorva::raw::profile
