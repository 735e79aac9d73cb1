// The point-colour commands and the targeted adjustment tool.

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/color/spline.h"
#include "zorva/develop/control_keys.h"
#include "zorva/develop/settings/color_bands.h"
#include "zorva/engine/cmd/develop/color.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/session.h"
#include "zorva/engine/develop/edits.h"
#include "zorva/pipeline/colorops.h"

namespace zorva::engine::cmd::color {
namespace {

namespace settings = zorva::develop::settings;
using geom::Point;

constexpr double DEGREES_PER_RADIAN = 57.29577951308232;
// How near (in input level) a point must lie for a curve drag to move it.
constexpr double POINT_REACH = 0.03;
// Bands weighted less than this (of the strongest) are left alone.
constexpr float BAND_FLOOR = 0.05f;

// The parametric curve as straight as a new document's; the saturation refinement too
// unless `keep_refine`.
void straight_curve(DevelopSettings& doc, bool keep_refine) {
    // Saved before the reset, since the next line replaces the whole curve.
    const double refine = doc.curve.refine_saturation;
    doc.curve = settings::ToneCurve{};
    if (keep_refine) doc.curve.refine_saturation = refine;
}

// What a colour reading turns off; the mixer and B&W mix only where they are the target.
void neutral_colour(DevelopSettings& doc, bool mixers) {
    // Meant for the throwaway copy that `probe` renders from. The callers store a fresh copy of
    // the photo's settings, so none of these resets reaches the photo.
    doc.point_colors().clear();
    straight_curve(doc, false);
    doc.color.vibrance = 0;
    doc.color.saturation = 0;
    // The targeted tool resets the mixers so that the bands it chooses don't depend on earlier
    // mixer edits. A point-colour pick leaves them in and samples the colour as they have made it.
    if (mixers) {
        doc.mixer() = settings::Mixer{};
        doc.bw_mix() = settings::BwMix{};
    }
    doc.grading() = settings::ColorGrading{};
    doc.treatment = settings::Treatment::Color;
    // A black-and-white look greys the picture as the treatment does: the reading would
    // find no hue.
    if (settings::is_black_and_white_profile(doc.profile.id)) doc.profile.id = settings::DEFAULT_PROFILE_ID;
    // A vignette changes the level with the position and grain adds noise, so both would shift the
    // sampled colour.
    doc.vignette().amount = 0;
    doc.grain().amount = 0;
}

// Only checks that both numbers are there, `x` first; `probe` is what holds them to 0..1.
std::expected<std::pair<double, double>, EngineError> point(const nlohmann::json& params, std::string_view command) {
    const auto x = f64_req(params, "x", command);
    if (!x) return std::unexpected(x.error());
    const auto y = f64_req(params, "y", command);
    if (!y) return std::unexpected(y.error());
    return std::pair{*x, *y};
}

// The photo must be in the catalog, as the lookup isn't tested; callers pass the active photo. The
// result refers to the catalog's own settings, so callers that edit take a copy with `auto doc`.
const DevelopSettings& current(const Session& session, PhotoId photo) {
    return *session.library.catalog.find_photo(photo)->develop;
}

// The answer, built beforehand by the caller, is returned only once the edit has been stored;
// otherwise the caller gets the error.
Outcome store(Session& session, PhotoId photo, DevelopSettings doc, std::string_view label, nlohmann::json answer) {
    if (auto done = DevelopEdits{session}.set_develop(photo, std::move(doc), label); !done) return std::unexpected(done.error());
    return answer;
}

Outcome pick(Session& session, const nlohmann::json& params) {
    constexpr std::string_view ID = "pointColor.pick";
    const auto at = point(params, ID);
    if (!at) return std::unexpected(at.error());
    const auto photo = session.active();
    if (!photo) return std::unexpected(bad(ID, "no active photo"));
    // The count before the insertion is also the index of the new entry: with two samples stored,
    // the new one is reported as index 2.
    const auto count = current(session, *photo).point_colors().size();
    // Tested before the probe, so a full list costs no render.
    if (count >= settings::PointColor::MAX_ENTRIES) {
        return std::unexpected(bad(ID, fmt::format("at most {} point colours", settings::PointColor::MAX_ENTRIES)));
    }
    const auto sample = probe(session, ID, at->first, at->second, [](DevelopSettings& doc) { neutral_colour(doc, false); });
    if (!sample) return std::unexpected(sample.error());
    const auto [L, C, h] = encoded_to_oklch(*sample);
    // The hue arrives in radians from -pi to pi and is stored as degrees from 0 up. For example
    // -1.0 becomes about -57.3, and adding 360 gives about 302.7.
    double hue = std::fmod(static_cast<double>(h) * DEGREES_PER_RADIAN, 360.0);
    if (hue < 0) hue += 360.0;
    auto doc = current(session, *photo);
    settings::PointColor entry;
    entry.lum = L;
    entry.chroma = C;
    entry.hue = hue;
    doc.point_colors().push_back(entry);
    return store(session, *photo, std::move(doc), "Point Color",
                 {{"index", count}, {"lum", L}, {"chroma", C}, {"hue", hue}});
}

Outcome remove(Session& session, const nlohmann::json& params) {
    constexpr std::string_view ID = "pointColor.delete";
    const auto index = index_req(params, "index", ID);
    if (!index) return std::unexpected(index.error());
    const auto photo = session.active();
    if (!photo) return std::unexpected(bad(ID, "no active photo"));
    auto doc = current(session, *photo);
    // Indexes count from 0, so an empty list refuses any index. After a removal the later samples
    // move down by one, and an index returned by an earlier pick may then name another sample.
    if (*index >= doc.point_colors().size()) return std::unexpected(bad(ID, "no such sample"));
    doc.point_colors().erase(doc.point_colors().begin() + static_cast<std::ptrdiff_t>(*index));
    return store(session, *photo, std::move(doc), "Delete Point Color", nullptr);
}

// The mixer bands (or, for black and white, the B&W mix bands) around the sampled hue.
Outcome targeted_colour(Session& session, PhotoId photo, std::pair<double, double> at, std::string_view target,
                        double delta) {
    constexpr std::string_view ID = "develop.targeted";
    const auto sample = probe(session, ID, at.first, at.second, [](DevelopSettings& doc) { neutral_colour(doc, true); });
    if (!sample) return std::unexpected(sample.error());
    const float hue = encoded_to_oklch(*sample)[2];
    auto weights = pipeline::colorops::band_weights(hue);
    // The small floor keeps the division defined when every weight is zero; all bands then stay
    // under `BAND_FLOOR` and none is moved. Otherwise the strongest band becomes 1: weights of 0.6
    // and 0.3 become 1 and 0.5, so a delta of 10 moves the bands by 10 and 5.
    const float strongest = std::max(*std::ranges::max_element(weights), 0.000001f);
    for (auto& w : weights) w /= strongest;

    auto doc = current(session, photo);
    // Asked of the stored settings, because the probe's own copy was forced to colour. Either the
    // treatment or the mono profile is enough.
    const bool bw = doc.treatment == settings::Treatment::Bw || doc.profile.id == settings::MONO_PROFILE_ID;
    auto answer = nlohmann::json::object();
    for (std::size_t band = 0; band < settings::BAND_COUNT; ++band) {
        if (weights[band] < BAND_FLOOR) continue;
        const auto name = settings::BAND_KEYS[band];
        // The B&W mix has one control per band, so hue, sat and lum all move the same one there;
        // for colour the target picks which of the band's controls moves.
        const auto key = bw ? fmt::format("bw.{}", name) : fmt::format("mixer.{}.{}", name, target);
        targeted::nudge(answer, doc, key, delta * weights[band]);
    }
    return store(session, photo, std::move(doc), bw ? "B&W Mix" : "Color Mixer", std::move(answer));
}

// The parametric region or the point curve under the sampled level.
Outcome targeted_curve(Session& session, PhotoId photo, std::pair<double, double> at, const nlohmann::json& params,
                       double delta) {
    constexpr std::string_view ID = "develop.targeted";
    const auto sample =
        probe(session, ID, at.first, at.second, [](DevelopSettings& doc) {
            // The curve is straightened so that the reading is the level going into the curve,
            // which is what regions and points are placed by. With the curve left in, a lifted
            // shadow would be read as a brighter region than the one that acts on it.
            straight_curve(doc, true);
            doc.grain().amount = 0;
        });
    if (!sample) return std::unexpected(sample.error());
    const auto [r, g, b] = *sample;
    // The Rec. 709 weights applied to the encoded values. They add up to 1, so a grey keeps its
    // own level.
    const float luma = 0.2126f * r + 0.7152f * g + 0.0722f * b;
    const auto channel = str_param(params, "channel").value_or("parametric");
    auto doc = current(session, photo);
    auto answer = nlohmann::json::object();

    if (channel == "parametric") {
        // The splits are in percent, hence the scaling. With splits at 25, 50 and 75, a luma of
        // 0.4 reads as 40 and moves `curve.darks`; a level exactly on a split belongs to the
        // region above it.
        const double percent = static_cast<double>(luma * 100.0f);
        const auto& curve = doc.curve;
        const char* key = percent < curve.split_shadows    ? "curve.shadows"
                          : percent < curve.split_mid        ? "curve.darks"
                          : percent < curve.split_highlights ? "curve.lights"
                                                             : "curve.highlights";
        targeted::nudge(answer, doc, key, delta);
        return store(session, photo, std::move(doc), "Tone Curve", std::move(answer));
    }

    // Any other channel name is the master curve, read at the luminance.
    auto [list, level] = channel == "red"     ? std::pair{&doc.curve.red, r}
                         : channel == "green" ? std::pair{&doc.curve.green, g}
                         : channel == "blue"  ? std::pair{&doc.curve.blue, b}
                                              : std::pair{&doc.curve.master, luma};
    // An empty list is handled as the straight line from (0, 0) to (1, 1); the two ends are
    // written out so that there is a curve to read and to insert into.
    if (list->empty()) *list = {{0, 0}, {1, 1}};
    const double v = level;
    // Point curves run from 0 to 1 while the delta is given in output levels, so 51 becomes 0.2.
    const double d = delta / 255.0;
    const auto near = std::ranges::find_if(*list, [&](const Point& p) { return std::abs(p.x - v) < POINT_REACH; });
    if (near != list->end()) {
        // Only the height changes: the point keeps its own input level, which may lie slightly off
        // the sampled one.
        near->y = std::clamp(near->y + d, 0.0, 1.0);
    } else {
        std::vector<zorva::color::MonotoneCurve::Knot> knots;
        for (const auto& p : *list) knots.push_back({p.x, p.y});
        // The new point starts on the curve as it is now, so the delta alone bends it. On a
        // straight line, level 0.5 with a delta of 51 gives the point (0.5, 0.7).
        const double y = zorva::color::MonotoneCurve(knots).eval(v);
        // Inserting before the first point further right keeps the list in order of x; past the
        // last point it goes at the end.
        const auto after = std::ranges::find_if(*list, [&](const Point& p) { return p.x > v; });
        list->insert(after, Point{v, std::clamp(y + d, 0.0, 1.0)});
    }
    auto points = nlohmann::json::array();
    for (const auto& p : *list) points.push_back({p.x, p.y});
    answer[fmt::format("curve.{}", channel)] = std::move(points);
    return store(session, photo, std::move(doc), "Tone Curve", std::move(answer));
}

// The target is checked here because `targeted_colour` builds control keys from it directly. An
// absent target means the curve, and `channel` is read only on that path.
Outcome targeted_adjustment(Session& session, const nlohmann::json& params) {
    constexpr std::string_view ID = "develop.targeted";
    const auto at = point(params, ID);
    if (!at) return std::unexpected(at.error());
    const auto delta = f64_req(params, "delta", ID);
    if (!delta) return std::unexpected(delta.error());
    const auto target = str_param(params, "target").value_or("curve");
    const auto photo = session.active();
    if (!photo) return std::unexpected(bad(ID, "no active photo"));
    if (target == "curve") return targeted_curve(session, *photo, *at, params, *delta);
    if (target == "hue" || target == "sat" || target == "lum") {
        return targeted_colour(session, *photo, *at, target, *delta);
    }
    return std::unexpected(bad(ID, "target must be curve, hue, sat or lum"));
}

}  // namespace

namespace targeted {

// Adds to the control's present value, counting a control without one as 0, then reads it back.
// The answer therefore shows the value the settings really hold after `set`, or null when the key
// gives none.
void nudge(nlohmann::json& answer, DevelopSettings& settings, std::string_view key, double amount) {
    const double now = zorva::develop::controls::get(settings, key).value_or(0.0);
    zorva::develop::controls::set(settings, key, now + amount);
    const auto after = zorva::develop::controls::get(settings, key);
    answer[std::string(key)] = after ? nlohmann::json(*after) : nlohmann::json();
}

}  // namespace targeted

// The "max 8" in the help text is written by hand, while `pick` enforces
// `PointColor::MAX_ENTRIES`; a change to one needs the other changed too.
std::vector<CommandSpec> specs() {
    return {
        {std::nullopt, "pointColor.pick", "Add Point Color Sample", {},
         "{x, y} normalized image coords \u2014 samples the colour there (max 8); returns {index, lum, chroma, hue}",
         has_active, pick, true, false, "x y"},
        {std::nullopt, "develop.targeted", "Targeted Adjustment", {},
         "{target: curve|hue|sat|lum, x, y (normalized image coords), delta (slider units; point curves: output levels "
         "0..255), channel?: parametric|master|red|green|blue (curve)} \u2014 adjusts the curve region / colour-mixer "
         "bands under the point; returns the changed controls",
         has_active, targeted_adjustment, true, false, "channel delta target x y"},
        {std::nullopt, "pointColor.delete", "Delete Point Color Sample", {}, "{index}", has_active, remove, true, false, "index"},
    };
}

}  // namespace zorva::engine::cmd::color
