#pragma once
// The Keyword List's drop targets: its header takes a dragged keyword to the top level, a row
// takes a dragged keyword inside it or photos dragged from the grid.

#include "zorva/ui/kit/response.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/app/view_scope.h"

namespace zorva::ui::panels::keyword_list {

struct Row;

// While a keyword is dragged: the header outlined under the pointer, the drop on a release.
void header_drop(const ViewScope& scope, kit::Ui& ui, kit::Rect header);
// A drag started on the row starts a keyword drag; a keyword or photos dragged over it are
// outlined and dropped on a release.
void row_drag(const ViewScope& scope, kit::Ui& ui, const kit::Response& response, const Row& r);

}  // namespace zorva::ui::panels::keyword_list
