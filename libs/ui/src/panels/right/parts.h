#pragma once
// What the right panel's sources share: the bodies standing in for tabs not built yet, and the
// composed texts of the tool tabs, one template per interface language.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "zorva/ui/kit/ui.h"
#include "zorva/ui/panels/right/tools_scope.h"

namespace zorva::ui::panels::right {

// The Keyword List below the Keywords box.
void keyword_list(const panels::ToolsScope& scope, kit::Ui& ui);
// The Keywords tab's keyword painter row and its suggestions for the keywords every selected
// photo carries.
void painter_row(const ViewScope& scope, kit::Ui& ui);
void suggestions_row(const panels::ToolsScope& scope, kit::Ui& ui, std::span<const std::string> shared);

// The Edit panel's sub-heading row with `text` (composed, already translated), also listed
// for the accessibility tree.
void listed_sub_title(kit::Ui& ui, const std::string& text);

// "{n} spot(s) on this photo".
std::string spots_on_photo(std::uint64_t n);
// "Healed {n} dust spot{s}".
std::string healed_dust(std::uint64_t n);
// "{word} spot {index} of {count}", `word` already translated.
std::string spot_title(std::string_view word, std::uint64_t index, std::uint64_t count);
// "{word} {index} of {count}", `word` already translated.
std::string eye_title(std::string_view word, std::uint64_t index, std::uint64_t count);

}  // namespace zorva::ui::panels::right
