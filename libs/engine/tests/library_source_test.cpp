// What the view shows, through "library.source": each kind, the library folders with their
// disks, the selection kept in view; and the view or a partial filter as smart-album rules.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "../src/cmd/library/library.h"
#include "library_commands.h"
#include "zorva/json/json.h"

namespace library_source {
namespace {

using namespace library_cmds;
using nlohmann::json;
using zorva::engine::view::LibrarySource;
using Kind = LibrarySource::Kind;
namespace lib = zorva::engine::cmd::library;

// Photos 1 … 6: on the startup disk, on two cards mounted under /media, on a disk under /mnt
// and on a share under gvfs; photo 6 is deleted, photo 5 a pick.
Session on_disks() {
    Session s;
    // CARD is a textual prefix of CARD2, so a count of 1 for the folder /media/ann/CARD shows that
    // paths are compared by whole folder names and not by leading characters.
    const char* paths[] = {"/home/ann/Pictures/2026/a.jpg", "/media/ann/CARD/DCIM/100/b.jpg",
                           "/media/ann/CARD2/DCIM/c.jpg",   "/mnt/archive/2025/d.jpg",
                           "/run/user/1000/gvfs/smb-share:server=nas,share=photos/e.jpg",
                           "/home/ann/Pictures/2026/f.jpg"};
    for (std::uint64_t id = 1; id <= 6; ++id) {
        // The file name is made from the id, 1.jpg to 6.jpg, and differs from the last part of the
        // path.
        auto p = zm::Photo::create(zm::PhotoId{id}, zm::Source::file(paths[id - 1]), std::to_string(id) + ".jpg", "JPG",
                                   6000, 4000, "2026-09-28T09:30:00");
        // Photo 6 shares its folder with photo 1, so the row for /home/ann counts 1 and not 2 only
        // if deleted photos are left out.
        p.deleted = id == 6;
        if (id == 5) p.flag = zm::Flag::Pick;
        samples::add(s, std::move(p));
    }
    // An ordinary album with its members listed, photos 2 and 3. They lie on different cards, so
    // showing an album does not depend on the disk.
    zm::Album album{zm::AlbumId{1}, "Trip", std::nullopt, false, {zm::PhotoId{2}, zm::PhotoId{3}}, std::nullopt,
                    std::nullopt, false, std::nullopt};
    EXPECT_TRUE(s.library.catalog.apply(samples::zo::AddAlbum{album}));
    // The fourth value, true, makes this an album folder. Its id exists in the catalog, yet
    // library.source must answer "no such album" for it.
    zm::Album folder{zm::AlbumId{2}, "Years", std::nullopt, true, {}, std::nullopt, std::nullopt, false, std::nullopt};
    EXPECT_TRUE(s.library.catalog.apply(samples::zo::AddAlbum{folder}));
    // Rules instead of a member list make album 3 a smart album. Photo 5 is the one pick, so it
    // shows exactly that photo although its member list is empty.
    zq::Filter rules;
    rules.flag = zm::Flag::Pick;
    zm::Album smart{zm::AlbumId{3}, "Picked", std::nullopt, false, {}, std::nullopt, rules, false, std::nullopt};
    EXPECT_TRUE(s.library.catalog.apply(samples::zo::AddAlbum{smart}));
    // Neither members nor rules: a valid source that shows nothing, needed for the case where the
    // selection has to become empty.
    zm::Album empty{zm::AlbumId{4}, "Empty", std::nullopt, false, {}, std::nullopt, std::nullopt, false, std::nullopt};
    EXPECT_TRUE(s.library.catalog.apply(samples::zo::AddAlbum{empty}));
    // With names running from 1.jpg to 6.jpg, ascending name order is id order. The first photo
    // shown of album 1 is therefore photo 2, which the selection test relies on.
    s.library.view.sort.key = zq::SortKey::FileName;
    s.library.view.sort.ascending = true;
    return s;
}

// A missing kind, or one that is not text, falls back to all photos, while unknown text is refused
// in the next test. The usual count is 5, the six photos less the deleted one; recently deleted
// shows that one alone.
TEST(LibrarySource, EachKind) {
    const struct {
        const char* name;
        json params;
        Kind kind;
        std::size_t count;
        std::optional<std::string> folder;  // the library folder shown
    } cases[] = {
        {"no_parameters_show_all", json::object(), Kind::All, 5, std::nullopt},
        {"a_kind_that_is_not_text_is_all", {{"kind", 3}}, Kind::All, 5, std::nullopt},
        {"recently_added", {{"kind", "recentlyAdded"}}, Kind::RecentlyAdded, 5, std::nullopt},
        {"recently_deleted", {{"kind", "recentlyDeleted"}}, Kind::RecentlyDeleted, 1, std::nullopt},
        {"picks", {{"kind", "picks"}}, Kind::Picks, 1, std::nullopt},
        {"missing", {{"kind", "missing"}}, Kind::Missing, 5, std::nullopt},  // no file is on this disk
        {"album", {{"kind", "album"}, {"id", 1}}, Kind::Album, 2, std::nullopt},
        {"smart_album", {{"kind", "album"}, {"id", 3}}, Kind::Album, 1, std::nullopt},
        {"a_card", {{"kind", "libraryFolder"}, {"path", "/media/ann/CARD"}}, Kind::LibraryFolder, 1,
         "/media/ann/CARD"},
        {"inside_a_card", {{"kind", "libraryFolder"}, {"path", "/media/ann/CARD/DCIM/"}}, Kind::LibraryFolder, 1,
         "/media/ann/CARD/DCIM/"},
        {"on_the_startup_disk", {{"kind", "libraryFolder"}, {"path", "/home/ann"}}, Kind::LibraryFolder, 1,
         "/home/ann"},
        {"a_share", {{"kind", "libraryFolder"}, {"path", "/run/user/1000/gvfs/smb-share:server=nas,share=photos"}},
         Kind::LibraryFolder, 1, "/run/user/1000/gvfs/smb-share:server=nas,share=photos"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Session s = on_disks();
        // The command runs on a view still at its starting source, with the albums and sort order
        // set up by on_disks.
        const auto r = s.execute("library.source", c.params);
        ASSERT_TRUE(r) << r.error().message();
        EXPECT_EQ(*r, (json{{"count", c.count}}));
        EXPECT_EQ(s.library.view.source.kind, c.kind);
        // The folder is kept as it was given, so the trailing slash of /media/ann/CARD/DCIM/ is
        // expected back. Rows without a folder do not compare this field.
        if (c.folder) {
            EXPECT_EQ(s.library.view.library_folder, c.folder);
        }
        // The reply's count must agree with the photos the session really lists, not just with the
        // expected number.
        EXPECT_EQ(s.visible().size(), c.count);
    }
}

// An album id that is text or negative gets the same message as no id at all, and a blank path the
// same as no path. A folder is refused when other disks lie below it: /media/ann holds both CARD
// and CARD2, while /media/ann/CARD is accepted above.
TEST(LibrarySource, RefusalsLeaveTheViewAsItWas) {
    const struct {
        const char* name;
        json params;
        std::string message;
    } cases[] = {
        {"an_album_folder", {{"kind", "album"}, {"id", 2}}, "no such album"},
        {"no_such_album", {{"kind", "album"}, {"id", 9}}, "no such album"},
        {"album_id_as_text", {{"kind", "album"}, {"id", "3"}}, "missing album `id`"},
        {"album_without_id", {{"kind", "album"}}, "missing album `id`"},
        {"album_negative_id", {{"kind", "album"}, {"id", -1}}, "missing album `id`"},
        {"unknown_kind", {{"kind", "everything"}}, "unknown source `everything`"},
        {"folder_kind_is_not_a_library_source", {{"kind", "folder"}}, "unknown source `folder`"},
        {"folder_without_path", {{"kind", "libraryFolder"}},
         "libraryFolder needs the `path` of a folder from library.folders"},
        {"folder_blank_path", {{"kind", "libraryFolder"}, {"path", "  "}},
         "libraryFolder needs the `path` of a folder from library.folders"},
        {"folder_path_not_text", {{"kind", "libraryFolder"}, {"path", 4}},
         "libraryFolder needs the `path` of a folder from library.folders"},
        {"the_startup_disk", {{"kind", "libraryFolder"}, {"path", "/"}},
         "the startup disk's path covers every disk: choose a folder in it"},
        {"nothing_imported_from_it", {{"kind", "libraryFolder"}, {"path", "/srv/none/"}},
         "/srv/none/: no photo in the library was imported from it"},
        {"above_two_cards", {{"kind", "libraryFolder"}, {"path", "/media/ann"}},
         "/media/ann holds other disks as well: choose a disk or a folder on one"},
        {"above_the_mounts", {{"kind", "libraryFolder"}, {"path", "/media"}},
         "/media holds other disks as well: choose a disk or a folder on one"},
        {"above_a_share", {{"kind", "libraryFolder"}, {"path", "/run/user/1000"}},
         "/run/user/1000 holds other disks as well: choose a disk or a folder on one"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Session s = on_disks();
        // Selection, source and filter text are all moved off their defaults first, so a command
        // that changed one of them before refusing would be noticed.
        select_ids(s, {2, 3}, 3);
        // Assigned straight to the view and not through the command, so the selection of 2 and 3
        // stays although neither is a pick.
        s.library.view.source = LibrarySource::of(Kind::Picks);
        s.library.view.filter.text = "jpg";
        const std::string before = state_of(s);
        const auto r = s.execute("library.source", c.params);
        // Stops the test here if the command succeeds, because the error read next exists only in
        // a failed result.
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(), "invalid parameters for `library.source`: " + c.message);
        EXPECT_EQ(state_of(s), before);
    }
}

// What happens to the selection depends on the active photo alone. Album 1 shows 2 and 3: with 3
// active the list 1, 3 is kept whole, even though 1 is out of view. With 1 active the list is
// replaced by 2, the first shown, although the selected 3 is in view too.
TEST(LibrarySource, TheSelectionStaysInView) {
    const struct {
        const char* name;
        json params;
        std::vector<std::uint64_t> selected;
        std::optional<std::uint64_t> active;
    } cases[] = {
        {"the_active_photo_shown_keeps_the_selection", {{"kind", "album"}, {"id", 1}}, {1, 3}, 3},
        {"else_the_first_shown_alone", {{"kind", "album"}, {"id", 1}}, {2}, 2},
        {"nothing_shown_nothing_selected", {{"kind", "album"}, {"id", 4}}, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Session s = on_disks();
        // The row's name picks the active photo: 3 if it begins with "the_active", otherwise 1.
        // Renaming a row can therefore change what it tests.
        select_ids(s, {1, 3}, std::string_view(c.name).starts_with("the_active") ? 3 : 1);
        ASSERT_TRUE(s.execute("library.source", c.params));
        EXPECT_EQ(numbers(s.library.view.selection), c.selected);
        EXPECT_EQ(active_of(s), c.active);
    }
    // A library folder takes the filter bar's folder term away.
    Session s = on_disks();
    // The filter bar and the source hold a folder in separate fields. After the command the first
    // must be empty and the second set, even when both name the same path.
    s.library.view.filter.library_folder = "/mnt/archive";
    ASSERT_TRUE(s.execute("library.source", {{"kind", "libraryFolder"}, {"path", "/mnt/archive"}}));
    EXPECT_FALSE(s.library.view.filter.library_folder);
    EXPECT_EQ(s.library.view.library_folder, "/mnt/archive");
}

// The answer depends on the photos passed in as well as on the path: for /media/ann/CARD, photo 2
// alone gives false, and adding photo 3 from CARD2 gives true. One disk below the path is enough,
// so /mnt with photo 4 is true, while the disk's own folder /mnt/archive is false.
TEST(LibrarySource, OtherDisksBelowAFolder) {
    Session s = on_disks();
    // Id 77 belongs to no photo in the catalog; the function has to pass over such an id and not
    // fail on it.
    const std::vector<zm::PhotoId> all = {zm::PhotoId{1}, zm::PhotoId{2}, zm::PhotoId{3},
                                          zm::PhotoId{4}, zm::PhotoId{5}, zm::PhotoId{77}};
    const struct {
        const char* path;
        std::vector<zm::PhotoId> ids;
        bool covers;
    } cases[] = {
        {"/media/ann", all, true},
        {"/media/ann/CARD", {zm::PhotoId{2}}, false},
        {"/media/ann/CARD/DCIM", {zm::PhotoId{2}}, false},
        {"/media/ann/CARD", {zm::PhotoId{2}, zm::PhotoId{3}}, true},
        {"/", {zm::PhotoId{1}, zm::PhotoId{6}}, false},  // the startup disk never counts
        {"/home", {zm::PhotoId{1}}, false},
        {"/mnt", {zm::PhotoId{4}}, true},
        {"/mnt/archive", {zm::PhotoId{4}}, false},
        {"/srv", {zm::PhotoId{77}}, false},  // not a photo
    };
    for (const auto& c : cases) EXPECT_EQ(lib::covers_other_disks(s, c.path, c.ids), c.covers) << c.path;
    // A disk mounted under /run/media.
    samples::add(s, zm::Photo::create(zm::PhotoId{7}, zm::Source::file("/run/media/ann/USB/DCIM/g.jpg"), "7.jpg",
                                      "JPG", 6000, 4000, "2026-09-28T09:30:00"));
    // Photo 7 alone, so the two answers below differ only by the path.
    const zm::PhotoId usb[] = {zm::PhotoId{7}};
    // The folder above the mount counts as covering another disk, the mount itself does not.
    EXPECT_TRUE(lib::covers_other_disks(s, "/run/media/ann", usb));
    EXPECT_FALSE(lib::covers_other_disks(s, "/run/media/ann/USB", usb));
}

// The same session is used throughout and its source is switched between checks, so the rating set
// on the filter bar stays in force for the later ones.
TEST(LibraryRules, TheViewAsRules) {
    Session s = on_disks();
    // A smart album: its rules with the filter bar's active terms over them.
    s.library.view.source = LibrarySource::of_album(zm::AlbumId{3});
    s.library.view.filter.rating = 2;
    auto rules = lib::view_rules(s);
    // The flag comes from the smart album's own rules and the rating from the filter bar, so both
    // must be in the merged result.
    EXPECT_EQ(rules.flag, zm::Flag::Pick);
    EXPECT_EQ(rules.rating, 2);
    // Another source: its filter over the bar's, never deleted photos.
    s.library.view.source = LibrarySource::of(Kind::RecentlyDeleted);
    rules = lib::view_rules(s);
    // The deleted state of the source is not carried into the rules, although the view itself
    // shows deleted photos at this point.
    EXPECT_FALSE(rules.deleted);
    EXPECT_EQ(rules.rating, 2);
    s.library.view.source = LibrarySource::of(Kind::LibraryFolder);
    // The source gives only the kind; the path is held beside it in the view, so both have to be
    // set.
    s.library.view.library_folder = "/mnt/archive";
    EXPECT_EQ(lib::view_rules(s).library_folder, "/mnt/archive");
    s.library.view.library_folder.reset();
    // With the kind still a library folder but no path, the rules simply have no folder term.
    EXPECT_FALSE(lib::view_rules(s).library_folder);
    s.library.view.source = LibrarySource::of_album(zm::AlbumId{1});
    // An ordinary album turns into a rule that names it, whereas smart album 3 above contributed
    // its own rules.
    EXPECT_EQ(lib::view_rules(s).album, std::optional(zm::AlbumId{1}));
}

// A partial filter changes only the terms it names: text alone leaves the base's rating of 3, and
// an explicit null puts the rating back to 0.
TEST(LibraryRules, MergedRulesAndTheirProblems) {
    Session s = on_disks();
    zq::Filter base;
    base.rating = 3;
    const struct {
        const char* name;
        json partial;
        // The album whose rules are being edited, if there is one. Album 3 may not name itself,
        // but it may name album 1.
        std::optional<zm::AlbumId> editing;
        std::string want;  // the merged filter's rating and album, or the refusal's message
    } cases[] = {
        {"a_term_merged", {{"text", "x"}}, std::nullopt, "rating 3"},
        {"null_clears", {{"rating", nullptr}}, std::nullopt, "rating 0"},
        {"unreadable", {{"rating", "high"}}, std::nullopt, "invalid parameters for `album.setRules`: "},
        {"an_album_that_includes_itself", {{"album", 3}}, zm::AlbumId{3},
         "invalid parameters for `album.setRules`: "},
        {"another_album", {{"album", 1}}, zm::AlbumId{3}, "rating 3 album 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The command name passed here serves as the start of the refusal's message, which is why
        // the expected texts begin with album.setRules.
        const auto merged = lib::merge_rules(base, c.partial, "album.setRules", s.library.catalog, c.editing);
        if (!merged) {
            // A row that should merge but is refused fails here, since no message starts with
            // "rating 3".
            EXPECT_TRUE(merged.error().message().starts_with(c.want)) << merged.error().message();
            // The expected text is only the common beginning, so the message must be longer than
            // it and give some detail.
            EXPECT_GT(merged.error().message().size(), c.want.size());
            continue;
        }
        // Rating and album are put into one string so that a single field can hold either the
        // merged result or a refusal. A row that should be refused but merges fails the comparison
        // below.
        std::string got = "rating " + std::to_string(merged->rating);
        if (merged->album) got += " album " + std::to_string(merged->album->value);
        EXPECT_EQ(got, c.want);
    }
}

}  // namespace
}  // namespace library_source
