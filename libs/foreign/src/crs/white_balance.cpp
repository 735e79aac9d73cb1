/*
 * Turns Camera Raw's white balance properties into the wb.* values of a develop document.
 * white_balance reads the named mode, an absolute pair and an incremental pair, then picks one
 * pair by the kind of target. A named mode such as daylight beats the numbers and is written
 * alone. Otherwise the chosen pair goes out as custom, and absolute values pass through relative
 * when the target wants a relative scale.
 */
#include "crs/white_balance.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "zorva/base/trim.h"

namespace zorva::foreign::crs {

namespace {

struct Wb {
    double temp;
    std::optional<double> tint;
    friend bool operator==(const Wb&, const Wb&) = default;
};

// The mode Camera Raw names, or none when it names none.
std::optional<std::string> wb_mode(const meta::xmp::PropertyMap& props) {
    note("crs:WhiteBalance");
    const auto found = props.find("crs:WhiteBalance");
    if (found == props.end() || found->second.empty()) return std::nullopt;
    const std::string_view text = base::trim(found->second.front());
    if (text.empty()) return std::nullopt;
    // Spaces and ASCII case are dropped before matching, so "As Shot" folds to "asshot" and gives
    // "asShot"; text that matches no listed name counts as custom.
    std::string folded;
    for (const char c : text) {
        if (c == ' ') continue;
        folded.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    if (folded == "asshot") return "asShot";
    for (const std::string_view mode : {"auto", "daylight", "cloudy", "shade", "tungsten", "fluorescent", "flash"})
        if (folded == mode) return std::string(mode);
    return "custom";
}

// The absolute values on the relative scale, when the as-shot temperature is known.
std::optional<Wb> relative(const meta::xmp::PropertyMap& props, const Wb& absolute) {
    const auto as_shot = num(props, "crs:AsShotTemperature");
    // Both temperatures are divisors below, so zero or negative values must end here.
    if (!as_shot || *as_shot <= 0 || absolute.temp <= 0) return std::nullopt;
    // The shift is a difference in mireds (a million over Kelvin) divided by 0.8: as shot 5000 and
    // absolute 6250 give (200 - 160) / 0.8 = 50.
    const double shift = std::clamp((1000000.0 / *as_shot - 1000000.0 / absolute.temp) / 0.8, -100.0, 100.0);
    std::optional<double> tint;
    if (absolute.tint) tint = *absolute.tint - num(props, "crs:AsShotTint").value_or(0);
    return Wb{relative_kelvin(shift), tint};
}

}  // namespace

void white_balance(const meta::xmp::PropertyMap& props, Target target, nlohmann::json& out) {
    const std::optional<std::string> mode = wb_mode(props);
    std::optional<Wb> absolute;
    if (const auto temp = num(props, "crs:Temperature")) absolute = Wb{*temp, num(props, "crs:Tint")};
    std::optional<Wb> incremental;
    const auto inc_temp = num(props, "crs:IncrementalTemperature");
    const auto inc_tint = num(props, "crs:IncrementalTint");
    // One incremental value is enough: a missing temperature counts as a shift of 0, while a
    // missing tint stays absent.
    if (inc_temp || inc_tint)
        incremental = Wb{relative_kelvin(std::clamp(inc_temp.value_or(0), -100.0, 100.0)), inc_tint};

    std::optional<Wb> chosen;
    switch (target.kind) {
    case Target::Kind::Unbound: chosen = absolute ? absolute : incremental; break;
    case Target::Kind::Rendered:
        if (incremental)
            chosen = incremental;
        else if (absolute) {
            chosen = relative(props, *absolute);
            if (!chosen) chosen = absolute;
        }
        break;
    case Target::Kind::RawKelvin: chosen = absolute; break;
    // The absolute pair is never used as it stands here; if relative fails, chosen stays empty.
    case Target::Kind::RawRelative:
        if (incremental)
            chosen = incremental;
        else if (absolute)
            chosen = relative(props, *absolute);
        break;
    }

    if (mode && *mode != "custom") {
        put(out, "wb.mode", *mode);
        return;
    }
    if (chosen) {
        put(out, "wb.mode", "custom");
        put(out, "wb.temp", chosen->temp);
        if (chosen->tint) put(out, "wb.tint", *chosen->tint);
        const bool kelvin_target = target.kind == Target::Kind::Unbound || target.kind == Target::Kind::RawKelvin;
        // An incremental pair chosen for Unbound must not be marked as Kelvin, hence the
        // comparison with absolute.
        if (kelvin_target && absolute && *chosen == *absolute) put(out, "wb.scale", "kelvin");
        return;
    }
    if (target.kind == Target::Kind::RawRelative && absolute) {
        put(out, "wb.mode", "asShot");
        skipped("Temperature, Tint (custom white balance without AsShotTemperature: kept As Shot)");
        return;
    }
    if (mode) put(out, "wb.mode", "custom");
}

}  // namespace zorva::foreign::crs
