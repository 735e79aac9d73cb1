/*
 * Decodes JPEG XL files made on the spot by cjxl, or taken from the shared samples, and compares
 * the pixels with what djxl or ImageMagick makes of them. Comparisons are done either in linear
 * light, through to_working(), or in 8-bit sRGB, with tolerances suited to how the file was coded.
 * Made supplies the common source picture, and run_ok() runs the commands that turn it into each
 * test's files, so their order matters. Metadata, animation, size and memory limits, and cut-off
 * files are checked on the decoder's own result.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>

#include "image_oracle.h"
#include "tools.h"
#include "zorva/codecs/decode.h"
#include "zorva/codecs/jxl.h"
#include "zorva/color/matrix.h"

namespace zorva::codecs {
namespace {

using test::Bytes;

using test::shared;

// ASSERT leaves only this helper, not the test that called it. After a failed command the caller
// goes on, and its later checks may fail as a consequence, so the first failure in the log is the
// one to read.
void run_ok(const std::string& cmd) {
    const auto r = test::run(cmd);
    ASSERT_EQ(r.status, 0) << cmd << "\n" << r.output;
}

// A colour PFM (little-endian, bottom row first) as top-first RGB floats.
std::vector<float> read_pfm(const std::filesystem::path& p, std::size_t& w, std::size_t& h) {
    const Bytes b = test::read_file(p);
    // The text header is short, so the first 64 bytes are enough to parse it without turning all
    // the pixel data into a string.
    std::string head(b.begin(), b.begin() + std::min<std::size_t>(b.size(), 64));
    std::istringstream in(head);
    std::string kind;
    double scale = 0;
    in >> kind >> w >> h >> scale;
    // Parsing stops right after the scale, and exactly one whitespace byte separates it from the
    // samples. With the header "PF", "41 29", "-1.0" on three lines, the position is 13 and the
    // data starts at 14.
    const std::size_t at = static_cast<std::size_t>(in.tellg()) + 1;
    std::vector<float> v(w * h * 3);
    for (std::size_t y = 0; y < h; ++y) {
        for (std::size_t i = 0; i < w * 3; ++i) {
            std::uint8_t q[4];
            // A row takes w * 12 bytes, three floats of four bytes each. The last row in the file
            // is the top of the picture: for 41 x 29, y = 0 reads from 28 * 492 = 13776 bytes into
            // the data.
            std::memcpy(q, &b[at + (h - 1 - y) * w * 12 + 4 * i], 4);
            // The sign of the scale gives the byte order, negative for little-endian and positive
            // for big-endian. Its size is not applied to the samples. The copy into a float below
            // expects a little-endian machine.
            if (scale > 0) std::swap(q[0], q[3]), std::swap(q[1], q[2]);  // big-endian
            std::memcpy(&v[y * w * 3 + i], q, 4);
        }
    }
    return v;
}

// The source picture shared by several tests, 41 x 29 with 16-bit samples. The png member holds
// the path of a PPM inside dir, so a Made must stay alive for as long as its files are used.
struct Made {
    test::TempDir dir;
    std::string png;
    // cjxl takes a PPM as sRGB (a PNG from ImageMagick would carry gAMA and cHRM instead).
    Made() {
        const auto p = test::gradient_source(dir, 41, 29, false);
        png = (dir / "source.ppm").string();
        const auto r = test::run("convert " + test::shell_quote(p) + " -depth 16 " + test::shell_quote(png));
        // EXPECT, because ASSERT cannot be used in a constructor. A failed conversion is recorded,
        // and the test body still runs.
        EXPECT_EQ(r.status, 0) << r.output;
    }
};

// Both decoders read the same lossless file, once from integer and once from float samples. Their
// results meet in linear Rec. 2020, which also tests the reading of the colour encoding and not
// just the stored numbers.
TEST(JxlDecode, LosslessMatchesDjxl) {
    test::require_tool("cjxl");
    test::require_tool("djxl");
    Made m;
    struct Case {
        const char* what;
        // Ends in a format prefix that is joined directly to the output path. The prefix outranks
        // the extension, so in the integer case src.png holds PPM data.
        std::string source;  // made from the PNG
        bool floats;
    };
    const std::vector<Case> cases = {
        {"16-bit integer", "-depth 16 ppm:", false},
        {"32-bit float", "-depth 32 -define quantum:format=floating-point -endian LSB pfm:", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto src = m.dir / (c.floats ? "src.pfm" : "src.png");
        const auto jxl = m.dir / "out.jxl";
        // djxl writes floats as PFM and 16-bit images as 16-bit PNG (read back by ImageMagick).
        const auto back = m.dir / (c.floats ? "back.pfm" : "back.png");
        run_ok("convert " + test::shell_quote(m.png) + " " + c.source + test::shell_quote(src));
        run_ok("cjxl -d 0 " + test::shell_quote(src) + " " + test::shell_quote(jxl));
        run_ok("djxl " + test::shell_quote(jxl) + " " + test::shell_quote(back));
        const auto d = decode(test::read_file(jxl), DecodeOptions{});
        ASSERT_TRUE(d) << d.error().message();
        EXPECT_EQ(d->float_samples, c.floats);
        EXPECT_EQ(d->bit_depth, c.floats ? 32 : 16);
        // The known size serves the integer case, whose raw samples carry no header; read_pfm
        // replaces both values in the float case.
        std::size_t w = 41, h = 29;
        std::vector<float> theirs;
        if (c.floats) {
            theirs = read_pfm(back, w, h);
        } else {
            const auto raw = m.dir / "back.rgb";
            run_ok("convert " + test::shell_quote(back) + " -depth 16 -endian LSB rgb:" + test::shell_quote(raw));
            const Bytes b = test::read_file(raw);
            // Low byte first: 0x34 followed by 0x12 is 0x1234 = 4660, or about 0.0711. The shift
            // binds tighter than the or.
            for (std::size_t i = 0; i + 1 < b.size(); i += 2) theirs.push_back((b[i] | b[i + 1] << 8) / 65535.0f);
        }
        // These three checks must stop the test, since the loop below indexes both pictures by w
        // and h.
        ASSERT_EQ(theirs.size(), w * h * 3);
        ASSERT_EQ(w, d->width);
        ASSERT_EQ(h, d->height);
        // cjxl takes both sources as sRGB-encoded, and djxl writes that encoding back.
        const auto working = d->to_working();
        const auto m3 = color::SRGB.to_space(color::REC2020);
        double worst = 0;
        for (std::size_t i = 0; i < w * h; ++i) {
            double lin[3];
            for (int k = 0; k < 3; ++k) {
                const double v = theirs[3 * i + k];
                // The sRGB curve undone: 0.02 lies on the straight part and gives 0.00155, 0.5 on
                // the power part gives about 0.214. Negative float samples take the straight part
                // too, which keeps pow away from a negative base.
                lin[k] = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
            }
            const auto& p = working.pixels()[i];
            // The matrix is stored row by row, and it applies to linear light, so it has to come
            // after the curve is undone.
            const double want[3] = {m3.m[0] * lin[0] + m3.m[1] * lin[1] + m3.m[2] * lin[2],
                                    m3.m[3] * lin[0] + m3.m[4] * lin[1] + m3.m[5] * lin[2],
                                    m3.m[6] * lin[0] + m3.m[7] * lin[1] + m3.m[8] * lin[2]};
            worst = std::max({worst, std::abs(p.r - want[0]), std::abs(p.g - want[1]), std::abs(p.b - want[2])});
        }
        EXPECT_LT(worst, 1e-4);
    }
}

// A distance above zero makes cjxl code the PPM in XYB, so the decoder has to convert back to RGB.
// Rounding may differ between the two decoders, hence a few 8-bit steps on a single sample but a
// small mean.
TEST(JxlDecode, LossyXybMatchesDjxl) {
    test::require_tool("cjxl");
    test::require_tool("djxl");
    Made m;
    const auto jxl = m.dir / "out.jxl";
    const auto back = m.dir / "back.png";
    run_ok("cjxl -d 1 " + test::shell_quote(m.png) + " " + test::shell_quote(jxl));
    run_ok("djxl " + test::shell_quote(jxl) + " " + test::shell_quote(back));
    const auto d = decode(test::read_file(jxl), DecodeOptions{});
    ASSERT_TRUE(d) << d.error().message();
    // The colour is described by the file's encoding, so no profile may be reported for it.
    EXPECT_FALSE(d->icc);
    const auto e = test::diff(test::srgb8_bytes(*d), test::magick_rgba8(m.dir, back.string()));
    EXPECT_LE(e.max, 3) << "mean " << e.mean;
    EXPECT_LE(e.mean, 0.6);
}

// Of an animation only the first frame is the photo; the frames after it must not be
// rendered over it.
TEST(JxlDecode, AnimationGivesItsFirstFrame) {
    test::require_tool("cjxl");
    test::require_tool("convert");
    test::TempDir dir;
    const auto gif = dir / "frames.gif";
    const auto jxl = dir / "frames.jxl";
    // Three flat frames in different colours: had a later one been drawn over the first, the
    // pixels would be green or blue. GIF and distance 0 keep the colours exact, which allows the
    // comparison with 255, 0, 0.
    run_ok("convert -size 16x12 xc:red xc:lime xc:blue -set delay 10 -loop 0 " + test::shell_quote(gif));
    run_ok("cjxl -d 0 " + test::shell_quote(gif) + " " + test::shell_quote(jxl));
    const auto d = decode(test::read_file(jxl), DecodeOptions{});
    ASSERT_TRUE(d) << d.error().message();
    ASSERT_EQ(d->width, 16u);
    ASSERT_EQ(d->height, 12u);
    const auto img = d->to_srgb8();
    for (const auto& p : {img.pixels().front(), img.pixels().back()}) {
        EXPECT_EQ(p.r, 255);
        EXPECT_EQ(p.g, 0);
        EXPECT_EQ(p.b, 0);
    }
}

// Every colour encoding a JPEG XL file can name becomes the same light whether the file is
// stored as it is or XYB-coded, and that light is libjxl's own conversion: djxl renders the
// XYB file in linear Rec. 2020 (1.0 at the file's intensity target), which for PQ and HLG is
// rescaled to the system's 1.0 at 203 cd/m² (HLG shown on a 1,000 cd/m² peak).
TEST(JxlDecode, ColourEncodingsGiveLibjxlsLight) {
    test::require_tool("cjxl");
    test::require_tool("djxl");
    test::require_tool("convert");
    test::TempDir dir;
    // Red rises, green falls and blue stays at a half, so that HLG's luminance-dependent
    // gain sees colours as well as greys.
    constexpr std::size_t W = 64, H = 4;
    const auto ppm = dir / "ramp.ppm";
    {
        std::string b = "P6 " + std::to_string(W) + " " + std::to_string(H) + " 65535\n";
        for (std::size_t y = 0; y < H; ++y) {
            for (std::size_t x = 0; x < W; ++x) {
                // Dividing by W - 1 makes the ramp reach both ends: x = 0 gives red 0, x = 1 gives
                // 1040 with green 64495, and x = 63 gives 65535.
                const unsigned r = unsigned(x * 65535 / (W - 1)), g = 65535 - r, bl = 32768;
                // A PPM with a maximum above 255 stores the high byte first, so 1040 is written as
                // 4, 16. The raw files read back below are little-endian instead.
                for (unsigned v : {r, g, bl}) b += {char(v >> 8), char(v & 255)};
            }
        }
        test::write_file(ppm, Bytes(b.begin(), b.end()));
    }
    struct Case {
        const char* name;      // libjxl's name of the transfer function
        unsigned nits;         // intensity target given to cjxl (0: none)
        double scale;          // our value for 1.0 of libjxl's linear output
    };
    // Linear 1.0 from djxl means the intensity target, so for PQ it is worth 10000 / 203, about
    // 49.26, and for HLG 1000 / 203, about 4.93. Where no target is given the two scales agree.
    const std::vector<Case> cases = {
        {"PeQ", 10000, 10000 / 203.0}, {"HLG", 1000, 1000 / 203.0}, {"SRG", 0, 1},
        {"Lin", 0, 1},                 {"709", 0, 1},               {"g0.45455", 0, 1},
        {"DCI", 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string encoding = std::string("RGB_D65_202_Rel_") + c.name;
        std::string flags = " -x color_space=" + encoding + " ";
        if (c.nits) flags += "--intensity_target=" + std::to_string(c.nits) + " ";
        const auto stored = dir / "stored.jxl", xyb = dir / "xyb.jxl", back = dir / "back.png", raw = dir / "back.rgb";
        // Distance 0 stores the samples in the named encoding; the lossy distance below goes
        // through XYB. Both start from the same ramp and must end as the same light.
        run_ok("cjxl -d 0" + flags + test::shell_quote(ppm) + " " + test::shell_quote(stored));
        run_ok("cjxl -d 0.3" + flags + test::shell_quote(ppm) + " " + test::shell_quote(xyb));
        run_ok("djxl " + test::shell_quote(xyb) + " " + test::shell_quote(back) +
               " --color_space=RGB_D65_202_Rel_Lin --bits_per_sample=16");
        run_ok("convert " + test::shell_quote(back) + " -depth 16 -endian LSB rgb:" + test::shell_quote(raw));
        const Bytes theirs = test::read_file(raw);
        // Six bytes per pixel, 64 * 4 * 6 = 1536 in all. The loop below indexes this buffer
        // without further checks.
        ASSERT_EQ(theirs.size(), W * H * 6);

        const auto a = decode(test::read_file(xyb), DecodeOptions{});
        const auto b = decode(test::read_file(stored), DecodeOptions{});
        ASSERT_TRUE(a) << a.error().message();
        ASSERT_TRUE(b) << b.error().message();
        const auto ours = a->to_working(), whole = b->to_working();
        double worst = 0, differ = 0, total = 0;
        for (std::size_t i = 0; i < W * H; ++i) {
            const auto& p = ours.pixels()[i];
            const auto& q = whole.pixels()[i];
            const float mine[3] = {p.r, p.g, p.b}, kept[3] = {q.r, q.g, q.b};
            for (int k = 0; k < 3; ++k) {
                const unsigned code = theirs[6 * i + 2 * k] | theirs[6 * i + 2 * k + 1] << 8;
                // djxl's 16-bit output is clipped to 0..1: those samples say nothing.
                if (code > 0 && code < 65535) {
                    const double want = code / 65535.0 * c.scale;
                    // A relative error with a floor of 1 % of the scale, so that near-black
                    // samples do not dominate. At scale 1, an error of 0.00004 on 0.001 counts as
                    // 0.0036 and passes, where a plain ratio would give 4 %.
                    worst = std::max(worst, std::abs(mine[k] - want) / (want + 0.01 * c.scale));
                }
                // Summed over every sample, including those djxl clipped, because both sides here
                // are our own unclipped values.
                differ += std::abs(mine[k] - kept[k]);
                total += std::abs(kept[k]);
            }
        }
        // The tight limit fits two decoders reading one file. The looser one below also has to
        // absorb the loss of coding at distance 0.3, and so compares sums rather than the worst
        // sample.
        EXPECT_LT(worst, 0.005) << "XYB against djxl";
        EXPECT_LT(differ / total, 0.02) << "XYB against the file stored as it is";
    }
}

TEST(JxlDecode, ExifAndXmpBoxes) {
    test::require_tool("cjxl");
    test::require_tool("exiftool");
    Made m;
    // cjxl keeps the EXIF and XMP of a JPEG it recompresses in boxes of their own.
    const auto jpg = m.dir / "meta.jpg";
    run_ok("convert " + test::shell_quote(m.png) + " -quality 90 " + test::shell_quote(jpg));
    // The # makes exiftool take 6 as the raw tag value, a quarter turn. It gives the orientation
    // check below something to catch, since an untouched file would pass it anyway.
    run_ok("exiftool -q -overwrite_original -Make=Zorvacam -Orientation#=6 -XMP-dc:Creator='Ada Zorva' " +
           test::shell_quote(jpg));
    const auto jxl = m.dir / "meta.jxl";
    run_ok("cjxl " + test::shell_quote(jpg) + " " + test::shell_quote(jxl));
    // cjxl stores them Brotli-compressed ("brob" boxes), which are read here unpacked.
    const auto d = decode(test::read_file(jxl), DecodeOptions{});
    ASSERT_TRUE(d) << d.error().message();
    ASSERT_TRUE(d->exif);
    ASSERT_TRUE(d->xmp);
    // The block must begin with the TIFF byte-order mark, "II" or "MM", so the four-byte offset
    // that comes first in a JPEG XL Exif box has to be gone. A TIFF header alone takes 8 bytes.
    EXPECT_TRUE(d->exif->size() > 8 && ((*d->exif)[0] == 'I' || (*d->exif)[0] == 'M'));
    EXPECT_NE(std::string(d->exif->begin(), d->exif->end()).find("Zorvacam"), std::string::npos);
    EXPECT_NE(std::string(d->xmp->begin(), d->xmp->end()).find("Ada Zorva"), std::string::npos);
    // The pixels are already turned; the EXIF orientation is not applied again.
    EXPECT_EQ(d->orientation, base::Orientation::Normal);
}

// Each way of refusing a file has its own error, tried on one lossless file.
TEST(JxlDecode, LimitsAndDamage) {
    test::require_tool("cjxl");
    Made m;
    const auto jxl = m.dir / "out.jxl";
    run_ok("cjxl -d 0 " + test::shell_quote(m.png) + " " + test::shell_quote(jxl));
    const Bytes file = test::read_file(jxl);
    // The limit counts pixels and is inclusive: 41 * 29 = 1189 passes, and 1188 is refused with
    // the picture's size in the error.
    EXPECT_TRUE(jxl::decode(file, DecodeOptions{41 * 29, std::nullopt}));
    EXPECT_EQ(jxl::decode(file, DecodeOptions{41 * 29 - 1, std::nullopt}).error(), Error::too_large(41, 29));
    // Five bytes end inside the header, while leaving off the last 40 bytes keeps the header
    // readable and breaks the pixel data, so the two messages tell how far decoding got.
    EXPECT_EQ(jxl::decode(Bytes(file.begin(), file.begin() + 5), DecodeOptions{}).error().message(),
              "malformed Jxl data: truncated JPEG XL header");
    EXPECT_EQ(jxl::decode(Bytes(file.begin(), file.end() - 40), DecodeOptions{}).error().message(),
              "malformed Jxl data: truncated JPEG XL data");
    // Running out of the memory allowance must come back as an ordinary error that names the
    // limit.
    const auto small = jxl::decode_with_memory_limit(file, DecodeOptions{}, 4096);
    ASSERT_FALSE(small);
    EXPECT_EQ(small.error().message(),
              "malformed Jxl data: the decoder needed more than the 4096 bytes of memory it may use");
}

// Compares sample files with the PNG of the same name, read by ImageMagick. They cover
// orientation, grey, alpha, half floats and compressed metadata.
TEST(JxlDecode, RealFiles) {
    test::require_tool("convert");
    test::TempDir dir;
    struct Case {
        const char* name;
        std::uint32_t width, height;
        double mean;
    };
    // Stored 1 and 6; the expected pictures are oriented.
    const std::vector<Case> cases = {
        {"jxl__orientation1", 0, 0, 1.5},      {"jxl__orientation6", 0, 0, 1.5},
        {"jxl__rgb", 0, 0, 1.5},               {"jxl__rgba", 0, 0, 1.5},
        {"jxl__testcard_gray16", 0, 0, 1.5},   {"jxl__testcard_rgb_fp16", 0, 0, 1.5},
        {"jxl__chicken16", 0, 0, 1.5},          {"jxl__rgb_lossless_noprof", 0, 0, 1.5},
        {"jxl__compressed_exif", 0, 0, 1.5},   {"jxl__compressed_xmp", 0, 0, 1.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = test::read_file(shared(std::string("kimageformats/") + c.name + ".jxl"));
        // Reports an absent or empty sample here, before it could show up as a decoding error.
        ASSERT_FALSE(bytes.empty());
        const auto d = decode(bytes, DecodeOptions{});
        ASSERT_TRUE(d) << d.error().message();
        const auto theirs = test::magick_rgba8(dir, shared(std::string("kimageformats/") + c.name + ".png"));
        auto ours = test::srgb8_bytes(*d);
        const auto e = test::diff(ours, theirs, true);
        // Only the mean is held to a limit; the largest difference is printed to help when it
        // fails.
        EXPECT_LE(e.mean, c.mean) << "max " << e.max;
    }
}

}  // namespace
}  // namespace zorva::codecs
