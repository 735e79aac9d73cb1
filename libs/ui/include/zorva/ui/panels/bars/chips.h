#pragma once
// The filter chips row: one removable chip per active term of the browse filter, the chips
// that do not fit behind "+{n} more", and "Clear all"; with the chip texts and the photo-count
// line in the current language, which other views share.

#include <cstddef>
#include <optional>
#include <span>
#include <string>

#include "zorva/ui/app/view_scope.h"
#include "zorva/ui/kit/ui.h"

namespace zorva::catalog {
class Catalog;
}
namespace zorva::catalog::query {
struct Filter;
}
namespace zorva::engine::view {
struct FilterChip;
}
namespace zorva::ui {
class ZorvaApp;
}

namespace zorva::ui::panels::chips {

// Draws the row (full width, 32 points) and acts on its clicks; nothing, and no space, for
// no chips.
void show(const ViewScope& view, kit::Ui& ui, std::span<const engine::view::FilterChip> chips);

// How many chips, `widths` wide, are drawn from `left` before `right`: the first always; a
// later one while its width fits in the space left less 90 points for the last chip, else
// 170 (room for "+{n} more" and "Clear all"). Chips stand 6 points apart.
std::size_t chips_shown(std::span<const float> widths, float left, float right);

// A chip's text in the current language: the engine's English text in English; otherwise
// rebuilt from the filter's own values (the chip's clear object says which term it is).
std::string display_label(const engine::view::FilterChip& chip, const catalog::query::Filter& filter,
                          const catalog::Catalog& catalog);

// "{visible} of {total} photos" when the total is known, above the visible count and the
// filter is active; else "{visible} photos". Composed per language.
std::string count_text(std::size_t visible, std::optional<std::size_t> total, bool active);
// "{n} photos" in the current language.
std::string photos_text(std::size_t n);
// "+{n} more" in the current language.
std::string more_text(std::size_t n);

}  // namespace zorva::ui::panels::chips
