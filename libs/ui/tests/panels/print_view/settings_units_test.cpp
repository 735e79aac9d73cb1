// Lengths in the guides' unit (shown converted, sent in inches, ranges the same physical
// lengths), the view state the column writes (new-cell size, shown page, selection), the
// texts of numbers, papers, profiles and the photo count in every language.

#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fixtures/print_frames.h"
#include "zorva/engine/session.h"
#include "zorva/print/print_color.h"
#include "zorva/print/template.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/panels/print_view/settings.h"
#include "zorva/ui/state/runtime.h"
#include "fixtures/engine_answers.h"

namespace zorva::ui {
namespace {

using nlohmann::json;
namespace layout = print::layout;
namespace pc = print::print_color;
namespace pv = panels::print_view;
using testing_support::PrintDialogFrames;
using Unit = layout::Unit;

// Checks that lengths are kept and sent in inches whatever unit they are shown in, that the
// buttons leave the right page, selection and new-cell size behind, and that the text helpers word
// things correctly. The unit tests all start from in_unit, which sets the unit and then lets
// `more` adjust the settings, so `more` has the last word. They read a control's text, drag or
// click it and compare the last print.set. The view tests look at runtime.print_view as well as at
// the commands, and most of the text tests call the panel's functions without any dialog.
PrintDialogFrames in_unit(Unit unit, const std::function<void(print::template_::PrintSettings&)>& more = {}) {
    return PrintDialogFrames([&](ZorvaApp& app) {
        app.session().print_settings.guides.units = unit;
        // `more` is empty by default, and calling an empty std::function throws.
        if (more) more(app.session().print_settings);
    });
}

// A control that isn't shown and one that has no value both give nullopt, which equals no text, so
// the comparisons fail for either without a null pointer being followed.
std::optional<std::string> shown_value(const PrintDialogFrames& f, std::string_view id) {
    const kit::WidgetInfo* w = f.shown(id);
    return w ? w->value : std::nullopt;
}

// Half an inch is 0.5 × 2.54 = 1.27 cm, 12.7 mm or 0.5 × 72 = 36 pt; the limit of 10 inches is
// 25.4 cm, 254 mm or 720 pt. The texts also fix the decimals: two for inches and centimetres, one
// for millimetres, none for points.
TEST(PrintSettingsUnits, AHalfInchMarginInEachUnit) {
    const struct {
        Unit unit;
        const char* shows;
        const char* at_end;
    } cases[] = {{Unit::In, "0.50 in", "10.00 in"},
                 {Unit::Cm, "1.27 cm", "25.40 cm"},
                 {Unit::Mm, "12.7 mm", "254.0 mm"},
                 {Unit::Pt, "36 pt", "720 pt"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shows);
        // A page wide enough for a 10-inch margin.
        auto f = in_unit(c.unit, [](auto& s) {
            s.layout.page.paper = "custom";
            s.layout.page.custom_width = 30;
            s.layout.page.margins.left = 0.5;
        });
        EXPECT_EQ(shown_value(f, "drag:printMarginLeft"), c.shows);
        // Well past the limit: at 0.254 mm a point, 1500 points are 381 mm, and the range ends at
        // 254.
        f.drag("drag:printMarginLeft", 1500);
        const auto sent = f.sent_of("print.set");
        ASSERT_FALSE(sent.empty());
        // An exact comparison, without tolerance: the limit converted to the unit and back has to
        // be 10.0 again in all four units.
        EXPECT_EQ(sent.back().second, json({{"layout", {{"page", {{"margins", {{"left", 10.0}}}}}}}}));
        EXPECT_EQ(shown_value(f, "drag:printMarginLeft"), c.at_end);
    }
}

// Tests a value inside the range, where rounding shows; a drag to the limit would end on a round
// number anyway.
TEST(PrintSettingsUnits, AMarginDraggedInMillimetresIsSentInInches) {
    auto f = in_unit(Unit::Mm, [](auto& s) { s.layout.page.margins.top = 0.5; });
    // 0.254 mm a point: 50 points are 12.7 mm, half an inch.
    f.drag("drag:printMarginTop", 50);
    const auto sent = f.sent_of("print.set");
    ASSERT_FALSE(sent.empty());
    const double top = sent.back().second["layout"]["page"]["margins"]["top"].get<double>();
    // The full 50 points would give 0.5 + 0.5 = 1.0 inch. The lower bound leaves room for 10
    // points, 0.1 inch, that pass before the drag takes hold.
    EXPECT_GT(top, 0.9);
    EXPECT_LE(top, 1.0);
    // Sent as shown, in tenths of a millimetre, not as a float's neighbour.
    const double tenths = top * 254;
    EXPECT_NEAR(tenths, std::round(tenths), 1e-9);
}

// The lower limit is one physical length and not the number 1 in each unit: a limit left
// unconverted would let the width shrink to 1 mm.
TEST(PrintSettingsUnits, CustomWidthStopsAtOneInchInEveryUnit) {
    const struct {
        Unit unit;
        const char* stops;
    } cases[] = {{Unit::In, "1.00 in"}, {Unit::Cm, "2.54 cm"}, {Unit::Mm, "25.4 mm"}, {Unit::Pt, "72 pt"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stops);
        auto f = in_unit(c.unit, [](auto& s) { s.layout.page.paper = "custom"; });
        // Starts from the default custom width of 8.5 inches, so there are 7.5 inches to go before
        // the limit holds.
        f.drag("drag:printCustomW", -1500);
        const auto sent = f.sent_of("print.set");
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.back().second, json({{"layout", {{"page", {{"customWidth", 1.0}}}}}}));
        EXPECT_EQ(shown_value(f, "drag:printCustomW"), c.stops);
    }
}

TEST(PrintSettingsUnits, GridSizeInCentimetresRangesOverTheSameLengths) {
    auto f = in_unit(Unit::Cm);
    const kit::WidgetInfo* grid = f.shown("drag:printGridSize");
    // Guards the pointer and the optional range, both of which are followed below.
    ASSERT_TRUE(grid && grid->range);
    // The limits are 0.05 and 10 inches, times 2.54. The tolerances are those of a float, which is
    // coarser near 25.4 than near 0.127.
    EXPECT_NEAR(grid->range->min, 0.127, 1e-6);
    EXPECT_NEAR(grid->range->max, 25.4, 1e-5);
    // 0.25 in is 0.635 cm (a float holds it just under): shown as the preview shows it.
    EXPECT_EQ(grid->value, "0.64 cm");
    f.drag("drag:printGridSize", -1500);
    ASSERT_FALSE(f.sent_of("print.set").empty());
    EXPECT_EQ(f.sent_of("print.set").back().second, json({{"guides", {{"gridSize", 0.05}}}}));
    // Leaves only the second drag's commands. Otherwise the ASSERT after it would be satisfied by
    // the first drag, even if the second had sent nothing.
    f.sent.clear();
    // Begins at the lower limit where the first drag ended, so it crosses the whole range.
    f.drag("drag:printGridSize", 1500);
    ASSERT_FALSE(f.sent_of("print.set").empty());
    EXPECT_EQ(f.sent_of("print.set").back().second, json({{"guides", {{"gridSize", 10.0}}}}));
}

// Line widths stay out of the conversion: in millimetres, 2.5 pt would read as about 0.88.
TEST(PrintSettingsUnits, StrokeWidthAlwaysInPoints) {
    for (const Unit unit : {Unit::In, Unit::Cm, Unit::Mm, Unit::Pt}) {
        // The cast gives the trace a number, as the enum has no text of its own here.
        SCOPED_TRACE(static_cast<int>(unit));
        auto f = in_unit(unit, [](auto& s) { s.image.stroke_width_pt = 2.5; });
        EXPECT_EQ(shown_value(f, "drag:printStrokeWidth"), "2.50 pt");
    }
}

TEST(PrintSettingsUnits, AUnitClickedShowsFromTheNextFrame) {
    auto f = in_unit(Unit::In, [](auto& s) { s.layout.page.margins.left = 0.5; });
    f.click("button:printUnits-3");
    // Compares the whole list, so the click may send the unit and nothing else; the margin's
    // stored inches stay as they are.
    EXPECT_EQ(f.sent_of("print.set"), (PrintDialogFrames::Sent{{"print.set", {{"guides", {{"units", "pt"}}}}}}));
    // The same 0.5 inch, now read in points: 0.5 × 72 = 36.
    EXPECT_EQ(shown_value(f, "drag:printMarginLeft"), "36 pt");
}

// The size of a new cell belongs to the view and not to the print settings, so changing it sends
// no command until the cell is added.
TEST(PrintSettingsView, NewCellSizeDefaultsAndIsKept) {
    PrintDialogFrames f([](ZorvaApp& app) {
        app.session().print_settings.layout.style = layout::Style::PicturePackage;
        app.session().print_settings.guides.units = Unit::Cm;
    });
    EXPECT_EQ(shown_value(f, "drag:printNewCellW"), "7.62 cm");
    EXPECT_EQ(shown_value(f, "drag:printNewCellH"), "5.08 cm");
    // The setup leaves this field alone, so the pair shows that drawing the column has filled in
    // the default. It is held in inches although the unit is centimetres: 3.0 shows as 7.62 and
    // 2.0 as 5.08.
    EXPECT_EQ(f.app.state().runtime.print_view.new_cell_size, (std::pair{3.0, 2.0}));
    // 2.54 cm to the right: 100 points at 0.0254 cm each.
    f.drag("drag:printNewCellW", 100);
    EXPECT_TRUE(f.print_changes().empty());
    ASSERT_TRUE(f.app.state().runtime.print_view.new_cell_size);
    // 0.0254 cm is 0.01 inch, so 100 points add 1.0 to the width of 3.0. The tolerance covers 5
    // points lost before the drag takes hold.
    EXPECT_NEAR(f.app.state().runtime.print_view.new_cell_size->first, 4.0, 0.05);
    EXPECT_EQ(f.app.state().runtime.print_view.new_cell_size->second, 2.0);
    const auto kept = f.app.state().runtime.print_view.new_cell_size;
    // Idle frames must neither restore the default nor let the width drift through repeated
    // conversion to centimetres and back, hence the exact comparison that follows.
    for (int i = 0; i < 3; ++i) f.frame();
    EXPECT_EQ(f.app.state().runtime.print_view.new_cell_size, kept);
    f.click("button:printAddCustom");
    const auto added = f.sent_of("print.cell.add");
    ASSERT_EQ(added.size(), 1u);
    // The width sent is the very number kept in the view state and not the rounded text of the
    // control.
    EXPECT_EQ(added[0].second, json({{"width", kept->first}, {"height", 2.0}}));
    // The new cell is selected and shown.
    EXPECT_TRUE(f.app.state().runtime.print_view.selected_cell);
    // The resize handle carries the cell's number in its id, so finding it shows that the selected
    // cell is also on the page being shown.
    EXPECT_TRUE(f.find("print:resize:" + std::to_string(*f.app.state().runtime.print_view.selected_cell)));
}

// Each row starts on page 1 with cell 2 selected. A new page follows the number in the answer: 2
// when given, 0 when the answer has none, and still 1 when refused. Clear and a change of style go
// to page 0 whatever the answer, and only clear drops the selection.
TEST(PrintSettingsView, PagesAndSelectionAfterTheButtons) {
    using Answer = std::expected<json, CommandError>;
    const struct {
        const char* name;
        const char* button;
        const char* command;
        // An unexpected value stands for a refused command; its message is what the toast has to
        // show.
        Answer answer;
        std::uint64_t page;
        bool selection_kept;
    } cases[] = {
        {"new_page", "button:printNewPage", "print.layout.newPage", json{{"page", 2}, {"pages", 3}}, 2, true},
        {"new_page_without_number", "button:printNewPage", "print.layout.newPage", json{{"pages", 3}}, 0, true},
        {"new_page_refused", "button:printNewPage", "print.layout.newPage",
         std::unexpected(CommandError("a layout holds at most 50 pages")), 1, true},
        {"clear", "button:printClear", "print.layout.clear", json{{"pages", 1}, {"cells", 0}}, 0, false},
        {"clear_refused", "button:printClear", "print.layout.clear", std::unexpected(CommandError("no")), 0, false},
        {"style", "button:printStyle-1", "print.set", json::object(), 0, true},
        {"style_refused", "button:printStyle-1", "print.set", std::unexpected(CommandError("no")), 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PrintDialogFrames f([&](ZorvaApp& app) {
            auto& l = app.session().print_settings.layout;
            l.style = layout::Style::PicturePackage;
            l.pages = 3;
            // Cell 2 lies on page 1, the page shown, counted from 0. Both numbers used are below
            // next_id, so a cell added later can't repeat one.
            l.cells = {{1, 0, {1, 1, 2, 2}, std::nullopt}, {2, 1, {1, 1, 2, 2}, std::nullopt}};
            l.next_id = 3;
            app.state().runtime.print_view.selected_cell = 2;
            app.state().runtime.print_view.page = 1;
            // Only the command of the row gets the prepared answer; for any other id the function
            // returns nullopt. It keeps a reference to `c`, which is sound because the table
            // outlives `f`.
            testing_support::answer_commands(app, [&](std::string_view id, const json&) -> std::optional<Answer> {
                if (id == c.command) return c.answer;
                return std::nullopt;
            });
        });
        // Makes sure that drawing the dialog hasn't changed the page already, so a 0 found later
        // comes from the click.
        ASSERT_EQ(f.app.state().runtime.print_view.page, 1u);
        f.click(c.button);
        EXPECT_EQ(f.sent_of(c.command).size(), 1u);
        EXPECT_EQ(f.app.state().runtime.print_view.page, c.page);
        EXPECT_EQ(f.app.state().runtime.print_view.selected_cell.has_value(), c.selection_kept);
        // A refusal has to reach the user word for word, without a prefix or another wording.
        if (!c.answer) {
            ASSERT_TRUE(f.app.state().runtime.toast);
            EXPECT_EQ(f.app.state().runtime.toast->text, c.answer.error().message);
        }
    }
}

TEST(PrintSettingsView, TemplateRowsByIndex) {
    PrintDialogFrames f([](ZorvaApp& app) {
        for (const char* name : {"Sheet", "Wide"}) {
            auto made = print::template_::PrintTemplate::create(name, app.session().print_settings);
            ASSERT_TRUE(made);
            app.session().library.prefs.print_templates.push_back(std::move(*made));
        }
    });
    for (const char* id : {"button:printTemplateDelete-0", "button:printTemplateApply-0",
                           "button:printTemplateDelete-1", "button:printTemplateApply-1"})
        EXPECT_TRUE(f.find(id)) << id;
    // Two templates use the numbers 0 and 1, so a button with number 2 would be a row without a
    // template.
    EXPECT_FALSE(f.find("button:printTemplateDelete-2"));
    // Delete is the rightmost of its row, right of Apply.
    EXPECT_GT(f.find("button:printTemplateDelete-0")->x, f.find("button:printTemplateApply-0")->x);
    EXPECT_LT(f.find("button:printTemplateDelete-0")->y, f.find("button:printTemplateDelete-1")->y);
}

// Rounds to two decimals and then drops trailing zeros and a bare point: 1.999 becomes 2.00 and
// then "2". Zeros before the point must survive, which is what the 10 is for.
TEST(PrintSettingsTexts, Trim) {
    const struct {
        double value;
        const char* text;
    } cases[] = {{2.0, "2"},   {2.5, "2.5"}, {3.25, "3.25"}, {3.5, "3.5"}, {10, "10"},
                 {0.126, "0.13"}, {1.999, "2"}, {0, "0"},    {8, "8"}};
    for (const auto& c : cases) EXPECT_EQ(pv::trim(c.value), c.text) << c.value;
}

// Known names get their own spelling, while a key made of two numbers becomes a size in inches,
// even one that no list has, such as 9x12.
TEST(PrintSettingsTexts, PaperLabels) {
    const struct {
        const char* key;
        const char* label;
    } cases[] = {{"a3", "A3"},         {"a4", "A4"},          {"a5", "A5"},           {"letter", "Letter"},
                 {"legal", "Legal"},   {"tabloid", "Tabloid"}, {"custom", "Custom"},   {"4x6", "4 \u00d7 6 in"},
                 {"13x19", "13 \u00d7 19 in"}, {"9x12", "9 \u00d7 12 in"}};
    for (const auto& c : cases) EXPECT_EQ(pv::paper_label(c.key), c.label) << c.key;
}

// The stored key is matched without regard to case: "Custom" still opens the row with the two
// sizes, and "A4" marks the entry a4. An unlisted size is shown but marks no entry.
TEST(PrintSettingsTexts, PaperKeyInAnyCase) {
    const struct {
        const char* key;
        const char* shows;
        const char* selected;  // the drop-down's entry drawn selected; none for an unlisted key
        bool size_row;
    } cases[] = {{"A4", "A4", "item:printPaper-a4", false},
                 {"Custom", "Custom", "item:printPaper-custom", true},
                 {"9x12", "9 \u00d7 12 in", nullptr, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        PrintDialogFrames f([&](ZorvaApp& app) { app.session().print_settings.layout.page.paper = c.key; });
        EXPECT_EQ(shown_value(f, "combo:printPaper"), c.shows);
        EXPECT_EQ(f.find("drag:printCustomW") != nullptr, c.size_row);
        f.click("combo:printPaper");
        std::vector<std::string> keys(layout::paper_names().begin(), layout::paper_names().end());
        // The drop-down offers this entry besides the named papers, so it is added to the list by
        // hand.
        keys.emplace_back("custom");
        for (const auto& key : keys) {
            const std::string item = "item:printPaper-" + key;
            const kit::WidgetInfo* entry = f.shown(item);
            ASSERT_TRUE(entry) << item;
            // Each entry is checked and not just the expected one, so two marked entries fail.
            // With no expected entry, all of them have to be unmarked.
            EXPECT_EQ(entry->selected, c.selected && item == c.selected) << item;
        }
    }
}

// While one of the column's popups is open the dialog stays above the dim layer, the popup
// above both.
TEST(PrintSettingsView, PopupsLieOverTheUndimmedDialog) {
    const struct {
        const char* opener;
        std::optional<layout::Style> style;
    } cases[] = {{"combo:printPaper", std::nullopt},
                 {"combo:printProfile", std::nullopt},
                 {"color:printBackground", std::nullopt},
                 {"print:cell:1", layout::Style::PicturePackage}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.opener);
        PrintDialogFrames f([&](ZorvaApp& app) {
            // The rows without a style open a popup of the column itself and keep the default
            // settings; the cell's menu needs a package with a cell in it.
            if (!c.style) return;
            auto& l = app.session().print_settings.layout;
            l.style = *c.style;
            l.cells = {{1, 0, {1, 1, 2, 2}, std::nullopt}};
            l.next_id = 2;
        });
        if (c.style) {
            f.reveal(c.opener);
            const kit::Pos2 at = f.centre(c.opener);
            // Move, press and release each get a frame of their own, so the pointer already rests
            // on the cell when the secondary button goes down.
            f.frame({kit::testing::move(at.x, at.y)});
            f.frame({kit::testing::press(at.x, at.y, shell::Button::secondary)});
            f.frame({kit::testing::release(at.x, at.y, shell::Button::secondary)});
            f.frame();
        } else {
            f.click(c.opener);
        }
        f.frame();
        const ImGuiContext& g = *GImGui;
        // back() needs an open popup, and the last entry is the one opened most recently.
        ASSERT_FALSE(g.OpenPopupStack.empty());
        const ImGuiWindow* popup = g.OpenPopupStack.back().Window;
        ASSERT_TRUE(popup && popup->ParentWindow);
        // The popup may have been opened from a child window, such as a scrolling column. The root
        // is taken because windows are stacked as a whole.
        const ImGuiWindow* dialog = popup->ParentWindow->RootWindow;
        // Dear ImGui keeps its windows sorted from back to front, so a higher index means nearer
        // to the viewer.
        const auto place = [&](const ImGuiWindow* w) {
            for (int i = 0; i < g.Windows.Size; ++i)
                if (g.Windows[i] == w) return i;
            return -1;
        };
        // Found by its name, so renaming the dim layer's window breaks this test at the ASSERT.
        const ImGuiWindow* dim = ImGui::FindWindowByName("dialog-dim");
        ASSERT_TRUE(dim);
        EXPECT_LT(place(dim), place(dialog));
        EXPECT_LT(place(dialog), place(popup));
    }
}

TEST(PrintSettingsTexts, PhotoCountInEveryLanguage) {
    using L = i18n::Locale;
    const struct {
        L language;
        const char *none, *one, *two;
    } cases[] = {
        {L::English, "0 photos", "1 photo", "2 photos"},
        {L::SimplifiedChinese, "0 张照片", "1 张照片", "2 张照片"},
        {L::TraditionalChinese, "0 張照片", "1 張照片", "2 張照片"},
        {L::Japanese, "0枚", "1枚", "2枚"},
        {L::Portuguese, "0 fotos", "1 foto", "2 fotos"},
        {L::Spanish, "0 fotos", "1 foto", "2 fotos"},
        {L::German, "0 Fotos", "1 Foto", "2 Fotos"},
        {L::Russian, "Фото: 0", "Фото: 1", "Фото: 2"},
        {L::French, "0 photos", "1 photo", "2 photos"},
        {L::Ukrainian, "Фото: 0", "Фото: 1", "Фото: 2"},
        {L::Polish, "Zdjęcia: 0", "Zdjęcia: 1", "Zdjęcia: 2"},
        {L::Czech, "fotografií: 0", "fotografií: 1", "fotografií: 2"},
        {L::Italian, "0 foto", "1 foto", "2 foto"},
        {L::Georgian, "ფოტო: 0", "ფოტო: 1", "ფოტო: 2"},
    };
    // A language added to the enum fails here until it gets a row, instead of going untested.
    ASSERT_EQ(std::size(cases), L::COUNT);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language.code());
        // 0, 1 and 2 tell the singular from the plural: only 1 gives "1 photo". Languages such as
        // Russian and Polish put the noun before the number, so its form stays the same for every
        // count.
        EXPECT_EQ(pv::photo_count_line(c.language, 0), c.none);
        EXPECT_EQ(pv::photo_count_line(c.language, 1), c.one);
        EXPECT_EQ(pv::photo_count_line(c.language, 2), c.two);
    }
}

