#pragma once
// The layout the dock's pictures show: a stack with a collapsed entry beside a split of a tab
// group too narrow for its tabs and a group of one, with a floating window above them.

#include <string>
#include <vector>

#include "dock_layouts.h"

namespace quarn_dock_test {

inline L picture_layout() {
    const std::vector<Id> many = {"Develop", "Histogram", "Metadata", "Keywords List", "Versions", "History", "Export", "Print"};
    return layout(h(st({{"Library", true, std::nullopt}, {"Keywords", false, std::nullopt}, {"Folders", true, 60.0f}}),
                    h(t(many, 1), t({"Presets"}), SplitSize::fixed_second(200)), SplitSize::fixed_first(170)),
                  {win({"Navigator", "Info"}, 0, {200, 230, 200, 140})});
}

}  // namespace quarn_dock_test
