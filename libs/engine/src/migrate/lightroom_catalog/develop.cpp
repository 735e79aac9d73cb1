/*
 * Carries a Lightroom photo's develop settings over to a catalog photo. The stored Lua text is
 * parsed, flattened into properties and mapped to a partial settings object, whose crop is then
 * rewritten from the stored image's frame to the displayed one. The partial is finally laid over
 * the record's present settings. Conversion needs no record, so a caller can do it beforehand and
 * pass the result in; a failure on either way becomes a warning and leaves the record unchanged.
 */
#include "zorva/engine/migrate/lightroom_develop.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/catalog/model/photo.h"
#include "zorva/develop/presets.h"
#include "zorva/foreign/crs.h"
#include "zorva/engine/migrate/lightroom_catalog.h"
#include "zorva/foreign/catalog_rows.h"
#include "zorva/foreign/lua_flatten.h"
#include "zorva/geom/affine.h"

namespace zorva::engine::lightroom_catalog {

namespace catalog_rows = foreign::catalog_rows;

using base::Orientation;

namespace {

// Where the stored image's top-left and top-right corners land, A to D clockwise from the
// displayed frame's top left.
constexpr std::array<std::pair<std::string_view, Orientation>, 8> CORNER_CODES{{
    {"AB", Orientation::Normal},
    {"BA", Orientation::FlipH},
    {"CD", Orientation::Rotate180},
    {"DC", Orientation::FlipV},
    {"AD", Orientation::Transpose},
    {"BC", Orientation::Rotate90},
    {"CB", Orientation::Transverse},
    {"DA", Orientation::Rotate270},
}};

// The four orientations that contain a flip. `reexpress_crop` builds these by mirroring left to
// right first and turning afterwards.
bool crop_mirrored(Orientation o) {
    return o == Orientation::FlipH || o == Orientation::FlipV || o == Orientation::Transpose ||
           o == Orientation::Transverse;
}

// Clockwise quarter turns that follow the mirror, if there is one. Transpose, for instance, is a
// mirror and three turns: on a unit square (x, y) goes to (1-x, y), (1-y, 1-x), (x, 1-y) and at
// last (y, x).
int crop_quarter_turns(Orientation o) {
    switch (o) {
        case Orientation::Normal:
        case Orientation::FlipH: return 0;
        case Orientation::Rotate180:
        case Orientation::FlipV: return 2;
        case Orientation::Rotate90:
        case Orientation::Transverse: return 1;
        case Orientation::Transpose:
        case Orientation::Rotate270: return 3;
    }
    return 0;
}

// An odd number of quarter turns exchanges the width and height of the frame.
bool crop_swaps(Orientation o) { return crop_quarter_turns(o) % 2 == 1; }

std::optional<double> crop_number(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
}

// The smaller / larger of two coordinates, passing over one that is not a number.
double lesser(double a, double b) { return std::fmin(a, b); }
double greater(double a, double b) { return std::fmax(a, b); }

}  // namespace

// A code that isn't in the table counts as Normal, so an unknown orientation doesn't stop the
// import.
Orientation orientation_of_code(std::string_view code) {
    for (const auto& [name, o] : CORNER_CODES)
        if (name == code) return o;
    return Orientation::Normal;
}

// Rewrites the rectangle and angle in place. The edges are fractions of the stored image on entry
// and of the displayed frame on return. A partial without a complete numeric rectangle is left
// untouched.
void reexpress_crop(nlohmann::json& partial, Orientation o, double file_width, double file_height) {
    const nlohmann::json::json_pointer where("/crop/geometry");
    if (!partial.is_object() || !partial.contains(where)) return;
    nlohmann::json& geometry = partial.at(where);
    if (!geometry.is_object()) return;
    const auto rect = geometry.find("rect");
    if (rect == geometry.end() || !rect->is_object()) return;
    const auto x0 = crop_number(*rect, "x0"), y0 = crop_number(*rect, "y0");
    const auto x1 = crop_number(*rect, "x1"), y1 = crop_number(*rect, "y1");
    if (!x0 || !y0 || !x1 || !y1) return;
    const double angle = crop_number(geometry, "angle").value_or(0.0);
    // Nothing would move here, and returning early also avoids adding an angle to a geometry that
    // had none.
    if (o == Orientation::Normal && angle == 0) return;

    // Lengths are measured in image heights, so the image is r wide and 1 high and a rotation
    // keeps its shape. A size of zero gives a ratio that is zero, infinite or not a number, and
    // the image is then taken as square.
    const double ratio = file_width / file_height;
    const double r = std::isfinite(ratio) && ratio > 0 ? ratio : 1.0;
    const double box_w = crop_swaps(o) ? 1.0 : r;
    const double box_h = crop_swaps(o) ? r : 1.0;
    // Mirroring reverses the sense of a rotation, so the angle keeps its sign for mirrored
    // orientations and is negated for the others.
    const double a = crop_mirrored(o) ? angle : -angle;
    const auto turn = geom::Affine::rotate_about(a * std::numbers::pi / 180.0, box_w / 2, box_h / 2);
    const int turns = crop_quarter_turns(o);
    const auto corner = [&](double x, double y) {
        double u = r * x, v = y, w = r, h = 1.0;
        if (crop_mirrored(o)) u = r - u;
        for (int i = 0; i < turns; ++i) {
            // One clockwise quarter turn. For Rotate90 with r = 1.5, the corner (0.1, 0.2) is
            // (0.15, 0.2) in heights and turns to (0.8, 0.15) in a frame 1 wide and 1.5 high; with
            // no angle that gives the fractions (0.8, 0.1). The pair is complete before u and v
            // are assigned, so the old u is still used.
            std::tie(u, v) = std::pair{h - v, u};
            std::swap(w, h);
        }
        return turn.apply(u, v);
    };
    // Two opposite corners are enough, but a turn or mirror can exchange their sides, so the
    // smaller and larger coordinates are picked again.
    const auto p = corner(*x0, *y0), q = corner(*x1, *y1);
    (*rect) = {{"x0", lesser(p.x, q.x) / box_w},
               {"y0", lesser(p.y, q.y) / box_h},
               {"x1", greater(p.x, q.x) / box_w},
               {"y1", greater(p.y, q.y) / box_h}};
    geometry["angle"] = a;
}

// A width or height of 0 counts as 1, which keeps the division defined.
double conversion_aspect(const catalog::model::Photo& record) {
    return static_cast<double>(std::max<std::uint32_t>(record.width, 1)) /
           static_cast<double>(std::max<std::uint32_t>(record.height, 1));
}

std::expected<foreign::crs::PartialReport, base::ErrorCause> convert_settings(const CatalogPhoto& photo, const foreign::crs::Target& target,
                                                                double aspect) {
    auto lua = foreign::parse_lua(photo.develop_settings);
    if (!lua) return std::unexpected(std::move(lua.error()));
    // The sentinels are taken out before flattening. However many there were, they add a single
    // entry to the unmapped list below.
    const std::size_t deferred = catalog_rows::strip_lua_sentinels(*lua);
    auto flat = foreign::lua_settings_props(*lua);
    if (!flat) return std::unexpected(std::move(flat.error()));
    auto& props = flat->props;
    // Settings that hold any crop key but no crs:HasCrop get the flag; one already there is kept
    // whatever its value.
    if (!props.contains("crs:HasCrop")) {
        constexpr std::array<std::string_view, 5> CROP_KEYS{"crs:CropLeft", "crs:CropTop", "crs:CropRight",
                                                            "crs:CropBottom", "crs:CropAngle"};
        if (std::ranges::any_of(CROP_KEYS, [&](std::string_view k) { return props.contains(k); }))
            props.emplace("crs:HasCrop", std::vector<std::string>{"True"});
    }
    foreign::crs::PartialReport report = foreign::crs::to_partial_report(props, &flat->values, target, aspect);
    const Orientation o = orientation_of_code(catalog_rows::text(photo.image, "orientation"));
    const auto file_width = static_cast<double>(catalog_rows::number_for_job(photo.image, "fileWidth"));
    const auto file_height = static_cast<double>(catalog_rows::number_for_job(photo.image, "fileHeight"));
    // The crop is turned by the stored file's own size, not by `aspect`, because its edges refer
    // to the image before orientation.
    reexpress_crop(report.partial.get(), o, file_width, file_height);
    if (deferred != 0) report.unmapped.emplace_back(DEFERRED_ADJUSTMENTS);
    return report;
}

void convert_develop(catalog::model::Photo& record, const CatalogPhoto& photo, const foreign::crs::Target& target,
                     std::string_view clock, std::vector<std::string>& warnings, UnmappedMap& unmapped,
                     std::expected<foreign::crs::PartialReport, base::ErrorCause>* converted) {
    const auto failed = [&](std::string_view why) {
        warnings.push_back(fmt::format("image {} settings: {}", photo.id_local, why));
    };
    // A result passed in is moved from, so it serves one call; with a null pointer the conversion
    // happens here.
    auto report = converted ? std::move(*converted) : convert_settings(photo, target, conversion_aspect(record));
    if (!report) return failed(report.error().message);
    // The partial goes on top of the settings already there, so `record.develop` must be set
    // before the call. The record changes only once this has succeeded.
    auto applied = develop::presets::apply_partial(*record.develop, report->partial.get(), 1.0);
    if (!applied) return failed(applied.error().message());
    record.develop = catalog::model::SharedSettings(std::move(*applied));
    record.edited = std::string(clock);
    // An image gets an entry only if something could not be mapped.
    if (!report->unmapped.empty()) unmapped[photo.id_local] = std::move(report->unmapped);
}

}  // namespace zorva::engine::lightroom_catalog
