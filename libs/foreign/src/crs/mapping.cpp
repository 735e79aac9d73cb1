// Camera Raw's global settings, property by property, onto the develop document's keys.

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <utility>

#include <nlohmann/json.hpp>

#include "crs/white_balance.h"
#include "zorva/foreign/crs.h"

namespace zorva::foreign::crs {

namespace {

// Turns a flat map of "crs:" properties into one nested JSON object of develop settings.
// to_partial drives the work: most properties sit in tables of name and key pairs that direct
// copies as plain numbers, while older tone values, the mixer, curves, crop and enumerated
// settings have steps of their own. These steps write through put into the same object, so a later
// write to a key replaces an earlier one and the order of steps matters where two properties feed
// one key. A table property that is absent or does not read as a number leaves its key out.
// Reading through num, boolean or curve also notes the property name, which to_partial_report uses
// to tell handled properties from unmapped ones.
struct Direct {
    std::string_view name;  // after "crs:"
    std::string_view key;
};

std::string crs_name(std::string_view name) { return "crs:" + std::string(name); }

// Values are copied as read, with no scaling or range check. num notes the name of each row before
// looking it up, so adding a property to a table both maps it and keeps it out of the unmapped
// list, even when its text is unreadable.
void direct(const meta::xmp::PropertyMap& props, nlohmann::json& out, std::span<const Direct> rows) {
    for (const Direct& row : rows)
        if (const auto v = num(props, crs_name(row.name))) put(out, row.key, *v);
}

// Follows the dotted path one segment at a time without creating anything. For "light.blacks" it
// needs an object holding "light", and inside that an object holding "blacks"; a missing segment
// or a non-object on the way gives false. The value at the end does not matter, so a stored null
// still counts as present.
bool has_key(const nlohmann::json& partial, std::string_view dotted) {
    const nlohmann::json* at = &partial;
    while (true) {
        const std::size_t dot = dotted.find('.');
        if (!at->is_object()) return false;
        const auto found = at->find(std::string(dotted.substr(0, dot)));
        if (found == at->end()) return false;
        if (dot == std::string_view::npos) return true;
        at = &*found;
        dotted.remove_prefix(dot + 1);
    }
}

// A source of process 2012 or later names some property "...2012".
bool new_style(const meta::xmp::PropertyMap& props) {
    // Only the end of the name counts, not the value. "crs:Exposure2012" and "crs:ToneCurvePV2012"
    // both qualify, while "crs:ToneCurvePV2012Red" does not.
    return std::any_of(props.begin(), props.end(), [](const auto& p) { return p.first.ends_with("2012"); });
}

constexpr std::array<Direct, 6> TONE = {{{"Exposure2012", "light.exposure"},
                                          {"Contrast2012", "light.contrast"},
                                          {"Highlights2012", "light.highlights"},
                                          {"Shadows2012", "light.shadows"},
                                          {"Whites2012", "light.whites"},
                                          {"Blacks2012", "light.blacks"}}};

// One property of the older process and the function that moves its number onto the newer scale.
// The function need not limit its result, because older clamps it afterwards. The lambdas in the
// rows capture nothing, which is what lets them convert to this plain function pointer.
struct Older {
    std::string_view name;
    std::string_view key;
    double (*value)(double);
};
// The offsets move each older neutral point to 0: Contrast 25, Shadows 5 and Brightness 50 all
// become 0. Slopes and signs differ too: Shadows 30 gives (30 - 5) * -4 = -100, Brightness 150
// gives 60, and HighlightRecovery 40 gives -40. The older "Shadows" feeds light.blacks, and it is
// "FillLight" that feeds light.shadows.
constexpr std::array<Older, 6> OLDER_TONE = {{
    {"Exposure", "light.exposure", [](double v) { return v; }},
    {"Contrast", "light.contrast", [](double v) { return v - 25; }},
    {"HighlightRecovery", "light.highlights", [](double v) { return -v; }},
    {"FillLight", "light.shadows", [](double v) { return v; }},
    {"Shadows", "light.blacks", [](double v) { return (v - 5) * -4; }},
    {"Brightness", "light.whites", [](double v) { return (v - 50) * 0.6; }},
}};

// Written only for an older source, and only where nothing newer wrote first.
void older(const meta::xmp::PropertyMap& props, nlohmann::json& out, bool is_new, const Older& row) {
    // Read before the checks below, so the name is noted even when the value is then passed over.
    // A newer source that still carries "Exposure" therefore does not have it listed as unmapped.
    const auto v = num(props, crs_name(row.name));
    if (!v || is_new || has_key(out, row.key)) return;
    // The conversions can leave the range: Shadows 50 gives -180, which is stored as -100.
    put(out, row.key, std::clamp(row.value(*v), -100.0, 100.0));
}

constexpr std::array<Direct, 8> PARAMETRIC = {{{"ParametricShadows", "curve.shadows"},
                                                {"ParametricDarks", "curve.darks"},
                                                {"ParametricLights", "curve.lights"},
                                                {"ParametricHighlights", "curve.highlights"},
                                                {"ParametricShadowSplit", "curve.split_shadows"},
                                                {"ParametricMidtoneSplit", "curve.split_mid"},
                                                {"ParametricHighlightSplit", "curve.split_highlights"},
                                                {"CurveRefineSaturation", "curve.refine_saturation"}}};

// One set of keys fed by two families of names: hue and saturation of shadows and highlights, and
// the balance, come from the SplitToning names, while the luminances, midtones, global values and
// blending come from the ColorGrade names.
constexpr std::array<Direct, 14> GRADING = {{{"SplitToningShadowHue", "grading.shadows.hue"},
                                             {"SplitToningShadowSaturation", "grading.shadows.sat"},
                                             {"ColorGradeShadowLum", "grading.shadows.lum"},
                                             {"SplitToningHighlightHue", "grading.highlights.hue"},
                                             {"SplitToningHighlightSaturation", "grading.highlights.sat"},
                                             {"ColorGradeHighlightLum", "grading.highlights.lum"},
                                             {"ColorGradeMidtoneHue", "grading.midtones.hue"},
                                             {"ColorGradeMidtoneSat", "grading.midtones.sat"},
                                             {"ColorGradeMidtoneLum", "grading.midtones.lum"},
                                             {"ColorGradeGlobalHue", "grading.global.hue"},
                                             {"ColorGradeGlobalSat", "grading.global.sat"},
                                             {"ColorGradeGlobalLum", "grading.global.lum"},
                                             {"ColorGradeBlending", "grading.blending"},
                                             {"SplitToningBalance", "grading.balance"}}};

constexpr std::array<Direct, 10> DETAIL = {{{"Sharpness", "detail.sharpen_amount"},
                                            {"SharpenRadius", "detail.sharpen_radius"},
                                            {"SharpenDetail", "detail.sharpen_detail"},
                                            {"SharpenEdgeMasking", "detail.sharpen_masking"},
                                            {"LuminanceSmoothing", "detail.nr_luminance"},
                                            {"LuminanceNoiseReductionDetail", "detail.nr_detail"},
                                            {"LuminanceNoiseReductionContrast", "detail.nr_contrast"},
                                            {"ColorNoiseReduction", "detail.nr_color"},
                                            {"ColorNoiseReductionDetail", "detail.nr_color_detail"},
                                            {"ColorNoiseReductionSmoothness", "detail.nr_color_smoothness"}}};

constexpr std::array<Direct, 5> VIGNETTE = {{{"PostCropVignetteAmount", "vignette.amount"},
                                             {"PostCropVignetteMidpoint", "vignette.midpoint"},
                                             {"PostCropVignetteRoundness", "vignette.roundness"},
                                             {"PostCropVignetteFeather", "vignette.feather"},
                                             {"PostCropVignetteHighlightContrast", "vignette.highlights"}}};

constexpr std::array<Direct, 3> GRAIN = {
    {{"GrainAmount", "grain.amount"}, {"GrainSize", "grain.size"}, {"GrainFrequency", "grain.roughness"}}};

// "VignetteAmount" and "VignetteMidpoint" here are separate from the "PostCropVignette" names in
// VIGNETTE. The two groups write under "optics" and "vignette", so both can be set at once.
constexpr std::array<Direct, 9> OPTICS = {{{"LensManualDistortionAmount", "optics.distortion"},
                                           {"VignetteAmount", "optics.vignetting"},
                                           {"VignetteMidpoint", "optics.vignetting_midpoint"},
                                           {"DefringePurpleAmount", "optics.defringe_purple_amount"},
                                           {"DefringePurpleHueLo", "optics.defringe_purple_hue_lo"},
                                           {"DefringePurpleHueHi", "optics.defringe_purple_hue_hi"},
                                           {"DefringeGreenAmount", "optics.defringe_green_amount"},
                                           {"DefringeGreenHueLo", "optics.defringe_green_hue_lo"},
                                           {"DefringeGreenHueHi", "optics.defringe_green_hue_hi"}}};

constexpr std::array<Direct, 7> CALIBRATION = {{{"ShadowTint", "calibration.shadows_tint"},
                                                {"RedHue", "calibration.red_hue"},
                                                {"RedSaturation", "calibration.red_sat"},
                                                {"GreenHue", "calibration.green_hue"},
                                                {"GreenSaturation", "calibration.green_sat"},
                                                {"BlueHue", "calibration.blue_hue"},
                                                {"BlueSaturation", "calibration.blue_sat"}}};

constexpr std::array<Direct, 7> TRANSFORM = {{{"PerspectiveVertical", "geometry.vertical"},
                                              {"PerspectiveHorizontal", "geometry.horizontal"},
                                              {"PerspectiveRotate", "geometry.rotate"},
                                              {"PerspectiveScale", "geometry.scale"},
                                              {"PerspectiveAspect", "geometry.aspect"},
                                              {"PerspectiveX", "geometry.offset_x"},
                                              {"PerspectiveY", "geometry.offset_y"}}};

constexpr std::array<std::pair<std::string_view, std::string_view>, 8> MIXER_COLOURS = {{{"Red", "red"},
                                                                                       {"Orange", "orange"},
                                                                                       {"Yellow", "yellow"},
                                                                                       {"Green", "green"},
                                                                                       {"Aqua", "aqua"},
                                                                                       {"Blue", "blue"},
                                                                                       {"Purple", "purple"},
                                                                                       {"Magenta", "magenta"}}};

// Builds the names from the colour, four per entry. "Aqua" reads crs:HueAdjustmentAqua into
// mixer.aqua.hue and crs:GrayMixerAqua into bw_mix.aqua. Both the colour and the grey values are
// written whatever the treatment is, so neither set is lost when the picture is black and white.
void mixer(const meta::xmp::PropertyMap& props, nlohmann::json& out) {
    for (const auto& [name, key] : MIXER_COLOURS) {
        // Copied into strings because + does not join a literal to a string_view.
        const std::string k(key), n(name);
        const std::array<std::pair<std::string, std::string>, 4> rows = {{
            {"HueAdjustment" + n, "mixer." + k + ".hue"},
            {"SaturationAdjustment" + n, "mixer." + k + ".sat"},
            {"LuminanceAdjustment" + n, "mixer." + k + ".lum"},
            {"GrayMixer" + n, "bw_mix." + k},
        }};
        for (const auto& [property, target] : rows)
            if (const auto v = num(props, crs_name(property))) put(out, target, *v);
    }
}

// Relies on the two kinds of "nothing" that curve returns: no value means absent or unreadable,
// and an empty array means a straight diagonal.
void curves(const meta::xmp::PropertyMap& props, nlohmann::json& out) {
    // The older curve counts only if it bends and the newer property is absent. A newer property
    // that is present but unreadable still blocks it, so the two are never mixed. An older
    // diagonal writes nothing, whereas a newer diagonal writes an empty array below.
    if (const auto older_curve = curve(props, "crs:ToneCurve");
        older_curve && !older_curve->empty() && !props.contains("crs:ToneCurvePV2012"))
        put(out, "curve.master", *older_curve);
    if (auto master = curve(props, "crs:ToneCurvePV2012")) put(out, "curve.master", std::move(*master));
    // All three are read before the test, so all three names are noted even if one turns out to be
    // missing.
    auto red = curve(props, "crs:ToneCurvePV2012Red");
    auto green = curve(props, "crs:ToneCurvePV2012Green");
    auto blue = curve(props, "crs:ToneCurvePV2012Blue");
    // The channels are written together or not at all. A diagonal channel is an empty array and
    // still counts as present, so a source that bends only red passes as long as it also names
    // green and blue.
    if (!red || !green || !blue) return;
    put(out, "curve.red", std::move(*red));
    put(out, "curve.green", std::move(*green));
    put(out, "curve.blue", std::move(*blue));
}

// Has three outcomes: no key when the source says nothing about cropping, the full frame when it
// says there is no crop, and the given rectangle otherwise. Edges are fractions of the frame from
// 0 to 1.
void crop(const meta::xmp::PropertyMap& props, nlohmann::json& out) {
    const auto has_crop = boolean(props, "crs:HasCrop");
    // Leaving here means the edge properties are not noted, so to_partial_report lists any that
    // are present as unmapped.
    if (!has_crop) return;
    // An explicit "no crop" is written out as the whole frame at angle 0, so it differs from
    // leaving the key out.
    if (!*has_crop) {
        put(out, "crop.geometry", {{"rect", {{"x0", 0}, {"y0", 0}, {"x1", 1}, {"y1", 1}}}, {"angle", 0}});
        return;
    }
    // A missing edge falls back to the frame's own edge, and one outside the frame is pulled in:
    // CropLeft -0.1 becomes 0.
    const auto edge = [&](std::string_view name, double fallback) {
        return std::clamp(num(props, crs_name(name)).value_or(fallback), 0.0, 1.0);
    };
    const double left = edge("CropLeft", 0), top = edge("CropTop", 0);
    const double right = edge("CropRight", 1), bottom = edge("CropBottom", 1);
    // Tested after clamping, so a rectangle lying wholly outside the frame is caught too: left 1.2
    // and right 1.5 both become 1, the width is 0, and no crop is written.
    if (right <= left || bottom <= top) return;
    const double angle = std::clamp(num(props, "crs:CropAngle").value_or(0), -45.0, 45.0);
    put(out, "crop.geometry",
        {{"rect", {{"x0", left}, {"y0", top}, {"x1", right}, {"y1", bottom}}}, {"angle", angle}});
}

}  // namespace

// The target affects only the white balance step; the rest of the mapping is the same for every
// kind of photo.
nlohmann::json to_partial(const meta::xmp::PropertyMap& props, Target target) {
    // Must start as an object: a default json is null, and put drops whatever it is given when the
    // root is not an object. With nothing mapped the result is an empty object, which
    // preset_from_xmp tests for.
    nlohmann::json out = nlohmann::json::object();
    direct(props, out, TONE);
    if (const auto hdr = boolean(props, "crs:HDREditMode")) put(out, "hdr.enabled", *hdr);
    const bool is_new = new_style(props);
    // Has to follow the TONE rows, since older gives way to a key that is already there.
    for (const Older& row : OLDER_TONE) older(props, out, is_new, row);

    constexpr std::array<Direct, 2> PRESENCE = {{{"Texture", "effects.texture"}, {"Clarity2012", "effects.clarity"}}};
    direct(props, out, PRESENCE);
    // Same rule as the older tone rows: it comes after PRESENCE so that Clarity2012 takes
    // precedence. The number is kept as it is apart from the clamp.
    older(props, out, is_new, {"Clarity", "effects.clarity", [](double v) { return v; }});
    constexpr std::array<Direct, 3> COLOUR = {
        {{"Dehaze", "effects.dehaze"}, {"Vibrance", "color.vibrance"}, {"Saturation", "color.saturation"}}};
    direct(props, out, COLOUR);

    white_balance(props, target, out);
    // A false value is written as "color" rather than left out; only an absent or blank property
    // leaves the key unset.
    if (const auto grey = boolean(props, "crs:ConvertToGrayscale")) put(out, "treatment", *grey ? "bw" : "color");
    mixer(props, out);
    direct(props, out, PARAMETRIC);
    curves(props, out);
    direct(props, out, GRADING);
    direct(props, out, DETAIL);

    direct(props, out, VIGNETTE);
    if (const auto style = num(props, "crs:PostCropVignetteStyle")) {
        // The fraction is dropped before comparing, so 2.7 counts as 2. Every number other than 2
        // and 3, including 0 and negatives, becomes "highlightPriority".
        const double whole = std::trunc(*style);
        put(out, "vignette.style", whole == 2 ? "colorPriority" : whole == 3 ? "paintOverlay" : "highlightPriority");
    }
    direct(props, out, GRAIN);
    // Only a true value is written. False and absent both leave the key out, unlike remove_ca
    // below, where false is stored.
    if (boolean(props, "crs:LensProfileEnable").value_or(false)) put(out, "optics.lens_profile", true);
    if (const auto ca = boolean(props, "crs:AutoLateralCA")) put(out, "optics.remove_ca", *ca);
    direct(props, out, OPTICS);
    direct(props, out, CALIBRATION);

    direct(props, out, TRANSFORM);
    if (const auto upright = num(props, "crs:PerspectiveUpright")) {
        constexpr std::array<std::string_view, 6> MODES = {"off", "auto", "level", "vertical", "full", "guided"};
        const double whole = std::trunc(*upright);
        // The range is checked while the value is still a double, because converting a negative or
        // huge double to size_t is undefined. 3.9 is cut to 3 and gives "vertical"; -1 and 7 fall
        // back to index 0, "off". The bound 5 must follow the length of MODES.
        const std::size_t mode = whole >= 1 && whole <= 5 ? static_cast<std::size_t>(whole) : 0;
        put(out, "geometry.upright", std::string(MODES[mode]));
    }
    crop(props, out);
    return out;
}

}  // namespace zorva::foreign::crs
