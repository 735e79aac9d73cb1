// Loading photo files as linear Rec. 2020 sources: a JPEG against Pillow and a numpy Lanczos
// fit, orientations, the demosaic chosen by size, a DNG's semantic mattes and the profile line.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include <fmt/format.h>

#include "../../raw/tests/dng_fixture.h"
#include "python_ref.h"
#include "rerun_child.h"
#include "shared_tools.h"
#include "zorva/denoise_core/product/product.h"
#include "zorva/engine/files/load.h"
#include "zorva/pipeline/masks/mattes.h"
#include "zorva/raw/probe.h"

namespace {

namespace fs = std::filesystem;
namespace files = zorva::engine::files;
using zorva::raster::RgbImage;

// Rooted at the source directory given at build time, so the tests find their samples from any
// working directory.
fs::path data(const std::string& rel) { return fs::path(ZORVA_SOURCE_DIR) / "tests/data" / rel; }

std::vector<std::uint8_t> bytes_of(const std::string& rel) { return zorva_test::read_file(data(rel)); }

TEST(LoadRendered, AJpegAt512MatchesPillowThroughALanczosFit) {
    const auto path = data("exif-samples/jpg/exif-org/nikon-e950.jpg");
    const auto loaded = files::load_vec(zorva_test::read_file(path), 512);
    ASSERT_TRUE(loaded) << loaded.error();
    ASSERT_EQ(loaded->picture.width(), 512u);
    // The longer side is brought to 512 and the other follows the proportions: 800 x 600 gives 600
    // * 512 / 800 = 384.
    ASSERT_EQ(loaded->picture.height(), 384u);
    // A rendered file gets the fixed 6500 and none of the raw flags; the DNG test below checks
    // that a raw does not end up with this value.
    EXPECT_EQ(loaded->info.as_shot_temp, 6500.0);
    EXPECT_FALSE(loaded->info.raw || loaded->info.relative_wb || loaded->info.fitted_look);
    const zorva_test::TempDir dir;
    // The pixels are handed over as they lie in memory, sizeof(Rgb) bytes each and without a
    // header. The script therefore has to be told the width and height on its command line, and
    // they must agree with the sizes asserted above.
    std::vector<std::uint8_t> raw(loaded->picture.pixel_count() * sizeof(zorva::raster::Rgb));
    std::memcpy(raw.data(), loaded->picture.pixels().data(), raw.size());
    zorva_test::write_file(dir / "ours.f32", raw);
    std::string out;
    ASSERT_TRUE(zorva_test::run_python(std::string(ZORVA_TEST_DIR) + "/py/jpeg_lanczos_ref.py",
                                       zorva_test::shell_quote(path) + " 512 384 " + zorva_test::shell_quote(dir / "ours.f32"),
                                       out));
    // The number is read from after the first space of the output. With no space, find gives npos,
    // npos + 1 wraps to 0 and the whole text is parsed; text that does not start with a number
    // makes stod throw, which also fails the test.
    const double psnr = std::stod(out.substr(out.find(' ') + 1));
    // 40 dB corresponds to a root mean square error of one hundredth of the peak value.
    EXPECT_GE(psnr, 40.0) << out;
}

// The mean over all channels, not over pixels: one pixel that differs by 0.03 in red alone gives
// 0.01. Both pictures must have the same size, since b is indexed by a's pixel count. Two empty
// pictures give 0 / 0, which is not a number and fails a less-than check.
double mean_abs_difference(const RgbImage& a, const RgbImage& b) {
    double sum = 0;
    for (std::size_t i = 0; i < a.pixel_count(); ++i) {
        const auto& p = a.pixels()[i];
        const auto& q = b.pixels()[i];
        sum += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b);
    }
    return sum / static_cast<double>(3 * a.pixel_count());
}

