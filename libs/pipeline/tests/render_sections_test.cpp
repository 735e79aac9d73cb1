// Whole renders of flat 64 × 48 patches and grey ramps, at the defaults or with one develop
// section moved off them, against values worked out here by plain arithmetic: the default tone
// curves, white balance, vibrance and saturation, black and white, colour grading and
// calibration. Grain is checked by the properties its seeded pattern keeps rather than by its
// noise.
//
// The expectations use only published constants (the Rec. 2020 and sRGB primaries, the Kim et
// al. locus, the Bradford and OkLab matrices) and the sections' formulas, in double precision.
// On a display-referred source at default light the tone curve is the identity below 0.95
// (t = Y^(1/2.2), v = t^2.2), so a patch reaches the output as its colour operations leave it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "settings_handle.h"
#include "zorva/pipeline/render.h"
#include "zorva/pipeline/source.h"

namespace ds = zorva::develop::settings;
using namespace zorva::pipeline;
using zorva::raster::Rgb;
using zorva::raster::RgbImage;

namespace {

using V3 = std::array<double, 3>;
using M3 = std::array<V3, 3>;
constexpr double PI = std::numbers::pi;

V3 times(const M3& m, const V3& v) {
    V3 r{};
    for (int i = 0; i < 3; ++i) r[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
    return r;
}

M3 mul(const M3& a, const M3& b) {
    M3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
    return r;
}

M3 inverse(const M3& m) {
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    M3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const int a = (j + 1) % 3, b = (j + 2) % 3, c = (i + 1) % 3, d = (i + 2) % 3;
            r[i][j] = (m[a][c] * m[b][d] - m[a][d] * m[b][c]) / det;
        }
    return r;
}

V3 xyz_of(double x, double y) { return {x / y, 1.0, (1 - x - y) / y}; }

// Linear RGB to XYZ of primaries (x, y) pairs and a white, white at Y = 1.
M3 to_xyz(const std::array<std::array<double, 2>, 3>& p, const std::array<double, 2>& white) {
    M3 cols{};
    for (int j = 0; j < 3; ++j) {
        const V3 c = xyz_of(p[j][0], p[j][1]);
        for (int i = 0; i < 3; ++i) cols[i][j] = c[i];
    }
    const V3 s = times(inverse(cols), xyz_of(white[0], white[1]));
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) cols[i][j] *= s[j];
    return cols;
}

constexpr std::array<double, 2> D65{0.3127, 0.3290};
const M3 REC2020 = to_xyz({{{0.708, 0.292}, {0.170, 0.797}, {0.131, 0.046}}}, D65);
const M3 SRGB = to_xyz({{{0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}}}, D65);
const M3 REC2020_TO_SRGB = mul(inverse(SRGB), REC2020);
const M3 SRGB_TO_REC2020 = inverse(REC2020_TO_SRGB);

double lum(const V3& c) { return 0.2627 * c[0] + 0.678 * c[1] + 0.0593 * c[2]; }
double srgb_encode(double v) { return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055; }
double srgb_decode(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }
double sstep(double e0, double e1, double x) {
    const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}
double wrap(double a) { return a - 2 * PI * std::floor((a + PI) / (2 * PI)); }

// OkLab of linear Rec. 2020 through Ottosson's published M1 and M2.
const M3 OK_M1{{{0.8189330101, 0.3618667424, -0.1288597137},
                {0.0329845436, 0.9293118715, 0.0361456387},
                {0.0482003018, 0.2643662691, 0.6338517070}}};
const M3 OK_M2{{{0.2104542553, 0.7936177850, -0.0040720468},
                {1.9779984951, -2.4285922050, 0.4505937099},
                {0.0259040371, 0.7827717662, -0.8086757660}}};
const M3 OK_M2_INV{{{1, 0.3963377774, 0.2158037573}, {1, -0.1055613458, -0.0638541728}, {1, -0.0894841775, -1.2914855480}}};
const M3 RGB_TO_LMS = mul(OK_M1, REC2020);

V3 oklab(const V3& rgb) {
    V3 lms = times(RGB_TO_LMS, rgb);
    for (double& v : lms) v = std::cbrt(v);
    return times(OK_M2, lms);
}

V3 rgb_of_oklab(const V3& lab) {
    V3 lms = times(OK_M2_INV, lab);
    for (double& v : lms) v = v * v * v;
    return times(inverse(RGB_TO_LMS), lms);
}

double hue(const V3& lab) { return std::atan2(lab[2], lab[1]); }
double chroma(const V3& lab) { return std::hypot(lab[1], lab[2]); }
V3 with_chroma(const V3& lab, double c) {
    const double h = hue(lab);
    return {lab[0], c * std::cos(h), c * std::sin(h)};
}

