/*
 * Maps each settings group to the top-level JSON keys it covers and copies the chosen groups out
 * of a document. extract_groups writes the document to JSON, asks document_keys for the keys of
 * each group and picks those members. default_copy supplies a ready choice of groups, which can be
 * passed on to extract_groups.
 */
#include <array>
#include <nlohmann/json.hpp>

#include "zorva/develop/presets.h"

namespace zorva::develop::presets {

namespace {

using Keys = std::span<const std::string_view>;

// These arrays have static storage, so the spans that document_keys hands out stay valid for the
// whole run.
constexpr std::array<std::string_view, 1> PROFILE{"profile"};
constexpr std::array<std::string_view, 1> TREATMENT{"treatment"};
constexpr std::array<std::string_view, 1> WB{"wb"};
constexpr std::array<std::string_view, 2> LIGHT{"light", "hdr"};
constexpr std::array<std::string_view, 1> CURVE{"curve"};
constexpr std::array<std::string_view, 1> COLOR{"color"};
constexpr std::array<std::string_view, 3> MIXER{"mixer", "bw_mix", "point_colors"};
constexpr std::array<std::string_view, 1> GRADING{"grading"};
constexpr std::array<std::string_view, 1> EFFECTS{"effects"};
constexpr std::array<std::string_view, 1> VIGNETTE{"vignette"};
constexpr std::array<std::string_view, 1> GRAIN{"grain"};
constexpr std::array<std::string_view, 2> DETAIL{"detail", "enhance"};
constexpr std::array<std::string_view, 1> OPTICS{"optics"};
constexpr std::array<std::string_view, 1> GEOMETRY{"geometry"};
constexpr std::array<std::string_view, 2> CROP{"crop", "orientation"};
constexpr std::array<std::string_view, 1> MASKS{"masks"};
constexpr std::array<std::string_view, 1> SPOTS{"spots"};
constexpr std::array<std::string_view, 1> RED_EYE{"red_eye"};
constexpr std::array<std::string_view, 1> LENS_BLUR{"lens_blur"};
constexpr std::array<std::string_view, 1> CALIBRATION{"calibration"};

// In the order of SettingsGroup.
constexpr std::array<Keys, 20> GROUP_KEYS{PROFILE, TREATMENT, WB,     LIGHT,  CURVE,    COLOR,     MIXER,
                                          GRADING, EFFECTS,   VIGNETTE, GRAIN, DETAIL, OPTICS,  GEOMETRY,
                                          CROP,    MASKS,     SPOTS,  RED_EYE, LENS_BLUR, CALIBRATION};

}  // namespace

// group serves as an index without a check, so it must be a listed enumerator, and GROUP_KEYS has
// to change together with the enum.
std::span<const std::string_view> document_keys(SettingsGroup group) {
    return GROUP_KEYS[static_cast<std::size_t>(group)];
}

std::vector<SettingsGroup> default_copy() {
    std::vector<SettingsGroup> groups;
    for (const auto& n : json_enum(std::type_identity<SettingsGroup>{})) {
        const auto g = n.value;
        // These four stay out of the default choice. The rest keep the order in which json_enum
        // lists them.
        if (g != SettingsGroup::Crop && g != SettingsGroup::Masks && g != SettingsGroup::Spots &&
            g != SettingsGroup::RedEye)
            groups.push_back(g);
    }
    return groups;
}

nlohmann::json extract_groups(const DevelopSettings& doc, std::span<const SettingsGroup> groups) {
    nlohmann::json out = nlohmann::json::object();
    // Returns before to_json, so an empty choice costs no serialisation.
    if (groups.empty()) return out;
    // The document is written once, however many groups are asked for.
    const nlohmann::json written = doc.to_json();
    if (!written.is_object()) return out;
    for (SettingsGroup g : groups) {
        for (std::string_view key : document_keys(g)) {
            // A key that the document did not write stays absent, with no null in its place: Crop
            // gives "crop" and "orientation", or just the one that is there. A group named twice
            // stores the same value again.
            auto at = written.find(key);
            if (at != written.end()) out[std::string(key)] = *at;
        }
    }
    return out;
}

}  // namespace zorva::develop::presets
