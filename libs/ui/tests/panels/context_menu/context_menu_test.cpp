// The photo context menu: its entries in each source and selection, what they run, and the
// answers shown for given replies of a recording runner; the colour label menu drawn.

#include <gtest/gtest.h>

#include <map>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "fixtures/alone_frames.h"
#include "fixtures/bars_fixture.h"
#include "zorva/engine/export/export.h"
#include "zorva/json/value_dump.h"
#include "zorva/ui/menus/menus.h"
#include "zorva/ui/pick/pick.h"
#include "zorva/ui/panels/context_menu/context_menu.h"
#include "zorva/ui/panels/context_menu/entries.h"
#include "zorva/ui/state/dialog.h"
#include "fixtures/engine_answers.h"

namespace zorva::ui {
namespace {

namespace zm = catalog::model;
namespace pm = panels::grid::photo_menu;
using nlohmann::json;
using testing_support::Sent;
using Kind = engine::view::LibrarySource::Kind;

// Turns an action into the text that the expected lists compare: route prefix, command id,
// parameters as JSON, then a suffix for the reply kind. A typed "library.findSimilar" with
// {"id":2} and the Similar reply becomes `library.findSimilar {"id":2} (similar)`. The two actions
// that are no commands get a fixed phrase, so a test can tell them from a command with the same
// label.
std::string describe(const pm::Action& action) {
    if (std::holds_alternative<pm::ConfirmDeletePermanently>(action)) return "confirm permanent delete";
    if (std::holds_alternative<pm::MoveToFolder>(action)) return "pick a folder";
    // std::get throws for any alternative other than Command, so a new kind of action needs its
    // own branch above this line.
    const auto& c = std::get<pm::Command>(action);
    // Routes other than these two get no prefix. In the expected lists a bare id therefore means
    // the ordinary typed route, and "menu bar photo.delete" one that goes through the menu bar.
    const char* route = c.route == pm::Route::Dispatcher ? "dispatcher " : c.route == pm::Route::MenuBar ? "menu bar " : "";
    // The table is indexed by the numeric value of the reply, so its order must follow the
    // enumerators; a value above 3 would read past its end.
    static constexpr const char* REPLIES[] = {"", " (similar)", " (album)", " (exported)"};
    return fmt::format("{}{} {}{}", route, c.id, zorva::json::dump_text(*c.params), REPLIES[static_cast<int>(c.reply)]);
}

// The entries as lines: nesting by indent, "[off]" for disabled ones, test ids after "#".
void flatten(const std::vector<pm::Entry>& level, const std::string& indent, std::vector<std::string>& out) {
    // Depth first: an entry's line is written before those of its children, which are indented two
    // spaces further. Comparing one flat vector thus checks order and nesting together, as in "Set
    // Flag >" followed by "  Pick = …".
    for (const pm::Entry& e : level) {
        std::string line = indent;
        switch (e.kind) {
            // The continue belongs to the loop, not the switch: a separator is done here and gets
            // none of the suffixes below.
            case pm::Entry::Kind::Separator: out.push_back(indent + "---"); continue;
            case pm::Entry::Kind::Button: line += e.label; break;
            case pm::Entry::Kind::Submenu: line += e.label + " >"; break;
            // A label menu is marked instead of expanded; no lines follow it in the expected list.
            // Its rows are covered by the LabelMenu test, which draws them.
            case pm::Entry::Kind::LabelMenu: line += e.label + " > (labels)"; break;
        }
        // The suffixes come in a fixed order: state, test ids, action, hint. The action is written
        // for disabled entries too, so "Paste Edit Settings [off] = develop.paste {}" still pins
        // the command behind a greyed entry.
        if (!e.enabled) line += " [off]";
        for (const auto& id : e.ids) line += " #" + id;
        if (e.action) line += " = " + describe(*e.action);
        if (e.disabled_hint) line += " ? " + *e.disabled_hint;
        out.push_back(std::move(line));
        flatten(e.children, indent + "  ", out);
    }
}

// Builds a preset list from names alone, each with an empty settings object, since the menu lines
// show nothing of a preset but its name.
std::vector<engine::export_::ListedPreset> presets(std::initializer_list<const char*> names) {
    std::vector<engine::export_::ListedPreset> out;
    for (const char* n : names) out.push_back({engine::export_::ExportPreset{n, json::object()}, false});
    return out;
}

// Builds an album with a chosen id, so that expected texts can name it by number. An album is
// smart by having a filter at all: an empty Filter{} is enough.
zm::Album album(std::uint64_t id, std::string name, bool folder = false, bool smart = false) {
    zm::Album a;
    a.id = zm::AlbumId{id};
    a.name = std::move(name);
    a.folder = folder;
    if (smart) a.smart = catalog::query::Filter{};
    return a;
}

// Photos 1 … 6 (files that do not exist); albums: 1 Trips, 2 Best (smart), 3 Years (folder),
// 4 Quick Collection.
struct Menu {
    ZorvaApp app;

