// Soft dark specks laid on the smooth areas of real photos rendered at 1600 pixels, as dust on
// a sensor shows: how many of them are found, and what is found on the clean photos.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <random>

#include "python_session.h"
#include "retouch_photos.h"
#include "settings_handle.h"
#include "zorva/pipeline/dust.h"
#include "zorva/pipeline/render.h"
#include "zorva/pipeline/source.h"
#include "zorva/raster/blur.h"

namespace {

using namespace zorva::pipeline;
using namespace zorva_test;
using zorva::raster::Plane;
using zorva::raster::Rgba8;
using zorva::raster::Rgba8Image;

struct Speck {
    double x, y, r, darker;  // pixels; darkening at the centre, 0..1
};

float picture_luma(const Rgba8& p) { return (0.2126f * p.r + 0.7152f * p.g + 0.0722f * p.b) / 255.0f; }

// The texture level around each pixel: |luma − its blur| blurred again, as wide as dust
// finding looks at a 1600-pixel picture.
Plane speck_texture_level(const Rgba8Image& picture) {
    const Plane luma = picture.map(picture_luma);
    const float L = static_cast<float>(std::max(picture.width(), picture.height()));
    const Plane around = zorva::raster::gaussian(luma, std::max(0.012f * L, 2.0f));
    const Plane texture = *luma.zip_map(around, [](float a, float b) { return std::abs(a - b); });
    return zorva::raster::gaussian(texture, std::max(0.02f * L, 3.0f));
}

// Up to eight specks of radius 3 to 20 pixels and darkening 0.05 to 0.12 where the picture
// is smooth (texture level below 0.005 across the speck) and light enough to show them.
std::vector<Speck> place_specks(const Rgba8Image& picture, std::mt19937& rng) {
    const Plane level = speck_texture_level(picture);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<Speck> out;
    const double W = static_cast<double>(picture.width()), H = static_cast<double>(picture.height());
    for (int attempt = 0; attempt < 4000 && out.size() < 8; ++attempt) {
        const Speck s{0, 0, 3 + 17 * unit(rng), 0.05 + 0.07 * unit(rng)};
        const double x = 3 * s.r + (W - 6 * s.r) * unit(rng), y = 3 * s.r + (H - 6 * s.r) * unit(rng);
        bool smooth = picture_luma(picture(static_cast<std::size_t>(x), static_cast<std::size_t>(y))) > 0.2f;
        for (const auto& [dx, dy] : {std::pair{0.0, 0.0}, {1.0, 0.0}, {-1.0, 0.0}, {0.0, 1.0}, {0.0, -1.0}}) {
            smooth = smooth && level(static_cast<std::size_t>(x + dx * s.r), static_cast<std::size_t>(y + dy * s.r)) < 0.005f;
        }
        for (const Speck& o : out) smooth = smooth && std::hypot(o.x - x, o.y - y) > 4 * (o.r + s.r);
        if (smooth) out.push_back({x, y, s.r, s.darker});
    }
    return out;
}

// Each speck darkens by darker · exp(−d² / (2 (r/2)²)), the same on every channel.
Rgba8Image with_specks(Rgba8Image picture, const std::vector<Speck>& specks) {
    for (const Speck& s : specks) {
        const double sigma = s.r / 2;
        for (auto y = static_cast<std::size_t>(s.y - 3 * s.r); y <= static_cast<std::size_t>(s.y + 3 * s.r); ++y) {
            for (auto x = static_cast<std::size_t>(s.x - 3 * s.r); x <= static_cast<std::size_t>(s.x + 3 * s.r); ++x) {
                const double d2 = std::pow(x + 0.5 - s.x, 2) + std::pow(y + 0.5 - s.y, 2);
                const double drop = 255.0 * s.darker * std::exp(-d2 / (2 * sigma * sigma));
                Rgba8& p = picture(x, y);
                const auto darken = [&](std::uint8_t v) {
                    return static_cast<std::uint8_t>(std::lround(std::clamp(v - drop, 0.0, 255.0)));
                };
                p = {darken(p.r), darken(p.g), darken(p.b), p.a};
            }
        }
    }
    return picture;
}

// The specks some find lies on (recall), and the finds lying on some speck (precision).
struct Hits {
    std::size_t specks = 0, finds = 0;
};

Hits hits(const std::vector<Speck>& specks, const std::vector<dust::DustSpot>& finds, double W, double H) {
    std::vector<bool> speck_hit(specks.size(), false);
    Hits out;
    for (const auto& f : finds) {
        bool on = false;
        for (std::size_t k = 0; k < specks.size(); ++k) {
            if (std::hypot(f.x * W - specks[k].x, f.y * H - specks[k].y) <= specks[k].r) on = speck_hit[k] = true;
        }
        out.finds += on;
    }
    out.specks = static_cast<std::size_t>(std::count(speck_hit.begin(), speck_hit.end(), true));
    return out;
}

TEST(DustPhotos, SoftSpecksOnSmoothAreasOfRealPhotos) {
    const auto photos = retouch_photos();
    ASSERT_EQ(photos.size(), 15u);
    std::mt19937 rng(103);
    std::size_t specks_laid = 0, found[3] = {0, 0, 0}, clean_finds = 0, finds = 0, true_finds = 0;
    std::printf("photo                          specks  found@0  found@50  found@100  clean@50\n");
    for (const RetouchPhoto& photo : photos) {
        RenderRequest req;
        req.width = RETOUCH_W;
        req.height = RETOUCH_H;
        const auto source = std::make_shared<const zorva::raster::RgbImage>(photo.linear);
        const Rgba8Image clean = render(*source, SourceInfo{}, handle({}), req).image.get();
        ASSERT_EQ(clean.width(), RETOUCH_W);
        const std::vector<Speck> specks = place_specks(clean, rng);
        const Rgba8Image dusty = with_specks(clean, specks);
        const double W = static_cast<double>(clean.width()), H = static_cast<double>(clean.height());
        std::size_t here[3];
        for (int i = 0; i < 3; ++i) {
            const auto at = dust::detect(dusty, 50.0f * static_cast<float>(i));
            const Hits hit = hits(specks, at, W, H);
            here[i] = hit.specks;
            found[i] += here[i];
            if (i == 1) {
                finds += at.size();
                true_finds += hit.finds;
            }
        }
        const std::size_t clean_here = dust::detect(clean, 50).size();
        clean_finds += clean_here;
        specks_laid += specks.size();
        std::printf("%-30s %6zu  %7zu  %8zu  %9zu  %8zu\n", photo.name.c_str(), specks.size(), here[0], here[1], here[2],
                    clean_here);
    }
    const double n = static_cast<double>(specks_laid);
    std::printf("recall at 0, 50, 100: %.3f %.3f %.3f of %zu specks; %zu finds on the clean photos\n", found[0] / n,
                found[1] / n, found[2] / n, specks_laid, clean_finds);
    std::printf("precision at 50: %zu of %zu finds on the photos with specks lie on one\n", true_finds, finds);
    ASSERT_GE(specks_laid, 40u) << "too few smooth places to lay specks on";
    EXPECT_GE(static_cast<double>(found[1]), 0.9 * n);
    EXPECT_GE(found[2], found[1]);
    EXPECT_GE(found[1], found[0]);
}

// The finds of numpy's step-by-step writing of the finder (py/dust_ref.py) on the same picture.
struct ReferenceFinds {
    std::vector<dust::DustSpot> spots;
    double dust_pixels = 0, regions = 0;
};

ReferenceFinds reference_finds(const Rgba8Image& picture, float sensitivity, const std::filesystem::path& scratch) {
    const auto file = scratch / "picture.rgba";
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(picture.pixels().data()),
               static_cast<std::streamsize>(picture.pixels().size() * sizeof(Rgba8)));
    std::string out;
    ReferenceFinds ref;
    if (!shared_python().run(std::string(ZORVA_TEST_DIR) + "/py/dust_ref.py",
                             "find '" + file.string() + "' " + std::to_string(picture.width()) + " " +
                                 std::to_string(picture.height()) + " " + std::to_string(sensitivity),
                             out)) {
        return ref;
    }
    std::istringstream lines(out);
    std::string word;
    while (lines >> word) {
        if (word == "spot") {
            dust::DustSpot s;
            lines >> s.x >> s.y >> s.radius >> s.strength;
            ref.spots.push_back(s);
        } else if (word == "pixels") {
            lines >> ref.dust_pixels;
        } else if (word == "regions") {
            lines >> ref.regions;
        }
    }
    return ref;
}

