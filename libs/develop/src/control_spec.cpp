/*
 * Maps a control's value to its slider position and back, prints it as text, and writes controls
 * and tracks as JSON. position and value_at undo each other and pick the temperature curve by the
 * same test, so a change to one formula has to be matched in the other. Both use in_range,
 * position on its input and value_at on its result.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "zorva/develop/controls.h"
#include "zorva/json/codec.h"
#include "zorva/json/write.h"

namespace zorva::develop::controls {

namespace {

constexpr std::string_view TEMP_KEY = "wb.temp";
// The temperature slider's middle; linear below, logarithmic above.
constexpr double TEMP_PIVOT = 7000.0;
constexpr double TEMP_LOG_UNIT = 1000.0;

// The pivot must lie strictly inside the range, which keeps TEMP_PIVOT - min and the log span
// above zero as divisors.
bool uses_temperature_curve(const ControlSpec& s) {
    return s.id == TEMP_KEY && s.min < TEMP_PIVOT && TEMP_PIVOT < s.max;
}

double temperature_log_span(const ControlSpec& s) { return std::log((s.max - TEMP_PIVOT) / TEMP_LOG_UNIT + 1.0); }

}  // namespace

// Infinity gives the default just as NaN does, not the nearer end; std::clamp needs min to be no
// greater than max.
double ControlSpec::in_range(double v) const {
    if (!std::isfinite(v)) return default_value;
    return std::clamp(v, min, max);
}

std::string ControlSpec::format(double v) const {
    // printf rounds the exact binary value to nearest, ties to even.
    char buf[400];
    const int n = std::snprintf(buf, sizeof buf, "%.*f", static_cast<int>(decimals), v);
    std::string text(buf, n > 0 ? static_cast<std::size_t>(std::min<int>(n, sizeof buf - 1)) : 0);
    if (v > 0.0 && min < 0.0) text.insert(text.begin(), '+');
    return text;
}

double ControlSpec::position(double v) const {
    v = in_range(v);
    double p;
    if (uses_temperature_curve(*this)) {
        if (v <= TEMP_PIVOT) {
            p = 0.5 * (v - min) / (TEMP_PIVOT - min);
        } else {
            // With min 2000 and max 50000, a value of 8000 gives 0.5 + 0.5 * ln 2 / ln 44, about
            // 0.59. The + 1.0 makes the log zero at the pivot, so the two halves meet at 0.5.
            p = 0.5 + 0.5 * std::log((v - TEMP_PIVOT) / TEMP_LOG_UNIT + 1.0) / temperature_log_span(*this);
        }
    } else {
        // The floor prevents a division by zero when min equals max; the position is then 0.
        p = (v - min) / std::max(max - min, 1e-9);
    }
    if (!std::isfinite(p)) return 0.0;
    return std::clamp(p, 0.0, 1.0);
}

double ControlSpec::value_at(double p) const {
    p = std::isfinite(p) ? std::clamp(p, 0.0, 1.0) : 0.0;
    double v;
    if (uses_temperature_curve(*this)) {
        // The top end returns max itself, which exp of a log could miss by rounding.
        if (p >= 1.0) {
            v = max;
        } else if (p > 0.5) {
            v = (std::exp((2.0 * p - 1.0) * temperature_log_span(*this)) - 1.0) * TEMP_LOG_UNIT + TEMP_PIVOT;
        } else {
            v = min + 2.0 * p * (TEMP_PIVOT - min);
        }
    } else {
        v = min + p * (max - min);
    }
    return in_range(v);
}

nlohmann::json to_json(const Track& track) {
    // Indexed by the enum's number, so the order must follow TrackKind.
    static constexpr std::array<std::string_view, 9> KINDS{"plain", "centered", "temp", "tint",   "gradient",
                                                           "hue",   "sat",      "lum",  "rainbow"};
    nlohmann::json v = {{"kind", std::string(KINDS[static_cast<std::size_t>(track.kind)])}};
    switch (track.kind) {
        case TrackKind::Gradient:
            v["from"] = std::string(track.from);
            v["to"] = std::string(track.to);
            break;
        case TrackKind::Hue:
        case TrackKind::Sat:
        case TrackKind::Lum: v["band"] = static_cast<std::uint64_t>(track.band); break;
        default: break;
    }
    return v;
}

nlohmann::json to_json(const ControlSpec& spec) {
    return {{"id", std::string(spec.id)},
            {"label", std::string(spec.label)},
            {"section", json::to_value(spec.section)},
            {"min", spec.min},
            {"max", spec.max},
            {"default", spec.default_value},
            {"step", spec.step},
            {"decimals", static_cast<std::uint64_t>(spec.decimals)},
            {"track", to_json(spec.track)}};
}

}  // namespace zorva::develop::controls
