#pragma once
// The Keywords and By Date bodies of the library sidebar: the keyword hierarchy as rows with
// their menu, years, months and days; a click filters the whole library to the row, a click
// on the selected row clears that filter.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "zorva/ui/panels/left/sidebar_scope.h"
#include "zorva/ui/kit/ui.h"

namespace zorva::catalog::keywords {
struct KeywordNode;
}
namespace zorva::catalog::dates {
struct DateGroup;
}
namespace zorva::ui {
class ZorvaApp;
}

namespace zorva::ui::panels::left {

// The rows of `nodes` and of the open ones below them, 16 points further in per level; rows out
// of view cost nothing each (see level_rows.h).
void keyword_rows(const SidebarScope& scope, kit::Ui& ui, std::span<const catalog::keywords::KeywordNode> nodes, float indent);
// Where keyword_rows remembers its level widths (`remember_widths` names the tree).
kit::Id keyword_widths_id();
// One date row ("YYYY", "YYYY-MM" or "YYYY-MM-DD"); whether it is open.
bool date_row(const SidebarScope& scope, kit::Ui& ui, std::string_view key, std::string_view label, std::uint64_t count,
              float indent);
// Years, the months of open years and the days of open months.
void date_rows(const SidebarScope& scope, kit::Ui& ui, std::span<const catalog::dates::DateGroup> groups);
// The row's hover text: the path, and that it stands for the keywords below it too.
std::string keyword_hover(const catalog::keywords::KeywordNode& node);
// Opens the create-keyword dialog.
void new_keyword(const SidebarScope& scope);

}  // namespace zorva::ui::panels::left