TEST(LoadRendered, EveryOrientationComesOutUpright) {
    for (const char* shape : {"landscape", "portrait"}) {
        const auto upright = files::load_vec(bytes_of(fmt::format("exif-samples/jpg/orientation/{}_1.jpg", shape)), 200);
        ASSERT_TRUE(upright);
        // Orientations 5 to 8 store the picture with its sides swapped, so a load that ignored
        // them would already fail on the width. The sizes are asserted before the pixels because
        // the comparison indexes both pictures with one counter.
        for (int o = 2; o <= 8; ++o) {
            const auto turned = files::load_vec(bytes_of(fmt::format("exif-samples/jpg/orientation/{}_{}.jpg", shape, o)), 200);
            ASSERT_TRUE(turned) << turned.error();
            ASSERT_EQ(turned->picture.width(), upright->picture.width()) << shape << " " << o;
            ASSERT_EQ(turned->picture.height(), upright->picture.height()) << shape << " " << o;
            EXPECT_LT(mean_abs_difference(turned->picture, upright->picture), 0.02) << shape << " " << o;
        }
    }
}

// landscape_1.jpg with its Orientation value replaced.
std::vector<std::uint8_t> with_orientation(std::uint16_t value) {
    // The bytes come from landscape_6.jpg, whose pixels are stored taller than wide; the test
    // below relies on that to see whether a turn was made.
    auto b = bytes_of("exif-samples/jpg/orientation/landscape_6.jpg");
    // The bound keeps the last byte touched, i + 9, inside the file. The first match is changed
    // and returned, so a later entry of the same kind keeps its value.
    for (std::size_t i = 0; i + 10 < b.size(); ++i) {
        if (b[i] == 0x01 && b[i + 1] == 0x12 && b[i + 2] == 0x00 && b[i + 3] == 0x03) {  // big-endian entry
            // The match covers the tag and its type; a count of four bytes follows, then the value
            // at offset 8. Big-endian puts the high byte first, so 6 is written as 00 06, and the
            // little-endian branch writes 06 00.
            b[i + 8] = static_cast<std::uint8_t>(value >> 8);
            b[i + 9] = static_cast<std::uint8_t>(value);
            return b;
        }
        if (b[i] == 0x12 && b[i + 1] == 0x01 && b[i + 2] == 0x03 && b[i + 3] == 0x00) {  // little-endian entry
            b[i + 8] = static_cast<std::uint8_t>(value);
            b[i + 9] = static_cast<std::uint8_t>(value >> 8);
            return b;
        }
    }
    // Marks the test as failed but does not stop it, as a function that returns a value cannot use
    // a fatal assertion. The unchanged bytes go back to the caller.
    ADD_FAILURE() << "no orientation entry";
    return b;
}

TEST(LoadRendered, OrientationZeroOneAndNineLeaveThePictureAsStored) {
    const auto as_stored = files::load_vec(with_orientation(1), 200);
    ASSERT_TRUE(as_stored);
    EXPECT_GT(as_stored->picture.height(), as_stored->picture.width());
    // The values just outside the valid range 1 to 8 act like 1. The compressed data is the same
    // in each load, so the pixels can be compared exactly and need no tolerance.
    for (const std::uint16_t v : {0, 9}) {
        const auto got = files::load_vec(with_orientation(v), 200);
        ASSERT_TRUE(got);
        EXPECT_EQ(got->picture.vec(), as_stored->picture.vec()) << v;
    }
    const auto six = files::load_vec(with_orientation(6), 200);
    ASSERT_TRUE(six);
    // Orientation 6 is a quarter turn, so the stored height becomes the width. This also proves
    // that the replaced value is the one the loader reads.
    EXPECT_EQ(six->picture.width(), as_stored->picture.height());
}

TEST(LoadRendered, APictureThatFitsIsNotResampled) {
    const auto small = files::load_vec(bytes_of("exif-samples/jpg/Canon_40D.jpg"), 100);
    const auto full = files::load_vec(bytes_of("exif-samples/jpg/Canon_40D.jpg"), files::FULL_SIZE);
    ASSERT_TRUE(small && full);
    // Exact equality with the full-size load holds only while the sample's longer side is at most
    // 100; a larger sample would be reduced in the first load.
    EXPECT_EQ(small->picture.vec(), full->picture.vec());
    // Bytes that form no picture come back as an error value.
    const auto bad = files::load_vec(std::vector<std::uint8_t>(100, 0xFF), 100);
    ASSERT_FALSE(bad);
}

