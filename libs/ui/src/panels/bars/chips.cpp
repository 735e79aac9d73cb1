/*
 * Builds the texts of the filter chips and the photo counts in the current UI language. An English
 * caption is shown as it stands. For other languages display_label first looks at which keys the
 * chip's clear object holds and rebuilds the text from the filter's values; failing that, it takes
 * the English caption apart and translates the pieces. Counts go through photos_text, which
 * display_label and count_text share. The tables are indexed by the language's number, so their
 * entries must keep the locale order.
 */
#include "zorva/ui/panels/bars/chips.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>

#include "zorva/catalog/catalog.h"
#include "zorva/catalog/query/filter.h"
#include "zorva/engine/view/chips.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/texts/labels.h"

namespace zorva::ui::panels::chips {
namespace {

// Per language, in locale order: "{} photo(s)", in the forms its plural rule picks from, and
// "{visible} of {total} photos".
struct CountForms {
    i18n::Counted photos;
    // The arguments are named because some languages put the total before the visible count.
    std::string_view of_total;
};
constexpr std::array<CountForms, i18n::Locale::COUNT> COUNT_FORMS = {{
    {{"{} photo", "{} photos", "{} photos"}, "{visible} of {total} photos"},
    {{"{} 张照片", "{} 张照片", "{} 张照片"}, "{total} 张照片中的 {visible} 张"},
    {{"{} 張照片", "{} 張照片", "{} 張照片"}, "{total} 張照片中的 {visible} 張"},
    {{"{}枚の写真", "{}枚の写真", "{}枚の写真"}, "{total}枚中{visible}枚の写真"},
    {{"{} foto", "{} fotos", "{} fotos"}, "{visible} de {total} fotos"},
    {{"{} foto", "{} fotos", "{} fotos"}, "{visible} de {total} fotos"},
    {{"{} Foto", "{} Fotos", "{} Fotos"}, "{visible} von {total} Fotos"},
    {{"Фото: {}", "Фото: {}", "Фото: {}"}, "Фото: {visible} из {total}"},
    {{"{} photo", "{} photos", "{} photos"}, "{visible} photos sur {total}"},
    {{"Фото: {}", "Фото: {}", "Фото: {}"}, "Фото: {visible} з {total}"},
    {{"Zdjęcia: {}", "Zdjęcia: {}", "Zdjęcia: {}"}, "Zdjęcia: {visible} z {total}"},
    {{"Fotografie: {}", "Fotografie: {}", "Fotografie: {}"}, "Fotografie: {visible} z {total}"},
    {{"{} foto", "{} foto", "{} foto"}, "{visible} di {total} foto"},
    {{"ფოტო: {}", "ფოტო: {}", "ფოტო: {}"}, "ფოტო: {visible} / {total}"},
}};

// "+{n} more", the number inside the phrase where the language puts it there.
constexpr std::array<std::string_view, i18n::Locale::COUNT> MORE = {
    "+{n} more", "另外 {n} 个", "另外 {n} 個", "ほか{n}件",  "+{n} mais",   "+{n} más",     "+{n} weitere",
    "ещё {n}",   "+{n} de plus", "ще {n}",     "+{n} więcej", "+{n} další", "+{n} altri", "+{n} სხვა",
};

const CountForms& forms() { return COUNT_FORMS[static_cast<std::size_t>(i18n::language())]; }

std::string dated(const std::optional<std::string>& date) {
    return date ? i18n::date_group_label(*date, false) : std::string();
}

}  // namespace

std::string display_label(const engine::view::FilterChip& chip, const catalog::query::Filter& filter,
                          const catalog::Catalog& catalog) {
    using i18n::tr;
    // The caption doubles as the source of translation keys below, so it has to stay in English.
    const std::string& english = chip.caption;
    if (i18n::language() == i18n::Locale::English) return english;
    const nlohmann::json& clear = chip.clear;
    const auto has = [&](const char* key) { return clear.is_object() && clear.contains(key); };

    if (has("ruleSet") && filter.rule_set)
        return fmt::format("{}: {}", tr("Rules"), i18n::rules_label::describe(*filter.rule_set, catalog));
    // The single label and the list are merged without duplicates, as one chip stands for both:
    // label B with labels {A} reads "Label: A or B".
    if (has("label")) {
        std::vector<catalog::model::ColorLabel> labels = filter.labels;
        if (filter.label && std::ranges::find(labels, *filter.label) == labels.end()) labels.push_back(*filter.label);
        std::string out = fmt::format("{}: ", tr("Label"));
        const std::string joint = fmt::format(" {} ", tr("or"));
        for (std::size_t i = 0; i < labels.size(); ++i) {
            if (i > 0) out += joint;
            out += i18n::color_label(catalog, labels[i]);
        }
        return out;
    }
    // One chip covers both ends of the range, so the filter decides between the range, "until" and
    // "from" wordings. With neither date set, the English caption is what remains.
    if (has("dateFrom") || has("dateTo")) {
        if (filter.date_from && filter.date_to)
            return fmt::format("{} {} \u2013 {}", tr("Captured"), dated(filter.date_from), dated(filter.date_to));
        if (filter.date_to) return fmt::format("{} {}", tr("Captured until"), dated(filter.date_to));
        if (filter.date_from) return fmt::format("{} {}", tr("Captured from"), dated(filter.date_from));
        return english;
    }
    if (has("only")) return fmt::format("{} {}", tr("Only"), photos_text(filter.only.size()));

    // Split at the first ": ", so a value with a colon of its own stays whole: "Lens: A: B" gives
    // head "Lens" and rest "A: B". The head is translated; the rest is left alone except for
    // flags, types and dates.
    const std::size_t colon = english.find(": ");
    if (colon != std::string::npos) {
        const std::string_view head = std::string_view(english).substr(0, colon);
        std::string rest = english.substr(colon + 2);
        if (head == "Flag" || head == "Type") rest = tr(rest);
        else if (head == "Date" && filter.date) rest = dated(filter.date);
        else if (head == "Imported" && filter.imported) rest = dated(filter.imported);
        return fmt::format("{}: {}", tr(head), rest);
    }
    // Only the word is translated. Seven characters are skipped, the word and its space, so
    // "Rating = 3" keeps "= 3".
    if (english.starts_with("Rating ")) return fmt::format("{} {}", tr("Rating"), english.substr(7));
    return std::string(tr(english));
}

std::string photos_text(std::size_t n) { return i18n::counted(i18n::language(), forms().photos, n); }

// The total appears only when it is known, larger than the visible count and the caller passes
// active: 12 of 340 gives "12 of 340 photos", while 340 of 340 gives "340 photos".
std::string count_text(std::size_t visible, std::optional<std::size_t> total, bool active) {
    if (total && *total > visible && active)
        return fmt::format(fmt::runtime(forms().of_total), fmt::arg("visible", visible), fmt::arg("total", *total));
    return photos_text(visible);
}

std::string more_text(std::size_t n) {
    return fmt::format(fmt::runtime(MORE[static_cast<std::size_t>(i18n::language())]), fmt::arg("n", n));
}

}  // namespace zorva::ui::panels::chips
