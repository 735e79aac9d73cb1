#pragma once
// The library sidebar. So far: the folder test its Local places use.

#include <string_view>

namespace zorva::ui::panels::left {

// The same folder: equal texts, or equal catalog folder keys ("/a/b/" and "/a/b").
bool same_folder(std::string_view a, std::string_view b);

}  // namespace zorva::ui::panels::left
