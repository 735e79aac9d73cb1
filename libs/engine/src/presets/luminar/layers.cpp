// Luminar's adjustment layers as Camera Raw settings: contributions added up by layer
// opacity, tone curves taken once per channel, and what has no counterpart (or sits on a
// masked or blended layer) listed by name.

#include <algorithm>
#include <array>
#include <cmath>

#include "zorva/base/ascii.h"
#include "zorva/foreign/lua_settings.h"
#include "zorva/engine/presets/luminar.h"

namespace zorva::engine::preset_luminar {

using foreign::Plist;
namespace {

// Where one Luminar parameter goes. The limits apply to the finished sum, not to the single
// contribution. With `replace` set, the value overwrites what earlier layers gave and is not
// scaled by opacity. `property` is only a view: for colour parameters it points into a string the
// caller owns.
struct LuminarMapping {
    std::string_view property;
    double min;
    double max;
    bool replace;
    double value;  // the number as used
};

// These tools share one set of parameter names, so `develop_parameter` serves them all without
// knowing which one asked.
constexpr std::array<std::string_view, 9> DEVELOP_TOOLS = {
    "MIPLDevelopCommonEffectID", "MIPLExposureEffect",     "MIPLContrastEffect",
    "MIPLVibranceEffect",        "MIPLClarityEffect",      "MIPLWhiteBalanceEffect",
    "MIPLHighlightsEffect",      "MIPLBlackWhiteEffect",   "MIPLSaturationEffect"};

struct PlainParameter {
    std::string_view parameter;
    std::string_view property;
};
// Parameters that carry over unscaled, each limited to -100..100. Those that need scaling or
// another range are handled in `develop_parameter` before this table is searched.
constexpr std::array<PlainParameter, 10> DEVELOP_PARAMETERS = {{
    {"Contrast", "Contrast2012"},
    {"Highlights", "Highlights2012"},
    {"Shadows", "Shadows2012"},
    {"Whites", "Whites2012"},
    {"Blacks", "Blacks2012"},
    {"Clarity", "Clarity2012"},
    {"Dehaze", "Dehaze"},
    {"Vibrance", "Vibrance"},
    {"Saturation", "Saturation"},
    {"Tint", "IncrementalTint"},
}};

constexpr std::array<std::string_view, 8> COLOURS = {"Red", "Orange", "Yellow", "Green",
                                                     "Aqua", "Blue", "Purple", "Magenta"};

bool is_one_of(std::string_view id, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), id) != names.end();
}

std::optional<LuminarMapping> develop_parameter(std::string_view param, double v) {
    // An exposure of 25 becomes 1, and 100 becomes 4.
    if (param == "Exposure") return LuminarMapping{"Exposure2012", -5, 5, false, v * 0.04};
    if (param == "Temperature") {
        // The size of the number tells the two meanings apart: 5500 is taken as an absolute
        // temperature and replaces, while 30 is a shift that adds up with those of other layers.
        if (std::abs(v) > 1000) return LuminarMapping{"Temperature", 2000, 50000, true, v};
        return LuminarMapping{"IncrementalTemperature", -100, 100, false, v};
    }
    for (const auto& row : DEVELOP_PARAMETERS)
        if (row.parameter == param) return LuminarMapping{row.property, -100, 100, false, v};
    return std::nullopt;
}

// Colour parameters "hRed", "sOrange", "lAqua": the property's name is built, not listed,
// so it is handed back in `name`.
std::optional<LuminarMapping> colour_parameter(std::string_view param, double v, std::string& name) {
    if (param.empty()) return std::nullopt;
    const char letter = param.front();
    const std::string_view prefix = letter == 'h'   ? "HueAdjustment"
                                    : letter == 's' ? "SaturationAdjustment"
                                    : letter == 'l' ? "LuminanceAdjustment"
                                                    : "";
    if (prefix.empty()) return std::nullopt;
    // The rest must match a listed colour exactly, capital included: "hRed" gives
    // "HueAdjustmentRed", but "hred" gives nothing.
    const auto colour = param.substr(1);
    if (std::find(COLOURS.begin(), COLOURS.end(), colour) == COLOURS.end()) return std::nullopt;
    name = std::string(prefix) + std::string(colour);
    // The mapping views `name`, so the caller's string must stay alive and unchanged while the
    // mapping is in use.
    return LuminarMapping{name, -100, 100, false, v};
}

