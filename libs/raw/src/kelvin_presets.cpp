/*
 * Turns white balance multipliers into a temperature and tint by placing them against five presets
 * of known colour temperature. KelvinPresets::make validates and normalises the presets, and
 * temp_tint depends on the ordering it enforces when it projects a point onto the four segments
 * between them. as_shot_white carries the result on to a chromaticity. Separately, covers and
 * covers_camera match camera names against a fixed list.
 */
#include "zorva/raw/kelvin_presets.h"

#include <algorithm>
#include <cmath>

#include "camera_words.h"
#include "zorva/raw/color_data.h"

namespace zorva::raw::kelvin_presets {

namespace {

bool positive_finite(double v) { return std::isfinite(v) && v > 0; }

bool usable(const std::array<float, 3>& m) {
    return positive_finite(m[0]) && positive_finite(m[1]) && positive_finite(m[2]);
}

// Folds only A to Z, whatever the locale; strings of different length are unequal.
bool ascii_iequal(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

struct Point {
    double x;
    double y;
};

// make has set green to 1, so these are the logs of red/green and blue/green.
Point log_ratios(const Preset& p) {
    return {std::log(static_cast<double>(p.multipliers[0])), std::log(static_cast<double>(p.multipliers[2]))};
}

}  // namespace

std::optional<KelvinPresets> KelvinPresets::make(const std::array<Input, 5>& presets) {
    for (const Input& p : presets) {
        if (!positive_finite(p.kelvin) || !usable(p.rgb)) return std::nullopt;
    }
    KelvinPresets out;
    for (std::size_t i = 0; i < presets.size(); ++i) {
        const Input& p = presets[i];
        // Temperatures must rise strictly, so a duplicate is refused too.
        if (i > 0 && !(p.kelvin > presets[i - 1].kelvin)) return std::nullopt;
        // Scaled to green = 1: {512, 256, 384} becomes {2, 1, 1.5}.
        out.presets_[i] = {p.kelvin, {p.rgb[0] / p.rgb[1], 1.0f, p.rgb[2] / p.rgb[1]}};
    }
    for (std::size_t i = 1; i < presets.size(); ++i) {
        const Point a = log_ratios(out.presets_[i - 1]);
        const Point b = log_ratios(out.presets_[i]);
        // Red must rise and blue must fall from preset to preset. This also rules out zero-length
        // segments, whose length temp_tint divides by.
        if (!(b.x > a.x) || !(b.y < a.y)) return std::nullopt;
    }
    return out;
}

std::optional<zorva::color::TempTint> KelvinPresets::temp_tint(const std::array<float, 3>& m) const {
    if (!usable(m)) return std::nullopt;
    const double px = std::log(static_cast<double>(m[0]) / static_cast<double>(m[1]));
    const double py = std::log(static_cast<double>(m[2]) / static_cast<double>(m[1]));

    constexpr std::size_t SEGMENTS = 4;
    double best_distance = 0;
    double mired = 0;
    double tint = 0;
    for (std::size_t i = 0; i < SEGMENTS; ++i) {
        const Point a = log_ratios(presets_[i]);
        const Point b = log_ratios(presets_[i + 1]);
        const double dx = b.x - a.x;
        const double dy = b.y - a.y;
        const double len = std::hypot(dx, dy);
        const double ux = dx / len;
        const double uy = dy / len;
        const double ax = px - a.x;
        const double ay = py - a.y;
        // Position along the segment as a fraction, 0 at a and 1 at b.
        const double t = (ax * ux + ay * uy) / len;
        // The end segments extrapolate beyond the outer presets.
        double tc = t;
        if (i == 0) tc = std::min(t, 1.0);
        else if (i == SEGMENTS - 1) tc = std::max(t, 0.0);
        else tc = std::clamp(t, 0.0, 1.0);
        const double distance = std::hypot(ax - tc * dx, ay - tc * dy);
        // For presets from make, ux > 0 > uy, so the normal is (-uy, ux) with both parts positive.
        // More red and blue against green than on the line thus gives a positive offset and tint.
        const double nx = ux < uy ? uy : -uy;
        const double ny = ux < uy ? -ux : ux;
        const double offset = ax * nx + ay * ny;

        const double k0 = presets_[i].kelvin;
        const double k1 = presets_[i + 1].kelvin;
        // Negative, as mired falls while kelvin rises: from 2500 K to 5000 K it is 200 - 400 =
        // -200. With t = 0.5 and no offset the result is 300 mired, about 3333 K.
        const double span = 1e6 / k1 - 1e6 / k0;
        const auto uv0 = zorva::color::xy_to_uv(zorva::color::temp_tint_to_xy(k0, 0));
        const auto uv1 = zorva::color::xy_to_uv(zorva::color::temp_tint_to_xy(k1, 0));
        // Length of the same segment in uv at zero tint, which converts the offset from log-ratio
        // units to a chromaticity distance.
        const double r = std::hypot(uv1.u - uv0.u, uv1.v - uv0.v);

        // The first segment seeds the search, and on a tie the earlier one stays. The clamped tc
        // only picks the segment; the temperature uses the unclamped t.
        if (i == 0 || distance < best_distance) {
            best_distance = distance;
            mired = 1e6 / k0 + span * t + 0.74 * span * offset / len;
            tint = offset * r * 3000.0 / len;
        }
    }
    // 20 to 500 mired is 50000 K down to 2000 K.
    return zorva::color::TempTint{1e6 / std::clamp(mired, 20.0, 500.0), std::clamp(tint, -150.0, 150.0)};
}

std::optional<zorva::color::Xy> as_shot_white(const ColorData& data,
                                              const std::optional<std::array<float, 3>>& multipliers) {
    if (!data.kelvin_presets || !multipliers) return std::nullopt;
    const auto tt = data.kelvin_presets->temp_tint(*multipliers);
    if (!tt) return std::nullopt;
    return zorva::color::temp_tint_to_xy(tt->temp, tt->tint);
}

bool covers(std::optional<std::string_view> make, std::string_view model) {
    std::string_view m = words::trim(model);
    if (m.size() > 4 && (m.starts_with("SONY ") || m.starts_with("Sony "))) m.remove_prefix(5);
    // An absent make is accepted and the model alone decides, but a make without words is refused.
    // Words after the first are ignored.
    if (make) {
        const auto w = words::split(*make);
        if (w.empty() || !ascii_iequal(w.front(), "sony")) return false;
    }
    constexpr std::array<std::string_view, 6> MODELS{"SLT-A33",   "ILCE-7S",   "DSC-RX10",
                                                     "ILCA-77M2", "ILCA-99M2", "ILCE-3500"};
    return std::ranges::any_of(MODELS, [&](std::string_view c) { return ascii_iequal(m, c); });
}

// Without a space the text counts as a model alone; otherwise the part before the first space must
// pass as the make.
bool covers_camera(std::string_view text) {
    const auto sp = words::first_space(text);
    if (!sp) return covers(std::nullopt, text);
    return covers(text.substr(0, sp->at), text.substr(sp->at + sp->length));
}

}  // namespace zorva::raw::kelvin_presets
