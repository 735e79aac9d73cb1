// Face alignment: the similarity fit against numpy and OpenCV, the resampler against
// cv2.warpAffine and a numpy transcription of its supersampling, and its refusals.

#include <gtest/gtest.h>

#include <cmath>

#include "kernel_files.h"
#include "zorva/faces/align/align.h"

namespace {

using namespace zorva_faces_test;
namespace al = zorva::faces::align;
using al::Point;
using al::Similarity;

std::vector<Point> points(const nlohmann::json& j) {
    std::vector<Point> v;
    for (const auto& p : j) v.push_back({p[0].get<float>(), p[1].get<float>()});
    return v;
}

TEST(Align, MatchesNumpyAndOpenCv) {
    static const ScriptCases cases("../py/align_ref.py");
    const auto smooth = file_bytes((cases.dir().path() / "smooth.rgb").string());
    const auto noise = file_bytes((cases.dir().path() / "noise.rgb").string());
    int fits = 0, warps = 0;
    for (const auto& row : cases.rows()) {
        if (row["kind"] == "fit") {
            ++fits;
            const auto t = al::fit_similarity(points(row["from"]), points(row["to"]));
            ASSERT_TRUE(t.has_value());
            const double got[4] = {t->a, t->b, t->tx, t->ty};
            for (const char* by : {"lstsq", "opencv"}) {
                SCOPED_TRACE(std::string(by) + " " + row.dump());
                const auto& want = row[by];
                // Relative to the transform's own size: its scale for a and b, and for the
                // shift the larger of the shift and where the scale takes the points (up to 200).
                const double scale = std::hypot(want[0].get<double>(), want[1].get<double>());
                const double shift = std::max(std::hypot(want[2].get<double>(), want[3].get<double>()), 200 * scale);
                for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i].get<double>(), 1e-4 * (i < 2 ? scale : shift)) << i;
            }
        } else {
            ++warps;
            SCOPED_TRACE(row.dump());
            const auto& t = row["t"];
            const Similarity s{t[0].get<float>(), t[1].get<float>(), t[2].get<float>(), t[3].get<float>()};
            const std::size_t w = row["size"][0], h = row["size"][1];
            const al::Picture picture{row["picture"] == "smooth" ? smooth : noise, 64, 48};
            const auto got = al::warp(picture, s, w, h);
            ASSERT_TRUE(got.has_value());
            const auto want = file_bytes(row["file"]);
            ASSERT_EQ(got->size(), want.size());
            // OpenCV steps in 1/32 of a pixel; the transcription only rounds differently.
            const int tolerance = row["by"] == "opencv" ? 2 : 1;
            int worst = 0;
            for (std::size_t i = 0; i < want.size(); ++i) worst = std::max(worst, std::abs(int((*got)[i]) - int(want[i])));
            EXPECT_LE(worst, tolerance);
        }
    }
    EXPECT_GT(fits, 0);
    EXPECT_GT(warps, 0);
}

std::vector<std::uint8_t> gradient(std::size_t w, std::size_t h) {
    std::vector<std::uint8_t> v(w * h * 3);
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<std::uint8_t>((i * 37 + i / 3 * 11) % 251);
    return v;
}

TEST(Align, TheTemplateItselfGivesThePictureUnchanged) {
    const auto pixels = gradient(150, 130);
    const al::Picture picture{pixels, 150, 130};
    for (const auto& [w, h] : {std::pair<std::size_t, std::size_t>{112, 112}, {96, 112}, {128, 128}}) {
        SCOPED_TRACE(w);
        std::array<Point, 5> landmarks{};
        for (int i = 0; i < 5; ++i)
            landmarks[i] = {al::TEMPLATE[i].x * float(w) / 112.0f, al::TEMPLATE[i].y * float(h) / 112.0f};
        const auto t = al::fit_similarity(landmarks, landmarks);
        ASSERT_TRUE(t.has_value());
        EXPECT_NEAR(t->a, 1.0f, 1e-6f);
        EXPECT_NEAR(t->b, 0.0f, 1e-6f);
        EXPECT_NEAR(t->tx, 0.0f, 1e-4f);
        EXPECT_NEAR(t->ty, 0.0f, 1e-4f);
        const auto out = al::align_to_template(picture, landmarks, w, h);
        ASSERT_TRUE(out.has_value());
        int worst = 0;
        for (std::size_t y = 0; y < h; ++y)
            for (std::size_t x = 0; x < w * 3; ++x)
                worst = std::max(worst, std::abs(int((*out)[y * w * 3 + x]) - int(pixels[y * 150 * 3 + x])));
        EXPECT_EQ(worst, 0);
    }
}

