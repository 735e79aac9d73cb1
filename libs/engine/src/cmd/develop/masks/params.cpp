// The mask commands' parameter readers: ids, numbers, points and shapes, all lenient.

#include "zorva/engine/cmd/params.h"

#include <fmt/format.h>

#include <limits>
#include <nlohmann/json.hpp>

#include "zorva/base/unicode.h"
#include "zorva/develop/segmask.h"
#include "zorva/engine/cmd/develop/masks.h"
#include "zorva/json/read.h"

namespace zorva::engine::cmd::masks {
namespace {

using Json = nlohmann::json;
namespace ds = zorva::develop::settings;

// The first `n` elements of an array, all numbers.
bool leading_numbers(const Json& value, std::size_t n) {
    // Elements after the first `n` are not looked at: [0.1, 0.2, "x"] passes for n = 2 and fails
    // for n = 3. The size test must come before the indexing loop.
    if (!value.is_array() || value.size() < n) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (!value[i].is_number()) return false;
    return true;
}

// Entries that are not at least three numbers are skipped one by one, so one bad sample does not
// cost the others. A missing list gives an empty result, not an error.
std::vector<std::array<double, 3>> color_samples(const Json& params) {
    std::vector<std::array<double, 3>> out;
    const auto* list = param(params, "samples");
    if (!list || !list->is_array()) return out;
    for (const auto& e : *list)
        if (leading_numbers(e, 3)) out.push_back({e[0].get<double>(), e[1].get<double>(), e[2].get<double>()});
    return out;
}

}  // namespace

// None covers both a missing value and one that cannot be an id, so callers cannot tell the two
// apart.
std::optional<std::uint32_t> id_value(const Json* value) {
    if (!value) return std::nullopt;
    const auto n = whole_number(*value);
    // A larger number names no mask: it is a value of the wrong type, not an id cut to 32 bits.
    if (!n || *n > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    return static_cast<std::uint32_t>(*n);
}

// An `id` of the wrong type is treated like a missing one and falls back to the selection. Whether
// the mask exists is not checked here; the commands find that out when they look it up in the
// document.
std::expected<std::uint32_t, EngineError> mask_id(const Json& params, std::optional<std::uint32_t> selected,
                                                  std::string_view command) {
    if (const auto id = id_value(param(params, "id"))) return *id;
    if (selected) return *selected;
    return std::unexpected(bad(command, "no mask selected (give `id`)"));
}

// A value of another type gives the fallback: "0.3" as a string is not converted. No range is
// applied, so a caller that needs limits must clamp the result, as redeye_add does.
double number_or(const Json& params, std::string_view key, double fallback) {
    const auto* value = param(params, key);
    return value && value->is_number() ? value->get<double>() : fallback;
}

// Reads a point from an array with at least two leading numbers. None lets a caller tell a missing
// point from a given one, which point_or hides behind its fallback.
std::optional<geom::Point> pair_param(const Json& params, std::string_view key) {
    const auto* value = param(params, key);
    if (!value || !leading_numbers(*value, 2)) return std::nullopt;
    return geom::Point{(*value)[0].get<double>(), (*value)[1].get<double>()};
}

geom::Point point_or(const Json& params, std::string_view key, geom::Point fallback) {
    return pair_param(params, key).value_or(fallback);
}

// Malformed points are left out and the rest keep their order, so the result can be shorter than
// the input, or empty for a list with no usable point.
std::vector<geom::Point> point_list(const Json& params, std::string_view key) {
    std::vector<geom::Point> out;
    const auto* list = param(params, key);
    if (!list || !list->is_array()) return out;
    out.reserve(list->size());
    for (const auto& e : *list)
        if (leading_numbers(e, 2)) out.push_back({e[0].get<double>(), e[1].get<double>()});
    return out;
}

// True only for a JSON `true`; the number 1 and the string "true" both read as false.
bool flag(const Json& params, std::string_view key) {
    const auto* value = param(params, key);
    return value && value->is_boolean() && value->get<bool>();
}

// A segmentation that cannot be parsed is dropped just like a missing one, so the shape is still
// made, without it.
std::optional<zorva::develop::segmask::SegMask> seg_param(const Json& params) {
    const auto* value = param(params, "seg");
    if (!value) return std::nullopt;
    auto seg = json::from_value<zorva::develop::segmask::SegMask>(*value);
    if (!seg) return std::nullopt;
    return std::move(*seg);
}

// Builds a shape from its kind alone plus optional parameters: each one left out or malformed
// takes its default, and only an unknown kind is an error. For "radial" with rx 0.3 and ry "wide",
// the result has rx 0.3 and ry 0.16. `command` is used for the error only.
std::expected<MaskShape, EngineError> shape_from(std::string_view kind, const Json& params, std::string_view command) {
    if (kind == "brush") return MaskShape{ds::BrushShape{}};
    if (kind == "linear")
        return MaskShape{ds::LinearShape{point_or(params, "start", {0.5, 0.25}), point_or(params, "end", {0.5, 0.6})}};
    if (kind == "radial") {
        ds::RadialShape r;
        r.center = point_or(params, "center", {0.5, 0.5});
        r.rx = number_or(params, "rx", 0.22);
        r.ry = number_or(params, "ry", 0.16);
        r.angle = number_or(params, "angle", 0.0);
        r.feather = number_or(params, "feather", 50.0);
        r.invert = flag(params, "invert");
        return MaskShape{r};
    }
    if (kind == "sky") return MaskShape{ds::SkyShape{}};
    // Subject and background read the same parameters, so both fill one SubjectShape.
    if (kind == "subject" || kind == "background") {
        ds::SubjectShape s;
        s.hint = point_list(params, "points");
        s.seg = seg_param(params);
        if (kind == "subject") return MaskShape{std::move(s)};
        ds::BackgroundShape b;
        // BackgroundShape derives from SubjectShape, so the filled base part is moved in through a
        // base reference. The result keeps its own type, which is what tells the two kinds apart
        // in the MaskShape.
        static_cast<ds::SubjectShape&>(b) = std::move(s);
        return MaskShape{std::move(b)};
    }
    if (kind == "luminanceRange") {
        // The values are passed by position, so their order must follow the member order of
        // LuminanceRangeShape.
        return MaskShape{ds::LuminanceRangeShape{number_or(params, "lo", 0.6), number_or(params, "hi", 1.0),
                                                 number_or(params, "loFeather", 0.1),
                                                 number_or(params, "hiFeather", 0.1)}};
    }
    if (kind == "colorRange")
        return MaskShape{ds::ColorRangeShape{color_samples(params), number_or(params, "refine", 50.0)}};
    if (kind == "object") {
        ds::ObjectShape o;
        o.hint = point_list(params, "points");
        o.exclude = point_list(params, "exclude");
        o.seg = seg_param(params);
        return MaskShape{std::move(o)};
    }
    if (kind == "prompt") {
        ds::PromptShape p;
        // The text is trimmed of white space at both ends. Without a `text`, the shape keeps the
        // value it is constructed with.
        if (const auto text = str_param(params, "text")) p.text = std::string(base::trim_white(*text));
        p.seg = seg_param(params);
        return MaskShape{std::move(p)};
    }
    return std::unexpected(bad(command, fmt::format("unknown mask kind `{}` "
                                                    "(brush|linear|radial|sky|subject|background|luminanceRange|"
                                                    "colorRange|object|prompt)",
                                                    kind)));
}

}  // namespace zorva::engine::cmd::masks
