// The one folder scan the session keeps: handed over once, and only while the catalog's
// photos under the folder are the very ones it judged, unchanged.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "sync_samples.h"
#include "zorva/engine/files/sync.h"

namespace sync_kept {
namespace {

namespace zm = zorva::catalog::model;
namespace zo = zorva::catalog::ops;
namespace zs = zorva::engine::sync;

// Two photos in "one", one in "two", and a scan of "one" kept.
struct Kept {
    sync_samples::Desk desk;
    Kept() {
        desk.put("one/a.jpg", "a");
        desk.put("one/b.jpg", "b");
        desk.put("two/c.jpg", "c");
        desk.import_all();
        auto changes = zs::scan(desk.s, desk.at("one"), false);
        EXPECT_TRUE(changes);
        if (changes) zorva::engine::KeptScan{desk.s}.keep(std::move(*changes));
    }
};

TEST(SyncKept, HandedOverOnceWhileCurrent) {
    struct Row {
        const char* name;
        std::function<void(Kept&)> meanwhile;
        std::string folder;  // asked for, below the desk
        bool answered;
    };
    const std::vector<Row> rows{
        {"nothing_changed", [](Kept&) {}, "one", true},
        {"other_spelling_of_the_folder", [](Kept&) {}, "one/", true},
        {"another_folder", [](Kept&) {}, "two", false},
        {"a_photo_edited", [](Kept& k) {
             ASSERT_TRUE(k.desk.s.commit("Rate", zo::SetRating{k.desk.must_id("one/a.jpg"), 2}));
         }, "one", false},
        {"a_photo_added", [](Kept& k) {
             k.desk.put("one/new.jpg", "new");
             k.desk.import_all();
         }, "one", false},
        {"a_photo_removed", [](Kept& k) {
             ASSERT_TRUE(k.desk.s.commit("Remove", zo::SetDeleted{k.desk.must_id("one/b.jpg"), true}));
         }, "one", false},
        {"a_photo_elsewhere_edited", [](Kept& k) {
             ASSERT_TRUE(k.desk.s.commit("Rate", zo::SetRating{k.desk.must_id("two/c.jpg"), 2}));
         }, "one", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Kept k;
        row.meanwhile(k);
        const auto taken = zorva::engine::KeptScan{k.desk.s}.take(k.desk.at(row.folder));
        EXPECT_EQ(taken.has_value(), row.answered);
        if (taken) EXPECT_EQ(taken->path, k.desk.at("one"));
        // The slot is empty either way.
        EXPECT_FALSE(zorva::engine::KeptScan{k.desk.s}.take(k.desk.at("one")));
    }
}

}  // namespace
}  // namespace sync_kept
