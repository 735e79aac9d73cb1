#pragma once
// One level of a long tree in the library sidebar, drawn at the cost of its rows in view: the
// rows that need a look of their own (open ones, with rows of theirs below) are visited
// wherever they are, and so are the rows of the runs between them that may be in view; the
// rest of a run only takes its height, found by arithmetic. A level's widest row is measured
// once per tree and remembered, since every row of a drawn level widens the list alike.

#include <cstddef>
#include <functional>
#include <memory>
#include <span>

#include "zorva/ui/kit/id.h"

namespace zorva::ui::kit {
class Context;
class Ui;
}  // namespace zorva::ui::kit

namespace zorva::ui::panels::left {

// Calls `row(i)` in order for the rows of a level of `count` rows that are listed in `visit`
// (ascending) and for those between that may be in view; each gives the row its 29 points
// (a row it visits out of view skips itself). Without a viewport every row is visited.
void level_rows(kit::Ui& ui, std::size_t count, std::span<const std::size_t> visit,
                const std::function<void(std::size_t)>& row);

// This frame's levels under `memo` are of the tree `owner`: their widths are remembered for it
// (the memory keeps it alive, so no other level can take a remembered level's place) and
// forgotten when the tree, the counts setting, the language or the fonts change.
void remember_widths(kit::Context& ctx, kit::Id memo, bool show_counts, std::shared_ptr<const void> owner);
// Notes the width the widest row of the level starting at `level` needs at `indent`: what
// `measure` gives, remembered when this frame named the level's tree.
void note_level_width(kit::Ui& ui, kit::Id memo, const void* level, float indent, const std::function<float()>& measure);

}  // namespace zorva::ui::panels::left
