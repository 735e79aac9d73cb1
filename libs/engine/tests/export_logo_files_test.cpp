/*
 * Checks the watermark's logo loading: one decode shared by threads, a fresh decode once the file
 * changes, and a missing file that leaves the picture alone but logs a line. The steps run in
 * order on one path, since the reload is judged against the image the threads got.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "codec_logos.h"
#include "shared_tools.h"
#include "zorva/base/log_capture.h"
#include "zorva/codecs/encode.h"
#include "zorva/codecs/encode_png.h"
#include "zorva/engine/export/logo_files.h"

namespace {

namespace fs = std::filesystem;
using zorva_test::write_logo;
using namespace zorva::engine::export_;
using zorva::raster::PixelVec;
using zorva::raster::Rgba8;
using zorva::raster::Rgba8Image;

Rgba8Image filled(std::size_t w, std::size_t h, Rgba8 p = {0, 0, 0, 255}) {
    return Rgba8Image(w, h, PixelVec<Rgba8>(w * h, p));
}

TEST(WatermarkDraw, LogoCacheAndMissingFile) {
    zorva_test::TempDir tmp;
    const fs::path logo = write_logo(tmp / "shared.png", 16, 16, 10);
    std::vector<std::shared_ptr<const Rgba8Image>> got(8);
    std::vector<std::thread> threads;
    // Each thread draws on a picture of its own and writes only its own slot of a vector sized
    // beforehand, so the test needs no lock.
    for (std::size_t i = 0; i < 8; ++i)
        threads.emplace_back([&, i] {
            Rgba8Image pic = filled(100, 100);
            Watermark m;
            m.image = logo.string();
            blend_watermark(pic, m, 1.0f);
            got[i] = watermark_logo(logo.string());
        });
    for (auto& t : threads) t.join();
    ASSERT_TRUE(got[0]);
    for (const auto& p : got) EXPECT_EQ(p.get(), got[0].get());  // decoded once

    // The new logo has the same path and size, so the modification time is moved explicitly; a
    // quick rewrite might otherwise keep the old one. The old image is still held in got, so its
    // address can't be reused and differing pointers prove a new decode.
    write_logo(logo, 16, 16, 250);
    const struct timespec later[2] = {{0, UTIME_OMIT}, {2'000'000'000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, logo.c_str(), later, 0), 0);
    const auto again = watermark_logo(logo.string());
    ASSERT_TRUE(again);
    EXPECT_NE(again.get(), got[0].get());
    EXPECT_EQ(again->at(0, 0).g, 250);

    zorva::base::log::Capture capture;
    Rgba8Image pic = filled(100, 100);
    const Rgba8Image before = pic;
    Watermark missing;
    // With its image unreadable the watermark draws nothing, not even this text.
    missing.text = "not drawn";
    missing.image = (tmp / "gone.png").string();
    blend_watermark(pic, missing, 1.0f);
    EXPECT_EQ(pic, before);
    const auto lines = capture.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("zorva_engine::export: watermark: can't read " + missing.image), std::string::npos)
        << lines.back();
    EXPECT_EQ(read_graphic((tmp / "gone.png").string()).error(),
              (zorva::base::ErrorCause{zorva::base::ErrorKind::NotFound, "can't read " + (tmp / "gone.png").string() + ": No such file or directory (os error 2)"}));
}

}  // namespace
