// The mask-effect preset: its repairs, how it is put on a mask's adjustments and compared
// with them, and the session's collection of presets.

#include <algorithm>
#include <cmath>

#include "zorva/base/unicode.h"
#include "zorva/engine/cmd/develop/mask_effects.h"
#include "zorva/engine/cmd/develop/masks.h"
#include "zorva/engine/session.h"

namespace zorva::engine::cmd::mask_effects {
namespace {

// Repairs presets, puts them on a mask's adjustments, compares the two, and looks presets up in
// the session's prefs. One table ties each slider's name to its member, and get and set go through
// it, so the rest of the code can work on lists of names. An empty field list stands for all
// effect fields throughout. "amount" is kept out of those lists and follows with_amount instead.
// Color hue and color saturation are treated as a pair, since a hue has no effect without
// saturation.
struct AdjustKey {
    std::string_view name;
    double LocalAdjustments::*member;
};

// Every key of the adjustments' JSON form: the effect fields, then "amount".
constexpr AdjustKey ADJUST_KEYS[] = {
    {"temp", &LocalAdjustments::temp},
    {"tint", &LocalAdjustments::tint},
    {"exposure", &LocalAdjustments::exposure},
    {"contrast", &LocalAdjustments::contrast},
    {"highlights", &LocalAdjustments::highlights},
    {"shadows", &LocalAdjustments::shadows},
    {"whites", &LocalAdjustments::whites},
    {"blacks", &LocalAdjustments::blacks},
    {"texture", &LocalAdjustments::texture},
    {"clarity", &LocalAdjustments::clarity},
    {"dehaze", &LocalAdjustments::dehaze},
    {"hue", &LocalAdjustments::hue},
    {"saturation", &LocalAdjustments::saturation},
    {"sharpness", &LocalAdjustments::sharpness},
    {"noise", &LocalAdjustments::noise},
    {"moire", &LocalAdjustments::moire},
    {"defringe", &LocalAdjustments::defringe},
    {"color_hue", &LocalAdjustments::color_hue},
    {"color_sat", &LocalAdjustments::color_sat},
    {"amount", &LocalAdjustments::amount},
};

// The result points into the static table, so it stays valid; it is null for an unknown name,
// which get and set both check.
const AdjustKey* key_of(std::string_view name) {
    const auto it = std::find_if(std::begin(ADJUST_KEYS), std::end(ADJUST_KEYS),
                                 [&](const AdjustKey& k) { return k.name == name; });
    return it == std::end(ADJUST_KEYS) ? nullptr : it;
}

// The place of a name in EFFECT_FIELDS; none for any other text.
std::optional<std::size_t> field_index(std::string_view name) {
    const auto it = std::find(EFFECT_FIELDS.begin(), EFFECT_FIELDS.end(), name);
    if (it == EFFECT_FIELDS.end()) return std::nullopt;
    return static_cast<std::size_t>(it - EFFECT_FIELDS.begin());
}

// std::clamp would hand a NaN straight back, so values that are not finite take the fallback
// first. Infinity therefore gives the fallback too, not the nearer bound.
double within(double v, double lo, double hi, double fallback) {
    return std::isfinite(v) ? std::clamp(v, lo, hi) : fallback;
}

bool agree(double a, double b) { return std::abs(a - b) < MATCH_TOLERANCE; }

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

// Works on a copy and touches only the four numbers. A size of 0.7 becomes 0.5, while a feather
// that is NaN becomes 50.
BrushSettings BrushSettings::normalized() const {
    BrushSettings b = *this;
    b.size = within(size, 0.002, 0.5, 0.04);
    b.feather = within(feather, 0.0, 100.0, 50.0);
    b.flow = within(flow, 1.0, 100.0, 100.0);
    b.density = within(density, 1.0, 100.0, 100.0);
    return b;
}

// Callable only on an rvalue, because it moves the preset's contents out; use the returned value
// afterwards, not the source.
MaskEffect MaskEffect::normalized() && {
    MaskEffect e = std::move(*this);
    e.name = std::string(base::trim_white(e.name));
    e.group = std::string(base::trim_white(e.group));
    // An amount the preset does not carry is put back to 100, so a leftover value never stays in
    // the stored preset.
    if (!e.with_amount) e.adjust.amount = 100.0;
    e.adjust = masks::clamp_local(e.adjust);

    std::vector<std::size_t> kept;
    for (const auto& f : e.fields)
        if (const auto i = field_index(f)) kept.push_back(*i);
    // A saved color saturation without its hue would tint with whatever hue the target mask has,
    // so the hue is added. Both lookups are dereferenced unchecked, so these two names must stay
    // in EFFECT_FIELDS.
    const auto hue = *field_index("color_hue"), sat = *field_index("color_sat");
    if (std::find(kept.begin(), kept.end(), sat) != kept.end() &&
        std::find(kept.begin(), kept.end(), hue) == kept.end())
        kept.push_back(hue);
    // Sorting the indices gives the EFFECT_FIELDS order and brings repeats together, which
    // std::unique needs because it drops only neighbouring duplicates.
    std::stable_sort(kept.begin(), kept.end());
    kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
    e.fields.clear();
    // A list naming every field is stored as the empty list, so "all" has a single form and the
    // fields.empty() tests elsewhere recognise it.
    if (kept.size() < EFFECT_FIELDS.size())
        for (const auto i : kept) e.fields.emplace_back(EFFECT_FIELDS[i]);

    if (e.brush) e.brush = e.brush->normalized();
    return e;
}

std::vector<std::string_view> MaskEffect::field_list() const {
    if (fields.empty()) return {EFFECT_FIELDS.begin(), EFFECT_FIELDS.end()};
    std::vector<std::string_view> out;
    // Walking EFFECT_FIELDS rather than the stored list gives a fixed order without repeats, even
    // for a preset that was not normalized.
    for (const auto f : EFFECT_FIELDS)
        if (std::find(fields.begin(), fields.end(), f) != fields.end()) out.push_back(f);
    return out;
}

LocalAdjustments MaskEffect::apply(const LocalAdjustments& current) const {
    LocalAdjustments out = current;
    if (fields.empty()) {
        // Taking the whole record overwrites the mask's amount as well, so that is put back at
        // once. Only with_amount, below, may change it.
        out = adjust;
        out.amount = current.amount;
    } else {
        for (const auto f : field_list()) out = set(out, f, get(adjust, f));
    }
    if (with_amount) out.amount = adjust.amount;
    return out;
}

bool MaskEffect::matches(const LocalAdjustments& other) const {
    // With color saturation near zero on both sides the hue is invisible, so hues of 30 and 200
    // still match. If either side has saturation, the hue must agree too.
    const bool no_tint = std::abs(adjust.color_sat) < CHANGED_ABOVE && std::abs(other.color_sat) < CHANGED_ABOVE;
    for (const auto f : field_list()) {
        if (f == "color_hue" && no_tint) continue;
        if (!agree(get(adjust, f), get(other, f))) return false;
    }
    return !with_amount || agree(adjust.amount, other.amount);
}

// A preset counts as empty when it has no extra settings and none of the sliders it lists is
// changed. A carried amount alone does not make it non-empty, as changed_fields never reports
// "amount".
bool MaskEffect::is_empty() const {
    if (!extra.empty()) return false;
    const auto changed = changed_fields(adjust);
    if (fields.empty()) return changed.empty();
    const auto listed = field_list();
    return std::none_of(changed.begin(), changed.end(), [&](const std::string& f) {
        return std::find(listed.begin(), listed.end(), f) != listed.end();
    });
}

std::vector<std::string> changed_fields(const LocalAdjustments& adjust) {
    const auto changed = [&](std::string_view f) {
        const double v = get(adjust, f);
        return std::isfinite(v) && std::abs(v) > CHANGED_ABOVE;
    };
    std::vector<std::string> out;
    // The hue is held back here and then added on the strength of the saturation: a hue of 200
    // with saturation 0 reports neither, while saturation 20 with hue 0 reports both. The hue
    // therefore comes last, so the result is not in EFFECT_FIELDS order.
    for (const auto f : EFFECT_FIELDS)
        if (f != "color_hue" && changed(f)) out.emplace_back(f);
    if (changed("color_sat")) out.emplace_back("color_hue");
    return out;
}

double get(const LocalAdjustments& adjust, std::string_view key) {
    const auto* k = key_of(key);
    // An unknown key reads as 0.0, which a caller cannot tell from a slider at zero.
    return k ? adjust.*(k->member) : 0.0;
}

LocalAdjustments set(const LocalAdjustments& adjust, std::string_view key, double value) {
    LocalAdjustments out = adjust;
    // An unknown key or a value that is not finite leaves the copy unchanged, with no error.
    if (const auto* k = key_of(key); k && std::isfinite(value)) out.*(k->member) = value;
    return out;
}

bool same_text(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

// Stored names are expected to be trimmed already, as MaskEffect::normalized leaves them.
bool same_name(std::string_view looked_up, std::string_view stored) { return same_text(base::trim_white(looked_up), stored); }

std::optional<std::string> matching_effect(const Session& session, const LocalAdjustments& adjust) {
    const auto& effects = session.library.prefs.mask_effects;
    // Presets covering all sliders go first. A partial preset checks fewer fields and could match
    // by chance, so it is reported only if no full one fits. Within each pass the earliest in the
    // list wins.
    for (const auto& e : effects)
        if (e.fields.empty() && e.matches(adjust)) return e.name;
    for (const auto& e : effects)
        if (e.matches(adjust)) return e.name;
    return std::nullopt;
}

// The first component alone decides the kind, whatever shapes follow it; a mask without components
// has none.
std::optional<std::string_view> mask_tool(const zorva::develop::settings::Mask& mask) {
    if (mask.components.empty()) return std::nullopt;
    return mask.components.front().shape.kind();
}

LocalAdjustments new_mask_adjust(const Session& session, std::string_view kind) {
    const auto& tools = session.library.prefs.mask_tool_effects;
    const auto chosen = tools.find(std::string(kind));
    if (chosen == tools.end()) return {};
    // The tool table stores a preset by name, so the name may no longer exist; the new mask then
    // starts with default sliders. A preset that is found goes on top of those defaults, so
    // sliders it does not list keep their default values.
    for (const auto& e : session.library.prefs.mask_effects)
        if (same_name(chosen->second, e.name)) return masks::clamp_local(e.apply(LocalAdjustments{}));
    return {};
}

void upsert(Session& session, MaskEffect effect) {
    auto& effects = session.library.prefs.mask_effects.edit();
    const auto same = std::find_if(effects.begin(), effects.end(),
                                   [&](const MaskEffect& e) { return same_name(effect.name, e.name); });
    if (same == effects.end()) {
        effects.push_back(std::move(effect));
        return;
    }
    // The old star has to be read before the record is overwritten. A replacement can thus add a
    // star but not remove one, and it keeps its place in the list, on which the group order of
    // menu_order depends.
    effect.favorite = effect.favorite || same->favorite;
    *same = std::move(effect);
}

}  // namespace zorva::engine::cmd::mask_effects
