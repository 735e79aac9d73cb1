#pragma once
// What the selected photos carry, on the Keywords tab: the switch between the keywording
// views, the scope line, and the chips of the selection's keywords (one flat row of paths,
// or grouped under their parent keywords, collapsing past ten lines), or the plain name chips
// of the containing and export views.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "zorva/catalog/model/ids.h"
#include "zorva/ui/panels/right/tools_scope.h"

namespace zorva::ui {
class ZorvaApp;
}
namespace zorva::ui::kit {
class Ui;
}

namespace zorva::ui::keywording {

struct Chip;
struct ChipGroup;

using Ids = std::span<const catalog::model::PhotoId>;

// What the Keywords tab's rows are given: the tools panel's scope, and the selection (by the
// hash of its ids) whose grouped chips show all, past the collapsed view's ten lines.
struct ChipsScope : panels::ToolsScope {
    ChipsScope(const panels::ToolsScope& tools, std::optional<std::uint64_t>& expanded_for)
        : panels::ToolsScope(tools), expanded_for(expanded_for) {}
    // From the whole application, for the callers that still hold it.
    ChipsScope(ZorvaApp& app);  // NOLINT(google-explicit-constructor)

    std::optional<std::uint64_t>& expanded_for;
};

// The three view buttons; a click shows the new view from the rows drawn after it.
void view_switch(const ViewScope& view, kit::Ui& ui);
// "Keywords of {n} selected photos", from two distinct photos on.
void scope(const panels::ToolsScope& tools, kit::Ui& ui, Ids ids);
// The chips of the keywords view, flat or grouped as the settings say.
void chip_row(const ChipsScope& chips, kit::Ui& ui, Ids ids);
// The name chips of the containing and export views, for the selected photos.
void names_row(const panels::ToolsScope& tools, kit::Ui& ui);

// How many chips the collapsed grouped view measures in a width of `width` points.
std::size_t measure_budget(float width);

// A group as measured: whether it has a title, and one width per member.
struct MeasuredGroup {
    bool titled = false;
    std::vector<float> widths;
};
// The width of a member chip with its label.
using ChipWidth = std::function<float(const Chip& chip, std::string_view label)>;
// Measures the members in order; past the budget, while collapsed, a member takes the whole
// width unmeasured, which puts it on a line of its own.
std::vector<MeasuredGroup> chip_groups(std::span<const ChipGroup> groups, float width, bool expanded,
                                       const ChipWidth& width_of);

struct Line {
    enum class Kind { Header, Chips, More, Fewer };
    Kind kind = Kind::Chips;
    std::size_t group = 0, start = 0, end = 0;  // `end` one past the last member
    std::size_t hidden = 0;                     // chips not shown, for More
    friend bool operator==(const Line&, const Line&) = default;
};
// The lines of the grouped view: titles and greedy chip lines no wider than `width` (6
// points between chips); from 11 lines on, the first 8 (7 when the 8th is a title) and More
// while collapsed, every line and Fewer while expanded.
std::vector<Line> lines(std::span<const MeasuredGroup> groups, float width, bool expanded);

}  // namespace zorva::ui::keywording
