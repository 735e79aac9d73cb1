// Our DNG writer's files as other programs read them: every storage kind passes exiftool's
// validation; LibRaw reads sizes, CFA phase, levels, illuminants and colour matrices, and the
// samples of the uncompressed and lossless JPEG kinds; darktable's raw loader (rawspeed) reads
// the float, lossy and rendered files with their CFA phase, crop, levels and every sample;
// tifffile reads the integer deflate tiles (rawspeed takes deflate only for floats); dcraw
// reads the levels and the lossy kinds' samples.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <fmt/format.h>

#include "dngwrite_fixture.h"
#include "zorva/raw/dng.h"
#include "zorva/raw/dngwrite.h"

using namespace zorva::raw;
using namespace zorva::raw::dngwrite;
using namespace zorva_raw_test;
using zorva::color::Mat3;
namespace fs = std::filesystem;

namespace {

// A GBRG image with the given active area and a default crop one pixel inside it.
RawImage camera_image(bool floats, Rect area) {
    RawImage img = cfa_image(64, 48, 14, 11);
    if (floats) {
        img.data = half_exact(64 * 48);
        img.black = BlackLevel::uniform(0);
        img.white = {1.0f};
    }
    img.cfa = Cfa::bayer_static("GBRG");
    img.active_area = area;
    img.default_crop = {1, 1, area.width - 2, area.height - 2};
    return img;
}

std::string matrix_text(const Mat3& m) {
    std::string out;
    for (int r = 0; r < 3; ++r) out += fmt::format("{:.4f}\t{:.4f}\t{:.4f}\n", m.at(r, 0), m.at(r, 1), m.at(r, 2));
    return out;
}

std::string illuminant_name(std::uint16_t code) { return code == 17 ? "Illuminant A" : code == 21 ? "D65" : "?"; }

// LibRaw's reading of the file's structure: sizes, CFA phase, black level and colour tags.
void libraw_describes(const fs::path& file, const RawImage& ours) {
    const auto id = run_tool("raw-identify", "-v " + quoted(file));
    ASSERT_TRUE(id.ok) << id.out;
    EXPECT_EQ(match(id.out, R"(Full size:\s+(\d+ x \d+))"), fmt::format("{} x {}", ours.width, ours.height));
    EXPECT_EQ(match(id.out, R"(Image size:\s+(\d+ x \d+))"),
              fmt::format("{} x {}", ours.active_area.width, ours.active_area.height));
    if (ours.cfa)
        EXPECT_EQ(match(id.out, R"(Filter pattern: ([RGB]{4}))"),
                  ours.cfa->shifted(ours.active_area.x, ours.active_area.y).name());
    if (ours.black.values.front() > 0)
        EXPECT_EQ(match(id.out, R"(\nblack: (\d+))"), std::to_string(static_cast<int>(ours.black.values.front())));
    const auto& c = ours.color;
    EXPECT_EQ(match(id.out, R"(DNG Illuminant 1: ([^\n]+))"), illuminant_name(c.calibration_illuminant1));
    EXPECT_EQ(match(id.out, R"(DNG color matrix 1:\n((?:[^\n]+\n){3}))"), matrix_text(*c.color_matrix1));
    if (c.color_matrix2) {
        EXPECT_EQ(match(id.out, R"(DNG Illuminant 2: ([^\n]+))"), illuminant_name(c.calibration_illuminant2));
        EXPECT_EQ(match(id.out, R"(DNG color matrix 2:\n((?:[^\n]+\n){3}))"), matrix_text(*c.color_matrix2));
    }
}

// LibRaw's unprocessed samples of the whole frame.
void libraw_samples(const fs::path& file, const RawImage& ours) {
    const auto un = run_tool("unprocessed_raw", quoted(file));
    ASSERT_TRUE(un.ok) << un.out;
    std::size_t w = 0, h = 0;
    EXPECT_EQ(read_pnm16(fs::path(file.string() + ".pgm"), w, h), std::get<std::vector<std::uint16_t>>(ours.data));
    EXPECT_EQ(w, ours.width);
    EXPECT_EQ(h, ours.height);
}

// dcraw's document-mode samples of the active area (linearisation table applied), and its
// black and white levels.
void dcraw_samples(const fs::path& file, const RawImage& ours) {
    const auto r = run_tool("dcraw", "-v -D -4 " + quoted(file));  // writes a .pgm or .ppm beside it
    ASSERT_TRUE(r.ok) << r.out;
    const Rect& a = ours.active_area;
    const std::size_t spp = ours.samples_per_pixel;
    const auto& all = std::get<std::vector<std::uint16_t>>(ours.data);
    std::vector<std::uint16_t> area;
    for (std::size_t y = a.y; y < a.y + a.height; ++y)
        area.insert(area.end(), all.begin() + static_cast<std::ptrdiff_t>((y * ours.width + a.x) * spp),
                    all.begin() + static_cast<std::ptrdiff_t>((y * ours.width + a.x + a.width) * spp));
    std::size_t w = 0, h = 0;
    EXPECT_EQ(read_pnm16(fs::path(file).replace_extension(spp == 1 ? ".pgm" : ".ppm"), w, h), area);
    EXPECT_EQ(w, a.width);
    EXPECT_EQ(h, a.height);
    if (!ours.cfa) return;
    const auto levels = run_tool("dcraw", "-v -4 -T " + quoted(file));  // a .tiff beside it
    EXPECT_EQ(match(levels.out, R"(darkness (\d+))"), std::to_string(static_cast<int>(ours.black.values.front())));
    EXPECT_EQ(match(levels.out, R"(saturation (\d+))"), std::to_string(static_cast<int>(ours.white.front())));
}

// The colours of rawspeed's 2 x 2 filter word, as a pattern name.
std::string filter_name(std::uint32_t filters) {
    std::string s;
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 2; ++col) s += "RGB"[(filters >> (((row << 1 & 14) | (col & 1)) << 1)) & 3];
    return s;
}

