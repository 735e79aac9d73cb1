// Demosaicing a real photo mosaicked through every Bayer phase and X-Trans, measured against the
// photo itself.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "demosaic_support.h"
#include "zorva/raw/demosaic.h"
#include "zorva/raw/demosaic_ahd.h"
#include "zorva/raw/demosaic_bilinear.h"
#include "zorva/raw/demosaic_ppg.h"
#include "zorva/raw/demosaic_xtrans.h"

namespace zorva::raw::demosaic {
namespace {

using raster::Image;
using raster::Rgb;
using testing::mosaic_fn;
using testing::mosaic_of;
using testing::view;

// Photos from Debian's libjxl-testdata: a 16-bit one (510 x 532, soft petals) and an 8-bit one
// (500 x 500, rock texture) that ImageMagick turns into a 16-bit PPM.
constexpr const char* PHOTO = "/usr/share/libjxl-testdata/jxl/flower/flower_small.rgb.depth16.ppm";
constexpr const char* ROCK = "/usr/share/libjxl-testdata/external/wesaturate/500px/cvo9xd_keong_macan_srgb8.png";
// Near a border the methods read mirrored pixels, which differ between a picture and its crop.
constexpr std::size_t MARGIN = 8;  // border pixels left out of comparisons

// A binary 16-bit PPM, samples scaled to 0..1.
Image<Rgb> read_ppm16(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // An empty image stands for every failure in this function; the tests assert that the photos
    // are not empty.
    if (!in) return {};
    std::string magic;
    std::size_t w = 0, h = 0, maxval = 0;
    in >> magic >> w >> h >> maxval;
    // Exactly one whitespace byte separates the header from the samples. Skipping more could
    // swallow sample bytes that happen to look like whitespace and shift all that follow.
    in.get();
    // A failed header read leaves maxval at 0, so it is refused here as well.
    if (magic != "P6" || maxval != 65535) return {};
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Three channels of two bytes make 6 bytes per pixel; surplus bytes at the end are ignored.
    if (bytes.size() < w * h * 6) return {};
    std::vector<Rgb> px(w * h);
    // The high byte comes first: bytes 128 and 0 give 32768 / 65535, just above 0.5.
    auto at = [&](std::size_t i) { return static_cast<float>((bytes[2 * i] << 8) | bytes[2 * i + 1]) / 65535.0f; };
    for (std::size_t i = 0; i < w * h; ++i) px[i] = {at(3 * i), at(3 * i + 1), at(3 * i + 2)};
    return Image<Rgb>(w, h, px);
}

const Image<Rgb>& photo() {
    // Read once, on first use; the returned reference stays valid for later tests.
    static const Image<Rgb> img = read_ppm16(PHOTO);
    return img;
}

const Image<Rgb>& rock() {
    static const Image<Rgb> img = [] {
        const std::string out = ::testing::TempDir() + "zorva_demosaic_rock.ppm";
        // The depth must be forced to 16 bits, because read_ppm16 refuses any maxval other than
        // 65535.
        const std::string cmd = std::string("convert '") + ROCK + "' -depth 16 'ppm:" + out + "'";
        if (std::system(cmd.c_str()) != 0) return Image<Rgb>();
        Image<Rgb> img = read_ppm16(out);
        // The pixels are already in memory, so the temporary file can go.
        std::remove(out.c_str());
        return img;
    }();
    return img;
}

// Peak signal-to-noise ratio in dB for a peak of 1.0, over all three channels inside the margin. A
// mean squared error of 0.0001 gives 40 dB. The image b must be at least as large as a, and a
// needs more than 16 pixels each way, or no sample is counted.
double psnr(const Image<Rgb>& a, const Image<Rgb>& b) {
    double sum = 0.0;
    std::size_t n = 0;
    // Adding the margin to y, instead of subtracting it from the height, avoids unsigned
    // wrap-around on images lower than the margin.
    for (std::size_t y = MARGIN; y + MARGIN < a.height(); ++y) {
        for (std::size_t x = MARGIN; x + MARGIN < a.width(); ++x) {
            const Rgb p = a(x, y), q = b(x, y);
            for (const double d : {p.r - q.r, p.g - q.g, p.b - q.b}) sum += d * d;
            n += 3;
        }
    }
    return 10.0 * std::log10(1.0 / (sum / static_cast<double>(n)));
}

struct Pattern {
    const char* name;
    Cfa cfa;
};

std::vector<Pattern> patterns() {
    return {{"RGGB", Cfa::bayer_static("RGGB")}, {"BGGR", Cfa::bayer_static("BGGR")},
            {"GRBG", Cfa::bayer_static("GRBG")}, {"GBRG", Cfa::bayer_static("GBRG")}, {"X-Trans", Cfa::xtrans()}};
}

const char* method_name(Method m) {
    switch (m) {
        case Method::Bilinear: return "bilinear";
        case Method::Ppg: return "PPG";
        case Method::Ahd: return "AHD";
        case Method::Generic: return "generic";
    }
    return "?";
}

// Floors in dB, a little under what the methods reach, per quality 0, 1, 2.
struct Floors {
    double bayer[3];
    // Qualities 1 and 2 have equal floors in both photos, as both lead to the generic method.
    double xtrans[3];
};

TEST(DemosaicQuality, PsnrOnRealPhotosPerPatternAndMethod) {
    ASSERT_FALSE(photo().empty()) << "missing " << PHOTO << " (Debian package libjxl-testdata)";
    ASSERT_FALSE(rock().empty()) << "ImageMagick's convert could not read " << ROCK;
    struct Photo {
        const char* label;
        // A reference avoids copying the picture; it stays valid because photo() and rock() return
        // statics.
        const Image<Rgb>& truth;
        Floors floors;
    };
    for (const Photo& ph : {Photo{"flower", photo(), {{39.5, 43.0, 44.5}, {37.5, 38.5, 38.5}}},
                            Photo{"rock", rock(), {{30.0, 32.5, 34.0}, {29.0, 30.5, 30.5}}}}) {
        const Image<Rgb>& truth = ph.truth;
        std::printf("PSNR (dB), %s photo %zux%zu, %zu-pixel border excluded\n", ph.label, truth.width(),
                    truth.height(), MARGIN);
        std::printf("%-8s %9s %9s %9s\n", "pattern", "quality 0", "quality 1", "quality 2");
        for (const auto& p : patterns()) {
            // Keeps one of three channel values per pixel, so two thirds of what psnr compares has
            // to be estimated.
            const Normalized n = mosaic_of(truth, p.cfa);
            const bool bayer = p.cfa.is_bayer();
            double db[3];
            std::printf("%-8s", p.name);
            for (std::uint8_t q = 0; q < 3; ++q) {
                db[q] = psnr(demosaic(n, q), truth);
                std::printf(" %9.2f", db[q]);
                // The quality is cast to int because a std::uint8_t would be streamed as a
                // character. A miss does not stop the test, so the table is still printed in full.
                EXPECT_GT(db[q], bayer ? ph.floors.bayer[q] : ph.floors.xtrans[q]) << ph.label << " " << p.name << " q" << int(q);
            }
            std::printf("   (%s, %s, %s)\n", method_name(choose(p.cfa, n.width, n.height, 0)),
                        method_name(choose(p.cfa, n.width, n.height, 1)),
                        method_name(choose(p.cfa, n.width, n.height, 2)));
            // These margins hold on top of the floors: if bilinear reaches 40 dB, PPG and AHD must
            // each exceed 42. A gain of 2 dB means a mean squared error about 1.6 times smaller.
            if (bayer) {
                EXPECT_GT(db[2], db[0] + 2.0) << ph.label << " " << p.name << ": AHD must beat bilinear";
                EXPECT_GT(db[1], db[0] + 2.0) << ph.label << " " << p.name << ": PPG must beat bilinear";
            } else {
                EXPECT_GT(db[1], db[0] + 0.5) << ph.label << ": the generic method must beat bilinear";
            }
        }
    }
}

// The same scene through another phase is the same mosaic moved by one pixel: away from the
// borders every method must give the same picture, bit for bit.
TEST(DemosaicQuality, PhasesAgreeUpToAOnePixelShift) {
    const Image<Rgb>& truth = photo();
    ASSERT_FALSE(truth.empty()) << "missing " << PHOTO;
    const Normalized base = mosaic_of(truth, Cfa::bayer_static("RGGB"));
    const Normalized xbase = mosaic_of(truth, Cfa::xtrans());
    struct Shift {
        const char* name;
        std::size_t dx, dy;
    };
    // Dropping the first column of RGGB turns rows RG, GB into GR, BG, which is GRBG. Dropping the
    // first row gives GBRG, and dropping both gives BGGR.
    for (const Shift s : {Shift{"GRBG", 1, 0}, Shift{"GBRG", 0, 1}, Shift{"BGGR", 1, 1}}) {
        const Image<Rgb> moved = truth.crop(s.dx, s.dy, truth.width() - s.dx, truth.height() - s.dy);
        const Normalized n = mosaic_of(moved, Cfa::bayer_static(s.name));
        for (std::uint8_t q = 0; q < 3; ++q) {
            const Image<Rgb> a = demosaic(base, q), b = demosaic(n, q);
            std::size_t differing = 0;
            // Pixel (x, y) of the crop is (x + dx, y + dy) of the full picture. Float sums depend
            // on their order, so exact equality also requires neighbours to be added in the same
            // order in every phase.
            for (std::size_t y = MARGIN; y + MARGIN < b.height(); ++y)
                for (std::size_t x = MARGIN; x + MARGIN < b.width(); ++x) differing += !(a(x + s.dx, y + s.dy) == b(x, y));
            EXPECT_EQ(differing, 0u) << s.name << " quality " << int(q);
        }
    }
    const Image<Rgb> moved = truth.crop(1, 2, truth.width() - 1, truth.height() - 2);
    // The pattern has to move with the crop, so that each remaining pixel keeps the colour it was
    // sampled in.
    const Normalized xn = mosaic_of(moved, Cfa::xtrans().shifted(1, 2));
    // Two qualities cover both X-Trans methods, bilinear and generic; quality 2 would repeat the
    // generic one.
    for (std::uint8_t q = 0; q < 2; ++q) {
        const Image<Rgb> a = demosaic(xbase, q), b = demosaic(xn, q);
        std::size_t differing = 0;
        for (std::size_t y = MARGIN; y + MARGIN < b.height(); ++y)
            for (std::size_t x = MARGIN; x + MARGIN < b.width(); ++x) differing += !(a(x + 1, y + 2) == b(x, y));
        EXPECT_EQ(differing, 0u) << "X-Trans quality " << int(q);
    }
}

// A flat field, also below 0 and above 1, comes out flat from every method, borders included.
TEST(DemosaicQuality, FlatFieldStaysFlat) {
    struct Case {
        const char* name;
        Cfa cfa;
        Method method;
    };
    // The methods are called directly, without choose(), so each pairing here is fixed whatever
    // the dispatch rules say.
    const std::vector<Case> cases = {
        {"bilinear RGGB", Cfa::bayer_static("RGGB"), Method::Bilinear},
        {"bilinear X-Trans", Cfa::xtrans(), Method::Bilinear},
        {"PPG GBRG", Cfa::bayer_static("GBRG"), Method::Ppg},
        {"AHD BGGR", Cfa::bayer_static("BGGR"), Method::Ahd},
        {"AHD greens in a row", Cfa{{1, 1, 0, 2}, 2, 2}, Method::Ahd},
        {"generic X-Trans", Cfa::xtrans(), Method::Generic},
        {"generic RGGG", Cfa{{0, 1, 1, 1}, 2, 2}, Method::Generic},
    };
    for (const auto& c : cases) {
        // Clamping to 0..1 anywhere in a method would show up with -0.25 and 3.0.
        for (const float v : {0.18f, -0.25f, 3.0f}) {
            const Normalized n = mosaic_fn(133, 9, c.cfa, [&](auto, auto) { return v; });
            const Mosaic m = view(n);
            const Image<Rgb> out = c.method == Method::Bilinear ? bilinear::bilinear(m)
                                   : c.method == Method::Ppg   ? ppg::ppg(m)
                                   : c.method == Method::Ahd   ? ahd::ahd(m)
                                                               : xtrans::generic(m);
            // Without this an empty result would pass, since the loop below would find nothing
            // wrong.
            ASSERT_EQ(out.pixel_count(), n.samples.size());
            std::size_t off = 0;
            for (const Rgb& p : out.pixels()) {
                // The tolerance is relative because weighted means round: 3.0 may be off by
                // 0.000003, but 0.18 by only 0.00000018.
                off += std::fabs(p.r - v) > 1e-6f * std::fabs(v) || std::fabs(p.g - v) > 1e-6f * std::fabs(v) ||
                       std::fabs(p.b - v) > 1e-6f * std::fabs(v);
            }
            EXPECT_EQ(off, 0u) << c.name << " at " << v;
        }
    }
}

}  // namespace
}  // namespace zorva::raw::demosaic
