#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine_samples.h"
#include "zorva/engine/session.h"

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
        next_photo_ = 7;
    }

    Session& session() { return s_; }

    void step() {
        switch (pick(12)) {
            case 0: (void)s_.undo_step(); break;
            case 1: (void)s_.redo_step(); break;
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
                const auto id = next_photo_++;
                commit("Add Photo", zo::AddPhoto{samples::photo(id)});
                break;
            }
            case 9: commit("Remove Photo", zo::RemovePhoto{photo()}); break;
            case 10: {
                zm::Album album{zm::AlbumId{next_album_++}, "Album", std::nullopt, false, {photo(), photo()},
                                std::nullopt, std::nullopt, false, std::nullopt};
                commit("New Album", zo::AddAlbum{album});
                break;
            }
            default: {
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
    zm::PhotoId photo() { return zm::PhotoId{1 + rng_() % (next_photo_ - 1)}; }

    // A refused commit (a photo that is gone) must change nothing.
    void commit(const char* label, zo::Op op) {
        const auto undo = s_.library.stacks.undo.size();
        const auto queued = s_.library.queued.size();
        const auto count = s_.library.stacks.commit_count;
        if (s_.commit(label, std::move(op))) return;
        ASSERT_EQ(s_.library.stacks.undo.size(), undo);
        ASSERT_EQ(s_.library.queued.size(), queued);
        ASSERT_EQ(s_.library.stacks.commit_count, count);
    }

    void develop() {
        const auto id = photo();
        const auto* p = s_.library.catalog.find_photo(id);
        if (!p) return;
        auto doc = *p->develop;
        doc.light.exposure = 0.05 * pick(40);
        (void)s_.set_develop(id, std::move(doc), "Exposure");
    }

    // A drag on the active photo, ended or cancelled.
    void drag() {
        const auto id = photo();
        if (!s_.library.catalog.find_photo(id)) return;
        s_.library.view.active = id;
        ASSERT_TRUE(s_.begin_interaction("Contrast"));
        for (int i = 0, n = pick(5); i < n; ++i) {
            auto doc = *s_.library.catalog.find_photo(id)->develop;
            doc.light.contrast = pick(3) == 0 ? doc.light.contrast : static_cast<double>(pick(100) - 50);
            ASSERT_TRUE(s_.set_develop(id, std::move(doc), "Contrast"));
        }
        if (pick(4) == 0) {
            ASSERT_TRUE(s_.cancel_interaction());
        } else {
            ASSERT_TRUE(s_.end_interaction());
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
            ASSERT_FALSE(s.library.interaction);
        }
        const Catalog end_before_undo = s.library.catalog;
        const auto redo_before = s.library.stacks.redo.size();

        while (!s.library.stacks.undo.empty()) ASSERT_TRUE(s.undo_step()) << "seed " << seed;
        EXPECT_TRUE(s.library.catalog == with_counters_of(start, s.library.catalog)) << "seed " << seed;
        while (s.library.stacks.redo.size() > redo_before) ASSERT_TRUE(s.redo_step()) << "seed " << seed;
        EXPECT_TRUE(s.library.catalog == end_before_undo) << "seed " << seed;

        Catalog replayed = start;
        for (const auto& op : s.library.queued) ASSERT_TRUE(replayed.apply(op)) << "seed " << seed << " " << op.tag();
        EXPECT_TRUE(replayed == s.library.catalog) << "seed " << seed;
    }
}

}  // namespace
