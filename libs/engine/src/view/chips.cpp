/*
 * Turns the active parts of a filter into chips, each a caption to show and a JSON object with the
 * field values that switch that part off again. filter_chips goes through the filter in a fixed
 * order, which is the order of the chips, and takes label names, folder labels and rule texts from
 * the catalog code. Dates pass through date_label, which splits the text at dashes and reads the
 * month with date_part. Text it can't read as a date is shown unchanged.
 */
#include "zorva/engine/view/chips.h"

#include <array>
#include <charconv>
#include <nlohmann/json.hpp>

#include "zorva/base/unicode.h"
#include "zorva/catalog/catalog.h"
#include "zorva/catalog/folders/paths.h"
#include "zorva/catalog/query/catalog_reader.h"
#include "zorva/catalog/query/filter.h"

namespace zorva::engine::view {
namespace {

using catalog::model::ColorLabel;
using catalog::model::Flag;
using catalog::model::MediaKind;
using Json = nlohmann::json;

constexpr std::array<std::string_view, 12> MONTHS{"January", "February", "March",     "April",   "May",      "June",
                                                  "July",    "August",   "September", "October", "November", "December"};

// n dashes give n + 1 parts, empty ones included, so the result always has at least one part:
// "2024-" gives "2024" and "".
std::vector<std::string_view> split_dash(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dash = text.find('-', start);
        parts.push_back(text.substr(start, dash == std::string_view::npos ? std::string_view::npos : dash - start));
        if (dash == std::string_view::npos) return parts;
        start = dash + 1;
    }
}

std::string_view flag_word(Flag flag) {
    switch (flag) {
        case Flag::None: return "none";
        case Flag::Pick: return "pick";
        case Flag::Reject: return "reject";
    }
    return "none";
}

std::string_view kind_word(MediaKind kind) {
    switch (kind) {
        case MediaKind::Image: return "Photos";
        case MediaKind::Raw: return "Raw";
        case MediaKind::Video: return "Videos";
    }
    return "Photos";
}

// A merge type not named here still gets a chip, with the general word.
std::string_view merged_word(std::string_view merged) {
    if (merged == "hdr") return "HDR";
    if (merged == "panorama") return "Panoramas";
    if (merged == "hdrPanorama") return "HDR panoramas";
    return "Merged";
}

}  // namespace

// Reads a whole text as an unsigned number, allowing one leading plus: "07" and "+7" give 7. Empty
// text, a minus sign, trailing characters as in "7x" and values too large for unsigned give
// nothing.
std::optional<unsigned> date_part(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// "2024-03-05" becomes "March 5, 2024" and "2024-03" becomes "March 2024". A lone year, more than
// three parts, or a month outside 1 to 12 returns the text as it came.
std::string date_label(std::string_view text) {
    const std::vector<std::string_view> parts = split_dash(text);
    if (parts.size() == 1 || parts.size() > 3) return std::string(text);
    const std::optional<unsigned> month = date_part(parts[1]);
    // The range check also guards the index into MONTHS, where month 0 would wrap around.
    if (!month || *month < 1 || *month > 12) return std::string(text);
    std::string out(MONTHS[*month - 1]);
    out += ' ';
    if (parts.size() == 2) return out += parts[0];
    std::string_view day = parts[2];
    while (day.starts_with('0')) day.remove_prefix(1);
    out += day;
    out += ", ";
    return out += parts[0];
}

std::vector<FilterChip> filter_chips(const catalog::query::Filter& filter, const catalog::Catalog& catalog) {
    std::vector<FilterChip> chips;
    // The JSON library reads a list of pairs that start with a string as an object, so {{"flag",
    // nullptr}} means {"flag": null}. An empty array has to be spelled Json::array().
    const auto add = [&](std::string caption, Json clear) { chips.push_back({std::move(caption), std::move(clear)}); };

    // A search of white space alone gets no chip, and the caption shows the trimmed text.
    if (const std::string_view text = base::trim_white(filter.text); !text.empty())
        add("Search: \u201c" + std::string(text) + "\u201d", {{"text", ""}});
    if (filter.rating != 0) {
        using catalog::query::RatingOp;
        const std::string_view sign = filter.rating_op == RatingOp::AtLeast   ? "\u2265"
                                      : filter.rating_op == RatingOp::Exactly ? "="
                                                                              : "\u2264";
        // The comparison goes back to its default with the rating: a comparison alone filters
        // nothing, yet would keep the filter from being the default one.
        add("Rating " + std::string(sign) + " " + std::to_string(filter.rating) + "\u2605",
            {{"rating", 0}, {"ratingOp", "atLeast"}});
    }
    // A flag filter set to None is a real condition and shows "Flag: none"; only an unset one has
    // no chip.
    if (filter.flag) add("Flag: " + std::string(flag_word(*filter.flag)), {{"flag", nullptr}});
    // The single label and the label list share one chip. A label found in both is named once, and
    // clearing resets both fields, or the condition would live on in the other.
    std::vector<ColorLabel> labels = filter.labels;
    if (filter.label && std::ranges::find(labels, *filter.label) == labels.end()) labels.push_back(*filter.label);
    if (!labels.empty()) {
        std::string caption = "Label: ";
        for (std::size_t i = 0; i < labels.size(); ++i) {
            if (i > 0) caption += " or ";
            caption += catalog.label_name(labels[i]);
        }
        add(std::move(caption), {{"label", nullptr}, {"labels", Json::array()}});
    }
    if (filter.kind) add("Type: " + std::string(kind_word(*filter.kind)), {{"kind", nullptr}});
    if (filter.merged) add("Type: " + std::string(merged_word(*filter.merged)), {{"merged", nullptr}});
    if (filter.edited) add(*filter.edited ? "Edited" : "Unedited", {{"edited", nullptr}});
    if (filter.camera) add("Camera: " + *filter.camera, {{"camera", nullptr}});
    if (filter.lens) add("Lens: " + *filter.lens, {{"lens", nullptr}});
    if (filter.keyword) add("Keyword: " + *filter.keyword, {{"keyword", nullptr}});
    if (filter.person) add("Person: " + *filter.person, {{"person", nullptr}});
    if (filter.date) add("Date: " + date_label(*filter.date), {{"date", nullptr}});
    if (filter.library_folder && !base::trim_white(*filter.library_folder).empty())
        add("Folder: " + catalog::folders::folder_label(*filter.library_folder), {{"libraryFolder", nullptr}});
    if (filter.imported) add("Imported: " + date_label(*filter.imported), {{"imported", nullptr}});
    // Two bounds make one chip that clears both; a lone bound gets its own wording and clears only
    // itself.
    if (filter.date_from && filter.date_to)
        add("Captured " + *filter.date_from + " \u2013 " + *filter.date_to, {{"dateFrom", nullptr}, {"dateTo", nullptr}});
    else if (filter.date_from)
        add("Captured from " + *filter.date_from, {{"dateFrom", nullptr}});
    else if (filter.date_to)
        add("Captured until " + *filter.date_to, {{"dateTo", nullptr}});
    if (filter.rule_set && !filter.rule_set->rules.empty())
        add("Rules: " + filter.rule_set->describe_with(catalog::query::CatalogReader(catalog)), {{"ruleSet", nullptr}});
    if (!filter.only.empty()) add("Only " + std::to_string(filter.only.size()) + " photos", {{"only", Json::array()}});
    return chips;
}

}  // namespace zorva::engine::view
