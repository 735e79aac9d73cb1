/*
 * Answers keyword questions about a whole catalog by passing its parts to functions that work on
 * the keyword list. Some answers need the stored list alone; others add used_keywords() or a walk
 * of the catalog to cover keywords in use. Exporting the list as text and importing one both build
 * the keyword tree first and pass it on along with the list.
 */
#include "zorva/catalog/keywords/library.h"

#include "catalog_walk.h"
#include "zorva/catalog/keywords/lookups.h"
#include "zorva/catalog/keywords/suggestions.h"
#include "zorva/catalog/keywords/tree.h"
#include "zorva/catalog/keywords/used.h"

namespace zorva::catalog::keywords {

using catalog::detail::walk_of;

std::optional<KeywordInfo> keyword_info(const Catalog& catalog, std::string_view typed) {
    // The argument is the keyword list, not the Catalog, so overload resolution picks the list
    // version and the call does not recurse.
    return keyword_info(catalog.keyword_list(), typed);
}

std::optional<std::string> listed_path(const Catalog& catalog, std::string_view typed) {
    return listed_path(catalog.keyword_list(), typed);
}

std::optional<std::string> keyword_path(const Catalog& catalog, std::string_view typed) {
    return keyword_path(catalog.keyword_list(), catalog.used_keywords(), typed);
}

bool has_keyword(const Catalog& catalog, std::string_view typed) {
    return has_keyword(catalog.keyword_list(), catalog.used_keywords(), typed);
}

std::string typed_keyword(const Catalog& catalog, std::string_view typed) {
    return typed_keyword(catalog.keyword_list(), walk_of(catalog), typed);
}

std::optional<std::string> default_keyword_parent(const Catalog& catalog) {
    return default_keyword_parent(catalog.keyword_list());
}

std::vector<KeywordNode> keyword_tree(const Catalog& catalog) {
    return keyword_tree(catalog.keyword_list(), walk_of(catalog));
}

std::vector<std::pair<std::string, std::uint64_t>> keywords(const Catalog& catalog) {
    const auto& used = catalog.used_keywords();
    std::vector<std::pair<std::string, std::uint64_t>> out;
    out.reserve(used.by_text.size());
    // by_text holds positions in first_seen, so the pairs of text and count come out in by_text
    // order without sorting or changing the shared data.
    for (const std::size_t i : used.by_text) out.emplace_back(used.first_seen[i].text, used.first_seen[i].count);
    return out;
}

std::vector<std::string> keyword_suggestions(const Catalog& catalog, std::span<const std::string> present,
                                             std::string_view typed, std::size_t limit) {
    return keyword_suggestions(catalog.keyword_list(), catalog.used_keywords(), walk_of(catalog), present, typed,
                               limit);
}

ExportKeywords export_keywords(const Catalog& catalog, std::span<const std::string> keywords) {
    return export_keywords(catalog.keyword_list(), keywords);
}

ExportKeywords export_keywords(const Catalog& catalog, std::span<const model::CompactText> keywords) {
    // Turns the compact texts into plain strings first, so both overloads share one export path.
    return export_keywords(catalog.keyword_list(), model::plain_texts(keywords));
}

KeywordListFile keyword_list_text(const Catalog& catalog) {
    return write_keyword_list(keyword_tree(catalog), catalog.keyword_list());
}

KeywordImport import_keywords_ops(const Catalog& catalog, std::span<const ListEntry> entries) {
    // Returns the result of comparing the entries with the current tree and list; the const
    // catalog itself is not modified.
    return import_keywords(keyword_tree(catalog), catalog.keyword_list(), entries);
}

}  // namespace zorva::catalog::keywords
