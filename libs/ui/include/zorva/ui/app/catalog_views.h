#pragma once
// The computations behind the derived-data caches, one call per value. The caches go through
// this seam so that tests can count what they recompute; the default answers from the catalog.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zorva/catalog/tally/album_tally.h"
#include "zorva/ui/app/caches.h"

namespace zorva::ui {

class CatalogViews {
public:
    virtual ~CatalogViews() = default;

    virtual std::vector<catalog::dates::DateGroup> date_groups(const catalog::Catalog& catalog) const;
    virtual std::vector<catalog::folders::FolderNode> folder_tree(const catalog::Catalog& catalog) const;
    virtual std::vector<catalog::keywords::KeywordNode> keyword_tree(const catalog::Catalog& catalog) const;
    virtual std::vector<catalog::query::Person> people(const catalog::Catalog& catalog) const;
    virtual std::vector<catalog::query::Person> people_in(const catalog::Catalog& catalog,
                                                          const catalog::query::Filter& filter) const;
    // One walk over the photos.
    virtual Counts counts(const catalog::Catalog& catalog) const;
    virtual FilterValues filter_values(const catalog::Catalog& catalog) const;
    virtual AlbumProblems smart_album_problems(const catalog::Catalog& catalog) const;
    virtual catalog::tally::AlbumTally tally_of(const catalog::Catalog& catalog) const;
    virtual void tally_update(catalog::tally::AlbumTally& tally, const catalog::Catalog& catalog) const;
    virtual RulesView rules_view(const catalog::Catalog& catalog, const catalog::rules::RuleSet& rules,
                                 std::optional<catalog::model::AlbumId> editing,
                                 std::optional<std::string_view> library_folder) const;
    virtual std::vector<keywording::Chip> keyword_chips(const catalog::Catalog& catalog,
                                                        std::span<const catalog::model::PhotoId> ids) const;
    virtual std::vector<keywording::Chip> keyword_names(const catalog::Catalog& catalog,
                                                        std::span<const catalog::model::PhotoId> ids,
                                                        bool will_export) const;
    virtual std::vector<keywording::ChipGroup> keyword_groups(std::span<const keywording::Chip> chips) const;
    virtual keywording::Ticks keyword_ticks(const catalog::Catalog& catalog,
                                            std::span<const catalog::model::PhotoId> ids) const;
    virtual std::vector<keywording::Offer> completions(const catalog::Catalog& catalog,
                                                       std::span<const std::string> keywords,
                                                       std::string_view typed) const;
    virtual std::vector<std::string> suggestions(const catalog::Catalog& catalog, std::span<const std::string> keywords,
                                                 std::string_view prefix, std::size_t limit) const;
};

// Filter values from the photos' camera and lens texts (in catalog order, the deleted and
// Local photos left out) and the catalog's keywords: blanks dropped, sorted by lower case
// with ties in their order, exact repeats removed.
FilterValues filter_values_of(std::vector<std::string> cameras, std::vector<std::string> lenses,
                              std::vector<std::string> keywords);

}  // namespace zorva::ui
