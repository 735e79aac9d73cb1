// A whole look recovered from previews rendered with known parts: 24 flat patches on table
// nodes and a grey ramp, rendered through a matrix, a table and a tone curve (each alone and
// all together), as floats and through an 8-bit JPEG. The fitted look's rendering is compared
// with the preview in CIEDE2000 by scikit-image.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "camera_look_fixture.h"
#include "python_ref.h"
#include "shared_tools.h"
#include "zorva/looks/attempt.h"
#include "zorva/looks/chroma.h"
#include "zorva/looks/pairs.h"
#include "zorva/looks/tone_fit.h"

namespace {
namespace known_answer {

namespace cp = zorva::looks;
using zorva::color::Mat3;
using zorva::pipeline::tone::CameraTone;
using zorva::pipeline::tone::ToneMap;
using zorva::raster::Rgb;
using zorva::raster::RgbImage;
using Vec3 = std::array<double, 3>;
using camera_look_fixture::rendered;

// 400 pixels a patch: a fitted table entry leans towards neutral by five samples' worth, which
// this keeps under 5 % at the patch's node.
constexpr std::size_t PATCH = 20;
constexpr std::size_t GRID = 6;  // 24 coloured patches, then 12 greys
// 120 pixels, so the proxy has 14400 in all.
constexpr std::size_t SIDE = PATCH * GRID;

// The curve turns an encoded 0.5 into 0.214 and 0.75 into 0.5225, the two values the patches use.
// The function below is its inverse, with the switch at 0.0031308 because 0.04045 / 12.92 is about
// that.
double srgb_decoded(double e) { return e <= 0.04045 ? e / 12.92 : std::pow((e + 0.055) / 1.055, 2.4); }
double srgb_encoded_d(double v) { return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055; }

// The table has saturation and value nodes at 0, 0.25, 0.5, 0.75 and 1, and hue nodes each 5
// degrees. A patch has to sit exactly on one of them to be compared with a single entry.
struct Node {
    double hue, sat, val;  // degrees; saturation and encoded value on the table's grid
};

// Hues 15 degrees apart; the two saturations and values in turn.
Node patch_node(std::size_t i) {
    // Saturation and value run through four combinations: patch 0 has 0.5 and 0.5, patch 1 has
    // 0.75 and 0.5, patch 2 has 0.5 and 0.75, patch 3 has both at 0.75. The last hue is 345, still
    // below a full turn.
    return {15.0 * static_cast<double>(i), i % 2 ? 0.75 : 0.5, (i / 2) % 2 ? 0.75 : 0.5};
}

Vec3 hsv_to_rgb(double h, double s, double v) {
    // Needs a hue of 0 or more. Patch 1 has hue 15, saturation 0.75 and linear value 0.214: c =
    // 0.1605, x = c / 4 = 0.0401 and m = 0.0535, so the colour is {0.214, 0.094, 0.054}.
    const double c = v * s, hp = h / 60.0, x = c * (1 - std::abs(std::fmod(hp, 2.0) - 1)), m = v - c;
    Vec3 rgb{};
    switch (static_cast<int>(hp) % 6) {
        case 0: rgb = {c, x, 0}; break;
        case 1: rgb = {x, c, 0}; break;
        case 2: rgb = {0, c, x}; break;
        case 3: rgb = {0, x, c}; break;
        case 4: rgb = {x, 0, c}; break;
        default: rgb = {c, 0, x}; break;
    }
    return {rgb[0] + m, rgb[1] + m, rgb[2] + m};
}

// The raw colour (linear Rec. 2020) whose table-space colour sits on the node.
Vec3 node_colour(const Node& n) {
    // The value is decoded first because the table's value axis is sRGB-encoded while colours are
    // linear. Without that step the patch would fall between two value nodes.
    return cp::table_space_matrix().inverse().apply(hsv_to_rgb(n.hue, n.sat, srgb_decoded(n.val)));
}

Mat3 known_matrix() {
    // With luma kept, the matrix cannot trade an overall gain with the tone curve. Otherwise a
    // larger matrix and a curve stretched along x would render alike, and the parts could not be
    // told apart.
    Mat3 m{{1.1, -0.05, -0.04, -0.05, 1.05, 0.01, 0.02, -0.06, 1.06}};
    const double w[3] = {0.2627, 0.678, 0.0593};
    for (int c = 0; c < 3; ++c) {  // each column's luma equals its own weight
        // Column 0 sums to 0.2890 - 0.0339 + 0.0012 = 0.2563, so it is multiplied by 1.025 and its
        // first entry becomes about 1.128.
        double s = 0;
        for (int r = 0; r < 3; ++r) s += w[r] * m.at(r, c);
        for (int r = 0; r < 3; ++r) m.m[static_cast<std::size_t>(r * 3 + c)] *= w[c] / s;
    }
    return m;
}

// Twice and three times round the hue circle: no matrix can take these over from the table.
double table_turn(double hue) { return 8.0 * std::sin(2.0 * (hue + 20.0) * 3.14159265358979 / 180.0); }
// 0.85 ... 1.25 up to saturation 0.5, easing to 1 at full saturation so no colour leaves the gamut.
double table_scale(double hue, double sat) {
    // The ease is 1 at saturation 0.5, 0.5 at 0.75 and 0 at 1. At hue 0 the scale is therefore
    // 1.25, 1.125 and 1.
    const double ease = std::min(1.0, 2.0 * (1.0 - sat));
    return 1.0 + ease * (0.05 + 0.2 * std::cos(3.0 * hue * 3.14159265358979 / 180.0));
}

cp::HsvTable known_table() {
    cp::HsvTable t;
    t.hue_divisions = 72;
    t.sat_divisions = 5;
    t.val_divisions = 5;
    t.srgb_value = true;
    t.data.resize(72 * 5 * 5);
    for (std::size_t a = 0; a < t.data.size(); ++a) {
        // The index is value * 360 + hue * 5 + saturation. Entry 1087 gives s = 2 and h = 1, with
        // value node 3 left out because the same turn and scale hold at each value.
        const std::size_t s = a % 5, h = (a / 5) % 72;
        const double hue = 5.0 * static_cast<double>(h), sat = static_cast<double>(s) / 4.0;
        // Grey entries are neutral because the fit leaves them so; a turn there could never be
        // recovered.
        t.data[a] = s == 0 ? zorva::raw::profile::HsvEntry{0.0f, 1.0f, 1.0f}
                           : zorva::raw::profile::HsvEntry{static_cast<float>(table_turn(hue)),
                                                           static_cast<float>(table_scale(hue, sat)), 1.0f};
    }
    return t;
}

// Filmic: a toe, then a shoulder towards 0.97.
CameraTone known_tone() {
    CameraTone::Knots knots{};
    for (std::size_t k = 0; k < knots.size(); ++k) {
        // The x values run from 0.001 to about 1.01. At x = 0.5 the output is half of 0.97, and
        // the last knot reaches about 0.69, well below the limit that Scene checks for white.
        const double x = 0.001 * std::pow(1.25, static_cast<double>(k)), p = std::pow(x, 1.3);
        knots[k] = {static_cast<float>(x), static_cast<float>(0.97 * p / (p + std::pow(0.5, 1.3)))};
    }
    return *CameraTone::make(knots);
}

// Flat patches with 0.5 % noise on every channel.
RgbImage raw_proxy() {
    // The noise goes into the raw side before any rendering, so a preview carries the same noise
    // through the look and each pixel pair still agrees. The fixed seed repeats the image.
    std::mt19937 rng(176);
    std::normal_distribution<double> noise(0.0, 0.005);
    RgbImage img(SIDE, SIDE, zorva::raster::PixelVec<Rgb>(SIDE * SIDE));
    for (std::size_t p = 0; p < GRID * GRID; ++p) {
        // Used from p = 24 on, where the exponent is 0; p = 35 gives 0.008 * 1.5^11 = 0.69.
        const double grey = 0.008 * std::pow(1.5, static_cast<double>(p) - 24.0);  // 0.008 ... 0.69
        const Vec3 c = p < 24 ? node_colour(patch_node(p)) : Vec3{grey, grey, grey};
        for (std::size_t j = 0; j < PATCH; ++j)
            for (std::size_t i = 0; i < PATCH; ++i) {
                // Patches fill the grid row by row: patch 8 is in column 2 of row 1 and starts at
                // pixel (40, 20).
                auto& px = img((p % GRID) * PATCH + i, (p / GRID) * PATCH + j);
                px = {static_cast<float>(c[0] * (1 + noise(rng))), static_cast<float>(c[1] * (1 + noise(rng))),
                      static_cast<float>(c[2] * (1 + noise(rng)))};
            }
    }
    return img;
}

struct Parts {
    const char* name;
    bool matrix, table, tone;
};
// The names are also keys: the tests look previews up by them, with "-jpeg" added for the
// compressed ones, and build file names from them.
constexpr Parts RENDERINGS[] = {{"matrix", true, false, false},
                                {"table", false, true, false},
                                {"tone", false, false, true},
                                {"all", true, true, true}};

// The raw proxy through a look's model colour and tone map, as the fit models it.
RgbImage preview_of(const RgbImage& raw, const Parts& parts, const cp::HueSat& table) {
    // A part that is switched off is replaced by its neutral form: the identity, no table, or the
    // default tone map instead of the camera one.
    const cp::ColourModel model = cp::fit_pairs_on(parts.matrix ? known_matrix() : Mat3::identity(),
                                                   parts.table ? &table : nullptr);
    return rendered(raw, model, parts.tone ? ToneMap::camera(known_tone(), 0, 0, 0) : ToneMap::make(0, 0, 0));
}

// Through an 8-bit JPEG at quality 95 and back. The values keep the working primaries (the
// table's outer nodes leave sRGB's gamut) and take the sRGB curve.
RgbImage through_jpeg(const RgbImage& img, const zorva_test::TempDir& dir, const std::string& name) {
    // The header is 15 bytes for a 120 by 120 image, and the whole file is 15 + 43200 = 43215
    // bytes.
    std::string ppm = fmt::format("P6\n{} {}\n255\n", img.width(), img.height());
    for (const Rgb& p : img.pixels())
        for (const float c : {p.r, p.g, p.b})
            ppm.push_back(static_cast<char>(std::lround(255.0 * srgb_encoded_d(std::clamp<double>(c, 0.0, 1.0)))));
    const auto in = dir / (name + ".ppm"), jpg = dir / (name + ".jpg"), back = dir / (name + "-back.ppm");
    zorva_test::write_file(in, std::vector<std::uint8_t>(ppm.begin(), ppm.end()));
    const auto enc = zorva_test::run("cjpeg -quality 95 " + zorva_test::shell_quote(in) + " > " + zorva_test::shell_quote(jpg));
    EXPECT_EQ(enc.status, 0) << enc.output;
    const auto dec = zorva_test::run("djpeg -pnm " + zorva_test::shell_quote(jpg) + " > " + zorva_test::shell_quote(back));
    EXPECT_EQ(dec.status, 0) << dec.output;
    const auto bytes = zorva_test::read_file(back);
    // What is left after three bytes a pixel is the header. The size check below relies on djpeg
    // writing a header of the same length, and without it the loop could read past the end.
    const std::size_t header = ppm.size() - img.width() * img.height() * 3;
    RgbImage out(img.width(), img.height(), zorva::raster::PixelVec<Rgb>(img.width() * img.height()));
    if (bytes.size() != ppm.size()) {
        ADD_FAILURE() << "djpeg gave " << bytes.size() << " bytes, not " << ppm.size();
        return out;
    }
    auto at = bytes.begin() + static_cast<std::ptrdiff_t>(header);
    // Samples are decoded to linear light, so the result is on the same footing as the float
    // renderings, apart from rounding and compression. A linear 0.5225, for example, was stored as
    // 191 of 255.
    for (Rgb& p : out.pixels())
        for (float* c : {&p.r, &p.g, &p.b}) *c = static_cast<float>(srgb_decoded(*at++ / 255.0));
    return out;
}

// Members are initialised in the order they are declared, so table has to stay ahead of hue_sat,
// which is built from it.
struct Scene {
    RgbImage raw = raw_proxy();
    cp::HsvTable table = known_table();
    cp::HueSat hue_sat{table};
    zorva_test::TempDir dir;
    std::vector<std::pair<std::string, RgbImage>> previews;  // floats, then through JPEG

