// Trees of the library sidebar with a level of 1,500 rows (keywords, library folders, albums):
// only the rows in view are drawn, every row keeps its 29 points, the open row in the middle
// shows its rows below where the arithmetic puts them, and a wide row out of view widens the
// list as much as when it is drawn.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "fixtures/folder_library.h"
#include "zorva/catalog/catalog.h"
#include "zorva/catalog/ops/op.h"
#include "zorva/catalog/query/paths.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/kit/context.h"
#include "zorva/ui/state/state.h"

namespace zorva::ui::panels::left {
namespace {

namespace zm = catalog::model;
using sidebar::SidebarSection;
using testing_support::SidebarApp;

constexpr int COUNT = 1500, MIDDLE = 700, FOLDERS = 750;
constexpr const char* LONG = "A name long enough to run past the edge of the sidebar";
const std::vector<std::string> CHAIN = {"a", "b", "c", "d", "e"};

// Photo i (1 to 1,500) in /lib/f{i-1} with keyword k{i-1}; one more photo below the middle one's
// folder and keyword, five levels further down. Albums: 750 album folders, then 750 albums; the
// middle folder holds a chain of five folders with an album at its end.
ZorvaApp long_levels_app() {
    std::vector<std::string> paths;
    for (int i = 0; i < COUNT; ++i) paths.push_back(fmt::format("/lib/f{:04}/p.jpg", i));
    std::string deep = fmt::format("/lib/f{:04}", MIDDLE), keyword = fmt::format("k{:04}", MIDDLE);
    for (const auto& level : CHAIN) {
        deep += "/" + level;
        keyword += "|" + level;
    }
    paths.push_back(deep + "/" + LONG + "/p.jpg");
    engine::Session session;
    auto& catalog = session.library.catalog;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        auto photo = zm::Photo::create(zm::PhotoId{i + 1}, zm::Source::file(paths[i]), "p.jpg", "JPG", 600, 400,
                                       "2026-01-01T00:00:00");
        photo.meta.keywords = {i < COUNT ? fmt::format("k{:04}", i) : keyword + "|" + LONG};
        EXPECT_TRUE(catalog.apply(catalog::ops::AddPhoto{std::move(photo)}));
    }
    const auto add_album = [&](std::uint64_t id, std::string name, bool folder, std::optional<std::uint64_t> parent) {
        zm::Album album;
        album.id = zm::AlbumId{id};
        album.name = std::move(name);
        album.folder = folder;
        if (parent) album.parent = zm::AlbumId{*parent};
        EXPECT_TRUE(catalog.apply(catalog::ops::AddAlbum{album}));
    };
    for (int i = 0; i < COUNT; ++i) add_album(i + 1, fmt::format("{}{:04}", i < FOLDERS ? "F" : "A", i), i < FOLDERS, std::nullopt);
    std::uint64_t parent = MIDDLE + 1;
    for (std::size_t i = 0; i < CHAIN.size(); ++i) {
        add_album(COUNT + 1 + i, CHAIN[i], true, parent);
        parent = COUNT + 1 + i;
    }
    add_album(COUNT + 1 + CHAIN.size(), LONG, false, parent);
    ZorvaApp app(std::move(session), Services{});
    app.set_fonts(testing_support::app_fonts());
    app.app_tasks().tasks.start_thread = [](std::string, std::move_only_function<void()> body) { body(); };
    return app;
}

struct LongLevel {
    const char* what;
    SidebarSection section;
    std::vector<std::string> prefixes;  // of this tree's rows in the widget registry
    std::string first, middle;          // rows 0 and 700 of the long level
    std::vector<std::string> below;     // the middle row's rows below it, in order
    std::string shown_below;            // the next section's header
};

std::vector<LongLevel> long_cases() {
    LongLevel keywords{"keywords", SidebarSection::Keywords, {"source:keyword:"}, "source:keyword:k0000",
                       fmt::format("source:keyword:k{:04}", MIDDLE), {}, "sidebarSection:albums"};
    LongLevel folders{"library folders", SidebarSection::Folders, {"source:libfolder:"}, "source:libfolder:/lib/f0000",
                      fmt::format("source:libfolder:/lib/f{:04}", MIDDLE), {}, "sidebarSection:albums"};
    LongLevel albums{"albums", SidebarSection::Albums, {"source:album:", "source:folder:"}, "source:folder:1",
                     fmt::format("source:folder:{}", MIDDLE + 1), {}, "sidebarSection:local"};
    std::string keyword = keywords.middle, folder = folders.middle;
    for (std::size_t i = 0; i < CHAIN.size(); ++i) {
        keywords.below.push_back(keyword += "|" + CHAIN[i]);
        folders.below.push_back(folder += "/" + CHAIN[i]);
        albums.below.push_back(fmt::format("source:folder:{}", COUNT + 1 + i));
    }
    keywords.below.push_back(keyword + "|" + LONG);
    folders.below.push_back(folder + "/" + LONG);
    albums.below.push_back(fmt::format("source:album:{}", COUNT + 1 + CHAIN.size()));
    return {keywords, folders, albums};
}

// The tested section first and open, the others folded; the middle row and those between it
// and the long one open (album folders start open).
void show_only_tree(SidebarApp& s, SidebarSection section) {
    auto& layout = s.app.state().sidebar;
    layout.move_before(section, layout.entries.front().section);
    for (auto& e : layout.entries) e.collapsed = e.section != section;
    kit::Context& ctx = s.app.kit();
    std::string keyword = fmt::format("k{:04}", MIDDLE), folder = fmt::format("/lib/f{:04}", MIDDLE);
    ctx.insert_temp<bool>(kit::Id::of("kw-open").with(keyword), true);
    ctx.insert_temp<bool>(kit::Id::of("libfolder-open").with(catalog::query::folder_key("/lib")), true);
    ctx.insert_temp<bool>(kit::Id::of("libfolder-open").with(catalog::query::folder_key(folder)), true);
    for (const auto& level : CHAIN) ctx.insert_temp<bool>(kit::Id::of("kw-open").with(keyword += "|" + level), true);
}

void settle_levels(SidebarApp& s) {
    for (int i = 0; i < 4; ++i) s.frame();
}

std::size_t drawn_rows(const SidebarApp& s, const LongLevel& c) {
    std::size_t n = 0;
    for (const auto& w : s.app.control_state().widget_registry)
        for (const auto& prefix : c.prefixes) n += w.name.starts_with(prefix);
    return n;
}

float list_width(const SidebarApp& s) { return *s.app.kit().get_temp<float>(kit::Id::of("left-content-width")); }
kit::Rect list_view(const SidebarApp& s) { return *s.app.kit().get_temp<kit::Rect>(kit::Id::of("left-viewport")); }

TEST(LongLevels, OnlyRowsInViewAreDrawnAndEveryRowKeepsItsPlace) {
    for (const LongLevel& c : long_cases()) {
        SCOPED_TRACE(c.what);
        testing_support::HomeEnv no_home;
        SidebarApp s(long_levels_app());
        show_only_tree(s, c.section);
        settle_levels(s);
        const auto first = s.at(c.first);
        const auto next = s.at(c.shown_below);
        ASSERT_TRUE(first);
        ASSERT_TRUE(next);
        EXPECT_LT(drawn_rows(s, c), 40u) << "rows out of view cost nothing";
        EXPECT_FLOAT_EQ(next->y - first->y, 29.0f * (COUNT + c.below.size()) + 10);
        const float width = list_width(s);
        EXPECT_GT(width, list_view(s).width()) << "the long row out of view widens the list";

        // Scrolled to the middle: the open row and its rows below where the arithmetic puts them.
        const float middle_y = first->y + 29.0f * MIDDLE, by = middle_y - 300;
        s.frame({shell::PointerMoved{first->x + 40, first->y}, shell::MouseWheel{0, -by, {}, std::nullopt}});
        settle_levels(s);
        const auto middle = s.at(c.middle);
        ASSERT_TRUE(middle);
        EXPECT_FLOAT_EQ(middle->y, middle_y - by);
        for (std::size_t i = 0; i < c.below.size(); ++i) {
            const auto row = s.at(c.below[i]);
            ASSERT_TRUE(row) << c.below[i];
            EXPECT_FLOAT_EQ(row->y, middle->y + 29.0f * (i + 1)) << c.below[i];
        }
        EXPECT_FALSE(s.at(c.first));
        EXPECT_LT(drawn_rows(s, c), 40u);
        EXPECT_FLOAT_EQ(list_width(s), width) << "as wide with the long row drawn";
    }
}

TEST(LongLevels, AKeywordRevealedDeepInALongListIsScrolledTo) {
    testing_support::HomeEnv no_home;
    SidebarApp s(long_levels_app());
    show_only_tree(s, SidebarSection::Keywords);
    settle_levels(s);
    const std::string path = fmt::format("k{:04}|a|b|c|d|e|{}", MIDDLE, LONG);
    const kit::Rect view = list_view(s);
    ASSERT_FALSE(s.at("source:keyword:" + path));
    s.app.state().runtime.library.reveal_keyword = path;
    settle_levels(s);
    const auto row = s.at("source:keyword:" + path);
    ASSERT_TRUE(row);
    EXPECT_GE(row->y, view.min.y);
    EXPECT_LE(row->y + row->height, view.max.y);
    EXPECT_LT(drawn_rows(s, long_cases().front()), 40u);
}

}  // namespace
}  // namespace zorva::ui::panels::left
