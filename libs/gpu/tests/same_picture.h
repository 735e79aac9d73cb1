// Display pictures of the device against the CPU's, with the finish kernel's tolerance.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "zorva/raster/image.h"

namespace zorva::gpu::test {

// Display bytes: the device's transcendentals (log2, exp2, pow, atan, the cube roots of OkLab)
// are not the CPU's to the last bit, and a table read or the grain's lattice position in f32
// can land a value on the other side of a rounding edge: one level now and then, two at most.
inline constexpr double SHARE_OFF_BY_ONE = 0.001;
inline constexpr int MOST_LEVELS = 2;

// Within one level on all but SHARE_OFF_BY_ONE of the channels, never more than MOST_LEVELS;
// alpha always 255.
inline void expect_same_picture(const std::vector<std::uint32_t>& gpu, const std::vector<std::uint32_t>& cpu,
                                const std::string& what) {
    ASSERT_EQ(gpu.size(), cpu.size()) << what;
    std::size_t off = 0, worst_at = 0;
    int worst = 0;
    bool opaque = true;
    for (std::size_t i = 0; i < gpu.size(); ++i) {
        opaque = opaque && (gpu[i] >> 24) == 255;
        // Most pixels are the same word; the channels of those differ by nothing.
        if (gpu[i] == cpu[i]) continue;
        for (int c = 0; c < 3; ++c) {
            const int d = std::abs(int((gpu[i] >> (8 * c)) & 255) - int((cpu[i] >> (8 * c)) & 255));
            if (d > 1) ++off;
            if (d > worst) worst = d, worst_at = i;
        }
    }
    EXPECT_TRUE(opaque) << what;
    EXPECT_LE(worst, MOST_LEVELS) << what << ": pixel " << worst_at
                                  << fmt::format(" gpu {:08x} cpu {:08x}", gpu[worst_at], cpu[worst_at]);
    EXPECT_LE(double(off), SHARE_OFF_BY_ONE * 3 * double(gpu.size())) << what << ": " << off << " channels off by more than one";
}

inline std::vector<std::uint32_t> words_of(const raster::Rgba8Image& img) {
    std::vector<std::uint32_t> px(img.pixels().size());
    if (!px.empty()) std::memcpy(px.data(), img.pixels().data(), px.size() * 4);
    return px;
}

inline void expect_same_picture(const raster::Rgba8Image& gpu, const raster::Rgba8Image& cpu, const std::string& what) {
    ASSERT_EQ(gpu.width(), cpu.width()) << what;
    ASSERT_EQ(gpu.height(), cpu.height()) << what;
    expect_same_picture(words_of(gpu), words_of(cpu), what);
}

}  // namespace zorva::gpu::test