// rawspeed (darktable's raw loader): sizes, crop, CFA phase, levels, white balance, and the
// samples through its sums of every sample and of every sample's bytes.
// Lossy tiles: JPEG decoders may differ by a code here and there, so only the sum is compared,
// to a thousandth.
void rawspeed_reads(const fs::path& file, const RawImage& ours, bool lossy = false) {
    const auto id = run_tool("darktable-rs-identify", quoted(file));
    ASSERT_TRUE(id.ok) << id.out;
    EXPECT_EQ(match(id.out, R"(dimUncropped: (\S+))"), fmt::format("{}x{}", ours.width, ours.height));
    // rawspeed crops to the default crop inside the active area.
    const Rect& c = ours.default_crop;
    const std::size_t x = ours.active_area.x + c.x, y = ours.active_area.y + c.y;
    EXPECT_EQ(match(id.out, R"(dimCropped: (\S+))"), fmt::format("{}x{}", c.width, c.height));
    EXPECT_EQ(match(id.out, R"(cropOffset: (\S+))"), fmt::format("{}x{}", x, y));
    EXPECT_EQ(match(id.out, R"(cpp: (\d+))"), std::to_string(ours.samples_per_pixel));
    EXPECT_EQ(match(id.out, R"(isCFA: (\d))"), ours.cfa ? "1" : "0");
    if (ours.cfa) {
        const auto filters = match(id.out, R"(filters: (\d+))");
        ASSERT_TRUE(filters);
        EXPECT_EQ(filter_name(static_cast<std::uint32_t>(std::stoul(*filters))), ours.cfa->shifted(x, y).name());
        const int black = static_cast<int>(ours.black.values.front());
        EXPECT_EQ(match(id.out, R"(blackLevelSeparate: ([^\n]+))"), fmt::format("{0} {0} {0} {0}", black));
    }
    if (ours.color.as_shot_neutral) {
        const auto& n = *ours.color.as_shot_neutral;
        EXPECT_EQ(match(id.out, R"(wbCoeffs: (\S+ \S+ \S+))"),
                  fmt::format("{:.6f} {:.6f} {:.6f}", n[1] / n[0], 1.0, n[1] / n[2]));
    }
    double sum = 0, bytes = 0;
    std::visit(
        [&](const auto& samples) {
            using S = std::decay_t<decltype(samples[0])>;
            for (const S v : samples) {
                sum += static_cast<double>(v);
                const auto bits = [&] {
                    if constexpr (std::is_same_v<S, float>) return std::bit_cast<std::uint32_t>(v);
                    else return static_cast<std::uint32_t>(v);
                }();
                for (std::size_t k = 0; k < sizeof(S); ++k) bytes += static_cast<double>((bits >> (8 * k)) & 0xFF);
            }
        },
        ours.data);
    const bool floats = std::holds_alternative<std::vector<float>>(ours.data);
    if (!floats) EXPECT_EQ(match(id.out, R"(whitePoint: (\d+))"), std::to_string(static_cast<int>(ours.white.front())));
    const auto their_bytes = match(id.out, R"(Image byte sum: (\S+))");
    const auto their_sum = match(id.out, floats ? R"(Image float sum: (\S+))" : R"(Image uint16_t sum: (\S+))");
    ASSERT_TRUE(their_bytes && their_sum) << id.out;
    if (!lossy) EXPECT_EQ(std::stod(*their_bytes), bytes);
    EXPECT_NEAR(std::stod(*their_sum), sum, (lossy ? 1e-3 : 1e-6) * std::max(1.0, sum));
}

// tifffile's reading of the stored samples, as little-endian 16-bit words.
void tifffile_samples(const fs::path& file, const RawImage& ours) {
    const fs::path out = file.string() + ".u16";
    const auto r = run_tool("python3", "-c \"import sys, tifffile; open(sys.argv[2], 'wb').write("
                                       "tifffile.imread(sys.argv[1]).astype('<u2').tobytes())\" " +
                                           quoted(file) + " " + quoted(out));
    ASSERT_TRUE(r.ok) << r.out;
    const auto b = read_file(out);
    std::vector<std::uint16_t> s(b.size() / 2);
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<std::uint16_t>(b[2 * i] | b[2 * i + 1] << 8);
    EXPECT_EQ(s, std::get<std::vector<std::uint16_t>>(ours.data));
}

