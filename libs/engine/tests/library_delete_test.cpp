// Deleting, restoring and deleting for good through the session: the deleted mark and the
// records, stacks and albums, one undo step, and the selection repaired after photos left
// the view.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "library_commands.h"

namespace library_delete {
namespace {

using namespace library_cmds;
using nlohmann::json;
using Kind = zorva::engine::view::LibrarySource::Kind;

// Lists marked photos in ascending id order. A photo deleted for good has no record and is left
// out, so an empty list after "photo.deletePermanently" means gone, not unmarked.
std::vector<std::uint64_t> deleted_ids(const Session& s, std::uint64_t n) {
    std::vector<std::uint64_t> out;
    for (std::uint64_t id = 1; id <= n; ++id) {
        const auto* p = s.library.catalog.find_photo(zm::PhotoId{id});
        if (p && p->deleted) out.push_back(id);
    }
    return out;
}

// When the active photo leaves the view, the next remaining one takes its place, or the one before
// if none follows. With 2 and 3 deleted from 1 to 5, photo 4 follows; with 5 deleted, it is 4
// again. If part of the selection remains, the follower comes from it: deleting 1 and 2 out of a
// selected 1, 2, 3 leaves 3.
TEST(LibraryDelete, SelectionAfterPhotosLeaveTheView) {
    const struct {
        const char* name;
        std::vector<std::uint64_t> deleted;  // before the command
        bool recently_deleted;               // the view shows Recently Deleted
        std::vector<std::uint64_t> selected;
        // With nothing selected, the command acts on this photo alone, as the case that deletes 5
        // shows.
        std::optional<std::uint64_t> active;
        const char* command;
        json params;
        json result;
        std::vector<std::uint64_t> selected_after;
        std::optional<std::uint64_t> active_after;
        std::vector<std::uint64_t> deleted_after;
        // The label expected on the undo step, or null where the command succeeds without making
        // one.
        const char* undo;
    } cases[] = {
        {"the_middle_photo_moves_on_to_the_next", {}, false, {3}, 3, "photo.delete", json::object(), {{"changed", 1}},
         {4}, 4, {3}, "Delete"},
        {"the_last_photo_goes_back_to_the_one_before", {}, false, {5}, 5, "photo.delete", json::object(),
         {{"changed", 1}}, {4}, 4, {5}, "Delete"},
        {"every_photo_leaves_nothing_selected", {}, false, {1, 2, 3, 4, 5}, 2, "photo.delete", json::object(),
         {{"changed", 5}}, {}, std::nullopt, {1, 2, 3, 4, 5}, "Delete"},
        {"two_of_three_keep_the_third_active", {}, false, {1, 2, 3}, 2, "photo.delete", {{"ids", {1, 2}}},
         {{"changed", 2}}, {3}, 3, {1, 2}, "Delete"},
        {"the_active_photo_stays_when_shown", {}, false, {2, 4}, 2, "photo.delete", {{"ids", {4}}}, {{"changed", 1}},
         {2}, 2, {4}, "Delete"},
        {"next_past_photos_deleted_with_it", {}, false, {2, 3}, 2, "photo.delete", json::object(), {{"changed", 2}},
         {4}, 4, {2, 3}, "Delete"},
        {"only_the_active_photo_at_the_end", {}, false, {}, 5, "photo.delete", json::object(), {{"changed", 1}}, {4},
         4, {5}, "Delete"},
        {"an_active_photo_not_shown_has_no_follower", {1}, false, {}, 1, "photo.delete", json::object(),
         {{"changed", 1}}, {}, std::nullopt, {1}, "Delete"},
        {"already_deleted_photos_are_marked_again", {2}, false, {3}, 3, "photo.delete", {{"ids", {2, 3}}},
         {{"changed", 2}}, {4}, 4, {2, 3}, "Delete"},
        {"restore_in_recently_deleted_keeps_the_selection", {2, 4}, true, {2, 4}, 2, "photo.restore",
         json::object(), {{"changed", 2}}, {2, 4}, 2, {}, "Restore"},
        {"restore_of_photos_not_deleted_is_still_a_step", {}, false, {1}, 1, "photo.restore", json::object(),
         {{"changed", 1}}, {1}, 1, {}, "Restore"},
        {"delete_nothing_named", {}, false, {1}, 1, "photo.delete", {{"ids", json::array()}}, {{"changed", 0}}, {1},
         1, {}, nullptr},
        {"restore_nothing_named", {3}, false, {1}, 1, "photo.restore", {{"ids", json::array()}}, {{"changed", 0}},
         {1}, 1, {3}, nullptr},
        {"delete_permanently_moves_on", {}, false, {2}, 2, "photo.deletePermanently", json::object(),
         {{"deleted", 1}}, {3}, 3, {}, "Delete Permanently"},
        {"delete_permanently_from_recently_deleted", {4, 5}, true, {5}, 5, "photo.deletePermanently",
         json::object(), {{"deleted", 1}}, {4}, 4, {4}, "Delete Permanently"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Session s = shown_in_order(5);
        // The marks are applied directly to the catalog, so they leave no undo step and the count
        // below is the command's alone.
        for (auto id : c.deleted)
            ASSERT_TRUE(s.library.catalog.apply(samples::zo::SetDeleted{zm::PhotoId{id}, true}));
        // Set before the selection, which then names photos this source shows. Restoring 2 and 4
        // here takes them out of the source, yet both stay selected.
        if (c.recently_deleted) s.library.view.source = zorva::engine::view::LibrarySource::of(Kind::RecentlyDeleted);
        select_ids(s, c.selected, c.active);
        // Taken after the marks are set, so undoing must also bring back those that were there
        // before: with 2 marked beforehand, undoing the deletion of 2 and 3 clears 3 but leaves 2
        // marked.
        const std::string start = s.library.catalog.to_snapshot();
        const auto r = s.execute(c.command, c.params);
        ASSERT_TRUE(r) << r.error().message();
        EXPECT_EQ(*r, c.result);
        EXPECT_EQ(numbers(s.library.view.selection), c.selected_after);
        EXPECT_EQ(active_of(s), c.active_after);
        EXPECT_EQ(deleted_ids(s, 5), c.deleted_after);
        // An empty `ids` list means no photos and does not fall back to the selection. The command
        // answers 0 changed and leaves no step behind.
        if (!c.undo) {
            EXPECT_TRUE(s.library.stacks.undo.empty());
            continue;
        }
        ASSERT_EQ(s.library.stacks.undo.size(), 1u);
        EXPECT_EQ(s.library.stacks.undo.back().label, c.undo);
        ASSERT_TRUE(s.execute("edit.undo", json::object()));
        EXPECT_EQ(s.library.catalog.to_snapshot(), start);
    }
}

TEST(LibraryDelete, StacksAndAlbums) {
    Session s = shown_in_order(4);
    // Three photos, so that 1 and 3 still form a stack once photo 2 has left it.
    const zm::PhotoId stacked[] = {zm::PhotoId{1}, zm::PhotoId{2}, zm::PhotoId{3}};
    // group_ops only works out the operations. The stack exists once they are committed, which
    // also puts a step on the undo stack.
    auto group = s.library.catalog.group_ops(zm::PhotoId{1}, stacked, false);
    ASSERT_TRUE(group);
    ASSERT_TRUE(s.commit("Group", std::move(*group)));
    // Photo 2 is in both the stack and the album, and photo 4 in the album alone, so one deletion
    // shows how each kind of membership is treated.
    zm::Album album{zm::AlbumId{1}, "Trip", std::nullopt, false, {zm::PhotoId{2}, zm::PhotoId{4}}, std::nullopt,
                    std::nullopt, false, std::nullopt};
    ASSERT_TRUE(s.commit("New Album", samples::zo::AddAlbum{album}));
    // Taken after both commits. Each undo below must return exactly here and not go on to remove
    // the album or the stack.
    const std::string start = s.library.catalog.to_snapshot();
    select_ids(s, {2}, 2);

    // Deleted: out of its stack, still in its album, one undo step puts both back.
    ASSERT_TRUE(s.execute("photo.delete", json::object()));
    EXPECT_FALSE(s.library.catalog.stack_id_of(zm::PhotoId{2}));
    EXPECT_TRUE(s.library.catalog.stack_id_of(zm::PhotoId{1}));
    // The album still counts the deleted photo: 2 and 4 are both members.
    EXPECT_EQ(s.library.catalog.album(zm::AlbumId{1})->photos.size(), 2u);
    ASSERT_TRUE(s.execute("edit.undo", json::object()));
    EXPECT_EQ(s.library.catalog.to_snapshot(), start);

    // Deleted for good: gone from the catalog, the stack and the album; undo brings it back.
    select_ids(s, {2}, 2);
    ASSERT_EQ(*s.execute("photo.deletePermanently", json::object()), (json{{"deleted", 1}}));
    // The record itself is gone, where the plain deletion above only marked it.
    EXPECT_FALSE(s.library.catalog.find_photo(zm::PhotoId{2}));
    EXPECT_EQ(s.library.catalog.album(zm::AlbumId{1})->photos, std::vector{zm::PhotoId{4}});
    ASSERT_TRUE(s.execute("edit.undo", json::object()));
    EXPECT_EQ(s.library.catalog.to_snapshot(), start);
}

// Whether a command is available is decided by the selection before its parameters are read:
// restoring {"ids", {1}} with nothing selected is refused as "no photos selected". Ids are not
// converted, so "1" and 1.5 are both refused.
TEST(LibraryDelete, RefusalsChangeNothing) {
    const struct {
        const char* name;
        std::vector<std::uint64_t> selected;
        std::optional<std::uint64_t> active;
        const char* command;
        json params;
        std::string error;
    } cases[] = {
        {"nothing_to_delete", {}, std::nullopt, "photo.delete", json::object(),
         "command `photo.delete` is not available right now: no photos selected"},
        {"nothing_to_restore", {}, std::nullopt, "photo.restore", {{"ids", {1}}},
         "command `photo.restore` is not available right now: no photos selected"},
        {"ids_of_another_form", {1}, 1, "photo.delete", {{"ids", {"1"}}},
         "invalid parameters for `photo.delete`: `ids` must be photo ids (whole numbers)"},
        {"id_of_another_form", {1}, 1, "photo.deletePermanently", {{"id", 1.5}},
         "invalid parameters for `photo.deletePermanently`: `id` must be photo ids (whole numbers)"},
        {"a_photo_the_catalog_does_not_hold", {1}, 1, "photo.delete", {{"ids", {2, 99}}},
         "no such photo PhotoId(99)"},
        {"restore_one_it_does_not_hold", {1}, 1, "photo.restore", {{"ids", {99}}}, "no such photo PhotoId(99)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Session s = shown_in_order(3);
        select_ids(s, c.selected, c.active);
        const std::string before = state_of(s);
        EXPECT_EQ(message_of(s.execute(c.command, c.params)), c.error);
        // For {2, 99} this shows that nothing is done by halves: photo 2 exists, but it is not
        // marked when 99 is unknown. The selection and the undo count must be unchanged too.
        EXPECT_EQ(state_of(s), before);
    }
}

}  // namespace
}  // namespace library_delete
