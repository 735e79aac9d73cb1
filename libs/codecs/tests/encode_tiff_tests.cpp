/*
 * Checks TIFF writing through what tiffinfo reports about the tags and what an independent reader
 * gets back as pixels. The first test sweeps compression, sample type and channel count and reads
 * the files back in one batch; the next two use pictures of several strips to test strip order and
 * encode_tiff_spending, which consumes its input. The remaining tests cover the expansion of grey
 * with alpha to RGBA, metadata as exiftool sees it, the names of the compressions and the input
 * checks.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "encode_fixtures.h"
#include "tools.h"
#include "zorva/codecs/encode_tiff.h"
#include "zorva/codecs/icc_write.h"

namespace zorva::codecs::encode {
namespace {

using test::Bytes;

// tiffinfo's lines, for looking up "Compression Scheme:" and the like.
std::string tiffinfo(const std::filesystem::path& file) {
    // Warnings go to standard error, so they are merged in and show up in the text a failing check
    // prints.
    const auto r = test::run("tiffinfo " + test::shell_quote(file) + " 2>&1");
    EXPECT_EQ(r.status, 0) << r.output;
    return r.output;
}

using test::has;

// Every compression with every sample type and channel count: what tiffinfo reports, and the
// pixels tifffile reads.
TEST(EncodeTiff, EveryCompressionSampleTypeAndChannelCount) {
    test::require_tool("tiffinfo");
    test::TempDir dir;
    const std::uint32_t w = 29, h = 7;
    struct Scheme {
        TiffCompression c;
        // Used both to name the test file and as the text looked for in tiffinfo's report.
        const char* tiffinfo;
        bool predicts;  // integer samples differenced
    };
    const Scheme schemes[] = {{TiffCompression::None, "None", false},
                              {TiffCompression::Lzw, "LZW", true},
                              {TiffCompression::Deflate, "AdobeDeflate", true},
                              {TiffCompression::PackBits, "PackBits", false}};
    std::vector<std::filesystem::path> files;
    struct Want {
        std::string name;
        std::string layout;
        std::vector<double> samples;
        bool is_float;
    };
    std::vector<Want> wants;
    for (const Scheme& s : schemes) {
        for (const int type : {8, 16, 32}) {
            for (std::uint8_t channels = 1; channels <= 4; ++channels) {
                const std::string name = std::string(s.tiffinfo) + "_" + std::to_string(type) + "_" + std::to_string(channels);
                SCOPED_TRACE(name);
                const Bytes px8 = test::gradient(w, h, channels);
                std::vector<std::uint16_t> px16(px8.size());
                std::vector<float> px32(px8.size());
                for (std::size_t i = 0; i < px8.size(); ++i) {
                    px16[i] = static_cast<std::uint16_t>(px8[i] * 257 + i % 251);
                    // Maps 0 to 255 onto -0.5 to 2.5, so clamping to the usual 0 to 1 range would
                    // be noticed.
                    px32[i] = static_cast<float>(px8[i]) / 255.0f * 3.0f - 0.5f;  // linear, beyond 1 and below 0 too
                }
                const EncodeImage image = type == 8    ? EncodeImage{U8(px8), w, h, channels}
                                          : type == 16 ? EncodeImage{U16(px16), w, h, channels}
                                                       : EncodeImage{F32(px32), w, h, channels};
                const auto file = encode_tiff(image, s.c, {});
                ASSERT_TRUE(file) << file.error().message();
                const auto path = dir / (name + ".tif");
                test::write_file(path, *file);
                const std::string info = tiffinfo(path);
                EXPECT_TRUE(has(info, std::string("Compression Scheme: ") + s.tiffinfo)) << info;
                // Horizontal differencing is used for 8- and 16-bit samples only; floats go into
                // LZW and Deflate undifferenced.
                const bool predictor = s.predicts && type != 32;
                // These two schemes carry a predictor setting that tiffinfo reports even when it
                // is 1, no prediction. For the other two the test merely requires that no
                // differencing is mentioned.
                if (s.c == TiffCompression::Lzw || s.c == TiffCompression::Deflate) {
                    EXPECT_TRUE(has(info, predictor ? "Predictor: horizontal differencing 2" : "Predictor: none 1")) << info;
                } else {
                    EXPECT_FALSE(has(info, "Predictor: horizontal")) << info;
                }
                EXPECT_TRUE(has(info, "Bits/Sample: " + std::to_string(type))) << info;
                // Unsigned integer is the default in TIFF, so for 8 and 16 bits the line may be
                // missing. Float has to be declared, or readers would take the bits for integers.
                EXPECT_TRUE(has(info, type == 32 ? "Sample Format: IEEE floating point" : "Sample Format: unsigned integer") ||
                            (type != 32 && !has(info, "Sample Format:")))
                    << info;
                // Grey with alpha is written as RGBA, so two channels in become four out, and the
                // checks below go by the written count.
                const std::uint8_t out_channels = channels == 2 ? 4 : channels;
                EXPECT_TRUE(has(info, "Samples/Pixel: " + std::to_string(out_channels))) << info;
                EXPECT_TRUE(has(info, channels == 1 ? "Photometric Interpretation: min-is-black" : "Photometric Interpretation: RGB color"))
                    << info;
                EXPECT_EQ(has(info, "Extra Samples: 1<unassoc-alpha>"), out_channels == 4) << info;
                // No dpi was given, so the resolution is a bare 1:1 ratio without a unit.
                EXPECT_TRUE(has(info, "Resolution: 1, 1 (unitless)")) << info;
                // PackBits gets a strip for each row, while for the other schemes the whole
                // seven-row picture fits in one strip.
                EXPECT_TRUE(has(info, s.c == TiffCompression::PackBits ? "Rows/Strip: 1" : "Rows/Strip: 7")) << info;
                // What tifffile should read: grey and alpha comes back as RGBA.
                Want want{name, std::to_string(w) + " " + std::to_string(h) + " " + std::to_string(out_channels), {}, type == 32};
                for (std::size_t p = 0; p < std::size_t{w} * h; ++p) {
                    // Doubles hold all three sample types without loss, so one list of expected
                    // values serves them all.
                    const auto sample = [&](std::size_t c) {
                        const std::size_t i = p * channels + c;
                        return type == 8 ? double(px8[i]) : type == 16 ? double(px16[i]) : double(px32[i]);
                    };
                    if (channels == 2) {
                        // The grey value is repeated for red, green and blue, and the alpha
                        // follows.
                        want.samples.insert(want.samples.end(), {sample(0), sample(0), sample(0), sample(1)});
                    } else {
                        for (std::size_t c = 0; c < channels; ++c) want.samples.push_back(sample(c));
                    }
                }
                // The two lists grow together, because the results of read_back are matched to the
                // expectations by index.
                files.push_back(path);
                wants.push_back(std::move(want));
            }
        }
    }
    // One call for all 48 files, after the loops, instead of one run of the reader per file.
    const auto back = test::read_back(dir, files);
    for (std::size_t i = 0; i < wants.size(); ++i) {
        SCOPED_TRACE(wants[i].name);
        EXPECT_EQ(back[i].layout, wants[i].layout);
        std::vector<double> got;
        if (wants[i].is_float) {
            for (const float v : back[i].f32()) got.push_back(v);
        } else {
            for (const std::uint16_t v : back[i].u16()) got.push_back(v);
        }
        // Exact equality holds for floats too, since nothing on the way may round them.
        EXPECT_TRUE(got == wants[i].samples) << "pixels differ";
    }
}

// Deflate strips are compressed in batches on several threads: a picture of 35 strips (more
// than one batch, the last strip short) reads back whole and in order, with samples that fall
// as often as they rise, so the differencing wraps.
TEST(EncodeTiff, DeflateStripsOfALargePictureReadBackInOrder) {
    test::TempDir dir;
    // 167 rows of 6000 bytes make a strip of 1002000 bytes. The height is 5728, which is 34 full
    // strips and a last one of 50 rows.
    const std::uint32_t w = 1000, h = 167 * 34 + 50;  // 6000-byte rows: 167 rows a strip
    std::vector<std::uint16_t> px(std::size_t{w} * h * 3);
    std::uint32_t state = 12345;
    // A linear congruential generator with a fixed seed gives the same noise on each run. The
    // upper 16 bits of the state are taken, as the low bits of such a generator repeat quickly.
    for (auto& v : px) v = static_cast<std::uint16_t>((state = state * 1664525u + 1013904223u) >> 16);
    const auto file = encode_tiff({U16(px), w, h, 3}, TiffCompression::Deflate, {});
    ASSERT_TRUE(file) << file.error().message();
    test::write_file(dir / "strips.tif", *file);
    const auto back = test::read_back(dir, {dir / "strips.tif"}).at(0);
    EXPECT_EQ(back.layout, "1000 5728 3");
    EXPECT_TRUE(back.u16() == px) << "pixels differ";
}

// Samples given up: the file is the one encode_tiff makes of them, and their pages are given
// back as the strips go into it (they read as zeros after; grey with alpha, encoded from a
// copy, is left as it was).
TEST(EncodeTiff, SpendingTheSamplesMakesTheSameFileAndGivesThePagesBack) {
    // With three channels that makes two full strips and one of 66 rows, so the samples are given
    // up in several steps.
    const std::uint32_t w = 1000, h = 400;  // strips of 167 rows of 6000 bytes
    struct Case {
        const char* name;
        TiffCompression c;
        std::uint8_t channels;
        // Whether the caller's own buffer is the one that gets emptied. Grey with alpha is encoded
        // from an expanded copy, so its buffer has to survive.
        bool given_back;
    };
    const Case cases[] = {{"none", TiffCompression::None, 3, true},
                          {"deflate", TiffCompression::Deflate, 3, true},
                          {"lzw", TiffCompression::Lzw, 3, true},
                          {"packbits", TiffCompression::PackBits, 1, true},
                          {"grey_alpha", TiffCompression::None, 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint16_t> px(std::size_t{w} * h * c.channels);
        std::uint32_t state = 99;
        // Setting the low bit keeps each sample from being zero, so a zero found afterwards can
        // only come from memory that was given back.
        for (auto& v : px) v = static_cast<std::uint16_t>(((state = state * 1664525u + 1013904223u) >> 16) | 1);
        // The reference file is made from this copy, because px does not keep its contents through
        // the spending call.
        const std::vector<std::uint16_t> kept = px;
        const auto want = encode_tiff({U16(kept), w, h, c.channels}, c.c, {});
        const auto got = encode_tiff_spending({U16(px), w, h, c.channels}, c.c, {});
        ASSERT_TRUE(want && got);
        EXPECT_TRUE(*got == *want) << "the files differ";
        const auto zeros = static_cast<std::size_t>(std::count(px.begin(), px.end(), std::uint16_t{0}));
        // Not all samples need to read as zero, as memory is given back in whole pages and the
        // ends of the buffer may share theirs with other data. Nine tenths is enough to show that
        // the strips were released.
        if (c.given_back) EXPECT_GT(zeros, px.size() * 9 / 10);
        else EXPECT_TRUE(px == kept);
    }
}

TEST(EncodeTiff, GreyAndAlphaIsWrittenAsRgba) {
    test::TempDir dir;
    // Two pixels, grey 10 with alpha 200 and grey 20 with alpha 100. They should come back as 10
    // 10 10 200 and 20 20 20 100.
    const Bytes px = {10, 200, 20, 100};
    const auto file = encode_tiff({U8(px), 2, 1, 2}, TiffCompression::None, {});
    ASSERT_TRUE(file) << file.error().message();
    test::write_file(dir / "ga.tif", *file);
    const auto back = test::read_back(dir, {dir / "ga.tif"}).at(0);
    EXPECT_EQ(back.layout, "2 1 4");
    EXPECT_EQ(back.u16(), (std::vector<std::uint16_t>{10, 10, 10, 200, 20, 20, 20, 100}));
}

TEST(EncodeTiff, MetadataExiftoolReadsBack) {
    test::require_tool("exiftool");
    test::TempDir dir;
    const auto icc = icc::write_named(space::NamedSpace::AdobeRgb);
    ASSERT_TRUE(icc);
    const Bytes px = test::gradient(12, 5, 3), exif = test::exif_block(), xmp = test::creator_xmp();
    struct Case {
        const char* name;
        EncodeMetadata meta;
        const char* want;  // ProfileDescription, Creator, Make, XResolution, ResolutionUnit
    };
    // A tag that is missing prints no line, so the expected text also shows what was left out:
    // there is no Make line even where EXIF was supplied. Resolution unit 2 is the inch and 1 is
    // no unit, which is what a dpi of 0 falls back to.
    const Case cases[] = {
        {"everything", {.icc = *icc, .exif = exif, .xmp = xmp, .dpi = 300}, "Adobe RGB (1998) compatible\nAda Zorva\n300\n2\n"},
        {"exif_alone_is_not_written", {.exif = exif}, "1\n1\n"},
        {"dpi_0", {.dpi = 0}, "1\n1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = encode_tiff({U8(px), 12, 5, 3}, TiffCompression::Lzw, c.meta);
        ASSERT_TRUE(file) << file.error().message();
        const auto path = dir / (std::string(c.name) + ".tif");
        test::write_file(path, *file);
        // Validation runs on the file with no metadata to speak of as well, so the basic tags have
        // to be in order by themselves.
        auto r = test::exiftool("-validate -warning -a " + test::shell_quote(path));
        EXPECT_NE(r.output.find("Validate                        : OK"), std::string::npos) << r.output;
        r = test::exiftool("-n -s -s -s -ProfileDescription -Creator -Make -XResolution -ResolutionUnit " + test::shell_quote(path));
        EXPECT_EQ(r.output, c.want);
    }
    // The table checks only the profile's description; here the embedded bytes are extracted and
    // compared in full.
    const auto with_icc = encode_tiff({U8(px), 12, 5, 3}, TiffCompression::None, {.icc = *icc});
    test::write_file(dir / "icc.tif", *with_icc);
    test::run("exiftool -b -ICC_Profile " + test::shell_quote(dir / "icc.tif") + " > " + test::shell_quote(dir / "icc.bin"));
    EXPECT_EQ(test::read_file(dir / "icc.bin"), *icc);
}

TEST(EncodeTiff, CompressionNames) {
    for (const auto c : {TiffCompression::None, TiffCompression::Lzw, TiffCompression::Deflate, TiffCompression::PackBits}) {
        // Each name must parse back to the value it came from, so the two functions have to be
        // changed together.
        EXPECT_EQ(parse_tiff_compression(tiff_compression_name(c)), c);
    }
    EXPECT_EQ(tiff_compression_name(TiffCompression::PackBits), "PackBits");
    // Matching is case-sensitive and an unknown name gives no value, not a default compression.
    EXPECT_EQ(parse_tiff_compression("lzw"), std::nullopt);
    EXPECT_EQ(parse_tiff_compression(""), std::nullopt);
}

TEST(EncodeTiff, ChecksComeFirst) {
    // 48 bytes, just enough for 4 x 4 RGB, so taking one away is the smallest possible shortage.
    const Bytes px(4 * 4 * 3, 1);
    struct Case {
        const char* name;
        EncodeImage image;
        const char* message;
    };
    const Case cases[] = {{"no_channels", {U8(px), 4, 4, 0}, "unsupported channel count 0"},
                          {"zero_height", {U8(px), 4, 0, 3}, "zero dimension"},
                          {"short_buffer", {U8(px).first(47), 4, 4, 3}, "sample buffer too short: 47 < 48"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = encode_tiff(c.image, TiffCompression::Deflate, {});
        ASSERT_FALSE(r);
        // The messages match those of the JPEG and PNG encoders for the same mistakes, so a change
        // of wording affects their tests as well.
        EXPECT_EQ(r.error().message(), std::string("encode error: ") + c.message);
    }
}

}  // namespace
}  // namespace zorva::codecs::encode
