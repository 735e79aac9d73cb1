#pragma once
// The activity popup: the background tasks that have run for a while, with progress and
// cancel, stacked at the top left below the top bar.

#include <cstddef>
#include <string>
#include <vector>

#include "zorva/engine/activity.h"
#include "zorva/ui/i18n.h"

namespace zorva::ui {
class ZorvaApp;
}

namespace zorva::ui::panels::activity {

// The rows the popup shows of a snapshot, and how many it hides.
struct Shown {
    std::vector<engine::TaskInfo> rows;
    std::size_t hidden = 0;
};
// Tasks younger than 500 ms are left out; three rows unless expanded.
Shown shown(std::vector<engine::TaskInfo> tasks, bool expanded);

// "+{n} more" in the language.
std::string more_text(i18n::Locale language, std::size_t hidden);

// Per frame.
void show(ZorvaApp& app);

}  // namespace zorva::ui::panels::activity