    // The session is filled inside a lambda because the albums must be in its catalog before it is
    // moved into the application. `tweak` is handed to bar_session to alter the photos; `albums`
    // false leaves the library without any album.
    explicit Menu(const std::function<void(zm::Photo&)>& tweak = {}, bool albums = true)
        : app([&] {
              auto s = testing_support::bar_session(6, tweak);
              if (albums) {
                  for (auto a : {album(1, "Trips"), album(2, "Best", false, true), album(3, "Years", true)})
                      EXPECT_TRUE(s.library.catalog.apply(catalog::ops::AddAlbum{a}));
                  // The quick flag is no parameter of album(), so it is set on the copy before the
                  // album is added; afterwards the catalog holds its own state.
                  zm::Album quick = album(4, "Quick Collection");
                  quick.quick = true;
                  // EXPECT is used because the fatal ASSERT macros return without a value, which
                  // does not compile in a lambda that returns the application.
                  EXPECT_TRUE(s.library.catalog.apply(catalog::ops::AddAlbum{quick}));
              }
              // The application starts with empty services, so there is no folder chooser and
              // "Move to Folder…" is absent from the lists until a test installs one.
              return ZorvaApp(std::move(s), Services{});
          }()) {}

    // Writes the selection straight into the view, without running a command. The order given is
    // kept and the last id becomes the active photo: {3, 5} makes 5 active. An empty list clears
    // both.
    void select(std::vector<std::uint64_t> ids) {
        app.session().library.view.selection.clear();
        for (auto id : ids) app.session().library.view.selection.push_back(zm::PhotoId{id});
        app.session().library.view.active = ids.empty() ? std::nullopt : std::optional(zm::PhotoId{ids.back()});
    }
    // Builds the entries anew on each call for the photo clicked, which need not be the active
    // one. With {3, 5} selected, lines(3) and lines(5) differ in their stack entries. The runner
    // is the application's, so enabled states come from the application itself.
    std::vector<std::string> lines(std::uint64_t photo, std::span<const engine::export_::ListedPreset> list) {
        std::vector<std::string> out;
        pm::AppRunner runner(app);
        flatten(pm::entries(app, runner, zm::PhotoId{photo}, list), "", out);
        return out;
    }
    std::vector<std::string> lines(std::uint64_t photo) {
        // The other overload takes a span, which owns nothing, so the vector is a named local that
        // outlives the call. Both names show up under "Export with Preset".
        const auto none = presets({"Web 2048", "Print TIFF"});
        return lines(photo, none);
    }
};

// Suffix for entries whose availability the test asks of the application instead of fixing it.
std::string off(bool enabled) { return enabled ? "" : " [off]"; }

// Finds the first line whose text starts with `start`, ignoring the indentation, and returns the
// whole line with it. Nested entries are found too. Because the match is at the start, "Panorama…"
// does not hit "HDR Panorama…". Without a match the result is empty, which the tests use to check
// that an entry is absent.
std::optional<std::string> line_of(const std::vector<std::string>& lines, std::string_view start) {
    for (const auto& l : lines) {
        // A line of nothing but spaces would make substr throw, as the search would return npos;
        // the lines searched here carry a label or "---".
        const std::string_view trimmed = std::string_view(l).substr(l.find_first_not_of(' '));
        if (trimmed.starts_with(start)) return l;
    }
    return std::nullopt;
}

TEST(PhotoMenu, RegularSourceOnePhotoNothingCopiedNoStack) {
    Menu m;
    m.select({2});
    // Whether these four commands are available is the application's answer, so it is read first
    // and put into the expected text. The test then pins label, place and command of the entries,
    // but not their state.
    const bool ostrel = menus::ui_enabled(m.app, "photo.editInOstrel");
    const bool original = menus::ui_enabled(m.app, "photo.openOriginalInExternal");
    const bool sync = menus::ui_enabled(m.app, "dialog.syncSettings");
    const bool finder = menus::ui_enabled(m.app, "app.showInFinder");
    // The complete menu is compared, so adding, moving or renaming one entry changes this list.
    // The album sub-menu offers 1 and 4 but neither the smart album 2 nor the folder 3. JSON keys
    // come out sorted, hence "background" before "preset".
    const std::vector<std::string> want = {
        "Open in Detail = view.detail {}",
        "Edit In >" + off(ostrel),
        "  Edit in Ostrel = photo.editInOstrel {}",
        "  Edit in Other Editor = photo.editInExternal {}",
        "  Open Original in Other Editor (RAW, no copy)" + off(original) + " = photo.openOriginalInExternal {}",
        "Find Similar Photos = library.findSimilar {\"id\":2} (similar)",
        "Set as Reference Photo = photo.setReference {\"id\":2}",
        "---",
        "Set Rating >",
        "  No Stars = photo.rate {\"rating\":0}",
        "  \u2605 = photo.rate {\"rating\":1}",
        "  \u2605\u2605 = photo.rate {\"rating\":2}",
        "  \u2605\u2605\u2605 = photo.rate {\"rating\":3}",
        "  \u2605\u2605\u2605\u2605 = photo.rate {\"rating\":4}",
        "  \u2605\u2605\u2605\u2605\u2605 = photo.rate {\"rating\":5}",
        "Set Flag >",
        "  Pick = photo.flag {\"flag\":\"pick\"}",
        "  Reject = photo.flag {\"flag\":\"reject\"}",
        "  Unflagged = photo.flag {\"flag\":\"none\"}",
        "Set Color Label > (labels)",
        "Add to Album > #button:contextAddToAlbum",
        "  Trips #button:contextAlbum:1 = album.addPhotos {\"id\":1} (album)",
        "  Quick Collection #button:contextAlbum:4 = album.addPhotos {\"id\":4} (album)",
        "  ---",
        "  New Album… #button:contextNewAlbum = dialog.newAlbum {}",
        "Rename… = dialog.rename {}",
        "Reload from Disk = photo.reload {}",
        "Create Virtual Copy = photo.virtualCopy {}",
        "Create Version = version.create {}",
        "Stack >",
        "  Group into Stack [off] = stack.group {}",
        "  Ungroup Stack [off] = stack.ungroup {}",
        "  Remove from Stack [off] = stack.remove {}",
        "  Set as Top of Stack [off] = stack.setTop {}",
        "  Move Up in Stack [off] = stack.moveUp {}",
        "  Move Down in Stack [off] = stack.moveDown {}",
        "  Split Stack [off] = stack.split {}",
        "  Expand/Collapse Stack [off] = stack.toggle {}",
        "  ---",
        "  Auto-Stack by Capture Time… = dialog.autoStack {}",
        "---",
        "Copy Edit Settings = develop.copy {}",
        "Paste Edit Settings [off] = develop.paste {}",
        "Paste Selected Settings… [off] = dialog.pasteSettings {}",
        "Sync Settings…" + off(sync) + " = dispatcher dialog.syncSettings {}",
        "Reset Edits = develop.reset {}",
        "Photo Merge >",
        "  HDR… [off] = dialog.mergeHdr {}",
        "  Panorama… [off] = dialog.mergePanorama {}",
        "  HDR Panorama… [off] = dialog.mergeHdrPanorama {}",
        "---",
        "Rotate Left = photo.rotateLeft {}",
        "Rotate Right = photo.rotateRight {}",
        "---",
        "Locate Missing File… = photo.locate {}",
        "Show in File Manager" + off(finder) + " = app.showInFinder {}",
        "Export… = dialog.export {}",
        "Export with Preset >",
        "  Web 2048 = app.export {\"background\":true,\"preset\":\"Web 2048\"} (exported)",
        "  Print TIFF = app.export {\"background\":true,\"preset\":\"Print TIFF\"} (exported)",
        "---",
        "Delete Photo #button:contextDelete #button:contextDeletePhoto = menu bar photo.delete {}",
    };
    EXPECT_EQ(m.lines(2), want);
}

TEST(PhotoMenu, AlbumSources) {
    Menu m;
    m.select({3});
    // Album 1 is neither smart nor a folder, so photos can be taken out of it and one can be its
    // cover. The cover command carries two ids: the album's as "id" and the clicked photo's as
    // "photo".
    m.app.session().library.view.source = engine::view::LibrarySource::of_album(zm::AlbumId{1});
    auto lines = m.lines(3);
    EXPECT_EQ(line_of(lines, "Remove from Album"), "Remove from Album = album.removePhotos {\"id\":1}");
    EXPECT_EQ(line_of(lines, "Set as Album Cover"), "Set as Album Cover = album.setCover {\"id\":1,\"photo\":3}");
    // line_of says nothing about position, so the neighbour is looked up as well: the cover entry
    // must stand directly before "Rename…".
    const auto before_rename = std::find(lines.begin(), lines.end(), "Rename… = dialog.rename {}");
    ASSERT_NE(before_rename, lines.end());
    EXPECT_EQ(*(before_rename - 1), "Set as Album Cover = album.setCover {\"id\":1,\"photo\":3}");
    m.app.session().library.view.source = engine::view::LibrarySource::of_album(zm::AlbumId{4});
    EXPECT_TRUE(line_of(m.lines(3), "Remove from Album")) << "the Quick Collection is a regular album";
    // Sources whose photos cannot be removed by hand: the smart album 2, the album folder 3, an id
    // that no album has, and a source that is no album. None of them may offer the two album
    // entries.
    for (const auto& source : {engine::view::LibrarySource::of_album(zm::AlbumId{2}),
                               engine::view::LibrarySource::of_album(zm::AlbumId{3}),
                               engine::view::LibrarySource::of_album(zm::AlbumId{99}),
                               engine::view::LibrarySource::of(Kind::Folder)}) {
        m.app.session().library.view.source = source;
        lines = m.lines(3);
        EXPECT_FALSE(line_of(lines, "Remove from Album")) << engine::view::debug_text(source);
        EXPECT_FALSE(line_of(lines, "Set as Album Cover")) << engine::view::debug_text(source);
    }
}

TEST(PhotoMenu, RecentlyDeleted) {
    // Marks the even photos 2, 4 and 6 as deleted. The short menu below depends on the source
    // being Recently Deleted; the same photos in another source get the long one.
    Menu one([](zm::Photo& p) { p.deleted = p.id.value % 2 == 0; });
    one.app.session().library.view.source = engine::view::LibrarySource::of(Kind::RecentlyDeleted);
    one.select({4});
    EXPECT_EQ(one.lines(4), (std::vector<std::string>{
                                "Restore #gridMenu:restore = photo.restore {\"ids\":[4]}",
                                "Delete Permanently… #gridMenu:deletePermanently = confirm permanent delete",
                                "---",
                                "Open in Detail = view.detail {}",
                            }));
    // Photo 3 is not deleted, so of the four selected photos three are restored. The label counts
    // those three, not the selection, and the ids are passed explicitly.
    one.select({2, 3, 4, 6});
    EXPECT_EQ(one.lines(4).front(), "Restore 3 Photos #gridMenu:restore = photo.restore {\"ids\":[2,4,6]}")
        << "only the selected photos that are deleted, in selection order";
}

TEST(PhotoMenu, LocalPhotosCannotGoIntoAlbums) {
    // Photos 1 to 3 are Local. With {1, 2} selected the entry is disabled, loses its " >" because
    // it is no sub-menu any more, and explains itself with the hint.
    Menu m([](zm::Photo& p) { p.local = p.id.value <= 3; });
    m.select({1, 2});
    EXPECT_EQ(line_of(m.lines(2), "Add to Album"),
              "Add to Album [off] #button:contextAddToAlbum ? " + panels::grid::albums_hint());
    EXPECT_EQ(panels::grid::albums_hint(), "Albums hold library photos: Add to My Photos first");
    // One library photo is enough to keep the sub-menu: 3 is Local, 4 is not.
    m.select({3, 4});
    EXPECT_EQ(line_of(m.lines(4), "Add to Album"), "Add to Album > #button:contextAddToAlbum") << "one is not Local";
    // With no albums the sub-menu holds just the entry for a new one, so the line right after the
    // heading must be that entry and not a separator.
    Menu none({}, false);
    none.select({1});
    const auto lines = none.lines(1);
    const auto at = std::find(lines.begin(), lines.end(), "Add to Album > #button:contextAddToAlbum");
    ASSERT_NE(at, lines.end());
    EXPECT_EQ(*(at + 1), "  New Album… #button:contextNewAlbum = dialog.newAlbum {}") << "no separator before it";
}

TEST(PhotoMenu, DeletedPhotosInARegularSource) {
    Menu m([](zm::Photo& p) { p.deleted = p.id.value == 5; });
    // The clicked photo 4 is not deleted, but 5 in the selection is. That one deleted photo is
    // enough to replace the plain delete entry with the restore and permanent delete pair.
    m.select({4, 5});
    auto lines = m.lines(4);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "Restore = photo.restore {}");
    EXPECT_EQ(lines.back(), "Delete Permanently… = confirm permanent delete");
    m.select({4, 6});
    EXPECT_EQ(m.lines(4).back(),
              "Delete 2 Photos #button:contextDelete #button:contextDeletePhoto = menu bar photo.delete {}");
    // With nothing selected the active photo counts as the selection, and 5 is deleted.
    m.app.session().library.view.selection.clear();
    m.app.session().library.view.active = zm::PhotoId{5};
    EXPECT_EQ(m.lines(5).back(), "Delete Permanently… = confirm permanent delete") << "a deleted active photo";
}

TEST(PhotoMenu, StackMergeCopiedAndPresets) {
    Menu m;
    ASSERT_TRUE(m.app.session().library.catalog.apply(
        catalog::ops::AddStack{{zm::StackId{1}, {zm::PhotoId{2}, zm::PhotoId{3}}, false}}));
    // Photo 3 is in the stack and 5 is not, so the same selection shows both cases, depending on
    // which of the two is clicked.
    m.select({3, 5});
    // Paste is enabled by the clipboard holding anything, even an empty object. In the one-photo
    // test, where it holds nothing, both paste entries are off.
    m.app.session().develop_clipboard = json::object();
    auto lines = m.lines(3);
    for (const char* entry : {"Group into Stack", "Ungroup Stack", "Remove from Stack", "Set as Top of Stack",
                              "Move Up in Stack", "Move Down in Stack", "Split Stack", "Expand/Collapse Stack"})
        EXPECT_EQ(line_of(lines, entry)->find("[off]"), std::string::npos) << entry;
    for (const char* entry : {"HDR…", "Panorama…", "HDR Panorama…", "Paste Edit Settings", "Paste Selected Settings…"})
        EXPECT_EQ(line_of(lines, entry)->find("[off]"), std::string::npos) << entry;
    // Clicking 5 turns "Ungroup Stack" off because the clicked photo is in no stack, while "Group
    // into Stack" stays on because it goes by the number of selected photos.
    lines = m.lines(5);
    EXPECT_NE(line_of(lines, "Ungroup Stack")->find("[off]"), std::string::npos) << "5 is in no stack";
    EXPECT_EQ(line_of(lines, "Group into Stack")->find("[off]"), std::string::npos) << "two photos selected";
    const auto empty = presets({});
    lines = m.lines(5, empty);
    const auto at = std::find(lines.begin(), lines.end(), "Export with Preset >");
    ASSERT_NE(at, lines.end());
    // An unindented "---" is the separator of the outer level, so the sub-menu entry has no
    // children. A separator inside it would read "  ---".
    EXPECT_EQ(*(at + 1), "---") << "no presets: an empty submenu";
}

TEST(PhotoMenu, MissingFileEntryOnlyForUnreachableFiles) {
    // A file that is sure to exist in the source tree. Photo 1 gets it as its source, while the
    // others keep paths that lead nowhere.
    const std::string here = std::string(ZORVA_SOURCE_DIR) + "/README.md";
    Menu m([&](zm::Photo& p) {
        if (p.id.value == 1) p.source = zm::Source::file(here);
    });
    m.select({1});
    EXPECT_FALSE(line_of(m.lines(1), "Locate Missing File…"));
    m.select({2});
    EXPECT_TRUE(line_of(m.lines(2), "Locate Missing File…"));
    EXPECT_FALSE(line_of(m.lines(99), "Locate Missing File…")) << "an unknown photo counts as absent";
}

// Records what the menu runs and answers with the replies given.
struct Recorder : pm::Runner {
    std::vector<std::pair<pm::Route, Sent>> calls;
    // Replies by command id. An id without one succeeds with an empty object, so a test sets only
    // the replies it cares about. A reply is not used up: running the command again gives it
    // again.
    std::map<std::string, std::expected<json, std::string>> replies;
    int confirms = 0;
    // What the folder question answers, in three states: no value means the answer comes later, an
    // empty list means the question was cancelled, and otherwise the list holds the chosen paths.
    std::optional<std::vector<std::string>> folder;
    std::vector<std::string> titles;