// The OkLCh hue of the fully saturated sRGB colour of an HSV hue in degrees.
double hue_of_srgb_hue(double deg) {
    const double x = std::fmod(deg, 360.0) / 60.0, f = 1 - std::fabs(std::fmod(x, 2.0) - 1);
    const int sector = static_cast<int>(x);
    const V3 enc = sector == 0 ? V3{1, f, 0}
                 : sector == 1 ? V3{f, 1, 0}
                 : sector == 2 ? V3{0, 1, f}
                 : sector == 3 ? V3{0, f, 1}
                 : sector == 4 ? V3{f, 0, 1}
                               : V3{1, 0, f};
    return hue(oklab(times(SRGB_TO_REC2020, {srgb_decode(enc[0]), srgb_decode(enc[1]), srgb_decode(enc[2])})));
}

// The white of a temperature and tint: the Kim et al. cubic locus (1667..25000 K) in CIE 1960
// uv, moved tint/3000 along the normal taken between the points one mired either side.
std::array<double, 2> locus_uv(double t) {
    const double x = t <= 4000 ? -266123900 / (t * t * t) - 234358.9 / (t * t) + 877.6956 / t + 0.17991
                               : -3025846900 / (t * t * t) + 2107037.9 / (t * t) + 222.6347 / t + 0.24039;
    const double y = t <= 2222   ? -1.1063814 * x * x * x - 1.3481102 * x * x + 2.18555832 * x - 0.20219683
                     : t <= 4000 ? -0.9549476 * x * x * x - 1.37418593 * x * x + 2.09137015 * x - 0.16748867
                                 : 3.081758 * x * x * x - 5.8733867 * x * x + 3.75112997 * x - 0.37001483;
    const double d = -2 * x + 12 * y + 3;
    return {4 * x / d, 6 * y / d};
}

std::array<double, 2> white_of(double t, double tint) {
    const double m = 1e6 / t;
    const auto warm = locus_uv(1e6 / (m + 1)), cool = locus_uv(1e6 / (m - 1));
    const double du = cool[0] - warm[0], dv = cool[1] - warm[1], len = std::hypot(du, dv);
    double nu = -dv / len, nv = du / len;
    if (nv < 0) nu = -nu, nv = -nv;
    const auto p = locus_uv(t);
    const double u = p[0] + tint / 3000 * nu, v = p[1] + tint / 3000 * nv, e = 2 * u - 8 * v + 4;
    return {3 * u / e, 2 * v / e};
}

// Rec. 2020 colours seen under `from` as seen under `to`, by Bradford cone ratios.
M3 adapt(const std::array<double, 2>& from, const std::array<double, 2>& to) {
    const M3 b{{{0.8951, 0.2664, -0.1614}, {-0.7502, 1.7135, 0.0367}, {0.0389, -0.0685, 1.0296}}};
    const V3 s = times(b, xyz_of(from[0], from[1])), d = times(b, xyz_of(to[0], to[1]));
    const M3 ratio{{{d[0] / s[0], 0, 0}, {0, d[1] / s[1], 0}, {0, 0, d[2] / s[2]}}};
    return mul(inverse(REC2020), mul(inverse(b), mul(ratio, mul(b, REC2020))));
}

// The working-space re-balance from an as-shot white to a chosen one, scaled so that white keeps
// luminance 1.
M3 rebalance(const std::array<double, 2>& as_shot, const std::array<double, 2>& chosen) {
    M3 m = mul(adapt(chosen, D65), inverse(adapt(as_shot, D65)));
    const double k = 1 / (0.2627 * (m[0][0] + m[0][1] + m[0][2]) + 0.678 * (m[1][0] + m[1][1] + m[1][2]) +
                          0.0593 * (m[2][0] + m[2][1] + m[2][2]));
    for (auto& row : m)
        for (double& v : row) v *= k;
    return m;
}

// What a legacy-scale (t, n) means on a source balanced for (at, an): the white that (t, n) is
// to 6500 K, tint 0, taken by Bradford cone ratios from the as-shot white.
std::array<double, 2> bradford_white(double t, double n, double at, double an) {
    const M3 b{{{0.8951, 0.2664, -0.1614}, {-0.7502, 1.7135, 0.0367}, {0.0389, -0.0685, 1.0296}}};
    const auto cone = [&](const std::array<double, 2>& w) { return times(b, xyz_of(w[0], w[1])); };
    const V3 w = cone(white_of(t, n)), r = cone(white_of(6500, 0)), s = cone(white_of(at, an));
    const V3 xyz = times(inverse(b), {w[0] * s[0] / r[0], w[1] * s[1] / r[1], w[2] * s[2] / r[2]});
    const double sum = xyz[0] + xyz[1] + xyz[2];
    return {xyz[0] / sum, xyz[1] / sum};
}

V3 row_sums(const M3& m) {
    return {m[0][0] + m[0][1] + m[0][2], m[1][0] + m[1][1] + m[1][2], m[2][0] + m[2][1] + m[2][2]};
}

// The scene-referred tone curve of a raw at default light, at luminance y: x = g·y,
// v = x(1 + x/Lw²)/(1 + x) with the white level Lw = 0.18·2^2.9 and g = 1 + 0.18/Lw.
double raw_tone(double y) {
    const double lw = 0.18 * std::exp2(2.9), x = (1 + 0.18 / lw) * y;
    return std::min(x * (1 + x / (lw * lw)) / (1 + x), 1.0);
}

