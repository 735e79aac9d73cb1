// The print settings, pages and templates changed by command through Session::execute, with
// their refusals word for word.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine_samples.h"
#include "library_samples.h"
#include "print_command_samples.h"
#include "print_samples.h"
#include "zorva/engine/cmd/print/print.h"
#include "zorva/engine/session.h"
#include "zorva/json/value_dump.h"

namespace {

namespace layout = zorva::print::layout;
namespace tp = zorva::print::template_;
using nlohmann::json;
using print_command_samples::answer;
using print_command_samples::outcome;
using print_command_samples::refusal;
using print_samples::at;
using zorva::engine::Session;

// Replaces the whole layout, including its style and page setup, so a test that wants another
// style, paper or margin has to set it after this call. The default next id of 10 lies above the
// cell ids the tests pass with it.
void use_package_cells(Session& s, std::vector<layout::Cell> cells, std::uint32_t pages = 1, std::uint32_t next_id = 10) {
    s.print_settings.layout = print_samples::package(pages, std::move(cells), next_id);
}

// Keys are checked in name order, because nlohmann::json keeps object keys sorted. So `bleed` is
// named before `zoom` although it is written second, and `nextId` is refused before `pages` is
// reached.
TEST(PrintSetCommand, RefusalsLeaveTheSettingsAsTheyWere) {
    const struct {
        const char* name;
        json params;
        std::string error;
    } cases[] = {
        {"not_an_object", json::array(), refusal("print.set", "params must be an object")},
        {"cells", {{"layout", {{"cells", json::array()}}}},
         refusal("print.set", "`layout.cells` is changed with the print.cell.* and print.layout.* commands")},
        {"next_id_named_before_pages", {{"layout", {{"pages", 2}, {"nextId", 3}}}},
         refusal("print.set", "`layout.nextId` is changed with the print.cell.* and print.layout.* commands")},
        {"unknown_key", {{"job", json::object()}, {"paper", "a4"}},
         refusal("print.set", "unknown parameter `paper` (one of layout, image, page, guides, job)")},
        {"first_unknown_in_name_order", {{"zoom", 1}, {"bleed", 2}},
         refusal("print.set", "unknown parameter `bleed` (one of layout, image, page, guides, job)")},
        {"ppi", {{"job", {{"ppi", 800}}}}, refusal("print.set", "ppi must be a number from 72 to 720")},
        {"border", {{"image", {{"borderWidth", 2.5}}}}, refusal("print.set", "border width must be 0 to 2 in")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Session s;
        s.print_settings.job.ppi = 300;
        const auto before = s.print_settings;
        EXPECT_EQ(outcome(s, "print.set", c.params), c.error);
        // The out-of-range values, such as a ppi of 800, are well-formed and would merge without
        // trouble. The settings must be checked as a whole before they are stored, or the refused
        // value would stay behind.
        EXPECT_EQ(s.print_settings, before);
    }
}

TEST(PrintSetCommand, MergesIntoTheCurrentSettings) {
    Session s;
    // No parameters read as an empty object: the state as it was.
    for (const json& params : {json(), json::object()}) {
        const json state = answer(s, "print.set", params);
        EXPECT_EQ(s.print_settings, tp::PrintSettings{});
        EXPECT_EQ(state.at("settings"), answer(s, "print.get").at("settings"));
    }

    // A colour array is replaced whole, never element by element.
    answer(s, "print.set", {{"image", {{"borderColor", {0, 0, 0}}}}});
    EXPECT_EQ(s.print_settings.image.border_color, (zorva::print::compose::Srgb8{0, 0, 0}));
    // Merged element by element, {9, 9} over {0, 0, 0} would give {9, 9, 0}, a valid colour, and
    // the command would pass. Because the array is replaced whole, two elements are left and the
    // settings are refused.
    EXPECT_FALSE(s.execute("print.set", {{"image", {{"borderColor", {9, 9}}}}}));
    EXPECT_EQ(s.print_settings.image.border_color, (zorva::print::compose::Srgb8{0, 0, 0}));

    answer(s, "print.set", {{"job", {{"ppi", 300}, {"color", {{"sharpen", "high"}}}}}});
    EXPECT_EQ(s.print_settings.job.ppi, 300.0f);
    EXPECT_EQ(s.print_settings.job.color.sharpen, zorva::print::print_color::PrintSharpen::High);
    // The black border from the earlier call is still there: a patch that names only `job` is laid
    // over the current settings, not over the defaults.
    EXPECT_EQ(s.print_settings.image.border_color, (zorva::print::compose::Srgb8{0, 0, 0}));

    answer(s, "print.reset");
    EXPECT_EQ(s.print_settings, tp::PrintSettings{});
}

TEST(PrintSetCommand, LandscapeKeepsThePageAndBringsTheCellsIn) {
    Session s;
    // Cell 1 fills the portrait page's printable height and cell 2 ends at y 10. Both reach past
    // the 8.5 in height of the turned page, the first because of its size and the second because
    // of its position.
    use_package_cells(s, {at(1, 0, {0.5, 0.25, 7.75, 10.5}), at(2, 0, {1, 9, 2, 1})});
    s.print_settings.layout.page.paper = "Letter";
    s.print_settings.layout.page.margins.left = 0.5;
    const json state = answer(s, "print.set", {{"layout", {{"page", {{"orientation", "landscape"}}}}}});
    const auto& page = s.print_settings.layout.page;
    EXPECT_EQ(page.paper, "Letter");
    // Margins stay with their named sides when the page turns: the left one is still 0.5. The
    // printable area below follows from it, 11 - 0.5 - 0.25 = 10.25 wide and 8.5 - 0.25 - 0.25 = 8
    // high.
    EXPECT_EQ(page.margins, (layout::Margins{0.25, 0.25, 0.25, 0.5}));
    EXPECT_EQ(state.at("pageWidth"), 11.0);
    EXPECT_EQ(state.at("pageHeight"), 8.5);
    EXPECT_EQ(state.at("printable"), json({{"x", 0.5}, {"y", 0.25}, {"w", 10.25}, {"h", 8.0}}));
    const auto& cells = s.print_settings.layout.cells;
    ASSERT_EQ(cells.size(), 2u);
    // The printable area now ends at y 8.25. Cell 1, at 10.5 high, can't fit and is cut to 8; cell
    // 2 does fit, so it keeps its size and moves up from y 9 to 7.25.
    print_samples::expect_rect(cells[0].rect, {0.5, 0.25, 7.75, 8});
    print_samples::expect_rect(cells[1].rect, {1, 7.25, 2, 1});
    EXPECT_EQ(s.print_settings.layout.next_id, 10u);
}

TEST(PrintSettingsMerge, ObjectsBelowEightLevelsAreReplacedWhole) {
    // {"a": {"a": … {"a": {"keep": 1, "v": 1}}}} with the leaf object `levels` down.
    const auto nested = [](int levels, json leaf) {
        for (int i = 0; i < levels; ++i) leaf = json{{"a", leaf}};
        return leaf;
    };
    // The two rows sit on either side of the limit. `keep` tells them apart: it survives when the
    // leaf objects are merged and is gone when the patch's object takes the place of the target's.
    const struct {
        int levels;
        json want_leaf;
    } cases[] = {
        {7, {{"keep", 1}, {"v", 2}}},  // the leaf object is merged at depth 7
        {8, {{"v", 2}}},               // at depth 8 the patch's object replaces it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.levels);
        json target = nested(c.levels, {{"keep", 1}, {"v", 1}});
        zorva::engine::cmd::print::merge(target, nested(c.levels, {{"v", 2}}));
        EXPECT_EQ(target, nested(c.levels, c.want_leaf));
    }
    json target = {{"a", 1}, {"list", {1, 2, 3}}};
    // A null in the patch is stored as a value; it does not remove the key, as it would in a JSON
    // Merge Patch. Keys the patch does not name, such as "a", stay.
    zorva::engine::cmd::print::merge(target, {{"list", {4}}, {"b", nullptr}});
    EXPECT_EQ(target, json({{"a", 1}, {"b", nullptr}, {"list", {4}}}));
}

TEST(PrintState, PagesCellsAndGrid) {
    Session s;
    for (std::uint64_t id = 1; id <= 25; ++id) samples::add(s, samples::photo(id));
    json all = json::array();
    for (std::uint64_t id = 1; id <= 25; ++id) all.push_back(id);

    s.print_settings.layout.style = layout::Style::ContactSheet;
    s.print_settings.layout.grid.columns = 3;
    s.print_settings.layout.grid.rows = 4;
    json sheet = answer(s, "print.get", {{"ids", all}});
    EXPECT_EQ(sheet.at("photos"), 25);
    // Three columns by four rows make 12 cells a page, so 25 photos fill two pages and put one on
    // a third.
    EXPECT_EQ(sheet.at("pageCount"), 3);
    EXPECT_EQ(sheet.at("cellsPerPage"), 12);
    EXPECT_EQ(sheet.at("gridCells").size(), 12u);
    sheet = answer(s, "print.get");
    EXPECT_EQ(sheet.at("photos"), 0);
    // With no photos there is still one page to show, not zero.
    EXPECT_EQ(sheet.at("pageCount"), 1);
    s.print_settings.layout.grid.columns = 0;  // counts as one column
    EXPECT_EQ(answer(s, "print.get", {{"ids", all}}).at("cellsPerPage"), 4);

    s.print_settings.layout.style = layout::Style::SingleImage;
    // One photo can be named by `id` in place of a list in `ids`. The grid still has 0 columns
    // here, which does not matter to the single-image style.
    json single = answer(s, "print.get", {{"id", 3}});
    EXPECT_EQ(single.at("photos"), 1);
    EXPECT_EQ(single.at("pageCount"), 1);
    EXPECT_EQ(single.at("cellsPerPage"), 1);
    single = answer(s, "print.get");
    EXPECT_EQ(single.at("pageCount"), 1);
    const json printable = {{"x", 0.25}, {"y", 0.25}, {"w", 8.0}, {"h", 10.5}};
    EXPECT_EQ(single.at("printable"), printable);
    // The single-image style reports one grid cell, and it is the whole printable area: 8.5 x 11
    // in less 0.25 on each side.
    EXPECT_EQ(single.at("gridCells"), json::array({printable}));
    EXPECT_EQ(single.at("pageWidth"), 8.5);
    ASSERT_EQ(single.at("papers").size(), 10u);
    EXPECT_EQ(single.at("papers")[3], json({{"name", "letter"}, {"width", 8.5}, {"height", 11.0}}));

    EXPECT_EQ(outcome(s, "print.get", {{"ids", "all"}}), refusal("print.get", "`ids` must be photo ids (whole numbers)"));

    // Packages have no grid; a page setup without a printable area leaves the page keys out.
    use_package_cells(s, {at(1, 2, {1, 1, 2, 2})}, 3);
    json package = answer(s, "print.get");
    EXPECT_FALSE(package.contains("gridCells"));
    // A package's page count comes from the layout itself, not from the number of photos; no ids
    // are given here.
    EXPECT_EQ(package.at("pageCount"), 3);
    // A left margin of 9 in is wider than the 8.5 in page, so nothing printable is left. The
    // command still answers, without the keys that depend on the page's geometry.
    s.print_settings.layout.page.margins.left = 9;
    package = answer(s, "print.get");
    for (const char* key : {"pageWidth", "pageHeight", "printable", "pageCount", "cellsPerPage", "gridCells"})
        EXPECT_FALSE(package.contains(key)) << key;
    EXPECT_TRUE(package.contains("settings") && package.contains("papers") && package.contains("overlaps"));
}

TEST(PrintState, OverlapsOfCellsOnOnePage) {
    // The first cell spans x 1 to 3, so a second cell starting at 3 just touches it. Starting 1e-7
    // earlier still counts as touching, while 0.01 earlier is an overlap, though not when the
    // cells are on different pages.
    const struct {
        const char* name;
        layout::Rect second;
        std::uint32_t page;
        bool overlaps;
    } cases[] = {
        {"shared_edge", {3, 1, 2, 2}, 0, false},
        {"within_tolerance", {3 - 1e-7, 1, 2, 2}, 0, false},
        {"other_page", {2.99, 1, 2, 2}, 1, false},
        {"by_a_hundredth", {2.99, 1, 2, 2}, 0, true},
        {"inside", {1.5, 1.5, 1, 1}, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Session s;
        use_package_cells(s, {at(1, 0, {1, 1, 2, 2}), at(2, c.page, c.second)}, 2);
        EXPECT_EQ(answer(s, "print.get").at("overlaps"), c.overlaps);
    }
}

TEST(PrintLayoutCommands, PagesOfAPackage) {
    Session s;
    EXPECT_EQ(outcome(s, "print.layout.newPage", {}),
              refusal("print.layout.newPage", "cells exist only in the Picture Package and Custom Package styles"));
    use_package_cells(s, {}, 49);
    // `page` is the zero-based index of the new page and `pages` the count, so the fiftieth page
    // is 49. The next call then meets the limit, and the count must stay at 50.
    EXPECT_EQ(answer(s, "print.layout.newPage"), json({{"page", 49}, {"pages", 50}, {"max", 50}}));
    EXPECT_EQ(outcome(s, "print.layout.newPage", {}), refusal("print.layout.newPage", "a layout holds at most 50 pages"));
    EXPECT_EQ(s.print_settings.layout.pages, 50u);

    use_package_cells(s, {at(1, 0, {1, 1, 2, 2}), at(4, 1, {1, 1, 2, 2}), at(7, 2, {1, 1, 2, 2})}, 3, 8);
    EXPECT_EQ(answer(s, "print.layout.clear"), json({{"pages", 1}, {"cells", 0}}));
    EXPECT_TRUE(s.print_settings.layout.cells.empty());
    EXPECT_EQ(s.print_settings.layout.pages, 1u);
    // Clearing goes back to one empty page but keeps the id counter, so a cell added later does
    // not get the id of one that was cleared.
    EXPECT_EQ(s.print_settings.layout.next_id, 8u);
}

TEST(PrintLayoutCommands, AutoLayoutInEachStyle) {
    const std::string style_refusal =
        refusal("print.layout.autoLayout", "cells exist only in the Picture Package and Custom Package styles");
    const struct {
        layout::Style style;
        bool packs;
    } cases[] = {
        {layout::Style::SingleImage, false},
        {layout::Style::ContactSheet, false},
        {layout::Style::PicturePackage, true},
        {layout::Style::CustomPackage, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.style));
        Session s;
        // Two cells that fill a page each, both on the third page.
        use_package_cells(s, {at(1, 2, {0.25, 0.25, 8, 10.5}), at(2, 2, {0.25, 0.25, 8, 10.5})}, 3);
        // Set after the helper, which would otherwise put its own style back. The refused styles
        // thus have cells in the layout too, and the refusal can't come from an empty one.
        s.print_settings.layout.style = c.style;
        const auto before = s.print_settings;
        if (!c.packs) {
            EXPECT_EQ(outcome(s, "print.layout.autoLayout", {}), style_refusal);
            EXPECT_EQ(s.print_settings, before);
            continue;
        }
        const json packed = answer(s, "print.layout.autoLayout");
        // Each cell is as large as the printable area, so no page holds two. Packing starts again
        // from the first page, in the order of the cells, and the page count drops from 3 to 2.
        EXPECT_EQ(packed.at("pages"), 2);
        ASSERT_EQ(packed.at("cells").size(), 2u);
        EXPECT_EQ(packed.at("cells")[0].at("id"), 1);
        EXPECT_EQ(packed.at("cells")[0].at("page"), 0);
        EXPECT_EQ(packed.at("cells")[1].at("page"), 1);
        EXPECT_EQ(s.print_settings.layout.pages, 2u);
    }
}

using samples::LibraryDir;

// Reads the names through the list command, in stored order, so the tests see the list as a client
// would and can check positions as well as names.
std::vector<std::string> stored_template_names(Session& s) {
    std::vector<std::string> names;
    const json listed = answer(s, "print.template.list");
    for (const auto& t : listed.at("templates")) names.push_back(t.at("name"));
    return names;
}

TEST(PrintTemplateCommands, SavedReplacedAppliedAndDeleted) {
    LibraryDir dir;
    Session s;
    dir.open(s);
    EXPECT_EQ(answer(s, "print.template.list"), json({{"templates", json::array()}}));

    s.print_settings.layout.style = layout::Style::ContactSheet;
    // Saved with a snap mode other than the default, so that applying the template later would
    // show it if the guides had been stored or restored.
    s.print_settings.guides.snap = layout::Snap::Grid;
    json listed = answer(s, "print.template.save", {{"name", "  Proofs  "}});
    ASSERT_EQ(listed.at("templates").size(), 1u);
    const json& saved = listed.at("templates")[0];
    EXPECT_EQ(saved.at("name"), "Proofs");
    EXPECT_EQ(saved.at("style"), "contactSheet");
    EXPECT_FALSE(saved.at("settings").contains("guides"));
    EXPECT_EQ(dir.writes("prefs.json"), 1);

    s.print_settings.job.ppi = 360;
    answer(s, "print.template.save", {{"name", "Wedding"}});
    answer(s, "print.template.save", {{"name", "Last"}});
    // Another letter case replaces the template in its place, under the name as now given.
    s.print_settings.job.ppi = 180;
    answer(s, "print.template.save", {{"name", "WEDDING"}});
    EXPECT_EQ(stored_template_names(s), (std::vector<std::string>{"Proofs", "WEDDING", "Last"}));
    // Index 1 is where "Wedding" was saved with 360 ppi. The value of 180 shows that the settings
    // were replaced along with the name.
    EXPECT_EQ(s.library.prefs.print_templates[1].settings->at("job").at("ppi"), 180.0);

    // Applying keeps the guides and writes nothing.
    s.print_settings = tp::PrintSettings{};
    s.print_settings.guides.units = layout::Unit::Mm;
    const int writes = dir.writes("prefs.json");
    const json state = answer(s, "print.template.apply", {{"name", "wedding"}});
    EXPECT_EQ(s.print_settings.job.ppi, 180.0f);
    EXPECT_EQ(s.print_settings.layout.style, layout::Style::ContactSheet);
    EXPECT_EQ(s.print_settings.guides.units, layout::Unit::Mm);
    // Cells is the value the reset settings came with; the Grid in use when the template was first
    // saved has not come back.
    EXPECT_EQ(s.print_settings.guides.snap, layout::Snap::Cells);
    EXPECT_EQ(state.at("settings").at("job").at("ppi"), 180.0);
    EXPECT_EQ(dir.writes("prefs.json"), writes);

    // Deleting matches any ASCII case.
    EXPECT_EQ(answer(s, "print.template.delete", {{"name", "pROOFS"}}).at("templates").size(), 2u);
    EXPECT_EQ(stored_template_names(s), (std::vector<std::string>{"WEDDING", "Last"}));
    EXPECT_EQ(dir.writes("prefs.json"), writes + 1);
}

TEST(PrintTemplateCommands, Refusals) {
    Session s;
    answer(s, "print.template.save", {{"name", "Kept"}});
    // Set after "Kept" is saved, since saving checks the current settings and would refuse them.
    // The rows without a usable name still expect the name error, so the name is checked first.
    s.print_settings.job.ppi = 20;  // as no command could make it
    const struct {
        const char* id;
        json params;
        std::string error;
    } cases[] = {
        {"print.template.save", json::object(), refusal("print.template.save", "missing `name`")},
        {"print.template.save", {{"name", 5}}, refusal("print.template.save", "missing `name`")},
        {"print.template.save", {{"name", "Low"}}, refusal("print.template.save", "ppi must be a number from 72 to 720")},
        {"print.template.apply", {{"name", "   "}},
         refusal("print.template.apply", "a template name is 1 to 80 characters without control characters")},
        {"print.template.apply", {{"name", "Gone"}},
         refusal("print.template.apply", "no print template `Gone` (see print.template.list)")},
        {"print.template.delete", {{"name", " Gone\u00e9 "}}, refusal("print.template.delete", "no print template `Gone\u00e9`")},
        {"print.template.delete", {{"name", "a\tb"}},
         refusal("print.template.delete", "a template name is 1 to 80 characters without control characters")},
    };
    // The rows share one session, so the checks after the loop cover them all: no refused save or
    // delete changed the list, and the ppi of 20 was neither corrected nor reset.
    for (const auto& c : cases) {
        SCOPED_TRACE(zorva::json::dump_text(c.params));
        EXPECT_EQ(outcome(s, c.id, c.params), c.error);
    }
    EXPECT_EQ(stored_template_names(s), std::vector<std::string>{"Kept"});
    EXPECT_EQ(s.print_settings.job.ppi, 20.0f);
}

TEST(PrintTemplateCommands, TwoHundredAtMost) {
    Session s;
    // Filled directly, without 200 save commands. The names T0 to T199 put each template at the
    // index in its name, which the check on T7 relies on.
    for (int i = 0; i < 200; ++i)
        s.library.prefs.print_templates.push_back(*tp::PrintTemplate::create("T" + std::to_string(i), {}));
    EXPECT_EQ(outcome(s, "print.template.save", {{"name", "One more"}}),
              refusal("print.template.save", "at most 200 templates; delete one first"));
    s.print_settings.job.ppi = 100;
    // Saving under a name that is already there, in whatever case, replaces that template and adds
    // none, so it works at the limit too.
    EXPECT_EQ(answer(s, "print.template.save", {{"name", "t7"}}).at("templates").size(), 200u);
    EXPECT_EQ(s.library.prefs.print_templates[7].name, "t7");
    EXPECT_EQ(s.library.prefs.print_templates[7].settings->at("job").at("ppi"), 100.0);
}

TEST(PrintTemplateCommands, ListedWithTheirStoredStyle) {
    Session s;
    auto bare = *tp::PrintTemplate::create("Bare", {});
    // Written over the settings that create() made, to get a stored template no save command would
    // produce. The second one is a copy with its name and style changed the same way.
    bare.settings = json::object();
    auto odd = bare;
    odd.name = "Odd";
    odd.settings = json{{"layout", {{"style", 7}}}};
    s.library.prefs.print_templates = {bare, odd};
    const json listed = answer(s, "print.template.list");
    // The list passes the stored style on as it finds it: null when there is none, and the number
    // 7 although it is no style name. One odd template therefore does not stop the list.
    EXPECT_EQ(listed, zorva::json::parse_text(R"({"templates": [{"name": "Bare", "settings": {}, "style": null},
        {"name": "Odd", "settings": {"layout": {"style": 7}}, "style": 7}]})"));
    // A template's settings that no longer read fail only when applied.
    EXPECT_TRUE(outcome(s, "print.template.apply", {{"name", "odd"}}).starts_with(
        refusal("print.template.apply", "template `Odd`: ")));
    // An empty settings object can be read and applied; the session ends with the default
    // settings.
    answer(s, "print.template.apply", {{"name", "bare"}});
    EXPECT_EQ(s.print_settings, tp::PrintSettings{});
}

TEST(PrintTemplateCommands, KeptInTheLibraryAndInMemoryWhenTheWriteFails) {
    LibraryDir dir;
    {
        // The inner scope ends this session before the next one opens the same folder, so the
        // templates found there can only have come from the library's files.
        Session s;
        dir.open(s);
        s.print_settings.layout.style = layout::Style::PicturePackage;
        answer(s, "print.template.save", {{"name", "Package"}});
        answer(s, "print.template.save", {{"name", "Other"}});
    }
    Session s;
    dir.open(s);
    EXPECT_EQ(stored_template_names(s), (std::vector<std::string>{"Package", "Other"}));
    answer(s, "print.template.apply", {{"name", "package"}});
    EXPECT_EQ(s.print_settings.layout.style, layout::Style::PicturePackage);

    // A folder where prefs.json goes: the write fails, and the list keeps each change.
    std::filesystem::remove(dir / "prefs.json");
    // A directory can't be created where a file of that name exists, hence the removal first. With
    // a directory in its place, prefs.json can't be written.
    std::filesystem::create_directory(dir / "prefs.json");
    // Called through execute, because answer() would report the expected failure as a test
    // failure. The ASSERT after it matters as well: reading error() from a result that succeeded
    // is not valid.
    const auto saved = s.execute("print.template.save", {{"name", "New"}});
    ASSERT_FALSE(saved);
    EXPECT_TRUE(saved.error().message().starts_with("prefs: ")) << saved.error().message();
    EXPECT_EQ(stored_template_names(s), (std::vector<std::string>{"Package", "Other", "New"}));
    const auto deleted = s.execute("print.template.delete", {{"name", "other"}});
    ASSERT_FALSE(deleted);
    EXPECT_TRUE(deleted.error().message().starts_with("prefs: ")) << deleted.error().message();
    // A failed write does not undo the change in memory: "New" stays although its save reported an
    // error, and "Other" is gone although its delete did.
    EXPECT_EQ(stored_template_names(s), (std::vector<std::string>{"Package", "New"}));
}

}  // namespace
