/*
 * Puts a filter into words and tells which outside facts its answer rests on. describe_in collects
 * one term for each condition it knows, in a fixed order, and joins them with commas; the rule set
 * adds its own description as a single term. The other two methods combine the filter's own fields
 * with what its rule set reports.
 */
#include "utf8_scan.h"
#include "zorva/catalog/query/filter.h"

namespace zorva::catalog::query {
namespace {

// The JSON names are the words descriptions use.
template <class E>
std::string_view lower_name(E value) {
    return json::Codec<E>::name_of(value);
}

}  // namespace

std::string Filter::describe_in(const CatalogContext& catalog) const {
    std::vector<std::string> terms;
    if (rating != 0) {
        // A rating of at least 3 reads "rating ≥ 3". A rating of 0 means no rating test, so it
        // adds no term.
        const std::string_view sign = rating_op == RatingOp::AtLeast ? "\u2265"
                                      : rating_op == RatingOp::Exactly ? "="
                                                                       : "\u2264";
        terms.push_back("rating " + std::string(sign) + " " + std::to_string(rating));
    }
    if (flag) terms.push_back("flag " + std::string(lower_name(*flag)));
    if (label) terms.push_back("label " + std::string(lower_name(*label)));
    if (!labels.empty()) {
        // These share one term joined by "or" because a photo needs just one of the labels,
        // whereas the comma-separated terms must all hold.
        std::string t = "label ";
        for (std::size_t i = 0; i < labels.size(); ++i) {
            if (i > 0) t += " or ";
            t += lower_name(labels[i]);
        }
        terms.push_back(std::move(t));
    }
    if (kind) terms.push_back("kind " + std::string(lower_name(*kind)));
    // The outer test asks whether the condition is set, the inner one which way: a value of false
    // reads "unedited".
    if (edited) terms.push_back(*edited ? "edited" : "unedited");
    // The table holds pointers, so no text is copied, and its order is the order of the terms. The
    // word "folder" stands for library_folder here.
    const std::pair<const char*, const std::optional<std::string>*> texts[] = {
        {"keyword", &keyword}, {"person", &person}, {"camera", &camera}, {"lens", &lens},
        {"date", &date},       {"folder", &library_folder}, {"imported", &imported}};
    for (const auto& [word, value] : texts)
        if (*value) terms.push_back(std::string(word) + " " + **value);
    if (date_from && date_to) {
        terms.push_back("captured " + *date_from + " \u2013 " + *date_to);
    } else if (date_from) {
        terms.push_back("captured from " + *date_from);
    } else if (date_to) {
        terms.push_back("captured until " + *date_to);
    }
    if (const auto t = catalog::detail::trim_white(text); !t.empty())
        terms.push_back("\u201c" + std::string(t) + "\u201d");
    if (rule_set && !rule_set->rules.empty()) terms.push_back(rule_set->describe_in(&catalog));

    if (terms.empty()) return "all photos";
    std::string out;
    for (std::size_t i = 0; i < terms.size(); ++i) {
        if (i > 0) out += ", ";
        out += terms[i];
    }
    return out;
}

std::vector<model::AlbumId> Filter::albums_tested() const {
    // The filter's own album comes first, then those of its rules; an album named in both places
    // appears twice.
    std::vector<model::AlbumId> out;
    if (album) out.push_back(*album);
    if (rule_set)
        for (const auto id : rule_set->albums_tested()) out.push_back(id);
    return out;
}

// The filter's own dates are fixed texts, so only rules can make its answer change with time.
bool Filter::depends_on_now() const { return rule_set && rule_set->depends_on_now(); }

}  // namespace zorva::catalog::query
