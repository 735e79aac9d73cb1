// The print settings column over the application's frames, one row per control: where it is
// shown by style, what it shows, and what a click or a drag sends (nothing for the choice
// that is already current).

#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <array>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fixtures/print_frames.h"
#include "zorva/engine/session.h"
#include "zorva/json/value_dump.h"
#include "zorva/print/template.h"
#include "zorva/ui/state/runtime.h"

namespace zorva::ui {
namespace {

using nlohmann::json;
namespace layout = print::layout;
namespace pc = print::print_color;
using testing_support::PrintDialogFrames;
using Style = layout::Style;
using Settings = print::template_::PrintSettings;

// Drives the column's controls through dialog frames and compares what they show with the commands
// they send. One test builds the dialog once per style and looks up a table of ids; the other
// passes its table to run_case, which builds a new dialog for each row, so no row sees settings
// that another has changed. Within a case the setup writes the session, then the control's state
// is read, then the act runs and the commands it caused are compared. The order of STYLES matters:
// its index picks the column of the visibility table.
constexpr std::array<Style, 4> STYLES{Style::SingleImage, Style::ContactSheet, Style::PicturePackage,
                                      Style::CustomPackage};

// Saves the settings as they stand at the call, so a change meant for the template has to come
// first. Each call appends, and that order gives the number in the row's ids: the first template
// is button:printTemplateApply-0, the second button:printTemplateApply-1.
void save_template(ZorvaApp& app, std::string name) {
    auto made = print::template_::PrintTemplate::create(name, app.session().print_settings);
    // A failed ASSERT returns from this helper only, and the calling setup carries on without the
    // template. It also keeps the value from being moved out when there is none.
    ASSERT_TRUE(made) << made.error();
    app.session().library.prefs.print_templates.push_back(std::move(*made));
}

// Numbers equal within `tolerance`, everything else exactly.
bool near(const json& a, const json& b, double tolerance = 1e-9) {
    // Has to come before the type check: the JSON library gives 720 and 720.0 different types, so
    // an integer sent where the table says 720.0 would otherwise count as a difference.
    if (a.is_number() && b.is_number()) return std::abs(a.get<double>() - b.get<double>()) <= tolerance;
    // Equal sizes make the one-way walk over the keys enough: with as many keys on both sides and
    // each key of `a` found in `b`, `b` can hold no extra one. {"columns": 5, "rows": 4} therefore
    // fails against {"rows": 4}.
    if (a.type() != b.type() || a.size() != b.size()) return false;
    if (a.is_object()) {
        // A key is read from `b` only once it is known to be there, so a missing one gives false
        // and not an exception.
        for (auto it = a.begin(); it != a.end(); ++it)
            if (!b.contains(it.key()) || !near(it.value(), b.at(it.key()), tolerance)) return false;
        return true;
    }
    if (a.is_array()) {
        // The position counts here, as it must for colour channels: {0, 0, 1} does not match {1,
        // 0, 0}. The size check above keeps b[i] in range.
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!near(a[i], b[i], tolerance)) return false;
        return true;
    }
    // Strings, booleans and null end up here, without any tolerance: "A4" and "a4" differ.
    return a == b;
}

// Every registered control of the column, and the styles it shows in (Single, Contact,
// Package, Custom), with a custom paper and one saved template.
TEST(PrintSettingsPanel, ControlsShowByStyle) {
    // The four flags follow the order of STYLES. SHEETS means the single image as well as the
    // contact sheet. PACKAGES and PACKAGE differ in the custom package alone, which has no
    // automatic layout button.
    constexpr std::array<bool, 4> ALL{true, true, true, true}, SHEETS{true, true, false, false},
        CONTACT{false, true, false, false}, PACKAGES{false, false, true, true}, PACKAGE{false, false, true, false};
    // Some numbered families are sampled by two of their ids: printStyle-0 and printStyle-3 stand
    // for all four style buttons.
    const struct {
        std::string_view id;
        std::array<bool, 4> shown;
    } controls[] = {
        {"field:printTemplateName", ALL},    {"button:printSaveTemplate", ALL},
        {"button:printTemplateDelete-0", ALL}, {"button:printTemplateApply-0", ALL},
        {"button:printStyle-0", ALL},        {"button:printStyle-3", ALL},
        {"check:printZoomFill", ALL},        {"check:printRotateFit", ALL},
        {"check:printBorder", PACKAGES},     {"drag:printBorderWidth", PACKAGES},
        {"color:printBorderColor", PACKAGES}, {"check:printStroke", ALL},
        {"drag:printStrokeWidth", ALL},      {"color:printStrokeColor", ALL},
        {"drag:printColumns", CONTACT},      {"drag:printRows", CONTACT},
        {"drag:printSpacingX", CONTACT},     {"drag:printSpacingY", CONTACT},
        {"check:printKeepSquare", CONTACT},  {"button:printAddCell-0", PACKAGES},
        {"button:printAddCell-7", PACKAGES}, {"drag:printNewCellW", PACKAGES},
        {"drag:printNewCellH", PACKAGES},    {"button:printAddCustom", PACKAGES},
        {"button:printAutoLayout", PACKAGE}, {"button:printNewPage", PACKAGES},
        {"button:printClear", PACKAGES},     {"drag:printGap", PACKAGES},
        {"check:printRulers", ALL},          {"button:printUnits-0", ALL},
        {"button:printUnits-3", ALL},        {"button:printSnap-0", ALL},
        {"button:printSnap-2", ALL},         {"drag:printGridSize", ALL},
        {"check:printShowMargins", ALL},     {"check:printShowBleed", ALL},
        {"check:printShowGrid", ALL},        {"check:printShowCells", ALL},
        {"check:printShowDims", ALL},        {"combo:printPaper", ALL},
        {"drag:printCustomW", ALL},          {"drag:printCustomH", ALL},
        {"button:printOrientation-0", ALL},  {"button:printOrientation-1", ALL},
        {"drag:printMarginLeft", ALL},       {"drag:printMarginRight", ALL},
        {"drag:printMarginTop", ALL},        {"drag:printMarginBottom", ALL},
        {"color:printBackground", ALL},      {"check:printPageNumbers", SHEETS},
        {"check:printPageInfo", SHEETS},     {"check:printCropMarks", SHEETS},
        {"drag:printPpi", ALL},              {"combo:printProfile", ALL},
        {"button:printIntent-0", ALL},       {"button:printIntent-1", ALL},
        {"check:printBpc", ALL},             {"drag:printBrightness", ALL},
        {"drag:printContrast", ALL},         {"button:printSharpen-0", ALL},
        {"button:printSharpen-3", ALL},      {"button:printMedia-0", ALL},
        {"button:printMedia-1", ALL},        {"check:print16bit", ALL},
    };
    for (std::size_t s = 0; s < STYLES.size(); ++s) {
        SCOPED_TRACE(s);
        // The custom paper and the saved template are there for the rows that depend on them.
        // Without them printCustomW, printCustomH and the two template buttons would be missing,
        // and their ALL entries would fail.
        PrintDialogFrames f([&](ZorvaApp& app) {
            app.session().print_settings.layout.style = STYLES[s];
            app.session().print_settings.layout.page.paper = "custom";
            save_template(app, "Sheet");
        });
        // Tests both directions: a control that shows up in a style marked false fails just like
        // one that is missing. EXPECT lets the remaining ids be checked after a mismatch, and the
        // id is printed to tell them apart.
        for (const auto& c : controls) EXPECT_EQ(f.find(c.id) != nullptr, c.shown[s]) << c.id;
        // The section notes that only some styles have.
        const auto label = [&](std::string_view text) {
            // The notes are looked for by their whole label and not by id, so a change to the
            // wording, even to the full stop, makes the checks below fail.
            for (const auto& w : f.app.kit().widgets())
                if (w.label == text) return true;
            return false;
        };
        // `s` is the index into STYLES: 0 is the single image, below 2 adds the contact sheet, and
        // 2 and 3 are the two packages. A reordering of STYLES would have to be carried over to
        // these three lines.
        EXPECT_EQ(label("One photo fills each page inside the margins."), s == 0);
        EXPECT_EQ(label("Page Options"), s < 2);
        EXPECT_EQ(label("Add a cell"), s >= 2);
    }
}

// Nudge: three one-point moves, the last one past the toolkit's drag threshold.
enum class Act { Click, DragRight, DragLeft, Nudge, PickBlack, Choose };

// One row of the table, filled by position, so a new field belongs at the end with a default, as
// `enabled` has. An empty pair of braces for `shows` or `selected` means that run_case doesn't
// check it; for `command` it means that the act must send nothing.
struct ControlCase {
    const char* name;
    std::string id;
    Style style;
    // Runs after the style is set. It has to be callable, since run_case calls it without a test
    // and an empty std::function throws; rows that need no change pass no_setup.
    std::function<void(ZorvaApp&)> setup;
    // Compared as text, with the unit and the decimals, so "0.25 in" also fixes how the number is
    // written.
    std::optional<std::string> shows;  // the value a drag, colour or drop-down shows
    // The state before the act: zoom_fill expects false here and then sends true.
    std::optional<bool> selected;      // a check box's or button's state
    Act act;
    // Used by Act::Choose alone; the other acts leave it empty.
    std::string item;  // the drop-down's entry chosen
    std::optional<std::string> command;  // none: nothing is sent
    // Compared with the last change sent, and not looked at when `command` is empty.
    json params;
    // Checked for every row, so a control that is greyed by surprise fails even where the row says
    // nothing about it.
    bool enabled = true;
};

// Fills the setup of rows that test the default settings, whose expected values, such as 3 columns
// and 4 rows, are therefore the defaults themselves.
void no_setup(ZorvaApp&) {}

// The colour picker's square, in the popup the button opened.
std::optional<kit::Pos2> picker_square() {
    // Dear ImGui's internal context is read because its public interface doesn't tell where an
    // open popup lies.
    const ImGuiContext& g = *GImGui;
    // An entry has no window until the popup has been begun in a frame, so such entries are
    // skipped. The point taken lies 30 in from the popup's top left corner, past its edge and on
    // the square.
    for (const ImGuiPopupData& popup : g.OpenPopupStack)
        if (popup.Window) return kit::Pos2{popup.Window->Pos.x + 30, popup.Window->Pos.y + 30};
    return std::nullopt;
}

// An ASSERT in here ends this case only; the loop in the test goes on with the next row.
void run_case(const ControlCase& c) {
    // The style comes first because it decides which controls exist; the row's own setup then has
    // the last word.
    PrintDialogFrames f([&](ZorvaApp& app) {
        app.session().print_settings.layout.style = c.style;
        c.setup(app);
    });
    // Reported before the control is scrolled to, so an id that the style doesn't have fails under
    // its own name.
    ASSERT_TRUE(f.find(c.id)) << c.id;
    f.reveal(c.id);
    // Read again after the reveal, which may have moved the control. The checks that follow have
    // to come before the act, as a click can change the value and the state they compare.
    const kit::WidgetInfo* shown = f.shown(c.id);
    ASSERT_TRUE(shown) << c.id;
    // Both sides are optional, so a control that has no value at all fails where the row expects
    // one.
    if (c.shows) EXPECT_EQ(shown->value, c.shows);
    if (c.selected) EXPECT_EQ(shown->selected, *c.selected);
    EXPECT_EQ(shown->enabled, c.enabled);
    // Drops whatever building the dialog and revealing the control may have sent. Without this,
    // the rows that expect no command could fail for something the act didn't do.
    f.sent.clear();
    switch (c.act) {
    case Act::Click: f.click(c.id); break;
    // Far enough to reach the end of a range from its starting value, so the rows expect limits
    // and needn't know the speed of each drag: 240 ppi ends at 720, 3 columns at 20.
    case Act::DragRight: f.drag(c.id, 1200); break;
    case Act::DragLeft: f.drag(c.id, -1200); break;
    // Three points in three steps, for a value inside the range: 3 rows become 4, where the long
    // drags would only show the limits.
    case Act::Nudge: f.drag(c.id, 3, 0, 3); break;
    case Act::Choose:
        f.click(c.id);
        // The entry is looked up after the click on the drop-down, as it belongs to the open list.
        ASSERT_TRUE(f.find(c.item)) << c.item;
        f.click(c.item);
        break;
    case Act::PickBlack: {
        f.click(c.id);
        // One more frame for the popup to begin its window; picker_square skips a popup that has
        // none.
        f.frame();
        const auto square = picker_square();
        ASSERT_TRUE(square) << "no colour picker opened";
        // Down and to the left leads to the corner of the square where brightness is zero, which
        // is black for any hue. Both the white border (#ffffff) and the red stroke (#c81e1e) thus
        // end at {0, 0, 0}.
        f.drag_at(*square, -1000, 1000);
        break;
    }
    }
    const auto changes = f.print_changes();
    // A row without a command accepts no print change of any kind, and prints those it finds.
    if (!c.command) {
        EXPECT_TRUE(changes.empty()) << zorva::json::dump_text(json(changes));
        return;
    }
    // Must stop the case here, as back() below is undefined for an empty list.
    ASSERT_FALSE(changes.empty());
    // A drag can send a change in each frame it moves. All of them have to be the same command,
    // but only the last one, where the drag ended, has its parameters compared.
    for (const auto& [id, params] : changes) EXPECT_EQ(id, *c.command);
    EXPECT_TRUE(near(changes.back().second, c.params)) << zorva::json::dump_text(changes.back().second) << " vs " << zorva::json::dump_text(c.params);
}

// The rows are independent, so one can be added or moved without touching the others.
TEST(PrintSettingsPanel, ControlsShowAndSend) {
    // The key is captured by value because the returned function outlives this call. It goes into
    // the settings as written, so a row can store "A4" in capitals or the unlisted "9x12";
    // choosing a4 over a stored "A4" still sends "a4".
    const auto paper = [](std::string key) {
        return [key](ZorvaApp& app) { app.session().print_settings.layout.page.paper = key; };
    };
    // Room for 10-inch margins.
    const auto large_page = [](ZorvaApp& app) {
        auto& page = app.session().print_settings.layout.page;
        page.paper = "custom";
        // A left margin of 10 doesn't fit across a sheet 8.5 inches wide. On 30 inches it leaves
        // 19.75 beside the right margin of 0.25.
        page.custom_width = 30;
        page.custom_height = 30;
    };
    // Puts the name into the view state instead of typing it. The spaces matter: "  Sheet  " is
    // sent untrimmed, while a name of nothing but spaces sends nothing.
    const auto named = [](std::string text) {
        return [text](ZorvaApp& app) { app.state().runtime.print_view.template_name = text; };
    };
    // Two templates, so that the number of a button can be told from a fixed choice: Apply-1 must
    // send "Wide" and Delete-0 "Sheet".
    const auto with_templates = [](ZorvaApp& app) {
        save_template(app, "Sheet");
        save_template(app, "Wide");
    };
    // Turns a change of the colour settings alone into a setup for the whole application; the
    // wrapper below does the same for the guides.
    const auto colour_of = [](auto change) { return [change](ZorvaApp& app) { change(app.session().print_settings.job.color); }; };
    const auto guides_of = [](auto change) { return [change](ZorvaApp& app) { change(app.session().print_settings.guides); }; };
    const json set_style = {{"layout", {{"style", "contactSheet"}}}};
    // The parameters are patches that hold just the path to the changed key, and near() refuses a
    // further key. The grid is the exception: columns and rows travel together whichever of them
    // was dragged. In the braces, pairs that start with a string become an object, and {0, 0, 0}
    // becomes an array.
    const ControlCase cases[] = {
        // Templates and style.
        {"save_as_typed", "button:printSaveTemplate", Style::SingleImage, named("  Sheet  "), {}, {}, Act::Click, {},
         "print.template.save", {{"name", "  Sheet  "}}},
        {"save_blank", "button:printSaveTemplate", Style::SingleImage, named("   "), {}, {}, Act::Click, {}, {}, {}},
        {"apply_second", "button:printTemplateApply-1", Style::SingleImage, with_templates, {}, {}, Act::Click, {},
         "print.template.apply", {{"name", "Wide"}}},
        {"delete_first", "button:printTemplateDelete-0", Style::SingleImage, with_templates, {}, {}, Act::Click, {},
         "print.template.delete", {{"name", "Sheet"}}},
        {"style_other", "button:printStyle-1", Style::SingleImage, no_setup, {}, false, Act::Click, {}, "print.set",
         set_style},
        {"style_current", "button:printStyle-0", Style::SingleImage, no_setup, {}, true, Act::Click, {}, {}, {}},
        // Image settings.
        {"zoom_fill", "check:printZoomFill", Style::SingleImage, no_setup, {}, false, Act::Click, {}, "print.set",
         {{"image", {{"zoomToFill", true}}}}},
        {"rotate_fit", "check:printRotateFit", Style::ContactSheet, no_setup, {}, false, Act::Click, {}, "print.set",
         {{"image", {{"rotateToFit", true}}}}},
        {"border", "check:printBorder", Style::PicturePackage, no_setup, {}, false, Act::Click, {}, "print.set",
         {{"image", {{"borderEnabled", true}}}}},
        {"border_width_while_off", "drag:printBorderWidth", Style::CustomPackage, no_setup, "0.25 in", {},
         Act::DragRight, {}, "print.set", {{"image", {{"borderWidth", 2.0}}}}},
        {"border_colour", "color:printBorderColor", Style::PicturePackage, no_setup, "#ffffff", {}, Act::PickBlack, {},
         "print.set", {{"image", {{"borderColor", {0, 0, 0}}}}}},
        {"stroke", "check:printStroke", Style::SingleImage, no_setup, {}, false, Act::Click, {}, "print.set",
         {{"image", {{"strokeEnabled", true}}}}},
        {"stroke_width", "drag:printStrokeWidth", Style::SingleImage, no_setup, "1.00 pt", {}, Act::DragRight, {},
         "print.set", {{"image", {{"strokeWidthPt", 36.0}}}}},
        {"stroke_colour", "color:printStrokeColor", Style::SingleImage,
         [](ZorvaApp& app) { app.session().print_settings.image.stroke_color = {200, 30, 30}; }, "#c81e1e", {},
         Act::PickBlack, {}, "print.set", {{"image", {{"strokeColor", {0, 0, 0}}}}}},
        // Layout of a contact sheet.
        {"columns", "drag:printColumns", Style::ContactSheet, no_setup, "3 cols", {}, Act::DragRight, {}, "print.set",
         {{"layout", {{"grid", {{"columns", 20}, {"rows", 4}}}}}}},
        {"rows_to_one", "drag:printRows", Style::ContactSheet, no_setup, "4 rows", {}, Act::DragLeft, {}, "print.set",
         {{"layout", {{"grid", {{"columns", 3}, {"rows", 1}}}}}}},
        {"rows_alone_send_the_columns_too", "drag:printRows", Style::ContactSheet,
         [](ZorvaApp& app) {
             // Five is not the default of 3, so the columns sent along with the new row count must
             // come from the settings. The nudge then takes the rows from 3 to 4.
             app.session().print_settings.layout.grid.columns = 5;
             app.session().print_settings.layout.grid.rows = 3;
         },
         "3 rows", {}, Act::Nudge, {}, "print.set", {{"layout", {{"grid", {{"columns", 5}, {"rows", 4}}}}}}},
        {"columns_at_twenty", "drag:printColumns", Style::ContactSheet,
         [](ZorvaApp& app) { app.session().print_settings.layout.grid.columns = 20; }, "20 cols", {}, Act::DragRight, {},
         {}, {}},
        {"spacing_x", "drag:printSpacingX", Style::ContactSheet, no_setup, "0.10 in", {}, Act::DragRight, {},
         "print.set", {{"layout", {{"grid", {{"spacingX", 2.0}}}}}}},
        {"spacing_y", "drag:printSpacingY", Style::ContactSheet, no_setup, "0.10 in", {}, Act::DragLeft, {},
         "print.set", {{"layout", {{"grid", {{"spacingY", 0.0}}}}}}},
        {"keep_square", "check:printKeepSquare", Style::ContactSheet, no_setup, {}, false, Act::Click, {}, "print.set",
         {{"layout", {{"grid", {{"keepSquare", true}}}}}}},
        // Package cells and pages.
        {"preset_4x6", "button:printAddCell-4", Style::PicturePackage, no_setup, {}, {}, Act::Click, {},
         "print.cell.add", {{"width", 4.0}, {"height", 6.0}}},
        {"preset_2_5x3_5", "button:printAddCell-1", Style::CustomPackage, no_setup, {}, {}, Act::Click, {},
         "print.cell.add", {{"width", 2.5}, {"height", 3.5}}},
        {"new_cell_width", "drag:printNewCellW", Style::PicturePackage, no_setup, "3.00 in", {}, Act::DragLeft, {}, {},
         {}},
        {"add_custom", "button:printAddCustom", Style::CustomPackage, no_setup, {}, {}, Act::Click, {},
         "print.cell.add", {{"width", 3.0}, {"height", 2.0}}},
        {"auto_layout", "button:printAutoLayout", Style::PicturePackage, no_setup, {}, {}, Act::Click, {},
         "print.layout.autoLayout", json::object()},
        {"new_page", "button:printNewPage", Style::CustomPackage, no_setup, {}, {}, Act::Click, {},
         "print.layout.newPage", json::object()},
        {"clear", "button:printClear", Style::PicturePackage, no_setup, {}, {}, Act::Click, {}, "print.layout.clear",
         json::object()},
        {"gap", "drag:printGap", Style::PicturePackage, no_setup, "0.10 in", {}, Act::DragRight, {}, "print.set",
         {{"layout", {{"spacing", 2.0}}}}},
        // Rulers, grid and guides.
        {"rulers", "check:printRulers", Style::SingleImage, no_setup, {}, true, Act::Click, {}, "print.set",
         {{"guides", {{"showRulers", false}}}}},
        {"unit_mm", "button:printUnits-2", Style::SingleImage, no_setup, {}, false, Act::Click, {}, "print.set",
         {{"guides", {{"units", "mm"}}}}},
        {"unit_current", "button:printUnits-2", Style::SingleImage,
         guides_of([](layout::Guides& g) { g.units = layout::Unit::Mm; }), {}, true, Act::Click, {}, {}, {}},
        {"snap_grid", "button:printSnap-2", Style::PicturePackage, no_setup, {}, false, Act::Click, {}, "print.set",
         {{"guides", {{"snap", "grid"}}}}},
        {"snap_current", "button:printSnap-1", Style::SingleImage, no_setup, {}, true, Act::Click, {}, {}, {}},
        {"grid_size", "drag:printGridSize", Style::SingleImage, no_setup, "0.25 in", {}, Act::DragRight, {},
         "print.set", {{"guides", {{"gridSize", 10.0}}}}},
        {"margins", "check:printShowMargins", Style::SingleImage, no_setup, {}, true, Act::Click, {}, "print.set",
         {{"guides", {{"showMargins", false}}}}},
        {"bleed", "check:printShowBleed", Style::ContactSheet, no_setup, {}, false, Act::Click, {}, "print.set",
         {{"guides", {{"showBleed", true}}}}},
        {"page_grid", "check:printShowGrid", Style::PicturePackage, no_setup, {}, false, Act::Click, {}, "print.set",
         {{"guides", {{"showPageGrid", true}}}}},
        {"cells", "check:printShowCells", Style::CustomPackage, no_setup, {}, true, Act::Click, {}, "print.set",
         {{"guides", {{"showCells", false}}}}},
        {"dimensions", "check:printShowDims", Style::SingleImage, no_setup, {}, false, Act::Click, {}, "print.set",
         {{"guides", {{"showDimensions", true}}}}},
        // Page setup.
        {"paper", "combo:printPaper", Style::SingleImage, no_setup, "Letter", {}, Act::Choose, "item:printPaper-a4",
         "print.set", {{"layout", {{"page", {{"paper", "a4"}}}}}}},
        {"paper_current", "combo:printPaper", Style::SingleImage, paper("A4"), "A4", {}, Act::Choose,
         "item:printPaper-a4", "print.set", {{"layout", {{"page", {{"paper", "a4"}}}}}}},
        {"paper_unlisted", "combo:printPaper", Style::SingleImage, paper("9x12"), "9 \u00d7 12 in", {}, Act::Choose,
         "item:printPaper-custom", "print.set", {{"layout", {{"page", {{"paper", "custom"}}}}}}},
        {"custom_width", "drag:printCustomW", Style::SingleImage, paper("Custom"), "8.50 in", {}, Act::DragLeft, {},
         "print.set", {{"layout", {{"page", {{"customWidth", 1.0}}}}}}},
        {"custom_height", "drag:printCustomH", Style::SingleImage, paper("custom"), "11.00 in", {}, Act::DragLeft, {},
         "print.set", {{"layout", {{"page", {{"customHeight", 1.0}}}}}}},
        {"landscape", "button:printOrientation-1", Style::SingleImage, no_setup, {}, false, Act::Click, {}, "print.set",
         {{"layout", {{"page", {{"orientation", "landscape"}}}}}}},
        {"portrait_current", "button:printOrientation-0", Style::SingleImage, no_setup, {}, true, Act::Click, {}, {},
         {}},
        {"margin_left", "drag:printMarginLeft", Style::SingleImage, large_page, "0.25 in", {}, Act::DragRight, {},
         "print.set", {{"layout", {{"page", {{"margins", {{"left", 10.0}}}}}}}}},
        {"margin_right", "drag:printMarginRight", Style::ContactSheet, no_setup, "0.25 in", {}, Act::DragLeft, {},
         "print.set", {{"layout", {{"page", {{"margins", {{"right", 0.0}}}}}}}}},
        {"margin_top", "drag:printMarginTop", Style::PicturePackage, large_page, "0.25 in", {}, Act::DragRight, {},
         "print.set", {{"layout", {{"page", {{"margins", {{"top", 10.0}}}}}}}}},
        {"margin_bottom", "drag:printMarginBottom", Style::CustomPackage, no_setup, "0.25 in", {}, Act::DragLeft, {},
         "print.set", {{"layout", {{"page", {{"margins", {{"bottom", 0.0}}}}}}}}},
        // Page and its options.
        {"background", "color:printBackground", Style::SingleImage, no_setup, "#ffffff", {}, Act::PickBlack, {},
         "print.set", {{"page", {{"background", {0, 0, 0}}}}}},
        {"page_numbers", "check:printPageNumbers", Style::SingleImage, no_setup, {}, false, Act::Click, {}, "print.set",
         {{"page", {{"pageNumbers", true}}}}},
        {"page_info", "check:printPageInfo", Style::ContactSheet, no_setup, {}, false, Act::Click, {}, "print.set",
         {{"page", {{"pageInfo", true}}}}},
        {"crop_marks", "check:printCropMarks", Style::SingleImage, no_setup, {}, false, Act::Click, {}, "print.set",
         {{"page", {{"cropMarks", true}}}}},
        // The print job.
        {"ppi", "drag:printPpi", Style::SingleImage, no_setup, "240 ppi", {}, Act::DragRight, {}, "print.set",
         {{"job", {{"ppi", 720.0}}}}},
        {"profile", "combo:printProfile", Style::SingleImage, no_setup, "Managed by Printer (sRGB)", {}, Act::Choose,
         "item:printProfile-adobeRgb", "print.set",
         {{"job", {{"color", {{"profile", {{"kind", "managed"}, {"space", "adobeRgb"}}}}}}}}},
        {"profile_current", "combo:printProfile", Style::SingleImage, no_setup, "Managed by Printer (sRGB)", {},
         Act::Choose, "item:printProfile-srgb", {}, {}},
        {"intent", "button:printIntent-1", Style::SingleImage, no_setup, {}, false, Act::Click, {}, "print.set",
         {{"job", {{"color", {{"intent", "relative"}}}}}}},
        {"intent_current", "button:printIntent-0", Style::SingleImage, no_setup, {}, true, Act::Click, {}, {}, {}},
        {"bpc_relative", "check:printBpc", Style::SingleImage,
         colour_of([](pc::PrintColorSettings& c) { c.intent = pc::PrintIntent::Relative; }), {}, true, Act::Click, {},
         "print.set", {{"job", {{"color", {{"blackPointCompensation", false}}}}}}},
        {"bpc_perceptual_greyed", "check:printBpc", Style::SingleImage, no_setup, {}, true, Act::Click, {}, {}, {},
         false},
        {"brightness", "drag:printBrightness", Style::SingleImage, no_setup, "0", {}, Act::DragRight, {}, "print.set",
         {{"job", {{"color", {{"brightness", 100.0}}}}}}},
        {"contrast", "drag:printContrast", Style::SingleImage, no_setup, "0", {}, Act::DragLeft, {}, "print.set",
         {{"job", {{"color", {{"contrast", -100.0}}}}}}},
        {"sharpen_off", "button:printSharpen-0", Style::SingleImage, no_setup, {}, false, Act::Click, {}, "print.set",
         {{"job", {{"color", {{"sharpen", "off"}}}}}}},
        {"sharpen_current", "button:printSharpen-2", Style::SingleImage, no_setup, {}, true, Act::Click, {}, {}, {}},
        {"media_matte", "button:printMedia-0", Style::SingleImage, no_setup, {}, false, Act::Click, {}, "print.set",
         {{"job", {{"color", {{"media", "matte"}}}}}}},
        {"media_current", "button:printMedia-1", Style::SingleImage, no_setup, {}, true, Act::Click, {}, {}, {}},
        {"media_greyed_without_sharpening", "button:printMedia-0", Style::SingleImage,
         colour_of([](pc::PrintColorSettings& c) {
             // Without sharpening the media buttons are greyed, which the row expects through its
             // last field, `enabled` being false.
             c.sharpen = pc::PrintSharpen::Off;
             // Matte is not the default, so a selected printMedia-0 shows that the greyed buttons
             // still display the stored choice.
             c.media = pc::PrintMedia::Matte;
         }),
         {}, true, Act::Click, {}, {}, {}, false},
        {"sixteen_bit", "check:print16bit", Style::SingleImage, no_setup, {}, true, Act::Click, {}, "print.set",
         {{"job", {{"color", {{"sixteenBit", false}}}}}}},
    };
    for (const auto& c : cases) {
        // Names the row in each failure below it; the checks themselves all sit in run_case and
        // would otherwise report the same place for every row.
        SCOPED_TRACE(c.name);
        run_case(c);
    }
}

}  // namespace
}  // namespace zorva::ui
