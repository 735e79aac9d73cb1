// The mask-effect texts and the menu's rows: a preset's summary, the fields' labels, the
// single-line form of a name, the rows a search gives and the keyboard's steps over them.

#include <algorithm>
#include <array>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "zorva/base/unicode.h"
#include "zorva/engine/cmd/develop/mask_effects.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/panels/mask_effects/menu.h"

namespace zorva::ui::panels::mask_effects {
namespace {

namespace fx = engine::cmd::mask_effects;

// The labels of EFFECT_FIELDS, in its order.
// translated
constexpr std::array<std::string_view, 19> FIELD_LABELS{
    "Temp",     "Tint",    "Exposure", "Contrast",   "Highlights", "Shadows", "Whites", "Blacks",   "Texture", "Clarity",
    "Dehaze",   "Hue",     "Saturation", "Sharpness", "Noise",     "Moiré",   "Defringe", "Color", "Color",
};

// Every hyphen-minus as the minus sign.
std::string with_minus_signs(std::string_view text) {
    // Working byte by byte is enough: in UTF-8 the hyphen's byte never occurs inside a longer
    // character.
    std::string out;
    for (const char c : text) {
        if (c == '-') {
            out += "−";
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

std::string_view field_label(std::string_view field) {
    // The two arrays are matched by index, so a field added to EFFECT_FIELDS needs its label at
    // the same place. An unknown field gives an empty label. The result is the English text, which
    // callers pass to tr.
    for (std::size_t i = 0; i < fx::EFFECT_FIELDS.size(); ++i)
        if (fx::EFFECT_FIELDS[i] == field) return FIELD_LABELS[i];
    return {};
}

// Lists the fields that are both changed and included in the preset. Exposure 0.5 and contrast -12
// read "Exposure +0.50 · Contrast −12".
std::string summary(const MaskEffect& effect) {
    std::vector<std::string> parts;
    const auto listed = effect.field_list();
    for (const std::string& field : fx::changed_fields(effect.adjust)) {
        // The hue has no part of its own; it is written together with the saturation, as in "Color
        // 210°/35".
        if (std::ranges::find(listed, field) == listed.end() || field == "color_hue") continue;
        const double v = fx::get(effect.adjust, field);
        if (field == "color_sat") {
            parts.push_back(fmt::format("{} {:.0f}°/{:.0f}", i18n::tr("Color"), fx::get(effect.adjust, "color_hue"), v));
        } else if (field == "exposure") {
            // Exposure keeps two decimals, as a change of 0.35 would otherwise round to +0.
            parts.push_back(fmt::format("{} {:+.2f}", i18n::tr(field_label(field)), v));
        } else {
            parts.push_back(fmt::format("{} {:+.0f}", i18n::tr(field_label(field)), v));
        }
    }
    // The amount is listed whenever the preset carries it, changed or not, so such a preset never
    // reads "No change".
    if (effect.with_amount) parts.push_back(fmt::format("{} {:.0f}", i18n::tr("Amount"), fx::get(effect.adjust, "amount")));
    if (parts.empty()) parts.emplace_back(i18n::tr("No change"));
    return with_minus_signs(fmt::format("{}", fmt::join(parts, " · ")));
}

std::string display_name(std::string_view name) {
    std::string out;
    bool gap = false;
    const std::u32string points = base::code_points(name);
    for (const char32_t c : points) {
        if (base::is_white_space(c)) {
            // A gap is only noted here and written before the next visible character. Leading and
            // trailing white space therefore leaves nothing, and a run of it, line breaks
            // included, becomes one space.
            gap = !out.empty();
            continue;
        }
        if (gap) out += ' ';
        gap = false;
        base::append_utf8(out, c);
    }
    return out;
}

std::vector<MenuRow> menu_rows(const std::vector<MaskEffect>& effects, std::string_view search) {
    const std::string needle = base::to_lower(base::trim_white(search));
    std::vector<MenuRow> rows;
    // Only without a search do the favorites come first. They appear again in their groups, so
    // their row keys have a different prefix to keep the two apart.
    if (needle.empty()) {
        std::vector<const MaskEffect*> favorites;
        for (const MaskEffect& e : effects)
            if (e.favorite) favorites.push_back(&e);
        // Sorts pointers into `effects`, so no preset is copied. Equal names keep their stored
        // order.
        std::ranges::stable_sort(favorites, [](const MaskEffect* a, const MaskEffect* b) {
            return fx::natural_cmp(a->name, b->name) == std::strong_ordering::less;
        });
        for (const MaskEffect* e : favorites)
            rows.push_back({std::string(FAVORITES), e->name, fmt::format("maskEffectFav:{}", e->name)});
    }
    for (const fx::MenuGroup& group : fx::menu_order(effects))
        for (const std::size_t index : group.effects) {
            if (index >= effects.size()) continue;
            const MaskEffect& e = effects[index];
            // A match on the group's name is enough, so searching for a group lists all its
            // presets.
            if (!needle.empty() && base::to_lower(e.name).find(needle) == std::string::npos &&
                base::to_lower(e.group).find(needle) == std::string::npos)
                continue;
            rows.push_back({group.name, e.name, fmt::format("maskEffect:{}", e.name)});
        }
    return rows;
}

// The highlight stops at both ends. Of 5 rows, down from none gives 0 and up from none gives 4;
// down from 4 stays at 4.
KeyStep menu_keys(std::optional<std::size_t> highlight, std::size_t count, bool down, bool up, bool enter) {
    KeyStep step{highlight, down || up, std::nullopt};
    // Returning here keeps `count - 1` from wrapping round, and Enter on an empty list chooses
    // nothing.
    if (count == 0) return step;
    if (down) {
        step.highlight = highlight ? std::min(*highlight + 1, count - 1) : 0;
    } else if (up) {
        step.highlight = highlight ? (*highlight == 0 ? 0 : *highlight - 1) : count - 1;
    } else if (highlight && *highlight > count - 1) {
        // A search can shorten the list under the highlight, which is then dropped, not moved to
        // another row.
        step.highlight.reset();
    }
    // Read after the move, so an arrow and Enter in one frame choose the new row. With no
    // highlight Enter takes the first row.
    if (enter) step.chosen = step.highlight.value_or(0);
    return step;
}

}  // namespace zorva::ui::panels::mask_effects
