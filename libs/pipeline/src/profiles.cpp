// The built-in looks.

#include "zorva/pipeline/profiles.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <string_view>

namespace zorva::pipeline::profiles {

namespace ds = develop::settings;
using Doc = ds::DevelopSettings;

namespace {

// The clamp runs on each call, so a field that reaches a bound loses the excess for good: contrast
// 95 plus 16 at k = 1 ends at 100, not 111.
void off(double& field, double n, double k) { field = std::clamp(field + n * k, -100.0, 100.0); }

// One table row. effective() finds it by id, runs adjust on a private copy of the document and
// then applies bw.
struct Look {
    std::string_view id;
    // True switches the treatment to Bw after adjust has run. False leaves the treatment as it is,
    // so a colour look on a black-and-white document stays black-and-white.
    bool bw;
    // A plain function pointer, so the lambdas in the table must not capture anything. effective()
    // only calls it with k above 0 and at most 2.
    void (*adjust)(Doc& d, double k);
};

// Each look's adjustments in the order they apply; offsets are per unit of k.
constexpr Look LOOKS[] = {
    {"bn.vivid", false,
     [](Doc& d, double k) {
         // The numbers are those for an amount of 100, where k is 1. An amount of 50 adds 8 here
         // and an amount of 200 adds 32, before the clamp.
         off(d.light.contrast, 16, k);
         off(d.color.saturation, 14, k);
         off(d.light.blacks, -6, k);
         off(d.color.vibrance, 14, k);
     }},
    {"bn.mono", true, [](Doc& d, double k) { off(d.light.contrast, 8, k); }},
    {"bn.neutral", false,
     [](Doc& d, double k) {
         off(d.color.saturation, -10, k);
         off(d.light.contrast, -18, k);
         off(d.light.highlights, -10, k);
         off(d.light.shadows, 8, k);
     }},
    {"bn.bw.soft", true,
     [](Doc& d, double k) {
         off(d.light.contrast, -14, k);
         off(d.bw_mix().orange, 12, k);
         // On a straight curve at k = 1 black rises to 0.06 and white falls to 0.97; at k = 2 they
         // reach 0.12 and 0.94.
         fade(d.curve.master, 0.06, 0.97, k);
     }},
    {"bn.portrait", false,
     [](Doc& d, double k) {
         off(d.light.contrast, -6, k);
         off(d.mixer().orange.sat, -8, k);
         off(d.mixer().orange.lum, 6, k);
         off(d.mixer().red.sat, -5, k);
         off(d.effects.texture, -6, k);
     }},
    {"bn.bw.sepia", true,
     [](Doc& d, double k) {
         off(d.light.contrast, 6, k);
         fade(d.curve.master, 0.04, 0.98, k);
         // Hue in degrees, then strength, then luminance offset. Only strength and luminance scale
         // with k; the hue of the added tint is the same at any amount.
         wheel(d.grading().shadows, 28, 18, 0, k);
         wheel(d.grading().highlights, 45, 14, 0, k);
     }},
    {"bn.landscape", false,
     [](Doc& d, double k) {
         off(d.light.contrast, 10, k);
         off(d.color.vibrance, 10, k);
         off(d.mixer().green.sat, 14, k);
         off(d.mixer().aqua.sat, 10, k);
         off(d.mixer().blue.sat, 14, k);
         off(d.mixer().blue.lum, -6, k);
         off(d.effects.clarity, 6, k);
     }},
    {"bn.bw.mono-rich", true,
     [](Doc& d, double k) {
         off(d.light.contrast, 18, k);
         off(d.curve.lights, 6, k);
         off(d.curve.darks, -8, k);
         off(d.bw_mix().red, 8, k);
         off(d.bw_mix().orange, 10, k);
         off(d.bw_mix().blue, -12, k);
     }},
    {"bn.bw.red-filter", true,
     [](Doc& d, double k) {
         off(d.light.contrast, 12, k);
         off(d.bw_mix().red, 40, k);
         off(d.bw_mix().orange, 30, k);
         off(d.bw_mix().yellow, 10, k);
         off(d.bw_mix().green, -20, k);
         off(d.bw_mix().aqua, -30, k);
         // The largest offset of this look still fits the range at full strength: from 0 it
         // reaches -90 at k = 2.
         off(d.bw_mix().blue, -45, k);
     }},
    {"bn.film.cool-fade", false,
     [](Doc& d, double k) {
         off(d.light.contrast, -8, k);
         off(d.color.saturation, -10, k);
         fade(d.curve.master, 0.07, 0.95, k);
         wheel(d.grading().shadows, 210, 16, 0, k);
         wheel(d.grading().highlights, 190, 6, 0, k);
     }},
    {"bn.cine.neon-dusk", false,
     [](Doc& d, double k) {
         off(d.light.contrast, 10, k);
         off(d.color.vibrance, 18, k);
         off(d.mixer().magenta.sat, 12, k);
         off(d.mixer().purple.sat, 12, k);
         wheel(d.grading().shadows, 265, 22, 0, k);
         wheel(d.grading().highlights, 330, 14, 0, k);
     }},
    {"bn.muted.bleached", false,
     [](Doc& d, double k) {
         off(d.color.saturation, -38, k);
         off(d.light.contrast, 22, k);
         off(d.curve.lights, 6, k);
         off(d.effects.clarity, 8, k);
     }},
    {"bn.film.warm-print", false,
     [](Doc& d, double k) {
         off(d.light.contrast, 6, k);
         off(d.color.saturation, -4, k);
         off(d.mixer().orange.lum, 4, k);
         fade(d.curve.master, 0.04, 0.97, k);
         wheel(d.grading().highlights, 40, 18, 0, k);
         wheel(d.grading().shadows, 25, 8, 0, k);
     }},
    {"bn.cine.teal-amber", false,
     [](Doc& d, double k) {
         off(d.light.contrast, 10, k);
         off(d.mixer().orange.sat, 6, k);
         off(d.mixer().green.hue, 20, k);
         off(d.mixer().green.sat, -20, k);
         off(d.mixer().blue.hue, -8, k);
         wheel(d.grading().shadows, 195, 30, 0, k);
         wheel(d.grading().highlights, 38, 24, 0, k);
     }},
    {"bn.cine.night-blue", false,
     [](Doc& d, double k) {
         off(d.color.saturation, -12, k);
         off(d.light.contrast, 12, k);
         off(d.curve.darks, -8, k);
         // The one wheel call in the table with a luminance offset: -4 at k = 1, -8 at k = 2.
         wheel(d.grading().shadows, 220, 28, -4, k);
         wheel(d.grading().midtones, 215, 10, 0, k);
     }},
    {"bn.film.golden-hour", false,
     [](Doc& d, double k) {
         off(d.color.vibrance, 10, k);
         off(d.curve.highlights, -8, k);
         off(d.mixer().orange.sat, 8, k);
         off(d.mixer().yellow.hue, -6, k);
         wheel(d.grading().global, 45, 10, 0, k);
         wheel(d.grading().highlights, 35, 20, 0, k);
     }},
    {"bn.film.faded-slide", false,
     [](Doc& d, double k) {
         off(d.color.vibrance, 8, k);
         off(d.color.saturation, 6, k);
         off(d.light.contrast, 14, k);
         off(d.curve.shadows, 10, k);
         // Lifting blue and lowering red tints the two ends differently. With straight curves at k
         // = 1, black gets blue 0.06 against red 0, and white gets red 0.97 against blue 1.
         fade(d.curve.blue, 0.06, 1, k);
         fade(d.curve.red, 0, 0.97, k);
     }},
    {"bn.cine.desert-heat", false,
     [](Doc& d, double k) {
         off(d.light.contrast, 8, k);
         off(d.curve.lights, 6, k);
         off(d.mixer().blue.sat, -25, k);
         off(d.mixer().aqua.sat, -20, k);
         wheel(d.grading().global, 32, 16, 0, k);
         wheel(d.grading().highlights, 48, 12, 0, k);
     }},
    {"bn.muted.matte-soft", false,
     [](Doc& d, double k) {
         off(d.color.saturation, -14, k);
         off(d.light.contrast, -12, k);
         off(d.curve.highlights, -6, k);
         fade(d.curve.master, 0.08, 0.96, k);
     }},
    {"bn.muted.pastel-haze", false,
     [](Doc& d, double k) {
         off(d.light.contrast, -18, k);
         off(d.color.vibrance, 12, k);
         off(d.color.saturation, -20, k);
         // A top of 1 leaves white in place at any k, so only the dark end moves: to 0.1 at k = 1
         // and to 0.2 at k = 2.
         fade(d.curve.master, 0.1, 1, k);
         wheel(d.grading().highlights, 330, 6, 0, k);
         wheel(d.grading().shadows, 200, 6, 0, k);
     }},
    {"bn.muted.quiet-green", false,
     [](Doc& d, double k) {
         off(d.light.contrast, -4, k);
         off(d.color.saturation, -8, k);
         off(d.mixer().green.hue, -10, k);
         off(d.mixer().green.sat, -30, k);
         off(d.mixer().yellow.sat, -18, k);
         off(d.mixer().aqua.sat, -15, k);
         fade(d.curve.master, 0.04, 1, k);
     }},
};

}  // namespace

// Squeezes the curve's outputs into [l, t] and keeps its shape and the x positions, so a user's
// own curve survives under the look.
void fade(std::vector<geom::Point>& points, double lift, double top, double k) {
    // The bounds keep t at 0.55 or more and l at 0.45 or less, so the scale t - l stays positive
    // and a rising curve cannot turn over.
    const double t = std::clamp(1.0 - (1.0 - top) * k, 0.55, 1.0);
    const double l = std::clamp(lift * k, 0.0, 0.45);
    // A curve with no points or a single one has no two ends to move, so it is replaced by the
    // straight line first.
    if (points.size() < 2) points = {{0.0, 0.0}, {1.0, 1.0}};
    // With l = 0.06 and t = 0.97 an output of 0.5 becomes 0.06 + 0.91 * 0.5 = 0.515.
    for (geom::Point& p : points) p.y = l + (t - l) * std::clamp(p.y, 0.0, 1.0);
}

// Adds a tint to the one already on the wheel as vectors, with hue as angle and saturation as
// length. Equal hues add up, so 10 and 18 give 28, while opposite hues cancel.
void wheel(ds::Wheel& w, double hue_deg, double strength, double lum_offset, double k) {
    constexpr double rad = std::numbers::pi / 180.0;
    const double x = w.sat * std::cos(w.hue * rad) + strength * k * std::cos(hue_deg * rad);
    const double y = w.sat * std::sin(w.hue * rad) + strength * k * std::sin(hue_deg * rad);
    const double len = std::hypot(x, y);
    // The angle of a vector this short is only rounding noise. When two real tints cancel, the
    // wheel keeps its old hue.
    if (len > 1e-9) {
        double h = std::atan2(y, x) / rad;
        // atan2 gives -180 to 180 degrees, while hues here run from 0 to 360: -30 becomes 330.
        if (h < 0.0) h += 360.0;
        w.hue = h;
    } else if (w.sat == 0.0) {
        // Nothing was there and next to nothing was added, so the wheel just takes over the look's
        // hue.
        w.hue = hue_deg;
    }
    // The cap shortens the tint without turning it, because the hue was taken from the uncapped
    // sum.
    w.sat = std::min(len, 100.0);
    w.lum = std::clamp(w.lum + lum_offset * k, -100.0, 100.0);
}

// Returns the same handle when no look applies and a changed copy otherwise, so the caller's
// document is never modified. doc must not be null.
ds::SettingsHandle effective(const ds::SettingsHandle& doc) {
    const ds::Profile& profile = doc->profile;
    const double amount = profile.amount / 100.0;
    // An amount of 100 gives 1, 250 gives 2 and a negative one gives 0. NaN is caught first
    // because it would pass through clamp and spread into every adjusted field.
    const double k = std::isnan(amount) ? 0.0 : std::clamp(amount, 0.0, 2.0);
    if (profile.id == ds::DEFAULT_PROFILE_ID || k == 0.0 || profile.id.empty()) return doc;
    const auto look = std::ranges::find(LOOKS, std::string_view(profile.id), &Look::id);
    // An id that is not in the table leaves the document unadjusted instead of failing.
    if (look == std::end(LOOKS)) return doc;
    auto out = std::make_shared<Doc>(*doc);
    look->adjust(*out, k);
    if (look->bw) out->treatment = ds::Treatment::Bw;
    return out;
}

}  // namespace zorva::pipeline::profiles
