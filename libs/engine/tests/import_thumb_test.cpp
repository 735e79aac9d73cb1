// Thumbnails of import candidates, rendered before the files are photos of the library.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "shared_tools.h"
#include "test_dirs.h"
#include "zorva/engine/import/scan.h"
#include "zorva/engine/render/job.h"
#include "zorva/engine/session.h"
#include "zorva/engine/render/jobs.h"

namespace {

namespace fs = std::filesystem;
namespace zi = zorva::engine::import;
using zorva::engine::Session;
using zorva::engine::RenderJobs;

// Scans one sample JPEG into a candidate, asks for its thumbnail at several edges and runs each
// job at once, checking that the longer side of the picture has the clamped edge, between 64 and
// 512. The jobs' keys are collected in the order of the cases and compared afterwards.
TEST(ImportThumb, ACandidateRendersFromItsFileAtAClampedEdge) {
    Session s = Session().with_fs();
    const std::vector<std::string> paths{
        (fs::path(ZORVA_SOURCE_DIR) / "tests/data/exif-samples/jpg/Canon_40D.jpg").string()};
    const auto candidates = zi::scan_session(s, paths);
    ASSERT_EQ(candidates.size(), 1u);
    ASSERT_FALSE(candidates[0].error);

    struct Case {
        std::uint64_t asked, edge;
    };
    const Case cases[] = {{10, 64}, {64, 64}, {200, 200}, {512, 512}, {4000, 512}};
    std::vector<std::uint64_t> keys;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        auto job = RenderJobs{s}.candidate_thumb(candidates[0], c.asked, 3);
        ASSERT_TRUE(job);
        // The job's photo id is the bitwise complement of the number passed in: 3 gives
        // 18446744073709551612, far from small ids such as 1.
        EXPECT_EQ(job->photo.value, ~std::uint64_t{3});
        EXPECT_EQ(job->options.width, c.edge);
        ASSERT_TRUE(job->cache);
        keys.push_back(job->key);
        const auto result = std::move(*job).run();
        ASSERT_TRUE(result.rendered) << result.rendered.error().message;
        const auto& picture = result.rendered->image.get();
        EXPECT_EQ(std::max(picture.width(), picture.height()), c.edge);
    }
    // Another edge, another key; the same edge, the same key.
    EXPECT_NE(keys[0], keys[2]);
    // Both 512 and 4000 end at edge 512, so the key depends on the clamped edge, not the asked
    // one.
    EXPECT_EQ(keys[3], keys[4]);
    auto grown = candidates[0];
    // One more byte in file_size alone must change the key.
    grown.file_size += 1;
    EXPECT_NE(RenderJobs{s}.candidate_thumb(grown, 512, 3)->key, keys[3]);

    auto failed = candidates[0];
    failed.error = "not probed";
    EXPECT_FALSE(RenderJobs{s}.candidate_thumb(failed, 256, 0));
}

}  // namespace
