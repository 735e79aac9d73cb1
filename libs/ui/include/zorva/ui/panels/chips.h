#pragma once
// The filter bar's chips as the UI shows them.

#include <string>

namespace zorva::catalog {
class Catalog;
}
namespace zorva::catalog::query {
struct Filter;
}
namespace zorva::engine::view {
struct FilterChip;
}

namespace zorva::ui::panels::chips {

// A chip's text in the current language: the engine's English text in English; otherwise
// rebuilt from the filter's own values (the chip's clear object says which term it is).
std::string display_label(const engine::view::FilterChip& chip, const catalog::query::Filter& filter,
                          const catalog::Catalog& catalog);

}  // namespace zorva::ui::panels::chips
