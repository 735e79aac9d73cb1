#pragma once
// The keyword list of the right panel: what follows a keyword that was renamed or moved.

#include <string_view>

namespace zorva::ui {
class ZorvaApp;
}

namespace zorva::ui::panels::keyword_list {

// The keyword at path `from` is now at `to`: the list's open branches below it follow it,
// and it is the keyword brought into view.
void follow(ZorvaApp& app, std::string_view from, std::string_view to);

}  // namespace zorva::ui::panels::keyword_list
