#pragma once
// The library sidebar, drawn in the dock's "library" panel. So far: the folder test its
// Local places use; its body draws nothing yet.

#include <string_view>

#include "zorva/ui/kit/ui.h"

namespace zorva::ui {
class ZorvaApp;
}

namespace zorva::ui::panels::left {

void show(ZorvaApp& app, kit::Ui& ui);

// The same folder: equal texts, or equal catalog folder keys ("/a/b/" and "/a/b").
bool same_folder(std::string_view a, std::string_view b);

}  // namespace zorva::ui::panels::left