    std::expected<json, std::string> run(pm::Route route, std::string_view id, const json& params) override {
        calls.push_back({route, {std::string(id), params}});
        const auto it = replies.find(std::string(id));
        return it == replies.end() ? std::expected<json, std::string>(json::object()) : it->second;
    }
    // Everything is enabled, so tests with this runner do not depend on the state of the
    // application.
    bool enabled(std::string_view) override { return true; }
    void confirm_delete_permanently() override { ++confirms; }
    std::optional<std::vector<std::string>> ask_folder(std::string_view title) override {
        titles.emplace_back(title);
        return folder;
    }
};

// Gives "" when no toast is up, so comparing with "" checks that nothing was shown.
std::string toast(const ZorvaApp& app) { return app.state().runtime.toast ? app.state().runtime.toast->text : ""; }

TEST(PhotoMenuActions, SelectionFixUpFirst) {
    Menu m;
    m.select({2, 3});
    Recorder r;
    pm::fix_selection(m.app, r, zm::PhotoId{3});
    EXPECT_TRUE(r.calls.empty()) << "a photo of the selection keeps it";
    // Photo 5 is outside {2, 3}, so a select command for it alone must go out first. The recorder
    // notes the command without carrying it out, which is why the test looks at the call and not
    // at the selection.
    pm::fix_selection(m.app, r, zm::PhotoId{5});
    ASSERT_EQ(r.calls.size(), 1u);
    EXPECT_EQ(r.calls[0].second, (Sent{"library.select", {{"ids", {5}}}}));
}

TEST(PhotoMenuActions, AnswersOfSimilarAlbumAndExport) {
    struct Case {
        const char* name;
        pm::Command command;
        std::expected<json, std::string> reply;
        std::string toast;
    };
    using pm::Reply;
    using pm::Route;
    const pm::Command similar{Route::Typed, "library.findSimilar", json{{"id", 2}}, Reply::Similar};
    const pm::Command add{Route::Typed, "album.addPhotos", json{{"id", 1}}, Reply::Album};
    const pm::Command exported{Route::Typed, "app.export", json{{"preset", "Web"}, {"background", true}}, Reply::Exported};
    // The counts come from the reply: the length of "photos" or "files", where a missing list
    // counts as 0, or the number under "skipped". One gives the singular text. Albums stay silent
    // when nothing was skipped, and so does an export that reports "background", as it has not
    // finished yet.
    const Case cases[] = {
        {"one_similar", similar, json{{"photos", {{{"id", 4}, {"similarity", 0.9}}}}},
         "1 similar photo · View ▸ Clear Filters to see all"},
        {"three_similar", similar, json{{"photos", {json::object(), json::object(), json::object()}}},
         "3 similar photos · View ▸ Clear Filters to see all"},
        {"similar_without_photos", similar, json::object(), "0 similar photos · View ▸ Clear Filters to see all"},
        // A failure is the runner's to show (the application's shows the error toast).
        {"similar_failed", similar, std::unexpected(std::string("no analysis yet")), ""},
        {"two_skipped", add, json{{"added", 1}, {"skipped", 2}},
         "2 Local photos skipped: albums hold library photos (Add to My Photos first)"},
        {"one_skipped", add, json{{"added", 1}, {"skipped", 1}},
         "1 Local photo skipped: albums hold library photos (Add to My Photos first)"},
        {"none_skipped", add, json{{"added", 3}, {"skipped", 0}}, ""},
        {"album_failed", add, std::unexpected(std::string("all of them are Local")), ""},
        {"export_in_background", exported, json{{"background", 7}}, ""},
        {"exported_two", exported, json{{"files", {"a.jpg", "b.jpg"}}}, "Exported 2 photos"},
        {"exported_one", exported, json{{"files", {"a.jpg"}}}, "Exported 1 photo"},
        {"exported_without_files", exported, json::object(), "Exported 0 photos"},
    };
    // Application and recorder are made afresh for each case, so no toast, view or call of an
    // earlier case can satisfy a later one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Menu m;
        // Starts outside the grid, so that a switch to it can be seen.
        m.app.state().view = state::ViewMode::Detail;
        Recorder r;
        r.replies.emplace(c.command.id, c.reply);
        pm::perform(m.app, r, c.command);
        ASSERT_EQ(r.calls.size(), 1u);
        EXPECT_EQ(r.calls[0].second, (Sent{c.command.id, c.command.params}));
        EXPECT_EQ(toast(m.app), c.toast);
        // The expected view is derived from the case's name, so the names matter: a case counts as
        // a similar search if its name contains "similar". A successful one goes to the grid even
        // with 0 photos; "similar_failed" must stay in Detail.
        const bool grid = std::string_view(c.name).find("similar") != std::string_view::npos && c.reply;
        EXPECT_EQ(m.app.state().view == state::ViewMode::PhotoGrid, grid);
    }
}

