// The Print dialog's body for one frame: the settings column, a divider and the preview, with
// the view's state taken out of the application for the frame and put back after it.

#include <algorithm>
#include <utility>

#include <nlohmann/json.hpp>

#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/panels/print_view/print_view.h"
#include "zorva/ui/panels/print_view/settings.h"
#include "zorva/ui/state/runtime.h"
#include "zorva/ui/theme/theme.h"

namespace zorva::ui::panels::print_view {

namespace {

constexpr float SETTINGS_COLUMN = 290;
// Narrower than the column by 14, which stays free at the right of the settings.
constexpr float SETTINGS_WIDTH = 276;

}  // namespace

void body(const ViewScope& scope, kit::Ui& ui, const theme::Tokens& tokens) {
    const kit::Vec2 area = ui.available_size();
    // The size is held within limits: an area of 1400 by 900 gives 1180 by 710, and one 700 wide
    // gives 640, more than the 620 left after the margin.
    const float width = std::clamp(area.x - 80, 640.0f, 1180.0f);
    const float height = std::clamp(area.y - 190, 280.0f, 780.0f);
    // Until the last line puts it back, the application holds an empty view. Code called from here
    // must change `view`, as anything written to the runtime state is overwritten, and a return in
    // between would lose the state.
    state::PrintView view = std::exchange(scope.state.runtime.print_view, {});
    // A copy, so the column and the preview work from the same settings even if a control changes
    // the session's during the frame.
    const PrintSettings settings = scope.session.print_settings;
    auto targets = scope.session.targets(nlohmann::json::object());
    // If the targets can't be read, the dialog goes on with no photos.
    const std::vector<catalog::model::PhotoId> photos = targets ? std::move(*targets) : std::vector<catalog::model::PhotoId>{};
    const std::uint64_t pages = settings.layout.page_count(photos.size());
    // Fewer photos or another layout can leave the page past the end: page 7 of 3 becomes 2. Zero
    // pages are handled apart, since pages - 1 would wrap round.
    view.page = pages == 0 ? 0 : std::min<std::uint64_t>(view.page, pages - 1);
    // A selection whose cell is gone from the layout is cleared, but not while a drag is under
    // way.
    if (view.selected_cell && view.drag.kind == state::CellDrag::Kind::None &&
        !settings.layout.cell(*view.selected_cell))
        view.selected_cell.reset();

    ui.horizontal([&](kit::Ui& row) {
        const kit::Pos2 at = row.cursor();
        row.child_at(kit::Rect::from_min_size(at, {SETTINGS_COLUMN, height}), kit::Direction::TopDown,
                     [&](kit::Ui& column) {
                         column.scroll_area("print-settings", height, [&](kit::Ui& inner) {
                             // Practically unlimited in height, so the settings take the room they
                             // need and the scroll area does the cutting.
                             const kit::Rect panel = kit::Rect::from_min_size(inner.cursor(), {SETTINGS_WIDTH, 1e6f});
                             inner.child_at(panel, kit::Direction::TopDown, [&](kit::Ui& settings_ui) {
                                 print_view::settings(scope, settings_ui, tokens, view, settings, photos.size());
                             });
                         });
                     });
        const kit::Rect strip = kit::Rect::from_min_size({at.x + SETTINGS_COLUMN, at.y}, {1, height});
        row.painter().line_segment({strip.center().x, strip.min.y}, {strip.center().x, strip.max.y},
                                   {1, tokens.divider});
        // Between 326 and 866 wide over the range allowed above; the 24 covers the gap of 12 after
        // the divider and as much at the right.
        const float preview_width = std::max(width - SETTINGS_COLUMN - 24, 300.0f);
        const kit::Rect column = kit::Rect::from_min_size({strip.max.x + 12, at.y}, {preview_width, height});
        row.child_at(column, kit::Direction::TopDown, [&](kit::Ui& right) {
            preview(scope, right, tokens, view, settings, photos, pages);
        });
    });
    scope.state.runtime.print_view = std::move(view);
}

}  // namespace zorva::ui::panels::print_view