void exiftool_validates(const fs::path& file) {
    const auto v = run_tool("exiftool", "-validate -warning -a " + quoted(file));
    ASSERT_TRUE(v.ok) << v.out;
    EXPECT_EQ(match(v.out, R"(Validate\s+: ([^\n]+))"), "OK") << v.out;
}

enum Check : unsigned {
    LibRawMeta = 1, LibRawSamples = 2, DcrawSamples = 4, Rawspeed = 8, Tifffile = 16,
};

}  // namespace

TEST(DngWriteOracle, EveryStorageKindAsOtherProgramsReadIt) {
    TempDir dir;
    const Rect even{2, 2, 60, 44}, odd{1, 2, 60, 44};  // LibRaw 0.20 misplaces odd area margins
    struct Case {
        const char* name;
        RawImage image;
        std::uint32_t kind;
        std::uint32_t tile;  // lossless JPEG: the tile side asked for
        unsigned checks;
    };
    const Case cases[] = {
        {"uncompressed", camera_image(false, even), 2, 32, LibRawMeta | LibRawSamples | DcrawSamples | Rawspeed},
        // LibRaw 0.20's unprocessed_raw misplaces rows of two-component tiles that reach past
        // the frame (here the bottom ones); dcraw and rawspeed read every sample. Tiles that
        // fit the frame LibRaw reads too.
        {"lossless_jpeg", camera_image(false, even), 3, 32, LibRawMeta | DcrawSamples | Rawspeed},
        {"lossless_jpeg_fitting_tiles", camera_image(false, even), 3, 16, LibRawMeta | LibRawSamples | Rawspeed},
        {"deflate", camera_image(false, even), 4, 32, LibRawMeta | Tifffile},
        {"deflate_float32", camera_image(true, even), 4, 32, LibRawMeta | Rawspeed},
        {"deflate_float16", camera_image(true, even), 4, 33, LibRawMeta | Rawspeed},
        {"deflate_float16_odd_area", camera_image(true, odd), 4, 33, Rawspeed},
        {"float_strip", camera_image(true, even), 2, 32, Rawspeed},  // LibRaw 0.20 refuses the file
        {"lossy", camera_image(false, even), 0, 16, LibRawMeta | Rawspeed},
        {"lossy_reduced", camera_image(false, even), 1, 16, LibRawMeta | Rawspeed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DngWriteOptions o;
        o.kind = c.kind;
        o.size = c.kind == 1 ? 40 : c.kind == 3 ? c.tile : 32;
        o.tile = c.tile;
        o.quality = 92;
        const auto bytes = write_dng(c.image, o);
        ASSERT_TRUE(bytes) << bytes.error().message();
        const fs::path file = dir / (std::string(c.name) + ".dng");
        write_file(file, *bytes);
        // What the file holds: the image itself, or for the lossy kinds the decoded tiles.
        const bool lossy = c.kind <= 1;
        RawImage held = c.image;
        if (lossy) {
            auto decoded = dng::decode_as(*bytes, false, RawFormat::Dng);
            ASSERT_TRUE(decoded) << decoded.error().message();
            held = std::move(*decoded);
            EXPECT_EQ(held.width, c.kind == 1 ? 40u : 58u);  // the default crop, reduced to 40 across
            EXPECT_EQ(held.height, c.kind == 1 ? 29u : 42u);
        }
        exiftool_validates(file);
        if (c.checks & LibRawMeta) libraw_describes(file, held);
        if (c.checks & LibRawSamples) libraw_samples(file, held);
        if (c.checks & DcrawSamples) dcraw_samples(file, held);
        if (c.checks & Rawspeed) rawspeed_reads(file, held, lossy);
        if (c.checks & Tifffile) tifffile_samples(file, held);
    }
}

TEST(DngWriteOracle, RenderedDngAsOtherProgramsReadIt) {
    TempDir dir;
    std::vector<float> rgb(64 * 48 * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<float>(i % 700) / 256.0f;  // exact in half
    zorva::meta::Metadata meta;
    meta.make = "Test";
    meta.model = "Render";
    const auto bytes = write_rendered_dng(64, 48, rgb, zorva::color::SRGB, meta, std::nullopt);
    ASSERT_TRUE(bytes) << bytes.error().message();
    const fs::path file = dir / "rendered.dng";
    write_file(file, *bytes);
    exiftool_validates(file);

    RawImage held;
    held.width = 64;
    held.height = 48;
    held.samples_per_pixel = 3;
    held.data = rgb;
    held.active_area = held.default_crop = {0, 0, 64, 48};
    held.black = BlackLevel::uniform(0);
    held.white = {1.0f};
    held.color.color_matrix1 = zorva::color::SRGB.from_xyz();
    held.color.calibration_illuminant1 = 21;
    libraw_describes(file, held);
    rawspeed_reads(file, held);
}
