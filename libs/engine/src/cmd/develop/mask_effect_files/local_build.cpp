// The mask-effect preset a foreign local preset becomes, and the labels of what it keeps.

#include <algorithm>
#include <nlohmann/json.hpp>

#include "zorva/base/ascii.h"
#include "zorva/engine/cmd/develop/mask_effect_files.h"
#include "zorva/json/read.h"

namespace zorva::engine::cmd::mask_effect_files {

// Joins the settings that could be mapped with those that could not into one normalised preset.
// The unmapped fields travel whole in the effect's extra data, while setting_label turns their
// keys into the short labels shown to the user. Sorting comes first because std::unique drops only
// neighbouring repeats.
std::expected<LocalPreset, base::ErrorCause> build(std::string_view name, const nlohmann::json& mapped, const Fields& kept) {
    auto adjust = zorva::json::from_value<mask_effects::LocalAdjustments>(mapped);
    if (!adjust) return std::unexpected(prefixed("unreadable local preset", base::ErrorCause::of(adjust.error())));
    std::vector<std::string> labels;
    for (const auto& [key, value] : kept) labels.push_back(setting_label(key));
    std::sort(labels.begin(), labels.end());
    labels.erase(std::unique(labels.begin(), labels.end()), labels.end());
    mask_effects::MaskEffect effect;
    effect.name = std::string(name);
    effect.adjust = *adjust;
    effect.extra = kept;
    return LocalPreset{std::move(effect).normalized(), std::move(labels)};
}

// Several settings may share a label: "LocalRedCurve" and "LocalMainCurve" both give "Curve",
// which build then lists once. Names are compared in lower case, but an unknown one keeps its own
// spelling, less any leading "Local".
std::string setting_label(std::string_view name) {
    constexpr std::string_view LOCAL = "Local";
    while (name.starts_with(LOCAL)) name.remove_prefix(LOCAL.size());
    if (name.empty()) return {};
    const std::string rest = base::ascii_lower(name);
    if (rest == "grain") return "Grain";
    if (rest == "redcurve" || rest == "maincurve" || rest == "bluecurve" || rest == "greencurve") return "Curve";
    if (rest == "pointcolors") return "Point Color";
    if (rest == "toningluminance") return "Color luminance";
    if (rest == "refinesaturation" || rest == "curverefinesaturation") return "Refine Saturation";
    return std::string(name);
}

}  // namespace zorva::engine::cmd::mask_effect_files
