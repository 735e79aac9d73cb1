#pragma once
// The views the panorama benchmarks render with OpenCV: 8-bit binary PPM files whose sRGB
// values are made linear on reading.
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "zorva/base/parallel.h"
#include "zorva/raster/image.h"

namespace bench {

// The PPM at `path`, which must be width x height with a maximum of 255 (else abort).
inline zorva::raster::RgbImage read_linear_ppm(const std::filesystem::path& path, std::size_t width,
                                               std::size_t height) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    std::size_t w = 0, h = 0, most = 0;
    in >> magic >> w >> h >> most;
    in.get();
    if (magic != "P6" || w != width || h != height || most != 255) std::abort();
    std::vector<unsigned char> bytes(w * h * 3);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!in) std::abort();
    std::array<float, 256> linear{};
    for (int v = 0; v < 256; ++v) {
        const double s = v / 255.0;
        linear[v] = static_cast<float>(s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4));
    }
    zorva::raster::PixelVec<zorva::raster::Rgb> px(w * h);
    zorva::base::par_for(h, [&](std::size_t y) {
        for (std::size_t x = 0; x < w; ++x) {
            const unsigned char* p = bytes.data() + (y * w + x) * 3;  // red, green, blue
            px[y * w + x] = {linear[p[0]], linear[p[1]], linear[p[2]]};
        }
    });
    return zorva::raster::RgbImage(w, h, std::move(px));
}

// The views "view-0.ppm", "view-1.ppm"... of `folder`, each the `image` of a frame.
template <class Frame>
std::vector<Frame> read_view_frames(const std::filesystem::path& folder, std::size_t count, std::size_t width,
                                    std::size_t height) {
    std::vector<Frame> out(count);
    for (std::size_t k = 0; k < count; ++k)
        out[k].image = read_linear_ppm(folder / ("view-" + std::to_string(k) + ".ppm"), width, height);
    return out;
}

}  // namespace bench
