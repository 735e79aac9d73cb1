#pragma once
// Compares a picture with its reference PNG under tests/data (ZORVA_UPDATE_REFERENCES=1
// rewrites the reference): at most one pixel in a thousand may differ by more than 2 in a
// channel; otherwise the differences are written in red to a temporary PNG.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "png_file.h"

namespace zorva_test {

inline void expect_matches_reference(const std::filesystem::path& reference, const Rgba8Picture& got) {
    if (const char* update = std::getenv("ZORVA_UPDATE_REFERENCES"); update && std::string(update) == "1") {
        std::filesystem::create_directories(reference.parent_path());
        ASSERT_TRUE(write_png(reference, got));
        return;
    }
    std::string why;
    const auto want = read_png(reference, why);
    ASSERT_TRUE(want) << why << " (ZORVA_UPDATE_REFERENCES=1 writes it)";
    ASSERT_EQ(want->width, got.width);
    ASSERT_EQ(want->height, got.height);
    Rgba8Picture diff{got.width, got.height, std::vector<std::uint8_t>(got.rgba.size(), 255)};
    std::size_t off = 0;
    for (std::size_t i = 0; i < got.rgba.size(); i += 4) {
        int worst = 0;
        for (std::size_t k = 0; k < 3; ++k) worst = std::max(worst, std::abs(got.rgba[i + k] - want->rgba[i + k]));
        if (worst > 2) {
            ++off;
            diff.rgba[i] = 255;
            diff.rgba[i + 1] = diff.rgba[i + 2] = 0;
        } else {
            diff.rgba[i] = diff.rgba[i + 1] = diff.rgba[i + 2] = static_cast<std::uint8_t>(got.rgba[i + 1] / 2);
        }
    }
    const std::size_t pixels = got.width * got.height;
    if (off * 1000 > pixels) {
        const auto diff_file =
            std::filesystem::temp_directory_path() / (reference.stem().string() + "-diff.png");
        write_png(diff_file, diff);
        ADD_FAILURE() << off << " of " << pixels << " pixels differ by more than 2; differences in red: " << diff_file;
    }
}

}  // namespace zorva_test
