// The settings column's middle: how photos sit in their cells, the current style's layout
// rows (the contact sheet's grid, the package cells and pages), and the rulers and guides.

#include <array>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "panels/print_view/settings_parts.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/print/template.h"
#include "zorva/ui/app/user_commands.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/panels/print_view/print_view.h"
#include "zorva/ui/panels/print_view/settings.h"
#include "zorva/ui/state/runtime.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::panels::print_view::parts {

namespace {

namespace layout = print::layout;
using nlohmann::json;

// Field widths in points, for the stroke width and for each of the contact sheet's two counts.
constexpr float STROKE_WIDTH_FIELD = 80, GRID_COUNT_FIELD = 82;

// In inches, as `add_cell` receives them here, whatever unit the guides use.
struct CellPreset {
    double width, height;
};
// The position in this list is part of each button's id: 4 × 6 is "printAddCell-4". Inserting a
// size in the middle renames the buttons after it, while appending leaves them alone.
constexpr std::array<CellPreset, 8> CELL_PRESETS{
    {{2, 2}, {2.5, 3.5}, {3.5, 5}, {4, 5}, {4, 6}, {5, 7}, {8, 10}, {3, 3}}};

// As the guides store them, in the order of `Unit` and `Snap`.
constexpr std::array<std::string_view, 4> UNIT_NAMES{"in", "cm", "mm", "pt"};
// translated
constexpr std::array<std::string_view, 3> SNAP_LABELS{"Off", "Cells", "Grid"};
// Sent in the patch by the index of the clicked label, so both lists and `Snap` must keep one
// order.
constexpr std::array<std::string_view, 3> SNAP_NAMES{"off", "cells", "grid"};
// translated
constexpr std::array<std::string_view, 5> GUIDE_LABELS{"Page Margins", "Page Bleed", "Page Grid", "Image Cells",
                                                       "Dimensions"};

// The styles with freely added cells. It decides on the photo border's row, while the switch in
// `layout_section` separately picks the package rows; a new package style has to be added to both.
bool is_package(layout::Style s) { return s == layout::Style::PicturePackage || s == layout::Style::CustomPackage; }

// The rows read the settings and send back small patches naming just the fields they change;
// nothing is written to `settings` directly.
void contact_rows(const ViewScope& scope, kit::Ui& ui, const PrintSettings& settings) {
    const layout::GridSpec& grid = settings.layout.grid;
    const layout::Unit unit = settings.guides.units;
    row(ui, "Grid", [&](kit::Ui& line) {
        // The minimum is taken while the count is still unsigned, so a huge stored number cannot
        // turn negative in the conversion to int.
        int columns = static_cast<int>(std::min<std::uint32_t>(grid.columns, layout::MAX_GRID));
        int rows = static_cast<int>(std::min<std::uint32_t>(grid.rows, layout::MAX_GRID));
        // Both fields are called before the results are combined. Written as one `||` expression,
        // the rows field would not be drawn in a frame where the columns changed.
        const bool c = drag_int(line, "drag:printColumns", columns, 1, 20, "%d cols", GRID_COUNT_FIELD);
        const bool r = drag_int(line, "drag:printRows", rows, 1, 20, "%d rows", GRID_COUNT_FIELD);
        // `drag_int` has clamped both numbers to 1 … 20, so the pair sent is in range even if one
        // alone was dragged. In this JSON library a braced list of pairs that start with a string
        // becomes an object, hence the doubled braces at each level.
        if (c || r) set_print(scope, {{"layout", {{"grid", {{"columns", columns}, {"rows", rows}}}}}});
    });
    // Limits are 0 to 2 inches whatever unit is shown; `length` converts them for the field and
    // returns inches.
    row(ui, "Spacing", [&](kit::Ui& line) {
        if (const auto x = length(line, "printSpacingX", unit, grid.spacing_x, 0, 2))
            set_print(scope, {{"layout", {{"grid", {{"spacingX", *x}}}}}});
        if (const auto y = length(line, "printSpacingY", unit, grid.spacing_y, 0, 2))
            set_print(scope, {{"layout", {{"grid", {{"spacingY", *y}}}}}});
    });
    if (const auto b = check(ui, "printKeepSquare", "Keep Square", grid.keep_square))
        set_print(scope, {{"layout", {{"grid", {{"keepSquare", *b}}}}}});
}

void package_rows(const ViewScope& scope, kit::Ui& ui, const theme::Tokens& tokens, state::PrintView& view,
                  const PrintSettings& settings) {
    const layout::Unit unit = settings.guides.units;
    ui.label(i18n::tr("Add a cell"), tokens.text_dim);
    ui.horizontal_wrapped([&](kit::Ui& presets) {
        presets.set_spacing({3, 3});
        for (std::size_t i = 0; i < CELL_PRESETS.size(); ++i) {
            const CellPreset& p = CELL_PRESETS[i];
            // `trim` drops useless zeros, so the second preset reads "2.5 × 3.5" and the first "2
            // × 2".
            const std::string label = trim(p.width) + " \u00d7 " + trim(p.height);
            if (widgets::text_button(presets, fmt::format("printAddCell-{}", i), label, false).clicked())
                add_cell(scope, view, p.width, p.height);
        }
    });
    // The size being typed lives in the view, not in the print settings, and starts at 3 × 2
    // inches when the view holds none.
    auto size = view.new_cell_size.value_or(std::pair{3.0, 2.0});
    row(ui, "Custom size", [&](kit::Ui& line) {
        // `length` returns a value only in a frame with a change; otherwise the side keeps what it
        // had.
        if (const auto w = length(line, "printNewCellW", unit, size.first, 0.1, 30)) size.first = *w;
        if (const auto h = length(line, "printNewCellH", unit, size.second, 0.1, 30)) size.second = *h;
    });
    // Stored in each frame, so the size survives until the next one. No command is sent until "Add
    // Cell" is clicked, and that button, drawn afterwards, already uses this frame's change.
    view.new_cell_size = size;
    ui.horizontal([&](kit::Ui& line) {
        if (widgets::text_button(line, "printAddCustom", "Add Cell", false).clicked())
            add_cell(scope, view, size.first, size.second);
        // The style is tested first, so the button is not even drawn for a custom package.
        if (settings.layout.style == layout::Style::PicturePackage &&
            widgets::text_button(line, "printAutoLayout", "Auto Layout", false).clicked())
            run_or_toast(scope, "print.layout.autoLayout", json::object());
    });
    ui.horizontal([&](kit::Ui& line) {
        if (widgets::text_button(line, "printNewPage", "New Page", false).clicked()) {
            // Runs the command directly instead of through `run_or_toast`, because that helper
            // returns just success or failure and the reply is needed here for the new page's
            // number.
            if (auto added = scope.commands.run_typed("print.layout.newPage", json::object()); !added) {
                scope.commands.toast_for(added.error().message, SETTINGS_TOAST_SECONDS);
            } else {
                // The reply is looked into only if it is an object. A missing "page", or one that
                // is not a whole number, shows page 0.
                const json* page = added->is_object() ? engine::cmd::param(*added, "page") : nullptr;
                view.page = page ? engine::cmd::whole_number(*page).value_or(0) : 0;
            }
        }
        if (widgets::text_button(line, "printClear", "Clear Layout", false).clicked()) {
            // The page and the selected cell belong to the view and are not among the command's
            // empty parameters, so they are reset here.
            run_or_toast(scope, "print.layout.clear", json::object());
            view.page = 0;
            view.selected_cell.reset();
        }
    });
    // A single gap for packages, stored beside the grid and not inside it; the contact sheet has
    // separate horizontal and vertical spacings.
    row(ui, "Gap", [&](kit::Ui& line) {
        if (const auto v = length(line, "printGap", unit, settings.layout.spacing, 0, 2))
            set_print(scope, {{"layout", {{"spacing", *v}}}});
    });
}

}  // namespace

