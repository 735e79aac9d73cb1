// The albums tree in the application's frames: rows in display order, folders open until
// closed, a reveal through closed folders, the target mark, smart albums with rule problems,
// counts, the depth limit, clicks, and the "+" menu of the Albums header.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "fixtures/sidebar_albums.h"
#include "fixtures/sidebar_app.h"
#include "zorva/catalog/catalog.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/panels/left/albums.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/texts/labels.h"

namespace zorva::ui::panels::left {
namespace {

namespace zm = catalog::model;
using nlohmann::json;
using testing_support::add_album;
using testing_support::album_rows;
using testing_support::Sent;
using testing_support::SidebarApp;
using Strings = std::vector<std::string>;

// Runs the application frame by frame and reads the drawn widgets back by string keys such as
// "source:album:6". Most tests build a SidebarApp, change its catalog or session directly, run a
// frame so that the sidebar is drawn from the new state, and then check rows, dialogs or the
// commands recorded in sent. Clicks need a frame after them before their effect shows in the rows.
// folder_open names the slot in the kit's temporary storage that holds a folder's open flag, so it
// must build the same id as the tree, or presetting and reading the flag would miss it.
kit::Id folder_open(std::uint64_t id) { return kit::Id::of("folder-open").with(id); }

// The accessible name of a row: its label, with the count after it.
std::string name_of(const SidebarApp& s, std::string_view row) {
    // A row that is not drawn has no info, so the text "(no row)" stands in for its label; a
    // failed comparison then prints that instead of reading through null.
    const auto* info = s.info_at(row);
    return info ? info->label : "(no row)";
}

TEST(AlbumsTree, RowsInDisplayOrderFoldersOpenUntilClosed) {
    SidebarApp s;
    // Folder 1 holds albums 3, 4 and 2, and 6, 5 and 7 stand at the top level. The ids are out of
    // numeric order on purpose of the check: sorting by id would give a different list.
    const Strings all{"folder:1", "album:3", "album:4", "album:2", "album:6", "album:5", "album:7"};
    EXPECT_EQ(album_rows(s), all) << "folders first, then by name; a folder's albums under it";
    EXPECT_TRUE(s.at("albumToggle:1"));
    EXPECT_FALSE(s.at("count:folder:1")) << "a folder has no count";

    // The click lands on the folder's row, not on its triangle, so this covers the row as a
    // toggle.
    s.click(s.centre("source:folder:1"));
    s.frame();
    EXPECT_EQ(album_rows(s), (Strings{"folder:1", "album:6", "album:5", "album:7"}));
    // The closed flag has to outlast frames without input. The four rows are the folder itself and
    // the top-level albums 6, 5 and 7.
    for (int i = 0; i < 3; ++i) s.frame();
    EXPECT_EQ(album_rows(s).size(), 4u) << "stays closed";
    EXPECT_TRUE(s.sent.empty()) << "opening and closing sends nothing";

    // The triangle lies on top of the folder's row. If both took the same click, the folder would
    // open and close at once and the list would stay at four rows.
    s.click(s.centre("albumToggle:1"));
    s.frame();
    EXPECT_EQ(album_rows(s), all) << "the triangle opens it, and the row under it does not close it again";

    // A folder without albums toggles from its row too, and has no triangle.
    add_album(s.app.session().library.catalog, {30, "Empty", {}, true});
    s.frame();
    EXPECT_FALSE(s.at("albumToggle:30"));
    s.click(s.centre("source:folder:30"));
    // With no children the row list looks the same open or closed, so the stored flag is read
    // instead. The pointer is null when nothing was stored, hence the assertion before it is read.
    const bool* open = s.app.kit().get_temp<bool>(folder_open(30));
    ASSERT_TRUE(open);
    EXPECT_FALSE(*open);
}

TEST(AlbumsTree, ARevealOpensTheClosedFoldersOnItsPathInOneFrame) {
    SidebarApp s;
    auto& c = s.app.session().library.catalog;
    // Two separate branches: 10 holds 11, which holds album 12, and 13 holds album 14. Revealing
    // 12 has to open 10 and 11 and leave 13 alone.
    add_album(c, {10, "Outer", {}, true});
    add_album(c, {11, "Inner", 10, true});
    add_album(c, {12, "Deepest", 11});
    add_album(c, {13, "Other", {}, true});
    add_album(c, {14, "Elsewhere", 13});
    // The folders are closed before the first frame through the stored flags, which spares a click
    // on each and a frame between them.
    for (const std::uint64_t id : {10, 11, 13}) s.app.kit().insert_temp<bool>(folder_open(id), false);
    s.frame();
    EXPECT_FALSE(s.at("source:album:12"));
    // The reveal is a request left in the runtime state; the next frame takes it. Opening one
    // level per frame would show folder 11 here but not yet album 12.
    s.app.state().runtime.library.reveal_album = zm::AlbumId{12};
    s.frame();
    EXPECT_TRUE(s.at("source:folder:11"));
    EXPECT_TRUE(s.at("source:album:12")) << "both folders open in the frame that takes the reveal";
    EXPECT_FALSE(s.at("source:album:14")) << "a folder off the path stays closed";
    // The reveal is over: closing the folder again keeps it closed.
    s.click(s.centre("source:folder:10"));
    s.frame();
    // The second frame matters: a reveal that was still pending would open folder 10 again here.
    s.frame();
    EXPECT_FALSE(s.at("source:folder:11"));
}

TEST(AlbumsTree, ThePlusMarkFollowsTheTargetAlbum) {
    struct Case {
        const char* what;
        std::optional<std::uint64_t> target;
        bool delete_target;
        std::uint64_t marked;
    };
    const Case cases[] = {
        {"an explicit target", 6, false, 6},
        {"no target: the quick collection", std::nullopt, false, 40},
        {"a deleted target: the quick collection", 6, true, 40},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        SidebarApp s;
        // The last flag makes album 40 the quick collection, which the other two cases fall back
        // to.
        add_album(s.app.session().library.catalog, {40, "Quick Collection", {}, false, {}, true});
        if (k.target) s.app.session().library.target_album = zm::AlbumId{*k.target};
        // The album is removed from the catalog directly, after the session was told to target it,
        // so the target names an album that no longer exists.
        if (k.delete_target) ASSERT_TRUE(s.app.session().library.catalog.apply(catalog::ops::RemoveAlbum{zm::AlbumId{6}}));
        s.frame();
        EXPECT_EQ(shown_target(s.app), zm::AlbumId{k.marked});
        for (const std::uint64_t id : {5, 6, 7, 40}) {
            const auto* album = s.app.session().library.catalog.album(zm::AlbumId{id});
            // In the third case album 6 is gone, so there is no name to compare and no row to look
            // for.
            if (!album) continue;
            const std::string row = "source:album:" + std::to_string(id);
            // The label reads name, mark, comma, count, so a marked Garden starts with "Garden
            // +,". Comparing the result with id == marked checks both directions: with 6 marked,
            // rows 5, 7 and 40 must not carry the plus.
            EXPECT_EQ(name_of(s, row).starts_with(album->name + " +,"), id == k.marked) << row << ": " << name_of(s, row);
        }
    }
}

TEST(AlbumsTree, SmartAlbumsWithProblemsCountsAndSelection) {
    SidebarApp s;
    auto& c = s.app.session().library.catalog;
    catalog::query::Filter picks;
    picks.rating = 4;
    add_album(c, {50, "Best", {}, false, picks});
    add_album(c, {51, "Broken", {}, false, testing_support::looping_filter(51)});
    // The target is the album with the rule problem, so one row has to show both marks: the
    // warning sign before the name and the plus after it.
    s.app.session().library.target_album = zm::AlbumId{51};
    add_album(c, {52, "Fresh"});
    s.frame();

    EXPECT_TRUE(name_of(s, "source:album:51").starts_with("\u26A0 Broken +,")) << name_of(s, "source:album:51");
    EXPECT_TRUE(s.at("albumProblem:51"));
    // Equal y values show that the problem sign sits on the album's own row.
    EXPECT_EQ(s.at("albumProblem:51")->y, s.at("source:album:51")->y);
    EXPECT_FALSE(s.at("albumProblem:50"));
    EXPECT_TRUE(name_of(s, "source:album:50").starts_with("Best,"));

    // Counts come from the cache; an album it does not list shows 0.
    const auto counts = s.app.panel_state().caches.album_counts(c, s.app.session().now());
    EXPECT_EQ(name_of(s, "source:album:6"), fmt::format("Garden, {} photos", counts->at(zm::AlbumId{6})));
    EXPECT_EQ(name_of(s, "source:album:52"), "Fresh, 0 photos");
    EXPECT_TRUE(s.at("count:album:52"));

    // Hover texts: what the filter holds, then one line per problem.
    const auto problems = c.smart_album_problems(zm::AlbumId{51});
    ASSERT_EQ(problems.size(), 1u);
    // Without problems the hover text stops after the filter's description, with no blank line or
    // heading after it.
    EXPECT_EQ(smart_album_hover(c, *c.album(zm::AlbumId{50}), {}),
              "Smart album: " + i18n::filter_label(picks, c));
    EXPECT_EQ(smart_album_hover(c, *c.album(zm::AlbumId{51}), problems),
              "Smart album: " + i18n::filter_label(*c.album(zm::AlbumId{51})->smart, c) +
                  "\n\nSome rules need fixing (Edit Smart Album…):\n" + i18n::problem_line(problems[0]));

    // A click shows the album, also when it is shown already.
    s.click(s.centre("source:album:50"));
    s.frame();
    EXPECT_TRUE(s.at("highlight:album:50"));
    // The album is already shown, yet the second click must send the command again; the two equal
    // entries below would shrink to one if repeated clicks were dropped.
    s.click(s.centre("source:album:50"));
    EXPECT_EQ(s.sent_of("library.source"),
              (std::vector<Sent>{{"library.source", {{"kind", "album"}, {"id", 50}}},
                                 {"library.source", {{"kind", "album"}, {"id", 50}}}}));
}

TEST(AlbumsTree, SmartAlbumTextInEveryLanguage) {
    // The punctuation is part of the translation: Chinese and Japanese use a full-width colon and
    // French puts a space before it, so the text cannot be a translated word with ": x" appended.
    const std::pair<i18n::Locale, const char*> cases[] = {
        {i18n::Locale::English, "Smart album: x"},           {i18n::Locale::SimplifiedChinese, "智能相册：x"},
        {i18n::Locale::TraditionalChinese, "智慧型相簿：x"}, {i18n::Locale::Japanese, "スマートアルバム：x"},
        {i18n::Locale::Portuguese, "Álbum inteligente: x"},  {i18n::Locale::Spanish, "Álbum inteligente: x"},
        {i18n::Locale::German, "Smart-Album: x"},            {i18n::Locale::Russian, "Смарт-альбом: x"},
        {i18n::Locale::French, "Album dynamique : x"},       {i18n::Locale::Ukrainian, "Смарт-альбом: x"},
        {i18n::Locale::Polish, "Album inteligentny: x"},     {i18n::Locale::Czech, "Inteligentní album: x"},
        {i18n::Locale::Italian, "Album smart: x"},           {i18n::Locale::Georgian, "სმარტ-ალბომი: x"},
    };
    for (const auto& [language, want] : cases) EXPECT_EQ(smart_album_text_in(language, "x"), want) << language.code();
}

TEST(AlbumsTree, SixtyFiveLevelsOfASeventyFolderChain) {
    SidebarApp s(4000);
    auto& c = s.app.session().library.catalog;
    for (std::uint64_t i = 0; i < 70; ++i)
        add_album(c, {100 + i, "Level " + std::to_string(i), i == 0 ? std::nullopt : std::optional(99 + i), true});
    s.frame();
    s.frame();
    std::size_t levels = 0;
    for (std::uint64_t i = 0; i < 70; ++i) levels += s.at("source:folder:" + std::to_string(100 + i)) ? 1 : 0;
    // Ids 100 to 164 are drawn, which is depth 0 to 64 and so 65 levels. At 16 units a level the
    // deepest is indented 64 × 16 = 1024.
    EXPECT_EQ(levels, 65u);
    EXPECT_TRUE(s.at("source:folder:164")) << "the folder at indent 1024 is drawn";
    EXPECT_TRUE(s.at("albumToggle:164")) << "with its triangle, its children not";
    EXPECT_FALSE(s.at("source:folder:165"));
}

TEST(AlbumsTree, ALibraryWithoutAlbumsShowsTheEmptyHint) {
    SidebarApp s;
    // Counting down removes albums 2, 3 and 4 before folder 1, which holds them. The unsigned id
    // stops the loop at 0, before it could wrap.
    for (std::uint64_t id = 7; id >= 1; --id)  // a folder's albums first
        ASSERT_TRUE(s.app.session().library.catalog.apply(catalog::ops::RemoveAlbum{zm::AlbumId{id}}));
    s.frame();
    EXPECT_TRUE(album_rows(s).empty());
    EXPECT_TRUE(s.at("sidebarEmpty:albums"));
}

TEST(AlbumsTree, TheHeaderPlusMenuOpensEachDialog) {
    namespace kinds = state::dialogs;
    struct Case {
        const char* entry;
        // The check reads the dialog with std::get, which throws if another kind of dialog was
        // opened, so a wrong kind fails the test as well as wrong contents.
        std::function<void(const state::Dialog&)> check;
    };
    const Case cases[] = {
        {"Create Album…",
         [](const state::Dialog& d) {
             // Albums and folders share this dialog type; the last two flags tell them apart,
             // false and true here against true and false for "Create Folder…".
             EXPECT_EQ(std::get<kinds::NewAlbum>(d.value), (kinds::NewAlbum{std::nullopt, "", false, true}));
         }},
        {"Create Smart Album…",
         [](const state::Dialog& d) {
             const auto& smart = std::get<kinds::SmartAlbum>(d.value);
             EXPECT_FALSE(smart.album);
             EXPECT_FALSE(smart.parent);
             EXPECT_EQ(smart.name, "");
             EXPECT_EQ(smart.rules.rules.size(), 1u) << "one new rule";
         }},
        {"Create Smart Album from Filter…",
         [](const state::Dialog& d) {
             EXPECT_EQ(std::get<kinds::CreateSmartAlbum>(d.value), (kinds::CreateSmartAlbum{std::nullopt, ""}));
         }},
        {"Create Folder…",
         [](const state::Dialog& d) {
             EXPECT_EQ(std::get<kinds::NewAlbum>(d.value), (kinds::NewAlbum{std::nullopt, "", true, false}));
         }},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.entry);
        // A new application for each entry, since choosing one leaves its dialog open.
        SidebarApp s;
        s.press(s.centre("albumNew"));
        s.release(s.centre("albumNew"));
        s.frame();
        const auto* entry = s.labelled(k.entry);
        ASSERT_TRUE(entry);
        EXPECT_FALSE(s.labelled("Sort Albums A–Z")) << "the top level is listed by name";
        // The position is copied before the press, so nothing reads through entry after the input
        // has been handled.
        const kit::Pos2 at = entry->rect.center();
        s.press(at);
        s.release(at);
        ASSERT_TRUE(s.app.state().dialog);
        k.check(*s.app.state().dialog);
        EXPECT_FALSE(s.app.state().sidebar.entries[0].collapsed) << "a click on the button leaves the section open";
        s.frame();
        EXPECT_FALSE(s.labelled(k.entry)) << "the menu closed";
    }
    // With a hand-set order at the top level, sorting is offered.
    SidebarApp s;
    // Placing album 7 before 6 gives the top level an order of its own, different from the names;
    // a null parent means the top level.
    ASSERT_TRUE(s.app.session().execute("album.reorder", json{{"id", 7}, {"parent", nullptr}, {"before", 6}}));
    s.press(s.centre("albumNew"));
    s.release(s.centre("albumNew"));
    s.frame();
    const auto* sort = s.labelled("Sort Albums A–Z");
    ASSERT_TRUE(sort);
    const kit::Pos2 at = sort->rect.center();
    s.press(at);
    s.release(at);
    // The empty parameters stand for the top level. Afterwards the catalog must no longer report a
    // hand-set order there.
    EXPECT_EQ(s.sent_of("album.sort"), (std::vector<Sent>{{"album.sort", json::object()}}));
    EXPECT_FALSE(s.app.session().library.catalog.album_children_are_ordered(std::nullopt));
}

}  // namespace
}  // namespace zorva::ui::panels::left
