// Camera Raw's retouch areas, and its older retouch texts, as the develop document's spots.

#include <algorithm>
#include <cmath>
#include <map>

#include <nlohmann/json.hpp>

#include "zorva/base/trim.h"
#include "zorva/foreign/crs.h"
#include "zorva/foreign/crs_masks.h"

namespace zorva::foreign::crs_masks {

namespace {

using meta::xmp::XmpValue;
using SpotResult = std::expected<nlohmann::json, base::ErrorCause>;

// Ellipse and circle sizes come as fractions of the width; spots keep the longer side's.
double longer_side(double aspect) { return std::min(aspect, 1.0); }

std::optional<double> finite_decimal(std::string_view text) {
    const auto v = foreign::crs::decimal(text);
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return v;
}

std::string_view kind_name(std::string_view what) {
    while (what.starts_with("Mask/")) what.remove_prefix(5);
    return what;
}

// An older entry "centerX = 0.5, centerY = 0.5, radius = 0.04, ..."; none when it lacks its
// centre or radius.
std::optional<nlohmann::json> older_spot(std::string_view entry, double aspect) {
    // Pieces without an equals sign are ignored, keys and values are trimmed, and a repeated key
    // keeps its last value.
    std::map<std::string, std::string, std::less<>> keys;
    std::size_t start = 0;
    // The loop still visits an empty last piece; once no comma is left, start becomes size + 1 and
    // it ends.
    while (start <= entry.size()) {
        const std::size_t comma = std::min(entry.find(',', start), entry.size());
        const std::string_view piece = entry.substr(start, comma - start);
        if (const std::size_t eq = piece.find('='); eq != std::string_view::npos)
            keys[std::string(base::trim(piece.substr(0, eq)))] = std::string(base::trim(piece.substr(eq + 1)));
        start = comma + 1;
    }
    const auto read = [&](std::string_view key) -> std::optional<double> {
        const auto found = keys.find(key);
        return found == keys.end() ? std::nullopt : finite_decimal(found->second);
    };
    const auto cx = read("centerX"), cy = read("centerY"), radius = read("radius");
    if (!cx || !cy || !radius) return std::nullopt;
    const auto type = keys.find("spotType");
    const auto state = keys.find("sourceState");
    const auto sx = read("sourceX"), sy = read("sourceY");
    nlohmann::json offset = nullptr;
    // The offset runs from centre to source: centre (0.5, 0.5) with source (0.75, 0.5) gives
    // (0.25, 0). It stays null when a source coordinate is missing, when source and centre
    // coincide, or when sourceState holds another word.
    if ((state == keys.end() || state->second == "sourceSetExplicitly") && sx && sy && (*sx != *cx || *sy != *cy))
        offset = pt(*sx - *cx, *sy - *cy);
    const auto opacity = read("opacity");
    // A radius of 0.04 stays 0.04 at aspect 1.5 and becomes 0.03 at aspect 0.75, before the limits
    // of 0.001 and 0.25 apply. A missing or unknown spotType heals.
    return nlohmann::json{{"mode", type != keys.end() && type->second == "clone" ? "clone" : "heal"},
                          {"points", nlohmann::json::array({pt(*cx, *cy)})},
                          {"size", std::clamp(longer_side(aspect) * *radius, 0.001, 0.25)},
                          {"feather", 0.0},
                          {"opacity", std::clamp(opacity ? *opacity * 100 : 100.0, 0.0, 100.0)},
                          {"source_offset", std::move(offset)}};
}

}  // namespace

// Builds one spot from the first mask of the area: the mask's kind decides points and size, then
// the area's own fields give source, feather and opacity. On failure the error carries the message
// that spots puts in skipped.
SpotResult spot(const XmpValue& area, double aspect) {
    const bool clone = text(area, "crs:SpotType") == "clone";
    const XmpValue* masks_field = area.field("crs:Masks");
    if (!masks_field) return std::unexpected(base::ErrorCause{base::ErrorKind::Malformed, "spot without a mask"});
    const XmpValue* mask = masks_field;
    if (const auto* items = masks_field->as_array()) {
        if (items->empty()) return std::unexpected(base::ErrorCause{base::ErrorKind::Malformed, "spot without a mask"});
        mask = &items->front();
    }
    const auto what = text(*mask, "crs:What");
    if (!what) return std::unexpected(base::ErrorCause{base::ErrorKind::Malformed, "unknown spot"});

    nlohmann::json points = nlohmann::json::array();
    double size = 0;
    if (*what == "Mask/Paint") {
        points = dab_points(*mask, "crs:Dabs");
        if (points.empty()) return std::unexpected(base::ErrorCause{base::ErrorKind::Malformed, "empty brushed spot"});
        // The brush radius is not scaled by the aspect, unlike the sizes of the two shapes below.
        size = number(*mask, "crs:Radius").value_or(0.02);
    } else if (*what == "Mask/Ellipse") {
        // A spot stores a single size, so crs:SizeX alone decides it; the centre and this size are
        // all required.
        const auto x = number(*mask, "crs:X"), y = number(*mask, "crs:Y"), sx = number(*mask, "crs:SizeX");
        if (!x || !y || !sx) return std::unexpected(base::ErrorCause{base::ErrorKind::Malformed, "ellipse spot"});
        points.push_back(pt(*x, *y));
        size = longer_side(aspect) * *sx;
    } else if (*what == "Mask/CircularGradient") {
        const auto l = number(*mask, "crs:Left"), r = number(*mask, "crs:Right");
        const auto t = number(*mask, "crs:Top"), b = number(*mask, "crs:Bottom");
        if (!l || !r || !t || !b) return std::unexpected(base::ErrorCause{base::ErrorKind::Malformed, "circular spot"});
        points.push_back(pt((*l + *r) / 2, (*t + *b) / 2));
        // Half the box width is the radius: Left 0.4 and Right 0.6 at aspect 0.75 give 0.75 * 0.2
        // / 2 = 0.075. Taking the absolute value covers edges given in reverse.
        size = longer_side(aspect) * std::abs(*r - *l) / 2;
    } else {
        return std::unexpected(base::ErrorCause{base::ErrorKind::Unsupported, std::string(kind_name(*what))});
    }

    nlohmann::json offset = nullptr;
    const auto state = text(area, "crs:SourceState");
    const auto source_x = number(area, "crs:SourceX"), source_y = number(area, "crs:OffsetY");
    // The offset is measured from the first point, which for a brushed spot is its first readable
    // dab. A missing state counts as explicitly set; another state leaves the offset null.
    if ((!state || *state == "sourceSetExplicitly") && source_x && source_y && !points.empty()) {
        const nlohmann::json& first = points[0];
        // pt writes null for a non-finite coordinate, and get<double> would throw on it, so such a
        // spot becomes an error here.
        if (!first["x"].is_number() || !first["y"].is_number()) return std::unexpected(base::ErrorCause{base::ErrorKind::Malformed, "spot centre"});
        const double dx = *source_x - first["x"].get<double>(), dy = *source_y - first["y"].get<double>();
        // A zero offset stays null, so a source lying exactly on the spot is recorded the same way
        // as a missing one.
        if (std::isfinite(dx) && std::isfinite(dy) && (dx != 0 || dy != 0)) offset = pt(dx, dy);
    }
    // Feather and opacity arrive as fractions and leave as percentages: 0.5 becomes 50, a missing
    // feather is 0 and a missing opacity is 100.
    return nlohmann::json{{"mode", clone ? "clone" : "heal"},
                          {"points", std::move(points)},
                          {"size", std::clamp(size, 0.001, 0.25)},
                          {"feather", std::clamp(number(area, "crs:Feather").value_or(0) * 100, 0.0, 100.0)},
                          {"opacity", std::clamp(number(area, "crs:Opacity").value_or(1) * 100, 0.0, 100.0)},
                          {"source_offset", std::move(offset)}};
}

Converted spots(const meta::xmp::ValueMap& props, double aspect) {
    Converted out;
    if (const auto areas = props.find("crs:RetouchAreas"); areas != props.end()) {
        const auto convert = [&](const XmpValue& area) {
            auto s = spot(area, aspect);
            if (s)
                out.items.push_back(std::move(*s));
            else
                out.skipped.push_back(std::move(s.error().message));
        };
        if (const auto* items = areas->second.as_array())
            for (const auto& area : *items) convert(area);
        else
            convert(areas->second);
    }
    // The older texts are read only when no area produced a spot, so properties holding both do
    // not yield two sets. Messages from failed areas stay in skipped even then.
    if (out.items.empty()) {
        if (const auto info = props.find("crs:RetouchInfo"); info != props.end()) {
            // Older entries that cannot be read are dropped without a message in skipped.
            const auto convert = [&](const XmpValue& entry) {
                if (const auto t = entry.text())
                    if (auto s = older_spot(*t, aspect)) out.items.push_back(std::move(*s));
            };
            if (const auto* items = info->second.as_array())
                for (const auto& entry : *items) convert(entry);
            else
                convert(info->second);
        }
    }
    // Sorting brings equal messages together, which std::unique needs; the order in which they
    // arose is lost.
    std::sort(out.skipped.begin(), out.skipped.end());
    out.skipped.erase(std::unique(out.skipped.begin(), out.skipped.end()), out.skipped.end());
    return out;
}

}  // namespace zorva::foreign::crs_masks