// Each control sends its own patch with one field, so a change to one leaves the others out of the
// command.
void image_section(const ViewScope& scope, kit::Ui& ui, const PrintSettings& settings) {
    const auto& image = settings.image;
    if (const auto b = check(ui, "printZoomFill", "Zoom to Fill Frame", image.zoom_to_fill))
        set_print(scope, {{"image", {{"zoomToFill", *b}}}});
    if (const auto b = check(ui, "printRotateFit", "Rotate to Fit", image.rotate_to_fit))
        set_print(scope, {{"image", {{"rotateToFit", *b}}}});
    // The border's controls appear for the two package styles only. Width and colour can be edited
    // while the border is switched off.
    if (is_package(settings.layout.style)) {
        ui.horizontal([&](kit::Ui& line) {
            if (const auto b = check(line, "printBorder", "Photo Border", image.border_enabled))
                set_print(scope, {{"image", {{"borderEnabled", *b}}}});
            if (const auto v = length(line, "printBorderWidth", settings.guides.units, image.border_width, 0, 2))
                set_print(scope, {{"image", {{"borderWidth", *v}}}});
            if (const auto c = colour(line, "printBorderColor", image.border_color))
                set_print(scope, {{"image", {{"borderColor", *c}}}});
        });
    }
    ui.horizontal([&](kit::Ui& line) {
        if (const auto b = check(line, "printStroke", "Inner Stroke", image.stroke_enabled))
            set_print(scope, {{"image", {{"strokeEnabled", *b}}}});
        // In points whatever the guides' unit.
        auto width = static_cast<float>(image.stroke_width_pt);
        // Dragging 40 points adds 2 pt, and the field stops at 36 pt, half an inch. It skips
        // `length`, which would convert from inches, since this width is stored in points.
        if (drag_float(line, "drag:printStrokeWidth", width, 0.05f, 0, 36, "%.2f pt", STROKE_WIDTH_FIELD))
            set_print(scope, {{"image", {{"strokeWidthPt", static_cast<double>(width)}}}});
        if (const auto c = colour(line, "printStrokeColor", image.stroke_color))
            set_print(scope, {{"image", {{"strokeColor", *c}}}});
    });
}