TEST(PhotoMenuActions, MoveToFolder) {
    Menu m;
    Recorder r;
    // `folder` has no value yet, so the question is asked but nothing runs.
    pm::perform(m.app, r, pm::MoveToFolder{});
    EXPECT_EQ(r.titles, (std::vector<std::string>{"Move to Folder…"}));
    EXPECT_TRUE(r.calls.empty()) << "asked in the background: the picker runs the command later";
    r.folder = std::vector<std::string>{};
    pm::perform(m.app, r, pm::MoveToFolder{});
    EXPECT_TRUE(r.calls.empty()) << "cancelled";
    // Two paths are given, but the command takes one folder: the first is used and "/else"
    // ignored.
    r.folder = std::vector<std::string>{"/pictures/sorted", "/else"};
    r.replies.emplace("photo.moveToFolder", json{{"moved", 2}});
    pm::perform(m.app, r, pm::MoveToFolder{});
    ASSERT_EQ(r.calls.size(), 1u);
    EXPECT_EQ(r.calls[0].second, (Sent{"photo.moveToFolder", {{"folder", "/pictures/sorted"}}}));
    EXPECT_EQ(toast(m.app), "Moved 2 photo(s)");
    // The permanent delete goes to the runner's own confirmation and not through run(), so it is
    // counted apart from the calls.
    pm::perform(m.app, r, pm::ConfirmDeletePermanently{});
    EXPECT_EQ(r.confirms, 1);
}

