/*
 * Checks JPEG writing from the outside, by encoding small synthetic images and one photo and then
 * taking the files apart again. The chroma argument also picks the back end: 0 goes to the
 * parallel one and 1 to the one that ends in libjpeg, so most tests loop over chroma to hold both
 * to the same behaviour. Metadata is verified at three depths: raw APP segments walked by
 * app_segments, the library's own parse_markers, and exiftool. Picture quality is judged against
 * cjpeg by PSNR and file size, with djpeg, Pillow and the library's own decoder all reading the
 * result.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "encode_fixtures.h"
#include "pixel_oracles.h"
#include "python_ref.h"
#include "tools.h"
#include "zorva/codecs/decode.h"
#include "zorva/codecs/encode_jpeg.h"
#include "zorva/codecs/icc_write.h"
#include "zorva/codecs/jpeg.h"

namespace zorva::codecs::encode {
namespace {

using test::Bytes;
using test::gradient;
using test::text_bytes;

// The APP segments of a file, in order: marker byte and payload.
std::vector<std::pair<std::uint8_t, Bytes>> app_segments(const Bytes& f) {
    std::vector<std::pair<std::uint8_t, Bytes>> out;
    // The walk starts after the two-byte SOI marker and needs four readable bytes, marker and
    // length, for another step.
    for (std::size_t i = 2; i + 4 <= f.size() && f[i] == 0xFF;) {
        const std::uint8_t marker = f[i + 1];
        // The big-endian length counts its own two bytes but not the marker. A stored length of 16
        // therefore means 14 payload bytes, from i + 4 up to i + 18, and the next marker sits at i
        // + 18.
        const std::size_t len = (std::size_t{f[i + 2]} << 8) | f[i + 3];
        // Entropy-coded data follows the SOS segment and has no length fields to step over, so the
        // walk has to end here.
        if (marker == 0xDA) break;
        if (marker >= 0xE0 && marker <= 0xEF) out.push_back({marker, Bytes(f.begin() + i + 4, f.begin() + i + 2 + len)});
        i += 2 + len;
    }
    return out;
}

// An XMP packet of exactly `size` bytes.
Bytes xmp_of_size(std::size_t size) {
    // The padding is a comment, which keeps the packet well-formed at whatever length is asked.
    // Head and tail take 40 and 15 bytes, so size must be at least 55 or the unsigned subtraction
    // below wraps; 65504 gives 65449 letters of padding.
    const std::string head = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><!--";
    const std::string tail = "--></x:xmpmeta>";
    std::string s = head + std::string(size - head.size() - tail.size(), 'x') + tail;
    return text_bytes(s);
}

TEST(EncodeJpeg, LimitsAndMessages) {
    // 1024 bytes, which is more than the 4 x 4 cases need and less than the 1088 of the 16 x 17
    // RGBA case.
    const Bytes px = gradient(16, 16, 4);
    // One RGB row of 65536 pixels. With enough samples present, the side-limit cases cannot fail
    // for a short buffer instead.
    const Bytes wide(std::size_t{65536} * 3, 90);
    const std::vector<std::uint16_t> deep(16 * 16 * 3);
    const std::vector<float> linear(16 * 16 * 3);
    // A segment's 16-bit length includes its own two bytes, which leaves 65533 for the payload.
    // The six-byte Exif header takes that down to 65527.
    const Bytes exif_fits(65527, 1), exif_over(65528, 1);
    // The XMP namespace header is 29 bytes with its terminating NUL, and 65533 - 29 = 65504.
    const Bytes xmp_fits = xmp_of_size(65504), xmp_over = xmp_of_size(65505);
    // An ICC segment spends 14 bytes on its header, leaving 65519 for the profile, and the chunk
    // number and count are one byte each, so 255 chunks is the ceiling.
    const Bytes icc_fits(255 * 65519, 7), icc_over(255 * 65519 + 1, 7);
    const auto image = [&](std::uint32_t w, std::uint32_t h, std::uint8_t ch) {
        return EncodeImage{U8(px), w, h, ch};
    };
    struct Case {
        const char* name;
        EncodeImage image;
        EncodeMetadata meta;
        std::optional<std::string> general;   // chroma 1; none: encodes
        std::optional<std::string> parallel;  // chroma 0
    };
    // For cases in which both back ends must refuse with the same text.
    const auto same = [](const char* text) { return std::pair{std::optional<std::string>(text), std::optional<std::string>(text)}; };
    std::vector<Case> cases;
    const auto add = [&](const char* name, EncodeImage img, EncodeMetadata meta, std::pair<std::optional<std::string>, std::optional<std::string>> want) {
        cases.push_back({name, img, meta, want.first, want.second});
    };
    // Two empty optionals: the case must encode on both back ends.
    const std::pair<std::optional<std::string>, std::optional<std::string>> fine{};
    add("no_channels", image(4, 4, 0), {}, same("unsupported channel count 0"));
    add("five_channels", image(4, 4, 5), {}, same("unsupported channel count 5"));
    add("zero_width", image(0, 4, 3), {}, same("zero dimension"));
    add("zero_height_before_the_side_limit", EncodeImage{U8(wide), 65536, 0, 3}, {}, same("zero dimension"));
    add("short_buffer", image(16, 17, 4), {}, same("sample buffer too short: 1024 < 1088"));
    add("sixteen_bit", EncodeImage{U16(deep), 16, 16, 3}, {}, same("JPEG needs 8-bit samples"));
    add("float", EncodeImage{F32(linear), 16, 16, 3}, {}, same("JPEG needs 8-bit samples"));
    // libjpeg itself stops at 65500.
    add("side_65535", EncodeImage{U8(wide), 65535, 1, 3}, {},
        {std::string("Maximum supported image dimension is 65500 pixels"), std::nullopt});
    // One pixel more than a 16-bit frame dimension can hold. Both back ends give the same message
    // here, unlike at 65535, where chroma 0 still encodes and chroma 1 passes on libjpeg's own
    // refusal.
    add("side_65536", EncodeImage{U8(wide), 65536, 1, 3}, {}, same("JPEG dimensions are limited to 65535"));
    add("exif_65527", image(4, 4, 3), {.exif = exif_fits}, fine);
    add("exif_65528", image(4, 4, 3), {.exif = exif_over}, same("EXIF larger than one APP1 segment (64 KiB)"));
    add("xmp_65504", image(4, 4, 3), {.xmp = xmp_fits}, fine);
    add("xmp_65505", image(4, 4, 3), {.xmp = xmp_over}, same("XMP larger than one APP1 segment (extended XMP not supported)"));
    add("icc_255_chunks", image(4, 4, 3), {.icc = icc_fits}, fine);
    add("icc_one_byte_more", image(4, 4, 3), {.icc = icc_over}, same("ICC profile too large for JPEG"));
    add("dpi_0", image(4, 4, 3), {.dpi = 0}, fine);
    for (const Case& c : cases) {
        for (const std::uint8_t chroma : {0, 1}) {
            SCOPED_TRACE(std::string(c.name) + (chroma == 1 ? " 4:2:2" : " 4:4:4"));
            const auto& want = chroma == 1 ? c.general : c.parallel;
            // Quality stays at 90 throughout, so the outcome depends on the image, the metadata
            // and the back end alone.
            const auto r = encode_jpeg(c.image, 90, chroma, c.meta);
            if (!want) {
                ASSERT_TRUE(r) << r.error().message();
                EXPECT_TRUE(jpeg::header(*r)) << "unreadable";
                continue;
            }
            ASSERT_FALSE(r);
            EXPECT_TRUE(r.error().is<Error::Encode>());
            // The table holds the bare reason; the error type puts "encode error: " in front of
            // it.
            EXPECT_EQ(r.error().message(), "encode error: " + *want);
        }
    }
}

TEST(EncodeJpeg, MetadataSegments) {
    const Bytes px = gradient(16, 16, 3);
    const EncodeImage image{U8(px), 16, 16, 3};
    for (const std::uint8_t chroma : {0, 1, 2}) {
        SCOPED_TRACE(int(chroma));
        // The reference for this chroma setting: the same picture with no metadata, compared below
        // with the dpi 0 file.
        const auto plain = encode_jpeg(image, 90, chroma, {});
        ASSERT_TRUE(plain);
        // Nothing asked: the JFIF segment alone, no unit and 1:1.
        const auto apps = app_segments(*plain);
        ASSERT_EQ(apps.size(), 1u);
        EXPECT_EQ(apps[0].first, 0xE0);
        // In the JFIF payload the identifier takes bytes 0 to 4 and the version 5 and 6. Byte 7 is
        // the density unit, and 8 to 11 are the two big-endian densities.
        EXPECT_EQ(Bytes(apps[0].second.begin() + 7, apps[0].second.begin() + 12), (Bytes{0, 0, 1, 0, 1}));
        // A dpi of 0 is no dpi.
        EXPECT_EQ(encode_jpeg(image, 90, chroma, {.dpi = 0}), plain);
        // Quality 0 is 1 and 255 is 100, on both back ends.
        EXPECT_EQ(encode_jpeg(image, 0, chroma, {}), encode_jpeg(image, 1, chroma, {}));
        EXPECT_EQ(encode_jpeg(image, 255, chroma, {}), encode_jpeg(image, 100, chroma, {}));
        // RGBA is written as RGB, grey and alpha as grey.
        const Bytes rgba = gradient(16, 16, 4);
        Bytes rgb(16 * 16 * 3), grey(16 * 16);
        for (std::size_t i = 0; i < 256; ++i) {
            std::copy_n(&rgba[4 * i], 3, &rgb[3 * i]);
            // Grey is simply the red channel, a handy source of varied values and not a luminance
            // conversion.
            grey[i] = rgba[4 * i];
        }
        EXPECT_EQ(encode_jpeg({U8(rgba), 16, 16, 4}, 90, chroma, {}), encode_jpeg({U8(rgb), 16, 16, 3}, 90, chroma, {}));
        Bytes grey_alpha(16 * 16 * 2);
        for (std::size_t i = 0; i < 256; ++i) {
            grey_alpha[2 * i] = grey[i];
            // Alpha runs through all 256 values, so if it reached the encoder the file would
            // differ from the one made of grey alone.
            grey_alpha[2 * i + 1] = static_cast<std::uint8_t>(i);
        }
        const auto ga = encode_jpeg({U8(grey_alpha), 16, 16, 2}, 90, chroma, {});
        ASSERT_TRUE(ga);
        EXPECT_EQ(ga, encode_jpeg({U8(grey), 16, 16, 1}, 90, chroma, {}));
        EXPECT_EQ(jpeg::parse_markers(*ga)->components, 1);
    }

    // The parallel back end's segments: exactly these bytes, in this order.
    const Bytes exif = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 0};
    const Bytes xmp = text_bytes("<x:xmpmeta/>");
    // One full chunk and three bytes, the smallest kind of profile that shows both the split and
    // the short last chunk.
    const Bytes icc(65519 + 3, 0x42);
    const auto segments = jpeg_app_segments({.icc = icc, .exif = exif, .xmp = xmp, .dpi = 300});
    ASSERT_TRUE(segments);
    ASSERT_EQ(segments->size(), 5u);
    // The density unit is 1, dots per inch, and 300 is 0x012C in both directions. The two closing
    // zeros say there is no thumbnail.
    EXPECT_EQ((*segments)[0], (jpeg_par::AppSegment{0xE0, {'J', 'F', 'I', 'F', 0, 1, 2, 1, 0x01, 0x2C, 0x01, 0x2C, 0, 0}}));
    Bytes want_exif = {'E', 'x', 'i', 'f', 0, 0};
    want_exif.insert(want_exif.end(), exif.begin(), exif.end());
    EXPECT_EQ((*segments)[1], (jpeg_par::AppSegment{0xE1, want_exif}));
    // The NUL is appended as a character because one inside the literal would end the string
    // there.
    Bytes want_xmp = text_bytes(std::string("http://ns.adobe.com/xap/1.0/") + '\0' + "<x:xmpmeta/>");
    EXPECT_EQ((*segments)[2], (jpeg_par::AppSegment{0xE1, want_xmp}));
    // The 14 header bytes are the 12 of the NUL-terminated identifier, then the chunk number and
    // the chunk count. The explicit length 14 below keeps the embedded NUL and the two numbers.
    EXPECT_EQ((*segments)[3].second.size(), 14u + 65519);
    EXPECT_EQ(Bytes((*segments)[3].second.begin(), (*segments)[3].second.begin() + 14),
              text_bytes(std::string("ICC_PROFILE\0\1\2", 14)));
    EXPECT_EQ((*segments)[4].second.size(), 14u + 3);
    // Chunk numbers start at 1, so the second chunk carries 2.
    EXPECT_EQ((*segments)[4].second[12], 2);
    // An empty profile writes nothing.
    EXPECT_EQ(jpeg_app_segments({.icc = Bytes{}})->size(), 1u);
}

TEST(EncodeJpeg, TheLargestProfileComesBackWhole) {
    const Bytes px = gradient(8, 8, 3);
    Bytes icc(255 * 65519);
    // The added chunk index shifts the pattern, so neighbouring chunks start with different
    // values: chunk 0 at 0 and chunk 1 at 138. Swapping neighbours would therefore show in the
    // final comparison.
    for (std::size_t i = 0; i < icc.size(); ++i) icc[i] = static_cast<std::uint8_t>(i * 7 + i / 65519);
    for (const std::uint8_t chroma : {0, 1}) {
        SCOPED_TRACE(int(chroma));
        const auto file = encode_jpeg({U8(px), 8, 8, 3}, 90, chroma, {.icc = icc});
        ASSERT_TRUE(file);
        const auto apps = app_segments(*file);
        std::size_t n = 0;
        for (const auto& [marker, payload] : apps) {
            // ICC chunks travel in APP2; other segments, such as JFIF, are passed over.
            if (marker != 0xE2) continue;
            ++n;
            // Comparing with the running count checks that the chunks are numbered from 1 and
            // stand in that order in the file.
            EXPECT_EQ(payload[12], n);
            EXPECT_EQ(payload[13], 255);
        }
        EXPECT_EQ(n, 255u);
        const auto markers = jpeg::parse_markers(*file);
        ASSERT_TRUE(markers && markers->icc);
        EXPECT_TRUE(*markers->icc == icc);
    }
}

TEST(EncodeJpeg, Rgba8WrapsTheImageWithoutCopying) {
    // Six pixels of four bytes give the 24 samples expected below. Since the view points into the
    // image's own storage, the image has to outlive the EncodeImage made from it.
    raster::Rgba8Image img(3, 2, raster::PixelVec<raster::Rgba8>(6));
    const EncodeImage e = EncodeImage::rgba8(img);
    EXPECT_EQ(e.width, 3u);
    EXPECT_EQ(e.height, 2u);
    EXPECT_EQ(e.channels, 4);
    const auto& s = std::get<U8>(e.samples);
    EXPECT_EQ(s.size(), 24u);
    EXPECT_EQ(static_cast<const void*>(s.data()), static_cast<const void*>(img.pixels().data()));
    EXPECT_TRUE(e.validate());
}

TEST(EncodeJpeg, ExiftoolReadsTheMetadataBack) {
    test::require_tool("exiftool");
    test::TempDir dir;
    const auto icc = icc::write_named(space::NamedSpace::DisplayP3);
    ASSERT_TRUE(icc);
    const Bytes exif = test::exif_block(), packet = test::creator_xmp();
    const Bytes px = gradient(40, 24, 3);
    struct Case {
        const char* name;
        std::uint8_t chroma;
        // Horizontal and vertical subsampling factors as exiftool prints them with -n.
        const char* sampling;
    };
    for (const Case& c : {Case{"full_chroma", 0, "1 1"}, Case{"halved_across", 1, "2 1"}, Case{"halved_both_ways", 2, "2 2"}}) {
        SCOPED_TRACE(c.name);
        const auto file = encode_jpeg({U8(px), 40, 24, 3}, 90, c.chroma, {.icc = *icc, .exif = exif, .xmp = packet, .dpi = 240});
        ASSERT_TRUE(file) << file.error().message();
        const auto path = dir / (std::string(c.name) + ".jpg");
        test::write_file(path, *file);
        auto r = test::exiftool("-validate -warning -a " + test::shell_quote(path));
        EXPECT_EQ(r.status, 0) << r.output;
        // The spaces are exiftool's column padding and are part of the match.
        EXPECT_NE(r.output.find("Validate                        : OK"), std::string::npos) << r.output;
        // With -n and three -s, exiftool prints raw values without tag names, one per line in the
        // order asked. Resolution unit 1 is the inch.
        r = test::exiftool("-n -s -s -s -JFIF:ResolutionUnit -JFIF:XResolution -JFIF:YResolution -ProfileDescription "
                           "-Make -Creator -YCbCrSubSampling " + test::shell_quote(path));
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(r.output, std::string("1\n240\n240\nDisplay P3\nZorvacam\nAda Zorva\n") + c.sampling + "\n");
        // And our own reader finds the same.
        const auto m = jpeg::parse_markers(*file);
        ASSERT_TRUE(m);
        EXPECT_EQ(m->icc, *icc);
        EXPECT_EQ(m->exif, exif);
        EXPECT_EQ(m->xmp, std::string(packet.begin(), packet.end()));
    }
}

// Peak signal-to-noise ratio in dB for samples on the 0 to 255 scale; b is wider only because that
// is what the PNM reader returns. A mean squared error of 1 gives 48.13 dB, and identical pictures
// give infinity. A length mismatch fails the test, while the loop stays within the shorter buffer.
double psnr(const Bytes& a, const std::vector<std::uint16_t>& b) {
    EXPECT_EQ(a.size(), b.size());
    double sse = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        const double d = static_cast<double>(a[i]) - b[i];
        sse += d * d;
    }
    return 10 * std::log10(255.0 * 255.0 / (sse / static_cast<double>(a.size())));
}

// A real photo against cjpeg with the float DCT and optimised tables at the same sampling:
// about the same quality for about the same size. Every file decodes with djpeg, Pillow and
// our own decoder.
TEST(EncodeJpeg, PhotoMatchesCjpegInQualityAndSize) {
    test::require_tool("cjpeg");
    test::require_tool("djpeg");
    test::TempDir dir;
    // The cjpeg and Pillow commands below read flower.ppm from this directory, so this call has to
    // come before them.
    const test::Pixels src = test::flower(dir);
    std::string out;
    Bytes px(src.samples.begin(), src.samples.end());
    const auto w = static_cast<std::uint32_t>(src.width), h = static_cast<std::uint32_t>(src.height);
    std::string files;
    struct Row {
        std::string name;
        std::size_t ours, theirs;
        double ours_psnr, theirs_psnr;
    };
    std::vector<Row> rows;
    for (const std::uint8_t chroma : {0, 2}) {
        for (const int q : {50, 75, 90, 97, 100}) {
            const std::string name = std::string(chroma == 0 ? "444" : "420") + "_q" + std::to_string(q);
            SCOPED_TRACE(name);
            const auto ours = encode_jpeg({U8(px), w, h, 3}, static_cast<std::uint8_t>(q), chroma, {});
            ASSERT_TRUE(ours) << ours.error().message();
            test::write_file(dir / (name + ".ours.jpg"), *ours);
            const auto r = test::run("cjpeg -dct float -optimize -quality " + std::to_string(q) + " -sample " +
                                     (chroma == 0 ? "1x1" : "2x2") + " " + test::shell_quote(dir / "flower.ppm") + " > " +
                                     test::shell_quote(dir / (name + ".cjpeg.jpg")));
            ASSERT_EQ(r.status, 0) << r.output;
            const Bytes theirs = test::read_file(dir / (name + ".cjpeg.jpg"));
            // Both calls write the same d.ppm, which works because the samples are returned before
            // the next call overwrites it.
            const auto djpeg = [&](const std::string& file) {
                return test::run_and_read_pnm("djpeg -pnm " + test::shell_quote(dir / file) + " > " + test::shell_quote(dir / "d.ppm"),
                                              dir / "d.ppm")
                    .samples;
            };
            const double ours_psnr = psnr(px, djpeg(name + ".ours.jpg"));
            const double theirs_psnr = psnr(px, djpeg(name + ".cjpeg.jpg"));
            const auto mine = jpeg::decode_primary(*ours, 3);
            ASSERT_TRUE(mine) << mine.error().message();
            const auto& mine_px = std::get<std::vector<std::uint8_t>>(mine->buf);
            // The library's decoder must land within 0.05 dB of djpeg on the same file, so the
            // comparison with cjpeg does not hinge on which decoder is used.
            EXPECT_NEAR(psnr(px, std::vector<std::uint16_t>(mine_px.begin(), mine_px.end())), ours_psnr, 0.05);
            const double size_ratio = static_cast<double>(ours->size()) / static_cast<double>(theirs.size());
            // Quality and size are bounded together, since either one alone could be met by giving
            // up the other.
            EXPECT_NEAR(ours_psnr, theirs_psnr, 0.2);
            EXPECT_NEAR(size_ratio, 1.0, 0.03);
            rows.push_back({name, ours->size(), theirs.size(), ours_psnr, theirs_psnr});
            files += " " + test::shell_quote(dir / (name + ".ours.jpg"));
        }
    }
    // Pillow decodes every file to the same quality.
    ASSERT_TRUE(test::python().run(std::string(ZORVA_TEST_DIR) + "/py/jpeg_psnr.py",
                                       "psnr " + test::shell_quote(dir / "flower.ppm") + files, out));
    const auto pillow = zorva_test::parse_named(out);
    for (const Row& row : rows) {
        const auto it = pillow.find(row.name + ".ours.jpg");
        ASSERT_NE(it, pillow.end()) << row.name << "\n" << out;
        EXPECT_NEAR(it->second.at(0), row.ours_psnr, 0.05) << row.name;
        std::printf("flower %s: ours %zu bytes %.2f dB, cjpeg %zu bytes %.2f dB\n", row.name.c_str(), row.ours, row.ours_psnr,
                    row.theirs, row.theirs_psnr);
    }
}

}  // namespace
}  // namespace zorva::codecs::encode
