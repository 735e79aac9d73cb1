// The crop of the active photo: its rectangle, handle drags, straightening, the aspect lock
// and resets. The geometry itself (fitting, dragging) belongs to the crop types.

#include <charconv>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "handlers.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/geom/crop_drag.h"
#include "zorva/pipeline/source.h"
#include "zorva/pipeline/upright/source.h"
#include "zorva/engine/render/photo_sources.h"

namespace zorva::engine::cmd::develop {
namespace {

using catalog::model::Photo;
using zorva::develop::settings::AspectRatio;
using zorva::geom::Point;
using zorva::geom::Rect;
using zorva::geom::crop::CropGeometry;
using zorva::geom::crop::crop_fit_angle;
using zorva::geom::crop_drag::CropHandle;

// In degrees, and applied to both sides: setting, straightening and auto-straightening clamp to
// -45 to 45 instead of refusing a larger angle.
constexpr double MAX_ANGLE = 45.0;

// Takes two opposite corners in any order, so a rectangle drawn from bottom right to top left
// comes out the same: (0.8, 0.9, 0.2, 0.1) gives (0.2, 0.1, 0.8, 0.9).
Rect ordered(double x0, double y0, double x1, double y1) {
    return {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
}

// The rectangle's proportions in pixels of the oriented photo.
double pixel_ratio(const Rect& r, double W, double H) { return (r.x1 - r.x0) * W / ((r.y1 - r.y0) * H); }

// The number elements of an array, others skipped.
std::vector<double> number_elements(const nlohmann::json& array) {
    std::vector<double> out;
    for (const auto& element : array) {
        if (element.is_number()) out.push_back(element.get<double>());
    }
    return out;
}

// True for an empty list as well, so callers check the count themselves.
bool all_finite(const std::vector<double>& values) {
    return std::ranges::all_of(values, [](double v) { return std::isfinite(v); });
}

// A handle comes as a name or as a whole number from 0 to 8. The range is tested before the cast,
// so no value outside it becomes a handle; a fraction such as 2.0 is refused.
std::optional<CropHandle> handle_of(const nlohmann::json* value) {
    if (!value) return std::nullopt;
    if (value->is_string()) return geom::crop_drag::from_name(value->get_ref<const std::string&>());
    if (value->is_number_unsigned() || value->is_number_integer()) {
        const auto n = value->get<std::int64_t>();
        if (n >= 0 && n <= 8) return static_cast<CropHandle>(n);
    }
    return std::nullopt;
}

// Needs exactly two finite numbers. The error carries the drag command's id, so the helper fits
// that command only.
std::expected<Point, EngineError> point_param(const nlohmann::json& params, std::string_view key) {
    const auto values = numbers(param(params, key));
    if (!values || values->size() != 2 || !all_finite(*values)) {
        return std::unexpected(bad("crop.drag", fmt::format("`{}` needs [x, y]", key)));
    }
    return Point{(*values)[0], (*values)[1]};
}

// 100 · v rounded half away from zero, held to what the stored pair can hold.
std::uint32_t hundredths(double v) {
    // 1.5 gives 150. The upper bound is the largest 32-bit unsigned value; converting a larger
    // double without the clamp would be undefined.
    return static_cast<std::uint32_t>(std::clamp(std::round(100.0 * v), 0.0, 4294967295.0));
}

// A decimal number filling the whole text.
std::optional<double> decimal(std::string_view text) {
    double v = 0;
    const auto* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, v);
    // Leftover text counts as an error, so "9 " and "9px" are refused, not read as 9. Words such
    // as "inf" can pass here and are stopped by the finite test in `aspect_tuple`.
    if (error != std::errc() || stop != end) return std::nullopt;
    return v;
}

// LockShape stores the proportions of the present rectangle without moving it, Free drops the
// lock, and Pair stores the given proportions and refits the rectangle to them.
enum class AspectChoice { LockShape, Free, Pair };

struct AspectAsk {
    AspectChoice choice = AspectChoice::Free;
    // Read only when the choice is Pair.
    AspectRatio pair;
};

// What "aspect" asks, given whether the crop is locked now.
std::expected<AspectAsk, EngineError> aspect_ask(const nlohmann::json* value, bool locked, double W, double H) {
    constexpr std::string_view ID = "crop.aspect";
    if (value && value->is_string()) {
        const std::string_view text = value->get_ref<const std::string&>();
        // "toggle" depends on the present state: without a lock it locks the shape here, and with
        // one it falls through to the next line and frees it.
        if (text == "current" || (text == "toggle" && !locked)) return AspectAsk{AspectChoice::LockShape, {}};
        if (text == "free" || text == "toggle") return AspectAsk{AspectChoice::Free, {}};
        if (text == "original") return AspectAsk{AspectChoice::Pair, {hundredths(W), hundredths(H)}};
        // "16x9" splits at the first "x" into 16 and 9. Only a small "x" counts, so "16:9" and
        // "16X9" are refused.
        const auto x = text.find('x');
        if (x == std::string_view::npos) return std::unexpected(bad(ID, "use WxH"));
        const auto w = decimal(text.substr(0, x));
        const auto h = decimal(text.substr(x + 1));
        if (!w || !h) return std::unexpected(bad(ID, "bad number"));
        const auto pair = aspect_tuple(*w, *h);
        if (!pair) return std::unexpected(pair.error());
        return AspectAsk{AspectChoice::Pair, *pair};
    }
    if (value && value->is_array()) {
        if (value->size() != 2 || !(*value)[0].is_number() || !(*value)[1].is_number()) {
            return std::unexpected(bad(ID, "use [w, h] with two numbers"));
        }
        const auto pair = aspect_tuple((*value)[0].get<double>(), (*value)[1].get<double>());
        if (!pair) return std::unexpected(pair.error());
        return AspectAsk{AspectChoice::Pair, *pair};
    }
    return std::unexpected(bad(ID, "missing aspect"));
}

}  // namespace

// Turns two numbers into the stored pair of hundredths, which keeps two decimals: 2.35 and 1 give
// 235 and 100. The ratio must lie between 0.05 and 20, so 20 by 1 passes and 21 by 1 doesn't.
std::expected<AspectRatio, EngineError> aspect_tuple(double w, double h) {
    constexpr std::string_view ID = "crop.aspect";
    const double ratio = w / h;
    const bool usable = std::isfinite(w) && std::isfinite(h) && w > 0 && h > 0 && std::isfinite(ratio) &&
                        ratio >= 0.05 && ratio <= 20.0;
    if (!usable) return std::unexpected(bad(ID, "aspect needs two positive numbers with a ratio between 1:20 and 20:1"));
    const double pw = std::round(100.0 * w);
    const double ph = std::round(100.0 * h);
    constexpr double MAX = std::numeric_limits<std::uint32_t>::max();
    // A good ratio isn't enough: 0.004 by 0.004 has the ratio 1, but both sides round to 0 and are
    // refused here.
    if (pw < 1 || ph < 1 || pw > MAX || ph > MAX) return std::unexpected(bad(ID, "aspect numbers are out of range"));
    return AspectRatio{static_cast<std::uint32_t>(pw), static_cast<std::uint32_t>(ph)};
}

// Takes a rectangle, an angle or both. An angle alone turns the present crop, a rectangle alone
// keeps the present angle, and with neither the present crop is only fitted to the photo again. A
// rectangle that isn't an array or an angle that isn't a number counts as not given.
Outcome crop_set(Session& session, const nlohmann::json& params) {
    constexpr std::string_view ID = "crop.set";
    return edit_checked(session, ID, [&](DevelopSettings& doc, const Photo& photo) -> Labelled {
        const auto [W, H] = oriented_size(photo, doc);
        std::optional<Rect> rect;
        if (const auto* given = param(params, "rect"); given && given->is_array()) {
            const auto v = number_elements(*given);
            // Counted after elements that aren't numbers were dropped, so an array of four with a
            // text among them is refused.
            if (v.size() != 4) return std::unexpected(bad(ID, "rect needs 4 numbers"));
            rect = ordered(v[0], v[1], v[2], v[3]);
        }
        std::optional<double> angle;
        if (const auto* given = param(params, "angle"); given && given->is_number()) {
            angle = std::clamp(given->get<double>(), -MAX_ANGLE, MAX_ANGLE);
        }
        auto& geometry = doc.crop.geometry;
        if (angle && !rect) {
            geometry = geometry.with_angle(*angle, W, H);
        } else if (rect) {
            geometry = CropGeometry{*rect, angle.value_or(geometry.angle)}.constrained(W, H);
        } else {
            geometry = geometry.constrained(W, H);
        }
        return "Crop";
    });
}

// Works out the crop from a starting rectangle and the two ends of the drag. When the caller sends
// `start`, the result builds on that instead of the stored crop, so repeated calls during one drag
// don't add up.
Outcome crop_drag(Session& session, const nlohmann::json& params) {
    constexpr std::string_view ID = "crop.drag";
    return edit_checked(session, ID, [&](DevelopSettings& doc, const Photo& photo) -> Labelled {
        const auto [W, H] = oriented_size(photo, doc);
        const auto handle = handle_of(param(params, "handle"));
        if (!handle) return std::unexpected(bad(ID, "unknown handle"));
        const auto from = point_param(params, "from");
        if (!from) return std::unexpected(from.error());
        const auto to = point_param(params, "to");
        if (!to) return std::unexpected(to.error());
        auto start = doc.crop.geometry.rect;
        if (const auto* given = param(params, "start"); given && !given->is_null()) {
            const auto v = numbers(given);
            if (!v || v->size() != 4 || !all_finite(*v)) return std::unexpected(bad(ID, "`start` needs 4 numbers"));
            start = ordered((*v)[0], (*v)[1], (*v)[2], (*v)[3]);
        }
        const auto* keep = param(params, "keepRatio");
        const bool keep_ratio = keep && keep->is_boolean() && keep->get<bool>();
        double ratio = 0;
        // The ratio held is that of the starting rectangle, not the stored aspect pair. On a 6000
        // by 4000 photo, a start 0.6 wide and 0.5 high is 3600 by 2000 pixels, so 1.8. A start
        // without height gives 0, which leaves the drag unlocked.
        if (doc.crop.aspect || keep_ratio) ratio = start.y1 - start.y0 == 0 ? 0 : pixel_ratio(start, W, H);
        const bool lock = ratio > 0 && std::isfinite(ratio);
        doc.crop.geometry = geom::crop_drag::drag_crop(CropGeometry{start, doc.crop.geometry.angle}, *handle, lock,
                                                       *from, *to, W, H, ratio);
        return "Crop";
    });
}

Outcome crop_straighten(Session& session, const nlohmann::json& params) {
    constexpr std::string_view ID = "crop.straighten";
    return edit_checked(session, ID, [&](DevelopSettings& doc, const Photo& photo) -> Labelled {
        const auto angle = f64_req(params, "angle", ID);
        if (!angle) return std::unexpected(angle.error());
        const auto [W, H] = oriented_size(photo, doc);
        // Turns the present crop through the same call as `crop_set` with an angle alone.
        doc.crop.geometry = doc.crop.geometry.with_angle(std::clamp(*angle, -MAX_ANGLE, MAX_ANGLE), W, H);
        return "Straighten";
    });
}

// Only measures the tilt here; the edit itself is made by running the straighten command, so its
// clamping and label apply.
Outcome crop_auto_straighten(Session& session, const nlohmann::json&) {
    constexpr std::string_view ID = "crop.autoStraighten";
    const auto photo = active_photo(session, ID);
    if (!photo) return std::unexpected(photo.error());
    const auto source = PhotoSources{session}.source_now(*photo, ANALYSIS_SOURCE);
    if (!source) return std::unexpected(bad(ID, source.error()));
    const auto info = SourceFacts{session}.source_info(*photo);
    const auto& settings = *session.library.catalog.find_photo(*photo)->develop;
    const auto level = pipeline::upright::level_degrees(**source, info.lens, settings);
    // Finding no clear lines is an ordinary answer with `changed` false, not an error, and the
    // crop stays as it is.
    if (!level) return nlohmann::json{{"changed", false}, {"reason", "no dominant horizontal or vertical lines"}};
    const double angle = std::clamp(*level, -MAX_ANGLE, MAX_ANGLE);
    // Rounded to hundredths of a degree: 1.2345 is sent on as 1.23.
    const double rounded = std::round(angle * 100.0) / 100.0;
    if (auto done = session.execute("crop.straighten", {{"angle", rounded}}); !done) return done;
    return nlohmann::json{{"changed", true}, {"angle", angle}};
}

Outcome crop_aspect(Session& session, const nlohmann::json& params) {
    constexpr std::string_view ID = "crop.aspect";
    return edit_checked(session, ID, [&](DevelopSettings& doc, const Photo& photo) -> Labelled {
        const auto [W, H] = oriented_size(photo, doc);
        const auto ask = aspect_ask(param(params, "aspect"), doc.crop.aspect.has_value(), W, H);
        if (!ask) return std::unexpected(ask.error());
        auto& crop = doc.crop;
        switch (ask->choice) {
            case AspectChoice::LockShape: {
                const auto& r = crop.geometry.rect;
                // Each side is at least 1, so a rectangle with no width or height can't store a
                // zero in the pair.
                crop.aspect = AspectRatio{std::max<std::uint32_t>(hundredths((r.x1 - r.x0) * W), 1),
                                          std::max<std::uint32_t>(hundredths((r.y1 - r.y0) * H), 1)};
                return "Lock Crop Aspect";
            }
            case AspectChoice::Free: crop.aspect.reset(); return "Crop Aspect";
            // Only a given pair goes on to the refit below; the other two choices have returned
            // and left the rectangle alone.
            case AspectChoice::Pair: break;
        }
        crop.aspect = ask->pair;
        const double long_side = std::max(ask->pair.first, ask->pair.second);
        const double short_side = std::min(ask->pair.first, ask->pair.second);
        // The refit follows the photo's orientation, whichever way round the pair was given: 9 by
        // 16 gives about 1.78 on a landscape or square photo and 0.5625 on a portrait one. The
        // stored pair keeps the order given.
        const double ratio = W >= H ? long_side / short_side : short_side / long_side;
        // The old rectangle isn't passed on, so the new one is fitted from the ratio, the photo's
        // size and the angle alone.
        crop.geometry = crop_fit_angle(ratio, W, H, crop.geometry.angle);
        return "Crop Aspect";
    });
}

Outcome crop_rotate_aspect(Session& session, const nlohmann::json&) {
    return edit_checked(session, "crop.rotateAspect", [&](DevelopSettings& doc, const Photo& photo) -> Labelled {
        const auto [W, H] = oriented_size(photo, doc);
        auto& crop = doc.crop;
        // Taken from the rectangle before it is replaced: 3600 by 2400 pixels has the ratio 1.5,
        // which becomes about 0.67. This works without a lock too; a locked pair is swapped to
        // match.
        const double ratio = 1.0 / pixel_ratio(crop.geometry.rect, W, H);
        if (crop.aspect) std::swap(crop.aspect->first, crop.aspect->second);
        // A rectangle without height gives 0 here and one without width gives infinity; either way
        // the fit gets no ratio.
        const bool usable = ratio > 0 && std::isfinite(ratio);
        crop.geometry = crop_fit_angle(usable ? std::optional(ratio) : std::nullopt, W, H, crop.geometry.angle);
        return "Rotate Crop";
    });
}

// Clears the flips along with the rectangle, angle and aspect lock, so a photo mirrored by the
// crop turns back as well.
Outcome crop_reset(Session& session, const nlohmann::json&) {
    return edit(session, "crop.reset", "Reset Crop", [](DevelopSettings& doc) {
        doc.crop.geometry = CropGeometry{};
        doc.crop.aspect.reset();
        doc.crop.flip_h = false;
        doc.crop.flip_v = false;
    });
}

}  // namespace zorva::engine::cmd::develop
