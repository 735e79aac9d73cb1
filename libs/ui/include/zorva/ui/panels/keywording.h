#pragma once
// The keywording panel's views of the selected photos' keywords: chips, their groups, which
// keywords all or only some of the photos carry, and the completions of the keywording field.
// The panel itself is not built yet: every view is empty.

#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zorva/catalog/model/ids.h"

namespace zorva::catalog {
class Catalog;
}

namespace zorva::ui::keywording {

// One keyword shown on the selected photos.
struct Chip {
    std::string keyword;  // its path, "|" separated
    friend bool operator==(const Chip&, const Chip&) = default;
};

// The chips under one parent keyword.
struct ChipGroup {
    std::string parent;
    std::vector<Chip> chips;
    friend bool operator==(const ChipGroup&, const ChipGroup&) = default;
};

// One completion of the keywording field.
struct Offer {
    std::string keyword;
    friend bool operator==(const Offer&, const Offer&) = default;
};

// Per keyword: whether every one of the photos carries it (else only some do).
struct Ticks {
    std::map<std::string, bool> all;
    static Ticks of(const catalog::Catalog& catalog, std::span<const catalog::model::PhotoId> ids);
    friend bool operator==(const Ticks&, const Ticks&) = default;
};

std::vector<Chip> chips(const catalog::Catalog& catalog, std::span<const catalog::model::PhotoId> ids);
// The chips with their containing keywords.
std::vector<Chip> with_containing(const catalog::Catalog& catalog, std::span<const catalog::model::PhotoId> ids);
// The chips as an export writes them.
std::vector<Chip> will_export(const catalog::Catalog& catalog, std::span<const catalog::model::PhotoId> ids);
std::vector<ChipGroup> grouped(std::span<const Chip> chips);
std::vector<Offer> offers(const catalog::Catalog& catalog, std::span<const std::string> keywords, std::string_view typed);

}  // namespace zorva::ui::keywording
