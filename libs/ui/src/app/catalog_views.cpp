// The computations behind the derived-data caches, over the real catalog.

#include "zorva/ui/app/catalog_views.h"

#include <algorithm>
#include <numeric>

#include "zorva/base/trim.h"
#include "zorva/base/unicode.h"
#include "zorva/catalog/dates/views.h"
#include "zorva/catalog/keywords/library.h"
#include "zorva/catalog/keywords/paths.h"
#include "zorva/catalog/query/catalog_reader.h"
#include "zorva/ui/i18n/i18n.h"

namespace zorva::ui {

namespace {

using catalog::Catalog;
using catalog::model::AlbumId;

// Blanks dropped, sorted stably by lower case (byte order), exact repeats removed.
std::vector<std::string> ordered_names(std::vector<std::string> names) {
    // Only the test trims: a name with blanks around it is kept as it was written.
    std::erase_if(names, [](const std::string& name) { return base::trim(name).empty(); });
    std::vector<std::string> lower;
    lower.reserve(names.size());
    for (const auto& name : names) lower.push_back(base::to_lower(name));
    // Indices are sorted instead of the names, so that each lower-case form in the parallel list
    // stays matched to its name while the order changes.
    std::vector<std::size_t> order(names.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::ranges::stable_sort(order, [&lower](std::size_t a, std::size_t b) { return lower[a] < lower[b]; });
    std::vector<std::string> out;
    out.reserve(names.size());
    // Each index occurs once, so a name is compared with the last one kept and only then moved
    // out, and is not read again.
    for (const std::size_t i : order)
        if (out.empty() || out.back() != names[i]) out.push_back(std::move(names[i]));
    return out;
}

}  // namespace

// Cameras and lenses may come with blanks and repeats, one per photo. Keywords are passed through
// untouched, so the caller must hand them over already ordered and free of repeats.
FilterValues filter_values_of(std::vector<std::string> cameras, std::vector<std::string> lenses,
                              std::vector<std::string> keywords) {
    return {ordered_names(std::move(cameras)), ordered_names(std::move(lenses)), std::move(keywords)};
}

std::vector<catalog::dates::DateGroup> CatalogViews::date_groups(const Catalog& catalog) const {
    return catalog::dates::date_groups(catalog);
}

std::vector<catalog::folders::FolderNode> CatalogViews::folder_tree(const Catalog& catalog) const {
    return catalog::folders::folder_tree(catalog);
}

std::vector<catalog::keywords::KeywordNode> CatalogViews::keyword_tree(const Catalog& catalog) const {
    return catalog::keywords::keyword_tree(catalog);
}

std::vector<catalog::query::Person> CatalogViews::people(const Catalog& catalog) const {
    return catalog::query::people(catalog);
}

std::vector<catalog::query::Person> CatalogViews::people_in(const Catalog& catalog,
                                                            const catalog::query::Filter& filter) const {
    return catalog::query::people_in(catalog, filter);
}

// A photo adds to either the deleted number or the total, never to both. Of five photos, one
// local, one deleted with a pick flag and three others of which one is picked, the result is 1
// deleted, 3 in all and 1 pick.
Counts CatalogViews::counts(const Catalog& catalog) const {
    Counts out;
    for (const auto& [id, photo] : catalog.photos()) {
        // Local photos are passed over before the deleted test, so they appear in none of the
        // three numbers.
        if (photo->local) continue;
        if (photo->deleted) {
            ++out.deleted;
        } else {
            ++out.all;
            if (photo->flag == catalog::model::Flag::Pick) ++out.picks;
        }
    }
    return out;
}

// Cameras and lenses are gathered from the photos that counts() has in its total, so a camera used
// only by deleted or local photos is not offered. Photos without a camera or lens name add an
// empty text, which ordered_names drops.
FilterValues CatalogViews::filter_values(const Catalog& catalog) const {
    std::vector<std::string> cameras, lenses, keywords;
    for (const auto& [id, photo] : catalog.photos()) {
        if (photo->deleted || photo->local) continue;
        cameras.push_back(photo->meta.camera);
        lenses.push_back(photo->meta.lens);
    }
    // The list comes with a count for each keyword; only the text is kept.
    for (auto& [keyword, count] : catalog::keywords::keywords(catalog)) keywords.push_back(std::move(keyword));
    // The keyword filter ignores letter case: "Dog" and "dog" pick the same photos.
    catalog::keywords::dedupe(keywords);
    return filter_values_of(std::move(cameras), std::move(lenses), std::move(keywords));
}

// Only smart albums with at least one problem get an entry, so an id missing from the result means
// a plain album or one without problems.
AlbumProblems CatalogViews::smart_album_problems(const Catalog& catalog) const {
    AlbumProblems out;
    for (const auto& [id, album] : catalog.albums()) {
        if (!album.smart) continue;
        if (auto problems = catalog.smart_album_problems(id); !problems.empty()) out.emplace(id, std::move(problems));
    }
    return out;
}

catalog::tally::AlbumTally CatalogViews::tally_of(const Catalog& catalog) const {
    return catalog::tally::AlbumTally::of(catalog);
}

// Brings an existing tally up to the catalog's present state in place, where tally_of starts from
// nothing. The result of update is dropped, since album_counts rebuilds its map after the call
// either way.
void CatalogViews::tally_update(catalog::tally::AlbumTally& tally, const Catalog& catalog) const {
    (void)tally.update(catalog);
}

// Gathers what an editor of album rules shows: the problems, the number of matching photos, and
// the albums that may be picked, with a reason for those that may not. The edited album is absent
// while a new one is being made.
RulesView CatalogViews::rules_view(const Catalog& catalog, const catalog::rules::RuleSet& rules,
                                   std::optional<AlbumId> editing, std::optional<std::string_view> library_folder) const {
    RulesView out;
    out.problems = rules.check_for(catalog::query::CatalogReader(catalog), editing);
    // Rules with problems are not run; the count then keeps its initial value, so read the
    // problems before the count.
    if (out.problems.empty()) {
        catalog::query::Filter filter;
        filter.rule_set = rules;
        if (library_folder) filter.library_folder = std::string(*library_folder);
        out.count = catalog.count(filter);
    }
    // The callback returns the reason an album cannot be picked, or nothing when it can.
    out.albums = album_picker::entries_from(catalog, [&](const catalog::model::Album& album) -> std::optional<std::string> {
        // An album that does not exist yet cannot be tested by another, so no choice can close a
        // loop.
        if (!editing) return std::nullopt;
        if (album.id == *editing) return std::string(i18n::tr("This is the album you're editing"));
        // With album A being edited and B's rules testing A, B reaches A. If A tested B as well,
        // neither could be worked out without the other, so B is refused.
        if (catalog.album_reaches(album.id, *editing))
            return std::string(i18n::tr("It tests this album, so testing it back would loop"));
        return std::nullopt;
    });
    return out;
}

std::vector<keywording::Chip> CatalogViews::keyword_chips(const Catalog& catalog,
                                                          std::span<const catalog::model::PhotoId> ids) const {
    return keywording::chips(catalog, ids);
}

std::vector<keywording::Chip> CatalogViews::keyword_names(const Catalog& catalog,
                                                          std::span<const catalog::model::PhotoId> ids,
                                                          bool will_export) const {
    return will_export ? keywording::will_export(catalog, ids) : keywording::with_containing(catalog, ids);
}

// Works from chips already made, not from the catalog, so the cache can pass in the ones it holds
// for the same photos.
std::vector<keywording::ChipGroup> CatalogViews::keyword_groups(std::span<const keywording::Chip> chips) const {
    return keywording::grouped(chips);
}

keywording::Ticks CatalogViews::keyword_ticks(const Catalog& catalog,
                                              std::span<const catalog::model::PhotoId> ids) const {
    return keywording::Ticks::of(catalog, ids);
}

std::vector<keywording::Offer> CatalogViews::completions(const Catalog& catalog, std::span<const std::string> keywords,
                                                         std::string_view typed) const {
    return keywording::offers(catalog, keywords, typed);
}

std::vector<std::string> CatalogViews::suggestions(const Catalog& catalog, std::span<const std::string> keywords,
                                                   std::string_view prefix, std::size_t limit) const {
    // Photos may carry one keyword in two letter cases: it is offered once, in its better place.
    auto out = catalog::keywords::keyword_suggestions(catalog, keywords, prefix, 2 * limit);
    // Twice the limit was asked for because each keyword may come in two cases: with a limit of 5,
    // ten results that pair up still leave five here.
    catalog::keywords::dedupe(out);
    // Cuts only a longer list; resizing a shorter one would pad it with empty suggestions.
    if (out.size() > limit) out.resize(limit);
    return out;
}

}  // namespace zorva::ui