// The clean photos' finds are the finder's rule itself, not a slip of ours: numpy, going through
// the same steps, finds the same specks on the photos with the most regions and the most finds.
TEST(DustPhotos, CleanPhotosGiveTheFindsOfTheStepsWrittenOut) {
    TempDir scratch;
    for (const RetouchPhoto& photo : retouch_photos()) {
        if (photo.name != "Canon_PowerShot_S40" && photo.name != "flower" && photo.name != "u76c0g_bliznaca_srgb8")
            continue;
        SCOPED_TRACE(photo.name);
        RenderRequest req;
        req.width = RETOUCH_W;
        req.height = RETOUCH_H;
        const auto source = std::make_shared<const zorva::raster::RgbImage>(photo.linear);
        const Rgba8Image clean = render(*source, SourceInfo{}, handle({}), req).image.get();
        const auto ours = dust::detect(clean, 50);
        const auto ref = reference_finds(clean, 50, scratch.path());
        EXPECT_GT(ref.regions, 100);
        ASSERT_EQ(ours.size(), ref.spots.size());
        for (std::size_t i = 0; i < ours.size(); ++i) {
            SCOPED_TRACE(i);
            // A pixel right at a threshold may fall the other way in 64-bit floats.
            EXPECT_NEAR(ours[i].x, ref.spots[i].x, 1.0 / RETOUCH_W);
            EXPECT_NEAR(ours[i].y, ref.spots[i].y, 1.0 / RETOUCH_H);
            EXPECT_NEAR(ours[i].radius, ref.spots[i].radius, 0.8 / RETOUCH_W);
            EXPECT_NEAR(ours[i].strength, ref.spots[i].strength, 1e-5);
        }
    }
}

}  // namespace