TEST(PrintSettingsTexts, ProfileNamesAndSummary) {
    // A profile file is named without its folder and extension, in either case of the letters. A
    // byte that isn't valid UTF-8 becomes the replacement character, and a path that ends in a
    // slash has no file name and is shown whole.
    const struct {
        pc::PrintProfile profile;
        bool sixteen;
        const char* text;
        const char* summary;
    } cases[] = {
        {pc::PrintProfile::managed(pc::ManagedSpace::Srgb), true, "Managed by Printer (sRGB)",
         "PDF \u00b7 Managed by Printer (sRGB) \u00b7 16-bit \u00b7 current edits"},
        {pc::PrintProfile::managed(pc::ManagedSpace::AdobeRgb), false, "Managed by Printer (Adobe RGB)",
         "PDF \u00b7 Managed by Printer (Adobe RGB) \u00b7 8-bit \u00b7 current edits"},
        {pc::PrintProfile::icc("/home/me/profiles/Printer Glossy.icc"), false, "Printer Glossy",
         "PDF \u00b7 Printer Glossy \u00b7 8-bit \u00b7 current edits"},
        {pc::PrintProfile::icc("Printer Glossy.ICM"), true, "Printer Glossy",
         "PDF \u00b7 Printer Glossy \u00b7 16-bit \u00b7 current edits"},
        {pc::PrintProfile::icc("/profiles/caf\xe9.icc"), true, "caf\xef\xbf\xbd",
         "PDF \u00b7 caf\xef\xbf\xbd \u00b7 16-bit \u00b7 current edits"},
        {pc::PrintProfile::icc("/profiles/"), false, "/profiles/", "PDF \u00b7 /profiles/ \u00b7 8-bit \u00b7 current edits"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(pv::profile_text(c.profile), c.text);
        // Only the profile and the bit depth are set, the two settings that vary in the expected
        // summaries; the rest keeps its defaults.
        pc::PrintColorSettings color;
        color.profile = c.profile;
        color.sixteen_bit = c.sixteen;
        EXPECT_EQ(pv::color_summary(color), c.summary);
    }
    // The value sent holds the full path, although the text shows no more than the file's name:
    // two files called a.icc in different folders stay distinct.
    EXPECT_EQ(pv::to_value(pc::PrintProfile::icc("/p/a.icc")), json({{"kind", "icc"}, {"path", "/p/a.icc"}}));
    EXPECT_EQ(pv::to_value(pc::PrintProfile::managed(pc::ManagedSpace::AdobeRgb)),
              json({{"kind", "managed"}, {"space", "adobeRgb"}}));
}

}  // namespace
}  // namespace zorva::ui
