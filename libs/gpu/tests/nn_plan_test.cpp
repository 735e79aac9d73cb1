// The denoise runner's translation of a network into dispatches: tile constants, parameter
// words, workgroups, activation slots and their reuse. No device.

#include <gtest/gtest.h>

#include "nn_fixture.h"
#include "zorva/gpu/nn/plan.h"

namespace zorva::gpu::test {
namespace {

TEST(GpuDenoisePlan, TileConstantsFollowTheChannels) {
    constexpr std::uint64_t T = 64;
    const auto net = seeded_unet(1);
    const auto plan = nn::layout(net, T, std::uint64_t{1} << 31);
    ASSERT_TRUE(plan) << plan.error().message;
    // Per step: bm, bn, bk, npad, workgroups x and y.
    struct Want {
        const char* what;
        std::uint32_t bm, bn, bk, npad, gx, gy;
    };
    const std::vector<Want> want = {
        {"4 to 12", 128, 32, 4, 32, 32, 1},      {"12 to 24", 128, 32, 4, 32, 32, 1},
        {"pool", 0, 0, 0, 0, 96, 1},             {"24 to 48", 128, 32, 8, 64, 8, 2},
        {"pool", 0, 0, 0, 0, 48, 1},             {"48 to 128", 64, 64, 16, 128, 4, 2},
        {"128 to 96", 128, 32, 16, 96, 2, 3},    {"up 96 to 48", 64, 64, 16, 192, 4, 3},
        {"join 96 to 48", 128, 32, 16, 64, 8, 2}, {"up 48 to 12", 128, 32, 16, 64, 8, 2},
        {"join 36 to 24", 128, 32, 4, 32, 32, 1}, {"last 24 to 12", 128, 32, 8, 32, 32, 1},
    };
    ASSERT_EQ(plan->steps.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        const auto& s = plan->steps[i];
        const auto& w = want[i];
        if (w.bm == 0) {
            EXPECT_TRUE(s.kernel.pool) << w.what;
        } else {
            EXPECT_EQ(s.kernel, (nn::Kernel{false, w.bm, w.bn, w.bk})) << w.what;
            EXPECT_EQ(s.params[5], w.npad) << w.what;
        }
        EXPECT_EQ(s.groups[0], w.gx) << w.what;
        EXPECT_EQ(s.groups[1], w.gy) << w.what;
    }
    // The last convolution writes the planes of the output; the pool's words are h, w, c/4, total.
    EXPECT_EQ(plan->steps.back().dst, nn::Place{nn::Place::Kind::Output});
    EXPECT_EQ(plan->steps.back().params[7], 2u);
    EXPECT_EQ(plan->steps[2].params, (std::vector<std::uint32_t>{64, 64, 6, 32 * 32 * 6}));
    // The up's matrix columns are (dy, dx, co), its biases repeated per (dy, dx).
    EXPECT_EQ(plan->steps[7].params, (std::vector<std::uint32_t>{16, 16, 96, 0, 192, 192, 1, 1, 48, 1, 0x3e4ccccd, 0}));
}

TEST(GpuDenoisePlan, SlotsAreReusedAndNeverReadAndWrittenAtOnce) {
    const auto plan = nn::layout(seeded_unet(1), 64, std::uint64_t{1} << 31);
    ASSERT_TRUE(plan);
    for (const auto& s : plan->steps) {
        if (s.dst.kind != nn::Place::Kind::Slot) continue;
        EXPECT_NE(s.src, s.dst);
        if (s.src2) EXPECT_NE(*s.src2, s.dst);
    }
    EXPECT_LT(plan->slots.size(), plan->steps.size() - 1);
}

TEST(GpuDenoisePlan, AllocTakesTheBestFit) {
    struct Case {
        const char* name;
        std::uint64_t bytes;
        std::uint32_t slot;
        std::uint64_t size;
        std::vector<std::uint32_t> free_after;
    };
    const std::vector<Case> cases = {
        {"smallest that fits, first of equals", 250, 1, 300, {0, 3, 2}},
        {"none fits: largest, last of equals, raised", 400, 3, 400, {0, 1, 2}},
        {"exact", 200, 2, 200, {0, 1, 3}},
        {"smallest of all", 50, 0, 100, {3, 1, 2}},
    };
    for (const auto& c : cases) {
        nn::plan::Slots slots{{100, 300, 200, 300}, {0, 1, 2, 3}};
        EXPECT_EQ(nn::plan::alloc(slots, c.bytes), c.slot) << c.name;
        EXPECT_EQ(slots.sizes[c.slot], c.size) << c.name;
        EXPECT_EQ(slots.free, c.free_after) << c.name;
    }
    nn::plan::Slots none;
    EXPECT_EQ(nn::plan::alloc(none, 64), 0u);
    EXPECT_EQ(nn::plan::alloc(none, 32), 1u);
    EXPECT_EQ(none.sizes, (std::vector<std::uint64_t>{64, 32}));
}

TEST(GpuDenoisePlan, BuffersPastTheLimitAreRefused) {
    const auto net = seeded_unet(1);
    // The largest slot at T = 64 is 64·64·24·4 bytes, the largest weight matrix 9·48·128·4.
    const auto slots = nn::layout(net, 64, 64 * 64 * 24 * 4 - 1);
    ASSERT_FALSE(slots);
    EXPECT_EQ(slots.error().message, "an activation buffer is larger than this GPU allows");
    const auto weights = nn::layout(net, 8, 9 * 48 * 128 * 4 - 1);
    ASSERT_FALSE(weights);
    EXPECT_EQ(weights.error().message, "a weight buffer is larger than this GPU allows");
}

}  // namespace
}  // namespace zorva::gpu::test