using namespace zorva_raw_test;

// A 16-bit RGGB DNG with a colour matrix, as-shot neutral and `extra` sub-IFDs.
std::vector<std::uint8_t> small_dng(std::uint32_t w, std::uint32_t h, std::vector<IfdBuilder> extra = {}) {
    std::vector<std::uint16_t> samples(std::size_t{w} * h);
    // Blocks three columns wide and five rows high give the demosaic methods edges to differ on,
    // and the odd column and row terms set the sites of the colour pattern apart. The sample at x
    // 4, y 1 is 4000 + 300 + 0 + 51 = 4351. The largest possible is 4000 + 11700 + 97 + 51 =
    // 15848, so the cast to 16 bits loses nothing.
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            samples[std::size_t{y} * w + x] = static_cast<std::uint16_t>(4000 + 300 * ((x / 3 + y / 5) % 40) + 97 * (x % 2) + 51 * (y % 2));
    IfdBuilder ifd0 = cfa_dng(w, h, 16, samples);
    ifd0.set(50717, longs({65535}));
    ifd0.set(50721, Value::SRational{{{8000, 10000}, {-2000, 10000}, {-1000, 10000}, {-4000, 10000}, {12000, 10000},
                                      {2000, 10000}, {-500, 10000}, {1500, 10000}, {6000, 10000}}});
    ifd0.set(50778, shorts({21}));
    ifd0.set(50728, rationals({{500, 1000}, {1000, 1000}, {700, 1000}}));
    ifd0.sub_ifds = std::move(extra);
    return write_tiff({ifd0});
}

// A JPEG cut short loads as far as it goes, and its source says the file is damaged.
TEST(LoadRendered, ACutJpegLoadsWithItsDamage) {
    const auto whole = bytes_of("exif-samples/jpg/exif-org/nikon-e950.jpg");
    // Three fifths of the file, multiplied before dividing so that the integer division rounds
    // once. The headers must lie in the part that is kept, or the load would fail instead of
    // reporting damage.
    const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() * 3 / 5));
    for (const std::uint64_t side : {std::uint64_t{256}, files::FULL_SIZE}) {
        SCOPED_TRACE(side);
        const auto intact = files::load_bytes(whole, side);
        ASSERT_TRUE(intact) << intact.error();
        EXPECT_FALSE(intact->info.damage);
        const auto loaded = files::load_bytes(cut, side);
        ASSERT_TRUE(loaded) << loaded.error();
        // The missing part does not shrink the picture: it has the width of the intact one.
        EXPECT_EQ(loaded->picture.width(), intact->picture.width());
        EXPECT_EQ(loaded->info.damage, "the file is cut short: part of the picture is missing");
    }
}

TEST(LoadRaw, BilinearUpTo600PixelsAndAhdFrom601) {
    const auto dng = small_dng(96, 64);
    ASSERT_EQ(zorva::raw::probe(dng), zorva::raw::RawFormat::Dng);
    // The picture is 96 x 64, smaller than each side asked for, so none of these loads reduces it
    // and a difference can come only from the demosaic. A failed load is recorded here and yields
    // an empty list, since a lambda that returns a value cannot assert fatally.
    const auto at = [&](std::uint64_t side) {
        auto r = files::load_bytes(dng, side);
        EXPECT_TRUE(r) << (r ? "" : r.error().message);
        return r ? r->picture.vec() : zorva::raster::PixelVec<zorva::raster::Rgb>{};
    };
    const auto q500 = at(500), q600 = at(600), q601 = at(601), q5000 = at(5000);
    EXPECT_EQ(q500, q600);
    EXPECT_EQ(q601, q5000);
    EXPECT_NE(q600, q601);
    const auto full = files::load_bytes(dng, files::FULL_SIZE);
    ASSERT_TRUE(full);
    EXPECT_TRUE(full->info.raw);
    EXPECT_TRUE(full->info.camera);
    EXPECT_FALSE(full->info.relative_wb);
    // The temperature comes out as a whole number, and the next check shows that it is not the
    // 6500 given to rendered files.
    EXPECT_EQ(full->info.as_shot_temp, std::round(full->info.as_shot_temp));
    EXPECT_NE(full->info.as_shot_temp, 6500.0);
}

