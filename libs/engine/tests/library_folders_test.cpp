// The library's folders through "library.removeFolder", "folder.label" and
// "library.devices", on Linux mount places.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "library_commands.h"

namespace library_folders {
namespace {

using namespace library_cmds;
using nlohmann::json;
using Kind = zorva::engine::view::LibrarySource::Kind;
using zorva::engine::view::LibrarySource;

// Photos on the startup disk, a camera card and a network share, shown by file name.
Session on_disks() {
    // Photos get ids 1 to 5 in the order of the paths: 1 and 2 on the startup disk (2 inside
    // Trip), 3 and 4 on the card, 5 on the share. The tables below name photos by these numbers,
    // so a path added in the middle would shift them.
    Session s;
    const char* paths[] = {"/home/ann/Pictures/a.jpg", "/home/ann/Pictures/Trip/b.jpg", "/media/ann/CARD/DCIM/c.jpg",
                           "/media/ann/CARD/DCIM/d.jpg", "/run/media/ann/NAS/e.jpg"};
    std::uint64_t id = 0;
    for (const char* path : paths) {
        auto p = samples::photo(++id);
        p.source = zm::Source::file(path);
        // The view sorts by this field, so it is filled from the path instead of keeping whatever
        // the sample photo carries.
        p.file_name = std::filesystem::path(path).filename().string();
        samples::add(s, std::move(p));
    }
    // Sorted a.jpg to e.jpg, the view shows the photos in id order. That makes the first photo
    // left after a removal predictable: without 1 and 2 it is 3, without 3 and 4 it is 1.
    s.library.view.sort.key = zq::SortKey::FileName;
    s.library.view.sort.ascending = true;
    return s;
}

// Removed photos stay in the catalog with a flag set, so this walks all records and picks the
// flagged ones. The result follows the catalog's order, which the expected lists match by being
// ascending.
std::vector<std::uint64_t> deleted(const Session& s) {
    std::vector<std::uint64_t> out;
    for (const auto& [id, p] : s.library.catalog.photos())
        if (p->deleted) out.push_back(id.value);
    return out;
}

// An empty message marks a row whose wording is left open: the test then checks just that no photo
// was removed. The `"yes"` row shows that `disk` counts when it is the boolean true, and text in
// its place gets the same refusal as leaving it out.
TEST(RemoveFolder, Refusals) {
    const struct {
        const char* name;
        json params;
        std::string message;
    } cases[] = {
        {"no_path", json::object(), "missing `path`"},
        {"blank_path", {{"path", "  "}}, "missing `path`"},
        {"relative_path_has_no_folder_key", {{"path", "Pictures"}}, ""},
        {"startup_disk", {{"path", "/"}}, "choose a folder, not the whole startup disk"},
        {"startup_disk_even_with_disk", {{"path", "/"}, {"disk", true}}, "choose a folder, not the whole startup disk"},
        {"whole_card", {{"path", "/media/ann/CARD"}},
         "/media/ann/CARD is a whole disk or share: pass `disk: true` to remove everything on it"},
        {"whole_share_disk_not_bool", {{"path", "/run/media/ann/NAS"}, {"disk", "yes"}},
         "/run/media/ann/NAS is a whole disk or share: pass `disk: true` to remove everything on it"},
        {"empty_folder", {{"path", "/home/bo"}}, "/home/bo: no photo in the library was imported from it"},
        {"above_the_cards", {{"path", "/media/ann"}},
         "/media/ann holds whole disks: pass `disk: true` to remove everything on them"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Session s = on_disks();
        // A selection is in place before the state is recorded, so the comparison after a refusal
        // is made on a session that has something to lose.
        select_ids(s, {1}, 1);
        const std::string before = state_of(s);
        const auto r = s.execute("library.removeFolder", c.params);
        if (c.message.empty()) {
            // Whatever the reason, something is refused and nothing changes.
            EXPECT_FALSE(r && r->value("removed", 0) > 0);
            // The refusal may be an error or a result that removed nothing, so the catalog itself
            // is asked as well.
            EXPECT_TRUE(deleted(s).empty());
            continue;
        }
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(), "invalid parameters for `library.removeFolder`: " + c.message);
        EXPECT_EQ(state_of(s), before);
    }
}

// Each row removes a folder, checks the view that is left, then undoes the removal. `/media/ann`
// with `disk` takes the card's photos 3 and 4 but not 5, whose share is mounted under
// `/run/media`. The `Trip/` row ends in a slash and still matches its folder.
TEST(RemoveFolder, RemovesAndCleansTheView) {
    const struct {
        const char* name;
        json params;
        bool show_folder;  // the view shows the removed folder as its source
        std::vector<std::uint64_t> removed;
    } cases[] = {
        {"a_folder_and_its_subfolders", {{"path", "/home/ann/Pictures"}}, true, {1, 2}},
        {"a_card_with_disk", {{"path", "/media/ann/CARD"}, {"disk", true}}, true, {3, 4}},
        {"above_the_cards_with_disk", {{"path", "/media/ann"}, {"disk", true}}, false, {3, 4}},
        {"a_subfolder_only", {{"path", "/home/ann/Pictures/Trip/"}}, false, {2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Session s = on_disks();
        if (c.show_folder) {
            // The row's folder becomes the view's source through the command, so the later check
            // for Kind::All proves that the removal switched the source back.
            const auto shown = s.execute("library.source", {{"kind", "libraryFolder"}, {"path", c.params["path"]}});
            ASSERT_TRUE(shown) << shown.error().message();
        }
        // The filter names the folder in every row, also where the source does not, so there is
        // something to clear each time.
        s.library.view.filter.library_folder = c.params["path"].get<std::string>();
        // The selected and active photo is one about to be removed, which forces the command to
        // choose another.
        select_ids(s, {c.removed.front()}, c.removed.front());
        // Taken from the catalog alone, after the view is set up: undo is held to bringing back
        // the photos, not the old filter, source or selection.
        const std::string start = s.library.catalog.to_snapshot();
        const auto r = s.execute("library.removeFolder", c.params);
        ASSERT_TRUE(r) << r.error().message();
        // The count is of photos, subfolders included: removing Pictures reports 2, for a.jpg and
        // Trip/b.jpg.
        EXPECT_EQ(*r, json({{"removed", c.removed.size()}}));
        EXPECT_EQ(deleted(s), c.removed);
        EXPECT_FALSE(s.library.view.filter.library_folder);
        EXPECT_FALSE(s.library.view.library_folder);
        EXPECT_EQ(s.library.view.source.kind, Kind::All);
        // The first photo shown now, alone.
        const auto& shown = s.visible();
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(numbers(s.library.view.selection), std::vector<std::uint64_t>{shown.front().value});
        EXPECT_EQ(active_of(s), shown.front().value);
        // However many photos go, one undo step is recorded, so the single undo below must bring
        // all of them back.
        ASSERT_EQ(s.library.stacks.undo.size(), 1u);
        EXPECT_EQ(s.library.stacks.undo.back().label, "Remove Folder from Library");
        ASSERT_TRUE(s.execute("edit.undo", json::object()));
        EXPECT_EQ(s.library.catalog.to_snapshot(), start);
    }
}

// A non-empty `message` marks a refusal, and `result` is then unused. A null `undo` marks a
// success that records no step. Taking a label off `/p`, where no photo lies, is accepted as a
// no-op, while setting one on the equally empty `/home/bo` is refused.
TEST(FolderLabel, SetTakeOffAndRefuse) {
    const struct {
        const char* name;
        json params;
        std::string message;
        json result;
        const char* undo;
    } cases[] = {
        {"yellow_any_case", {{"path", "/media/ann/CARD/DCIM"}, {"label", "Yellow"}}, "",
         {{"label", "yellow"}, {"path", "/media/ann/CARD/DCIM"}}, "Set Folder Color Label"},
        {"none_without_a_record", {{"path", "/p"}, {"label", "none"}}, "", {{"label", nullptr}, {"path", "/p"}},
         nullptr},
        {"pink", {{"path", "/home/ann/Pictures"}, {"label", "pink"}}, "unknown label \"pink\"", nullptr, nullptr},
        {"quoted_escaped", {{"path", "/home/ann/Pictures"}, {"label", "a\"b"}}, "unknown label \"a\\\"b\"", nullptr,
         nullptr},
        {"label_a_number", {{"path", "/home/ann/Pictures"}, {"label", 3}},
         "missing `label` (red|yellow|green|blue|purple|none)", nullptr, nullptr},
        {"no_path", {{"label", "red"}}, "missing `path`", nullptr, nullptr},
        {"no_photos", {{"path", "/home/bo"}, {"label", "red"}},
         "/home/bo: no photo in the library was imported from it", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Session s = on_disks();
        const std::string before = state_of(s);
        const auto r = s.execute("folder.label", c.params);
        if (!c.message.empty()) {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().message(), "invalid parameters for `folder.label`: " + c.message);
            EXPECT_EQ(state_of(s), before);
            continue;
        }
        ASSERT_TRUE(r) << r.error().message();
        EXPECT_EQ(*r, c.result);
        // Nothing was labelled, so there is nothing to undo. An empty step here would make the
        // user's next undo appear to do nothing.
        if (!c.undo) {
            EXPECT_TRUE(s.library.stacks.undo.empty());
            continue;
        }
        ASSERT_EQ(s.library.stacks.undo.size(), 1u);
        EXPECT_EQ(s.library.stacks.undo.back().label, c.undo);
    }
    // Taken off once the folder's photos are gone, as one step.
    Session s = on_disks();
    // The share holds photo 5 alone, so deleting that photo leaves a labelled folder without
    // photos. Its label must still come off, though setting a new one there would be refused.
    ASSERT_TRUE(s.execute("folder.label", {{"path", "/run/media/ann/NAS"}, {"label", "blue"}}));
    select_ids(s, {5}, 5);
    ASSERT_TRUE(s.execute("photo.deletePermanently", json::object()));
    const auto off = s.execute("folder.label", {{"path", "/run/media/ann/NAS"}, {"label", "none"}});
    ASSERT_TRUE(off) << off.error().message();
    EXPECT_EQ(*off, json({{"label", nullptr}, {"path", "/run/media/ann/NAS"}}));
    EXPECT_EQ(s.library.stacks.undo.back().label, "Remove Folder Color Label");
    // Three steps: the label set, the photo deleted, the label taken off.
    EXPECT_EQ(s.library.stacks.undo.size(), 3u);
}

TEST(LibraryFolders, TreeAndDevices) {
    Session s = on_disks();
    const auto tree = s.execute("library.folders", json::object());
    ASSERT_TRUE(tree) << tree.error().message();
    ASSERT_TRUE(tree->is_array());
    std::uint64_t total = 0;
    // Summing the roots' counts gives 5 when each photo is counted under one root: a photo missed
    // or counted twice across roots would change the total.
    for (const auto& root : *tree) total += root["count"].get<std::uint64_t>();
    EXPECT_EQ(total, 5u);
    // Reading the tree leaves no entry in the journal of commands.
    EXPECT_TRUE(s.command_journal().empty());

    // The process id in the name keeps test processes running at the same time from sharing, and
    // removing, each other's folder.
    const auto dir = std::filesystem::temp_directory_path() / ("zorva-no-devices-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    {
        // The variable points the device search at an empty folder, so the result does not depend
        // on what is plugged into the machine. The inner block ends this object's life before the
        // folder is deleted.
        samples::EnvVar roots("ZORVA_DEVICE_ROOTS", dir.string());
        const auto devices = s.execute("library.devices", json::object());
        ASSERT_TRUE(devices) << devices.error().message();
        EXPECT_EQ(*devices, json::array());
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace library_folders
