#pragma once
// Tone-curve presets: names for shapes of the four point curves (master, red, green, blue).
// Three built-in presets are made afresh when needed; the user's belong to the library and
// are saved in its prefs.json. Presets touch only the point lists, never the parametric curve.
// Also the ".bncurve" file that export writes and import reads.

#include <array>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/engine/cmd/spec.h"
#include "zorva/geom/point.h"
#include "zorva/json/describe.h"

namespace zorva::develop::settings {
struct ToneCurve;
}

namespace zorva::engine::cmd::curves {

using zorva::develop::settings::ToneCurve;
using CurvePoint = std::array<double, 2>;  // input level x, output level y, on 0..1
using CurvePoints = std::vector<CurvePoint>;

// Points without a non-finite coordinate, clamped into 0..1, stably sorted by x, each
// within 1e-6 of the previous kept x dropped; empty when fewer than two remain or all lie on
// the diagonal. End points are never added or moved.
CurvePoints normalize(CurvePoints points);
CurvePoints from_points(std::span<const geom::Point> points);
std::vector<geom::Point> to_points(CurvePoints points);

struct CurvePreset {
    std::string name;
    CurvePoints master;
    CurvePoints red;
    CurvePoints green;
    CurvePoints blue;
    bool builtin = false;

    // A user preset of the section's normalised point lists.
    static CurvePreset from_curve(std::string name, const ToneCurve& curve);
    // The section's four point lists replaced; nothing else changes.
    void apply(ToneCurve& curve) const;
    // All four channels match once normalised (points within 1e-6).
    bool matches(const ToneCurve& curve) const;

    friend bool operator==(const CurvePreset&, const CurvePreset&) = default;
};

struct IsFalse {
    constexpr bool operator()(bool v) const { return !v; }
};

constexpr auto json_record(std::type_identity<CurvePreset>) {
    using json::field;
    using P = CurvePreset;
    return json::record("CurvePreset", field("name", &P::name), field("master", &P::master), field("red", &P::red),
                        field("green", &P::green), field("blue", &P::blue),
                        field("builtin", &P::builtin).omit_when(IsFalse{}));
}

// "Linear", "Medium Contrast", "Strong Contrast".
std::vector<CurvePreset> builtin_presets();
bool is_builtin_name(std::string_view name);
// Equal but for the case of ASCII letters.
bool same_name(std::string_view a, std::string_view b);

// The built-in presets, then copies of the session's.
std::vector<CurvePreset> all_presets(const Session& session);
// The name of the first preset of all_presets matching the section.
std::optional<std::string> matching_preset(const Session& session, const ToneCurve& curve);
// The "curve.presets" answer: {"presets": [...], "current": name or null}.
nlohmann::json list(const Session& session);

// The presets of a ".bncurve" file (an object with "presets", an array of presets, or one
// preset), those with a blank name left out; or the message for the user: malformed (of the
// reader's kind for a JSON fault), or not found when no preset is left.
std::expected<std::vector<CurvePreset>, base::ErrorCause> parse_file(std::string_view bytes);
// A ".bncurve" file of the presets, flags cleared: keys sorted, two-space indents, numbers
// as Python writes them, no line feed at the end.
std::string to_file(std::span<const CurvePreset> presets);

// The seven "curve." rows in table order.
std::vector<CommandSpec> specs();

}  // namespace zorva::engine::cmd::curves
