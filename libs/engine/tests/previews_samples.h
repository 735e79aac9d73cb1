#pragma once
// A library on disk with real photo files, for the tests of preview and smart-preview
// builds: JPEGs and small DNGs written by the test and added through commits.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "shared_tools.h"
#include "zorva/catalog/ops/op.h"
#include "zorva/codecs/jpeg_par.h"
#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"
#include "zorva/preview/cache.h"
#include "zorva/tiff/writer.h"

namespace samples {

// A smooth picture with some detail, so that renders of it can be compared.
inline std::vector<std::uint8_t> pattern_rgb(std::uint32_t w, std::uint32_t h, std::uint64_t seed) {
    std::vector<std::uint8_t> px(std::size_t{w} * h * 3);
    // The waves by column and by row, not by pixel: a thousand photos' set-up was mostly sines.
    std::vector<double> wave_x(w), wave_y(h);
    for (std::uint32_t x = 0; x < w; ++x) wave_x[x] = 20 * std::sin(0.05 * x + seed);
    for (std::uint32_t y = 0; y < h; ++y) wave_y[y] = 30 * std::cos(0.03 * y);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            const double u = double(x) / w, v = double(y) / h;
            auto* p = &px[(std::size_t{y} * w + x) * 3];
            p[0] = static_cast<std::uint8_t>(30 + 200 * u);
            p[1] = static_cast<std::uint8_t>(40 + 150 * v + wave_x[x]);
            p[2] = static_cast<std::uint8_t>(60 + 100 * u * v + wave_y[y]);
        }
    return px;
}

// A 14-bit RGGB mosaic DNG of a smooth scene.
inline std::vector<std::uint8_t> small_dng(std::uint32_t w, std::uint32_t h) {
    using zorva::tiff::Value;
    std::vector<std::uint8_t> samples;  // 16-bit little-endian
    samples.reserve(std::size_t{w} * h * 2);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            const double u = double(x) / w, v = double(y) / h;
            const bool red = y % 2 == 0 && x % 2 == 0, blue = y % 2 == 1 && x % 2 == 1;
            const double level = red ? 1500 + 6000 * u : blue ? 1200 + 5000 * v : 2500 + 4000 * u * v;
            const auto s = static_cast<std::uint16_t>(512 + level);
            samples.push_back(static_cast<std::uint8_t>(s));
            samples.push_back(static_cast<std::uint8_t>(s >> 8));
        }
    zorva::tiff::IfdBuilder b;
    b.set(50706, Value::Byte{{1, 4, 0, 0}}).set(254, Value::Long{{0}});
    b.set(256, Value::Long{{w}}).set(257, Value::Long{{h}}).set(258, Value::Short{{16}});
    b.set(259, Value::Short{{1}}).set(262, Value::Short{{32803}}).set(277, Value::Short{{1}});
    b.set(271, Value::Ascii{"Test"}).set(272, Value::Ascii{"Camera"});
    b.set(33421, Value::Short{{2, 2}}).set(33422, Value::Byte{{0, 1, 1, 2}});
    b.set(50714, Value::Short{{512}}).set(50717, Value::Short{{16383}});
    b.set(50721, Value::SRational{{{10000, 10000}, {0, 10000}, {0, 10000}, {0, 10000}, {10000, 10000},
                                   {0, 10000}, {0, 10000}, {0, 10000}, {10000, 10000}}});
    b.set(50728, Value::Rational{{{1, 2}, {1, 1}, {2, 3}}});
    b.set_image(zorva::tiff::StripData{h, {std::move(samples)}});
    return zorva::tiff::TiffWriter{}.write({b}).value();
}

class PreviewLibrary : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(zorva::engine::LibraryFiles{session}.open_library(folder, false));
        std::filesystem::create_directories(photos);
    }

    std::filesystem::path path_of(std::uint64_t id, const char* ext) const {
        return photos / (std::to_string(id) + ext);
    }

    void commit_photo(std::uint64_t id, const std::filesystem::path& path, const char* format, std::uint32_t w,
                      std::uint32_t h, bool raw) {
        namespace zm = zorva::catalog::model;
        auto photo = zm::Photo::create(zm::PhotoId{id}, zm::Source::file(path.string()), path.filename().string(),
                                       format, w, h, "2026-09-28T09:30:00");
        photo.file_size = std::filesystem::file_size(path);
        if (raw) photo.kind = zm::MediaKind::Raw;
        ASSERT_TRUE(session.commit("Add Photo", zorva::catalog::ops::AddPhoto{std::move(photo)}));
    }

    void add_photo(std::uint64_t id, std::uint32_t w, std::uint32_t h) {
        const auto path = path_of(id, ".jpg");
        zorva_test::write_file(path, *zorva::codecs::jpeg_par::encode(pattern_rgb(w, h, id), w, h, 3, 92, 0, {}));
        commit_photo(id, path, "JPG", w, h, false);
    }

    void add_dng(std::uint64_t id, std::uint32_t w, std::uint32_t h) {
        const auto path = path_of(id, ".dng");
        zorva_test::write_file(path, small_dng(w, h));
        commit_photo(id, path, "DNG", w, h, true);
    }

    // A raw of a camera whose rendering uses a fitted look (DNG bytes under a Nikon name: the
    // raw readers go by the file's structure).
    void add_fitted_raw(std::uint64_t id, std::uint32_t w, std::uint32_t h) {
        const auto path = path_of(id, ".nef");
        zorva_test::write_file(path, small_dng(w, h));
        commit_photo(id, path, "NEF", w, h, true);
        ASSERT_TRUE(session.library.catalog.find_photo(zorva::catalog::model::PhotoId{id})->fitted_look());
    }

    // The build's row goes when its thread drops it, just after the build is marked finished.
    void wait_for_rows_to_end() const {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!session.activity.list().empty() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    void wait_for_disk_writes() const {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (session.media.preview_cache()->pending() != 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    zorva_test::TempDir temp;
    std::filesystem::path folder = temp / "Library";
    std::filesystem::path photos = temp / "Photos";
    zorva::engine::Session session = zorva::engine::Session().with_fs();
};

}  // namespace samples