TEST(PhotoMenuActions, MoveToFolderThroughTheApplicationsPickers) {
    Menu m;
    std::vector<Sent> sent;
    testing_support::record_commands(m.app, [&](std::string_view id, const json& p) { sent.push_back({std::string(id), p}); });
    m.app.services().pick_library_folder = [] { return std::optional<std::string>("/pictures/now"); };
    // The same runner serves both halves of the test. It must look up the services when asked,
    // since the second chooser is installed after it was made.
    pm::AppRunner runner(m.app);
    pm::perform(m.app, runner, pm::MoveToFolder{});
    ASSERT_EQ(sent.size(), 1u) << "the immediate chooser answered at once";
    EXPECT_EQ(sent[0], (Sent{"photo.moveToFolder", {{"folder", "/pictures/now"}}}));

    sent.clear();
    std::optional<PathSender> answer;
    std::vector<std::string> titles;
    // The chooser that answers later. It hands the receiving end to the application and keeps the
    // sender in `answer`, so the test decides when the path arrives. The immediate chooser is
    // still installed, yet this one is used, as the empty `sent` shows.
    m.app.services().pick = [&](PickRequest request) -> std::expected<PathReceiver, std::string> {
        titles.push_back(request.title.value_or(""));
        auto [tx, rx] = path_channel();
        answer.emplace(std::move(tx));
        return std::move(rx);
    };
    pm::perform(m.app, runner, pm::MoveToFolder{});
    // Asked again while the first question is open: no second chooser appears, so one title and
    // one pending pick remain.
    pm::perform(m.app, runner, pm::MoveToFolder{});
    EXPECT_TRUE(sent.empty()) << "asked in the background";
    EXPECT_EQ(titles, (std::vector<std::string>{"Move to Folder…"})) << "a second ask waits for the first";
    ASSERT_EQ(m.app.app_tasks().picks.size(), 1u);
    ASSERT_TRUE(answer->send({"/pictures/later"}));
    testing_support::Alone gui;
    // The path waits in the channel until a frame polls the picks; sending it runs nothing by
    // itself. Polling needs a GUI context, hence the frame drawn just for it.
    gui.frame(m.app, [&](kit::Ui& ui) { pick::poll(m.app, ui.ctx()); });
    EXPECT_EQ(sent, (std::vector<Sent>{{"photo.moveToFolder", {{"folder", "/pictures/later"}}}}));
}

