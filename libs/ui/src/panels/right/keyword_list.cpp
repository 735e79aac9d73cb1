#include "zorva/ui/panels/right/keyword_list.h"

#include <string>

#include "zorva/ui/app/app.h"
#include "zorva/ui/state/state.h"

namespace zorva::ui::panels::keyword_list {

void follow(ZorvaApp& app, std::string_view from, std::string_view to) {
    if (from == to) return;
    for (auto& open : app.state.keyword_list_open) {
        const bool below = open.size() > from.size() && open.starts_with(from) && open[from.size()] == '|';
        if (open == from || below) open = std::string(to) + open.substr(from.size());
    }
    app.state.runtime.library.reveal_keyword = std::string(to);
}

}  // namespace zorva::ui::panels::keyword_list
