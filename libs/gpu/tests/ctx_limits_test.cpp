/*
 * Checks how a limits override is read from text and applied to an adapter, how a thread's failure
 * record behaves, and how workgroups are counted. The failure test depends on its order: the
 * record is cleared first, and take_failure both returns the record and empties it.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "zorva/gpu/ctx.h"

namespace zorva::gpu::ctx {
namespace {

constexpr std::uint64_t MIB = 1 << 20;

TEST(GpuLimitsTest, OverrideTexts) {
    struct Case {
        const char* text;
        std::optional<LimitsOverride> want;
    };
    // In the accepted cases the second limit is twice the first. A bare number counts in MiB, 0 is
    // raised to 1 MiB, one leading plus is allowed, and a number past 64 bits gives nullopt.
    const Case cases[] = {
        {"64MiB", LimitsOverride{64 * MIB, 128 * MIB}},
        {" 64 MiB ", LimitsOverride{64 * MIB, 128 * MIB}},
        {"64mb", LimitsOverride{64 * MIB, 128 * MIB}},
        {"64mibmib", LimitsOverride{64 * MIB, 128 * MIB}},
        {"+32", LimitsOverride{32 * MIB, 64 * MIB}},
        {"0", LimitsOverride{1 * MIB, 2 * MIB}},
        {"downlevel", LimitsOverride{128 * MIB, 256 * MIB}},
        {"WebGPU", LimitsOverride{128 * MIB, 256 * MIB}},
        {"default", LimitsOverride{128 * MIB, 256 * MIB}},
        {"-64", std::nullopt},
        {"64kb", std::nullopt},
        {"6x4", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"++5", std::nullopt},
        {"mib", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_limits(c.text), c.want) << '"' << c.text << '"';
}

TEST(GpuLimitsTest, OverrideOnlyLowers) {
    Limits adapter;
    adapter.storage_binding = 128 * MIB;
    adapter.buffer_size = 100 * MIB;
    // 256 MiB lies above the adapter's 100 MiB, so that buffer size stays.
    const auto got = lowered(adapter, {64 * MIB, 256 * MIB});
    EXPECT_EQ(got.storage_binding, 64 * MIB);
    EXPECT_EQ(got.buffer_size, 100 * MIB);
}

TEST(GpuFailureTest, FirstFailureOfAThreadCounts) {
    clear_failure();
    fail(FailureKind::TooLarge, "first");
    fail(FailureKind::Fatal, "second");
    std::optional<Failure> other;
    // Another thread's record is its own.
    std::thread([&] {
        fail(FailureKind::Suspect, "elsewhere");
        other = take_failure();
    }).join();
    EXPECT_EQ(other, (Failure{"elsewhere", FailureKind::Suspect}));
    EXPECT_TRUE(failed());
    EXPECT_EQ(take_failure(), (Failure{"first", FailureKind::TooLarge}));
    EXPECT_FALSE(failed());
    EXPECT_EQ(take_failure(), std::nullopt);
}

TEST(GpuFailureTest, WorkgroupCounts) {
    using G = std::array<std::uint32_t, 3>;
    // An empty extent still gets one group on each axis.
    EXPECT_EQ(groups2(0, 0, {16, 16}), (G{1, 1, 1}));
    EXPECT_EQ(groups2(16, 17, {16, 16}), (G{1, 2, 1}));
    // 1707 / 4 = 426.75 is rounded up to 427.
    EXPECT_EQ(groups2(2560, 1707, {64, 4}), (G{40, 427, 1}));
    EXPECT_THROW(groups2(8, 8, {0, 4}), std::logic_error);
}

}  // namespace
}  // namespace zorva::gpu::ctx
