#pragma once
// The Print dialog's body: the print settings column beside a live preview of the current
// print on its pages, with rulers, guides, cells and the photos' thumbnails; in the package
// styles the cells are selected, dragged, resized, restacked and deleted on the page. The
// view changes nothing itself: every change is a print command, and the next frame shows it.

#include <cstdint>
#include <optional>
#include <span>

#include "zorva/catalog/model/ids.h"
#include "zorva/ui/app/view_scope.h"
#include "zorva/ui/kit/geometry.h"

namespace zorva::print::layout {
struct Size;
}
namespace zorva::print::template_ {
struct PrintSettings;
}
namespace zorva::ui::kit {
class Ui;
class Painter;
}  // namespace zorva::ui::kit
namespace zorva::ui::state {
struct PrintView;
}
namespace zorva::ui::theme {
struct Tokens;
}

namespace zorva::ui::panels::print_view {

using PrintSettings = print::template_::PrintSettings;

// The whole view for one frame, in the dialog's area.
void body(const ViewScope& scope, kit::Ui& ui, const theme::Tokens& tokens);

// The preview column: the canvas with the page, the navigation row and, in the package
// styles, the hint or the cell inspector.
void preview(const ViewScope& scope, kit::Ui& ui, const theme::Tokens& tokens, state::PrintView& view,
             const PrintSettings& settings, std::span<const catalog::model::PhotoId> targets, std::uint64_t pages);

// One cell at `cell` on screen (its size `inches` on paper) with its picture; the visible
// picture's rectangle, or none when no picture is placed.
std::optional<kit::Rect> paint_cell(float scale, const print::layout::Size& inches, const ViewScope& scope,
                                    kit::Painter& painter,
                                    const PrintSettings& settings, kit::Rect cell,
                                    std::optional<catalog::model::PhotoId> photo);

// Adds a package cell of that size at the first free spot, selects it and shows its page.
void add_cell(const ViewScope& scope, state::PrintView& view, double width, double height);

// The inspector of the selected cell, under the preview.
void inspector(const ViewScope& scope, kit::Ui& ui, state::PrintView& view, const PrintSettings& settings);
// The menu a secondary click on a cell opens: restacking and deleting.
void cell_menu(const ViewScope& scope, kit::Ui& menu, std::uint32_t cell);

}  // namespace zorva::ui::panels::print_view
