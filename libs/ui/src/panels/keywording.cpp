// The keywording views; empty until the keywording panel is built.

#include "zorva/ui/panels/keywording.h"

namespace zorva::ui::keywording {

Ticks Ticks::of(const catalog::Catalog&, std::span<const catalog::model::PhotoId>) { return {}; }

std::vector<Chip> chips(const catalog::Catalog&, std::span<const catalog::model::PhotoId>) { return {}; }

std::vector<Chip> with_containing(const catalog::Catalog&, std::span<const catalog::model::PhotoId>) { return {}; }

std::vector<Chip> will_export(const catalog::Catalog&, std::span<const catalog::model::PhotoId>) { return {}; }

std::vector<ChipGroup> grouped(std::span<const Chip>) { return {}; }

std::vector<Offer> offers(const catalog::Catalog&, std::span<const std::string>, std::string_view) { return {}; }

}  // namespace zorva::ui::keywording