// A colour through the tone curve on its luminance: d = c·o/y.
V3 toned(const V3& c, double (*curve)(double)) {
    const double y = lum(c), k = curve(y) / y;
    return {c[0] * k, c[1] * k, c[2] * k};
}

using zorva_test::handle;

RenderRequest request(OutputKind kind, std::uint64_t w = 64, std::uint64_t h = 48) {
    RenderRequest r;
    r.width = w;
    r.height = h;
    r.kind = kind;
    return r;
}

RgbImage patch(const V3& c) {
    return RgbImage::filled(64, 48, Rgb{static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2])});
}

// The linear sRGB floats of a deep render, interleaved.
std::vector<float> deep_floats(const RgbImage& src, const SourceInfo& info, const ds::DevelopSettings& d,
                               std::uint64_t w = 64, std::uint64_t h = 48) {
    const Rendered r = render(src, info, handle(d), request(OutputKind::DeepFloat, w, h));
    const auto& s = std::get<output::SampleBuffer<float>>(r.deep->samples);
    return {s.begin(), s.end()};
}

struct SectionCase {
    const char* name;
    bool raw;
    V3 colour;  // the patch, linear Rec. 2020
    void (*set)(ds::DevelopSettings&);
    V3 (*want)(const V3& colour);  // the output in linear Rec. 2020, worked out by hand
};

// DeepFloat holds linear sRGB: the f32 working through cube roots and the tone table's
// interpolation leaves under 2e-6, so 2e-5 is tight and still safe. The display byte is the
// hand value encoded and rounded: within 0.55 of 255 × the exact encoding (0.05 for the
// 4,097-entry sRGB table's interpolation).
void expect_section(const SectionCase& c) {
    SCOPED_TRACE(c.name);
    const V3 want = times(REC2020_TO_SRGB, c.want(c.colour));
    for (double v : want) ASSERT_TRUE(v > 0.002 && v < 0.95) << "the hand value must stay inside sRGB: " << v;
    SourceInfo info;
    info.raw = c.raw;
    ds::DevelopSettings d;
    c.set(d);
    const RgbImage src = patch(c.colour);
    const std::vector<float> deep = deep_floats(src, info, d);
    ASSERT_EQ(deep.size(), 64u * 48u * 3u);
    for (std::size_t i = 0; i < deep.size(); ++i) ASSERT_NEAR(deep[i], want[i % 3], 2e-5) << "sample " << i;
    const Rendered shown = render(src, info, handle(d), request(OutputKind::Rgba8));
    const auto px = shown.image.at(32, 24);
    const std::array<int, 3> bytes{px.r, px.g, px.b};
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(bytes[k], 255 * srgb_encode(want[k]), 0.55) << "channel " << k;
}

// The display-referred curve at default light: the identity, then a shoulder from 0.95 that
// reaches 1 at 1.05: v = 0.95 + n − n²/0.2 with n = min(v − 0.95, 0.1).
double display_tone(double y) {
    if (y <= 0.95) return y;
    const double n = std::min(y - 0.95, 0.1);
    return 0.95 + n - n * n / 0.2;
}