TEST(PhotoMenuActions, TheApplicationsRunnerActsOnTheApplicationItWasMovedInto) {
    Menu m;
    m.app.menu_runner();  // made and handed out before the move
    ZorvaApp moved(std::move(m.app));
    // Installed on the new application after the move. A runner still tied to the old object would
    // not find this chooser.
    moved.services().pick_library_folder = [] { return std::optional<std::string>("/pictures/moved"); };
    const panels::grid::MenuScope scope(moved);
    EXPECT_EQ(scope.runner.ask_folder("Move to Folder…"), std::vector<std::string>{"/pictures/moved"})
        << "the moved application's chooser answered";
}

TEST(PhotoMenuActions, TheEntryIsShownWithAFolderPickerOnly) {
    Menu m;
    m.select({1});
    EXPECT_FALSE(line_of(m.lines(1), "Move to Folder…"));
    // Having a chooser is what shows the entry, whatever it would answer: this one returns no
    // folder at all.
    m.app.services().pick_library_folder = [] { return std::optional<std::string>(); };
    EXPECT_EQ(line_of(m.lines(1), "Move to Folder…"), "Move to Folder… = pick a folder");
}

TEST(PhotoMenuActions, ConfirmDeletePermanentlyAsksForTheDeletedSelection) {
    Menu m([](zm::Photo& p) { p.deleted = p.id.value != 1; });
    m.select({1});
    menus::confirm_delete_permanently(m.app);
    EXPECT_FALSE(m.app.state().dialog.has_value()) << "none of them is deleted";
    // Photo 1 is not deleted and drops out. The rest keep their selection order, so the message
    // counts 2 and the ids are [3, 2], not [2, 3].
    m.select({3, 1, 2});
    menus::confirm_delete_permanently(m.app);
    ASSERT_TRUE(m.app.state().dialog.has_value());
    const auto* confirm = m.app.state().dialog->as<state::dialogs::Confirm>();
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->message, "Remove these 2 photos from the library permanently?");
    EXPECT_EQ(confirm->command, "photo.deletePermanently");
    EXPECT_EQ(*confirm->params, json({{"ids", {3, 2}}}));
}

