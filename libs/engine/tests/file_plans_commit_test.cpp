/*
 * Drives a rename whose files can move but whose new name the catalog refuses, and looks at what
 * remains. Each case builds a session with one photo and a sidecar on a FoldingDisk, picks the
 * renames that fail by number, and applies the prepared plan. The message, the names on the disk,
 * the undo stack and the sidecar moves kept by the session must then agree.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "folding_disk.h"
#include "zorva/engine/session.h"
#include "zorva/engine/files/file_moves.h"

namespace {

namespace zm = zorva::catalog::model;
namespace zo = zorva::catalog::ops;
namespace rn = zorva::engine::rename;
using zorva::engine::Session;
using zorva::engine::FileMoves;
using zorva_test::FoldingDisk;

// Photo 1 at /a/1.jpg with its sidecar, and a plan the catalog refuses to record (a blank
// name), so that every branch after the moves can be reached.
struct Refused {
    Session s;
    FoldingDisk* disk = nullptr;
    // The target path is a good one, so the disk accepts the move; the blank name is what the
    // catalog refuses afterwards.
    std::vector<rn::RenamePlan> plans = {{zm::PhotoId{1}, "1.jpg", " ", "/a/1.jpg", "/a/X.jpg"}};

    Refused() {
        auto fake = std::make_unique<FoldingDisk>();
        disk = fake.get();
        s.files = std::move(fake);
        disk->put("/a/1.jpg", "one");
        disk->put("/a/1.xmp", "sidecar");
        EXPECT_TRUE(s.library.catalog.apply(zo::AddPhoto{zm::Photo::create(
            zm::PhotoId{1}, zm::Source::file("/a/1.jpg"), "1.jpg", "JPG", 60, 40, "2026-09-28T09:30:00")}));
    }
};

TEST(ApplyFilePlans, WhenTheCatalogRefusesTheFilesGoBackOrTheMessageSaysWhy) {
    struct Case {
        const char* name;
        std::set<int> failing;
        std::string message;
        std::vector<std::string> left;
        std::size_t pending;  // sidecar moves the session keeps
    };
    // Renames are numbered from 0, failed ones included. With {2}, 0 and 1 move photo and sidecar
    // and 2 is the photo's way back. With {1, 2}, the sidecar fails first and then the photo
    // cannot return, so they end up under different names.
    const Case cases[] = {
        {"AllBack", {}, "invalid: empty file name", {"/a/1.jpg", "/a/1.xmp"}, 0},
        {"OneCouldNotGoBack",
         {2},
         "invalid: empty file name; the renamed files could not all be moved back: rename /a/X.jpg: injected failure",
         {"/a/X.jpg", "/a/X.xmp"},
         0},
        {"StuckAndTheLibraryCannotFollow",
         {1, 2},
         "rename /a/1.xmp: injected failure; /a/1.jpg could not be moved back (injected failure): it is now /a/X.jpg. "
         "1 file could not be moved back and the library could not follow (invalid: empty file name); relink with Find "
         "Missing Photos: /a/1.jpg \u2192 /a/X.jpg",
         {"/a/1.xmp", "/a/X.jpg"},
         1},
    };
    for (const auto& c : cases) {
        Refused r;
        r.disk->failing = c.failing;
        auto done = FileMoves{r.s}.apply_rename(*r.disk, r.plans);
        ASSERT_FALSE(done) << c.name;
        EXPECT_EQ(done.error().message(), c.message) << c.name;
        EXPECT_EQ(r.disk->names(), c.left) << c.name;
        // A refused change makes no undo step, so an unfinished sidecar move has to be kept by the
        // session instead.
        EXPECT_TRUE(r.s.library.stacks.undo.empty()) << c.name;
        EXPECT_EQ(r.s.pending_sidecars.size(), c.pending) << c.name << ": the unfinished sidecar moves stay recorded";
    }
}

}  // namespace
