// The value editors of a field rule and the values a rule starts from when its field or
// operator changes. Editors write the rule's value in place; the dialog saves.

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/catalog/rules/evaluate.h"
#include "zorva/catalog/rules/fields.h"
#include "zorva/json/value_dump.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/panels/dialogs/rules_editor.h"
#include "zorva/ui/panels/pickers/date_picker.h"
#include "zorva/ui/texts/labels.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/text_field.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::panels::rules_editor {

using nlohmann::json;
namespace rules = catalog::rules;
using Tag = rules::Kind::Tag;

namespace {

// translated
constexpr std::string_view UNITS[] = {"hours", "days", "weeks", "months", "years"};

// A field the rules don't know is edited as text, the one form that can hold whatever its value
// is.
Tag kind_tag(std::string_view field) {
    const auto kind = rules::field_kind(field);
    return kind ? kind->tag() : Tag::Text;
}

// Accepts a number only if it fills the whole trimmed text: " 4.5 " gives 4.5, while "1/250" stops
// at the slash and gives nothing. Infinity and NaN are refused too.
std::optional<double> parsed_decimal(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    if (text.empty()) return std::nullopt;
    // strtod needs a terminating zero, which a string_view doesn't promise.
    std::string owned(text);
    char* end = nullptr;
    const double v = std::strtod(owned.c_str(), &end);
    if (end != owned.c_str() + owned.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Lets singular and plural compare equal: "day" and "days" both become "day".
std::string unit_stem(std::string_view unit) {
    while (!unit.empty() && unit.back() == 's') unit.remove_suffix(1);
    return std::string(unit);
}

std::string lowered(std::string text) {
    // The cast to unsigned char is required, since tolower is undefined for negative char values,
    // which bytes of non-ASCII text can be.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A number dragged sideways; the new value in the frame it changed.
std::optional<double> drag_number(kit::Ui& ui, std::string_view id, double value, double lo, double hi, double speed,
                                  bool whole, float width) {
    kit::Context& ctx = ui.ctx();
    const theme::Tokens t = theme::tokens(ctx);
    const auto [rect, r] = ui.allocate_exact_size({width, 22}, kit::Sense::click_and_drag());
    widgets::register_widget(ctx, "drag:", id, rect);
    ui.painter().rect_filled(rect, 3, r.hovered() || r.dragged() ? t.control_hover : t.field);
    ui.painter().rect_stroke(rect, 3, {1, t.field_border});
    // Whole numbers are shown rounded, others with at most two decimals, the same precision a drag
    // produces.
    const std::string shown = whole ? fmt::format("{}", static_cast<long long>(std::llround(value)))
                                    : fmt::format("{}", std::round(value * 100) / 100);
    const kit::Galley g = widgets::one_line(shown, {.size = 12}, width - 8);
    ui.painter().galley({rect.center().x - g.size().x / 2, rect.center().y - g.size().y / 2}, g, t.text);
    // The unrounded position of the drag is kept between frames under this id. At a speed of 0.05,
    // a delta of 1 takes 3 to 3.05, which rounds back to 3; without the memory, slow drags would
    // never move a whole number.
    const kit::Id memo = r.id.with("drag-start");
    // Overwrites what an earlier drag left behind, so each drag starts from the value as it is
    // now.
    if (r.drag_started()) ctx.get_temp_mut_or<double>(memo, value) = value;
    if (!r.dragged() || r.drag_delta().x == 0) return std::nullopt;
    double& held = ctx.get_temp_mut_or<double>(memo, value);
    // Clamping the held position, not just the result, means that a pointer dragged past the end
    // takes effect as soon as it turns back.
    held = std::clamp(held + r.drag_delta().x * speed, lo, hi);
    // With value 3, speed 0.05 and a delta of 10, held becomes 3.5 and a whole number steps to 4.
    const double next = whole ? std::round(held) : std::round(held * 100) / 100;
    if (next == value) return std::nullopt;
    return next;
}

// A chooser of plain entries; the position picked this frame.
template <class Label>
std::optional<std::size_t> chooser(kit::Ui& ui, std::string_view salt, std::string_view shown, float width,
                                   std::size_t count, const Label& label, const std::function<bool(std::size_t)>& selected) {
    // Stays empty in frames where no entry is clicked, so callers write to the rule on a real pick
    // alone.
    std::optional<std::size_t> picked;
    widgets::combo_box(ui, salt, shown, width, [&](kit::Ui& list) {
        for (std::size_t i = 0; i < count; ++i)
            if (list.selectable(selected(i), label(i)).clicked()) picked = i;
    });
    return picked;
}

// Keeps any two-element array, whatever its elements are. The default need not be a pair: for a
// text field it is an empty string, so the caller checks the shape again.
json pair_or_default(const json& value, std::string_view field, std::string_view op) {
    if (value.is_array() && value.size() == 2) return value;
    return default_value(field, op);
}

void date_value(kit::Ui& ui, json& value, std::string_view id, std::optional<date_picker::PickedDate> min,
                std::optional<date_picker::PickedDate> max, std::string_view today) {
    std::optional<date_picker::PickedDate> picked;
    // Text that doesn't parse as a date leaves the picker without a value, and the rule keeps that
    // text until a date is picked.
    if (value.is_string()) picked = date_picker::PickedDate::parse(value.get_ref<const std::string&>());
    const date_picker::DatePicker picker{
        .id = std::string(id),
        .min = min,
        .max = max,
        .today = date_picker::PickedDate::parse(today.substr(0, std::min<std::size_t>(today.size(), 10))),
        .value = &picked,
        .precisions = {date_picker::Precision::Year, date_picker::Precision::Month, date_picker::Precision::Day}};
    if (picker.show(ui).changed() && picked) value = picked->text();
}

// Supplies the bound that one end of a range sets for the other. A missing or half-typed date
// gives no bound.
std::optional<date_picker::PickedDate> date_of(const json& value) {
    if (!value.is_string()) return std::nullopt;
    return date_picker::PickedDate::parse(value.get_ref<const std::string&>());
}

void text_value(kit::Ui& ui, json& value, std::string_view hint, std::string_view id, float width) {
    // Null shows as an empty field, and a value that is neither null nor a string shows as its
    // JSON text, so nothing stored is hidden from the user.
    std::string text = value.is_null() ? std::string() : value.is_string() ? value.get<std::string>() : zorva::json::dump_text(value);
    const std::string before = text;
    const std::string key = "field:" + std::string(id);
    text_field::TextField field{.key = key, .text = &text};
    if (!hint.empty()) field.hint(i18n::tr(hint));
    field.desired_width = width;
    field.show(ui);
    // Written on a real edit alone: a stored number 3 shows as "3" and stays a number until
    // someone types, after which it is a string.
    if (text != before) value = text;
}

void number_value(kit::Ui& ui, json& value, std::string_view field, std::string_view id) {
    const NumberSpec spec = number_spec(field);
    // A value that can't be read as a number is shown as 0, and the rule keeps what it had until a
    // drag changes it.
    const double current = number_of(value, 0);
    if (const auto next = drag_number(ui, id, current, 0, spec.largest, spec.speed, spec.whole, 70)) {
        if (spec.whole) {
            // Stored as an integer, so a rating is written as 4 and not as a floating-point
            // number.
            value = static_cast<std::int64_t>(std::llround(*next));
        } else {
            value = *next;
        }
    }
}

void between_value(kit::Ui& ui, rules::Rule::Field& rule, json& value, std::string_view id, std::string_view today) {
    const Tag tag = kind_tag(rule.field);
    const bool offered = tag == Tag::Number || tag == Tag::Date;
    // Kinds other than number and date get no range editor unless the rule already holds a pair,
    // which then stays editable as text.
    if (!offered && !(value.is_array() && value.size() == 2)) return;
    json pair = pair_or_default(value, rule.field, rule.op);
    if (!pair.is_array() || pair.size() != 2) return;
    const std::string a = std::string(id) + "-a", b = std::string(id) + "-b";
    const auto and_word = [&] { ui.label(i18n::tr("and"), theme::tokens(ui.ctx()).text_dim); };
    // Tested before the number case, because a shutter speed counts as a number field yet its
    // values are fractions such as "1/125", which the drag editor can't read.
    if (rule.field == "shutterSpeed") {
        text_value(ui, pair[0], "1/1000", a, 60);
        and_word();
        text_value(ui, pair[1], "1/125", b, 60);
    } else if (tag == Tag::Number) {
        number_value(ui, pair[0], rule.field, a);
        and_word();
        number_value(ui, pair[1], rule.field, b);
    } else if (tag == Tag::Date) {
        text_value(ui, pair[0], "2026-01-01", a, 86);
        // The text field and the picker edit the same element. The picker comes second, so it sees
        // what was typed in this frame.
        date_value(ui, pair[0], a, std::nullopt, date_of(pair[1]), today);
        and_word();
        text_value(ui, pair[1], "2026-12", b, 86);
        // The lower bound comes from the first element as just edited, so both ends agree within
        // one frame.
        date_value(ui, pair[1], b, date_of(pair[0]), std::nullopt, today);
    } else {
        text_value(ui, pair[0], "", a, 86);
        and_word();
        text_value(ui, pair[1], "", b, 86);
    }
    // This also stores the default pair when the rule held something else: a rating rule with the
    // value 3 becomes [0, 0] the first time it is drawn as a range.
    if (zorva::json::dump_text(pair) != zorva::json::dump_text(value)) value = std::move(pair);
}

void in_last_value(kit::Ui& ui, json& value, std::string_view id) {
    double n = 30;
    std::string unit = "days";
    // Reads an object with n and unit, or a bare number counted in days. Parts that are missing or
    // unreadable fall back to 30 and "days".
    if (value.is_object()) {
        if (const auto it = value.find("n"); it != value.end()) {
            if (it->is_number()) n = it->get<double>();
            else if (it->is_string())
                n = parsed_decimal(it->get_ref<const std::string&>()).value_or(30);
        }
        if (const auto it = value.find("unit"); it != value.end() && it->is_string()) unit = it->get<std::string>();
    } else if (value.is_number()) {
        n = value.get<double>();
    }
    unit = lowered(std::move(unit));
    bool changed = false;
    // The number is clamped before it is shown because the drag editor limits the result of a
    // drag, not the value it is given.
    if (const auto next = drag_number(ui, std::string(id) + "-n", std::clamp(n, 1.0, 10000.0), 1, 10000, 0.2, true, 60)) {
        n = *next;
        changed = true;
    }
    const std::string stem = unit_stem(unit);
    const auto shown = [&]() -> std::string_view {
        for (const auto u : UNITS)
            if (unit_stem(u) == stem) return i18n::tr(u);
        // An unknown unit is shown as it stands. The view then points into unit, so unit must not
        // be reassigned before the chooser has drawn it.
        return unit;
    }();
    if (const auto picked = chooser(
            ui, std::string(id) + "-unit", shown, 70, std::size(UNITS), [&](std::size_t i) { return i18n::tr(UNITS[i]); },
            [&](std::size_t i) { return unit_stem(UNITS[i]) == stem; })) {
        unit = UNITS[*picked];
        changed = true;
    }
    // Any edit writes the full object, which turns a bare number into the n and unit form. Without
    // an edit the stored form is left alone.
    if (changed) value = json{{"n", static_cast<double>(std::llround(n))}, {"unit", unit}};
}

}  // namespace

rules::Rule new_rule() { return rules::Rule::field_of("rating", "gte", 3); }

std::string this_year() {
    const std::string now = rules::now();
    // The first four characters are the year, as in "2026" from "2026-04-12"; the fixed year
    // stands in if the text is too short.
    return now.size() >= 4 ? now.substr(0, 4) : std::string("2026");
}

// Gives a value of the shape the editor for this field and operator expects, so the two must
// change together.
json default_value(std::string_view field, std::string_view op) {
    if (op == "isEmpty" || op == "isNotEmpty") return nullptr;
    const auto kind = rules::field_kind(field);
    // An unknown field takes the text branch, so the Choice case can rely on kind being set.
    switch (kind ? kind->tag() : Tag::Text) {
        case Tag::Number:
            if (field == "shutterSpeed") return op == "between" ? json{"1/1000", "1/125"} : json("1/250");
            if (op == "between") return json{0, 0};
            return field == "rating" ? 3 : 0;
        case Tag::Date: {
            const std::string year = this_year();
            // Month precision covers the whole year: in 2026 the pair is "2026-01" and "2026-12".
            if (op == "between") return json{year + "-01", year + "-12"};
            if (op == "inLast" || op == "notInLast") return json{{"n", 30}, {"unit", "days"}};
            return year;
        }
        // Null stands for no album chosen yet.
        case Tag::Album: return nullptr;
        case Tag::Choice: {
            const auto choices = kind->choices();
            return choices.empty() ? json("") : json(std::string(choices.front().key));
        }
        case Tag::Bool: return true;
        case Tag::Text:
        case Tag::Keywords: break;
    }
    return "";
}

// Gives the upper end, the change per unit dragged and whether the number is whole. For iso, a
// delta of 5 adds 50; for aperture it adds 0.25. Fields not named here take the defaults of the
// type.
NumberSpec number_spec(std::string_view field) {
    if (field == "rating") return {5, 0.05, true};
    if (field == "keywordCount" || field == "personCount") return {1000, 0.05, true};
    if (field == "iso") return {409600, 10, true};
    if (field == "longEdge" || field == "shortEdge") return {100000, 10, true};
    if (field == "aperture") return {64, 0.05, false};
    return {};
}

// Numbers stored as text are read too, so "4" counts as 4; anything else gives the fallback.
double number_of(const json& value, double otherwise) {
    if (value.is_number()) return value.get<double>();
    if (value.is_string()) return parsed_decimal(value.get_ref<const std::string&>()).value_or(otherwise);
    return otherwise;
}

// Works on a copy: the editor for the field's kind changes the copy, and the rule is assigned at
// the end if the copy differs.
void value_editor(kit::Ui& ui, rules::Rule::Field& rule, std::string_view id, const EditContext& context) {
    // These operators take no value, so nothing is drawn and the stored value is left as it is.
    if (rule.op == "isEmpty" || rule.op == "isNotEmpty") return;
    json value = rule.value.get();
    const json before = value;
    const auto kind = rules::field_kind(rule.field);
    const Tag tag = kind ? kind->tag() : Tag::Text;
    if (rule.op == "between") {
        between_value(ui, rule, value, id, context.today);
    } else {
        switch (tag) {
            case Tag::Text:
            case Tag::Keywords: text_value(ui, value, "", id, 140); break;
            case Tag::Number:
                if (rule.field == "shutterSpeed") {
                    text_value(ui, value, "1/250", id, 70);
                } else {
                    number_value(ui, value, rule.field, id);
                }
                break;
            case Tag::Date:
                if (rule.op == "inLast" || rule.op == "notInLast") {
                    in_last_value(ui, value, id);
                } else {
                    text_value(ui, value, "2026-04 or 2026-04-12", id, 120);
                    date_value(ui, value, id, std::nullopt, std::nullopt, context.today);
                }
                break;
            case Tag::Album: {
                // Reads the album id from the rule's value; the picker then edits this local copy,
                // which must outlive the call to show.
                std::optional<catalog::model::AlbumId> picked = rules::album_rule_id(value);
                const album_picker::AlbumPicker picker{
                    .id = std::string(id), .value = &picked, .entries = context.albums, .width = 200};
                if (picker.show(ui).changed() && picked) value = picked->value;
                break;
            }
            case Tag::Choice: {
                const auto choices = kind->choices();
                const std::string current = value.is_string() ? value.get<std::string>() : std::string();
                // The entries show translated text while the rule stores the key, so a rule
                // doesn't depend on the UI language. A key not among the choices marks no entry.
                if (const auto picked = chooser(
                        ui, std::string(id) + "-choice", ui::i18n::choice_text(rule.field, current), 120, choices.size(),
                        [&](std::size_t i) { return ui::i18n::choice_text(rule.field, choices[i].key); },
                        [&](std::size_t i) { return choices[i].key == current; }))
                    value = std::string(choices[*picked].key);
                break;
            }
            case Tag::Bool: {
                // Three outcomes: yes, no, or not a boolean. The last shows the raw JSON text and
                // marks neither entry, so an odd value stays visible until the user picks.
                const auto read = rules::bool_value(value);
                const std::string shown = read == rules::BoolValue::NotABoolean
                                              ? zorva::json::dump_text(value)
                                              : std::string(ui::i18n::bool_text(read == rules::BoolValue::Yes));
                const i18n::Locale language = i18n::language();
                // translated
                constexpr std::string_view WORDS[] = {"Yes", "No"};
                if (const auto picked = chooser(
                        ui, std::string(id) + "-bool", shown, 60, 2,
                        [&](std::size_t i) { return i18n::tr_ctx_in(language, WORDS[i]); },
                        [&](std::size_t i) {
                            return read == (i == 0 ? rules::BoolValue::Yes : rules::BoolValue::No);
                        }))
                    value = *picked == 0;
                break;
            }
        }
    }
    // Leaves the rule untouched in frames without an edit, and puts the new value in as a whole.
    if (zorva::json::dump_text(value) != zorva::json::dump_text(before)) rule.value = rules::RuleValue(std::move(value));
}

}  // namespace zorva::ui::panels::rules_editor