// A denoised picture of the raw's size and key gives the twin, read at the develop's crop and
// bin factor (so of the picture's size) for every side; any other file, key or size gives none
// and the plain picture as it was.
TEST(LoadRaw, ADenoisedPictureOfTheRawGivesTheTwinAndAnyOtherNone) {
    const auto dng = small_dng(96, 64);
    const zorva_test::TempDir dir;
    // Writes a picture of one flat grey under the key "key" and returns its path. The flatness
    // lets the loop below recognise the twin by its pixels.
    const auto store = [&](const std::string& name, std::size_t w, std::size_t h, float v) {
        const auto path = dir / name;
        EXPECT_TRUE(zorva::denoise_core::product::write(path, "key", RgbImage::filled(w, h, zorva::raster::Rgb{v, v, v})));
        return path.string();
    };
    const std::string ours = store("ours.bndn", 96, 64, 0.25f);
    // The sides are swapped, so the pixel count is the same as the raw's and only a check of width
    // and height can refuse it.
    const std::string other_size = store("other.bndn", 64, 96, 0.5f);
    const std::string damaged = store("damaged.bndn", 96, 64, 0.5f);
    // One byte less is enough: the size and key are still those of a usable file, and it must be
    // refused all the same.
    std::filesystem::resize_file(damaged, std::filesystem::file_size(damaged) - 1);
    struct Case {
        std::string path, key;
        bool twin;
    } const cases[] = {{ours, "key", true},          {ours, "another key", false}, {other_size, "key", false},
                       {damaged, "key", false},      {(dir / "missing.bndn").string(), "key", false}};
    // 24 forces a reduction of the 96 x 64 raw, while 600 and the full size leave its dimensions
    // alone, so the twin is checked both reduced and whole.
    for (const std::uint64_t side : {std::uint64_t{24}, std::uint64_t{600}, files::FULL_SIZE}) {
        const auto plain = files::load_bytes(dng, side);
        ASSERT_TRUE(plain) << side;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(side) + " " + c.path + " " + c.key);
            const auto pair = files::load_vec_pair(dng, side, files::DenoiseSpec{c.path, c.key, {}});
            ASSERT_TRUE(pair) << pair.error().message;
            // Holds for each case: a refused denoised file neither fails the load nor alters the
            // plain picture.
            EXPECT_EQ(pair->picture.vec(), plain->picture.vec());
            ASSERT_EQ(pair->twin.has_value(), c.twin);
            if (!c.twin) continue;
            EXPECT_EQ(pair->twin->width(), pair->picture.width());
            EXPECT_EQ(pair->twin->height(), pair->picture.height());
            // The flat picture is developed as the plain one is, so it stays flat and differs.
            EXPECT_NE(pair->twin->pixels()[0], pair->picture.pixels()[0]);
            // A fatal check, so a twin that is not flat is reported once and not for up to 6144
            // pixels.
            for (const auto& p : pair->twin->pixels()) ASSERT_EQ(p, pair->twin->pixels()[0]);
        }
    }
}

// An 8 x 4 picture of one byte a pixel, hence the 32 bytes, all of the same value: how dark the
// matte is depends on value alone.
IfdBuilder matte(const std::string& name, std::uint8_t value) {
    IfdBuilder b;
    b.set(262, shorts({52527}));
    b.set(256, longs({8})).set(257, longs({4})).set(259, shorts({1})).set(277, shorts({1})).set(258, shorts({8}));
    b.set(52526, text(name));
    b.set_image(StripData{4, {std::vector<std::uint8_t>(32, value)}});
    return b;
}