// The default develop of a grey ramp, 0.002 to 2.9 in steps of a sixth of a stop, column by
// column: grey bytes of the hand-worked curve for a display-referred source and for a raw.
TEST(RenderSections, GreyRampsFollowTheHandWorkedToneCurves) {
    struct Case {
        const char* name;
        bool raw;
        double (*curve)(double);
    };
    const Case cases[] = {{"display_referred", false, display_tone}, {"raw", true, raw_tone}};
    const auto ramp = RgbImage::from_fn(64, 8, [](std::size_t x, std::size_t) {
        const float v = 0.002f * std::exp2(static_cast<float>(x) / 6.0f);
        return Rgb{v, v, v};
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SourceInfo info;
        info.raw = c.raw;
        const Rendered r = render(ramp, info, handle({}), request(OutputKind::Rgba8, 64, 8));
        for (std::size_t x = 0; x < 64; ++x) {
            const double y = 0.002f * std::exp2(static_cast<float>(x) / 6.0f);
            const double want = 255 * srgb_encode(std::min(c.curve(y), 1.0));
            const auto px = r.image.at(x, 4);
            EXPECT_NEAR(px.g, want, 0.55) << x;
            EXPECT_EQ(px.r, px.g) << x;
            EXPECT_EQ(px.b, px.g) << x;
        }
    }
}

// The re-balance is from the as-shot white (6500 K, tint 0 when the photo records none) to the
// chosen one, used as given on a display-referred source and from the preset table on a raw.
// A grey keeps its luminance, so the tone curve leaves it (display) or gives it raw_tone(0.18),
// spread by the re-balance's row sums.
TEST(RenderSections, WhiteBalanceGivesTheHandWorkedRebalance) {
    const SectionCase cases[] = {
        {"cooler_light_warms_a_grey", false, {0.18, 0.18, 0.18},
         [](ds::DevelopSettings& d) {
             d.wb.mode = ds::WbMode::Custom;
             d.wb.temp = 8000;
         },
         [](const V3& c) { return times(rebalance(white_of(6500, 0), white_of(8000, 0)), c); }},
        {"warmer_light_cools_a_colour", false, {0.30, 0.20, 0.10},
         [](ds::DevelopSettings& d) {
             d.wb.mode = ds::WbMode::Custom;
             d.wb.temp = 4500;
         },
         [](const V3& c) { return times(rebalance(white_of(6500, 0), white_of(4500, 0)), c); }},
        {"green_tint_turns_magenta", false, {0.18, 0.18, 0.18},
         [](ds::DevelopSettings& d) {
             d.wb.mode = ds::WbMode::Custom;
             d.wb.tint = 40;
         },
         [](const V3& c) { return times(rebalance(white_of(6500, 0), white_of(6500, 40)), c); }},
        // A JPEG's preset mode keeps the document's own temperature, not 2850 K.
        {"preset_on_a_display_source_uses_the_document", false, {0.18, 0.18, 0.18},
         [](ds::DevelopSettings& d) {
             d.wb.mode = ds::WbMode::Tungsten;
             d.wb.temp = 5000;
             d.wb.scale = ds::WbScale::Kelvin;
         },
         [](const V3& c) { return times(rebalance(white_of(6500, 0), white_of(5000, 0)), c); }},
        {"tungsten_preset_on_a_raw", true, {0.18, 0.18, 0.18},
         [](ds::DevelopSettings& d) {
             d.wb.mode = ds::WbMode::Tungsten;
             d.wb.scale = ds::WbScale::Kelvin;
         },
         [](const V3&) {
             const V3 m = row_sums(rebalance(white_of(6500, 0), white_of(2850, 0)));
             const double o = raw_tone(0.18);
             return V3{m[0] * o, m[1] * o, m[2] * o};
         }},
    };
    for (const SectionCase& c : cases) expect_section(c);

    // A fitted-look raw balanced for 5000 K, tint 5, with an older document's 5500 K, tint 10.
    SourceInfo fitted;
    fitted.raw = true;
    fitted.fitted_look = true;
    fitted.as_shot_temp = 5000;
    fitted.as_shot_tint = 5;
    ds::DevelopSettings d;
    d.wb.mode = ds::WbMode::Custom;
    d.wb.temp = 5500;
    d.wb.tint = 10;
    const V3 m = row_sums(rebalance(white_of(5000, 5), bradford_white(5500, 10, 5000, 5)));
    const double o = raw_tone(0.18);
    const V3 want = times(REC2020_TO_SRGB, {m[0] * o, m[1] * o, m[2] * o});
    const std::vector<float> deep = deep_floats(patch({0.18, 0.18, 0.18}), fitted, d);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(deep[k], want[k], 2e-5) << "legacy document, channel " << k;
}

// Vibrance and saturation scale OkLab chroma and keep lightness and hue: saturation by
// 1 + s/100; vibrance by 1 + 1.2·v/100·low²·skin with low = 1 − C/0.22 and, for positive
// vibrance, skin = 1 − 0.6·e^(−(Δh/0.35)²) around the OkLCh hue of sRGB hue 25°.
V3 vibrance(const V3& colour, double v) {
    const V3 lab = oklab(colour);
    const double c = chroma(lab), low = 1 - std::clamp(c / 0.22, 0.0, 1.0);
    const double q = wrap(hue(lab) - hue_of_srgb_hue(25)) / 0.35;
    const double skin = v > 0 ? 1 - 0.6 * std::exp(-q * q) : 1.0;
    return rgb_of_oklab(with_chroma(lab, c * std::max(1 + v * low * low * skin * 1.2, 0.0)));
}

TEST(RenderSections, VibranceAndSaturationGiveTheHandWorkedChroma) {
    const SectionCase cases[] = {
        {"saturation_half_again", false, {0.30, 0.15, 0.08},
         [](ds::DevelopSettings& d) { d.color.saturation = 50; },
         [](const V3& c) {
             const V3 lab = oklab(c);
             return rgb_of_oklab(with_chroma(lab, 1.5 * chroma(lab)));
         }},
        {"saturation_down_to_grey", false, {0.30, 0.15, 0.08},
         [](ds::DevelopSettings& d) { d.color.saturation = -100; },
         [](const V3& c) { return rgb_of_oklab({oklab(c)[0], 0, 0}); }},
        // On a raw the colour operations act on the tone-mapped colour.
        {"saturation_after_a_raw_tone_curve", true, {0.30, 0.15, 0.08},
         [](ds::DevelopSettings& d) { d.color.saturation = 50; },
         [](const V3& c) {
             const V3 lab = oklab(toned(c, raw_tone));
             return rgb_of_oklab(with_chroma(lab, 1.5 * chroma(lab)));
         }},
        {"vibrance_up_on_a_muted_blue", false, {0.10, 0.14, 0.22},
         [](ds::DevelopSettings& d) { d.color.vibrance = 60; }, [](const V3& c) { return vibrance(c, 0.6); }},
        {"vibrance_up_spares_skin", false, {0.40, 0.22, 0.14},
         [](ds::DevelopSettings& d) { d.color.vibrance = 60; }, [](const V3& c) { return vibrance(c, 0.6); }},
        {"vibrance_then_saturation", false, {0.10, 0.14, 0.22},
         [](ds::DevelopSettings& d) {
             d.color.vibrance = 60;
             d.color.saturation = -30;
         },
         [](const V3& c) {
             const V3 lab = oklab(vibrance(c, 0.6));
             return rgb_of_oklab(with_chroma(lab, 0.7 * chroma(lab)));
         }},
        {"vibrance_down", false, {0.10, 0.14, 0.22},
         [](ds::DevelopSettings& d) { d.color.vibrance = -50; }, [](const V3& c) { return vibrance(c, -0.5); }},
    };
    for (const SectionCase& c : cases) expect_section(c);
}

// Black and white: OkLab lightness moves by mix·min(C/0.2, 1)·0.25 and chroma goes, where mix
// blends the two bands around the hue by s = ½ − ½·cos(π·t), t the hue's place between the
// band centres (the OkLCh hues of sRGB hues 0° and 30° for red and orange).
V3 black_and_white(const V3& colour, double red, double orange) {
    const V3 lab = oklab(colour);
    const double h0 = hue_of_srgb_hue(0), h1 = hue_of_srgb_hue(30);
    const double t = (hue(lab) - h0) / (h1 - h0), s = 0.5 - 0.5 * std::cos(t * PI);
    const double mix = (1 - s) * red + s * orange;
    return rgb_of_oklab({std::max(lab[0] + mix * std::min(chroma(lab) / 0.2, 1.0) * 0.25, 0.0), 0, 0});
}

TEST(RenderSections, BlackAndWhiteGivesTheHandWorkedGreys) {
    // Between the red and orange centres (checked below), so both bands count.
    const V3 orange_red = times(SRGB_TO_REC2020, {0.40, 0.08, 0.02});
    const double t = (hue(oklab(orange_red)) - hue_of_srgb_hue(0)) / (hue_of_srgb_hue(30) - hue_of_srgb_hue(0));
    ASSERT_TRUE(t > 0.2 && t < 0.8) << t;
    const SectionCase cases[] = {
        {"default_mix_keeps_lightness", false, orange_red,
         [](ds::DevelopSettings& d) { d.treatment = ds::Treatment::Bw; },
         [](const V3& c) { return black_and_white(c, 0, 0); }},
        {"red_up_orange_down", false, orange_red,
         [](ds::DevelopSettings& d) {
             d.treatment = ds::Treatment::Bw;
             d.bw_mix().red = 60;
             d.bw_mix().orange = -40;
         },
         [](const V3& c) { return black_and_white(c, 0.6, -0.4); }},
        {"mono_profile_with_a_mix", false, orange_red,
         [](ds::DevelopSettings& d) {
             d.profile.id = "bn.mono";
             d.profile.amount = 0;  // the look's contrast off; its black and white stays
             d.bw_mix().orange = 80;
         },
         [](const V3& c) { return black_and_white(c, 0, 0.8); }},
        // A grey has no chroma for the mix to act on.
        {"grey_stays", false, {0.18, 0.18, 0.18},
         [](ds::DevelopSettings& d) {
             d.treatment = ds::Treatment::Bw;
             d.bw_mix().red = 100;
         },
         [](const V3& c) { return rgb_of_oklab({oklab(c)[0], 0, 0}); }},
    };
    for (const SectionCase& c : cases) expect_section(c);
}

// Grading adds each wheel's (cos h, sin h)·sat/100·0.09 to OkLab a and b and lum/100·0.12 to L,
// times its weight at the pixel's lightness: with balance β and blending ε, m = 0.5 − 0.25β and
// w = 0.15 + 0.5ε; shadows 1 − sstep(m − w, m + w/4, L), highlights sstep(m − w/4, m + w, L),
// midtones what is left, global 1. h is the OkLCh hue of the wheel's sRGB hue.
struct Wheels {
    V3 shadows, midtones, highlights, global;  // hue°, sat, lum
    double blending = 50, balance = 0;
};

V3 graded(const V3& colour, const Wheels& g) {
    const V3 lab = oklab(colour);
    const double m = 0.5 - 0.25 * g.balance / 100, w = 0.15 + 0.5 * g.blending / 100;
    const double ws = 1 - sstep(m - w, m + 0.25 * w, lab[0]), wh = sstep(m - 0.25 * w, m + w, lab[0]);
    const double weights[] = {ws, std::max(1 - ws - wh, 0.0), wh, 1.0};
    const V3* wheels[] = {&g.shadows, &g.midtones, &g.highlights, &g.global};
    V3 out = lab;
    for (int i = 0; i < 4; ++i) {
        const V3& wheel = *wheels[i];
        const double h = hue_of_srgb_hue(wheel[0]), s = wheel[1] / 100 * 0.09;
        out[1] += std::cos(h) * s * weights[i];
        out[2] += std::sin(h) * s * weights[i];
        out[0] += wheel[2] / 100 * 0.12 * weights[i];
    }
    return rgb_of_oklab(out);
}

TEST(RenderSections, ColourGradingGivesTheHandWorkedShift) {
    const SectionCase cases[] = {
        // L ≈ 0.37: mostly shadow weight.
        {"blue_shadows_on_a_dark_grey", false, {0.05, 0.05, 0.05},
         [](ds::DevelopSettings& d) { d.grading().shadows = {240, 80, 0}; },
         [](const V3& c) { return graded(c, {.shadows = {240, 80, 0}}); }},
        // L ≈ 0.56: between shadows and highlights, so all three tonal wheels share it.
        {"three_wheels_on_a_mid_grey", false, {0.18, 0.18, 0.18},
         [](ds::DevelopSettings& d) {
             d.grading().shadows = {200, 60, 0};
             d.grading().midtones = {30, 50, -20};
             d.grading().highlights = {60, 40, 10};
         },
         [](const V3& c) { return graded(c, {.shadows = {200, 60, 0}, .midtones = {30, 50, -20}, .highlights = {60, 40, 10}}); }},
        {"balance_and_blending_move_the_split", false, {0.18, 0.18, 0.18},
         [](ds::DevelopSettings& d) {
             d.grading().highlights = {60, 40, 10};
             d.grading().balance = -60;
             d.grading().blending = 20;
         },
         [](const V3& c) { return graded(c, {.highlights = {60, 40, 10}, .blending = 20, .balance = -60}); }},
        // On a raw, grading weighs the lightness after the tone curve.
        {"shadows_after_a_raw_tone_curve", true, {0.05, 0.05, 0.05},
         [](ds::DevelopSettings& d) { d.grading().shadows = {240, 80, 0}; },
         [](const V3& c) { return graded(toned(c, raw_tone), {.shadows = {240, 80, 0}}); }},
        {"global_wheel_on_a_colour", false, {0.30, 0.20, 0.10},
         [](ds::DevelopSettings& d) { d.grading().global = {300, 30, 20}; },
         [](const V3& c) { return graded(c, {.global = {300, 30, 20}}); }},
    };
    for (const SectionCase& c : cases) expect_section(c);
}

// Calibration, in scene light before the tone curve. A primary's hue h and saturation s turn
// its unit vector in OkLab by h/100·0.5 rad and scale its chroma by 1 + 0.6·s/100; the moved
// primaries are the columns of P, scaled by P⁻¹·(1, 1, 1) so that white stays. The shadows tint
// t multiplies green by 2^(−0.8·t/100·(1 − sstep(−4, 1, log2(Y/0.18)))) and restores Y.
V3 calibrated(const V3& colour, const std::array<double, 6>& shifts) {
    M3 p{};
    for (int j = 0; j < 3; ++j) {
        V3 unit{};
        unit[j] = 1;
        const V3 lab = oklab(unit);
        const double h = hue(lab) + shifts[2 * j] / 100 * 0.5, c = chroma(lab) * (1 + 0.6 * shifts[2 * j + 1] / 100);
        const V3 moved = rgb_of_oklab({lab[0], c * std::cos(h), c * std::sin(h)});
        for (int i = 0; i < 3; ++i) p[i][j] = moved[i];
    }
    const V3 s = times(inverse(p), {1, 1, 1});
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) p[i][j] *= s[j];
    V3 out = times(p, colour);
    for (double& v : out) v = std::max(v, 0.0);
    return out;
}

