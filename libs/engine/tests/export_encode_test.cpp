/*
 * Encodes small synthetic renders with the export encoders and checks the files from several
 * sides. Some are read back by Pillow, tiffinfo and exiftool, some are decoded by the project's
 * own codecs, and others are compared byte for byte with a second way of making the same file. The
 * images are computed from fixed formulas or a fixed seed, so each run encodes the same pixels and
 * expected sizes and bytes stay comparable. Refusals are compared as a kind plus exact text.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "exiftool_session.h"
#include "python_ref.h"
#include "python_session.h"
#include "shared_tools.h"
#include "zorva/codecs/decode.h"
#include "zorva/codecs/gainmap.h"
#include "zorva/codecs/icc_write.h"
#include "zorva/engine/export/encode.h"
#include "zorva/pipeline/output.h"
#include "zorva/pipeline/render.h"

namespace {

namespace fs = std::filesystem;
using namespace zorva::engine::export_;
using zorva::pipeline::output::DeepImage;
using zorva::raster::PixelVec;
using zorva::raster::Rgba8;
using zorva::raster::Rgba8Image;
using Cause = zorva::base::ErrorCause;
using Kind = zorva::base::ErrorKind;

// Random colours with a fixed seed: the same image on each run, and one that compresses poorly,
// which is what gives the JPEG size limit something to do. All pixels are opaque except one, which
// takes `alpha`.
Rgba8Image noise(std::size_t w, std::size_t h, std::uint8_t alpha = 255) {
    std::mt19937 rng(104);
    PixelVec<Rgba8> px(w * h);
    for (auto& p : px)
        p = {static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()), 255};
    // A single pixel, so a test can tell a check of the whole image from a look at the first few
    // pixels. For 64 x 48 it is index 1536, the first pixel of row 24. The image must not be
    // empty, or this index would lie outside the buffer.
    px[w * h / 2].a = alpha;
    return Rgba8Image(w, h, std::move(px));
}

// 16-bit RGB samples that run through the range in steps of 977 and wrap at 65536: sample 67 is
// 65459, sample 68 is 66436 - 65536 = 900. The low bytes vary too, so dropping to 8 bits would
// lose data.
DeepImage deep16(std::size_t w, std::size_t h) {
    DeepImage d;
    d.width = w;
    d.height = h;
    std::vector<std::uint16_t> s(w * h * 3);
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<std::uint16_t>(i * 977);
    d.samples = std::move(s);
    return d;
}

// Float RGB samples from 0 to 96 / 40 = 2.4, repeating every 97 samples. Those from index 41 on
// (1.025) lie above 1.0, giving the HDR paths values brighter than white. As 97 is not a multiple
// of 3, the three channels do not repeat in step.
DeepImage deep_float(std::size_t w, std::size_t h, OutputSpace space) {
    DeepImage d;
    d.width = w;
    d.height = h;
    d.space = space;
    std::vector<float> s(w * h * 3);
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<float>(i % 97) / 40.0f;
    d.samples = std::move(s);
    return d;
}

ExportOptions with_format(ExportFormat f) {
    ExportOptions o;
    o.format = f;
    return o;
}

fs::path save(const fs::path& dir, const std::string& name, const Bytes& bytes) {
    // The stream is a temporary, so it is closed at the end of this statement and the file is
    // complete before an outside tool opens it. Binary mode keeps bytes that look like line ends
    // unchanged.
    std::ofstream(dir / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return dir / name;
}

TEST(ExportEncode, EffectiveOutputSpace) {
    struct Row {
        ExportFormat format;
        OutputSpace chosen;
        bool hdr, lossless;
        OutputSpace declared;
    };
    using F = ExportFormat;
    using S = OutputSpace;
    // The space a file declares can differ from the one chosen. With HDR on, PNG, AVIF and JXL go
    // to Rec2020, while JPEG keeps the choice. Without HDR, AVIF turns Display P3 into sRGB, and
    // lossy JXL turns Adobe RGB into Rec2020 but keeps Display P3. Lossless JXL keeps ProPhoto,
    // yet HDR overrides even the lossless flag.
    for (const Row& r : {Row{F::Png, S::AdobeRgb, false, false, S::AdobeRgb}, Row{F::Png, S::Srgb, true, false, S::Rec2020},
                         Row{F::Avif, S::DisplayP3, false, false, S::Srgb}, Row{F::Avif, S::Srgb, true, false, S::Rec2020},
                         Row{F::Jxl, S::AdobeRgb, false, false, S::Rec2020}, Row{F::Jxl, S::ProPhoto, false, true, S::ProPhoto},
                         Row{F::Jxl, S::DisplayP3, false, false, S::DisplayP3}, Row{F::Jxl, S::Srgb, true, true, S::Rec2020},
                         Row{F::Jpeg, S::ProPhoto, true, false, S::ProPhoto}, Row{F::Tiff, S::Rec2020, false, false, S::Rec2020}}) {
        ExportOptions o = with_format(r.format);
        o.color_space = r.chosen;
        o.hdr = r.hdr;
        o.jxl_lossless = r.lossless;
        EXPECT_EQ(effective_output_space(o), r.declared) << format_name(r.format);
    }
}

// What Pillow reads back: alpha dropped only when every pixel is opaque; JPEG chroma full
// without a size limit and subsampled with one.
TEST(ExportEncode, ChannelsAndChromaAsPillowReadsThem) {
    zorva_test::TempDir tmp;
    // `read` is the line expected from the Python script: mode, width, height and chroma
    // subsampling, where 0 is full chroma, 2 is subsampled and -1 stands where there is none to
    // report.
    struct Row {
        const char* file;
        ExportFormat format;
        std::uint8_t alpha;
        std::optional<std::uint32_t> limit;
        const char* read;
    };
    // Alpha 254 in one pixel is enough to need RGBA. The 1000 KB limit is far above the 9216 bytes
    // of raw samples, so it is the presence of a limit, not pressure from it, that changes the
    // chroma.
    const std::vector<Row> rows{
        {"opaque.png", ExportFormat::Png, 255, {}, "RGB 64 48 -1"},
        {"clear.png", ExportFormat::Png, 254, {}, "RGBA 64 48 -1"},
        {"opaque.tif", ExportFormat::Tiff, 255, {}, "RGB 64 48 -1"},
        {"clear.tif", ExportFormat::Tiff, 0, {}, "RGBA 64 48 -1"},
        {"opaque.webp", ExportFormat::Webp, 255, {}, "RGB 64 48 -1"},
        {"clear.webp", ExportFormat::Webp, 10, {}, "RGBA 64 48 -1"},
        {"full.jpg", ExportFormat::Jpeg, 255, {}, "RGB 64 48 0"},
        {"limited.jpg", ExportFormat::Jpeg, 255, 1000, "RGB 64 48 2"},
    };
    std::string args;
    for (const Row& r : rows) {
        ExportOptions o = with_format(r.format);
        o.limit_kb = r.limit;
        const auto bytes = encode_with_metadata(noise(64, 48, r.alpha), o, std::nullopt);
        ASSERT_TRUE(bytes) << r.file << ": " << bytes.error();
        args += " " + save(tmp.path(), r.file, *bytes).string();
    }
    std::string out;
    // One Python run reads all the files; it prints a line per file in argument order, which is
    // why the loop below can walk `rows` again to pair them up.
    ASSERT_TRUE(zorva_test::shared_python().run(std::string(ZORVA_TEST_DIR) + "/data/encode_ref.py", args, out));
    std::istringstream lines(out);
    for (const Row& r : rows) {
        std::string line;
        ASSERT_TRUE(std::getline(lines, line));
        EXPECT_EQ(line, r.read) << r.file;
    }
}

// A lossless 8-bit file holds exactly the render's pixels (no sharpening, no watermark).
TEST(ExportEncode, LosslessFilesHoldTheRendersPixels) {
    // Alpha 3 is the hard case: a round trip through premultiplied colour would leave at most four
    // levels per channel there, so the comparison also shows that the colour of a nearly clear
    // pixel is kept.
    for (const ExportFormat f : {ExportFormat::Png, ExportFormat::Tiff, ExportFormat::Webp})
        for (const std::uint8_t alpha : {std::uint8_t{255}, std::uint8_t{3}}) {
            const Rgba8Image img = noise(40, 30, alpha);
            const auto bytes = encode_with_metadata(img, with_format(f), std::nullopt);
            ASSERT_TRUE(bytes) << bytes.error();
            const auto decoded = zorva::codecs::decode(*bytes, zorva::codecs::DecodeOptions{});
            ASSERT_TRUE(decoded) << format_name(f);
            EXPECT_EQ(decoded->to_srgb8(), img) << format_name(f) << " alpha " << int(alpha);
        }
}

TEST(ExportEncode, JpegSizeLimit) {
    // 196608 bytes of raw samples, of a kind that JPEG compresses badly, so 40 KB can't be met at
    // quality 100 and the encoder has to go lower.
    const Rgba8Image img = noise(256, 256);
    ExportOptions o = with_format(ExportFormat::Jpeg);
    o.quality = 100;
    o.limit_kb = 40;
    const auto fitted = encode_with_metadata(img, o, std::nullopt);
    ASSERT_TRUE(fitted) << fitted.error();
    // A KB is 1024 bytes here, so the limit is 40960 bytes, and a file of exactly that size is
    // still allowed.
    EXPECT_LE(fitted->size(), 40u * 1024u);
    // One quality step up no longer fits (the result is the best fitting one).
    o.limit_kb = 1;
    // When no quality fits, the answer is an error that quotes the limit, not a file that is too
    // large.
    EXPECT_EQ(encode_with_metadata(img, o, std::nullopt).error(), (Cause{Kind::TooLarge, "cannot fit within 1 KB"}));
    o.limit_kb = 500;  // the quality-100 file fits
    // The quality option is the ceiling of the search. At 0 it lies below 1, the lowest quality
    // the options checker accepts, so even a generous limit yields the same refusal.
    o.quality = 0;
    EXPECT_EQ(encode_with_metadata(img, o, std::nullopt).error(), (Cause{Kind::TooLarge, "cannot fit within 500 KB"}));
}

// `Invalid` marks a format that the called encoder does not serve; `Internal` marks a caller that
// passed the wrong kind of render, such as integer samples where the HDR path needs floats. The
// texts use the format's name in code (`Dng`, `RenderedDng`).
TEST(ExportEncode, RefusalsOfEachPath) {
    const Rgba8Image img = noise(8, 8);
    EXPECT_EQ(encode_with_metadata(img, with_format(ExportFormat::Original), std::nullopt).error(),
              (Cause{Kind::Invalid, "Original export does not encode pixels"}));
    EXPECT_EQ(encode_with_metadata(img, with_format(ExportFormat::Dng), std::nullopt).error(),
              (Cause{Kind::Invalid, "Dng export does not encode pixels"}));
    EXPECT_EQ(encode_with_metadata(img, with_format(ExportFormat::RenderedDng), std::nullopt).error(),
              (Cause{Kind::Internal, "Render to DNG needs a float render"}));
    EXPECT_EQ(encode_deep(deep16(8, 8), with_format(ExportFormat::Jpeg), std::nullopt).error(),
              (Cause{Kind::Invalid, "Jpeg export is 8-bit only"}));
    EXPECT_EQ(encode_deep(deep16(8, 8), with_format(ExportFormat::RenderedDng), std::nullopt).error(),
              (Cause{Kind::Invalid, "RenderedDng export is 8-bit only"}));
    EXPECT_EQ(encode_deep(deep_float(8, 8, OutputSpace::Srgb), with_format(ExportFormat::Jxl), std::nullopt).error(),
              (Cause{Kind::Invalid, "Jxl export is 8-bit only"}));
    EXPECT_EQ(encode_gain_map_jpeg(img, deep16(8, 8), with_format(ExportFormat::Jpeg), std::nullopt).error(),
              (Cause{Kind::Internal, "HDR export needs a float HDR render"}));
    // One column narrower than the SDR image: the gain map relates the two renders pixel by pixel,
    // so their sizes must agree.
    EXPECT_EQ(encode_gain_map_jpeg(img, deep_float(7, 8, OutputSpace::Rec2020), with_format(ExportFormat::Jpeg),
                                   std::nullopt)
                  .error(),
              (Cause{Kind::Internal, "HDR and SDR renders differ in size"}));

    // The path chosen by format and depth: a TIFF without a depth from the deep render.
    zorva::pipeline::Rendered rendered;
    // Both renders are present, so the options alone decide which one is encoded.
    rendered.image = img;
    rendered.deep = deep16(8, 8);
    ExportOptions tiff = with_format(ExportFormat::Tiff);
    tiff.tiff_compression = TiffCompression::None;  // sizes tell the sample widths apart
    const auto deep_tiff = encode_rendered(rendered, tiff, std::nullopt);
    tiff.bit_depth = 8;
    const auto flat_tiff = encode_rendered(rendered, tiff, std::nullopt);
    ASSERT_TRUE(deep_tiff && flat_tiff);
    // 8 x 8 pixels hold 192 samples: 384 bytes at 16 bits against 192 bytes at 8. Without
    // compression that difference shows directly in the file size.
    EXPECT_GT(deep_tiff->size(), flat_tiff->size());
    // Works although a deep render is present: JPEG takes the 8-bit image here, while
    // encode_deep() given JPEG refuses.
    EXPECT_TRUE(encode_rendered(rendered, with_format(ExportFormat::Jpeg), std::nullopt));
}

// Sample layout and tags of deep TIFFs, the profile without metadata, and a gain-map JPEG,
// as the standard tools read them.
TEST(ExportEncode, DeepFilesAndGainMapAsToolsReadThem) {
    zorva_test::require_tool("tiffinfo");
    zorva_test::require_tool("exiftool");
    zorva_test::TempDir tmp;
    ExportOptions tiff = with_format(ExportFormat::Tiff);
    // Shuts out Exif and XMP but not the colour profile, which the checks on `b.tif` below tell
    // apart: without the profile the ProPhoto values would be read in the wrong space.
    tiff.metadata = MetadataPolicy::None;
    const auto t16 = encode_deep(deep16(16, 8), tiff, std::nullopt);
    const auto tf = encode_deep(deep_float(16, 8, OutputSpace::ProPhoto), tiff, std::nullopt);
    ASSERT_TRUE(t16 && tf);
    const auto info16 = zorva_test::run("tiffinfo " + save(tmp.path(), "a.tif", *t16).string());
    EXPECT_NE(info16.output.find("Bits/Sample: 16"), std::string::npos) << info16.output;
    EXPECT_NE(info16.output.find("Samples/Pixel: 3"), std::string::npos) << info16.output;
    const auto infof = zorva_test::run("tiffinfo " + save(tmp.path(), "b.tif", *tf).string());
    EXPECT_NE(infof.output.find("Bits/Sample: 32"), std::string::npos) << infof.output;
    EXPECT_NE(infof.output.find("IEEE floating point"), std::string::npos) << infof.output;
    // `-G1` prints each tag's group in brackets, which is what the searches for `[ExifIFD]` and
    // `[XMP` rely on.
    const auto tags = zorva_test::exiftool_run("-a -G1 -s " + (tmp / "b.tif").string());
    EXPECT_NE(tags.output.find("ProPhoto"), std::string::npos) << tags.output;
    EXPECT_EQ(tags.output.find("[ExifIFD]"), std::string::npos) << tags.output;
    EXPECT_EQ(tags.output.find("[XMP"), std::string::npos) << tags.output;

    ExportOptions jpeg = with_format(ExportFormat::Jpeg);
    const auto gm = encode_gain_map_jpeg(noise(33, 20), deep_float(33, 20, OutputSpace::Rec2020), jpeg,
                                         zorva::meta::Metadata{});
    ASSERT_TRUE(gm) << gm.error();
    const fs::path gm_file = save(tmp.path(), "gm.jpg", *gm);
    const auto mpf = zorva_test::exiftool_run("-a -G1 -s -NumberOfImages -XMP-hdrgm:all " + gm_file.string());
    // Two images in one file: the SDR picture that ordinary readers show, and the gain map behind
    // it. The run of blanks is exiftool's column padding and has to match.
    EXPECT_NE(mpf.output.find("NumberOfImages                  : 2"), std::string::npos) << mpf.output;
    EXPECT_NE(mpf.output.find("[XMP-hdrgm]"), std::string::npos) << mpf.output;
    // Pulls the second image out as a file of its own, so that Pillow can open the map directly.
    const auto second = zorva_test::run("exiftool -b -MPImage2 " + gm_file.string() + " > " +
                                        (tmp / "map.jpg").string());
    EXPECT_EQ(second.status, 0);
    std::string out;
    ASSERT_TRUE(zorva_test::shared_python().run(std::string(ZORVA_TEST_DIR) + "/data/encode_ref.py",
                                                (tmp / "map.jpg").string(), out));
    // The map is a single grey channel at half size, rounded up: 33 x 20 becomes 17 x 10.
    EXPECT_EQ(out, "L 17 10 -1\n");
}

// In every output space, and with either chroma, the gain-map JPEG is the file made the long
// way: the SDR render taken to linear light by the space's curve, its map, then the file.
TEST(ExportEncode, GainMapJpegIsComputeThenEncodeOfTheLinearRender) {
    namespace gm = zorva::codecs::gainmap;
    namespace out = zorva::pipeline::output;
    // Both sides are odd, so the half-size map and the subsampled chroma have to deal with an
    // incomplete last column and row.
    const std::size_t w = 67, h = 41;
    const Rgba8Image sdr = noise(w, h);
    for (const OutputSpace s : out::ALL_OUTPUT_SPACES) {
        for (const bool limited : {false, true}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(s)) + (limited ? " 4:2:0" : " 4:4:4"));
            ExportOptions o = with_format(ExportFormat::Jpeg);
            o.color_space = s;
            // Far too large to be reached, so the quality stays at `o.quality` and the limit only
            // switches the chroma; the expected file below is made with that same quality.
            if (limited) o.limit_kb = 100000;
            const DeepImage hdr = deep_float(w, h, s);
            const auto got = encode_gain_map_jpeg(sdr, hdr, o, std::nullopt);
            ASSERT_TRUE(got) << got.error();

            const out::OutputTrc trc = out::trc_of(s);
            std::vector<float> linear(w * h * 3);
            for (std::size_t i = 0; i < w * h; ++i) {
                const Rgba8 p = sdr.pixels()[i];
                for (std::size_t c = 0; c < 3; ++c) {
                    const std::uint8_t v = c == 0 ? p.r : c == 1 ? p.g : p.b;
                    // Undoes the space's transfer curve on values scaled to 0..1. The map compares
                    // light levels, so both renders have to be linear; the HDR floats go in as
                    // they are.
                    linear[3 * i + c] = trc.decode(static_cast<float>(v) / 255.0f);
                }
            }
            const auto& floats = std::get<zorva::pipeline::output::SampleBuffer<float>>(hdr.samples);
            // Scale, gamma and offset have to equal the ones encode_gain_map_jpeg() uses. A change
            // on one side only shows up as different bytes.
            const auto map = gm::compute(linear, floats, w, h, out::luma(s), {.scale = 2, .gamma = 1, .offset = 0.015625f});
            ASSERT_TRUE(map);
            // The cast goes by number, so the two enumerations must list the spaces in the same
            // order; otherwise the expected file would carry another space's profile.
            const auto icc = zorva::codecs::icc::write_named(static_cast<zorva::codecs::space::NamedSpace>(static_cast<int>(s)));
            ASSERT_TRUE(icc);
            // The subsampling argument is 2 when a limit is set and 0 otherwise, the same values
            // Pillow reports for plain JPEGs above.
            const auto want = gm::encode_jpeg(zorva::codecs::encode::EncodeImage::rgba8(sdr), map->image, map->meta, o.quality,
                                              limited ? 2 : 0, {.icc = *icc, .dpi = o.ppi});
            ASSERT_TRUE(want);
            // Compares inside EXPECT_TRUE so that a failure prints the two sizes instead of
            // dumping both files.
            EXPECT_TRUE(*got == *want) << got->size() << " bytes against " << want->size();
        }
    }
}

// A render given up to the encoder makes the file the borrowing encoder makes of it:
// sharpened and watermarked in place rather than on a copy, a TIFF's samples given back as
// its strips are written.
TEST(ExportEncode, SpendingTheRenderMakesTheSameFile) {
    Watermark mark;
    mark.text = "IIIIII";
    mark.size = 0.4f;
    mark.opacity = 1;
    // `floats` picks float over 16-bit samples; `draws` turns on sharpening and the watermark, the
    // steps that change pixels and so could differ between working in place and on a copy.
    struct Case {
        const char* name;
        ExportFormat format;
        TiffCompression compression;
        bool floats, draws;
    };
    const Case cases[] = {{"tiff16_none", ExportFormat::Tiff, TiffCompression::None, false, false},
                          {"tiff16_deflate_sharpened_marked", ExportFormat::Tiff, TiffCompression::Deflate, false, true},
                          {"tiff_float_lzw", ExportFormat::Tiff, TiffCompression::Lzw, true, false},
                          {"png16_sharpened_marked", ExportFormat::Png, TiffCompression::None, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExportOptions o = with_format(c.format);
        o.tiff_compression = c.compression;
        if (c.draws) {
            o.sharpen = SharpenFor::Screen;
            o.watermark = mark;
        }
        // Const, so neither encoder can alter it and both start from the same samples.
        const DeepImage render = c.floats ? deep_float(700, 300, OutputSpace::Srgb) : deep16(700, 300);
        const auto want = encode_deep(render, o, std::nullopt);
        const auto got = encode_deep_spending(render, o, std::nullopt);
        ASSERT_TRUE(want && got);
        // Byte equality, not just equal pixels: strip layout, tags and compression have to agree
        // as well.
        EXPECT_TRUE(*got == *want) << "the files differ";
    }
}

TEST(ExportEncode, WatermarkWhiteStaysWhiteInEverySpace) {
    for (const OutputSpace s : zorva::pipeline::output::ALL_OUTPUT_SPACES) {
        ExportOptions o = with_format(ExportFormat::Png);
        o.color_space = s;
        Watermark w;
        w.text = "IIIIII";
        w.size = 0.4f;
        w.opacity = 1;
        // Opacity 1 with no shadow on a black ground means that white can only come from the mark
        // itself, and nothing dims it.
        w.shadow = false;
        o.watermark = w;
        PixelVec<Rgba8> px(100 * 60, Rgba8{0, 0, 0, 255});
        const Rgba8Image finished = finish_8bit(Rgba8Image(100, 60, std::move(px)), o);
        bool white = false;
        // One pure white pixel is enough, since pixels at the edge of a letter may be blends.
        // White has to come out as 255 in all three channels whichever space the mark's colour is
        // converted to; a channel at 254 would already be a tint.
        for (const Rgba8& p : finished.pixels()) white = white || p == Rgba8{255, 255, 255, 255};
        EXPECT_TRUE(white) << static_cast<int>(s);
    }
}

}  // namespace
