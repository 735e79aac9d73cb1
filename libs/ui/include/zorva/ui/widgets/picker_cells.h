#pragma once
// Cells of the pickers' grids and lists: a selectable button drawn in the theme's colours with
// a minimum width, enabled or not, strong and underlined when asked, entered in the registry
// and the accessibility list; and a label in strong text.

#include <optional>
#include <string_view>

#include "zorva/ui/kit/ui.h"

namespace zorva::ui::picker_cells {

struct CellStyle {
    float min_width = 0;
    bool enabled = true;
    bool selected = false;
    bool strong = false;  // semibold and underlined
    bool full_width = false;
    // What the cell's press is kept under; by default the next id in layout order. A list that
    // may change under a held button names its cells, so that the release finds the same one.
    std::optional<kit::Id> id;
};

// `registry_name` empty: not entered in the registry.
kit::Response cell(kit::Ui& ui, std::string_view registry_name, std::string_view text, const CellStyle& style);

kit::Response strong_label(kit::Ui& ui, std::string_view text, kit::Color32 colour);

}  // namespace zorva::ui::picker_cells