V3 shadow_tinted(const V3& c, double tint) {
    const double y = lum(c), w = 1 - sstep(-4, 1, std::log2(y / 0.18));
    V3 out{c[0], c[1] * std::exp2(-0.8 * tint / 100 * w), c[2]};
    const double k = y / lum(out);
    for (double& v : out) v *= k;
    return out;
}

TEST(RenderSections, CalibrationGivesTheHandWorkedPrimariesAndTint) {
    const SectionCase cases[] = {
        {"red_primary_turned_and_muted", false, {0.30, 0.15, 0.08},
         [](ds::DevelopSettings& d) {
             d.calibration().red_hue = 50;
             d.calibration().red_sat = -30;
         },
         [](const V3& c) { return calibrated(c, {50, -30, 0, 0, 0, 0}); }},
        {"all_primaries", false, {0.20, 0.25, 0.22},
         [](ds::DevelopSettings& d) {
             d.calibration().red_hue = -20;
             d.calibration().green_hue = 30;
             d.calibration().green_sat = 40;
             d.calibration().blue_hue = 15;
             d.calibration().blue_sat = -50;
         },
         [](const V3& c) { return calibrated(c, {-20, 0, 30, 40, 15, -50}); }},
        {"a_grey_stays_under_any_primaries", false, {0.18, 0.18, 0.18},
         [](ds::DevelopSettings& d) {
             d.calibration().red_hue = 80;
             d.calibration().blue_sat = 90;
         },
         [](const V3& c) { return c; }},
        // log2(0.05/0.18) = −1.85: weight 0.70.
        {"shadow_tint_magenta_on_a_dark_grey", false, {0.05, 0.05, 0.05},
         [](ds::DevelopSettings& d) { d.calibration().shadows_tint = 100; },
         [](const V3& c) { return shadow_tinted(c, 100); }},
        {"shadow_tint_green_on_a_colour", false, {0.06, 0.04, 0.03},
         [](ds::DevelopSettings& d) { d.calibration().shadows_tint = -60; },
         [](const V3& c) { return shadow_tinted(c, -60); }},
        // On a raw both act in scene light, before the tone curve takes the new luminance.
        {"primaries_before_a_raw_tone_curve", true, {0.30, 0.15, 0.08},
         [](ds::DevelopSettings& d) {
             d.calibration().red_hue = 50;
             d.calibration().red_sat = -30;
         },
         [](const V3& c) { return toned(calibrated(c, {50, -30, 0, 0, 0, 0}), raw_tone); }},
        {"shadow_tint_before_a_raw_tone_curve", true, {0.05, 0.05, 0.05},
         [](ds::DevelopSettings& d) { d.calibration().shadows_tint = 100; },
         [](const V3& c) { return toned(shadow_tinted(c, 100), raw_tone); }},
        {"switched_off_with_its_section", false, {0.30, 0.15, 0.08},
         [](ds::DevelopSettings& d) {
             d.calibration().red_hue = 50;
             d.calibration().shadows_tint = 100;
             d.disabled_sections() = {"calibration"};
         },
         [](const V3& c) { return c; }},
    };
    for (const SectionCase& c : cases) expect_section(c);
}

