// Test pictures and small file helpers for the cache tests.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "shared_tools.h"
#include "zorva/raster/image.h"

namespace zorva::preview::test {

// A gradient with a tint, so that pictures of different seeds differ everywhere.
inline raster::Rgba8Image picture(std::size_t width, std::size_t height, std::uint8_t seed = 0) {
    return raster::Rgba8Image::from_fn(width, height, [&](std::size_t x, std::size_t y) {
        // Red and green each span the full range: a width of 5 gives reds 0, 63, 127, 191, 255. A
        // side of one pixel divides by 1 instead of 0. The last channel wraps past 255.
        return raster::Rgba8{static_cast<std::uint8_t>(x * 255 / (width > 1 ? width - 1 : 1)),
                             static_cast<std::uint8_t>(y * 255 / (height > 1 ? height - 1 : 1)), seed,
                             static_cast<std::uint8_t>(x + y)};
    });
}

// A flat colour.
inline raster::Rgba8Image flat(std::size_t width, std::size_t height, raster::Rgba8 colour) {
    return raster::Rgba8Image::filled(width, height, colour);
}

using zorva_test::read_file;

// Makes the folders on the way.
inline void write_file(const std::filesystem::path& p, const std::vector<std::uint8_t>& bytes) {
    std::filesystem::create_directories(p.parent_path());
    zorva_test::write_file(p, bytes);
}

inline void write_text(const std::filesystem::path& p, const std::string& text) {
    write_file(p, std::vector<std::uint8_t>(text.begin(), text.end()));
}

// Reads the time of a symbolic link itself, not of its target, to match set_mtime.
inline std::chrono::system_clock::time_point mtime(const std::filesystem::path& p) {
    struct stat st {};
    ::lstat(p.c_str(), &st);
    return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
        std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
}

inline void set_mtime(const std::filesystem::path& p, std::chrono::system_clock::time_point t) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
    // UTIME_OMIT leaves the access time as it was. The count is split into whole seconds and the
    // rest: 1.5 s becomes 1 and 500,000,000.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {ns / 1'000'000'000, ns % 1'000'000'000}};
    ::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// The mean absolute difference of the red, green and blue channels.
inline double rgb_difference(const raster::Rgba8Image& a, const raster::Rgba8Image& b) {
    // Both pictures need the same number of pixels, and at least one, since the loop runs over the
    // first and the sum is divided by its count. The fourth channel is ignored.
    double sum = 0;
    const auto pa = a.pixels(), pb = b.pixels();
    for (std::size_t i = 0; i < pa.size(); ++i) {
        // The bytes are promoted to int before subtracting, so a darker first pixel gives a
        // negative difference for abs, not a wrapped one.
        sum += std::abs(pa[i].r - pb[i].r) + std::abs(pa[i].g - pb[i].g) + std::abs(pa[i].b - pb[i].b);
    }
    // Two pixels where only one red differs, by 30, give 30 / (3 * 2) = 5.
    return sum / (3.0 * static_cast<double>(pa.size()));
}

}  // namespace zorva::preview::test
