// A culling command over 10,000 photos of a library on disk: one record in the operation log
// (read back with Python's json), replayed on reopening, one undo step.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "engine_samples.h"
#include "library_stores.h"
#include "python_ref.h"
#include "shared_tools.h"
#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"

namespace library_batch_disk {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using samples::zm::PhotoId;
using zorva::engine::Session;

constexpr std::uint64_t PHOTOS = 10'000;

std::size_t lines_of(const fs::path& file) {
    std::ifstream in(file);
    std::size_t n = 0;
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) ++n;
    return n;
}

TEST(CullingBatchOnDisk, OneRecordReplayedAndOneUndoStep) {
    zorva_test::TempDir tmp;
    const fs::path folder = tmp / "Library";
    {
        Session s;
        ASSERT_TRUE(zorva::engine::LibraryFiles{s}.open_library(folder, false));
        ASSERT_TRUE(samples::add_photos(s, PHOTOS));
        // The adding can start a snapshot in the background, and its end empties the log at whichever
        // write comes next: settle it first, so the count below sees the rating's record alone.
        ASSERT_TRUE(zorva::engine::LibraryFiles{s}.compact_library());
        const std::size_t before = lines_of(folder / "catalog.log");
        for (std::uint64_t id = 1; id <= PHOTOS; ++id) s.library.view.selection.push_back(PhotoId{id});
        s.library.view.active = PhotoId{1};

        const auto r = s.execute("photo.rate", {{"rating", 3}});
        ASSERT_TRUE(r) << r.error().message();
        EXPECT_EQ(*r, (json{{"changed", PHOTOS}}));
        EXPECT_EQ(lines_of(folder / "catalog.log"), before + 1);
        ASSERT_EQ(s.library.stacks.undo.size(), 1u);
        EXPECT_EQ(s.library.stacks.undo.back().label, "Set Rating");

        std::string read;
        ASSERT_TRUE(zorva_test::run_python(std::string(ZORVA_TEST_DIR) + "/py/culling_log_ref.py",
                                           zorva_test::shell_quote(folder / "catalog.log"), read));
        EXPECT_EQ(read, "records " + std::to_string(before + 1) +
                            "\nchecksum ok\nop batch\nmembers 10000\nkinds setRating\nids 1 10000 10000\nvalues 3\n");
    }
    Session reopened;
    ASSERT_TRUE(zorva::engine::LibraryFiles{reopened}.open_library(folder, false));
    for (std::uint64_t id = 1; id <= PHOTOS; ++id) {
        const auto* p = reopened.library.catalog.find_photo(PhotoId{id});
        ASSERT_TRUE(p) << id;
        ASSERT_EQ(p->rating, 3) << id;
    }
}

}  // namespace
}  // namespace library_batch_disk
