// The catalog's query index at a library's opening: built in the background while the
// library is in use, then kept by the session's own steps. A commit, an undo and a redo each
// leave it holding what a fresh build of the same records holds, and answering as the walk
// over every photo does.

#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <string>

#include "shared_tools.h"
#include "wait_until.h"
#include "zorva/catalog/catalog.h"
#include "zorva/catalog/index/query_index.h"
#include "zorva/catalog/query/filter.h"
#include "zorva/catalog/query/sort.h"
#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"

using zorva::engine::UndoSteps;

namespace {

namespace zc = zorva::catalog;
namespace zm = zorva::catalog::model;
namespace zo = zorva::catalog::ops;
namespace zq = zorva::catalog::query;
using zorva::engine::Session;

constexpr std::uint64_t PHOTOS = 300;

zm::Photo photo(std::uint64_t id) {
    auto p = zm::Photo::create(zm::PhotoId{id}, zm::Source::file("/nowhere/IMG_" + std::to_string(id) + ".jpg"),
                               "IMG_" + std::to_string(id) + ".jpg", "JPG", 60, 40, "2026-01-01T00:00:00");
    p.rating = static_cast<std::uint8_t>(id % 6);
    p.captured = "2025-0" + std::to_string(1 + id % 9) + "-01T10:00:00";
    p.meta.title = id % 3 ? "Beach walk" : "Old town";
    p.meta.keywords = {id % 2 ? "Travel|Spain" : "Family"};
    return p;
}

void expect_as_built_and_walked(const zc::Catalog& c) {
    ASSERT_TRUE(c.query_index_ready());
    zc::Catalog fresh = c;
    EXPECT_FALSE(fresh.query_index_ready());
    for (const char* text : {"beach", "b", "tow", "kw:travel"}) {
        zq::Filter f;
        f.text = text;
        f.rating = 2;
        EXPECT_EQ(c.query(f, zq::Sort{}), fresh.query(f, zq::Sort{})) << text;
    }
    fresh.build_query_index();
    EXPECT_TRUE(c.query_index()->contents() == fresh.query_index()->contents());
}

TEST(QueryIndexAtOpen, BuiltInTheBackgroundThenKeptByCommitUndoAndRedo) {
    zorva_test::TempDir dir;
    Session s;
    ASSERT_TRUE(zorva::engine::LibraryFiles{s}.open_library(dir.path(), false));
    zo::Batch add;
    for (std::uint64_t id = 1; id <= PHOTOS; ++id) add.ops.push_back(zo::AddPhoto{photo(id)});
    ASSERT_TRUE(s.apply_system(zc::Op(std::move(add))));
    ASSERT_TRUE(zorva::engine::LibraryFiles{s}.persist());
    // Opened again: read from its files, its index made off this thread.
    ASSERT_TRUE(zorva::engine::LibraryFiles{s}.open_library(dir.path(), false));
    ASSERT_EQ(s.library.catalog.photos().size(), PHOTOS);
    ASSERT_TRUE(zorva_test::wait_until([&] { return s.library.catalog.query_index_ready(); }));
    expect_as_built_and_walked(s.library.catalog);

    zm::Meta retitled = s.library.catalog.find_photo(zm::PhotoId{7})->meta;
    retitled.title = "Town beach at dusk";
    retitled.keywords = {"Travel|France", "Beach"};
    ASSERT_TRUE(s.commit("Retitle", zo::SetMeta{zm::PhotoId{7}, retitled}));
    expect_as_built_and_walked(s.library.catalog);
    ASSERT_TRUE(UndoSteps{s}.undo());
    EXPECT_EQ(s.library.catalog.find_photo(zm::PhotoId{7})->meta.title, "Beach walk");
    expect_as_built_and_walked(s.library.catalog);
    ASSERT_TRUE(UndoSteps{s}.redo());
    EXPECT_EQ(s.library.catalog.find_photo(zm::PhotoId{7})->meta.title, "Town beach at dusk");
    expect_as_built_and_walked(s.library.catalog);
}

// A session is moved after its library opens (the application takes it over). A change made
// while the opening's build ran, that the change log cannot replay, makes the catalog build
// again on the next change: that build starts through the moved session, not the one it was
// moved from.
TEST(QueryIndexAtOpen, ABuildAgainAfterTheSessionMovedRunsThroughTheMovedSession) {
    zorva_test::TempDir dir;
    {
        Session s;
        ASSERT_TRUE(zorva::engine::LibraryFiles{s}.open_library(dir.path(), false));
        zo::Batch add;
        for (std::uint64_t id = 1; id <= 20000; ++id) add.ops.push_back(zo::AddPhoto{photo(id)});
        ASSERT_TRUE(s.apply_system(zc::Op(std::move(add))));
        ASSERT_TRUE(zorva::engine::LibraryFiles{s}.persist());
    }
    bool built_again = false;
    for (int attempt = 0; attempt < 20 && !built_again; ++attempt) {
        std::optional<Session> moved;
        {
            Session opening;
            ASSERT_TRUE(zorva::engine::LibraryFiles{opening}.open_library(dir.path(), false));
            moved.emplace(std::move(opening));
        }
        Session& s = *moved;
        const auto builds = [&] {
            const std::lock_guard lock(s.library.storage->indexing.builds->mutex);
            return s.library.storage->indexing.builds->done.size();
        };
        // An album is no photo record: the log keeps no entry for it.
        zm::Album album{zm::AlbumId{1}, "Trip", std::nullopt, false, {}, std::nullopt, std::nullopt, false, std::nullopt};
        ASSERT_TRUE(s.apply_system(zc::Op(zo::AddAlbum{album})));
        s.library.storage->indexing.wait();
        zm::Meta retitled = s.library.catalog.find_photo(zm::PhotoId{7})->meta;
        retitled.title = "Town beach at dusk";
        ASSERT_TRUE(s.commit("Retitle", zo::SetMeta{zm::PhotoId{7}, retitled}));
        // The build had not ended at the album: built again (else taken up at the album).
        built_again = builds() == 2;
        // Begun before the retitle, that build is taken up by the change after it.
        s.library.storage->indexing.wait();
        retitled.caption = "Low tide";
        ASSERT_TRUE(s.commit("Caption", zo::SetMeta{zm::PhotoId{7}, retitled}));
        ASSERT_TRUE(zorva_test::wait_until([&] { return s.library.catalog.query_index_ready(); }));
        expect_as_built_and_walked(s.library.catalog);
    }
    EXPECT_TRUE(built_again) << "no attempt changed the catalog while its first build ran";
}

}  // namespace
