/*
 * Two randomized tests drive a session through long runs of changes and check it against copies of
 * its catalog. Walk commits model operations, develop edits and drags directly, while CommandWalk
 * runs named commands through execute. Undoing until the undo stack is empty must give the
 * starting catalog back, and applying the queued operations to a copy of that start must give the
 * current one. The first test also redoes what it undid. A seed fixes the random choices, so the
 * seed printed on a failure repeats the run.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine_samples.h"
#include "zorva/engine/session.h"
#include "zorva/engine/develop/edits.h"

using zorva::engine::UndoSteps;

namespace {

namespace zm = zorva::catalog::model;
namespace zo = zorva::catalog::ops;
using zorva::catalog::Catalog;
using zorva::engine::Session;

// Random commits of every kind with undo and redo in between; every step is applied
// through the session as a command handler would.
class Walk {
public:
    explicit Walk(unsigned seed) : rng_(seed) {
        for (std::uint64_t id = 1; id <= 6; ++id) {
            auto p = id % 2 ? samples::photo(id) : samples::edited_photo(id, 0.1 * static_cast<double>(id));
            if (id == 2) p.edited = "2025-01-01T00:00:00";
            samples::add(s_, std::move(p));
        }
        // Follows the ids 1 to 6 added above. photo() takes a remainder by next_photo_ - 1, so a
        // value of 1 here would make it divide by zero.
        next_photo_ = 7;
    }

    Session& session() { return s_; }

    void step() {
        switch (pick(12)) {
            // The undo stack can be empty, as on the first step, so the result is dropped here and
            // for redo below.
            case 0: (void)UndoSteps{s_}.undo(); break;
            case 1: (void)UndoSteps{s_}.redo(); break;
            case 2: commit("Rating", zo::SetRating{photo(), static_cast<std::uint8_t>(pick(6))}); break;
            case 3: commit("Flag", zo::SetFlag{photo(), pick(2) ? zm::Flag::Pick : zm::Flag::Reject}); break;
            case 4: commit("Label", zo::SetLabel{photo(), pick(2) ? std::optional(zm::ColorLabel::Blue) : std::nullopt}); break;
            case 5: {
                zm::Meta meta;
                meta.title = "title " + std::to_string(pick(100));
                commit("Title", zo::SetMeta{photo(), meta});
                break;
            }
            case 6: develop(); break;
            case 7: drag(); break;
            case 8: {
                // The number is used up even when the commit is refused or undone later, so the
                // walk never adds two photos under one id.
                const auto id = next_photo_++;
                commit("Add Photo", zo::AddPhoto{samples::photo(id)});
                break;
            }
            case 9: commit("Remove Photo", zo::RemovePhoto{photo()}); break;
            case 10: {
                // The two draws are independent: the album may name one photo twice, or a photo
                // that has been removed.
                zm::Album album{zm::AlbumId{next_album_++}, "Album", std::nullopt, false, {photo(), photo()},
                                std::nullopt, std::nullopt, false, std::nullopt};
                commit("New Album", zo::AddAlbum{album});
                break;
            }
            default: {
                // One to three ratings and a flag go in as a single commit. The draws may hit the
                // same photo twice, say rating 2 and then 5, and undoing must still bring back the
                // rating from before both.
                zo::Batch batch;
                for (int i = 0, n = 1 + pick(3); i < n; ++i)
                    batch.ops.push_back(zo::SetRating{photo(), static_cast<std::uint8_t>(pick(6))});
                batch.ops.push_back(zo::SetFlag{photo(), zm::Flag::None});
                commit("Batch", std::move(batch));
            }
        }
    }

private:
    int pick(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }
    // With next_photo_ at 7 the remainder is 0 to 5 and the id 1 to 6. Ids of removed photos and
    // of undone additions stay in the range, so operations on absent photos are part of the walk.
    zm::PhotoId photo() { return zm::PhotoId{1 + rng_() % (next_photo_ - 1)}; }

    // A refused commit (a photo that is gone) must change nothing.
    void commit(const char* label, zo::Op op) {
        const auto undo = s_.library.stacks.undo.size();
        const auto queued = s_.library.queued.size();
        const auto count = s_.library.stacks.commit_count;
        // The operation is moved into the session, so the sizes taken above are what a refusal is
        // checked against.
        if (s_.commit(label, std::move(op))) return;
        // A failed ASSERT leaves just this function, not the test. The test's loop therefore looks
        // at HasFatalFailure after each step.
        ASSERT_EQ(s_.library.stacks.undo.size(), undo);
        ASSERT_EQ(s_.library.queued.size(), queued);
        ASSERT_EQ(s_.library.stacks.commit_count, count);
    }

    void develop() {
        const auto id = photo();
        const auto* p = s_.library.catalog.find_photo(id);
        if (!p) return;
        // Edits a copy of the current document and hands it back whole, so the other settings stay
        // as they were. The exposure runs from 0 to 1.95 in steps of 0.05.
        auto doc = *p->develop;
        doc.light.exposure = 0.05 * pick(40);
        (void)zorva::engine::DevelopEdits{s_}.set_develop(id, std::move(doc), "Exposure");
    }

    // A drag on the active photo, ended or cancelled.
    void drag() {
        const auto id = photo();
        if (!s_.library.catalog.find_photo(id)) return;
        // begin_interaction takes no photo id, so the active photo has to be set before it is
        // called.
        s_.library.view.active = id;
        ASSERT_TRUE(zorva::engine::DevelopEdits{s_}.begin_interaction("Contrast"));
        // Zero to four edits: a drag that ends or is cancelled without a single change is covered
        // too.
        for (int i = 0, n = pick(5); i < n; ++i) {
            auto doc = *s_.library.catalog.find_photo(id)->develop;
            // About one edit in three stores the contrast it already had, which must be accepted
            // like a real change. Otherwise the value lies between -50 and 49.
            doc.light.contrast = pick(3) == 0 ? doc.light.contrast : static_cast<double>(pick(100) - 50);
            ASSERT_TRUE(zorva::engine::DevelopEdits{s_}.set_develop(id, std::move(doc), "Contrast"));
        }
        if (pick(4) == 0) {
            ASSERT_TRUE(zorva::engine::DevelopEdits{s_}.cancel_interaction());
        } else {
            ASSERT_TRUE(zorva::engine::DevelopEdits{s_}.end_interaction());
        }
    }

    Session s_;
    std::mt19937 rng_;
    std::uint64_t next_photo_ = 1;
    std::uint64_t next_album_ = 1;
};

// The start with its id counters where the other catalog's stand: an id once handed out
// is never handed out again, undone or not.
Catalog with_counters_of(Catalog start, const Catalog& other) {
    while (start.next_photo() < other.next_photo()) start.alloc_photo_id();
    while (start.next_album() < other.next_album()) start.alloc_album_id();
    while (start.next_stack() < other.next_stack()) start.alloc_stack_id();
    // The catalog came in by value, so the caller's start keeps its own counters.
    return start;
}

TEST(UndoProperty, UndoAllGivesTheStartRedoAllTheEndReplayTheCurrent) {
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        Walk walk(seed);
        auto& s = walk.session();
        const Catalog start = s.library.catalog;
        for (int i = 0; i < 300; ++i) {
            walk.step();
            ASSERT_FALSE(testing::Test::HasFatalFailure()) << "seed " << seed << " step " << i;
            // drag() closes what it opens within one step, so no interaction may be left over
            // between steps.
            ASSERT_FALSE(s.library.interaction);
        }
        const Catalog end_before_undo = s.library.catalog;
        // A walk that ends on undos leaves redo steps behind. With 40 undo and 3 redo steps,
        // undoing all gives 43 to redo, and the loop below stops at 3 again; redoing those as well
        // would go past the end state saved above.
        const auto redo_before = s.library.stacks.redo.size();

        while (!s.library.stacks.undo.empty()) ASSERT_TRUE(UndoSteps{s}.undo()) << "seed " << seed;
        EXPECT_TRUE(s.library.catalog == with_counters_of(start, s.library.catalog)) << "seed " << seed;
        while (s.library.stacks.redo.size() > redo_before) ASSERT_TRUE(UndoSteps{s}.redo()) << "seed " << seed;
        EXPECT_TRUE(s.library.catalog == end_before_undo) << "seed " << seed;

        Catalog replayed = start;
        // The queue must hold the changes made by undo and redo too, in order, or the replay would
        // drift from the session's catalog.
        for (const auto& op : s.library.queued) ASSERT_TRUE(replayed.apply(op)) << "seed " << seed << " " << op.tag();
        EXPECT_TRUE(replayed == s.library.catalog) << "seed " << seed;
    }
}

}  // namespace

namespace library_undo {
namespace {

using nlohmann::json;
namespace zm = zorva::catalog::model;
namespace zo = zorva::catalog::ops;
using zorva::catalog::Catalog;
using zorva::engine::Session;

// Random runs of the library group's commands that change photos, with selections, steps and
// undo and redo between them, all through the session.
class CommandWalk {
public:
    explicit CommandWalk(unsigned seed) : rng_(seed) {
        for (std::uint64_t id = 1; id <= PHOTOS; ++id) {
            auto p = samples::photo(id);
            p.file_name = "p" + std::to_string(100 + id) + ".jpg";
            samples::add(s_, std::move(p));
        }
        // Photos 2 and 3 start out stacked. The group goes straight into the catalog instead of
        // through a commit, so it belongs to the start and is not a step to undo.
        const zm::PhotoId stacked[] = {zm::PhotoId{2}, zm::PhotoId{3}};
        auto group = s_.library.catalog.group_ops(zm::PhotoId{2}, stacked, false);
        EXPECT_TRUE(group && s_.library.catalog.apply(std::move(*group)));
        s_.library.view.selection = {zm::PhotoId{1}};
        s_.library.view.active = zm::PhotoId{1};
    }

    Session& session() { return s_; }

    void step() {
        static const char* const marks[] = {
            "photo.decreaseRating", "photo.increaseRating", "photo.cycleFlag",      "photo.increaseFlag",
            "photo.decreaseFlag",   "photo.pick",           "photo.reject",         "photo.unflag",
            "photo.rotateLeft",     "photo.rotateRight",    "photo.flipHorizontal", "photo.flipVertical",
            "photo.delete",         "photo.restore",        "photo.deletePermanently",
        };
        static const char* const moves[] = {"library.next", "library.previous", "library.selectAll",
                                            "library.selectNone"};
        static const char* const labels[] = {"red", "blue", "none", "purple"};
        static const char* const flags[] = {"pick", "reject", "none"};
        // Whether a command will be refused is not known beforehand, so the whole catalog is
        // copied on each step.
        const Catalog before = s_.library.catalog;
        zorva::engine::cmd::Outcome r;
        switch (pick(9)) {
            case 0: r = s_.execute("edit.undo", json::object()); break;
            case 1: r = s_.execute("edit.redo", json::object()); break;
            case 2:
                r = s_.execute("photo.rate", {{"rating", pick(6)}, {"toggle", pick(2) == 0}, {"advance", pick(3) == 0}});
                break;
            case 3: r = s_.execute("photo.flag", {{"flag", flags[pick(3)]}, {"advance", pick(2) == 0}}); break;
            case 4: r = s_.execute("photo.label", {{"label", labels[pick(4)]}, {"ids", some_ids()}}); break;
            case 5: r = s_.execute(moves[pick(4)], json::object()); break;
            case 6: r = s_.execute("library.select", {{"ids", some_ids()}, {"mode", pick(2) ? "add" : "replace"}}); break;
            case 7: r = s_.execute("library.selectBy", {{"flag", flags[pick(3)]}, {"add", pick(2) == 0}}); break;
            default: {
                const char* command = marks[pick(std::size(marks))];
                r = pick(3) == 0 ? s_.execute(command, {{"ids", some_ids()}}) : s_.execute(command, json::object());
            }
        }
        // A refused command changes no photo.
        if (!r) {
            // Compares complete catalogs, so a command refused halfway through several photos
            // would show up here.
            ASSERT_TRUE(s_.library.catalog == before) << r.error().message();
        }
    }

private:
    static constexpr std::uint64_t PHOTOS = 8;

    int pick(std::size_t n) { return static_cast<int>(rng_() % n); }
    // Up to three ids, now and then one the catalog no longer (or never) held.
    json some_ids() {
        json ids = json::array();
        // The count is drawn once, before the loop. Ids run from 1 to 9, one past PHOTOS, and may
        // repeat within a list.
        for (int i = 0, n = 1 + pick(3); i < n; ++i) ids.push_back(1 + pick(PHOTOS + 1));
        return ids;
    }

    Session s_;
    std::mt19937 rng_;
};

// Automatic versions of the photos left behind stay when the steps are undone, by design:
// the comparison with the start leaves them out.
Catalog without_versions(Catalog c) {
    // The ids are gathered first because applying an operation changes the catalog that the loop
    // would be walking over.
    std::vector<zm::PhotoId> ids;
    for (const auto& [id, photo] : c.photos()) ids.push_back(id);
    for (const auto id : ids) EXPECT_TRUE(c.apply(zo::SetVersions{id, {}}));
    return c;
}

TEST(UndoProperty, LibraryCommandsReplayAndUndoToTheStart) {
    for (unsigned seed : {11u, 12u, 13u, 14u}) {
        CommandWalk walk(seed);
        auto& s = walk.session();
        const Catalog start = s.library.catalog;
        for (int i = 0; i < 400; ++i) {
            walk.step();
            ASSERT_FALSE(testing::Test::HasFatalFailure()) << "seed " << seed << " step " << i;
        }
        // Replayed before the undo loop, so this comparison is exact and includes the versions.
        Catalog replayed = start;
        for (const auto& op : s.library.queued) ASSERT_TRUE(replayed.apply(op)) << "seed " << seed << " " << op.tag();
        EXPECT_TRUE(replayed == s.library.catalog) << "seed " << seed;

        while (!s.library.stacks.undo.empty()) ASSERT_TRUE(s.execute("edit.undo", json::object())) << "seed " << seed;
        // Versions are cleared on both sides, and the start's counters are raised first, since ids
        // handed out during the walk stay used after undo.
        EXPECT_TRUE(without_versions(s.library.catalog) == without_versions(with_counters_of(start, s.library.catalog)))
            << "seed " << seed;
    }
}

}  // namespace
}  // namespace library_undo
