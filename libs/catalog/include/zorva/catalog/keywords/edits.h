#pragma once
// Keyword edits as catalog operations. Each builder reads the catalog and returns one
// batch of setMeta operations (photos, ascending id; every photo, deleted and local ones
// too) and setKeyword operations (the list), or refuses and builds nothing. Applied as one
// undo step; an empty batch means nothing needs to change.

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "zorva/catalog/catalog.h"
#include "zorva/catalog/keywords/keyword_info.h"

namespace zorva::catalog::keywords {

using Built = std::expected<ops::Batch, CatalogError>;

// Lists a new keyword (known parents keep their letter case) and adds it to the photos.
Built create_keyword_ops(const Catalog& catalog, std::string_view name, KeywordInfo info,
                         std::span<const PhotoId> photos);
// Renames one level of an existing keyword and sets its attributes.
Built edit_keyword_ops(const Catalog& catalog, std::string_view path, std::string_view name, const KeywordInfo& info);
// Moves a keyword under another parent (none or blank: the top level); `merge` lets it
// land on an existing keyword.
Built move_keyword_ops(const Catalog& catalog, std::string_view path, std::optional<std::string_view> parent,
                       bool merge);
// Rewrites a keyword and everything below it to a new path, on photos and in the list.
Built rename_keyword_ops(const Catalog& catalog, std::string_view from, std::string_view to);
// Removes a keyword and everything below it from photos and list.
Built delete_keyword_ops(const Catalog& catalog, std::string_view keyword);
// Moves the sources and everything below them under the target.
Built merge_keywords_ops(const Catalog& catalog, std::span<const std::string> from, std::string_view into);
// Removes listed keywords no photo in the library (neither deleted nor local) uses at or
// below them.
ops::Batch purge_unused_keywords_ops(const Catalog& catalog);
// Makes a keyword the one default parent of new keywords; none clears the mark.
Built set_default_parent_ops(const Catalog& catalog, std::optional<std::string_view> keyword);

}  // namespace zorva::catalog::keywords
