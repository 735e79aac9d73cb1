/*
 * Turns a fixed list of print commands into the specs that the engine registers. Each row holds
 * what differs between commands: name, label, help text, handler and accepted keys. specs() copies
 * the rows into CommandSpec values and fills in the fields that are the same for the whole group.
 * When a command runs, its handler is called with the session and the request's parameters. A new
 * command therefore needs a name and a handler in handlers.h and a row here.
 */
#include <iterator>

#include <nlohmann/json.hpp>

#include "handlers.h"
#include "zorva/engine/cmd/print/print.h"

namespace zorva::engine::cmd::print {
namespace {

// Listing the templates always succeeds.
Outcome listed_templates(Session& session, const nlohmann::json&) { return template_list(session); }

// One command as written in the table. The views point to string literals and constants that live
// as long as the program, so rows and specs can be copied freely.
struct PrintRow {
    std::string_view id, label, params;
    RunHandler run;
    // Comes last so that a row can leave it out, as print.reset and print.layout.clear do; it is
    // then default-initialised. print.set and print.exportPdf use Keys::any() because their
    // handlers check the names themselves, with messages of their own.
    Keys keys;
};

// Built at compile time, with fields matched by position. The help texts are raw strings that end
// only at the closing parenthesis followed by a tilde and a quote, so parentheses and quotes
// inside need no escaping. A change to a handler's parameters has to be made in both the help text
// and the key list: print.cell.stack, for example, names id and order in each.
constexpr PrintRow ROWS[] = {
    {GET, "Print Settings",
     R"~({ids?} → {settings: {layout, image, page, guides, job}, papers, pageWidth, pageHeight, printable, pageCount, cellsPerPage, gridCells?, overlaps}; lengths are inches)~",
     get, "id ids"},
    {SET, "Set Print Settings",
     R"~({layout?: {style: singleImage|contactSheet|picturePackage|customPackage, page: {paper, customWidth, customHeight, orientation: portrait|landscape, margins: {top,right,bottom,left}}, grid: {columns, rows, spacingX, spacingY, keepSquare}, spacing}, image?: {zoomToFill, rotateToFit, borderEnabled, borderWidth, borderColor: [r,g,b], strokeEnabled, strokeWidthPt, strokeColor}, page?: {background: [r,g,b], pageNumbers, pageInfo, cropMarks} (Page Options: single image and contact sheet only), guides?: {showRulers, units: in|cm|mm|pt, snap: off|cells|grid, gridSize, showMargins, showBleed, showPageGrid, showCells, showDimensions}, job?: {ppi: 72..720, color?: {profile: {kind: managed, space: srgb|adobeRgb} | {kind: icc, path}, intent: perceptual|relative, blackPointCompensation, brightness: -100..100, contrast: -100..100, sharpen: off|low|standard|high, media: matte|glossy, sixteenBit}}} — merges into the current print; cells and pages change with print.cell.* / print.layout.*; → print.get)~",
     set, Keys::any()},
    {RESET, "Reset Print Settings",
     R"~({} → print.get)~",
     reset},
    {CELL_ADD, "Add Print Cell",
     R"~({width, height, x?, y?, page?, photo?} inches; picture/custom package → {id, cell, pages}; the cell goes to the first free spot unless x and y are given)~",
     cell_add, "height page photo width x y"},
    {CELL_MOVE, "Move Print Cell",
     R"~({id, x, y, snap?: bool, threshold?: inches} → {id, rect}; snap uses the guides' snap mode)~",
     cell_move, "id snap threshold x y"},
    {CELL_RESIZE, "Resize Print Cell",
     R"~({id, width?, height?, x?, y?, snap?: bool, threshold?} → {id, rect})~",
     cell_resize, "height id snap threshold width x y"},
    {CELL_DELETE, "Delete Print Cell",
     R"~({id})~",
     cell_delete, "id"},
    {CELL_STACK, "Arrange Print Cell",
     R"~({id, order: toBack|backward|forward|toFront} → {order: cell ids back to front})~",
     cell_stack, "id order"},
    {CELL_PHOTO, "Set Print Cell Photo",
     R"~({id, photo: photo id | null} (custom package: the photo printed in the cell))~",
     cell_photo, "id photo"},
    {CELL_PAGE, "Move Print Cell to Page",
     R"~({id, page: zero-based})~",
     cell_page, "id page"},
    {AUTO_LAYOUT, "Auto Layout",
     R"~({} — packs the package's cells onto as few pages as possible → {pages, cells})~",
     auto_layout},
    {NEW_PAGE, "New Print Page",
     R"~({} → {page, pages})~",
     new_page},
    {CLEAR, "Clear Print Layout",
     R"~({} — removes every cell and extra page)~",
     clear},
    {EXPORT_PDF, "Print to PDF",
     R"~({path, ids?: photo ids (default selection)} → {path, pages, photos, bytes}; prints the current print.get settings; replaces an existing output, never an original)~",
     export_pdf, Keys::any()},
    {TEMPLATE_LIST, "Print Templates",
     R"~({} → {templates: [{name, style, settings}]})~",
     listed_templates},
    {TEMPLATE_SAVE, "Save Print Template",
     R"~({name} — saves the layout, image settings, page and job (not the cells' photos or the guides); an existing name (any case) is replaced → print.template.list)~",
     template_save, "name"},
    {TEMPLATE_APPLY, "Apply Print Template",
     R"~({name} → print.get)~",
     template_apply, "name"},
    {TEMPLATE_DELETE, "Delete Print Template",
     R"~({name} → print.template.list)~",
     template_delete, "name"},
};

}  // namespace

// Returns the specs in table order, in a new vector owned by the caller.
std::vector<CommandSpec> specs() {
    std::vector<CommandSpec> out;
    out.reserve(std::size(ROWS));
    // The empty first and fourth fields, the `always` availability and the two false flags apply
    // to every print command. A command that needs another value for one of them would need a
    // further field in PrintRow.
    for (const PrintRow& row : ROWS)
        out.push_back(CommandSpec{std::nullopt, row.id, row.label, {}, row.params, always, row.run, false, false, row.keys});
    return out;
}

}  // namespace zorva::engine::cmd::print