TEST(Align, EdgesRepeatOutsideThePicture) {
    // One colour everywhere: whatever the transform reaches outside, nothing turns black.
    std::vector<std::uint8_t> pixels;
    for (int i = 0; i < 20 * 10; ++i) pixels.insert(pixels.end(), {10, 200, 30});
    const al::Picture picture{pixels, 20, 10};
    const std::array<Point, 5> near_corner{{{1, 1}, {4, 0.5f}, {2.5f, 2.5f}, {1.5f, 4}, {3.5f, 4}}};
    for (const auto& out : {al::align_to_template(picture, near_corner, 112, 112),
                            al::warp(picture, {0.3f, 0.2f, -500, 300}, 16, 16), al::crop_box(picture, 50, 30, 18, 8, 30, 20, 3)}) {
        ASSERT_TRUE(out.has_value());
        for (std::size_t i = 0; i < out->size(); i += 3) {
            ASSERT_EQ((*out)[i], 10);
            ASSERT_EQ((*out)[i + 1], 200);
            ASSERT_EQ((*out)[i + 2], 30);
        }
    }
}

TEST(Align, BoxCutOutsAreCentredSquares) {
    // White box x 40 … 60, y 45 … 55 on black.
    std::vector<std::uint8_t> pixels(100 * 100 * 3, 0);
    for (int y = 45; y < 55; ++y)
        for (int x = 40; x < 60; ++x)
            for (int c = 0; c < 3; ++c) pixels[(y * 100 + x) * 3 + c] = 255;
    const al::Picture picture{pixels, 100, 100};
    const struct {
        std::size_t w, h;
        float factor;
        int x0, x1, y0, y1;  // where the white comes out
    } cases[] = {
        {20, 20, 1.0f, 0, 20, 5, 15},     // side 20: the box's width fills the output
        {40, 20, 1.0f, 10, 30, 5, 15},    // wider output: more surroundings across
        {20, 40, 1.0f, 0, 20, 15, 25},    // taller output: more surroundings down
        {40, 40, 2.0f, 10, 30, 15, 25},   // side 40 into 40: scale 1, twice the box around it
        {10, 10, 1.0f, 0, 10, 3, 8},      // side 20 into 10: half size
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " factor " << c.factor);
        const auto out = al::crop_box(picture, c.w, c.h, 40, 45, 60, 55, c.factor);
        ASSERT_TRUE(out.has_value());
        for (int y = 0; y < int(c.h); ++y)
            for (int x = 0; x < int(c.w); ++x) {
                const bool white = x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1;
                const int v = (*out)[(y * c.w + x) * 3];
                // Pixels on the box's edge may be blended when the scale is not 1.
                const bool edge = (x == c.x0 - 1 || x == c.x1 || y == c.y0 - 1 || y == c.y1 || x == c.x0 || x == c.x1 - 1 ||
                                   y == c.y0 || y == c.y1 - 1);
                if (!edge) ASSERT_EQ(v, white ? 255 : 0) << x << ", " << y;
            }
    }
}

TEST(Align, Refusals) {
    const auto pixels = gradient(30, 20);
    const al::Picture picture{pixels, 30, 20};
    const al::Picture short_by_one{std::span(pixels).first(pixels.size() - 1), 30, 20};
    const std::array<Point, 5> same{{{5, 5}, {5, 5}, {5, 5}, {5, 5}, {5, 5}}};
    const std::array<Point, 5> huge{{{0, 0}, {1e5f, 0}, {5e4f, 2e4f}, {1e4f, 5e4f}, {9e4f, 5e4f}}};
    const std::vector<Point> one{{1, 2}};
    const std::vector<Point> two{{1, 2}, {3, 4}};
    const float inf = INFINITY;
    const struct {
        const char* what;
        bool refused;
    } cases[] = {
        {"five identical landmarks", !al::align_to_template(picture, same, 112, 112)},
        {"a scale below 0.01", !al::align_to_template(picture, huge, 112, 112)},
        {"one point", !al::fit_similarity(one, one)},
        {"unequal lists", !al::fit_similarity(two, one)},
        {"two points fit", !!al::fit_similarity(two, std::vector<Point>{{0, 0}, {1, 1}})},
        {"a 1 x 1 box enlarged 1.5", !al::crop_box(picture, 112, 112, 10, 10, 11, 11, 1.5f)},
        {"a 2 x 2 box", !!al::crop_box(picture, 112, 112, 10, 10, 12, 12, 1.0f)},
        {"a box corner not finite", !al::crop_box(picture, 112, 112, 10, 10, inf, 12, 1.0f)},
        {"a factor not finite", !al::crop_box(picture, 112, 112, 10, 10, 12, 12, NAN)},
        {"an output of 4097", !al::warp(picture, {}, 4097, 16)},
        {"an output of 4096", !!al::warp(picture, {}, 4096, 1)},
        {"an output of 0", !al::warp(picture, {}, 16, 0)},
        {"a buffer one byte short", !al::warp(short_by_one, {}, 16, 16)},
        {"an empty picture", !al::warp(al::Picture{{}, 0, 0}, {}, 16, 16)},
        {"a transform not finite", !al::warp(picture, {1, 0, NAN, 0}, 16, 16)},
        {"a degenerate transform", !al::warp(picture, {1e-7f, 0, 0, 0}, 16, 16)},
    };
    for (const auto& c : cases) EXPECT_TRUE(c.refused) << c.what;
}

}  // namespace
