// The live brush: dab placement and pressure, the buffer's size, the cap, and its uploads.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <cstdio>
#include <cstring>
#include <random>

#include "python_ref.h"
#include "zorva/ui/render/brush_live.h"

namespace zorva::ui::brush_live {
namespace {

// The rectangle spans 200 by 150 points from (10, 20), so at scale 1 a point maps to the buffer by
// subtracting that corner. Tests below rely on these numbers for their pixel positions.
Params params(float radius = 8, float scale = 1) {
    Params p;
    p.screen = kit::Rect{{10, 20}, {210, 170}};
    p.scale = scale;
    p.radius = radius;
    p.inner_radius = radius / 2;
    p.flow = 0.5f;
    p.cap = 1;
    p.opacity = 0.8f;
    p.colour = {255, 64, 32};
    return p;
}

// A float's shortest text that reads back to the same 32-bit value.
std::string exact(float v) {
    char buf[32];
    // Nine significant digits are enough to restore any 32-bit float, so 0.8f is written as
    // 0.800000012 and the Python side works with the same opacity.
    std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
    return buf;
}

// The coverage must not be empty, because the iterator from max_element is dereferenced unchecked.
float max_coverage(const LiveStroke& s) { return *std::max_element(s.coverage.begin(), s.coverage.end()); }

TEST(BrushLive, OnePointIsOneDabAndAPointThatDidNotMoveAddsNone) {
    auto s = LiveStroke::start(params());
    const std::vector<kit::Pos2> one{{60.5f, 70.5f}};
    ASSERT_TRUE(s.stamp(one, {}));
    // One dab of strength 0.5 centred on buffer pixel (50, 50): its core holds exactly the flow.
    EXPECT_FLOAT_EQ(s.coverage[50 * s.width + 50], 0.5f);
    EXPECT_FLOAT_EQ(max_coverage(s), 0.5f);
    // The dirty box is half-open and covers the full radius, not just the core: 50.5 - 8 = 42.5
    // goes down to 42, and 50.5 + 8 = 58.5 goes up to 59.
    EXPECT_EQ(s.dirty, (PixelRect{42, 42, 59, 59}));
    const auto before = s.coverage;
    // stamp takes the gesture's whole point list and resumes after the stamped count, so the first
    // point is repeated here. Near 60.5 a float cannot resolve 1e-7, so the second point equals
    // the first: it is consumed and counted, yet leaves no dab.
    const std::vector<kit::Pos2> still{{60.5f, 70.5f}, {60.5f + 1e-7f, 70.5f}};
    EXPECT_TRUE(s.stamp(still, {}));
    EXPECT_EQ(s.stamped, 2u);
    EXPECT_EQ(s.coverage, before) << "no new dab";
    EXPECT_FALSE(s.stamp(still, {})) << "no new point";
}

TEST(BrushLive, PressuresRampAcrossTheDabsBetweenTwoPoints) {
    auto p = params(4);
    // With the inner radius equal to the outer one there is no soft rim to blur the comparison
    // between samples.
    p.inner_radius = 4;
    auto s = LiveStroke::start(p);
    // In the buffer the line runs along row 70 from x = 10.5 to 170.5, which is why the samples
    // below start at 10 and stop at 160, short of the last dab's centre.
    const std::vector<kit::Pos2> points{{20.5f, 90.5f}, {180.5f, 90.5f}};
    const std::vector<float> pressures{0.0f, 1.0f};
    ASSERT_TRUE(s.stamp(points, pressures));
    // Along the line the strength grows with the pressure.
    const auto at = [&](std::uint64_t x) { return s.coverage[70 * s.width + x]; };
    EXPECT_EQ(at(10), 0.0f) << "pressure 0 at the first point";
    float previous = 0;
    for (std::uint64_t x = 20; x <= 160; x += 20) {
        EXPECT_GT(at(x), previous) << x;
        previous = at(x);
    }
    EXPECT_FLOAT_EQ(s.last_pressure, 1.0f);

    // Without pressures every dab has full strength.
    auto plain = LiveStroke::start(p);
    // An empty pressure list is valid. The samples are compared with the one at x = 20, so this
    // checks evenness along the line rather than a particular value.
    plain.stamp(points, {});
    for (std::uint64_t x = 20; x <= 160; x += 20)
        EXPECT_FLOAT_EQ(plain.coverage[70 * plain.width + x], plain.coverage[70 * plain.width + 20]) << x;
}

TEST(BrushLive, ZeroPressureGivesATenthOfTheRadiusAndNoStrength) {
    auto s = LiveStroke::start(params(20));
    const std::vector<kit::Pos2> one{{60.5f, 70.5f}};
    const std::vector<float> zero{0.0f};
    ASSERT_TRUE(s.stamp(one, zero));
    EXPECT_EQ(max_coverage(s), 0.0f);
    // The box is marked dirty even though the dab left the coverage at zero; 50.5 - 2 goes down to
    // 48 and 50.5 + 2 goes up to 53.
    EXPECT_EQ(s.dirty, (PixelRect{48, 48, 53, 53})) << "a box of radius 2 around (50.5, 50.5)";
}

TEST(BrushLive, TheBufferStaysWithin4096PixelsASide) {
    struct Case {
        std::string name;
        kit::Rect screen;
        float scale;
        std::uint64_t width, height;
        float buffer_scale;
    };
    // The wide case shrinks both sides by one factor: 4096 / 10000 = 0.4096, and 100 * 0.4096 =
    // 40.96 becomes 41 rows. A scale of 0 falls back to 1, and an empty rectangle still gets one
    // pixel, so the coverage is never empty in these cases.
    const std::vector<Case> cases = {
        {"wide_10000_points_at_scale_1", {{0, 0}, {10000, 100}}, 1, 4096, 41, 0.4096f},
        {"retina", {{0, 0}, {800, 600}}, 2, 1600, 1200, 2},
        {"scale_not_usable", {{0, 0}, {300, 200}}, 0, 300, 200, 1},
        {"empty_rectangle", {{5, 5}, {5, 5}}, 1, 1, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Params p = params();
        p.screen = c.screen;
        p.scale = c.scale;
        const auto s = LiveStroke::start(p);
        EXPECT_EQ(s.width, c.width);
        EXPECT_EQ(s.height, c.height);
        EXPECT_FLOAT_EQ(s.scale, c.buffer_scale);
        EXPECT_EQ(s.coverage.size(), s.width * s.height);
    }
}

TEST(BrushLive, NothingExceedsTheCap) {
    auto p = params(6);
    p.cap = 0.45f;
    p.flow = 1;
    auto s = LiveStroke::start(p);
    std::mt19937 rng(3);
    // The ranges reach 10 points past each side of the rectangle, so dabs that hang over the
    // buffer's edges are exercised too.
    std::uniform_real_distribution<float> x(0, 220), y(10, 180);
    std::vector<kit::Pos2> points;
    for (int i = 0; i < 300; ++i) points.push_back({x(rng), y(rng)});
    s.stamp(points, {});
    // Equality checks both directions: overlapping dabs at full flow must reach the cap as well as
    // stay under it.
    EXPECT_FLOAT_EQ(max_coverage(s), 0.45f);
}

// The mirror stands in for a texture that receives nothing but the returned uploads. Comparing it
// with a region of the entire buffer after each point exposes any changed pixel that a dirty box
// missed.
TEST(BrushLive, DirtyUploadsEqualAFullRebuildAfterEveryPoint) {
    std::optional<LiveStroke> slot;
    const Params p = params(5);
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> step(-9, 9);
    std::vector<kit::Pos2> points{{100, 90}};
    std::vector<float> pressures{0.5f};
    softpaint::ImageRgba mirror;
    for (int i = 0; i < 120; ++i) {
        // The empty slot makes the first call begin a stroke, and its upload has to be whole
        // because the mirror has no pixels to patch yet. Later calls pass the growing lists again,
        // and a call without an upload must mean that no pixel changed.
        const auto up = update(slot, p, points, pressures);
        if (up && up->whole) {
            mirror = up->pixels;
        } else if (up) {
            for (std::uint64_t y = 0; y < up->pixels.height; ++y)
                for (std::uint64_t x = 0; x < up->pixels.width; ++x)
                    mirror.pixels[(up->y + y) * mirror.width + up->x + x] = up->pixels.pixels[y * up->pixels.width + x];
        }
        const auto full = slot->region({0, 0, slot->width, slot->height});
        ASSERT_EQ(mirror.pixels, full.pixels) << "after point " << i;
        points.push_back({points.back().x + step(rng), points.back().y + step(rng)});
        pressures.push_back(std::uniform_real_distribution<float>(0, 1)(rng));
    }
    // Nothing new: nothing uploaded; fewer points: a new gesture.
    points.pop_back();
    // The loop appended a 121st point after its last update, so dropping it leaves the 120 already
    // stamped. The pressure list is now one entry longer than the points, which must not count as
    // news.
    EXPECT_FALSE(update(slot, p, points, pressures));
    const std::vector<kit::Pos2> restart{{50, 50}};
    // One point against 120 stamped cannot continue the old stroke, so the slot is restarted and
    // the whole buffer is sent again.
    const auto up = update(slot, p, restart, {});
    ASSERT_TRUE(up);
    EXPECT_TRUE(up->whole);
    EXPECT_EQ(slot->stamped, 1u);
}

TEST(BrushLive, UploadPixelsEqualNumpysOnRandomCoverage) {
    namespace fs = std::filesystem;
    // The process id keeps test processes running at the same time from overwriting each other's
    // files.
    const fs::path dir = fs::temp_directory_path() / ("zorva-brush-upload-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::mt19937 rng(5);
    for (const float opacity : {0.8f, 110.0f / 255.0f, 1.0f}) {
        SCOPED_TRACE(opacity);
        Params p = params();
        p.opacity = opacity;
        p.colour = {static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng())};
        auto s = LiveStroke::start(p);
        std::uniform_real_distribution<float> u(0, 1);
        // Random values would hardly ever hit the ends of the range, so every 17th pixel is forced
        // to one: index 0 gets 0, 17 gets 1, 34 gets 0 again.
        for (std::size_t i = 0; i < s.coverage.size(); ++i) s.coverage[i] = i % 17 == 0 ? (i % 34 == 0 ? 0.0f : 1.0f) : u(rng);
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before Python opens the file. It holds raw 32-bit floats in row order.
        std::ofstream(dir / "cov.f32", std::ios::binary)
            .write(reinterpret_cast<const char*>(s.coverage.data()), static_cast<std::streamsize>(s.coverage.size() * 4));
        std::string out;
        ASSERT_TRUE(zorva_test::run_python(std::string(ZORVA_TEST_DIR) + "/py/brush_upload_ref.py",
                                           "'" + (dir / "cov.f32").string() + "' " + exact(opacity) + " " +
                                               std::to_string(p.colour[0]) + " " + std::to_string(p.colour[1]) + " " +
                                               std::to_string(p.colour[2]) + " '" + (dir / "out.rgba").string() + "'",
                                           out));
        std::ifstream in(dir / "out.rgba", std::ios::binary);
        // The extra parentheses around the first argument keep this from being parsed as a
        // function declaration.
        const std::vector<char> expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto mine = s.region({0, 0, s.width, s.height});
        // Four bytes per pixel; the sizes must match before memcmp may read that many bytes from
        // both buffers.
        ASSERT_EQ(expected.size(), mine.pixels.size() * 4);
        EXPECT_EQ(std::memcmp(expected.data(), mine.pixels.data(), expected.size()), 0);
    }
    fs::remove_all(dir);
}

TEST(BrushLive, RegionsReadZeroOutsideTheBuffer) {
    auto s = LiveStroke::start(params());
    std::fill(s.coverage.begin(), s.coverage.end(), 1.0f);
    // Columns 199 and 200 of row 0 are requested, the second just past the edge. In the row-major
    // buffer, index 200 is the first pixel of row 1, which is also filled, so a missing bounds
    // check would return an opaque colour instead of zero.
    const auto edge = s.region({s.width - 1, 0, s.width + 1, 1});
    ASSERT_EQ(edge.pixels.size(), 2u);
    // Full coverage times the opacity of 0.8 gives 0.8 * 255 = 204.
    EXPECT_EQ(edge.pixels[0].a, 204);
    EXPECT_EQ(edge.pixels[1], (softpaint::Color32{0, 0, 0, 0}));
}

}  // namespace
}  // namespace zorva::ui::brush_live
