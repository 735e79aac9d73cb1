// The album commands through the session: making albums, folders and smart albums, their
// rules, names, places and order, their photos, the target album and the Quick Collection,
// each change one undo step and every refusal changing nothing.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "library_commands.h"
#include "zorva/catalog/rules/fields.h"
#include "zorva/json/json.h"
#include "zorva/json/value_dump.h"

namespace library_albums {
namespace {

using namespace library_cmds;
using nlohmann::json;
namespace zo = samples::zo;
using Kind = zorva::engine::view::LibrarySource::Kind;
using zorva::engine::view::LibrarySource;

// Builds the record alone, outside any session. The first photo becomes the cover and an empty
// list leaves the cover unset: album(3, "2025", 2, false, {4}) has parent 2 and cover 4, while a
// folder made without photos has no cover.
zm::Album album(std::uint64_t id, std::string name, std::optional<std::uint64_t> parent = std::nullopt,
                bool folder = false, std::vector<std::uint64_t> photos = {}) {
    zm::Album a;
    a.id = zm::AlbumId{id};
    a.name = std::move(name);
    if (parent) a.parent = zm::AlbumId{*parent};
    a.folder = folder;
    for (auto p : photos) a.photos.push_back(zm::PhotoId{p});
    if (!a.photos.empty()) a.cover = a.photos.front();
    return a;
}

// Goes through album() with its defaults, so the result sits at the top level and holds no photos
// of its own. Even an empty filter sets the smart field, which is what tells a smart album from a
// plain one.
zm::Album smart(std::uint64_t id, std::string name, zq::Filter rules = {}) {
    zm::Album a = album(id, std::move(name));
    a.smart = std::move(rules);
    return a;
}

// Applies the operation straight to the catalog instead of running a command, so the setup leaves
// no undo step and a test can expect exactly one after its own command. A failed ASSERT returns
// only from this helper, and the calling test goes on.
void put(Session& s, zm::Album a) {
    const auto added = s.library.catalog.apply(zo::AddAlbum{std::move(a)});
    ASSERT_TRUE(added) << added.error().message();
}

// Five photos, 3 of them Local; album 1 "Trip" holding 1 and 2, folder 2 "Years" holding
// album 3 "2025" (photo 4), smart album 4 "Good" (rating at least 3).
Session library() {
    Session s = shown_in_order(5);
    // Photo 6 is the Local one that albums turn away. The cases use it for refusals and for
    // `skipped` counts, next to ids such as 9 and 99 that the catalog doesn't hold.
    auto local = samples::photo(6);
    local.local = true;
    local.file_name = "p1006.jpg";
    samples::add(s, std::move(local));
    // The tables below rely on these ids: 1 plain, 2 a folder, 3 inside it, 4 smart. They also
    // make 5 the id that the next album created gets, which the expected results spell out.
    put(s, album(1, "Trip", std::nullopt, false, {1, 2}));
    put(s, album(2, "Years", std::nullopt, true));
    put(s, album(3, "2025", 2, false, {4}));
    zq::Filter good;
    good.rating = 3;
    put(s, smart(4, "Good", good));
    return s;
}

// The catalog's records without its id counters, which undo never turns back.
std::string records(const Session& s) {
    auto snapshot = zorva::json::parse_text(s.library.catalog.to_snapshot());
    // With next_album left in, making an album and undoing it would still differ from the start,
    // since the counter has moved on. What remains is compared as one text.
    for (const char* counter : {"next_photo", "next_album", "next_stack"}) snapshot.erase(counter);
    return zorva::json::dump_text(snapshot);
}

// Throws on a missing album, so the test fails with the id in the message instead of following a
// null pointer. The reference points into the catalog: look the album up again after a command
// that may change or remove it, as the tests here do.
const zm::Album& album_of(const Session& s, std::uint64_t id) {
    const auto* a = s.library.catalog.album(zm::AlbumId{id});
    if (!a) throw std::runtime_error("no album " + std::to_string(id));
    return *a;
}

std::vector<std::uint64_t> photos_of(const Session& s, std::uint64_t id) { return numbers(album_of(s, id).photos); }

struct Case {
    const char* name;
    const char* command;
    json params;
    std::string message;  // the refusal; empty for success
};

TEST(AlbumCommands, RefusalsChangeNothing) {
    // nlohmann reads a braced list of pairs that each start with a string as an object, and other
    // lists as arrays. So {{"id", 1}, {"ids", {6}}} is an object whose `ids` is the array [6].
    const Case cases[] = {
        {"create_blank_name", "album.create", {{"name", "  "}}, "empty name"},
        {"smart_blank_name", "album.createSmart", {{"name", "\t"}}, "empty name"},
        {"smart_unreadable_rules", "album.createSmart", {{"rules", {{"rating", "high"}}}}, ""},
        {"set_rules_without_id", "album.setRules", {{"rules", json::object()}}, "missing album `id`"},
        {"set_rules_of_plain_album", "album.setRules", {{"id", 1}, {"rules", json::object()}}, "not a smart album"},
        {"set_rules_of_missing_album", "album.setRules", {{"id", 99}}, "not a smart album"},
        {"rename_without_name", "album.rename", {{"id", 1}, {"name", 5}}, "missing name"},
        {"rename_fractional_id", "album.rename", {{"id", 1.5}, {"name", "x"}}, "missing album `id`"},
        {"delete_missing", "album.delete", {{"id", 99}}, "no such album"},
        {"delete_negative_id", "album.delete", {{"id", -1}}, "missing album `id`"},
        {"move_without_id", "album.move", {{"parent", 2}}, "missing album `id`"},
        {"reorder_missing", "album.reorder", {{"id", 99}}, "no such album"},
        {"reorder_bad_parent", "album.reorder", {{"id", 1}, {"parent", "top"}},
         "`parent` must be an album id or null"},
        {"reorder_bad_before", "album.reorder", {{"id", 1}, {"before", -2}}, "`before` must be an album id or null"},
        {"reorder_before_elsewhere", "album.reorder", {{"id", 1}, {"before", 3}}, "`before` is not inside that folder"},
        {"reorder_album_before_folder", "album.reorder", {{"id", 1}, {"before", 2}},
         "folders are placed among folders and albums among albums"},
        {"sort_bad_parent", "album.sort", {{"parent", true}}, "`parent` must be an album id or null"},
        {"add_without_id", "album.addPhotos", {{"ids", {1}}}, "missing album `id`"},
        {"add_missing_album", "album.addPhotos", {{"id", 99}, {"ids", {1}}}, "no such album"},
        {"add_to_smart", "album.addPhotos", {{"id", 4}, {"ids", {1}}}, "smart albums and folders can't hold photos"},
        {"add_to_folder", "album.addPhotos", {{"id", 2}, {"ids", {1}}}, "smart albums and folders can't hold photos"},
        {"add_only_local", "album.addPhotos", {{"id", 1}, {"ids", {6}}},
         "only Local photos: albums hold library photos (Add to My Photos first)"},
        {"toggle_only_local", "album.toggleTarget", {{"ids", {6, 6}}},
         "only Local photos: albums hold library photos (Add to My Photos first)"},
        // A photo the catalog doesn't hold is no library photo.
        {"add_only_gone", "album.addPhotos", {{"id", 1}, {"ids", {99}}}, "no such photo"},
        {"toggle_local_and_gone", "album.toggleTarget", {{"ids", {6, 99}}},
         "only Local photos: albums hold library photos (Add to My Photos first)"},
        {"target_missing", "album.setTarget", {{"id", 99}}, "no such album"},
        {"target_smart", "album.setTarget", {{"id", 4}}, "smart albums and folders can't hold photos"},
        {"remove_without_album_shown", "album.removePhotos", {{"ids", {1}}}, "no album: pass `id` or show an album"},
        {"remove_null_id", "album.removePhotos", {{"id", nullptr}, {"ids", {1}}}, "missing album `id`"},
        {"remove_missing", "album.removePhotos", {{"id", 99}}, "no such album"},
        {"remove_from_smart", "album.removePhotos", {{"id", 4}},
         "smart albums update automatically: change their rules"},
        {"remove_from_folder", "album.removePhotos", {{"id", 2}}, "album folders don't hold photos"},
        {"cover_without_id", "album.setCover", {{"photo", 1}}, "missing album `id`"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh library for each case, so that no case depends on what an earlier one did or on
        // its place in the table.
        Session s = library();
        select_ids(s, {1, 6}, 1);
        // A target is set beforehand so that a refused command has something to lose:
        // target_missing and target_smart must leave album 1 in place, neither replacing nor
        // clearing it.
        s.library.target_album = zm::AlbumId{1};
        const std::string before = state_of(s);
        const auto r = s.execute(c.command, c.params);
        ASSERT_FALSE(r);
        const std::string prefix = std::string("invalid parameters for `") + c.command + "`: ";
        // Only the start of the message is compared, up to the length of the expected text. An
        // empty `message`, as in smart_unreadable_rules, therefore checks just the prefix with the
        // command's name and leaves the rest of the wording open.
        EXPECT_EQ(r.error().message().substr(0, prefix.size() + c.message.size()), prefix + c.message);
        EXPECT_EQ(state_of(s), before);
        EXPECT_EQ(s.library.target_album, zm::AlbumId{1});
    }
}

// Each case makes one album in a fresh library and checks the answer, the stored record and the
// undo. The answer's `id` is 5 throughout, because the setup used 1 to 4.
TEST(AlbumCommands, MakingAlbums) {
    const struct {
        const char* name;
        const char* command;
        json params;
        json result;
        const char* undo;
        std::string album_name;
        bool folder;
        std::vector<std::uint64_t> photos;
        std::optional<std::uint64_t> parent;
    } cases[] = {
        {"untitled", "album.create", json::object(), {{"id", 5}, {"skipped", 0}}, "New Album", "Untitled Album", false,
         {}, std::nullopt},
        {"name_trimmed", "album.create", {{"name", "  Summer  "}, {"parent", 2}}, {{"id", 5}, {"skipped", 0}},
         "New Album", "Summer", false, {}, 2},
        {"name_of_another_type", "album.create", {{"name", 7}}, {{"id", 5}, {"skipped", 0}}, "New Album",
         "Untitled Album", false, {}, std::nullopt},
        {"selected_without_local", "album.create", {{"name", "Sel"}, {"addSelected", true}},
         {{"id", 5}, {"skipped", 1}}, "New Album", "Sel", false, {3, 5}, std::nullopt},
        {"folder_ignores_selection", "album.create", {{"name", "F"}, {"folder", true}, {"addSelected", true}},
         {{"id", 5}, {"skipped", 0}}, "New Folder", "F", true, {}, std::nullopt},
        {"smart_default_name", "album.createSmart", {{"rules", {{"flag", "pick"}}}}, {{"count", 0}, {"id", 5}},
         "New Smart Album", "Smart Album", false, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Session s = library();
        // Of these, 3 and 5 are library photos, 6 is Local and 9 doesn't exist. With `addSelected`
        // the album gets {3, 5} in selection order and `skipped` is 1: the Local photo is counted,
        // the absent one is dropped without a count. A folder takes none of them and reports 0.
        select_ids(s, {3, 6, 9, 5}, 3);
        const std::string start = records(s);
        const auto r = s.execute(c.command, c.params);
        ASSERT_TRUE(r) << r.error().message();
        EXPECT_EQ(*r, c.result);
        const auto& made = album_of(s, 5);
        EXPECT_EQ(made.name, c.album_name);
        EXPECT_EQ(made.folder, c.folder);
        EXPECT_EQ(numbers(made.photos), c.photos);
        // The cover follows from the photos: the first one added, 3 for {3, 5}, and none for an
        // album made empty.
        EXPECT_EQ(made.cover, c.photos.empty() ? std::nullopt : std::optional(zm::PhotoId{c.photos.front()}));
        EXPECT_EQ(made.parent ? std::optional(made.parent->value) : std::nullopt, c.parent);
        // Exactly one step even where the selected photos went in along with the new album, so a
        // single undo takes back both.
        ASSERT_EQ(s.library.stacks.undo.size(), 1u);
        EXPECT_EQ(s.library.stacks.undo.back().label, c.undo);
        ASSERT_TRUE(s.execute("edit.undo", json::object()));
        EXPECT_EQ(records(s), start);
    }
}

TEST(AlbumCommands, SmartAlbumRules) {
    // Without rules the view is saved: the smart album shown plus the filter bar's rating.
    {
        Session s = library();
        s.library.view.source = LibrarySource::of_album(zm::AlbumId{4});
        // The two terms come from different places: rating 3 from the rules of album 4, which is
        // shown, and the flag from the view's own filter. The new album must carry both, so losing
        // either source fails one of the expectations below.
        s.library.view.filter.flag = zm::Flag::Pick;
        const auto r = s.execute("album.createSmart", {{"name", "Good picks"}});
        ASSERT_TRUE(r) << r.error().message();
        const auto& made = album_of(s, 5);
        ASSERT_TRUE(made.smart);
        EXPECT_EQ(made.smart->rating, 3u);
        EXPECT_EQ(made.smart->flag, zm::Flag::Pick);
    }
    // Rules and a new name in one step; blank and equal names keep the name.
    const struct {
        const char* name;
        json params;
        std::string album_name;
        bool flagged;
    } renames[] = {
        {"renamed", {{"id", 4}, {"rules", {{"flag", "pick"}}}, {"name", "  Best  "}}, "Best", true},
        {"blank_name_kept", {{"id", 4}, {"rules", json::object()}, {"name", "   "}}, "Good", false},
        {"same_name", {{"id", 4}, {"rules", json::object()}, {"name", "Good"}}, "Good", false},
        {"name_alone_keeps_the_rules", {{"id", 4}, {"name", "Better"}}, "Better", false},
    };
    // Without `replace` the rules sent are laid over the old ones. {"flag": "pick"} on "Good"
    // gives rating 3 plus the flag, an empty object changes no term, and leaving `rules` out keeps
    // them as they are. That is why rating 3 is expected in each case.
    for (const auto& c : renames) {
        SCOPED_TRACE(c.name);
        Session s = library();
        const std::string start = records(s);
        const auto r = s.execute("album.setRules", c.params);
        ASSERT_TRUE(r) << r.error().message();
        EXPECT_TRUE(r->contains("count"));
        EXPECT_EQ(album_of(s, 4).name, c.album_name);
        EXPECT_EQ(album_of(s, 4).smart->rating, 3u);
        EXPECT_EQ(album_of(s, 4).smart->flag.has_value(), c.flagged);
        // A step is recorded even when neither name nor rules end up different, as in
        // blank_name_kept and same_name. This differs from album.reorder, which leaves no step
        // when nothing changes.
        ASSERT_EQ(s.library.stacks.undo.size(), 1u);
        EXPECT_EQ(s.library.stacks.undo.back().label, "Edit Smart Album");
        ASSERT_TRUE(s.execute("edit.undo", json::object()));
        EXPECT_EQ(records(s), start);
    }
    // Replacing drops the old terms but keeps the library folder.
    {
        Session s = library();
        zq::Filter with_folder;
        with_folder.rating = 2;
        with_folder.library_folder = "/p";
        put(s, smart(5, "Folder", with_folder));
        // The rules sent name only the flag, so "/p" can only have survived from the old filter,
        // while rating 2 from that same filter must be gone.
        ASSERT_TRUE(s.execute("album.setRules", {{"id", 5}, {"replace", true}, {"rules", {{"flag", "reject"}}}}));
        EXPECT_FALSE(album_of(s, 5).smart->rating);
        EXPECT_EQ(album_of(s, 5).smart->library_folder, "/p");
    }
}

// Taking the view as rules while a smart album is shown makes the edited album depend on the one
// shown. With album 5 shown, 4 would depend on 5, which already depends on 4, and the command must
// refuse that loop. All photos and the plain album 1 don't lead back to 4, so they pass.
TEST(AlbumCommands, RulesFromTheViewMustNotIncludeTheAlbum) {
    // Album 5's rule set reaches album 4.
    const auto reach = zorva::json::from_value<zq::Filter>(
        json{{"ruleSet", {{"match", "all"}, {"rules", {{{"field", "album"}, {"op", "is"}, {"value", 4}}}}}}});
    ASSERT_TRUE(reach) << reach.error().message();
    const struct {
        const char* name;
        LibrarySource source;
        bool refused;
    } cases[] = {
        {"a_smart_album_reaching_it", LibrarySource::of_album(zm::AlbumId{5}), true},
        {"all_photos", LibrarySource::of(Kind::All), false},
        {"another_album", LibrarySource::of_album(zm::AlbumId{1}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Session s = library();
        put(s, smart(5, "Reaches 4", *reach));
        s.library.view.source = c.source;
        const std::string before = state_of(s);
        // The rating "x" is no readable rule, yet two of the cases must succeed: with `fromView`
        // the view decides and the `rules` sent along are not used.
        const auto r = s.execute("album.setRules", {{"id", 4}, {"fromView", true}, {"rules", {{"rating", "x"}}}});
        if (!c.refused) {
            EXPECT_TRUE(r) << r.error().message();
            continue;
        }
        ASSERT_FALSE(r);
        const std::string message = r.error().message();
        // rfind with position 0 can match only at the very start, so a result of 0 means that the
        // message begins with this text. The reason itself is searched for anywhere after it.
        EXPECT_EQ(message.rfind("invalid parameters for `album.setRules`: ", 0), 0u) << message;
        EXPECT_NE(message.find("would make this album include itself"), std::string::npos) << message;
        EXPECT_EQ(state_of(s), before);
    }
}

// The tree is folder 2 holding album 3 and folder 5, which holds album 6. Deleting 2 must take 3,
// 5 and 6 with it, however deep, but leave album 1 outside the folder and photo 3, which album 6
// only listed.
TEST(AlbumCommands, DeletingAFolderIsOneStep) {
    Session s = library();
    put(s, album(5, "Inner", 2, true));
    put(s, album(6, "Deep", 5, false, {3}));
    // The deepest album is the one shown, so its removal has to reach the view as well: it must
    // fall back to all photos instead of naming an album that is gone.
    s.library.view.source = LibrarySource::of_album(zm::AlbumId{6});
    const std::string start = records(s);
    const auto r = s.execute("album.delete", {{"id", 2}});
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(*r, json(nullptr));
    // The loop variable is an int, and braces don't allow narrowing it to the id's unsigned type,
    // hence the explicit conversion.
    for (auto id : {2, 3, 5, 6}) EXPECT_FALSE(s.library.catalog.album(zm::AlbumId{std::uint64_t(id)})) << id;
    EXPECT_TRUE(s.library.catalog.album(zm::AlbumId{1}));
    EXPECT_TRUE(s.library.catalog.find_photo(zm::PhotoId{3}));
    EXPECT_EQ(s.library.view.source, LibrarySource::of(Kind::All));
    ASSERT_EQ(s.library.stacks.undo.size(), 1u);
    EXPECT_EQ(s.library.stacks.undo.back().label, "Delete Folder");
    // The innermost first, the folder itself last.
    const auto& inverse = std::get<zo::Batch>(s.library.stacks.undo.back().inverse.value);
    // One operation for each of the four removed albums: 2, 3, 5 and 6. std::get throws if the
    // inverse isn't a batch, which fails the test too.
    ASSERT_EQ(inverse.ops.size(), 4u);
    ASSERT_TRUE(s.execute("edit.undo", json::object()));
    EXPECT_EQ(records(s), start);
}

TEST(AlbumCommands, ReorderAndSort) {
    // Gives the ids in the order in which the catalog lists the children. No parent means the top
    // level.
    const auto ordered = [](const Session& s, std::optional<std::uint64_t> parent) {
        std::vector<std::uint64_t> out;
        for (const auto* a : s.library.catalog.album_children(parent ? std::optional(zm::AlbumId{*parent}) : std::nullopt))
            out.push_back(a->id.value);
        return out;
    };
    // Top level: folder 2, then albums 4 "Good" and 1 "Trip" by name.
    const struct {
        const char* name;
        json params;
        std::uint64_t changed;
        std::vector<std::uint64_t> top;
    } cases[] = {
        {"before_itself", {{"id", 1}, {"before", 1}}, 0, {2, 4, 1}},
        {"album_to_the_front_of_albums", {{"id", 1}, {"before", 4}}, 3, {2, 1, 4}},
        {"album_last", {{"id", 4}}, 3, {2, 1, 4}},
        {"folder_without_before_after_folders", {{"id", 5}}, 4, {2, 5, 4, 1}},
        {"moved_out_of_its_folder", {{"id", 3}, {"parent", nullptr}}, 5, {2, 4, 1, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Session s = library();
        put(s, album(5, "Zeta", std::nullopt, true));
        // Only the named case keeps folder 5; the others drop it again and start from 2, 4, 1. The
        // check goes by the case's name, so renaming that case means changing this line too.
        if (std::string(c.name) != "folder_without_before_after_folders")
            ASSERT_TRUE(s.library.catalog.apply(zo::RemoveAlbum{zm::AlbumId{5}}));
        const std::string start = records(s);
        const auto r = s.execute("album.reorder", c.params);
        ASSERT_TRUE(r) << r.error().message();
        EXPECT_EQ(*r, json({{"changed", c.changed}}));
        EXPECT_EQ(ordered(s, std::nullopt), c.top);
        EXPECT_EQ(s.library.stacks.undo.size(), c.changed ? 1u : 0u);
        // A call that changes nothing leaves no step, so there is no label to check and nothing to
        // undo.
        if (!c.changed) continue;
        EXPECT_EQ(s.library.stacks.undo.back().label, "Reorder Album");
        // Numbered 0, 1, 2 … now: the same call again has nothing to do.
        const auto again = s.execute("album.reorder", c.params);
        ASSERT_TRUE(again);
        EXPECT_EQ(*again, json({{"changed", 0}}));
        ASSERT_TRUE(s.execute("edit.undo", json::object()));
        EXPECT_EQ(records(s), start);
    }
    // Sorting gives the names back their say, and says so only when there was an order.
    Session s = library();
    // The library starts without any stored order, so one has to be made before sorting has
    // something to clear. The sort then changes the same three entries and brings back 2, 4, 1:
    // the folder first, then "Good" before "Trip".
    ASSERT_TRUE(s.execute("album.reorder", {{"id", 1}, {"before", 4}}));
    const auto sorted = s.execute("album.sort", json::object());
    ASSERT_TRUE(sorted);
    EXPECT_EQ(*sorted, json({{"changed", 3}}));
    EXPECT_EQ(ordered(s, std::nullopt), (std::vector<std::uint64_t>{2, 4, 1}));
    EXPECT_EQ(s.library.stacks.undo.back().label, "Sort Albums by Name");
    // The stack already holds the reorder and the sort, so the count is compared with this one and
    // not with zero. Nothing inside folder 2 was ever placed by hand, so sorting there changes
    // nothing and adds no step.
    const auto steps = s.library.stacks.undo.size();
    const auto nothing = s.execute("album.sort", {{"parent", 2}});
    ASSERT_TRUE(nothing);
    EXPECT_EQ(*nothing, json({{"changed", 0}}));
    EXPECT_EQ(s.library.stacks.undo.size(), steps);
}

TEST(AlbumCommands, PhotosInAndOut) {
    const struct {
        const char* name;
        const char* command;
        json params;
        LibrarySource source;
        json result;
        const char* undo;  // none: no step
        std::vector<std::uint64_t> photos;
        std::optional<std::uint64_t> cover;
    } cases[] = {
        {"add_selection", "album.addPhotos", {{"id", 1}}, LibrarySource::of(Kind::All),
         {{"added", 1}, {"skipped", 1}}, "Add to Album", {1, 2, 3}, 1},
        {"add_ids_in_order_once", "album.addPhotos", {{"id", 3}, {"ids", {5, 2, "x", 5, -1, 99}}},
         LibrarySource::of(Kind::All), {{"added", 2}, {"skipped", 0}}, "Add to Album", {4, 5, 2}, 4},
        {"add_nothing_still_a_step", "album.addPhotos", {{"id", 1}, {"ids", json::array()}},
         LibrarySource::of(Kind::All), {{"added", 0}, {"skipped", 0}}, "Add to Album", {1, 2}, 1},
        {"remove_from_the_album_shown", "album.removePhotos", {{"ids", {1, 7}}},
         LibrarySource::of_album(zm::AlbumId{1}), {{"album", "Trip"}, {"removed", 1}}, "Remove from Album", {2}, 1},
        {"remove_nothing", "album.removePhotos", {{"id", 1}, {"ids", {4}}}, LibrarySource::of(Kind::All),
         {{"album", "Trip"}, {"removed", 0}}, nullptr, {1, 2}, 1},
        {"cover_of_photo", "album.setCover", {{"id", 1}, {"photo", 2}}, LibrarySource::of(Kind::All), nullptr,
         "Set Album Cover", {1, 2}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Session s = library();
        // The selection matters only to cases without `ids`. For add_selection, 3 joins album 1,
        // the Local 6 counts as skipped, and 9, which doesn't exist, counts as neither. Listed ids
        // are treated alike: {5, 2, "x", 5, -1, 99} adds 5 and 2 once each and drops the rest
        // uncounted.
        select_ids(s, {3, 6, 9}, 3);
        s.library.view.source = c.source;
        const std::string start = records(s);
        const auto r = s.execute(c.command, c.params);
        ASSERT_TRUE(r) << r.error().message();
        EXPECT_EQ(*r, c.result);
        // The case that removes from the album shown passes no `id`; it shows album 1, which the
        // default stands for.
        const std::uint64_t id = c.params.value("id", std::uint64_t{1});
        EXPECT_EQ(photos_of(s, id), c.photos);
        const auto& a = album_of(s, id);
        // The cover is expected to hold still as photos come and go: it stays 1 even after photo 1
        // has been removed. Only album.setCover moves it here.
        EXPECT_EQ(a.cover ? std::optional(a.cover->value) : std::nullopt, c.cover);
        // Removing photos that aren't in the album leaves no step, whereas adding an empty list
        // does leave one.
        if (!c.undo) {
            EXPECT_TRUE(s.library.stacks.undo.empty());
            continue;
        }
        ASSERT_EQ(s.library.stacks.undo.size(), 1u);
        EXPECT_EQ(s.library.stacks.undo.back().label, c.undo);
        ASSERT_TRUE(s.execute("edit.undo", json::object()));
        EXPECT_EQ(records(s), start);
    }
    // Without a photo the active one is the cover.
    Session s = library();
    select_ids(s, {}, 2);
    // "x" is not a photo id and counts as none given, so the active photo 2 is taken. The album's
    // cover was 1 before, so the result shows that the command did act.
    ASSERT_TRUE(s.execute("album.setCover", {{"id", 1}, {"photo", "x"}}));
    EXPECT_EQ(album_of(s, 1).cover, zm::PhotoId{2});
}

// One session runs through the whole test, and each part builds on the albums, photos and target
// left by the one before. Moving or removing a part changes the ids and counts expected later.
TEST(AlbumCommands, TargetAlbumAndQuickCollection) {
    Session s = library();
    select_ids(s, {1, 2}, 1);
    // The first toggle makes the Quick Collection as a step of its own.
    auto r = s.execute("album.toggleTarget", json::object());
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(*r, json({{"added", true}, {"album", 5}, {"count", 2}, {"name", "Quick Collection"}, {"skipped", 0}}));
    ASSERT_EQ(s.library.stacks.undo.size(), 2u);
    EXPECT_EQ(s.library.stacks.undo[0].label, "New Quick Collection");
    EXPECT_EQ(s.library.stacks.undo[1].label, "Add to Target Album");
    EXPECT_TRUE(album_of(s, 5).quick);
    EXPECT_EQ(s.library.catalog.quick_collection(), zm::AlbumId{5});
    // All of them in it: they come out; one missing: it goes in.
    r = s.execute("album.toggleTarget", {{"ids", {1, 2, 6}}});
    ASSERT_TRUE(r);
    EXPECT_EQ((*r)["added"], false);
    EXPECT_EQ((*r)["skipped"], 1);
    EXPECT_TRUE(photos_of(s, 5).empty());
    EXPECT_FALSE(album_of(s, 5).cover);
    ASSERT_TRUE(s.execute("album.toggleTarget", {{"ids", {2}}}));
    // Photo 2 is in and 3 is not, so the toggle adds instead of removing. 2 keeps its place and
    // isn't listed twice.
    r = s.execute("album.toggleTarget", {{"ids", {2, 3}}});
    ASSERT_TRUE(r);
    EXPECT_EQ((*r)["added"], true);
    EXPECT_EQ(photos_of(s, 5), (std::vector<std::uint64_t>{2, 3}));
    EXPECT_EQ(s.library.stacks.undo.back().label, "Add to Target Album");
    // A target album set, then a smart one refused: the first stays.
    ASSERT_TRUE(s.execute("album.setTarget", {{"id", 1}}));
    EXPECT_FALSE(s.execute("album.setTarget", {{"id", 4}}));
    EXPECT_EQ(s.library.target_album, zm::AlbumId{1});
    r = s.execute("album.toggleTarget", {{"ids", {3}}});
    ASSERT_TRUE(r);
    EXPECT_EQ((*r)["album"], 1);
    EXPECT_EQ(photos_of(s, 1), (std::vector<std::uint64_t>{1, 2, 3}));
    // A target deleted since goes back to the Quick Collection.
    ASSERT_TRUE(s.execute("album.delete", {{"id", 1}}));
    // No setTarget comes between the deletion and this toggle: the command itself has to notice
    // that album 1 is gone. Photo 4 joins 2 and 3 in the existing collection, album 5, and no
    // second one is made.
    r = s.execute("album.toggleTarget", {{"ids", {4}}});
    ASSERT_TRUE(r);
    EXPECT_EQ((*r)["album"], 5);
    // Here a null `id` is a valid request that clears the target, whereas album.removePhotos
    // refuses a null `id`.
    const auto cleared = s.execute("album.setTarget", {{"id", nullptr}});
    ASSERT_TRUE(cleared);
    EXPECT_EQ(*cleared, json({{"target", nullptr}}));
    EXPECT_FALSE(s.library.target_album);
    // Clearing the Quick Collection empties it in one step; with none there is nothing to do.
    ASSERT_TRUE(s.execute("album.clearQuick", json::object()));
    EXPECT_TRUE(photos_of(s, 5).empty());
    EXPECT_EQ(s.library.stacks.undo.back().label, "Clear Quick Collection");
    // A fresh library has no Quick Collection yet. Clearing must still succeed, without making one
    // as a step.
    Session empty = library();
    const auto r2 = empty.execute("album.clearQuick", json::object());
    ASSERT_TRUE(r2);
    EXPECT_TRUE(empty.library.stacks.undo.empty());
}

TEST(AlbumCommands, RenameAndMove) {
    Session s = library();
    // Renaming takes a blank name as it stands, neither trimmed nor refused. The other commands
    // differ: album.create refuses it and album.setRules keeps the old name.
    ASSERT_TRUE(s.execute("album.rename", {{"id", 1}, {"name", "  "}}));
    EXPECT_EQ(album_of(s, 1).name, "  ");
    EXPECT_EQ(s.library.stacks.undo.back().label, "Rename Album");
    ASSERT_TRUE(s.execute("album.move", {{"id", 1}, {"parent", 2}}));
    EXPECT_EQ(album_of(s, 1).parent, zm::AlbumId{2});
    // A `parent` that is no id moves the album to the top level here, while album.reorder refuses
    // the same value with an error.
    ASSERT_TRUE(s.execute("album.move", {{"id", 1}, {"parent", "top"}}));
    EXPECT_FALSE(album_of(s, 1).parent);
    EXPECT_EQ(s.library.stacks.undo.back().label, "Move Album");
}

TEST(AlbumRuleFields, TheListingEqualsTheGoldenFile) {
    std::ifstream in(std::string(ZORVA_TEST_DIR) + "/data/rule_fields.json");
    ASSERT_TRUE(in) << "tests/data/rule_fields.json";
    const json golden = zorva::json::parse_text(std::string(std::istreambuf_iterator<char>(in), {}));
    // An empty session is enough, as the listing describes the rules and doesn't depend on albums
    // or photos.
    Session s;
    const auto r = s.execute("album.ruleFields", json::object());
    ASSERT_TRUE(r) << r.error().message();
    // The sizes must agree before the loop, because indexing a const json array past its end is
    // undefined. The second size check below does the same for the rules' table.
    ASSERT_EQ(r->size(), golden.size());
    for (std::size_t i = 0; i < golden.size(); ++i) EXPECT_EQ((*r)[i], golden[i]) << golden[i]["field"];
    // Row for row the rules' own table.
    const auto fields = zorva::catalog::rules::fields();
    ASSERT_EQ(fields.size(), r->size());
    for (std::size_t i = 0; i < fields.size(); ++i) {
        EXPECT_EQ((*r)[i]["field"], std::string(fields[i].key));
        // A row lists choices exactly when its field is of the choice kind, and the labels come
        // and go with them.
        EXPECT_EQ((*r)[i].contains("choices"), fields[i].kind.tag() == zorva::catalog::rules::Kind::Choice);
        EXPECT_EQ((*r)[i].contains("choiceLabels"), (*r)[i].contains("choices"));
    }
    // These checks go by position: the first row belongs to no group and offers seven operators,
    // and the fifth is the album field. A row inserted before them shifts the indices.
    EXPECT_EQ((*r)[0]["group"], nullptr);
    EXPECT_EQ((*r)[0]["ops"].size(), 7u);
    EXPECT_FALSE((*r)[4].contains("choices"));  // album
    // Asking for the listing only reads, so it must leave nothing in the command journal.
    EXPECT_TRUE(s.command_journal().empty());
}

}  // namespace
}  // namespace library_albums
