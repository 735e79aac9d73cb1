// Diagnostic text of the records; for spot lists it keys the retouch cache, so different
// lists must never print alike.

#include <cmath>
#include <limits>
#include <set>

#include "section_test_support.h"

namespace {

using namespace section_test;
using zorva::geom::Point;

TEST(SettingsDebugText, Spot) {
    // The expected text shows that whole-number doubles print without a fraction (feather 50.0 as
    // 50) and that a present offset prints as a bare Point with no wrapper around it.
    ds::Spot s{ds::SpotMode::Clone, {{0.5, 0.5}}, 0.02, 50, 100, Point{0.1, 0}};
    EXPECT_EQ(ds::debug_text(s),
              "Spot { mode: Clone, points: [Point { x: 0.5, y: 0.5 }], size: 0.02, feather: 50, opacity: 100, "
              "source_offset: Point { x: 0.1, y: 0 } }");
    // A default spot has no source offset, and the missing value prints as the word absent rather
    // than being left out.
    EXPECT_EQ(ds::debug_text(ds::Spot{}),
              "Spot { mode: Remove, points: [], size: 0.02, feather: 50, opacity: 100, source_offset: absent }");
    EXPECT_EQ(ds::debug_text(std::vector<ds::Spot>{}), "[]");
}

TEST(SettingsDebugText, OtherRecords) {
    EXPECT_EQ(ds::debug_text(ds::EmbeddedLens{}),
              "EmbeddedLens { warp: absent, vignette: absent, stages: [absent, absent, absent] }");
    const std::string optics = ds::debug_text(ds::Optics{});
    EXPECT_TRUE(optics.starts_with("Optics { remove_ca: false, lens_profile: false, profile_distortion: 100, "))
        << optics;
    EXPECT_TRUE(optics.ends_with("ca_red: 0, ca_blue: 0 }")) << optics;
}

TEST(SettingsDebugText, DifferentSpotListsNeverPrintAlike) {
    const double a = 0.1;
    // The very next double after 0.1. A printer that rounds to a few digits would write both as
    // 0.1 and give two different lists one cache key.
    const double a_next = std::nextafter(a, 1.0);
    const double big = 1e300;
    const ds::Spot base{ds::SpotMode::Remove, {{0.25, 0.75}}, 0.02, 50, 100, Point{0.15, 0.2}};
    // Copies base, applies one change and wraps the result in a one-element list, so every entry
    // built this way differs from {base} in at most one field.
    auto with = [&](auto change) {
        ds::Spot s = base;
        change(s);
        return std::vector<ds::Spot>{s};
    };
    // The entries pair up near misses: neighbouring doubles, swapped coordinates, reordered
    // points, a zero offset against none, and tiny sizes (1e-300, denorm_min) that must not
    // collapse into 0.
    const std::vector<std::vector<ds::Spot>> lists = {
        {},
        {base},
        {base, base},
        with([](ds::Spot&) {}) /* same as {base}: skipped below */,
        with([&](ds::Spot& s) { s.size = std::nextafter(0.02, 1.0); }),
        with([&](ds::Spot& s) { s.feather = std::nextafter(50.0, 0.0); }),
        with([&](ds::Spot& s) { s.opacity = big; }),
        with([&](ds::Spot& s) { s.opacity = std::nextafter(big, 0.0); }),
        with([&](ds::Spot& s) { s.source_offset = Point{a, 0.2}; }),
        with([&](ds::Spot& s) { s.source_offset = Point{a_next, 0.2}; }),
        with([&](ds::Spot& s) { s.source_offset = Point{0.2, 0.1}; }),
        with([&](ds::Spot& s) { s.source_offset = Point{0, 0}; }),
        with([&](ds::Spot& s) { s.source_offset.reset(); }),
        with([&](ds::Spot& s) { s.mode = ds::SpotMode::Heal; }),
        with([&](ds::Spot& s) { s.mode = ds::SpotMode::Clone; }),
        with([&](ds::Spot& s) { s.mode = ds::SpotMode::Fill; }),
        with([&](ds::Spot& s) { s.points = {}; }),
        with([&](ds::Spot& s) { s.points = {{0.25, 0.75}, {0.3, 0.7}}; }),
        with([&](ds::Spot& s) { s.points = {{0.3, 0.7}, {0.25, 0.75}}; }),
        with([&](ds::Spot& s) { s.points = {{0.75, 0.25}}; }),
        with([&](ds::Spot& s) { s.points = {{std::nextafter(0.25, 0.0), 0.75}}; }),
        with([&](ds::Spot& s) { s.size = 1e-300; }),
        with([&](ds::Spot& s) { s.size = std::numeric_limits<double>::denorm_min(); }),
        with([&](ds::Spot& s) { s.size = 0.0; }),
        with([&](ds::Spot& s) { s.size = std::numeric_limits<double>::quiet_NaN(); }),
        with([&](ds::Spot& s) { s.size = std::numeric_limits<double>::infinity(); }),
    };
    // Equal texts merge in the set, so its size matches the count only if no two lists print
    // alike: 26 entries less the skipped one must leave 25 texts. Comparing texts also lets the
    // NaN entry take part.
    std::set<std::string> texts;
    std::size_t distinct = 0;
    for (std::size_t i = 0; i < lists.size(); ++i) {
        // Tied to the position of the unchanged copy of base, as is the last check. A new entry
        // placed before it would shift both indices.
        if (i == 3) continue;
        ++distinct;
        texts.insert(ds::debug_text(lists[i]));
    }
    EXPECT_EQ(texts.size(), distinct);
    EXPECT_EQ(ds::debug_text(lists[1]), ds::debug_text(lists[3]));
}

TEST(SettingsDebugText, FloatsReadBackExactly) {
    // The last value, one step above 1, needs 17 significant digits (1.0000000000000002) to read
    // back as itself.
    for (double v : {0.1, 1.0 / 3.0, 6500.0, 1e-7, 123456789.123456789, std::nextafter(1.0, 2.0)}) {
        ds::Spot s;
        s.size = v;
        const std::string text = ds::debug_text(s);
        // Skips the six characters of the label; the number then runs up to the comma before
        // feather.
        const auto at = text.find("size: ") + 6;
        EXPECT_EQ(std::stod(text.substr(at, text.find(',', at) - at)), v) << text;
    }
}

}  // namespace
