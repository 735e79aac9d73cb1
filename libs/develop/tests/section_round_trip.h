/*
 * Provides sample values for each section record and a typed test suite that writes them and reads
 * them back. typical() supplies hand-made values, samples() adds copies with extreme floats, and
 * the tests pass both through every writer and through the three readers behind expect_reads_as.
 * The suite is type-parameterised: a test unit includes this header and instantiates
 * SectionRoundTrip with its own list of records. A record in such a list needs a typical()
 * specialisation here, and it must not return an empty list, because one test takes the last
 * value.
 */
#pragma once
// Every section record, written and read back through every input, in every form. The
// records are spread over two test units (section_round_trip_*_test.cpp), which compile in
// parallel.

#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>
#include <nlohmann/json.hpp>

#include "section_test_support.h"

namespace {

using namespace section_test;
using zorva::geom::Point;
using zorva::geom::Rect;
using zorva::geom::homography::Homography;

constexpr double BIG = std::numeric_limits<double>::max();

// Hand-made values of each record with lists, optionals and enumerations away from their
// defaults; the test adds copies with every float pushed to an extreme.
template <class T>
std::vector<T> typical();

template <>
inline std::vector<ds::Profile> typical() {
    // The last id needs escaping in several ways: quotes, a backslash, a line break and a control
    // character, beside a letter outside ASCII.
    return {{}, {"bn.mono", 50.0, true}, {"lut:Cine \"warm\" é\\\n\x01", 0.5, false}};
}
template <>
inline std::vector<ds::WhiteBalance> typical() {
    return {{},
            {ds::WbMode::Custom, 4000.0, 5.0, ds::WbScale::Kelvin},
            {ds::WbMode::Fluorescent, 60000.0, -150.0, ds::WbScale::Legacy}};
}
template <>
inline std::vector<ds::Light> typical() {
    return {{}, {1.25, -100.0, 33.0, -0.0, 100.0, -7.5}};
}
template <>
inline std::vector<ds::Hdr> typical() {
    return {{}, {true, 4.0, 20.0, -30.0, 1.0, 2.0, 3.0, -4.0}};
}
template <>
inline std::vector<ds::ToneCurve> typical() {
    ds::ToneCurve c;
    c.highlights = 10;
    c.split_mid = 60;
    c.master = {{0, 0}, {0.5, 0.6}, {1, 1}};
    // Not in order of x, so a reader or writer that sorted points would fail.
    c.red = {{0.8, 0.7}, {0.1, 0.2}};
    c.blue = {{0.25, 0.25}};
    c.refine_saturation = 0;
    ds::ToneCurve many;
    // A long list running from (0, 0) to (1, 1): the last index gives 299/299, exactly 1.
    for (int i = 0; i < 300; ++i) many.green.push_back({i / 299.0, std::sqrt(i / 299.0)});
    return {{}, c, many};
}
template <>
inline std::vector<ds::ColorAdj> typical() {
    return {{}, {150.0, -100.0}};
}
template <>
inline std::vector<ds::Hsl> typical() {
    return {{}, {10.0, -20.0, 30.0}};
}
template <>
inline std::vector<ds::Mixer> typical() {
    ds::Mixer m;
    m.red = {0, -20, 0};
    m.orange = {5, 0, 0};
    m.magenta = {1, 2, 3};
    return {{}, m};
}
template <>
inline std::vector<ds::BwMix> typical() {
    return {{}, {10, 20, 30, 40, -50, -60, -70, 100}};
}
template <>
inline std::vector<ds::PointColor> typical() {
    return {{}, {0.6, 0.12, 359.5, 30, -40, 50, -100, 0, 100, 25, 75}};
}
template <>
inline std::vector<ds::Wheel> typical() {
    return {{}, {400.0, 40.0, -20.0}};
}
template <>
inline std::vector<ds::ColorGrading> typical() {
    return {{}, {{120, 40, 0}, {30, 10, 5}, {240, 60, -5}, {0, 0, -20}, 0.0, 100.0}};
}
template <>
inline std::vector<ds::Calibration> typical() {
    return {{}, {10, -150, 25, 3, -3, 7, -7}};
}
template <>
inline std::vector<ds::Effects> typical() {
    return {{}, {150.0, -20.0, 35.0}};
}
template <>
inline std::vector<ds::Grain> typical() {
    return {{}, {20.0, 40.0, 60.0, 3}, {100.0, 0.0, 100.0, 4294967295u}};
}
template <>
inline std::vector<ds::Vignette> typical() {
    return {{},
            {-30.0, 20.0, -100.0, 80.0, 50.0, ds::VignetteStyle::ColorPriority},
            {60.0, 50.0, 100.0, 0.0, 0.0, ds::VignetteStyle::PaintOverlay}};
}
template <>
inline std::vector<ds::Detail> typical() {
    return {{}, {40, 1.5, 30, 10, 20, 60, 5, 25, 40, 70}};
}
template <>
inline std::vector<ds::Optics> typical() {
    ds::Optics o;
    o.remove_ca = true;
    o.lens_profile = true;
    o.profile_distortion = 350;
    o.defringe_purple_hue_lo = 80;
    o.defringe_purple_hue_hi = 20;
    o.vignetting_midpoint = -20;
    o.ca_blue = -12.5;
    return {{}, o};
}

ds::EmbeddedWarp sample_warp() {
    ds::EmbeddedWarp w;
    // No two coefficients are equal, so swapped planes or indices show up. Plane 1, index 2 gives
    // 0.001 * 12 - 0.01 = 0.002, and the first values are negative.
    for (std::size_t p = 0; p < 3; ++p)
        for (std::size_t i = 0; i < 6; ++i) w.planes[p][i] = 0.001 * static_cast<double>(p * 10 + i) - 0.01;
    w.center = {0.51, 0.49};
    w.radius = 0.7071;
    return w;
}
ds::EmbeddedWarpStage sample_stage(bool reciprocal) {
    ds::EmbeddedWarpStage s;
    for (std::size_t p = 0; p < 3; ++p)
        for (std::size_t i = 0; i < 19; ++i) s.planes[p][i] = 1e-4 * static_cast<double>(p + i);
    // Replaces a value the loop has just written, so it has to come after the loop. This puts a
    // large whole number among the small fractions.
    s.planes[1][ds::EmbeddedWarpStage::R_MAX] = 1000000.0;
    s.center = {0.5, 0.5};
    s.radius = 0.6;
    s.reciprocal = reciprocal;
    return s;
}
ds::EmbeddedVignette sample_vignette() { return {{0.1, -0.2, 0.03, -0.004, 5e-4}, {0.5, 0.52}, 0.75}; }

template <>
inline std::vector<ds::EmbeddedWarp> typical() {
    return {sample_warp()};
}
template <>
inline std::vector<ds::EmbeddedWarpStage> typical() {
    return {sample_stage(false), sample_stage(true)};
}
template <>
inline std::vector<ds::EmbeddedVignette> typical() {
    return {sample_vignette()};
}
template <>
inline std::vector<ds::EmbeddedLens> typical() {
    ds::EmbeddedLens only_vignette;
    only_vignette.vignette = sample_vignette();
    // The gap between two filled stages has to survive as a null; dropping it would shift the last
    // stage.
    ds::EmbeddedLens full{sample_warp(), sample_vignette(), {sample_stage(false), std::nullopt, sample_stage(true)}};
    ds::EmbeddedLens middle_stage;
    middle_stage.stages[1] = sample_stage(false);
    return {{}, only_vignette, full, middle_stage};
}
template <>
inline std::vector<ds::Geometry> typical() {
    ds::Geometry g;
    g.upright = ds::Upright::Full;
    g.upright_transform = Homography{{1.01, 0.02, -0.003, 0.0, 0.98, 0.01, 1e-4, -2e-4, 1.0}};
    g.vertical = 20;
    g.scale = 50;
    g.offset_x = -0.5;
    g.constrain_crop = true;
    ds::Geometry guided;
    guided.upright = ds::Upright::Guided;
    // Each guide is a pair of points; the last runs from (0.5, 0.1) to (0.51, 0.9).
    for (int i = 0; i < 6; ++i) guided.guides.push_back({{0.1 * i, 0.1}, {0.1 * i + 0.01, 0.9}});
    return {{}, g, guided};
}
template <>
inline std::vector<ds::Crop> typical() {
    return {{},
            {{{0.1, 0.2, 0.9, 0.8}, -3.5}, ds::AspectRatio{16, 9}, true, false},
            {{{0, 0, 1, 1}, 45.0}, ds::AspectRatio{4294967295u, 0}, false, true}};
}
template <>
inline std::vector<ds::Spot> typical() {
    return {{},
            {ds::SpotMode::Clone, {{0.5, 0.5}}, 0.02, 50.0, 100.0, Point{0.1, 0.0}},
            {ds::SpotMode::Fill, {{0.1, 0.2}, {0.15, 0.22}, {0.2, 0.25}}, 0.25, 0.0, 35.0, std::nullopt},
            {ds::SpotMode::Heal, {}, 0.001, 100.0, 0.0, Point{-0.2, 0.3}}};
}
template <>
inline std::vector<ds::RedEye> typical() {
    return {{{0.4, 0.3}, 0.02, 0.015, 50.0, 50.0, false, std::nullopt},
            {{0.6, 0.35}, 0.5, 0.0001, 150.0, 0.0, true, Point{-0.35, -0.35}},
            {{0.0, 1.0}, 0.01, 0.01, 0.0, 100.0, false, Point{1.0, -1.0}}};
}
template <>
inline std::vector<ds::LensBlur> typical() {
    return {{}, {true, 40.0, -3.0, 0.5}};
}
template <>
inline std::vector<ds::Enhance> typical() {
    // The optional switch appears absent, false and true, which must stay three different states.
    return {{}, {30.0, std::nullopt, true, false}, {0.0, false, false, true}, {130.0, true, true, true}};
}

// All finite: JSON has no number for NaN or infinity, and NaN would also break the equality
// checks. 0.1 has no exact binary form, so enough digits must be written to get the same double
// back.
const double EXTREMES[] = {BIG,   -BIG,  std::numeric_limits<double>::denorm_min(),
                           -0.0,  1e16,  1e15,
                           1e-6,  1e-5,  0.1,
                           -1.5e-7, 123456789.123456789, std::numeric_limits<double>::min()};

// Returns the typical values first, then twelve altered copies of each: two typical values give 2
// + 2 * 12 = 26 samples.
template <class T>
std::vector<T> samples() {
    std::vector<T> out = typical<T>();
    // Taken before the loop, because out grows inside it; testing out.size() instead would never
    // end.
    const std::size_t n = out.size();
    for (std::size_t i = 0; i < n; ++i) {
        for (double x : EXTREMES) {
            // A copy, since push_back may move the vector's storage and leave a reference
            // dangling.
            T v = out[i];
            fill_floats(v, x);
            out.push_back(v);
        }
    }
    return out;
}

// The bytes the buffered file writer puts into a file.
template <class T>
std::string file_bytes(const T& v) {
    std::FILE* f = std::tmpfile();
    EXPECT_NE(f, nullptr);
    // ASSERT cannot be used in a function that returns a value, so the failure is recorded above
    // and the function leaves by hand.
    if (f == nullptr) return {};
    {
        // The sink writes to the descriptor under f, past the stdio buffer. It is flushed and gone
        // before the file is read.
        zj::FdSink sink(fileno(f));
        EXPECT_FALSE(zj::write_to_file(sink, v));
        EXPECT_FALSE(sink.flush());
    }
    // The descriptor and f share one file offset, which stands at the end after writing.
    std::rewind(f);
    std::string out;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) out.append(buffer, n);
    std::fclose(f);
    return out;
}

