// Real photos as backgrounds for drawn retouching cases: the camera JPEGs of
// tests/data/exif-samples/jpg and libjxl-testdata's sRGB photos, decoded to the linear working
// space and resized to cover a 1600 × 1067 canvas (centre cut).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "shared_tools.h"
#include "zorva/codecs/decode.h"
#include "zorva/raster/resample.h"

namespace zorva_test {

struct RetouchPhoto {
    // The file name without its directory and extension.
    std::string name;
    zorva::raster::RgbImage linear;  // 1600 × 1067, linear Rec. 2020
};

inline constexpr std::size_t RETOUCH_W = 1600, RETOUCH_H = 1067;

// Lists the camera JPEGs first, sorted, then the four PNGs in the order written here. The PNG
// paths are added without checking that they exist; retouch_photos() reports those it cannot read.
inline std::vector<std::filesystem::path> retouch_photo_paths() {
    namespace fs = std::filesystem;
    std::vector<fs::path> paths;
    for (const auto& e : fs::directory_iterator(fs::path(ZORVA_SOURCE_DIR) / "tests/data/exif-samples/jpg")) {
        // The comparison is case-sensitive, so a file ending in ".JPG" is passed over.
        if (e.path().extension() == ".jpg") paths.push_back(e.path());
    }
    // Directory iteration has no specified order; sorting gives the same sequence on each run.
    std::sort(paths.begin(), paths.end());
    for (const char* name : {"jxl/flower/flower.png", "external/wesaturate/500px/cvo9xd_keong_macan_srgb8.png",
                             "external/wesaturate/500px/tmshre_riaphotographs_srgb8.png",
                             "external/wesaturate/500px/u76c0g_bliznaca_srgb8.png"}) {
        paths.push_back(fs::path("/usr/share/libjxl-testdata") / name);
    }
    return paths;
}

// Every photo, or a failure for each one missing or unreadable (libjxl-testdata comes with
// scripts/install-deps).
inline std::vector<RetouchPhoto> retouch_photos() {
    std::vector<RetouchPhoto> out;
    for (const auto& path : retouch_photo_paths()) {
        const auto bytes = read_file(path);
        if (bytes.empty()) {
            // A non-fatal failure: the loop goes on, so the result can hold fewer photos than
            // there are paths.
            ADD_FAILURE() << path << " is missing: run scripts/install-deps (libjxl-testdata)";
            continue;
        }
        auto decoded = zorva::codecs::decode(bytes, {});
        if (!decoded) {
            ADD_FAILURE() << path << ": " << decoded.error().message();
            continue;
        }
        const zorva::raster::RgbImage working = std::move(*decoded).to_working();
        // The larger ratio makes both sides cover the canvas. For 4000 × 3000 the ratios are 0.4
        // and about 0.356; 0.4 gives 1600 × 1200.
        const double scale = std::max(static_cast<double>(RETOUCH_W) / static_cast<double>(working.width()),
                                      static_cast<double>(RETOUCH_H) / static_cast<double>(working.height()));
        // Neither side may fall below the canvas, since the unsigned subtractions in the crop
        // would wrap.
        const auto w = std::max(RETOUCH_W, static_cast<std::size_t>(std::ceil(static_cast<double>(working.width()) * scale)));
        const auto h = std::max(RETOUCH_H, static_cast<std::size_t>(std::ceil(static_cast<double>(working.height()) * scale)));
        const auto resized = zorva::raster::resize(working, w, h, zorva::raster::ResampleFilter::Triangle);
        // With 1600 × 1200 the crop starts at row (1200 - 1067) / 2 = 66, leaving 67 rows below.
        out.push_back({path.stem().string(), resized.crop((w - RETOUCH_W) / 2, (h - RETOUCH_H) / 2, RETOUCH_W, RETOUCH_H)});
    }
    return out;
}

}  // namespace zorva_test