// There is no default branch: a style without a case would draw no rows at all.
void layout_section(const ViewScope& scope, kit::Ui& ui, const theme::Tokens& tokens, state::PrintView& view,
                    const PrintSettings& settings) {
    switch (settings.layout.style) {
    case layout::Style::SingleImage:
        ui.label(i18n::tr("One photo fills each page inside the margins."), tokens.text_weak);
        break;
    case layout::Style::ContactSheet: contact_rows(scope, ui, settings); break;
    case layout::Style::PicturePackage:
    case layout::Style::CustomPackage: package_rows(scope, ui, tokens, view, settings); break;
    }
}

void guides_section(const ViewScope& scope, kit::Ui& ui, const PrintSettings& settings) {
    const layout::Guides& guides = settings.guides;
    if (const auto b = check(ui, "printRulers", "Show Rulers", guides.show_rulers))
        set_print(scope, {{"guides", {{"showRulers", *b}}}});
    row(ui, "Units", [&](kit::Ui& line) {
        // The unit names are both the button texts and the stored values, so they must not be
        // translated in this table.
        if (const auto u = choices(line, "printUnits", UNIT_NAMES, static_cast<std::size_t>(guides.units)))
            set_print(scope, {{"guides", {{"units", UNIT_NAMES[*u]}}}});
    });
    row(ui, "Snap", [&](kit::Ui& line) {
        if (const auto s = choices(line, "printSnap", SNAP_LABELS, static_cast<std::size_t>(guides.snap)))
            set_print(scope, {{"guides", {{"snap", SNAP_NAMES[*s]}}}});
    });
    row(ui, "Grid size", [&](kit::Ui& line) {
        // The lower limit of 0.05 inch keeps this field from sending a grid size of zero.
        if (const auto v = length(line, "printGridSize", guides.units, guides.grid_size, 0.05, 10))
            set_print(scope, {{"guides", {{"gridSize", *v}}}});
    });
    // Each entry belongs to the label at the same index in `GUIDE_LABELS`, and the loop below
    // counts the labels. A label added without an entry here would read past the end of this
    // array.
    const struct {
        std::string_view name, key;
        bool value;
    } shown[] = {{"printShowMargins", "showMargins", guides.show_margins},
                 {"printShowBleed", "showBleed", guides.show_bleed},
                 {"printShowGrid", "showPageGrid", guides.show_page_grid},
                 {"printShowCells", "showCells", guides.show_cells},
                 {"printShowDims", "showDimensions", guides.show_dimensions}};
    for (std::size_t i = 0; i < GUIDE_LABELS.size(); ++i)
        if (const auto b = check(ui, shown[i].name, GUIDE_LABELS[i], shown[i].value))
            set_print(scope, {{"guides", {{std::string(shown[i].key), *b}}}});
}

}  // namespace zorva::ui::panels::print_view::parts
