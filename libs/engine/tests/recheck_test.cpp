// Which preview-only raws are picked to be probed again.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zorva/catalog/catalog.h"
#include "zorva/catalog/model/photo.h"
#include "zorva/catalog/ops/op.h"
#include "zorva/engine/cmd/files/recheck.h"

namespace recheck_pick {
namespace {

namespace zm = zorva::catalog::model;
namespace zo = zorva::catalog::ops;
using zorva::engine::cmd::recheck::Stale;
using zorva::engine::cmd::recheck::stale;

// Checks which photos `stale` picks, with and without `all`, from one catalog built out of a
// table. A row gives a photo's state and whether either mode should pick it; the test adds the
// photos, then builds the expected list from the same rows and compares it whole, order included.
// Row positions determine the photo ids, so the place of a row matters, above all that of the
// virtual copy.
struct Row {
    const char* name;
    std::optional<std::string> preview_only;
    std::string checked;
    bool copy = false, deleted = false, local = false, demo = false;
    bool picked, picked_with_all;
};

TEST(RecheckPick, TheTable) {
    const std::string running(zm::version_stamp());
    const std::vector<Row> rows{
        {"stamped_by_this_version", "no decoder", running, false, false, false, false, false, true},
        {"stamped_by_an_older_version", "no decoder", "0.8.0", false, false, false, false, true, true},
        {"stamped_by_a_newer_version", "no decoder", "9.0.0", false, false, false, false, true, true},
        {"not_stamped", "no decoder", "", false, false, false, false, true, true},
        {"not_preview_only", std::nullopt, "0.8.0", false, false, false, false, false, false},
        {"virtual_copy", "no decoder", "0.8.0", true, false, false, false, false, false},
        {"recently_deleted", "no decoder", "0.8.0", false, true, false, false, false, false},
        {"local", "no decoder", "0.8.0", false, false, true, false, false, false},
        {"no_file", "no decoder", "0.8.0", false, false, false, true, false, false},
    };
    zorva::catalog::Catalog catalog;
    // Added in reverse so that the list's id order is not the order of adding.
    for (std::size_t i = rows.size(); i-- > 0;) {
        const Row& row = rows[i];
        // Rows take even ids and the master of a copy takes the odd id after its row: row 5
        // becomes photo 20 and its master 21. That keeps ids unique and in row order.
        const zm::PhotoId id{10 + 2 * i};
        // A demo photo has no file path, so there is nothing to probe, whatever its stamp says.
        const auto source = row.demo ? zm::Source::demo(1) : zm::Source::file("/raws/" + std::string(row.name) + ".ARW");
        zm::Photo p = zm::Photo::create(id, source, std::string(row.name) + ".ARW", "ARW", 10, 10, "2026-01-01T00:00:00");
        p.kind = zm::MediaKind::Raw;
        p.preview_only = row.preview_only;
        p.preview_checked = row.checked;
        p.deleted = row.deleted;
        p.local = row.local;
        // The master is cloned before `copy_of` is set, so it is an ordinary photo of the same
        // file, and it is added first so that the id the copy refers to is already in the catalog.
        if (row.copy) {
            zm::Photo master = p;
            master.id = zm::PhotoId{11 + 2 * i};
            master.preview_checked = running;  // the master itself is not stale
            ASSERT_TRUE(catalog.apply(zo::AddPhoto{master}));
            p.copy_of = master.id;
        }
        ASSERT_TRUE(catalog.apply(zo::AddPhoto{p}));
    }
    for (const bool all : {false, true}) {
        std::vector<Stale> expected;
        // Walking the rows forwards gives ascending ids, the order `stale` must return although
        // the photos were added backwards.
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const Row& row = rows[i];
            if (all ? row.picked_with_all : row.picked)
                expected.push_back({"/raws/" + std::string(row.name) + ".ARW", row.checked, row.preview_only,
                                    zm::PhotoId{10 + 2 * i}});
        }
        // The virtual copy's master is picked with `all`, never the copy.
        if (all) {
            // This is the index of the `virtual_copy` row and has to follow it if rows are
            // inserted or moved. The master's id is then 11 + 2 * 5 = 21, and its entry goes
            // before the first expected id above 21, or at the end when there is none, as with the
            // present rows.
            const auto copy_at = 5u;
            expected.insert(std::find_if(expected.begin(), expected.end(),
                                         [&](const Stale& s) { return s.id.value > 11 + 2 * copy_at; }),
                            Stale{"/raws/virtual_copy.ARW", running, "no decoder", zm::PhotoId{11 + 2 * copy_at}});
        }
        EXPECT_EQ(stale(catalog, all), expected) << "all: " << all;
    }
    // An empty catalog gives an empty list in both modes.
    EXPECT_TRUE(stale(zorva::catalog::Catalog(), false).empty());
    EXPECT_TRUE(stale(zorva::catalog::Catalog(), true).empty());
}

}  // namespace
}  // namespace recheck_pick
