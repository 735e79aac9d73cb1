/*
 * Turns the JSON parameters of a merge command into options for the merge and flags for what
 * surrounds it. An unreadable deghost level or projection is an error that names the command,
 * while the other parameters fall back to a default or are brought into range. The command's name
 * alone picks the kind of merge.
 */
#include "zorva/engine/merge/options.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/engine/cmd/params.h"
#include "zorva/json/read.h"
#include "zorva/json/value_dump.h"

namespace zorva::engine::merge {
namespace {

using Json = nlohmann::json;


// A name, or a one-key object naming one; else the reader's text.
template <class E>
std::expected<E, std::string> read_named(const Json& value, std::optional<E> (*named)(std::string_view),
                                         std::string_view expected) {
    const auto unknown = [&](std::string_view text) {
        return std::unexpected(fmt::format("unknown variant `{}`, expected one of {}", text, expected));
    };
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        if (const auto e = named(text)) return *e;
        return unknown(text);
    }
    // An object such as {"spherical": 1} is read by its key alone; the value under it is ignored.
    if (value.is_object() && value.size() == 1) {
        const auto& key = value.begin().key();
        if (const auto e = named(key)) return *e;
        return unknown(key);
    }
    return std::unexpected(fmt::format("invalid value {}, expected a name ({})", zorva::json::dump_text(value), expected));
}

// A missing key and a value of another type both give the default, so "align": "no" still leaves
// alignment on.
bool flag(const Json& params, std::string_view key, bool otherwise) {
    const Json* v = cmd::param(params, key);
    return v && v->is_boolean() ? v->get<bool>() : otherwise;
}

}  // namespace

std::expected<std::pair<MergeOptions, MergeFlags>, EngineError> parse(std::string_view command, const Json& params) {
    MergeOptions o;
    MergeFlags f;
    // Named constants let the conditionals below choose between two existing values, with no
    // temporary JSON.
    static const Json NONE = "none";
    static const Json AUTO = "auto";
    const Json* deghost = cmd::param(params, "deghost");
    // An explicit null counts as a missing key, here and for projection.
    if (deghost && deghost->is_null()) deghost = nullptr;
    auto level = zorva::json::from_value<Deghost>(deghost ? *deghost : NONE);
    if (!level) return std::unexpected(cmd::bad(command, "deghost: " + level.error().message()));
    o.deghost = *level;
    o.align = flag(params, "align", true);
    const Json* projection = cmd::param(params, "projection");
    if (projection && projection->is_null()) projection = nullptr;
    auto proj = read_named<Projection>(projection ? *projection : AUTO, zorva::merge::projection_named,
                                       "`auto`, `spherical`, `cylindrical`, `perspective`");
    if (!proj) return std::unexpected(cmd::bad(command, "projection: " + proj.error()));
    o.pano.projection = *proj;
    const Json* warp = cmd::param(params, "boundaryWarp");
    const double w = warp && warp->is_number() ? warp->get<double>() : 0.0;
    // NaN is caught first because std::clamp would pass it through.
    o.pano.boundary_warp = std::isnan(w) ? 0.0 : std::clamp(w, 0.0, 100.0);
    o.pano.auto_crop = flag(params, "autoCrop", false);
    o.pano.fill_edges = flag(params, "fillEdges", false);
    const Json* mp = cmd::param(params, "maxMegapixels");
    const double asked = mp && mp->is_number() ? mp->get<double>() : 0.0;
    // Zero, negative numbers and NaN all fail the comparison and give the maximum, as a missing
    // value does.
    o.pano.max_megapixels = asked > 0 ? std::min(asked, MOST_MEGAPIXELS) : MOST_MEGAPIXELS;
    // Any command other than the two named here is taken as an HDR panorama, so the caller must
    // pass only merge commands.
    o.kind = command == "merge.hdr"        ? MergeKind::Hdr
             : command == "merge.panorama" ? MergeKind::Panorama
                                           : MergeKind::HdrPanorama;
    if (o.kind == MergeKind::HdrPanorama) {
        const Json* bracket = cmd::param(params, "bracket");
        // Zero makes the job detect the bracket size from the photos' exposures.
        o.bracket = bracket ? cmd::whole_number(*bracket).value_or(0) : 0;
    }
    f.auto_settings = flag(params, "autoSettings", true);
    f.stack = flag(params, "stack", false);
    f.show_overlay = flag(params, "showOverlay", false);
    return std::pair{o, f};
}

}  // namespace zorva::engine::merge
