#pragma once
// Camera-like raws for the fit proxy tests: a textured scene sampled on a 14-bit RGGB mosaic,
// written as a DNG by our writer, with a JPEG preview of the scene made by ImageMagick and
// hung on the DNG as a second IFD, as cameras do.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "shared_tools.h"
#include "zorva/color/matrix.h"
#include "zorva/raster/image.h"
#include "zorva/raw/dngwrite.h"
#include "zorva/raw/probe.h"

namespace camera_proxy_fixture {

using Blob = std::vector<std::uint8_t>;
using zorva::raster::Rgb;
using zorva::raster::RgbImage;

// Linear scene colour at (u, v), both 0 ... 1 over the picture.
using Scene = std::function<Rgb(double u, double v)>;

// Smooth colour waves with fine detail and a bright patch that clips on the sensor.
inline Rgb textured(double u, double v) {
    const double pi = 3.14159265358979;
    const double a = 0.5 + 0.5 * std::sin(2 * pi * (3 * u + 2 * v)) * std::cos(2 * pi * 5 * v);
    const double b = 0.5 + 0.5 * std::sin(2 * pi * (7 * u * v + 4 * u));
    const double fine = 0.5 + 0.5 * std::sin(2 * pi * 23 * u) * std::sin(2 * pi * 17 * v);
    Rgb p{static_cast<float>(0.04 + 0.5 * a + 0.1 * fine), static_cast<float>(0.05 + 0.35 * b + 0.1 * fine),
          static_cast<float>(0.03 + 0.3 * (1 - a) + 0.1 * fine)};
    if (u > 0.62 && u < 0.7 && v > 0.3 && v < 0.4) p = {1.2f, 1.1f, static_cast<float>(0.35 + 0.15 * fine)};
    return p;
}

inline std::uint16_t sample14(float v) {
    return static_cast<std::uint16_t>(512.0f + std::clamp(v, 0.0f, 1.0f) * (16383.0f - 512.0f) + 0.5f);
}

struct Sensor {
    std::size_t width = 0, height = 0;         // the active area, the whole mosaic
    zorva::raw::Rect crop;                      // default crop inside it
    std::vector<std::uint16_t> samples;         // RGGB, black 512, white 16383
};

// The scene over the whole active area sampled at each photosite of its colour.
inline Sensor sensor(std::size_t w, std::size_t h, zorva::raw::Rect crop, const Scene& scene = textured) {
    Sensor s{w, h, crop, std::vector<std::uint16_t>(w * h)};
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x) {
            const Rgb p = scene((static_cast<double>(x) + 0.5) / static_cast<double>(w),
                                (static_cast<double>(y) + 0.5) / static_cast<double>(h));
            const int c = (y % 2) * 2 + x % 2;
            s.samples[y * w + x] = sample14(c == 0 ? p.r : c == 3 ? p.b : p.g);
        }
    return s;
}

inline zorva::raw::RawImage raw_of(const Sensor& s, zorva::raw::RawFormat format = zorva::raw::RawFormat::Dng,
                                   zorva::base::Orientation orientation = zorva::base::Orientation::Normal) {
    zorva::raw::RawImage img;
    img.width = s.width;
    img.height = s.height;
    img.cfa = zorva::raw::Cfa::bayer_static("RGGB");
    img.bits_per_sample = 14;
    img.black = zorva::raw::BlackLevel::uniform(512);
    img.white = {16383.0f};
    img.active_area = {0, 0, s.width, s.height};
    img.default_crop = s.crop;
    img.metadata.make = "Kelvara";
    img.metadata.model = "Proxy Test";
    img.color.color_matrix1 = zorva::color::REC2020.from_xyz();
    img.color.calibration_illuminant1 = 21;
    img.color.as_shot_neutral = std::array<double, 3>{1.0, 1.0, 1.0};
    img.data = s.samples;
    img.format = format;
    img.orientation = orientation;
    return img;
}

