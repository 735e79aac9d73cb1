#pragma once
// The keywording views of the selected photos' keywords: chips with counts, the chips
// grouped under shared ancestors, the names export would write, the completions of the
// keywording field and the display names of suggestions. Pure functions of the catalog:
// the derived-data caches memoise them.
//
// Keyword texts are compared after full Unicode lower-casing and ordered byte by byte.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "zorva/catalog/model/ids.h"

namespace zorva::catalog {
class Catalog;
}
namespace zorva::catalog::model {
struct Photo;
}

namespace zorva::ui::keywording {

// One keyword of the considered photos.
struct Chip {
    std::string name;        // a keyword path; a single level name in the containing and export views
    std::size_t count = 0;   // photos carrying it
    std::size_t total = 0;   // distinct existing photos considered
    bool partial() const { return count < total; }
    friend bool operator==(const Chip&, const Chip&) = default;
};

// Chips sharing an ancestor keyword; the group with an empty parent holds those sharing none.
struct ChipGroup {
    std::string parent;                               // as the chip that made the group writes it
    std::vector<std::pair<std::string, Chip>> members;  // label below the parent, the whole chip
    friend bool operator==(const ChipGroup&, const ChipGroup&) = default;
};

// One completion of the keywording field: an existing keyword, or (last, at most one) the
// path the typed text would create.
struct Offer {
    std::string keyword;
    bool create = false;
    friend bool operator==(const Offer&, const Offer&) = default;
};

// How many photos of a set carry each keyword, keyed by the lower-cased clean path.
struct Ticks {
    std::unordered_map<std::string, std::size_t> counts;
    std::size_t photos = 0;  // distinct existing photos counted
    static Ticks of(const catalog::Catalog& catalog, std::span<const catalog::model::PhotoId> ids);
    friend bool operator==(const Ticks&, const Ticks&) = default;
};

// The photo records of the ids in order, each once, ids without a record skipped. The
// pointers borrow the catalog's records: use them before the catalog changes.
std::vector<const catalog::model::Photo*> distinct(const catalog::Catalog& catalog,
                                                   std::span<const catalog::model::PhotoId> ids);

// Keyword paths with counts, in lower-cased byte order, written as the keyword list writes them.
std::vector<Chip> chips(const catalog::Catalog& catalog, std::span<const catalog::model::PhotoId> ids);
// Every level name of every keyword, with counts.
std::vector<Chip> with_containing(const catalog::Catalog& catalog, std::span<const catalog::model::PhotoId> ids);
// The flat names an export writes, with counts.
std::vector<Chip> will_export(const catalog::Catalog& catalog, std::span<const catalog::model::PhotoId> ids);
// Each chip under its nearest ancestor that another chip shares.
std::vector<ChipGroup> grouped(std::span<const Chip> chips);
// At most 8 existing keywords (none repeated under lower case, none of `current`), then
// the path to create when the typed text names no known keyword.
std::vector<Offer> offers(const catalog::Catalog& catalog, std::span<const std::string> current, std::string_view typed);
// A leaf name per path, the whole path (" › " joined) where two paths share a leaf.
std::vector<std::string> suggestion_names(std::span<const std::string> paths);
// The keyword paths finished in a comma-separated field: everything before the last comma.
std::vector<std::string> typed_before(const catalog::Catalog& catalog, std::string_view text);

}  // namespace zorva::ui::keywording
