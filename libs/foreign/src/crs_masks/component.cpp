// One Camera Raw mask component as a component of the develop document's mask.

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/base/trim.h"
#include "zorva/foreign/crs.h"
#include "zorva/foreign/crs_masks.h"

namespace zorva::foreign::crs_masks {

namespace {

using Shape = std::expected<nlohmann::json, base::ErrorCause>;
using meta::xmp::XmpValue;

// radial compares this with the source key handed down from masks, so it must match the entry in
// CORRECTION_SOURCES.
constexpr std::string_view MASK_GROUP = "crs:MaskGroupBasedCorrections";

// Radii become fractions of the photo's longer side.
double horizontal_factor(double aspect) { return aspect < 1 ? aspect : 1; }
// With aspect as width over height, a 1.5 photo keeps horizontal fractions and scales vertical
// ones by 1 / 1.5, about 0.667; a 0.75 photo scales horizontal ones by 0.75 and keeps vertical
// ones.
double vertical_factor(double aspect) { return aspect < 1 ? 1 : 1 / aspect; }

double field_or(const XmpValue& v, std::string_view field, double fallback) { return number(v, field).value_or(fallback); }

std::string_view without_mask_prefix(std::string_view what) {
    while (what.starts_with("Mask/")) what.remove_prefix(5);
    return what;
}

Shape linear(const XmpValue& item) {
    return nlohmann::json{{"kind", "linear"},
                          {"start", pt(field_or(item, "crs:FullX", 0.5), field_or(item, "crs:FullY", 0))},
                          {"end", pt(field_or(item, "crs:ZeroX", 0.5), field_or(item, "crs:ZeroY", 1))}};
}

// The box edges give the centre and the half-sizes: Left 0.2 and Right 0.6 at aspect 0.75 give x
// 0.4 and rx 0.2 * 0.75 = 0.15. Edges in reverse order give the same radii, and 0.001 keeps a
// collapsed box from getting a zero radius.
Shape radial(const XmpValue& item, std::string_view source, double aspect) {
    const double l = field_or(item, "crs:Left", 0.25), r = field_or(item, "crs:Right", 0.75);
    const double t = field_or(item, "crs:Top", 0.25), b = field_or(item, "crs:Bottom", 0.75);
    const std::optional<double> version = number(item, "crs:Version");
    const bool grouped = source == MASK_GROUP;
    double feather = field_or(item, "crs:Feather", 50);
    // Mask groups before version 2 count the feather twice as wide.
    if (grouped && (!version || *version < 2)) feather /= 2;
    const std::optional<std::string_view> flipped_text = text(item, "crs:Flipped");
    std::optional<bool> flipped;
    if (flipped_text) flipped = flag(item, "crs:Flipped");
    // A missing crs:Flipped matters differently by source: in a mask group it leaves the shape as
    // it is, elsewhere it inverts. Groups invert only on an explicit false together with version 2
    // or later.
    const bool invert = grouped ? (flipped == false && version && *version >= 2) : flipped != true;
    return nlohmann::json{{"kind", "radial"},
                          {"center", pt((l + r) / 2, (t + b) / 2)},
                          {"rx", std::max(std::abs(r - l) / 2 * horizontal_factor(aspect), 0.001)},
                          {"ry", std::max(std::abs(b - t) / 2 * vertical_factor(aspect), 0.001)},
                          {"angle", field_or(item, "crs:Angle", 0)},
                          {"feather", std::clamp(feather, 0.0, 100.0)},
                          {"invert", invert}};
}

Shape brush(const XmpValue& item) {
    nlohmann::json points = dab_points(item, "crs:Dabs");
    // dab_points drops dabs it can't read, so this also rejects a brush whose dabs were all
    // unreadable.
    if (points.empty()) return std::unexpected(base::ErrorCause{base::ErrorKind::Malformed, "empty brush"});
    const std::optional<double> value = number(item, "crs:MaskValue");
    // The sign of crs:MaskValue picks painting or erasing and its size gives the density: -0.5
    // erases at density 50, 0 erases at density 0, and a missing value paints at 100.
    nlohmann::json stroke = {
        {"points", std::move(points)},
        {"size", std::clamp(field_or(item, "crs:Radius", 0.03), 0.001, 1.0)},
        {"feather", std::clamp(field_or(item, "crs:CenterWeight", 0.5) * 100, 0.0, 100.0)},
        {"flow", std::clamp(field_or(item, "crs:Flow", 1) * 100, 0.0, 100.0)},
        {"density", value ? std::min(std::abs(*value) * 100, 100.0) : 100.0},
        {"erase", value && *value <= 0},
    };
    return nlohmann::json{{"kind", "brush"}, {"strokes", nlohmann::json::array({std::move(stroke)})}};
}

Shape ai(const XmpValue& item) {
    const auto sub = text(item, "crs:MaskSubType");
    if (sub == "1") return nlohmann::json{{"kind", "subject"}};
    if (sub == "2") return nlohmann::json{{"kind", "sky"}};
    return std::unexpected(base::ErrorCause{base::ErrorKind::Unsupported, fmt::format("AI mask ({})", sub ? *sub : "?")});
}

// The numbers among a range's white-space separated tokens, when there are exactly four.
std::optional<std::array<double, 4>> four_numbers(const XmpValue& from, std::string_view field) {
    // A missing or empty field reads as the full range.
    const std::string_view text_value = text(from, field).value_or("0 0 1 1");
    constexpr std::string_view white = " \t\n\r\f\v";
    std::vector<double> found;
    for (std::size_t at = text_value.find_first_not_of(white); at != std::string_view::npos;) {
        const std::size_t end = std::min(text_value.find_first_of(white, at), text_value.size());
        // Tokens that are not finite numbers are skipped rather than failing the range; only the
        // count of numbers is checked at the end.
        if (const auto v = foreign::crs::decimal(text_value.substr(at, end - at)); v && std::isfinite(*v)) found.push_back(*v);
        at = text_value.find_first_not_of(white, end);
    }
    if (found.size() != 4) return std::nullopt;
    return std::array<double, 4>{found[0], found[1], found[2], found[3]};
}

// A gamma-2.2 level made linear, on a 12-stop scale from 8 stops below 1 to 4 above.
double stops_level(double p) {
    // A level of 1 lands at 8 / 12, about 0.667, and 0.5 at (8 - 2.2) / 12, about 0.483; the floor
    // of 0.0001 keeps log2 away from zero.
    return std::clamp((std::log2(std::pow(std::clamp(p, 0.0001, 1.0), 2.2)) + 8) / 12, 0.0, 1.0);
}

Shape range(const XmpValue& item) {
    const XmpValue* inner = item.field("crs:CorrectionRangeMask");
    // The range may sit in a nested structure or directly on the mask item; both are read the same
    // way.
    const XmpValue& from = inner ? *inner : item;
    const auto type = text(from, "crs:Type");
    if (type == "2") {
        const auto p = four_numbers(from, "crs:LumRange");
        if (!p) return std::unexpected(base::ErrorCause{base::ErrorKind::Malformed, "luminance range"});
        // Since stops_level tops out near 0.667, an upper bound of 1 or more is set to 1.0
        // directly; otherwise everything brighter than level 1 would fall outside the range.
        const bool open_top = (*p)[2] >= 1;
        const double lo = stops_level((*p)[1]);
        const double hi = open_top ? 1.0 : stops_level((*p)[2]);
        // Feathers are distances on the converted scale: "0.2 0.4 0.6 0.8" gives lo 0.424, hi
        // 0.532, lo_feather 0.183 and hi_feather 0.076, all rounded.
        return nlohmann::json{{"kind", "luminanceRange"},
                              {"lo", lo},
                              {"hi", hi},
                              {"lo_feather", std::max(lo - stops_level((*p)[0]), 0.0)},
                              {"hi_feather", open_top ? 0.0 : std::max(stops_level((*p)[3]) - hi, 0.0)}};
    }
    if (type == "3") {
        const auto p = four_numbers(from, "crs:DepthRange");
        if (!p) return std::unexpected(base::ErrorCause{base::ErrorKind::Malformed, "depth range"});
        return nlohmann::json{
            {"kind", "depthRange"}, {"lo", (*p)[1]}, {"hi", (*p)[2]}, {"feather", std::max((*p)[1] - (*p)[0], 0.0)}};
    }
    return std::unexpected(base::ErrorCause{base::ErrorKind::Unsupported, "colour range"});
}

}  // namespace

std::expected<nlohmann::json, base::ErrorCause> component(const XmpValue& item, std::string_view source, double aspect) {
    const auto what = text(item, "crs:What");
    if (!what) return std::unexpected(base::ErrorCause{base::ErrorKind::Malformed, "unknown mask"});
    const std::optional<double> mode = number(item, "crs:MaskBlendMode");
    // Truncating first lets 1.0 and 1.9 both mean subtract; 0, a missing mode or another number
    // means add.
    const double whole = mode ? std::trunc(*mode) : 0;
    const char* op = whole == 1 ? "subtract" : whole == 2 ? "intersect" : "add";

    // Starts as an error naming the kind, so a kind that none of the branches takes is reported:
    // "Mask/Foo" yields "Foo".
    Shape shape = std::unexpected(base::ErrorCause{base::ErrorKind::Unsupported, std::string(without_mask_prefix(*what))});
    if (*what == "Mask/Gradient")
        shape = linear(item);
    else if (*what == "Mask/CircularGradient")
        shape = radial(item, source, aspect);
    else if (*what == "Mask/Paint")
        shape = brush(item);
    else if (*what == "Mask/Image")
        shape = ai(item);
    else if (*what == "Mask/RangeMask")
        shape = range(item);
    if (!shape) return std::unexpected(std::move(shape.error()));
    return nlohmann::json{{"op", op}, {"invert", flag(item, "crs:MaskInverted")}, {"shape", std::move(*shape)}};
}

}  // namespace zorva::foreign::crs_masks
