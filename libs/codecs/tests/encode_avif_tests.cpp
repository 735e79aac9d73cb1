#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "encode_fixtures.h"
#include "python_ref.h"
#include "tools.h"
#include "zorva/codecs/encode_avif.h"
#include "zorva/codecs/icc_write.h"

namespace zorva::codecs::encode {
namespace {

using test::Bytes;

bool has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

// The payload of the first box of `type` anywhere in the file (boxes are looked up by their
// type bytes; the types asked for here occur nowhere else in our files).
std::optional<Bytes> box_payload(const Bytes& f, const std::string& type) {
    for (std::size_t i = 4; i + 4 <= f.size(); ++i) {
        if (std::memcmp(&f[i], type.data(), 4) != 0) continue;
        const std::uint32_t size = (std::uint32_t{f[i - 4]} << 24) | (std::uint32_t{f[i - 3]} << 16) | (std::uint32_t{f[i - 2]} << 8) | f[i - 1];
        if (size < 8 || i - 4 + size > f.size()) continue;
        return Bytes(f.begin() + static_cast<std::ptrdiff_t>(i + 4), f.begin() + static_cast<std::ptrdiff_t>(i - 4 + size));
    }
    return std::nullopt;
}

// Ramps from black to far above diffuse white, plus the values that count as black.
std::vector<float> hdr_ramp(std::uint32_t w, std::uint32_t h) {
    std::vector<float> px(std::size_t{w} * h * 3);
    for (std::size_t i = 0; i < std::size_t{w} * h; ++i) {
        px[3 * i] = static_cast<float>(i % w) / static_cast<float>(w) * 8.0f;
        px[3 * i + 1] = static_cast<float>(i / w) / static_cast<float>(h) * 3.0f;
        px[3 * i + 2] = 0.5f;
    }
    px[0] = std::numeric_limits<float>::quiet_NaN();
    px[1] = -1.0f;
    px[2] = std::numeric_limits<float>::infinity();
    return px;
}

// avifdec (strict) reads both transfers with the colour signalling asked for, the EXIF item
// and nothing else; its 16-bit decode matches numpy's BT.2100 signal of the source floats;
// only PQ carries the light levels.
TEST(EncodeAvifHdr, AvifdecReadsPqAndHlg) {
    test::require_tool("avifdec");
    test::require_tool("exiftool");
    test::TempDir dir;
    const std::uint32_t w = 96, h = 64;
    const std::vector<float> px = hdr_ramp(w, h);
    const auto floats = dir / "src.f32";
    test::write_file(floats, Bytes(reinterpret_cast<const std::uint8_t*>(px.data()),
                                   reinterpret_cast<const std::uint8_t*>(px.data() + px.size())));
    const auto icc = icc::write_named(space::NamedSpace::Rec2020);
    ASSERT_TRUE(icc);
    const Bytes exif = test::exif_block(), xmp = test::creator_xmp();
    EncodeMetadata m;
    m.icc = std::span<const std::uint8_t>(*icc);
    m.exif = std::span<const std::uint8_t>(exif);
    m.xmp = std::span<const std::uint8_t>(xmp);
    struct Case {
        const char* name;
        bool hlg;
        const char* transfer;
    };
    for (const Case c : {Case{"pq", false, "Transfer Char. : 16"}, Case{"hlg", true, "Transfer Char. : 18"}}) {
        SCOPED_TRACE(c.name);
        const auto file = encode_avif_hdr(w, h, px, 100, 8, m, c.hlg);
        ASSERT_TRUE(file) << file.error().message();
        const auto path = dir / (std::string(c.name) + ".avif");
        test::write_file(path, *file);
        const auto info = test::run("avifdec --info " + test::shell_quote(path) + " 2>&1");
        ASSERT_EQ(info.status, 0) << info.output;
        for (const char* want : {"Resolution     : 96x64", "Bit Depth      : 10", "Format         : YUV444", "Alpha          : Absent",
                                 "Range          : Full", "Color Primaries: 9", c.transfer, "Matrix Coeffs. : 9",
                                 "ICC Profile    : Absent", "XMP Metadata   : Absent", "Exif Metadata  : Present"}) {
            EXPECT_TRUE(has(info.output, want)) << want << "\n" << info.output;
        }
        const auto make = test::run("exiftool -s3 -Make " + test::shell_quote(path) + " 2>&1");
        EXPECT_EQ(make.output, "Zorvacam\n");

        const auto png = dir / (std::string(c.name) + ".png");
        const auto dec = test::run("avifdec -d 16 " + test::shell_quote(path) + " " + test::shell_quote(png) + " 2>&1");
        ASSERT_EQ(dec.status, 0) << dec.output;
        std::string out;
        ASSERT_TRUE(zorva_test::run_python(std::string(ZORVA_TEST_DIR) + "/py/avif_hdr_ref.py",
                                           test::shell_quote(floats) + " " + test::shell_quote(png) + " " + c.name, out))
            << out;
        std::istringstream in(out);
        double worst = 1e9, mean = 1e9;
        in >> worst >> mean;
        // quantiser 0 is near-lossless in rav1e, not lossless: a few codes at the steepest ramp
        EXPECT_LT(worst, 8.0) << out;
        EXPECT_LT(mean, 1.5) << out;

        const auto clli = box_payload(*file, "clli");
        EXPECT_EQ(clli.has_value(), !c.hlg);
        if (clli) {
            // MaxCLL: 8 × 203 × (95/96) rounded up; MaxFALL: the mean luminance rounded up
            ASSERT_EQ(clli->size(), 4u);
            EXPECT_EQ((*clli)[0] << 8 | (*clli)[1], 1608);
        }
    }
}

TEST(EncodeAvifHdr, LightLevelsOfBlackAreOne) {
    const std::vector<float> black(4 * 2 * 3, 0.0f);
    const auto file = encode_avif_hdr(4, 2, black, 90, 10, {}, false);
    ASSERT_TRUE(file) << file.error().message();
    EXPECT_EQ(box_payload(*file, "clli"), (Bytes{0, 1, 0, 1}));
    EXPECT_FALSE(box_payload(*file, "Exif").has_value());
}

TEST(EncodeAvifHdr, Refusals) {
    const std::vector<float> px(4 * 4 * 3, 0.5f);
    struct Case {
        const char* name;
        std::uint32_t w, h;
        std::size_t floats;
    };
    for (const Case c : {Case{"zero_width", 0, 4, px.size()}, Case{"zero_height", 4, 0, px.size()},
                         Case{"short", 4, 4, px.size() - 1}, Case{"overflowing", 0xFFFFFFFFu, 0xFFFFFFFFu, px.size()}}) {
        SCOPED_TRACE(c.name);
        const auto r = encode_avif_hdr(c.w, c.h, std::span<const float>(px).first(c.floats), 90, 8, {}, false);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(), "encode error: HDR AVIF: sample buffer too short");
    }
}

}  // namespace
}  // namespace zorva::codecs::encode
