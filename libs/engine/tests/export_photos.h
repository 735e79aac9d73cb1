#pragma once
// Real photos for the export tests: a DNG mosaiced from a 16-bit PNG developed from a real
// raw (Debian's libjxl-testdata), camera files of tests/data, and catalog records made from
// what the prober reads in them.

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine_samples.h"
#include "shared_tools.h"
#include "zorva/codecs/decode.h"
#include "zorva/engine/session.h"
#include "zorva/raw/dngwrite.h"

namespace export_photos {

namespace fs = std::filesystem;
namespace zm = zorva::catalog::model;

// Linear Rec. 2020, 64 × 64, 16 bits per sample.
inline const fs::path LINEAR_PNG = "/usr/share/libjxl-testdata/external/wesaturate/64px/Nikon-D3-14bit_2020_g1.png";
inline fs::path data(const std::string& rel) { return fs::path(zorva_test_source_dir) / "tests/data" / rel; }
inline const fs::path GPS_JPEG = data("exif-samples/jpg/gps/DSCN0010.jpg");
inline const fs::path HEIC = data("exif-samples/heic/IMG_5195.HEIC");

// The PNG's pixels on an RGGB mosaic of 14-bit samples (black 512), as a camera of Rec. 2020
// primaries would record them, written as a DNG with lossless JPEG tiles.
inline std::vector<std::uint8_t> mosaic_dng(const fs::path& png = LINEAR_PNG) {
    const auto bytes = zorva_test::read_file(png);
    if (bytes.empty()) throw std::runtime_error("missing " + png.string() + " (Debian package libjxl-testdata)");
    auto decoded = zorva::codecs::decode(bytes, {});
    if (!decoded) throw std::runtime_error("cannot decode " + png.string());
    zorva::raw::RawImage img;
    img.width = decoded->width;
    img.height = decoded->height;
    img.cfa = zorva::raw::Cfa::bayer_static("RGGB");
    img.bits_per_sample = 14;
    img.black = zorva::raw::BlackLevel::uniform(512);
    img.white = {16383.0f};
    img.active_area = {0, 0, img.width, img.height};
    img.default_crop = {0, 0, img.width, img.height};
    img.metadata.make = "Kelvara";
    img.metadata.model = "Mosaic Test";
    img.color.color_matrix1 = zorva::color::REC2020.from_xyz();
    img.color.calibration_illuminant1 = 21;
    img.color.as_shot_neutral = std::array<double, 3>{1.0, 1.0, 1.0};
    std::vector<std::uint16_t> samples(img.width * img.height);
    for (std::size_t y = 0; y < img.height; ++y)
        for (std::size_t x = 0; x < img.width; ++x) {
            const auto& p = decoded->rgb(x, y);
            const std::uint8_t c = img.cfa->pattern[(y % 2) * 2 + x % 2];
            const float v = c == 0 ? p.r : c == 1 ? p.g : p.b;
            samples[y * img.width + x] =
                static_cast<std::uint16_t>(512.0f + std::clamp(v, 0.0f, 1.0f) * (16383.0f - 512.0f) + 0.5f);
        }
    img.data = std::move(samples);
    auto dng = zorva::raw::dngwrite::write_dng(img, {});
    if (!dng) throw std::runtime_error("write_dng: " + dng.error().message());
    return std::move(*dng);
}

// The catalog record of a file as the prober reads it; raws start from their as-shot white.
inline zm::Photo photo_of(zorva::engine::Session& session, std::uint64_t id, const fs::path& path) {
    auto info = session.media.prober->call(path.string());
    if (!info) throw std::runtime_error("probe " + path.string() + ": " + info.error().message);
    auto p = zm::Photo::create(zm::PhotoId{id}, zm::Source::file(path.string()), path.filename().string(),
                               info->format, info->width, info->height, "2026-09-28T09:30:00");
    p.meta = info->meta;
    p.captured = info->captured;
    p.file_size = info->file_size;
    p.kind = info->raw ? zm::MediaKind::Raw : zm::MediaKind::Image;
    if (info->as_shot_wb)
        p.develop = zm::SharedSettings(zorva::develop::settings::DevelopSettings::for_raw(info->as_shot_wb->first,
                                                                                         info->as_shot_wb->second));
    return p;
}

}  // namespace export_photos
