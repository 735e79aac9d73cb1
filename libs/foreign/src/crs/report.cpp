// The entry points of the Camera Raw conversion: the partial settings with the report of what
// had no effect, the questions callers ask first, and XMP presets.

#include <algorithm>
#include <array>

#include <nlohmann/json.hpp>

#include "zorva/base/trim.h"
#include "zorva/catalog/model/photo.h"
#include "zorva/develop/presets.h"
#include "zorva/foreign/crs.h"
#include "zorva/foreign/crs_masks.h"
#include "zorva/develop/presets.h"
#include "zorva/meta/xmp.h"

namespace zorva::foreign::crs {

namespace {

// Bookkeeping that is never reported, and does not count as an adjustment.
constexpr std::array<std::string_view, 30> NEVER_REPORTED = {
    "crs:Version",          "crs:ProcessVersion",
    "crs:Name",             "crs:ShortName",
    "crs:Group",            "crs:UUID",
    "crs:PresetType",       "crs:SupportsAmount",
    "crs:SupportsColor",    "crs:SupportsMonochrome",
    "crs:SupportsHighDynamicRange", "crs:SupportsNormalDynamicRange",
    "crs:SupportsSceneReferred",    "crs:SupportsOutputReferred",
    "crs:CameraModelRestriction",   "crs:Copyright",
    "crs:ContactInfo",      "crs:HasSettings",
    "crs:AlreadyApplied",   "crs:RawFileName",
    "crs:HasCrop",          "crs:Cluster",
    "crs:SupportsAmount2",  "crs:RequiresRGBTables",
    "crs:SortName",         "crs:Description",
    "crs:CropConstrainToWarp", "crs:OverrideLookVignette",
    "crs:AsShotTemperature", "crs:AsShotTint",
};

// Looked up in the structured value map, not in the flat properties. If any of these is there,
// to_partial_report counts all four as read.
constexpr std::array<std::string_view, 4> MASK_KEYS = {
    "crs:MaskGroupBasedCorrections", "crs:GradientBasedCorrections", "crs:CircularGradientBasedCorrections",
    "crs:PaintBasedCorrections"};
constexpr std::array<std::string_view, 2> SPOT_KEYS = {"crs:RetouchAreas", "crs:RetouchInfo"};

// Reduces a nested path to its top property: "crs:Look/crs:Name" becomes "crs:Look". A name
// without a slash is returned whole.
std::string_view cut_path(std::string_view name) { return name.substr(0, name.find('/')); }

bool never_reported(std::string_view cut) {
    return std::find(NEVER_REPORTED.begin(), NEVER_REPORTED.end(), cut) != NEVER_REPORTED.end();
}

// PointColors counts only when some part of its values is a real entry (not -1, not blank).
bool point_colors_unset(const meta::xmp::PropertyMap& props) {
    const auto found = props.find("crs:PointColors");
    if (found == props.end()) return false;
    for (const std::string& value : found->second) {
        std::string_view rest = value;
        while (true) {
            const std::size_t comma = rest.find(',');
            const std::string_view part = base::trim(rest.substr(0, comma));
            // Text that is not a number gives no value, which differs from -1, so it counts as a
            // real entry and the property is reported.
            if (!part.empty() && decimal(part) != -1.0) return false;
            if (comma == std::string_view::npos) break;
            rest.remove_prefix(comma + 1);
        }
    }
    return true;
}

// Takes the name without "crs:". All but PointColors are dismissed by name alone, whatever their
// value, and the two prefixes cover whole families such as "ToneCurveName2012".
bool without_effect(std::string_view local, const meta::xmp::PropertyMap& props) {
    if (local.starts_with("Enable") || local.starts_with("ToneCurveName")) return true;
    if (local == "AutoTone" || local == "AutoGrayscaleMix") return true;
    return local == "PointColors" && point_colors_unset(props);
}

template <std::size_t N>
bool holds_any(const meta::xmp::ValueMap& values, const std::array<std::string_view, N>& keys) {
    return std::any_of(keys.begin(), keys.end(), [&](std::string_view k) { return values.contains(k); });
}

// Like first_value in the reader, but it returns its own copy, so the result does not depend on
// props staying alive.
std::optional<std::string> first_trimmed(const meta::xmp::PropertyMap& props, std::string_view name) {
    const auto found = props.find(name);
    if (found == props.end() || found->second.empty()) return std::nullopt;
    const std::string_view t = base::trim(found->second.front());
    if (t.empty()) return std::nullopt;
    return std::string(t);
}

}  // namespace

// A raw photo of which only a preview is available is treated like a rendered one. Only the
// remaining raw photos are split by whether the camera uses relative white balance.
Target Target::for_photo(const catalog::model::Photo& photo) {
    if (photo.kind != catalog::model::MediaKind::Raw || photo.preview_only) return {Kind::Rendered};
    return {catalog::model::relative_wb_camera(photo.format, photo.meta.camera) ? Kind::RawRelative : Kind::RawKelvin};
}

// Converts first and then lists what is left over: a "crs:" property is unmapped unless it was
// read, is bookkeeping or has no effect. With values null, masks and spots are skipped and their
// property names are not marked as read. The aspect is used only for masks and spots.
PartialReport to_partial_report(const meta::xmp::PropertyMap& props, const meta::xmp::ValueMap* values,
                                Target target, double aspect) {
    Recorded recorded;
    nlohmann::json partial;
    {
        // The scope ends the recording before masks and spots are converted, so their names are
        // added to the record by hand below.
        Recording recording;
        partial = to_partial(props, target);
        recorded = recording.take();
    }
    if (values) {
        foreign::crs_masks::Converted masks = foreign::crs_masks::masks(*values, aspect);
        if (!masks.items.empty()) put(partial, "masks", nlohmann::json(std::move(masks.items)));
        // The keys are claimed and the notes passed on only if the source held a mask property.
        // The keys count as read even when every mask was skipped; the "Mask: " notes then say
        // what was lost.
        if (holds_any(*values, MASK_KEYS)) {
            for (const std::string_view k : MASK_KEYS) recorded.read.emplace(k);
            for (const std::string& note_text : masks.skipped) recorded.skipped.push_back("Mask: " + note_text);
        }
        foreign::crs_masks::Converted spots = foreign::crs_masks::spots(*values, aspect);
        if (!spots.items.empty()) put(partial, "spots", nlohmann::json(std::move(spots.items)));
        if (holds_any(*values, SPOT_KEYS)) {
            for (const std::string_view k : SPOT_KEYS) recorded.read.emplace(k);
            for (const std::string& note_text : spots.skipped) recorded.skipped.push_back("Spot: " + note_text);
        }
    }

    PartialReport out{std::move(partial), {}};
    for (const auto& [name, texts] : props) {
        if (!name.starts_with("crs:")) continue;
        const std::string_view cut = cut_path(name);
        // Compares the cut name, so reading the top property covers everything nested under it. A
        // read recorded under a nested path would not match here.
        if (never_reported(cut) || recorded.read.contains(cut)) continue;
        const std::string_view local = cut.substr(4);
        if (without_effect(local, props)) continue;
        // The map is sorted, which puts the nested paths of one property side by side, so
        // comparing with the last entry is enough to list "Look" once for "crs:Look/a" and
        // "crs:Look/b".
        if (out.unmapped.empty() || out.unmapped.back() != local) out.unmapped.emplace_back(local);
    }
    for (std::string& text : recorded.skipped) out.unmapped.push_back(std::move(text));
    return out;
}

// Settings already applied to the pixels count as no adjustments. Otherwise one "crs:" property
// outside the bookkeeping list is enough, even if its value is 0.
bool has_adjustments(const meta::xmp::PropertyMap& props) {
    if (const auto found = props.find("crs:AlreadyApplied"); found != props.end() && !found->second.empty()) {
        const std::string& v = found->second.front();
        // Setting bit 0x20 turns an ASCII capital into its small letter, so "True" and "TRUE"
        // match. The text is not trimmed, and "1" does not match.
        if (v.size() == 4 && (v[0] | 0x20) == 't' && (v[1] | 0x20) == 'r' && (v[2] | 0x20) == 'u' && (v[3] | 0x20) == 'e')
            return false;
    }
    return std::any_of(props.begin(), props.end(), [](const auto& p) {
        return p.first.starts_with("crs:") && !never_reported(cut_path(p.first));
    });
}

std::optional<std::string> camera_profile_name(const meta::xmp::PropertyMap& props) {
    // Marks the profile as read when a Recording is open, so it is not listed as unmapped.
    note("crs:CameraProfile");
    return first_trimmed(props, "crs:CameraProfile");
}

bool has_saved_upright_transform(const meta::xmp::PropertyMap& props) {
    constexpr std::string_view prefix = "crs:UprightTransform_";
    // Starts at the first name not before the prefix and stops at the first without it, which
    // depends on the map's sorted order. Blank values do not count as a saved transform.
    for (auto it = props.lower_bound(prefix); it != props.end() && it->first.starts_with(prefix); ++it)
        for (const std::string& v : it->second)
            if (!base::trim(v).empty()) return true;
    return false;
}

// Gives no preset when the text does not parse or when nothing in it maps to a setting. Only
// to_partial runs here, so masks and spots are not converted and nothing is reported.
std::optional<develop::presets::Preset> preset_from_xmp(std::string_view text, std::string_view fallback_name) {
    const auto packet = meta::xmp::parse_xmp(text);
    if (!packet) return std::nullopt;
    // A preset belongs to no particular photo, hence the Unbound target instead of one from
    // for_photo.
    nlohmann::json partial = to_partial(packet->props, Target{Target::Kind::Unbound});
    if (partial.empty()) return std::nullopt;
    const std::string name = first_trimmed(packet->props, "crs:Name").value_or(std::string(fallback_name));
    const std::string group = first_trimmed(packet->props, "crs:Group").value_or("Imported Presets");
    std::string id = "user.xmp.";
    // A UUID gives an id that survives renaming, and lower-casing makes "AB12" and "ab12" the same
    // "user.xmp.ab12". Without one the id comes from group and name, so changing either can change
    // the id.
    if (auto uuid = first_trimmed(packet->props, "crs:UUID")) {
        for (char& c : *uuid)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        id += *uuid;
    } else {
        id += develop::presets::slug(group + "-" + name);
    }
    develop::presets::Preset preset;
    preset.id = std::move(id);
    preset.name = name;
    preset.group = group;
    preset.settings = std::move(partial);
    return preset;
}

}  // namespace zorva::foreign::crs
