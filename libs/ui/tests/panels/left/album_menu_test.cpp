// The album row's context menu: its entries for every kind of album, the "Move to" list, what
// a chosen entry runs and the toast of each answer, and the menu opened on a row.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "fixtures/sidebar_albums.h"
#include "fixtures/sidebar_app.h"
#include "zorva/catalog/catalog.h"
#include "zorva/engine/import/devices.h"
#include "zorva/engine/export/export.h"
#include "zorva/json/value_dump.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/panels/grid/grid.h"
#include "zorva/ui/panels/left/album_menu.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/state/state.h"
#include "fixtures/engine_answers.h"

namespace zorva::ui::panels::left {
namespace {

namespace zm = catalog::model;
namespace am = album_menu;
using nlohmann::json;
using testing_support::add_album;
using testing_support::in_row;
using testing_support::Sent;
using testing_support::SidebarApp;
using Lines = std::vector<std::string>;

// Turns a choice into one line so that whole menus can be compared as text. Rename stands alone
// because it opens a dialog and runs no steps.
std::string describe(const am::Choice& c) {
    if (c.rename) return "rename";
    std::string out;
    // Steps are joined with " | " in the order they run. The JSON keys come out sorted, so
    // expected strings must list them alphabetically: "background" before "preset", "fromView"
    // before "id". Every step must have its params set, since they are dereferenced here.
    for (const auto& step : c.steps) out += (out.empty() ? "" : " | ") + step.id + " " + zorva::json::dump_text(*step.params);
    // Marks a choice whose answer may report skipped photos.
    if (c.skipped) out += " (skipped)";
    return out;
}

// The entries as lines: nesting by indent, "[off]" for disabled ones, names after "#".
void flatten(const std::vector<am::Entry>& level, const std::string& indent, Lines& out) {
    // Walks the menu depth first, so a submenu's children follow its own line directly, two spaces
    // deeper. Tests rely on this when they take the lines after a heading.
    for (const am::Entry& e : level) {
        if (e.kind == am::Entry::Kind::Separator) {
            out.push_back(indent + "---");
            continue;
        }
        // The parts come in a fixed order: label, ">" for a submenu, "[off]", the name, the choice
        // and the hover text. An example is "Delete #albumDelete:6 = album.delete {"id":6} ? "
        // followed by the hover text.
        std::string line = indent + e.label + (e.kind == am::Entry::Kind::Submenu ? " >" : "");
        if (!e.enabled) line += " [off]";
        if (!e.name.empty()) line += " #" + e.name;
        // Disabled entries print their choice too, which is why "Top Level [off]" is still
        // followed by its album.move.
        if (e.choice) line += " = " + describe(*e.choice);
        if (!e.hover.empty()) line += " ? " + e.hover;
        out.push_back(std::move(line));
        flatten(e.children, indent + "  ", out);
    }
}

// Builds presets that have a name and empty settings, which is enough for the menu: it shows the
// name and sends it back as the preset to use.
std::vector<engine::export_::ListedPreset> presets(std::initializer_list<const char*> names) {
    std::vector<engine::export_::ListedPreset> out;
    for (const char* n : names) out.push_back({engine::export_::ExportPreset{n, json::object()}, false});
    return out;
}

// Builds the menu for one album and flattens it. The album must exist in the catalog, as the
// lookup is dereferenced unchecked. Presets and devices are passed in, so the result does not
// depend on what the machine has stored or plugged in; with no devices the import menu holds its
// "No Camera or Card Found" line.
Lines lines_of(SidebarApp& s, std::uint64_t album, std::span<const engine::devices::Device> devices = {}) {
    Lines out;
    const auto listed = presets({"Web"});
    flatten(am::entries(s.app, *s.app.session().library.catalog.album(zm::AlbumId{album}), listed, devices), "", out);
    return out;
}

// Folders and albums share this hover text, so it also speaks of folders on a plain album's entry.
const std::string DELETE_HOVER = "Photos stay in All Photos. Deleting a folder also deletes its albums. You can undo this.";

// A folder holds no photos of its own, so it has no import, target or export entries; instead its
// "New" entries pass it on as the parent. Folder 1 is already at the top level, and there is no
// other folder to move it to.
TEST(AlbumMenu, EntriesOfAFolder) {
    SidebarApp s;
    const Lines folder{
        "New >",
        "  Create Album… = dialog.newAlbum {\"parent\":1}",
        "  Create Smart Album… = dialog.smartAlbum {\"parent\":1}",
        "  Create Smart Album from Filter… = dialog.newSmartAlbum {\"parent\":1}",
        "  Create Folder… = dialog.newFolder {\"parent\":1}",
        "---",
        "Move to >",
        "  Top Level [off] = album.move {\"id\":1,\"parent\":null}",
        "Rename… #albumRename:1 = rename",
        "Delete #albumDelete:1 = album.delete {\"id\":1} ? " + DELETE_HOVER,
    };
    // The whole list is compared, so an extra, missing or reordered entry fails too.
    EXPECT_EQ(lines_of(s, 1), folder);

    // Listed by hand, its contents can be sorted by name again.
    ASSERT_TRUE(s.app.session().execute("album.reorder", json{{"id", 2}, {"parent", 1}, {"before", 3}}));
    const Lines ordered = lines_of(s, 1);
    ASSERT_GE(ordered.size(), 6u);
    EXPECT_EQ(ordered[5], "Sort Contents A–Z = album.sort {\"parent\":1} ? Go back to listing them by name");
    EXPECT_EQ(ordered[6], "---");
}

TEST(AlbumMenu, EntriesOfAPlainAlbum) {
    SidebarApp s;
    // Both exports first show the album and select all its photos, because the export commands
    // carry no album id and work on what is selected.
    const std::string source = R"(library.source {"id":6,"kind":"album"} | library.selectAll {})";
    const Lines garden{
        "Add Selected Photos = album.addPhotos {\"id\":6} (skipped)",
        "Import > #button:albumImport",
        "  Import Photos… #button:albumImportPhotos = file.addPhotos {\"album\":6}",
        "  Import from Folder… #button:albumImportFolder = file.addFolder {\"album\":6}",
        "  Import from Device > #button:albumImportDevice",
        "    No Camera or Card Found [off]",
        "Set as Target Album (B adds to it) = album.setTarget {\"id\":6}",
        "Export Album… = " + source + " | dialog.export {}",
        "Export Album with Preset >",
        "  Web = " + source + R"( | app.export {"background":true,"preset":"Web"})",
        "---",
        "Move to >",
        "  Top Level [off] = album.move {\"id\":6,\"parent\":null}",
        "  Travel 2026 = album.move {\"id\":6,\"parent\":1}",
        "Rename… #albumRename:6 = rename",
        "Delete #albumDelete:6 = album.delete {\"id\":6} ? " + DELETE_HOVER,
    };
    // Garden is at the top level, so "Top Level" is disabled and the one folder is open to it.
    EXPECT_EQ(lines_of(s, 6), garden);

    // Inside a folder: "Top Level" is offered and the folder it is in is listed but disabled.
    const Lines inside = lines_of(s, 2);
    EXPECT_NE(std::find(inside.begin(), inside.end(), "  Top Level = album.move {\"id\":2,\"parent\":null}"), inside.end());
    EXPECT_NE(std::find(inside.begin(), inside.end(), "  Travel 2026 [off] = album.move {\"id\":2,\"parent\":1}"),
              inside.end());
}

// The quick collection is the target whenever no other album is set. Its menu therefore offers to
// become the target only while another album holds that place, and then sends a null id, which
// clears the explicit choice. Naming album 40 itself as the target gives the same menu as naming
// none.
TEST(AlbumMenu, TargetAndQuickCollectionEntries) {
    struct Case {
        const char* what;
        std::uint64_t album;
        std::optional<std::uint64_t> target;
        std::vector<std::string> want;  // the entries after the import menu, up to the export
    };
    const Case cases[] = {
        {"the explicit target", 6, 6, {"Stop Using as Target Album = album.setTarget {\"id\":null}"}},
        {"another album is the target", 6, 7, {"Set as Target Album (B adds to it) = album.setTarget {\"id\":6}"}},
        {"the quick collection, no target set", 40, std::nullopt,
         {"Clear Quick Collection = album.clearQuick {}"}},
        {"the quick collection, another album the target", 40, 6,
         {"Set as Target Album (B adds to it) = album.setTarget {\"id\":null}",
          "Clear Quick Collection = album.clearQuick {}"}},
        {"the quick collection set as the target itself", 40, 40, {"Clear Quick Collection = album.clearQuick {}"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SidebarApp s;
        // The last field marks album 40 as the quick collection; the empty one before it means it
        // has no smart rules.
        add_album(s.app.session().library.catalog, {40, "Quick Collection", {}, false, {}, true});
        // Written straight into the session, so the menu is built from this state without a
        // command having run.
        if (c.target) s.app.session().library.target_album = zm::AlbumId{*c.target};
        const Lines lines = lines_of(s, c.album);
        // With no devices given, this placeholder is the last line of the import menu and so marks
        // where the entries of interest begin.
        const auto from = std::find(lines.begin(), lines.end(), "    No Camera or Card Found [off]");
        // The ellipsis belongs to the match: it keeps "Export Album with Preset" from being taken
        // for the export entry.
        const auto to = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("Export Album…"); });
        ASSERT_NE(from, lines.end());
        ASSERT_NE(to, lines.end());
        // Both markers are left out: the range starts one past the placeholder and stops before
        // the export line.
        EXPECT_EQ(Lines(from + 1, to), c.want);
    }
}

TEST(AlbumMenu, SmartAndEmptyAlbumsAndLocalSelections) {
    SidebarApp s;
    auto& c = s.app.session().library.catalog;
    // A filter makes the album a smart one: its photos follow from the rule, here a rating of 4,
    // and are not added by hand.
    catalog::query::Filter picks;
    picks.rating = 4;
    add_album(c, {50, "Best", {}, false, picks});
    add_album(c, {51, "Nothing yet"});

    const Lines smart = lines_of(s, 50);
    ASSERT_GE(smart.size(), 3u);
    EXPECT_EQ(smart[0], "Edit Smart Album… = dialog.smartAlbum {\"id\":50}");
    EXPECT_EQ(smart[1], "Update Rules from Current Filter = album.setRules {\"fromView\":true,\"id\":50}");
    // The match includes " = " right after the label, so a disabled entry, which has "[off]"
    // there, would fail.
    EXPECT_TRUE(smart[2].starts_with("Export Album… = ")) << "a smart album with photos exports";
    // Photos cannot be put into a smart album by hand, so nothing that adds, imports or makes it a
    // target may appear at any depth.
    for (const auto& line : smart) {
        EXPECT_FALSE(line.starts_with("Add Selected Photos")) << line;
        EXPECT_FALSE(line.starts_with("Import")) << line;
        EXPECT_EQ(line.find("Target"), std::string::npos) << line;
    }

    const Lines empty = lines_of(s, 51);
    const auto exports = std::find_if(empty.begin(), empty.end(), [](const std::string& l) { return l.starts_with("Export"); });
    ASSERT_NE(exports, empty.end());
    EXPECT_TRUE(exports->starts_with("Export Album… [off]")) << *exports;
    // The export entry has no children, so the preset submenu is the very next line. Both are off
    // because the album has no photos to export.
    EXPECT_TRUE((exports + 1)->starts_with("Export Album with Preset > [off]")) << *(exports + 1);

    // Nothing selected: the command decides. Only Local photos selected: disabled, and why.
    s.app.session().library.view.selection.clear();
    // The active photo is cleared along with the selection, so neither can stand in for chosen
    // photos.
    s.app.session().library.view.active.reset();
    EXPECT_EQ(lines_of(s, 51)[0], "Add Selected Photos = album.addPhotos {\"id\":51} (skipped)");
    // Photos 1 and 2 become Local, and photo 3 is left as it is for the mixed case at the end.
    ASSERT_TRUE(c.apply(catalog::ops::SetLocal{zm::PhotoId{1}, true}));
    ASSERT_TRUE(c.apply(catalog::ops::SetLocal{zm::PhotoId{2}, true}));
    s.app.session().library.view.selection = {zm::PhotoId{1}, zm::PhotoId{2}};
    EXPECT_EQ(lines_of(s, 51)[0],
              "Add Selected Photos [off] = album.addPhotos {\"id\":51} (skipped) ? " + grid::albums_hint());
    // One photo that is not Local is enough to enable the entry; the "(skipped)" mark stays, since
    // the command may pass over the others.
    s.app.session().library.view.selection.push_back(zm::PhotoId{3});
    EXPECT_TRUE(lines_of(s, 51)[0].starts_with("Add Selected Photos = ")) << "one library photo among them";
}

TEST(AlbumMenu, ImportFromTwoDevices) {
    SidebarApp s;
    // Each device gives its label, its photo folder and its root. The menu must send the photo
    // folder, the path ending in DCIM, and not the root.
    const std::vector<engine::devices::Device> cards{{"EOS_DIGITAL", "/media/ada/EOS_DIGITAL/DCIM", "/media/ada/EOS_DIGITAL"},
                                                     {"NIKON", "/media/ada/NIKON/DCIM", "/media/ada/NIKON"}};
    const Lines lines = lines_of(s, 6, cards);
    const auto device = std::find(lines.begin(), lines.end(), "  Import from Device > #button:albumImportDevice");
    ASSERT_NE(device, lines.end());
    // The two devices are the submenu's first children, so they are the next two lines. Their
    // names end in the position in the list, 0 and 1, which keeps them distinct even if two cards
    // have the same label.
    EXPECT_EQ(Lines(device + 1, device + 3),
              (Lines{R"(    EOS_DIGITAL… #button:albumImportDevice:0 = file.addFromDevice {"album":6,"path":"/media/ada/EOS_DIGITAL/DCIM"})",
                     R"(    NIKON… #button:albumImportDevice:1 = file.addFromDevice {"album":6,"path":"/media/ada/NIKON/DCIM"})"}));
}

// The targets form a flat list of folders sorted by name without regard to case, so "Alpha" and
// "alpha" tie and their ids 2 and 3 decide. Leaving out the moved folder and all below it keeps a
// folder from ending up inside itself.
TEST(AlbumMenu, MoveToLeavesOutTheAlbumAndWhatIsInsideIt) {
    catalog::Catalog c;
    add_album(c, {1, "beta", {}, true});
    add_album(c, {2, "Alpha", {}, true});
    add_album(c, {3, "alpha", {}, true});
    add_album(c, {4, "Moved", {}, true});
    add_album(c, {5, "Child", 4, true});
    add_album(c, {6, "Grandchild", 5, true});
    add_album(c, {7, "An album", 4});
    const auto names = [&](std::uint64_t moved) {
        Lines out;
        // The id is printed beside the name, since names that differ only in case would be easy to
        // confuse in a failure message.
        for (const auto& [id, name] : am::move_targets(c, zm::AlbumId{moved})) out.push_back(fmt::format("{} {}", id.value, name));
        return out;
    };
    EXPECT_EQ(names(4), (Lines{"2 Alpha", "3 alpha", "1 beta"})) << "ties by id; the folder and all inside it left out";
    // An album has nothing inside it, so every folder is listed, even 4, which already holds it.
    // Leaving the current parent enabled or not is decided when the entries are built.
    EXPECT_EQ(names(7), (Lines{"2 Alpha", "3 alpha", "1 beta", "5 Child", "6 Grandchild", "4 Moved"}));
    // Moving 5 leaves out 5 and its child 6, but keeps its parent 4.
    EXPECT_EQ(names(5), (Lines{"2 Alpha", "3 alpha", "1 beta", "4 Moved"}));
}

// Each choice through the application, its command answered by the test: what is sent and
// the toast shown for a success and for a failure (every failure shows, for 6 s).
TEST(AlbumMenu, ChoicesRunTheirCommandsAndShowTheirAnswers) {
    struct Case {
        const char* what;
        std::uint64_t album;
        const char* entry;  // the first line starting with it
        json answer;        // the last command's success
        // Every command the choice sends, in order; its length also tells the handler which one is
        // the last.
        std::vector<std::string> sent;
        std::optional<std::string> success_toast, failure_toast;
    };
    // The text must reach the toast unchanged.
    const std::string failed = "refused by the test";
    // Only adding photos has a toast on success, built from the answer's skipped count of 1. The
    // other successes stay silent, while each failure shows the command's message.
    const Case cases[] = {
        {"adding the selection", 6, "Add Selected Photos", json{{"added", 0}, {"skipped", 1}},
         {R"(album.addPhotos {"id":6})"}, grid::skipped_text(1), failed},
        {"importing", 6, "  Import Photos…", json::object(), {R"(file.addPhotos {"album":6})"}, std::nullopt, failed},
        {"the target", 6, "Set as Target Album", json::object(), {R"(album.setTarget {"id":6})"}, std::nullopt, failed},
        {"exporting with a preset", 6, "  Web", json::object(),
         {R"(library.source {"id":6,"kind":"album"})", "library.selectAll {}", R"(app.export {"background":true,"preset":"Web"})"},
         std::nullopt, failed},
        {"the export dialog", 6, "Export Album…", json::object(),
         {R"(library.source {"id":6,"kind":"album"})", "library.selectAll {}", "dialog.export {}"}, std::nullopt, failed},
        {"deleting", 6, "Delete", json::object(), {R"(album.delete {"id":6})"}, std::nullopt, failed},
        {"moving", 2, "  Top Level", json::object(), {R"(album.move {"id":2,"parent":null})"}, std::nullopt, failed},
        {"a new folder inside", 1, "  Create Folder…", json::object(), {R"(dialog.newFolder {"parent":1})"}, std::nullopt,
         failed},
    };
    for (const auto& c : cases) {
        // Each choice runs twice, in a new app each time, so no toast or state carries over from
        // the success to the failure.
        for (const bool fail : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (fail ? ", failing" : ""));
            SidebarApp s;
            std::vector<std::string> sent;
            testing_support::answer_commands(s.app, [&](std::string_view id, const json& params) -> std::optional<std::expected<json, CommandError>> {
                // Recorded before it is answered, so the size checked next already counts this
                // command.
                sent.push_back(std::string(id) + " " + zorva::json::dump_text(params));
                // Earlier steps succeed with a null answer, and only the last gets the case's
                // outcome. Exporting with a preset sends three: sizes 1 and 2 pass here, and the
                // third gets the success or the failure.
                if (sent.size() < c.sent.size()) return json(nullptr);
                if (fail) return std::unexpected(CommandError(failed));
                return c.answer;
            });
            const auto* album = s.app.session().library.catalog.album(zm::AlbumId{c.album});
            const auto listed = presets({"Web"});
            // Kept in a local because the choice found below is a pointer into it and is still
            // used when it is performed.
            const auto entries = am::entries(s.app, *album, listed, {});
            Lines lines;
            flatten(entries, "", lines);
            // Find the entry by its line's start, then walk the same path in the entries.
            const am::Choice* choice = nullptr;
            // A std::function, because the search calls itself for the children.
            std::function<void(const std::vector<am::Entry>&, const std::string&)> look =
                [&](const std::vector<am::Entry>& level, const std::string& indent) {
                    for (const auto& e : level) {
                        // The first match in menu order wins. The indent is built as in flatten,
                        // so "  Web" matches only one level down, and entries without a choice,
                        // such as submenu headings, are passed over.
                        if (!choice && e.choice && (indent + e.label).starts_with(c.entry)) choice = &*e.choice;
                        look(e.children, indent + "  ");
                    }
                };
            look(entries, "");
            ASSERT_TRUE(choice) << c.entry;
            // Clears any toast left from starting up, so one seen later comes from the choice.
            s.app.state().runtime.toast.reset();
            am::perform(s.app, *album, *choice);
            // The same list is expected when failing, as the failure comes with the last command,
            // after all have been sent.
            EXPECT_EQ(sent, c.sent);
            const auto& want = fail ? c.failure_toast : c.success_toast;
            if (want) {
                ASSERT_TRUE(s.app.state().runtime.toast);
                EXPECT_EQ(s.app.state().runtime.toast->text, *want);
                EXPECT_NEAR(s.app.state().runtime.toast->until - s.app.input_time(), fail ? 6.0 : 1.4, 1e-6);
            } else {
                // The toast's text is read only if the check fails, which is just when there is a
                // toast to read.
                EXPECT_FALSE(s.app.state().runtime.toast) << s.app.state().runtime.toast->text;
            }
        }
    }
}

// Runs the menu through real clicks and lets the commands act on the catalog, where the test
// before answers them itself.
TEST(AlbumMenu, OpenedOnARowItDeletesAndRenames) {
    SidebarApp s;
    s.click(s.centre("source:album:6"), shell::Button::secondary);
    // The menu's entries are looked up after one more frame, once it has been laid out.
    s.frame();
    ASSERT_TRUE(s.at("albumDelete:6"));
    EXPECT_TRUE(s.at("button:albumImport"));
    // The position is taken while the menu is open, since its entries are gone after the choice.
    const kit::Pos2 at = s.centre("albumDelete:6");
    s.press(at);
    s.release(at);
    EXPECT_EQ(s.sent_of("album.delete"), (std::vector<Sent>{{"album.delete", {{"id", 6}}}}));
    EXPECT_FALSE(s.app.session().library.catalog.album(zm::AlbumId{6}));
    s.frame();
    EXPECT_FALSE(s.at("albumDelete:6")) << "the menu closed";

    // A folder's menu opens on its triangle too; Rename opens the dialog with the name.
    s.click(s.centre("albumToggle:1"), shell::Button::secondary);
    s.frame();
    ASSERT_TRUE(s.at("albumDelete:1"));
    // The import button was there for album 6, so its absence here shows the menu was built anew
    // for the folder.
    EXPECT_FALSE(s.at("button:albumImport")) << "a folder imports nothing";
    ASSERT_TRUE(s.at("albumRename:1"));
    const kit::Pos2 r = s.centre("albumRename:1");
    s.press(r);
    s.release(r);
    ASSERT_TRUE(s.app.state().dialog);
    // The dialog is filled with the folder's present name and its id. Reading another kind of
    // dialog here would throw and fail the test.
    EXPECT_EQ(std::get<state::dialogs::RenameAlbum>(s.app.state().dialog->value),
              (state::dialogs::RenameAlbum{"Travel 2026", 1}));
}

}  // namespace
}  // namespace zorva::ui::panels::left
