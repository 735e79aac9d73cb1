#pragma once
// Develop presets: named partial documents applied to a photo at an amount, and the
// settings groups, the named slices of a document that presets, copy and paste take.

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/develop/document.h"
#include "zorva/json/boxed.h"
#include "zorva/json/describe.h"

namespace zorva::develop::presets {

using settings::DevelopSettings;

enum class SettingsGroup : std::uint8_t {
    Profile,
    Treatment,
    WhiteBalance,
    Light,
    ToneCurve,
    Color,
    ColorMixer,
    ColorGrading,
    Effects,
    Vignette,
    Grain,
    Detail,
    Optics,
    Geometry,
    Crop,
    Masks,
    Spots,
    RedEye,
    LensBlur,
    Calibration,
};

constexpr auto json_enum(std::type_identity<SettingsGroup>) {
    using G = SettingsGroup;
    return std::array{json::name(G::Profile, "profile"),       json::name(G::Treatment, "treatment"),
                      json::name(G::WhiteBalance, "whiteBalance"), json::name(G::Light, "light"),
                      json::name(G::ToneCurve, "toneCurve"),   json::name(G::Color, "color"),
                      json::name(G::ColorMixer, "colorMixer"), json::name(G::ColorGrading, "colorGrading"),
                      json::name(G::Effects, "effects"),       json::name(G::Vignette, "vignette"),
                      json::name(G::Grain, "grain"),           json::name(G::Detail, "detail"),
                      json::name(G::Optics, "optics"),         json::name(G::Geometry, "geometry"),
                      json::name(G::Crop, "crop"),             json::name(G::Masks, "masks"),
                      json::name(G::Spots, "spots"),           json::name(G::RedEye, "redEye"),
                      json::name(G::LensBlur, "lensBlur"),     json::name(G::Calibration, "calibration")};
}

// The document keys a group stands for, in order.
std::span<const std::string_view> document_keys(SettingsGroup group);
// What copy, paste and preset creation preselect: every group but crop, masks, spots, red eye.
std::vector<SettingsGroup> default_copy();

// The document's values under the groups' keys; keys its JSON form leaves out are skipped.
nlohmann::json extract_groups(const DevelopSettings& doc, std::span<const SettingsGroup> groups);

// The patch applied at amount t: taken as it is at t = 1, otherwise scaled from the
// document's values towards it first; then merged in, repaired and brought into the
// control ranges. An empty "masks" array removes no masks. A patch that does not merge
// is an error, and the document stays as it was.
std::expected<DevelopSettings, settings::Error> apply_partial(const DevelopSettings& doc,
                                                              const nlohmann::json& patch, double t);

struct Preset {
    std::string id;
    std::string name;
    std::string group;
    json::Boxed settings;  // a partial document
    bool favorite = false;
    bool builtin = false;

    static Preset from_settings(std::string id, std::string name, std::string group, const DevelopSettings& doc,
                                std::span<const SettingsGroup> groups);

    // The settings applied at amount t; the preset's masks are added after the photo's
    // own (those already there by name and components are skipped), their amount times t.
    std::expected<DevelopSettings, settings::Error> apply(const DevelopSettings& doc, double t) const;

    friend bool operator==(const Preset&, const Preset&) = default;
};

// Written as indented text by the preset files (json::to_pretty_text). The positional
// form may leave the two flags off the end.
constexpr auto json_record(std::type_identity<Preset>) {
    using json::field;
    return json::record("Preset", field("id", &Preset::id).required(), field("name", &Preset::name).required(),
                        field("group", &Preset::group).required(), field("settings", &Preset::settings).required(),
                        field("favorite", &Preset::favorite), field("builtin", &Preset::builtin))
        .positional_minimum(4);
}

// An id fragment of a display text: ASCII letters lowered, ASCII digits kept, every other
// run of characters one "-", none at either end; "preset" when nothing is left.
std::string slug(std::string_view text);

}  // namespace zorva::develop::presets