TEST(LoadRaw, DngMattesKeepADarkSkyAndDropOtherDarkMattes) {
    const std::string urn = "urn:com:apple:photo:2020:aux:";
    const auto dng = small_dng(64, 48,
                               {matte(urn + "semanticskymatte", 0), matte(urn + "semanticskinmatte", 20),
                                matte(urn + "semantichairmatte", 200), matte(urn + "somethingelsematte", 255),
                                matte("urn:com:other:photo:2020:aux:semanticteethmatte", 255)});
    const auto info = zorva::raw::probe_info(dng);
    ASSERT_TRUE(info) << info.error().message();
    const auto set = files::dng_mattes(dng, *info);
    ASSERT_TRUE(set);
    using zorva::pipeline::masks::MatteKind;
    // Sky stays although it is entirely 0, while skin at 20 is dropped as too dark. Hair at 200
    // stays. The last two are bright but have an unknown name or another prefix, so brightness
    // alone does not admit a matte.
    ASSERT_EQ(set->planes().size(), 2u);
    EXPECT_EQ(set->planes()[0].first, MatteKind::Sky);
    EXPECT_EQ(set->planes()[1].first, MatteKind::Hair);
    auto other = *info;
    // The bytes are unchanged; the format in the info decides whether mattes are looked for at
    // all.
    other.format = zorva::raw::RawFormat::Cr2;
    EXPECT_FALSE(files::dng_mattes(dng, other));
    const auto loaded = files::load_bytes(dng, files::FULL_SIZE);
    ASSERT_TRUE(loaded);
    // The loader attaches the same set to the picture's info without a separate call.
    ASSERT_TRUE(loaded->info.mattes);
    EXPECT_EQ(loaded->info.mattes->planes().size(), 2u);
}

// The profiling switch is read at its first use in a process: the test runs again in a fresh
// process with it on, and the variable never reaches the other tests.
TEST(LoadRaw, WithProfilingOnEachRawLoadWritesOneLine) {
    // The second variable tells the child from the parent. Without it the child would start a
    // child of its own, and so on without end.
    if (std::getenv("ZORVA_LOAD_PROFILE_CHILD") == nullptr) {
        // The name is given as text and has to follow any renaming of the test.
        const auto child = zorva_test::rerun_in_child("LoadRaw.WithProfilingOnEachRawLoadWritesOneLine",
                                                      {{"ZORVA_PROFILE", "1"}, {"ZORVA_LOAD_PROFILE_CHILD", "1"}}, 1);
        EXPECT_TRUE(child.ok) << child.text;
        // Success alone would not show that the test ran, as a run whose filter matches nothing
        // can succeed too.
        EXPECT_NE(child.text.find("[  PASSED  ] 1 test"), std::string::npos) << child.text;
        return;
    }
    const auto dng = small_dng(64, 48);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(files::load_bytes(dng, 600));
    // A rendered file loaded under the same switch: the line count at the end shows that it adds
    // no line of its own.
    ASSERT_TRUE(files::load_bytes(bytes_of("exif-samples/jpg/Canon_40D.jpg"), 600));
    const std::string all = testing::internal::GetCapturedStderr();
    // The DNG has its own colour and no preview: its tone fit says why it gave up.
    const std::string refused = "DNGTONE refused preview\n";
    // Fatal, because the next line cuts off this prefix by its length and would otherwise cut into
    // other text.
    ASSERT_TRUE(all.starts_with(refused)) << all;
    const std::string err = all.substr(refused.size());
    EXPECT_TRUE(err.starts_with("[profile] raw source 64×48 (max 600, ms after decode): develop ")) << err;
    EXPECT_NE(err.find(", transform "), std::string::npos);
    EXPECT_NE(err.find(", orient "), std::string::npos);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

}  // namespace