// The label menu drawn on its own.
struct Labels {
    Menu m;
    testing_support::Alone gui{400, 400};
    std::vector<Sent> sent;

    Labels() {
        // Recording is set up before the first frame. The callback holds `this`, so a Labels
        // object must stay where it was made.
        testing_support::record_commands(m.app, [this](std::string_view id, const json& p) { sent.push_back({std::string(id), p}); });
        frame();
    }
    void frame(std::vector<shell::Event> events = {}) {
        gui.frame(m.app, [&](kit::Ui& ui) { panels::grid::label_menu(m.app, ui); }, std::move(events));
    }
    // Finds a row by its visible text, or gives nullptr. The pointer leads into the toolkit's
    // widget list, so it should be used before another frame is drawn.
    const kit::WidgetInfo* selectable(std::string_view label) const {
        for (const auto& w : m.app.kit().widgets())
            if (w.label == label && w.role == kit::Role::Selectable) return &w;
        return nullptr;
    }
    // Collects the texts of all selected rows, so comparing with a single name also proves that no
    // second row is selected.
    std::vector<std::string> selected() const {
        std::vector<std::string> out;
        for (const auto& w : m.app.kit().widgets())
            if (w.role == kit::Role::Selectable && w.selected) out.push_back(w.label);
        return out;
    }
};

TEST(LabelMenu, NamesSelectionAndChoices) {
    Labels l;
    EXPECT_TRUE(l.selected().empty()) << "no active photo: nothing selected";
    // The renamed colour separates the text shown from the value sent: the row now reads
    // "Keepers", while its test id and parameter remain "green".
    ASSERT_TRUE(l.m.app.session().library.catalog.apply(catalog::ops::SetLabelName{zm::ColorLabel::Green, "Keepers"}));
    ASSERT_TRUE(l.m.app.session().library.catalog.apply(catalog::ops::SetLabel{zm::PhotoId{2}, zm::ColorLabel::Green}));
    l.m.select({2});
    l.frame();
    EXPECT_EQ(l.selected(), (std::vector<std::string>{"Keepers"}));
    ASSERT_NE(l.gui.find("photoLabel:green"), nullptr) << "the parameter text stays the colour's";
    EXPECT_EQ(l.selectable("Green"), nullptr);
    // An active photo without a label selects the "None" row, unlike the first frame, where no
    // photo was active and no row was selected.
    l.m.select({3});
    l.frame();
    EXPECT_EQ(l.selected(), (std::vector<std::string>{"None"})) << "a photo without a label";
    l.frame(testing_support::Alone::click_on(*l.gui.find("photoLabel:none")));
    EXPECT_EQ(l.sent, (std::vector<Sent>{{"photo.label", {{"label", "none"}}}}));
    l.sent.clear();
    l.frame(testing_support::Alone::click_on(*l.gui.find("photoLabel:purple")));
    EXPECT_EQ(l.sent, (std::vector<Sent>{{"photo.label", {{"label", "purple"}}}}));
    l.sent.clear();
    const kit::WidgetInfo* names = nullptr;
    for (const auto& w : l.m.app.kit().widgets())
        if (w.label == "Edit Label Names…") names = &w;
    ASSERT_NE(names, nullptr);
    // The centre is copied out before the next frame, since `names` points into the widget list of
    // the last one.
    const kit::Pos2 c = names->rect.center();
    l.frame({shell::PointerMoved{c.x, c.y}, shell::PointerButton{c.x, c.y, shell::Button::primary, true, {}},
             shell::PointerButton{c.x, c.y, shell::Button::primary, false, {}}});
    EXPECT_EQ(l.sent, (std::vector<Sent>{{"dialog.labelNames", json::object()}})) << "no label command";
    // The parameter text for no label is "none", and for a colour its lower-case name, independent
    // of any name given to it in the catalog.
    EXPECT_EQ(panels::grid::label_param({std::nullopt}), "none");
    EXPECT_EQ(panels::grid::label_param({zm::ColorLabel::Blue}), "blue");
}

