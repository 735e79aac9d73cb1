#pragma once
// The filmstrip's quick filter: a thin strip with the photo count, a star threshold that
// keeps the current comparison, pick and reject toggles, and "Clear" while anything filters.

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "zorva/ui/app/view_scope.h"
#include "zorva/ui/kit/ui.h"

namespace zorva::catalog::query {
struct Filter;
enum class RatingOp : std::uint8_t;
}
namespace zorva::ui {
class ZorvaApp;
}

namespace zorva::ui::panels::film_filter {

// Draws the strip in `rect` (the filmstrip's full width, 28 points tall) and acts on it.
void show(const ViewScope& view, kit::Ui& ui, kit::Rect rect);

// Star n: {"rating": n, "ratingOp": the current comparison}, or {"rating": 0, "ratingOp":
// "atLeast"} when n is the current rating.
nlohmann::json star_params(std::uint8_t n, const catalog::query::Filter& filter);
// "Only photos rated {op} {n} stars (click again to show all)" in the current language.
std::string star_text(catalog::query::RatingOp op, std::uint8_t n);

}  // namespace zorva::ui::panels::film_filter