template <class T>
class SectionRoundTrip : public ::testing::Test {};
TYPED_TEST_SUITE_P(SectionRoundTrip);

// The ASSERTs guard the dereferences below. They leave just this helper, so the calling test goes
// on after a failure.
template <class T>
void expect_reads_as(std::string_view text, const T& expected) {
    auto three = read_three_ways<T>(text);
    ASSERT_TRUE(three.text) << text << ": " << three.text.error().message();
    ASSERT_TRUE(three.value) << text << ": " << three.value.error().message();
    ASSERT_TRUE(three.content) << text << ": " << three.content.error().message();
    EXPECT_EQ(*three.text, expected) << text;
    EXPECT_EQ(*three.value, expected) << text;
    EXPECT_EQ(*three.content, expected) << text;
}

TYPED_TEST_P(SectionRoundTrip, WrittenAndReadBackEqual) {
    using T = TypeParam;
    for (const T& v : samples<T>()) {
        const std::string text = zj::to_text(v);
        // Cut short because a curve of 300 points makes a very long text.
        SCOPED_TRACE(text.substr(0, 300));
        // Fails first if a sample holds NaN, which would make every later comparison fail for no
        // clear reason.
        EXPECT_EQ(v, v);
        expect_reads_as(text, v);
        // The JSON value form (keys sorted) reads back the same, and so does its text.
        const nlohmann::json value = zj::to_value(v);
        EXPECT_EQ(zj::from_value<T>(value).value(), v);
        EXPECT_EQ(zj::from_text<T>(zj::value_text(value)).value(), v);
        EXPECT_EQ(zj::from_text<T>(zj::to_pretty_text(v)).value(), v);
        // The file writer and the hashing writer see exactly the compact text.
        EXPECT_EQ(file_bytes(v), text);
        // The hash is defined by the compact text, so a change in how that text is written changes
        // the hashes too.
        EXPECT_EQ(zj::fnv_hash(v), fnv1a(text));
    }
}