TEST(PhotoMenuFrames, RightClickingAPhotoSelectsItAndOpensTheMenu) {
    testing_support::BarsFixture f(testing_support::bar_session(6));
    ASSERT_TRUE(f.app.session().execute("library.select", {{"ids", {1, 2}}}));
    f.frame();
    // Clears what was recorded so far, so that the checks below see just what the clicks cause.
    f.sent.clear();
    f.click("thumb:2", shell::Button::secondary);
    f.frame();
    EXPECT_TRUE(f.sent.empty()) << "a photo of the selection keeps it";
    ASSERT_TRUE(f.has("button:contextDelete"));
    EXPECT_NE(f.labelled("Delete 2 Photos"), nullptr);
    // A click outside closes the menu.
    const NamedRect& title = f.widget("grid:title");
    // Press and release come in separate frames, like a real click, and a further frame is drawn
    // before the menu is looked for.
    f.frame({shell::PointerMoved{title.x, title.y}, shell::PointerButton{title.x, title.y, shell::Button::primary, true, {}}});
    f.frame({shell::PointerButton{title.x, title.y, shell::Button::primary, false, {}}});
    f.frame();
    EXPECT_FALSE(f.has("button:contextDelete"));
    // Photo 4 is outside {1, 2}, so the right click selects it first. The label then drops its
    // count, as the menu is built from the new selection.
    f.click("thumb:4", shell::Button::secondary);
    f.frame();
    EXPECT_EQ(f.sent, (std::vector<Sent>{{"library.select", {{"ids", {4}}}}}));
    EXPECT_NE(f.labelled("Delete Photo"), nullptr) << "the menu works on the new selection";
}

TEST(PhotoMenuFrames, TheOpenMenuKeepsItsSizeAndItsRows) {
    testing_support::BarsFixture f(testing_support::bar_session(6), 1400, 900);
    f.click("thumb:2", shell::Button::secondary);
    // Gives the menu a few frames to settle before its sizes are taken as the reference.
    for (int i = 0; i < 3; ++i) f.frame();
    ASSERT_TRUE(f.has("button:contextDelete"));
    // The sub-menu entry spans the menu: its width is the menu's.
    const NamedRect album_entry = f.widget("button:contextAddToAlbum");
    // Copies, not references, because the later frames must be compared with the sizes as they
    // were now.
    const NamedRect delete_entry = f.widget("button:contextDelete");
    EXPECT_LT(album_entry.width, 400) << "the menu is as wide as its longest entry";
    EXPECT_GE(album_entry.width, delete_entry.width);
    // Growth by a little in each frame would be invisible after one; sixty frames add it up, and
    // the widths must still be exactly equal.
    for (int i = 0; i < 60; ++i) f.frame();
    EXPECT_EQ(f.widget("button:contextAddToAlbum").width, album_entry.width) << "the sub-menu entries do not widen the menu";
    EXPECT_EQ(f.widget("button:contextDelete").width, delete_entry.width);

    // An open sub-menu leaves the rows below its entry where they were.
    f.hover("button:contextAddToAlbum");
    for (int i = 0; i < 3; ++i) f.frame();
    ASSERT_TRUE(f.has("button:contextNewAlbum")) << "the album sub-menu opens";
    ASSERT_NE(f.labelled("Add to Album"), nullptr) << "a sub-menu entry is named by its text alone";
    // An open sub-menu shows as the selected state of its entry. Its label holds the text alone,
    // without an arrow, so it can be looked up by that text.
    EXPECT_TRUE(f.labelled("Add to Album")->selected) << "and is open";
    EXPECT_EQ(f.widget("button:contextDelete").y, delete_entry.y) << "the rows below stay put";
    EXPECT_EQ(f.widget("button:contextAddToAlbum").width, album_entry.width);
}

}  // namespace
}  // namespace zorva::ui
