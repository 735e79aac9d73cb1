/*
 * Looks at the crs: properties of an XMP packet and tells which are there, without turning them
 * into edits. One walk over the packet yields the names without their prefix, and the checks and
 * the report are built on that list. Names that are mere bookkeeping count neither as adjustments
 * nor as unmapped.
 */
#include "zorva/engine/crs.h"

#include <algorithm>
#include <array>
#include <string_view>

#include <nlohmann/json.hpp>

#include "zorva/catalog/model/photo.h"
#include "zorva/meta/xmp.h"

namespace zorva::engine::crs {

namespace {

constexpr std::string_view PREFIX = "crs:";
constexpr std::array<std::string_view, 3> BOOKKEEPING = {"AlreadyApplied", "RawFileName", "Version"};

// The local names of the packet's top-level crs: properties, in name order.
std::vector<std::string_view> crs_names(const meta::xmp::XmpData& packet) {
    std::vector<std::string_view> out;
    // The keys are ordered, so the walk starts at the first crs: key and stops at the first other
    // one. The views point into the packet's keys and must not outlive it.
    for (auto it = packet.values.lower_bound(PREFIX); it != packet.values.end() && it->first.starts_with(PREFIX);
         ++it)
        out.push_back(std::string_view(it->first).substr(PREFIX.size()));
    return out;
}

bool bookkeeping(std::string_view name) {
    return std::find(BOOKKEEPING.begin(), BOOKKEEPING.end(), name) != BOOKKEEPING.end();
}

}  // namespace

Target Target::for_photo(const catalog::model::Photo& photo) {
    // A raw photo with only a preview counts as rendered.
    if (photo.kind != catalog::model::MediaKind::Raw || photo.preview_only) return {Kind::Rendered};
    return {catalog::model::relative_wb_camera(photo.format, photo.meta.camera) ? Kind::RawRelativeWb : Kind::Raw};
}

std::optional<std::string> camera_profile_name(const meta::xmp::XmpData& packet) {
    const auto found = packet.values.find("crs:CameraProfile");
    if (found == packet.values.end()) return std::nullopt;
    // A property that is not plain text gives none, just like a missing one.
    if (const std::string* text = found->second.as_text()) return *text;
    return std::nullopt;
}

bool has_adjustments(const meta::xmp::XmpData& packet) {
    const auto names = crs_names(packet);
    // A packet with only crs:Version and crs:RawFileName gives false; one more name, such as
    // crs:Contrast, gives true.
    return std::any_of(names.begin(), names.end(), [](std::string_view n) { return !bookkeeping(n); });
}

bool has_saved_upright_transform(const meta::xmp::XmpData& packet) {
    const auto names = crs_names(packet);
    return std::any_of(names.begin(), names.end(), [](std::string_view n) { return n.starts_with("UprightTransform_"); });
}

PartialReport to_partial_report(const meta::xmp::XmpData& packet, Target, double) {
    // The object stays empty, and the names go to `unmapped` in name order.
    PartialReport out{json::Boxed::object(), {}};
    for (const std::string_view name : crs_names(packet))
        if (!bookkeeping(name)) out.unmapped.emplace_back(name);
    return out;
}

}  // namespace zorva::engine::crs

namespace zorva::engine::crs_masks {

// Nothing maps to masks yet, so there are no radial components to fit.
void refit_radials(json::Boxed&, double, double) {}

}  // namespace zorva::engine::crs_masks