std::optional<LuminarMapping> luminar_mapping(std::string_view tool, std::string_view param, double v, std::string& name) {
    if (std::find(DEVELOP_TOOLS.begin(), DEVELOP_TOOLS.end(), tool) != DEVELOP_TOOLS.end())
        return develop_parameter(param, v);
    // Structure lands on the same property as the develop tools' Clarity, so 20 from one and 30
    // from the other add up to 50 at full opacity.
    if (is_one_of(tool, {"MIPLStructureEffect", "MIPLAIStructureEffect"}) && param == "Amount")
        return LuminarMapping{"Clarity2012", -100, 100, false, v};
    if (tool == "MIPLDehazeEffect" && param == "Amount") return LuminarMapping{"Dehaze", -100, 100, false, v};
    if (tool == "MIPLVignetteEffect") {
        if (param == "Amount") return LuminarMapping{"PostCropVignetteAmount", -100, 100, false, v};
        // The midpoint is a position rather than a strength, hence `replace`: scaled by an opacity
        // of 0.5, a midpoint of 60 would move to 30.
        if (param == "Size" || param == "Vignette Size") return LuminarMapping{"PostCropVignetteMidpoint", 0, 100, true, v};
    }
    if (is_one_of(tool, {"MIPLGrainEffect", "MIPLGrainNewEffect"}) && param == "Amount")
        return LuminarMapping{"GrainAmount", 0, 100, false, v};
    if (is_one_of(tool, {"MIPLHSLEffect", "MIPLChannelsEffect"})) return colour_parameter(param, v, name);
    return std::nullopt;
}

std::string tool_label(std::string_view id) {
    if (id.starts_with("MIPL")) id.remove_prefix(4);
    // Only the first match is cut, so the longest form has to come before plain "Effect", which
    // would leave "_v1_" behind. "MIPLDevelopCommonEffectID" becomes "DevelopCommon".
    for (const std::string_view suffix : {"_v1_Effect", "EffectID", "Effect"}) {
        if (id.ends_with(suffix)) {
            id.remove_suffix(suffix.size());
            break;
        }
    }
    return std::string(id);
}

std::optional<std::string_view> curve_target(std::string_view param) {
    if (param == "RGB") return "ToneCurvePV2012";
    if (param == "Red") return "ToneCurvePV2012Red";
    if (param == "Green") return "ToneCurvePV2012Green";
    if (param == "Blue") return "ToneCurvePV2012Blue";
    return std::nullopt;
}

// The points (x, y) of "OptionalData": a first number that is not used, then pairs, all on
// 0..1 with x rising; none when any of that fails.
std::optional<std::vector<std::pair<double, double>>> luminar_curve_points(const Plist& data) {
    const auto numbers = data.is_array() ? data.nums() : std::optional<std::vector<double>>(std::vector<double>{});
    // One leading number and at least two pairs make five, and whole pairs after the first number
    // always make the count odd.
    if (!numbers || numbers->size() < 5 || numbers->size() % 2 == 0) return std::nullopt;
    std::vector<std::pair<double, double>> points;
    for (std::size_t i = 1; i + 1 < numbers->size(); i += 2) {
        const double x = (*numbers)[i];
        const double y = (*numbers)[i + 1];
        // Both tests are written as negations so that a NaN, which fails every comparison, is
        // rejected too.
        if (!(x >= 0 && x <= 1 && y >= 0 && y <= 1)) return std::nullopt;
        if (!points.empty() && !(x > points.back().first)) return std::nullopt;
        points.emplace_back(x, y);
    }
    return points;
}

bool empty_container(const Plist& v) { return (v.is_dict() || v.is_array()) && v.items.empty(); }

// Any key of the layer containing "mask", in any case, marks it as masked unless its value is
// false or an empty list or dictionary. Other values count even when they look empty, such as the
// number 0. Keys deeper inside the layer are not searched.
bool masked_layer(const Plist& layer) {
    for (std::size_t i = 0; i < layer.keys.size(); ++i) {
        if (base::ascii_lower(layer.keys[i]).find("mask") == std::string::npos) continue;
        const Plist& v = layer.items[i];
        const bool off = v.kind == Plist::Kind::Bool && !v.flag;
        if (!off && !empty_container(v)) return true;
    }
    return false;
}

// The Camera Raw text of a number: shortest, no exponent, whole numbers without a fraction.
std::string luminar_number(double v) {
    if (std::isnan(v)) return "NaN";
    return foreign::lua_number_text(v);
}

}  // namespace

// Keeps each text once, in the order first met; the same parameter skipped on several layers is
// listed a single time.
void Acc::skip(std::string text) {
    if (std::find(skipped.begin(), skipped.end(), text) == skipped.end()) skipped.push_back(std::move(text));
}

// `opacity` is the product of the amounts of all enclosing layers.
void Acc::layers(const Plist& list, double opacity) {
    if (!list.is_array()) return;
    for (const Plist& one : list.items) layer(one, opacity);
}

