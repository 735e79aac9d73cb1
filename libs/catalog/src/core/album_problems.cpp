#include <string>

#include "zorva/catalog/catalog.h"
#include "zorva/catalog/query/catalog_reader.h"

namespace zorva::catalog {

namespace {

// The problem code of an album that would include itself.
constexpr std::uint8_t INCLUDES_ITSELF = 19;

}  // namespace

std::optional<rules::Problem> Catalog::album_filter_problem(const query::Filter& filter,
                                                           std::optional<AlbumId> editing) const {
    if (!editing || !filter.album) return std::nullopt;
    const AlbumId named = *filter.album;
    if (named != *editing && !album_reaches(named, *editing)) return std::nullopt;
    rules::Problem p;
    p.field = "album";
    p.message = "its album filter (album " + std::to_string(named.value) + ") would make this album include itself";
    p.code = INCLUDES_ITSELF;
    return p;
}

std::vector<rules::Problem> Catalog::smart_album_problems(AlbumId id) const {
    std::vector<rules::Problem> out;
    const model::Album* a = album(id);
    if (!a || !a->smart) return out;
    if (auto p = album_filter_problem(*a->smart, id)) out.push_back(std::move(*p));
    if (a->smart->rule_set) {
        // The stored rules stay as they are; the check sees them as an upgrade would leave them.
        rules::RuleSet upgraded = *a->smart->rule_set;
        upgraded.upgrade();
        const query::CatalogReader reader(*this);
        for (auto& p : upgraded.check_for(reader, id)) out.push_back(std::move(p));
    }
    return out;
}

}  // namespace zorva::catalog