// Grain adds one offset to all three encoded channels: value noise g, in −1..1 per octave, as
// grain_amt·g·(0.35 + 2.6·L·(1 − L)) with grain_amt = 0.13·amount/100 and L the encoded
// luminance; g weighs its octaves 1 − r/2 and 0.7·r for roughness r, so it stays within
// 1 − r/2 + 0.7·r. On a flat grey the offset is the re-encoded output less the grey's encoding;
// f32 samples carry it to about 1e-6, hence the 1e-5 below. Positions are f32 too: at a few
// hundred cells across they move by ~1e-5 of a cell, so one place seen in two renders agrees
// to 2e-4 of an offset of up to 0.15.
double grain_reach(double amount, double roughness, double grey) {
    const double l = srgb_encode(grey), r = roughness / 100;
    return 0.13 * amount / 100 * (1 - 0.5 * r + 0.7 * r) * (0.35 + 2.6 * l * (1 - l));
}

std::vector<double> grain_offsets(double grey, const ds::DevelopSettings& d, const RenderRequest& req) {
    const auto g = static_cast<float>(grey);
    const Rendered r = render(RgbImage::filled(64, 48, Rgb{g, g, g}), SourceInfo{}, handle(d), req);
    const auto& deep = std::get<output::SampleBuffer<float>>(r.deep->samples);
    EXPECT_EQ(deep.size(), 3 * r.deep->width * r.deep->height);
    std::vector<double> out;
    for (std::size_t i = 0; i < deep.size(); i += 3) {
        const double o = srgb_encode(deep[i + 1]) - srgb_encode(grey);
        EXPECT_NEAR(srgb_encode(deep[i]) - srgb_encode(grey), o, 1e-5) << "pixel " << i / 3;
        EXPECT_NEAR(srgb_encode(deep[i + 2]) - srgb_encode(grey), o, 1e-5) << "pixel " << i / 3;
        out.push_back(o);
    }
    return out;
}