inline std::uint32_t u32_at(const Blob& b, std::size_t at) {
    return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
           std::uint32_t{b[at + 3]} << 24;
}
inline void put_u16(Blob& b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void put_u32(Blob& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The little-endian TIFF with `jpeg` as a reduced-resolution IFD chained after its first.
inline Blob with_preview(Blob tiff, const Blob& jpeg) {
    const std::uint32_t ifd0 = u32_at(tiff, 4);
    const std::size_t count = std::size_t{tiff[ifd0]} | std::size_t{tiff[ifd0 + 1]} << 8;
    const std::size_t next_at = ifd0 + 2 + 12 * count;
    EXPECT_EQ(u32_at(tiff, next_at), 0u) << "the writer chained a second IFD already";
    if (tiff.size() % 2) tiff.push_back(0);
    const auto ifd1 = static_cast<std::uint32_t>(tiff.size());
    const std::uint32_t data = ifd1 + 2 + 3 * 12 + 4;
    put_u16(tiff, 3);
    for (const auto& [tag, value] : {std::pair<std::uint16_t, std::uint32_t>{254, 1}, {513, data},
                                    {514, static_cast<std::uint32_t>(jpeg.size())}}) {
        put_u16(tiff, tag);
        put_u16(tiff, 4);  // LONG
        put_u32(tiff, 1);
        put_u32(tiff, value);
    }
    put_u32(tiff, 0);
    tiff.insert(tiff.end(), jpeg.begin(), jpeg.end());
    for (int i = 0; i < 4; ++i) tiff[next_at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(ifd1 >> (8 * i));
    return tiff;
}

inline std::uint8_t srgb8_by_formula(float linear) {
    const double v = std::clamp(static_cast<double>(linear), 0.0, 1.0);
    const double e = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
    return static_cast<std::uint8_t>(std::lround(e * 255.0));
}

// The same codes by the formula's 255 steps (the least float of each code, found on the
// formula itself): the code never falls as the value grows, so it is the number of steps at
// or below the value, for every float. A pow per channel was most of a large preview's time.
inline std::uint8_t srgb8(float linear) {
    static const std::array<float, 255> steps = [] {
        std::array<float, 255> s{};
        for (int code = 1; code <= 255; ++code) {
            // Non-negative floats order as their bit patterns.
            std::uint32_t lo = 0, hi = std::bit_cast<std::uint32_t>(1.0f);
            while (lo < hi) {
                const std::uint32_t mid = lo + (hi - lo) / 2;
                if (srgb8_by_formula(std::bit_cast<float>(mid)) >= code) hi = mid;
                else lo = mid + 1;
            }
            s[static_cast<std::size_t>(code - 1)] = std::bit_cast<float>(lo);
        }
        return s;
    }();
    if (std::isnan(linear)) return srgb8_by_formula(linear);
    // The count of steps at or below the value, halving the range each time.
    std::size_t code = 0;
    for (std::size_t half = 128; half > 0; half /= 2)
        if (steps[code + half - 1] <= linear) code += half;
    return static_cast<std::uint8_t>(code);
}

// A w x h JPEG of the scene's window (u0, v0) ... (u1, v1), 8-bit sRGB, made by ImageMagick.
inline Blob preview_jpeg(std::size_t w, std::size_t h, double u0, double v0, double u1, double v1,
                         const zorva_test::TempDir& dir, int quality = 95, const Scene& scene = textured) {
    const std::string head = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    Blob ppm(head.begin(), head.end());
    ppm.reserve(head.size() + w * h * 3);
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x) {
            const Rgb p = scene(u0 + (u1 - u0) * (static_cast<double>(x) + 0.5) / static_cast<double>(w),
                                v0 + (v1 - v0) * (static_cast<double>(y) + 0.5) / static_cast<double>(h));
            for (const float c : {p.r, p.g, p.b}) ppm.push_back(srgb8(c));
        }
    const auto in = dir / "preview.ppm", out = dir / "preview.jpg";
    zorva_test::write_file(in, ppm);
    const std::string convert = "/usr/bin/convert";
    if (!std::filesystem::exists(convert)) {
        ADD_FAILURE() << convert << " is missing: run scripts/install-deps (imagemagick)";
        return {};
    }
    const std::string cmd = convert + " '" + in.string() + "' -quality " + std::to_string(quality) + " '" +
                            out.string() + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return zorva_test::read_file(out);
}

// The sensor written by our DNG writer (uncompressed strips), with the preview attached.
inline Blob dng_file(const Sensor& s, const Blob& jpeg) {
    zorva::raw::dngwrite::DngWriteOptions options;
    options.kind = static_cast<std::uint32_t>(zorva::raw::dngwrite::StorageKind::Uncompressed);
    auto dng = zorva::raw::dngwrite::write_dng(raw_of(s), options);
    EXPECT_TRUE(dng) << (dng ? "" : dng.error().message());
    if (!dng) return {};
    return with_preview(std::move(*dng), jpeg);
}

}  // namespace camera_proxy_fixture