TYPED_TEST_P(SectionRoundTrip, PositionalArrayForm) {
    using T = TypeParam;
    for (const T& v : samples<T>()) {
        nlohmann::json array = positional(v);
        const std::string text = zj::value_text(array);
        SCOPED_TRACE(text.substr(0, 300));
        expect_reads_as(text, v);

        // One element more than the record has fields is refused by every input.
        const std::size_t n = array.size();
        // Even a null is refused as a surplus element. n was taken before this, so the messages
        // below can name both lengths: for Hsl, "invalid length 4, expected 3 elements in
        // sequence".
        array.push_back(nullptr);
        const std::string long_text = zj::value_text(array);
        auto three = read_three_ways<T>(long_text);
        ASSERT_FALSE(three.text);
        ASSERT_FALSE(three.value);
        ASSERT_FALSE(three.content);
        EXPECT_EQ(strip_position(three.text.error().message()), "trailing characters");
        EXPECT_EQ(three.value.error().message(),
                  "invalid length " + std::to_string(n + 1) + ", expected fewer elements in array");
        EXPECT_EQ(three.content.error().message(), "invalid length " + std::to_string(n + 1) + ", expected " +
                                                     std::to_string(n) + " elements in sequence");
    }
}

TYPED_TEST_P(SectionRoundTrip, KeysThatNameNoFieldAreSkipped) {
    using T = TypeParam;
    const T v = typical<T>().back();
    nlohmann::json value = zj::to_value(v);
    // Nested on purpose: the reader has to skip the whole value, not just its first token. Sorted
    // by key, "Unknown" comes before the lower-case field names and "zz" after them, so skipping
    // is tried at both ends of the object.
    value["Unknown"] = nlohmann::json::parse(R"({"a":[1,{"b":null}],"c":"d"})");
    value["zz"] = nlohmann::json::array({nlohmann::json::array()});
    expect_reads_as(zj::value_text(value), v);
}

// A new TYPED_TEST_P has to be added to this list as well.
REGISTER_TYPED_TEST_SUITE_P(SectionRoundTrip, WrittenAndReadBackEqual, PositionalArrayForm,
                            KeysThatNameNoFieldAreSkipped);

}  // namespace