ds::Grain grain(double amount, double size, double roughness, std::uint32_t seed = 7) {
    ds::Grain g;
    g.amount = amount;
    g.size = size;
    g.roughness = roughness;
    g.seed = seed;
    return g;
}

std::vector<double> grain_offsets(double grey, const ds::Grain& g, std::uint64_t w = 64, std::uint64_t h = 48,
                                  std::vector<std::string> disabled = {}) {
    ds::DevelopSettings d;
    d.grain() = g;
    d.disabled_sections() = std::move(disabled);
    return grain_offsets(grey, d, request(OutputKind::DeepFloat, w, h));
}

// Each offset within the reach of its settings, most of the reach used, and no drift: the mean
// of N offsets within 4 standard errors of 0 (a cell is 0.6 pixels here, so pixels hardly share
// corners), which a noise of 0..1 in place of −1..1 would miss by far.
TEST(RenderSections, GrainStaysWithinItsReachAndKeepsTheMean) {
    struct Case {
        const char* name;
        double grey, amount, roughness;
    };
    const Case cases[] = {
        {"mid_grey_one_octave", 0.18, 100, 0},
        {"mid_grey_both_octaves", 0.18, 100, 50},
        {"mid_grey_rough", 0.18, 100, 100},
        {"dark_grey_half_amount", 0.03, 50, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> o = grain_offsets(c.grey, grain(c.amount, 25, c.roughness));
        const double reach = grain_reach(c.amount, c.roughness, c.grey);
        double peak = 0, sum = 0, sum2 = 0;
        for (double v : o) {
            peak = std::max(peak, std::fabs(v));
            sum += v;
            sum2 += v * v;
        }
        const double n = static_cast<double>(o.size()), mean = sum / n;
        const double spread = std::sqrt(sum2 / n - mean * mean);
        EXPECT_LE(peak, reach + 1e-5);
        EXPECT_GT(peak, 0.5 * reach);
        EXPECT_LE(std::fabs(mean), 4 * spread / std::sqrt(n)) << "mean " << mean << ", spread " << spread;
    }
}

TEST(RenderSections, GrainIsSeededAndScalesByItsFormula) {
    const std::vector<double> base = grain_offsets(0.18, grain(100, 25, 50));
    EXPECT_EQ(grain_offsets(0.18, grain(100, 25, 50)), base) << "the same settings draw the same grain";
    const std::vector<double> other = grain_offsets(0.18, grain(100, 25, 50, 8));
    double apart = 0;
    for (std::size_t i = 0; i < base.size(); ++i) apart = std::max(apart, std::fabs(other[i] - base[i]));
    EXPECT_GT(apart, 0.05) << "another seed draws another pattern";

    // The amount scales every offset, and so does the tone term 0.35 + 2.6·L·(1 − L).
    const std::vector<double> half = grain_offsets(0.18, grain(50, 25, 50));
    const std::vector<double> dark = grain_offsets(0.03, grain(100, 25, 50));
    const double tone_ratio = grain_reach(100, 50, 0.03) / grain_reach(100, 50, 0.18);
    for (std::size_t i = 0; i < base.size(); ++i) {
        ASSERT_NEAR(half[i], 0.5 * base[i], 1e-5) << "pixel " << i;
        ASSERT_NEAR(dark[i], tone_ratio * base[i], 1e-5) << "pixel " << i;
    }

    // At 64 pixels both sizes ask for a cell under 0.6 pixels ((0.0024·s/100 + 0.0006)·64), so
    // both draw the 0.6-pixel grain.
    EXPECT_EQ(grain_offsets(0.18, grain(100, 100, 50)), base);

    // Above that floor the pattern is tied to the photo: pixel (x, y) of a 256-pixel render and
    // pixel (3x + 1, 3y + 1) of a 768-pixel one sit at the same place (cells 0.77 and 2.3 px).
    const std::vector<double> small = grain_offsets(0.18, grain(100, 100, 50), 256, 192);
    const std::vector<double> large = grain_offsets(0.18, grain(100, 100, 50), 768, 576);
    ASSERT_EQ(small.size(), 256u * 192u);
    ASSERT_EQ(large.size(), 768u * 576u);
    for (std::size_t y = 0; y < 192; y += 5)
        for (std::size_t x = 0; x < 256; x += 3)
            ASSERT_NEAR(large[(3 * y + 1) * 768 + 3 * x + 1], small[y * 256 + x], 2e-4) << x << "," << y;

    // Grain belongs to the effects section.
    for (double v : grain_offsets(0.18, grain(100, 25, 50), 64, 48, {"effects"})) ASSERT_NEAR(v, 0, 1e-6);
}

// The pattern stays with the photo when it is cropped, mirrored or rendered a window at a
// time: every view below shows pixel (x, y) of the whole 256 × 192 render at (x0 + x, y0 + y),
// or mirrored at (255 − x, y), each with the photo's long side at 256 output pixels.
TEST(RenderSections, GrainStaysWithThePhotoThroughCropFlipAndWindow) {
    ds::DevelopSettings d;
    d.grain() = grain(100, 60, 50);
    const std::vector<double> whole = grain_offsets(0.18, d, request(OutputKind::DeepFloat, 256, 192));
    struct Case {
        const char* name;
        void (*set)(ds::DevelopSettings&, RenderRequest&);
        std::size_t width, height, x0, y0;
        bool mirrored;
    };
    const Case cases[] = {
        {"crop", [](ds::DevelopSettings& s, RenderRequest& r) {
             s.crop.geometry.rect = {0.25, 0.25, 0.75, 0.75};
             r.width = 128;
             r.height = 96;
         }, 128, 96, 64, 48, false},
        {"window", [](ds::DevelopSettings&, RenderRequest& r) { r.window = PixelWindow{100, 40, 90, 70}; },
         90, 70, 100, 40, false},
        {"mirrored", [](ds::DevelopSettings& s, RenderRequest&) { s.crop.flip_h = true; }, 256, 192, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ds::DevelopSettings view = d;
        RenderRequest req = request(OutputKind::DeepFloat, 256, 192);
        c.set(view, req);
        const std::vector<double> o = grain_offsets(0.18, view, req);
        ASSERT_EQ(o.size(), c.width * c.height);
        for (std::size_t y = 0; y < c.height; ++y)
            for (std::size_t x = 0; x < c.width; ++x) {
                const std::size_t wx = c.mirrored ? 255 - x : c.x0 + x, wy = c.y0 + y;
                ASSERT_NEAR(o[y * c.width + x], whole[wy * 256 + wx], 2e-4) << x << "," << y;
            }
    }
}

}  // namespace