// Adds one layer, then its sublayers, to `values`, `curves` and `skipped`. A layer that is
// switched off or has no opacity returns early and takes its sublayers with it.
void Acc::layer(const Plist& layer, double opacity) {
    if (!layer.is_dict() || layer.items.empty()) return;
    if (const auto* enabled = layer.get("Enabled"); enabled && enabled->kind == Plist::Kind::Bool && !enabled->flag)
        return;
    const auto* amount_value = layer.get("Amount");
    // A missing or non-numeric amount means full strength. Amounts multiply on the way down: 0.5
    // inside a layer of 0.4 gives 0.2.
    const double own = amount_value && amount_value->num() ? std::clamp(*amount_value->num(), 0.0, 1.0) : 1.0;
    const double amount = own * opacity;
    if (amount <= 0) return;
    const auto* blend_value = layer.get("BlendModeIdentifier");
    const std::string blend =
        blend_value && blend_value->kind == Plist::Kind::String ? blend_value->text : std::string("Normal");
    const bool masked = masked_layer(layer);
    // Only a plain layer may change `values` or `curves`. On any other, parameters with a non-zero
    // number are merely listed as skipped.
    const bool plain = base::ascii_iequals(blend, "normal") && !masked;

    bool touched = false;
    const auto* effects = layer.get("Effects");
    if (effects && effects->is_array()) {
        for (const Plist& effect : effects->items) {
            if (!effect.is_dict() || effect.items.empty()) continue;
            const auto* params = effect.get("Parameters");
            if (!params || !params->is_dict() || params->items.empty()) continue;
            const auto* id_value = effect.get("Identifier");
            const std::string id =
                id_value && id_value->kind == Plist::Kind::String ? id_value->text : std::string("?");
            for (std::size_t i = 0; i < params->keys.size(); ++i) {
                const std::string& param = params->keys[i];
                const Plist& value = params->items[i];
                const std::string label = tool_label(id) + "." + param;
                if (plain && id == "MIPLCurveEffect") {
                    const auto* data = value.is_dict() ? value.get("OptionalData") : nullptr;
                    if (!data) continue;
                    const auto target = curve_target(param);
                    auto points = luminar_curve_points(*data);
                    // The first curve for a channel wins and later ones are listed, since curves,
                    // unlike numbers, are not added up.
                    if (!target || !points || curves.contains(std::string(*target))) {
                        skip(label);
                        continue;
                    }
                    // Opacity pulls each point towards the straight line y = x: at 0.5, the point
                    // (0.25, 0.45) becomes (0.25, 0.35).
                    for (auto& [x, y] : *points) y = x + amount * (y - x);
                    curves.emplace(std::string(*target), std::move(*points));
                    continue;
                }
                std::optional<double> number = value.num();
                // A parameter is either a bare number or a dictionary that holds it under "Value".
                if (!number && value.is_dict())
                    if (const auto* inner = value.get("Value")) number = inner->num();
                // Zero counts as untouched: it adds nothing and is not listed, even when the
                // parameter has no counterpart.
                if (!number || *number == 0) continue;
                // Has to outlive `mapping`, whose property may be a view of this string.
                std::string built;
                const auto mapping = luminar_mapping(id, param, *number, built);
                if (mapping && plain) {
                    const std::string property(mapping->property);
                    // The first contribution to a property sets its limits; later ones find the
                    // entry and only change the value.
                    auto [at, fresh] = values.try_emplace(property, Value{0, mapping->min, mapping->max});
                    if (mapping->replace)
                        at->second.value = mapping->value;
                    else
                        at->second.value += amount * mapping->value;
                } else {
                    skip(label);
                    touched = true;
                }
            }
        }
    }
    // Adds the reason once for the layer, after its parameters, as in "Teal: mask" or "layer:
    // blend mode Overlay". A mask is named ahead of a blend mode when both apply. A layer with
    // nothing listed gets no entry.
    if (!plain && touched) {
        const auto* label_value = layer.get("Identifier");
        const std::string label =
            label_value && label_value->kind == Plist::Kind::String ? label_value->text : std::string("layer");
        skip(masked ? label + ": mask" : label + ": blend mode " + blend);
    }
    if (const auto* sub = layer.get("Sublayers"); sub && sub->is_dict() && !sub->items.empty()) {
        // Passes on `amount`, which already contains `opacity`, so the enclosing layers are not
        // counted twice.
        if (const auto* nested = sub->get("AdjustmentLayers")) layers(*nested, amount);
    }
}

// Gives the same kind of property map as a parsed XMP file, with "crs:" in front of each name. The
// limits are applied here, once all layers are in.
meta::xmp::PropertyMap Acc::props() const {
    meta::xmp::PropertyMap out;
    for (const auto& [name, v] : values) {
        const double limited = std::isnan(v.value) ? v.value : std::clamp(v.value, v.min, v.max);
        out["crs:" + name] = {luminar_number(limited)};
    }
    for (const auto& [name, points] : curves) {
        std::vector<std::string> texts;
        // Curve points go from 0..1 to 0..255 without rounding to whole numbers: (0.5, 0.75)
        // becomes 127.5 and 191.25.
        for (const auto& [x, y] : points) texts.push_back(luminar_number(x * 255) + ", " + luminar_number(y * 255));
        out["crs:" + name] = std::move(texts);
    }
    return out;
}

}  // namespace zorva::engine::preset_luminar
