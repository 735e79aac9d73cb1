// What the filter bar's controls show and the partial filters they send.

#include <algorithm>
#include <array>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/base/unicode.h"
#include "zorva/json/codec.h"
#include "zorva/catalog/query/filter.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/panels/label_swatch.h"
#include "zorva/ui/panels/bars/filterbar.h"

namespace zorva::ui::panels::filterbar {
namespace {

using catalog::model::ColorLabel;
using catalog::model::MediaKind;
using catalog::query::Filter;
using catalog::query::RatingOp;
using nlohmann::json;

// Below this width the value pickers begin a row even if they would fit on the first: 1239 splits
// the bar, 1240 does not by itself.
constexpr float ONE_ROW_WIDTH = 1240;
// Counted in code points, with the ellipsis included.
constexpr std::size_t LABEL_LIMIT = 22;

// Per language, in locale order; the languages without a form of their own use English.
constexpr std::array<std::string_view, i18n::Locale::COUNT> LABEL_TOOLTIP = {
    "{name} label (click more labels to show any of them)",
    "{name}标签（再点其他标签可显示其中任意一种）",
    "{name}標籤（再點其他標籤可顯示其中任一種）",
    "{name}ラベル（他のラベルもクリックするといずれかを表示）",
    "Rótulo {name} (clique em mais rótulos para mostrar qualquer um deles)",
    "Etiqueta {name} (haz clic en más etiquetas para mostrar cualquiera de ellas)",
    "Farbmarkierung {name} (weitere Markierungen anklicken, um jede davon zu zeigen)",
    "Метка «{name}» (щёлкните другие метки, чтобы показать любую из них)",
    "Étiquette {name} (cliquez d'autres étiquettes pour afficher l'une ou l'autre)",
    "Мітка «{name}» (клацніть інші мітки, щоб показати будь-яку з них)",
    "Etykieta {name} (kliknij kolejne etykiety, aby pokazać dowolną z nich)",
    "Štítek {name} (klepnutím na další štítky zobrazíte kterýkoli z nich)",
    "Etichetta {name} (fai clic su altre etichette per mostrarne una qualsiasi)",
    "{name} label (click more labels to show any of them)",
};

// The options' texts; the pickers translate them.
// translated
constexpr std::array<std::string_view, 3> OP_LABELS{"≥  at least", "=  exactly", "≤  at most"};
// translated
constexpr std::array<std::string_view, 8> TYPE_LABELS{"All types", "Photos", "Raw",    "HDR",
                                                      "Panoramas", "HDR Panoramas", "Videos", "Merged"};
// translated
constexpr std::array<std::string_view, 3> EDIT_LABELS{"Edited or not", "Edited", "Unedited"};

std::string_view label_word(ColorLabel label) { return zorva::json::Codec<ColorLabel>::name_of(label); }

}  // namespace

bool two_rows(float width) { return width < ONE_ROW_WIDTH; }

// Fills rows from left to right: a group goes on the current row if its gap and width still fit,
// otherwise it starts the next. With room for 600, widths of 200 and, say, 20 before each group,
// two take 420 and the third would need 640, so it wraps. A group wider than the room is not split
// but gets a row to itself. Numbers start at 0 and grow by at most 1 per group, which show and
// draw_bar rely on.
std::array<std::size_t, GROUPS> group_rows(float width, const GroupWidths& widths) {
    // What comes before a group on its row: the item spacing, and the groups' gap except
    // between the edit and the camera pickers.
    const auto before = [](std::size_t g) { return g == PICKERS ? ITEM_SPACING : GROUP_GAP + ITEM_SPACING; };
    const float room = width - 2 * SIDE_MARGIN;
    std::array<std::size_t, GROUPS> rows{};
    std::size_t row = 0;
    float used = 0;
    for (std::size_t g = 0; g < GROUPS; ++g) {
        // Group 0 stays on row 0 however wide it is, hence the test for g > 0 below; the other
        // case is the forced break before the value pickers.
        const bool first = g == 0 || (g == PICKERS && two_rows(width));
        if (g > 0 && (first || used + before(g) + widths[g] > room)) {
            ++row;
            used = 0;
        } else if (g > 0) {
            // The space before a group counts only when it follows another on the row; draw_bar
            // leaves it out for the first one in the same way.
            used += before(g);
        }
        used += widths[g];
        rows[g] = row;
    }
    return rows;
}

// Takes the number of rows, not the last row's index. The 8 is the margin, 4 above and 4 below.
float height_of(std::size_t rows) { return 8 + ROW * static_cast<float>(rows); }

std::string_view rating_symbol(RatingOp op) {
    switch (op) {
        case RatingOp::AtLeast: return "\u2265";
        case RatingOp::Exactly: return "=";
        case RatingOp::AtMost: return "\u2264";
    }
    // Reached only by a value outside the enumerators, which then reads as "at least".
    return "\u2265";
}

// Each option sends the operator alone and carries no rating, so choosing one does not name a new
// number of stars.
std::vector<Option> rating_op_options(const Filter& filter) {
    const auto option = [&](std::string_view label, std::string_view name, RatingOp op) {
        return Option{std::string(label), json{{"ratingOp", name}}, filter.rating_op == op};
    };
    return {option(OP_LABELS[0], "atLeast", RatingOp::AtLeast), option(OP_LABELS[1], "exactly", RatingOp::Exactly),
            option(OP_LABELS[2], "atMost", RatingOp::AtMost)};
}

// A click on the current rating takes it away: with rating 3, star 3 sends 0, star 2 sends 2 and
// star 5 sends 5.
json star_params(std::uint8_t n, const Filter& filter) { return {{"rating", n == filter.rating ? 0 : n}}; }

// Sends null for the flag already in force and the value otherwise, so a second click lifts the
// filter. The bar also reads the null to tell which button is selected.
json flag_params(std::string_view value, const Filter& filter) {
    const bool current = filter.flag && value == zorva::json::Codec<catalog::model::Flag>::name_of(*filter.flag);
    return current ? json{{"flag", nullptr}} : json{{"flag", value}};
}

// The filter can hold one label, a list or both; this gives their union, the list first and the
// single label added if it is not in it.
std::vector<ColorLabel> working_labels(const Filter& filter) {
    std::vector<ColorLabel> labels = filter.labels;
    if (filter.label && std::ranges::find(labels, *filter.label) == labels.end()) labels.push_back(*filter.label);
    return labels;
}

// Toggles one label and sends the whole resulting set. The single label is set to null because it
// has been merged into the list; left in place, it could not be switched off. With label A alone,
// clicking B sends both, and clicking A sends an empty list.
json label_params(ColorLabel label, const Filter& filter) {
    std::vector<ColorLabel> set = working_labels(filter);
    if (std::ranges::find(set, label) != set.end()) std::erase(set, label);
    else set.push_back(label);
    // Sorted by enum value, so the same set gives the same list in whatever order it was clicked.
    std::ranges::sort(set);
    json names = json::array();
    for (const ColorLabel l : set) names.push_back(label_word(l));
    return {{"label", nullptr}, {"labels", std::move(names)}};
}

bool type_active(const Filter& filter) { return filter.kind || filter.merged; }

// The merged kind goes before the media kind when both are set. A merged value that is none of the
// three known ones reads "Merged"; type_options has no entry for it, so its menu then shows
// nothing selected.
std::string type_label(const Filter& filter) {
    const auto& l = TYPE_LABELS;
    if (filter.merged) {
        const std::string& m = *filter.merged;
        return std::string(m == "hdr" ? l[3] : m == "panorama" ? l[4] : m == "hdrPanorama" ? l[5] : l[7]);
    }
    if (!filter.kind) return std::string(l[0]);
    switch (*filter.kind) {
        case MediaKind::Image: return std::string(l[1]);
        case MediaKind::Raw: return std::string(l[2]);
        case MediaKind::Video: return std::string(l[6]);
    }
    return std::string(l[0]);
}

// Each option names both keys, with null for the one it does not use. Going from "HDR" to "Raw"
// therefore also drops the merged condition. For the same reason a kind is marked selected only
// while merged is unset.
std::vector<Option> type_options(const Filter& filter) {
    const bool plain = !filter.merged;
    const auto merged_is = [&](std::string_view m) { return filter.merged && *filter.merged == m; };
    const auto label = [](std::size_t i) { return std::string(TYPE_LABELS[i]); };
    return {
        {label(0), json{{"kind", nullptr}, {"merged", nullptr}}, !filter.kind && plain},
        {label(1), json{{"kind", "image"}, {"merged", nullptr}}, filter.kind == MediaKind::Image && plain},
        {label(2), json{{"kind", "raw"}, {"merged", nullptr}}, filter.kind == MediaKind::Raw && plain},
        {label(3), json{{"kind", nullptr}, {"merged", "hdr"}}, merged_is("hdr")},
        {label(4), json{{"kind", nullptr}, {"merged", "panorama"}}, merged_is("panorama")},
        {label(5), json{{"kind", nullptr}, {"merged", "hdrPanorama"}}, merged_is("hdrPanorama")},
    };
}

std::string edit_label(const Filter& filter) {
    return std::string(!filter.edited ? EDIT_LABELS[0] : *filter.edited ? EDIT_LABELS[1] : EDIT_LABELS[2]);
}

// Three states: unset, true and false. An empty optional equals neither true nor false, so exactly
// one option is selected.
std::vector<Option> edit_options(const Filter& filter) {
    return {{std::string(EDIT_LABELS[0]), json{{"edited", nullptr}}, !filter.edited},
            {std::string(EDIT_LABELS[1]), json{{"edited", true}}, filter.edited == true},
            {std::string(EDIT_LABELS[2]), json{{"edited", false}}, filter.edited == false}};
}

// The first option lifts the filter with null; the others send their value unchanged. If the
// current value is not among the values, no option is selected.
std::vector<Option> value_options(std::string_view key, std::string_view caption,
                                  const std::optional<std::string>& current, std::span<const std::string> values) {
    std::vector<Option> out;
    out.reserve(values.size() + 1);
    // The caption comes in English and is lowered, so "Camera" gives "Any camera", the text that
    // the picker hands to tr.
    out.push_back({fmt::format("Any {}", base::to_lower(caption)), json{{key, nullptr}}, !current});
    for (const std::string& v : values) out.push_back({v, json{{key, v}}, current && *current == v});
    return out;
}

// Works on code points, so a character of several bytes is not cut in half. A text of 22 points is
// returned whole; one of 23 keeps its first 21 and gets the ellipsis, which makes 22 again.
std::string cut_label(std::string_view text) {
    const std::u32string points = base::code_points(text);
    if (points.size() <= LABEL_LIMIT) return std::string(text);
    std::string out;
    for (std::size_t i = 0; i + 1 < LABEL_LIMIT; ++i) base::append_utf8(out, points[i]);
    return out + "\u2026";
}

std::string label_tooltip(std::string_view name) {
    // The pattern is chosen while running, hence fmt::runtime; the named argument lets each
    // language place the name where it belongs.
    return fmt::format(fmt::runtime(LABEL_TOOLTIP[static_cast<std::size_t>(i18n::language())]), fmt::arg("name", name));
}

}  // namespace zorva::ui::panels::filterbar
