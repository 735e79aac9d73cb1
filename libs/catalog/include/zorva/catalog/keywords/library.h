#pragma once
// The keyword views and lookups over a catalog: its keyword list and its photos.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zorva/catalog/catalog.h"
#include "zorva/catalog/keywords/file_keywords.h"
#include "zorva/catalog/keywords/list_ops.h"
#include "zorva/catalog/keywords/list_text.h"
#include "zorva/catalog/keywords/listed.h"

namespace zorva::catalog::keywords {

std::optional<KeywordInfo> keyword_info(const Catalog& catalog, std::string_view typed);
std::optional<std::string> listed_path(const Catalog& catalog, std::string_view typed);
std::optional<std::string> keyword_path(const Catalog& catalog, std::string_view typed);
bool has_keyword(const Catalog& catalog, std::string_view typed);
std::string typed_keyword(const Catalog& catalog, std::string_view typed);
std::optional<std::string> default_keyword_parent(const Catalog& catalog);

std::vector<KeywordNode> keyword_tree(const Catalog& catalog);
// Every keyword text on photos neither deleted nor local, with its count, in byte order.
std::vector<std::pair<std::string, std::uint64_t>> keywords(const Catalog& catalog);

std::vector<std::string> keyword_suggestions(const Catalog& catalog, std::span<const std::string> present,
                                             std::string_view typed, std::size_t limit);

ExportKeywords export_keywords(const Catalog& catalog, std::span<const std::string> keywords);
// A photo's own keywords.
ExportKeywords export_keywords(const Catalog& catalog, std::span<const model::CompactText> keywords);

// The whole keyword tree as keyword-list text.
KeywordListFile keyword_list_text(const Catalog& catalog);
// The operations that bring a read keyword list into the catalog.
KeywordImport import_keywords_ops(const Catalog& catalog, std::span<const ListEntry> entries);

}  // namespace zorva::catalog::keywords
