#pragma once
// Mask-effect presets: named sets of local-adjustment values a mask takes in one step, with
// the brush settings a preset may carry. The library keeps them in prefs.json in stored
// order (lookups take the first hit), beside the map of which preset a new mask of each
// tool kind starts from.

#include <array>
#include <compare>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "zorva/develop/local_adjustment.h"
#include "zorva/engine/cmd/spec.h"
#include "zorva/json/boxed.h"
#include "zorva/json/describe.h"

namespace zorva::develop::settings {
struct Mask;
}
namespace zorva::engine {
class Session;
}

namespace zorva::engine::cmd::mask_effects {

using zorva::develop::settings::LocalAdjustments;

// The adjustment fields a preset can carry: every one of LocalAdjustments but "amount", in
// the order every field list here keeps.
inline constexpr std::array<std::string_view, 19> EFFECT_FIELDS = {
    "temp",   "tint",    "exposure", "contrast",  "highlights", "shadows",    "whites",
    "blacks", "texture", "clarity",  "dehaze",    "hue",        "saturation", "sharpness",
    "noise",  "moire",   "defringe", "color_hue", "color_sat"};

// Values of one adjustment are the same when they differ by less than this.
inline constexpr double MATCH_TOLERANCE = 1e-6;
// A value counts as changed (and a tint's saturation as set) above this magnitude.
inline constexpr double CHANGED_ABOVE = 1e-9;

struct BrushSettings {
    double size = 0.04;  // fraction of the long edge
    double feather = 50.0;
    double flow = 100.0;
    double density = 100.0;
    bool auto_mask = false;

    // Each value within its stored range; one that is not finite takes its default.
    BrushSettings normalized() const;

    friend bool operator==(const BrushSettings&, const BrushSettings&) = default;
};

struct MaskEffect {
    std::string name;
    LocalAdjustments adjust;
    std::string group;  // empty: no group
    bool favorite = false;
    std::vector<std::string> fields;  // empty: all of EFFECT_FIELDS
    bool with_amount = false;         // the preset also sets "amount"
    std::optional<BrushSettings> brush;
    // Settings of an imported foreign preset with no adjustment field of their own: kept and
    // written back out, never applied.
    std::map<std::string, json::Boxed> extra;

    // Names trimmed, the amount dropped unless carried, values clamped, the field list made
    // canonical (known names only, the tint's hue with its saturation, in EFFECT_FIELDS order,
    // empty for all), the brush repaired. Every preset entering the collection passes here.
    MaskEffect normalized() &&;
    // The fields the preset sets, in EFFECT_FIELDS order.
    std::vector<std::string_view> field_list() const;
    // The current adjustments with the preset put on them; not clamped.
    LocalAdjustments apply(const LocalAdjustments& current) const;
    // The adjustments already look like the preset: every field it sets within
    // MATCH_TOLERANCE (a hue whose saturation is zero on both sides left out).
    bool matches(const LocalAdjustments& adjust) const;
    // The preset would change nothing.
    bool is_empty() const;

    friend bool operator==(const MaskEffect&, const MaskEffect&) = default;
};

struct IfFalse {
    constexpr bool operator()(bool v) const { return !v; }
};
struct IfEmpty {
    template <class C>
    constexpr bool operator()(const C& c) const {
        return c.empty();
    }
};

constexpr auto json_record(std::type_identity<BrushSettings>) {
    using json::field;
    using B = BrushSettings;
    return json::record("BrushSettings", field("size", &B::size), field("feather", &B::feather),
                        field("flow", &B::flow), field("density", &B::density), field("auto_mask", &B::auto_mask));
}

constexpr auto json_record(std::type_identity<MaskEffect>) {
    using json::field;
    using E = MaskEffect;
    return json::record(
        "MaskEffect", field("name", &E::name), field("adjust", &E::adjust),
        field("group", &E::group).omit_when(IfEmpty{}), field("favorite", &E::favorite).omit_when(IfFalse{}),
        field("fields", &E::fields).omit_when(IfEmpty{}), field("with_amount", &E::with_amount).omit_when(IfFalse{}),
        field("brush", &E::brush).omit_if_none(), field("extra", &E::extra).omit_when(IfEmpty{}));
}

// The fields the adjustments change, in EFFECT_FIELDS order but for "color_hue", which comes
// last and only with a set "color_sat". Never "amount".
std::vector<std::string> changed_fields(const LocalAdjustments& adjust);
// The value of any LocalAdjustments key ("amount" included); 0 for an unknown key.
double get(const LocalAdjustments& adjust, std::string_view key);
// A copy with the key's value replaced; unchanged for an unknown key or a value that is not
// finite.
LocalAdjustments set(const LocalAdjustments& adjust, std::string_view key, double value);

// Preset and group names: the looked-up name trimmed of white space, then equal but for the
// case of the ASCII letters A to Z.
bool same_name(std::string_view looked_up, std::string_view stored);
// The same without trimming: equal byte lengths, ASCII letters compared without case.
bool same_text(std::string_view a, std::string_view b);
// The first preset carrying all fields that matches, else the first of any kind that does.
std::optional<std::string> matching_effect(const Session& session, const LocalAdjustments& adjust);
// The "kind" of the mask's first component; none without components.
std::optional<std::string_view> mask_tool(const zorva::develop::settings::Mask& mask);
// What a new mask of the tool kind starts with: the preset the tool-effect map names for it
// put on the defaults, clamped; the defaults when there is none.
LocalAdjustments new_mask_adjust(const Session& session, std::string_view kind);
// Stores a normalized preset: in place of the one of the same name (staying a favourite when
// either was), else at the end.
void upsert(Session& session, MaskEffect effect);

// The 13 command-table entries of the mask-effect presets, in their fixed order.
std::vector<CommandSpec> specs();

// The presets as the menus show them: groups in the order they first occur (those without a
// group first), each with its presets' positions in natural order of their names.
struct MenuGroup {
    std::string name;  // empty: the presets without a group
    std::vector<std::size_t> effects;
};
std::vector<MenuGroup> menu_order(const std::vector<MaskEffect>& effects);

// Names compared by chunks: runs of ASCII digits by their numbers, other runs by their lower
// case, ties by the names' bytes ("a07" before "a7", "x" before "x1", "9" before "10").
std::strong_ordering natural_cmp(std::string_view a, std::string_view b);

}  // namespace zorva::engine::cmd::mask_effects