    Scene() {
        // A missing tool only marks the test as failed; the constructor goes on, and the failure
        // shows up in whichever test first asks for the scene.
        if (!zorva_test::have_tool("cjpeg") || !zorva_test::have_tool("djpeg"))
            ADD_FAILURE() << "cjpeg / djpeg are missing: run scripts/install-deps (libjpeg-turbo-progs)";
        for (const Parts& parts : RENDERINGS) {
            previews.emplace_back(parts.name, preview_of(raw, parts, hue_sat));
            // The JPEG would clip brighter colours: the renderings stay below white.
            float top = 0;
            // The largest channel of the whole image, greys included.
            for (const Rgb& p : previews.back().second.pixels()) top = std::max({top, p.r, p.g, p.b});
            EXPECT_LT(top, 0.98f) << parts.name;
            // Nor does a coloured patch fall to the fit list's channel floor, where its colour
            // would be lost to the fit.
            float low = 1;
            // The number of a pixel's patch is worked out again from its position, and the greys
            // are left out, as the darkest of them starts at 0.008 anyway.
            for (std::size_t y = 0; y < SIDE; ++y)
                for (std::size_t x = 0; x < SIDE; ++x)
                    if ((y / PATCH) * GRID + x / PATCH < 24) {
                        const Rgb& p = previews.back().second(x, y);
                        low = std::min({low, p.r, p.g, p.b});
                    }
            EXPECT_GT(low, 0.004f) << parts.name;
        }
        // A second loop, so that the four float previews stand before the four JPEG ones.
        // Rendering again gives the same image, since raw and the parts do not change.
        for (const Parts& parts : RENDERINGS) {
            const std::string name = std::string(parts.name) + "-jpeg";
            previews.emplace_back(name, through_jpeg(preview_of(raw, parts, hue_sat), dir, name));
        }
    }
    // The name has to match exactly: any other returns the first preview, without an error.
    const RgbImage& preview(const std::string& name) const {
        for (const auto& [n, img] : previews)
            if (n == name) return img;
        return previews.front().second;
    }
};

// JPEG blocks blur the patches' borders: those previews are fitted away from edges.
std::uint8_t jpeg(const std::string& name) { return name.ends_with("-jpeg") ? 1 : 0; }

// Built at the first call and then shared by the tests, which only read it. Its temporary
// directory lives as long as the scene does.
const Scene& scene() {
    static const Scene s;
    return s;
}

TEST(CameraKnownAnswer, MatrixRecovered) {
    // Through the JPEG's 8 bits the darkest patch channels (about 0.02) move the matrix by up
    // to about 0.011.
    for (const auto& [name, tolerance] : {std::pair{"matrix", 0.01}, std::pair{"matrix-jpeg", 0.012}}) {
        // For a JPEG preview the third argument is 1, which keeps pixels near the blurred patch
        // borders out of the lists.
        const auto lists = cp::collect_pairs(scene().raw, scene().preview(name), jpeg(name), false, 0.05f, 3.0f);
        ASSERT_TRUE(lists) << name;
        const auto m = cp::fit_matrix(lists->fit);
        ASSERT_TRUE(m) << name;
        for (std::size_t k = 0; k < 9; ++k) EXPECT_NEAR(m->m[k], known_matrix().m[k], tolerance) << name << " entry " << k;
    }
}

TEST(CameraKnownAnswer, TableRecoveredAtEachPatchNode) {
    const auto lists = cp::collect_pairs(scene().raw, scene().preview("table"), false, false, 0.05f, 3.0f);
    ASSERT_TRUE(lists);
    const auto t = cp::fit_hue_sat(lists->fit, Mat3::identity());
    ASSERT_TRUE(t);
    for (std::size_t i = 0; i < 24; ++i) {
        const Node n = patch_node(i);
        // Finds the patch's own entry. Patch 1, with hue 15, saturation 0.75 and value 0.5, gives
        // 2 * 360 + 3 * 5 + 3 = 738. Rounding guards against a product such as 2.9999 being cut to
        // 2.
        const auto a = static_cast<std::size_t>(std::lround(n.val * 4)) * 360 +
                       static_cast<std::size_t>(std::lround(n.hue / 5)) * 5 + static_cast<std::size_t>(std::lround(n.sat * 4));
        const double turn = table_turn(n.hue), log_scale = std::log(table_scale(n.hue, n.sat));
        // The 5 % covers the lean towards neutral, and the floor of 0.2 degrees takes over where
        // the turn is small. Patch 0 turns by 8 sin 40° = 5.14, which allows 0.26.
        EXPECT_NEAR(t->data[a][0], turn, std::max(0.05 * std::abs(turn), 0.2)) << "patch " << i << " hue " << n.hue;
        // The scale is compared as a logarithm, because that is the quantity that shrinks by the
        // entry's share.
        EXPECT_NEAR(std::log(t->data[a][1]), log_scale, std::max(0.05 * std::abs(log_scale), 0.005))
            << "patch " << i << " hue " << n.hue;
    }
    for (std::size_t a = 0; a < t->data.size(); a += 5)
        EXPECT_EQ(t->data[a], (zorva::raw::profile::HsvEntry{0.0f, 1.0f, 1.0f})) << "entry " << a;
}

TEST(CameraKnownAnswer, ToneKnotsRecoveredInBothModes) {
    const CameraTone tone0 = known_tone();
    for (const auto& [name, tolerance] :
         {std::pair{"tone", 0.005}, std::pair{"tone-jpeg", 0.01}, std::pair{"all", 0.005}, std::pair{"all-jpeg", 0.01}}) {
        for (const std::uint8_t conditional : {0, 1}) {
            const auto look = cp::fit_attempt(scene().raw, scene().preview(name), std::nullopt,
                                              cp::Attempt{conditional, 0, jpeg(name), 0});
            ASSERT_TRUE(look) << name << " conditional " << int(conditional);
            // A fitted curve chooses its own knot positions, so each knot is held against the
            // known curve at that x and not against the knot of the same number.
            for (const auto& [x, y] : look->tone.knots())
                EXPECT_NEAR(y, tone0.apply(x), tolerance) << name << " conditional " << int(conditional) << " x " << x;
        }
    }
}

// Little-endian, one strip of 32-bit float samples, three a pixel.
void write_float_tiff(const std::filesystem::path& path, const std::vector<float>& samples, std::size_t w, std::size_t h) {
    // The length is given because the literal holds a zero byte, where a plain C string would end.
    std::string out("II*\0", 4);
    auto u16 = [&](unsigned v) { out.push_back(char(v & 255)), out.push_back(char(v >> 8 & 255)); };
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(char(v >> (8 * i) & 255));
    };
    // A directory entry takes 12 bytes, so extra = 8 + 2 + 132 + 4 = 146 and data = 158. These
    // offsets are fixed before anything is written, so a further tag needs entries raised to
    // match.
    const std::uint32_t entries = 11, ifd = 8, extra = ifd + 2 + entries * 12 + 4, data = extra + 12;
    u32(ifd);
    u16(entries);
    auto entry = [&](unsigned tag, unsigned type, std::uint32_t count, std::uint32_t value) {
        // A single 16-bit value fills the first half of the four-byte field and is padded with
        // zeros; anything else is a 32-bit value or an offset.
        u16(tag), u16(type), u32(count), type == 3 && count == 1 ? (u16(value), u16(0)) : u32(value);
    };
    const auto bytes = static_cast<std::uint32_t>(samples.size() * 4);
    // TIFF wants the tags in ascending order.
    entry(256, 4, 1, static_cast<std::uint32_t>(w));
    entry(257, 4, 1, static_cast<std::uint32_t>(h));
    // Three 16-bit numbers take 6 bytes and do not fit in the field, so it holds the offset of the
    // block behind the directory. Tag 339 does the same 6 bytes further on.
    entry(258, 3, 3, extra);
    entry(259, 3, 1, 1);
    entry(262, 3, 1, 2);
    entry(273, 4, 1, data);
    entry(277, 3, 1, 3);
    entry(278, 4, 1, static_cast<std::uint32_t>(h));
    entry(279, 4, 1, bytes);
    entry(284, 3, 1, 1);
    entry(339, 3, 3, extra + 6);
    // Zero says that no other directory follows. The six numbers after it must keep this order,
    // bits first and sample formats second, to match the two offsets.
    u32(0);
    for (int i = 0; i < 3; ++i) u16(32);
    for (int i = 0; i < 3; ++i) u16(3);
    const std::size_t at = out.size();
    out.resize(at + bytes);
    // The floats are copied in the machine's own byte order, which agrees with the header on a
    // little-endian host.
    std::memcpy(out.data() + at, samples.data(), bytes);
    zorva_test::write_file(path, std::vector<std::uint8_t>(out.begin(), out.end()));
}

constexpr std::size_t BORDER = 3;  // JPEG blocks blur this far into a patch
// 14 pixels, so a written image is 84 by 84.
constexpr std::size_t INNER = PATCH - 2 * BORDER;

// The patches' insides, side by side as in the proxy, in XYZ.
void write_xyz(const std::filesystem::path& path, const RgbImage& img) {
    const Mat3 to_xyz = zorva::color::REC2020.to_xyz();
    std::vector<float> samples;
    for (std::size_t y = 0; y < SIDE; ++y)
        for (std::size_t x = 0; x < SIDE; ++x) {
            // Keeps columns and rows 3 to 16 of each patch. Pixels are visited row by row, so the
            // kept ones form a complete smaller image without any gaps.
            if (x % PATCH < BORDER || x % PATCH >= PATCH - BORDER || y % PATCH < BORDER || y % PATCH >= PATCH - BORDER)
                continue;
            const Rgb& p = img(x, y);
            for (const double v : to_xyz.apply(Vec3{p.r, p.g, p.b})) samples.push_back(static_cast<float>(v));
        }
    write_float_tiff(path, samples, INNER * GRID, INNER * GRID);
}

struct DeltaE {
    double mean, p95, max;
};

TEST(CameraKnownAnswer, FittedLookRendersThePreviewInDeltaE) {
    const Scene& s = scene();
    std::string args;
    for (const auto& [name, preview] : s.previews) {
        const auto look = cp::fit_attempt(s.raw, preview, std::nullopt, cp::Attempt{0, 0, jpeg(name), 0});
        ASSERT_TRUE(look) << name << " not accepted";
        // Declared outside the call so that the table outlives the rendering, which is given its
        // address. It stays empty when the fit found no table.
        std::optional<cp::HueSat> table;
        if (look->hue_sat) table.emplace(*look->hue_sat);
        const auto after = rendered(s.raw, cp::fit_pairs_on(look->matrix, table && table->table() ? &*table : nullptr),
                                    ToneMap::camera(look->tone, 0, 0, 0));
        // The rendering without any look, as the yardstick the fit has to beat.
        const auto before = rendered(s.raw, cp::fit_pairs_on(Mat3::identity(), nullptr), ToneMap::make(0, 0, 0));
        for (const auto& [side, img] : {std::pair{"before", &before}, std::pair{"after", &after}, std::pair{"preview", &preview}})
            write_xyz(s.dir / (name + "-" + side + ".tif"), *img);
        // Each argument pairs a label such as all:after with two images, and the figures are
        // looked up by that label later.
        for (const char* side : {"before", "after"})
            args += fmt::format(" {}:{} '{}' '{}'", name, side, (s.dir / (name + "-" + side + ".tif")).string(),
                                (s.dir / (name + "-preview.tif")).string());
    }
    std::string out;
    ASSERT_TRUE(zorva_test::run_python(std::string(ZORVA_TEST_DIR) + "/py/camera_deltae_ref.py", args, out));
    const auto figures = zorva_test::parse_named(out);
    auto get = [&](const std::string& key) {
        const auto it = figures.find(key);
        // A figure that is missing or incomplete becomes huge, so an absent "after" result fails
        // the comparison instead of passing as zero.
        return it == figures.end() || it->second.size() != 3 ? DeltaE{1e9, 1e9, 1e9}
                                                             : DeltaE{it->second[0], it->second[1], it->second[2]};
    };
    std::string table = "preview       before mean  p95   after mean  p95    max\n";
    for (const auto& [name, preview] : s.previews) {
        const DeltaE b = get(name + ":before"), a = get(name + ":after");
        table += fmt::format("{:<12} {:>9.3f} {:>6.3f} {:>9.3f} {:>6.3f} {:>6.3f}\n", name, b.mean, b.p95, a.mean, a.p95, a.max);
        // Holds for each preview, whereas the fixed limits at the end apply only to the float
        // rendering with all three parts.
        EXPECT_LT(a.mean, b.mean) << name;
    }
    // Printed on success too, so the figures can be followed from run to run.
    std::printf("CIEDE2000 against each preview, default rendering before, fitted look after:\n%s", table.c_str());
    const DeltaE all = get("all:after");
    EXPECT_LT(all.mean, 1.0) << table;
    EXPECT_LT(all.p95, 2.5) << table;
    EXPECT_LT(all.max, 2.5) << table;
}

}  // namespace known_answer
}  // namespace
