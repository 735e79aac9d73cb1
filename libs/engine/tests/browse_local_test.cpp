// Folders browsed in place: what a browse lists and records as Local photos, the stamps it
// writes, the Local records it forgets when their files are gone (and those it must keep),
// forgetting stale ones by command, and adding Local photos to the library. No file changes.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "sync_samples.h"
#include "zorva/engine/cmd/browse_local.h"
#include "zorva/engine/smart.h"

namespace browse_local {
namespace {

namespace fs = std::filesystem;
namespace zm = zorva::catalog::model;
namespace zo = zorva::catalog::ops;
using nlohmann::json;
using sync_samples::Desk;

std::string manifest(const std::string& folder) {
    const auto r = zorva_test::run("cd " + zorva_test::shell_quote(folder) +
                                   " && find . -print0 | sort -z | xargs -0 stat -c '%n %s %Y' && "
                                   "find . -type f -print0 | sort -z | xargs -0 sha256sum");
    EXPECT_EQ(r.status, 0) << r.output;
    return r.output;
}

std::vector<std::string> local_names(const Desk& desk) {
    std::vector<std::string> out;
    for (const auto& [id, photo] : desk.s.library.catalog.photos())
        if (photo->local) out.push_back(fs::relative(photo->source.as_file()->path, desk.folder()).string());
    std::sort(out.begin(), out.end());
    return out;
}

struct Tree : Desk {
    Tree() {
        put("a.jpg", "a");
        put("b.JPG", "b");
        put(".hidden.jpg", "hidden");
        put("notes.txt", "not a photo");
        put("sub/c.jpg", "c");
    }
};

TEST(BrowseLocal, ListsSupportedVisibleFilesAndFollowsTheSubfolderSetting) {
    Tree t;
    const std::string files_before = manifest(t.folder());
    const auto first = t.ok("library.browse", {{"path", t.folder()}});
    EXPECT_EQ(first, json({{"failed", 0}, {"forgotten", 0}, {"new", 2}, {"path", t.folder()}, {"photos", 2},
                           {"subfolders", false}}));
    EXPECT_EQ(local_names(t), (std::vector<std::string>{"a.jpg", "b.JPG"}));
    EXPECT_EQ(t.ok("library.browse", {{"path", t.folder()}, {"subfolders", true}})["new"], 1);
    // Without the parameter the browse keeps the current setting.
    EXPECT_EQ(t.ok("library.browse", {{"path", t.folder()}})["subfolders"], true);
    EXPECT_EQ(t.ok("library.browse", {{"path", t.folder()}, {"subfolders", false}})["photos"], 2);
    EXPECT_EQ(local_names(t), (std::vector<std::string>{"a.jpg", "b.JPG", "sub/c.jpg"}));
    EXPECT_EQ(manifest(t.folder()), files_before);

    for (const auto& [params, message] : std::vector<std::pair<json, std::string>>{
             {json::object(), "missing `path`"},
             {{{"path", t.at("a.jpg")}}, t.at("a.jpg") + ": not a folder"},
             {{{"path", t.at("nowhere")}}, t.at("nowhere") + ": not a folder"}})
        EXPECT_EQ(t.refused("library.browse", params), "invalid parameters for `library.browse`: " + message);
}

TEST(BrowseLocal, AFolderIsStampedAtMostOnceAnHour) {
    Tree t;
    const auto journal = [&] { return t.s.library.queued.size(); };
    t.ok("library.browse", {{"path", t.folder()}});
    const auto stamp = t.s.library.catalog.browsed();
    ASSERT_EQ(stamp.count(t.folder()), 1u);
    EXPECT_EQ(stamp.at(t.folder()), "2026-09-30T12:00:00");
    const auto queued = journal();
    t.ok("library.browse", {{"path", t.folder()}});
    EXPECT_EQ(journal(), queued) << "a second browse within the hour writes nothing";
    ASSERT_TRUE(t.s.apply_system(zo::SetBrowsed{t.folder(), "2026-09-30T10:59:59"}));
    t.ok("library.browse", {{"path", t.folder()}});
    EXPECT_EQ(t.s.library.catalog.browsed().at(t.folder()), "2026-09-30T12:00:00");
}

TEST(BrowseLocal, AFileGoneLosesItsRecordUnlessSomethingHoldsIt) {
    struct Row {
        const char* name;
        std::function<void(Desk&, zm::PhotoId)> hold;
        bool forgotten;
    };
    const std::vector<Row> rows{
        {"nothing", [](Desk&, zm::PhotoId) {}, true},
        {"selected", [](Desk& d, zm::PhotoId id) { d.s.library.view.selection = {id}; }, false},
        {"active", [](Desk& d, zm::PhotoId id) { d.s.library.view.active = id; }, false},
        {"active_before", [](Desk& d, zm::PhotoId id) { d.s.library.last_photo_left = id; }, false},
        {"in_an_interaction",
         [](Desk& d, zm::PhotoId id) {
             d.s.library.interaction = zorva::engine::Interaction{"Exposure", d.s.library.catalog.find_photo(id)->develop,
                                                                  id, std::nullopt};
         },
         false},
        {"in_the_undo_history",
         [](Desk& d, zm::PhotoId id) {
             ASSERT_TRUE(d.s.commit("Rate", zo::SetRating{id, 0}));
         },
         false},
        {"with_a_before_state",
         [](Desk& d, zm::PhotoId id) { d.s.library.before_map[id] = d.s.library.catalog.find_photo(id)->develop; },
         false},
        {"with_a_smart_preview",
         [](Desk& d, zm::PhotoId id) {
             const fs::path folder = d.root / "smart";
             d.s.library.sources.smart_previews_dir = folder;
             const auto file = zorva::engine::smart::sharded_file_path(folder, *d.s.library.catalog.find_photo(id));
             import_samples::write_at(file, "preview");
         },
         false},
        {"changed", [](Desk& d, zm::PhotoId id) { ASSERT_TRUE(d.s.apply_system(zo::SetRating{id, 3})); }, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Desk d;
        d.put("a.jpg", "a");
        d.put("b.jpg", "b");
        d.ok("library.browse", {{"path", d.folder()}});
        d.s.library.view.selection.clear();
        d.s.library.view.active.reset();
        d.s.library.last_photo_left.reset();
        const auto gone = d.must_id("b.jpg");
        row.hold(d, gone);
        fs::remove(d.at("b.jpg"));
        const auto reply = d.ok("library.browse", {{"path", d.folder()}});
        EXPECT_EQ(reply["forgotten"], row.forgotten ? 1 : 0);
        EXPECT_EQ(d.s.library.catalog.find_photo(gone) == nullptr, row.forgotten);
    }
    // With subfolders off, a record in a subfolder is not the browse's to forget.
    Desk d;
    d.put("sub/c.jpg", "c");
    d.ok("library.browse", {{"path", d.folder()}, {"subfolders", true}});
    d.s.library.view.selection.clear();
    d.s.library.view.active.reset();
    d.s.library.last_photo_left.reset();
    fs::remove(d.at("sub/c.jpg"));
    EXPECT_EQ(d.ok("library.browse", {{"path", d.folder()}, {"subfolders", false}})["forgotten"], 0);
    EXPECT_EQ(d.ok("library.browse", {{"path", d.folder()}, {"subfolders", true}})["forgotten"], 1);
}

TEST(BrowseLocal, ForgettingStaleLocalPhotosByCommand) {
    Tree t;
    t.ok("library.browse", {{"path", t.folder()}, {"subfolders", true}});
    t.s.library.view.selection.clear();
    t.s.library.view.active.reset();
    t.s.library.last_photo_left.reset();
    t.s.library.view.source = zorva::engine::view::LibrarySource::of(zorva::engine::view::LibrarySource::Kind::All);
    ASSERT_TRUE(t.s.apply_system(zo::SetRating{t.must_id("a.jpg"), 4}));  // touched: kept
    for (const auto& folder : {t.folder(), t.at("sub")})
        ASSERT_TRUE(t.s.apply_system(zo::SetBrowsed{folder, "2026-09-01T12:00:00"}));
    for (const auto& [days, message] : std::vector<std::pair<json, const char*>>{{-1, "negative"}, {1.5, "fraction"},
                                                                                 {"2", "text"}}) {
        SCOPED_TRACE(message);
        EXPECT_EQ(t.refused("library.forgetLocal", {{"days", days}}),
                  "invalid parameters for `library.forgetLocal`: days must be a whole number (0 = never)");
    }
    const auto never = t.ok("library.forgetLocal", {{"days", 0}});
    EXPECT_EQ(never["forgotten"], 0);
    EXPECT_EQ(never["keptRecent"], 3);
    const auto dry = t.ok("library.forgetLocal", {{"days", 10}, {"dryRun", true}});
    EXPECT_EQ(dry["forgotten"], 2);
    EXPECT_EQ(dry["keptTouched"], 1);
    EXPECT_EQ(local_names(t).size(), 3u) << "a dry run changes nothing";
    t.s.library.prefs.forget_local_days = 10;
    auto real = t.ok("library.forgetLocal", {{"days", nullptr}});
    EXPECT_EQ(real["days"], 10);
    real.erase("dryRun");
    auto dry_counts = dry;
    dry_counts.erase("dryRun");
    EXPECT_EQ(real, dry_counts);
    EXPECT_EQ(local_names(t), (std::vector<std::string>{"a.jpg"}));
}

TEST(BrowseLocal, AddingLocalPhotosIsOneUndoStep) {
    Tree t;
    t.ok("library.browse", {{"path", t.folder()}});
    const auto a = t.must_id("a.jpg"), b = t.must_id("b.JPG");
    const auto undo = t.s.library.stacks.undo.size();
    EXPECT_EQ(t.ok("photo.addToLibrary", {{"ids", {a.value, b.value}}}), json({{"added", 2}}));
    EXPECT_FALSE(t.s.library.catalog.find_photo(a)->local);
    EXPECT_EQ(t.s.library.stacks.undo.back().label, "Add to My Photos");
    EXPECT_EQ(t.ok("photo.addToLibrary", {{"ids", {a.value}}}), json({{"added", 0}}));
    EXPECT_EQ(t.s.library.stacks.undo.size(), undo + 1);
    ASSERT_TRUE(t.s.undo_step());
    EXPECT_TRUE(t.s.library.catalog.find_photo(a)->local);
    EXPECT_TRUE(t.s.library.catalog.find_photo(b)->local);
}

}  // namespace
}  // namespace browse_local
