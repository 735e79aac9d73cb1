/*
 * Checks output sharpening against a Python reference and on hand-made edge cases. Random pictures
 * are written to a text file, one line per case, and the script answers one line per case in the
 * same order. Each case then goes through ours(), which picks the 8-bit or deep entry point, and
 * the results are compared within a tolerance. The reference receives radius and strength from the
 * small helpers here, so those have to change together with the program's own values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "python_ref.h"
#include "shared_tools.h"
#include "zorva/engine/export/sharpen.h"
#include "zorva/pipeline/output.h"

namespace {

using namespace zorva::engine::export_;
using zorva::pipeline::output::DeepImage;
using zorva::raster::Rgba8;
using zorva::raster::Rgba8Image;

struct SharpenCase {
    std::string kind;  // u8, u16, f32
    std::size_t w, h;
    SharpenFor target;
    SharpenAmount amount;
    // Floats hold the integer kinds too; values up to 65535 are exact in a float, so nothing is
    // lost converting back.
    std::vector<float> values;  // RGB, row-major
};

int radius_of(SharpenFor t) { return t == SharpenFor::Matte ? 2 : 1; }
// Matte at High gives 0.6 * 1.5 = 0.9, and Screen at Low 0.35 * 0.6 = 0.21. Glossy and Standard
// are the fall-through branches.
float strength_of(SharpenFor t, SharpenAmount a) {
    const float base = t == SharpenFor::Screen ? 0.35f : t == SharpenFor::Matte ? 0.6f : 0.5f;
    const float factor = a == SharpenAmount::Low ? 0.6f : a == SharpenAmount::High ? 1.5f : 1.0f;
    return base * factor;
}

// Runs one case through the program's own entry point and answers the written-back values.
std::vector<double> ours(const SharpenCase& c) {
    const std::size_t n = c.w * c.h;
    std::vector<double> out;
    // 8-bit pixels carry an alpha the reference knows nothing about. It is set to i * 37 modulo
    // 256, distinct for the at most 35 pixels of a case, so a changed or shifted alpha is caught
    // here, and only the colours are returned.
    if (c.kind == "u8") {
        zorva::raster::PixelVec<Rgba8> px(n);
        for (std::size_t i = 0; i < n; ++i)
            px[i] = {static_cast<std::uint8_t>(c.values[3 * i]), static_cast<std::uint8_t>(c.values[3 * i + 1]),
                     static_cast<std::uint8_t>(c.values[3 * i + 2]), static_cast<std::uint8_t>(i * 37)};
        Rgba8Image img(c.w, c.h, std::move(px));
        const Rgba8Image before = img;
        output_sharpen(img, c.target, c.amount);
        for (std::size_t i = 0; i < n; ++i) {
            EXPECT_EQ(img.pixels()[i].a, before.pixels()[i].a);
            out.insert(out.end(), {double(img.pixels()[i].r), double(img.pixels()[i].g), double(img.pixels()[i].b)});
        }
        return out;
    }
    DeepImage deep;
    deep.width = c.w;
    deep.height = c.h;
    if (c.kind == "u16")
        deep.samples = std::vector<std::uint16_t>(c.values.begin(), c.values.end());
    else
        deep.samples = std::vector<float>(c.values.begin(), c.values.end());
    output_sharpen_deep(deep, c.target, c.amount);
    // Samples may be 16-bit or float, so the visitor widens whichever is held to double for one
    // shared comparison.
    std::visit([&](const auto& s) { out.assign(s.begin(), s.end()); }, deep.samples);
    return out;
}

TEST(ExportSharpen, MatchesTheNumpyReference) {
    std::mt19937 rng(105);
    std::vector<SharpenCase> cases;
    // Pictures 2 pixels wide or high are too small to sharpen, and 3 × 3 is the smallest size that
    // is. With three kinds, targets and amounts this makes 108 cases.
    const std::pair<std::size_t, std::size_t> sizes[] = {{2, 9}, {9, 2}, {3, 3}, {5, 7}};
    for (const char* kind : {"u8", "u16", "f32"})
        for (const auto& [w, h] : sizes)
            for (const SharpenFor t : {SharpenFor::Screen, SharpenFor::Matte, SharpenFor::Glossy})
                for (const SharpenAmount a : {SharpenAmount::Low, SharpenAmount::Standard, SharpenAmount::High}) {
                    SharpenCase c{kind, w, h, t, a, {}};
                    for (std::size_t i = 0; i < w * h * 3; ++i) {
                        const std::string k = kind;
                        c.values.push_back(k == "u8"    ? static_cast<float>(rng() % 256)
                                           : k == "u16" ? static_cast<float>(rng() % 65536)
                                                        : std::uniform_real_distribution<float>(0.0f, 4.0f)(rng));
                    }
                    cases.push_back(std::move(c));
                }
    zorva_test::TempDir tmp;
    const auto input = tmp / "cases.txt";
    {
        // The block closes the stream, and so flushes it, before the script opens the file.
        std::ofstream f(input);
        // Nine significant digits bring any float back exactly, so both sides start from the same
        // values.
        f.precision(9);
        for (const SharpenCase& c : cases) {
            f << c.kind << ' ' << c.w << ' ' << c.h << ' ' << radius_of(c.target) << ' '
              << strength_of(c.target, c.amount);
            for (float v : c.values) f << ' ' << v;
            f << '\n';
        }
    }
    std::string text;
    ASSERT_TRUE(zorva_test::run_python(std::string(ZORVA_TEST_DIR) + "/data/unsharp_ref.py", input.string(), text));
    std::istringstream lines(text);
    for (const SharpenCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << ' ' << c.w << 'x' << c.h << " target "
                                        << static_cast<int>(c.target) << " amount " << static_cast<int>(c.amount));
        std::string line;
        ASSERT_TRUE(std::getline(lines, line));
        const auto got = ours(c);
        if (line == "none") {
            // Not sharpened: the values are as given.
            for (std::size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], static_cast<double>(c.values[i]));
            continue;
        }
        std::istringstream ref(line);
        // Integer samples may differ by one step from rounding. Float samples get 1e-6, scaled by
        // the value once it exceeds 1, so 4.0 allows 4e-6.
        for (std::size_t i = 0; i < got.size(); ++i) {
            double want = 0;
            ASSERT_TRUE(ref >> want);
            if (c.kind == "f32")
                ASSERT_NEAR(got[i], want, 1e-6 * std::max(1.0, std::abs(want))) << i;
            else
                ASSERT_NEAR(got[i], want, 1.0) << i;
        }
    }
}

TEST(ExportSharpen, EdgeCases) {
    // A uniform picture is unchanged by every target and amount.
    for (const SharpenFor t : {SharpenFor::Screen, SharpenFor::Matte, SharpenFor::Glossy}) {
        // Sharpening adds contrast against the neighbours, and a flat picture has none, so exact
        // equality is expected even for values far above 1.
        std::vector<zorva::raster::Rgb> flat(6 * 4, zorva::raster::Rgb{0.25f, 7.0f, 300.0f});
        const auto out = unsharp(6, 4, flat, t, SharpenAmount::High);
        ASSERT_TRUE(out);
        for (const auto& p : *out) EXPECT_EQ(p, (zorva::raster::Rgb{0.25f, 7.0f, 300.0f}));
    }
    std::vector<zorva::raster::Rgb> small(9, zorva::raster::Rgb{1, 2, 3});
    // No result means there is nothing to apply: the target is None, or a side is below 3 pixels.
    // The span is cut to 8 to match 2 × 4.
    EXPECT_FALSE(unsharp(3, 3, small, SharpenFor::None, SharpenAmount::High));
    EXPECT_FALSE(unsharp(2, 4, std::span(small).first(8), SharpenFor::Screen, SharpenAmount::High));
    EXPECT_TRUE(unsharp(3, 3, small, SharpenFor::Screen, SharpenAmount::High));

    // A dark pixel amid bright ones goes below 0 and is clamped; alpha stays.
    zorva::raster::PixelVec<Rgba8> px(9, Rgba8{250, 250, 250, 17});
    px[4] = {10, 10, 10, 200};
    Rgba8Image img(3, 3, std::move(px));
    output_sharpen(img, SharpenFor::Matte, SharpenAmount::High);
    EXPECT_EQ(img.pixels()[4], (Rgba8{0, 0, 0, 200}));
    EXPECT_EQ(img.pixels()[0].a, 17);

    // HDR highlights above 1 are kept (and may grow); negative results become 0.
    DeepImage deep;
    deep.width = 3;
    deep.height = 3;
    std::vector<float> hdr(27, 0.01f);
    // Index 12 is the first channel of the centre pixel, 4 * 3.
    for (int k = 0; k < 3; ++k) hdr[12 + k] = 5.0f;
    deep.samples = hdr;
    output_sharpen_deep(deep, SharpenFor::Glossy, SharpenAmount::High);
    // std::get throws if sharpening changed the sample type.
    const auto& s = std::get<zorva::pipeline::output::SampleBuffer<float>>(deep.samples);
    EXPECT_GT(s[12], 5.0f);
    // The corner starts at 0.01 beside a value of 5, so sharpening pushes it below zero and it is
    // clamped.
    EXPECT_EQ(s[0], 0.0f);
}

}  // namespace
