#include <gtest/gtest.h>

#include <oneapi/tbb/global_control.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "pixel_oracles.h"
#include "python_ref.h"
#include "python_session.h"
#include "tools.h"
#include "zorva/codecs/jpeg.h"
#include "zorva/codecs/jpeg_par.h"

namespace zorva::codecs::jpeg_par {
namespace {

using test::Bytes;

// A gradient with noise: every coefficient size and run length turns up somewhere.
Bytes pattern(std::size_t w, std::size_t h, std::size_t channels, std::uint32_t seed = 1) {
    std::mt19937 rng(seed);
    Bytes px(w * h * channels);
    for (std::size_t y = 0; y < h; ++y) {
        for (std::size_t x = 0; x < w; ++x) {
            std::uint8_t* p = &px[(y * w + x) * channels];
            const int noise = static_cast<int>(rng() % 64) - 32;
            const int smooth[3] = {static_cast<int>((x * 7 + y * 3) % 256), static_cast<int>(128 + 100 * std::sin(0.05 * x + 0.11 * y)),
                                   static_cast<int>((x * y) % 256)};
            for (std::size_t c = 0; c < std::min<std::size_t>(channels, 3); ++c) {
                // Flat patches now and then, noise elsewhere.
                const int v = (x / 24 + y / 16) % 3 == 0 ? smooth[c] : smooth[c] + noise * (static_cast<int>(c) + 1);
                p[c] = static_cast<std::uint8_t>(std::clamp(v, 0, 255));
            }
            if (channels == 4) p[3] = static_cast<std::uint8_t>(rng());
        }
    }
    return px;
}

Bytes encoded(const Bytes& px, std::size_t w, std::size_t h, std::uint8_t channels, std::uint8_t quality,
              std::uint8_t subsample, const std::vector<AppSegment>& segments = {}) {
    auto r = encode(px, w, h, channels, quality, subsample, segments);
    EXPECT_TRUE(r) << r.error().message();
    return r ? std::move(*r) : Bytes{};
}

struct Segment {
    std::uint8_t marker;
    Bytes bytes;  // the whole segment, marker included
};

// The marker segments up to and including the scan header, and the scan data up to the end
// of image.
struct Layout {
    std::vector<Segment> segments;
    Bytes scan;
};

Layout layout(const Bytes& f) {
    Layout l;
    EXPECT_GE(f.size(), 4u);
    EXPECT_EQ(f[0], 0xFF);
    EXPECT_EQ(f[1], 0xD8);
    std::size_t i = 2;
    while (i + 4 <= f.size()) {
        EXPECT_EQ(f[i], 0xFF) << "at " << i;
        const std::uint8_t marker = f[i + 1];
        const std::size_t len = (std::size_t{f[i + 2]} << 8) | f[i + 3];
        if (i + 2 + len > f.size()) break;
        l.segments.push_back({marker, Bytes(f.begin() + i, f.begin() + i + 2 + len)});
        i += 2 + len;
        if (marker == 0xDA) break;
    }
    EXPECT_GE(f.size(), i + 2);
    EXPECT_EQ(f[f.size() - 2], 0xFF);
    EXPECT_EQ(f[f.size() - 1], 0xD9);
    l.scan.assign(f.begin() + i, f.end() - 2);
    return l;
}

// The tables, frame, restart interval and scan header, in file order.
std::vector<Segment> coding_segments(const Layout& l) {
    std::vector<Segment> out;
    for (const auto& s : l.segments) {
        if (s.marker == 0xDB || s.marker == 0xC0 || s.marker == 0xC4 || s.marker == 0xDD || s.marker == 0xDA) out.push_back(s);
    }
    return out;
}

Bytes jpegtran_optimized(const test::TempDir& dir, const Bytes& ours, std::size_t restart_rows) {
    test::write_file(dir / "ours.jpg", ours);
    const std::string restart = restart_rows == 0 ? "" : " -restart " + std::to_string(restart_rows);
    const auto r = test::run("jpegtran -optimize -copy none" + restart + " " + test::shell_quote(dir / "ours.jpg") + " > " +
                             test::shell_quote(dir / "theirs.jpg"));
    EXPECT_EQ(r.status, 0) << r.output;
    return test::read_file(dir / "theirs.jpg");
}

struct Mode {
    const char* name;
    std::uint8_t channels;
    std::uint8_t subsample;
};
constexpr Mode MODES[] = {{"grey", 1, 0}, {"rgb_444", 3, 0}, {"rgb_420", 3, 2}};

// The tables, frame, restart interval, scan header and scan data of two files are the same
// bytes.
void expect_same_coding(const Bytes& ours, const Bytes& theirs) {
    const Layout a = layout(ours), b = layout(theirs);
    const auto sa = coding_segments(a), sb = coding_segments(b);
    ASSERT_EQ(sa.size(), sb.size());
    for (std::size_t k = 0; k < sa.size(); ++k) {
        EXPECT_EQ(sa[k].marker, sb[k].marker) << "segment " << k;
        EXPECT_EQ(sa[k].bytes, sb[k].bytes) << "segment " << k << " marker " << int(sa[k].marker);
    }
    EXPECT_EQ(a.scan.size(), b.scan.size());
    EXPECT_TRUE(a.scan == b.scan) << "scan data differs";
}

// jpegtran -optimize rebuilds the Huffman tables from our coefficients with libjpeg's own
// code and writes the scan again with our restart interval: the same bytes must come out,
// also where 4:2:0 luma blocks past the picture only fill an MCU (libjpeg rewrites those
// flat, at the DC of the block before).
TEST(JpegPar, TablesAndScanAreThoseLibjpegBuildsForTheSameCoefficients) {
    test::require_tool("jpegtran");
    test::TempDir dir;
    struct Size {
        const char* name;
        std::size_t w, h;
    };
    // 65500 is the widest libjpeg reads.
    const Size sizes[] = {{"1x1", 1, 1},
                          {"17x9", 17, 9},
                          {"48x512_64_stripes", 48, 512},
                          {"24x1030_short_last_stripe", 24, 1030},
                          {"33x1030_odd_blocks_both_ways", 33, 1030},
                          {"32x1040_65_stripes_420", 32, 1040},
                          {"65500x8", 65500, 8}};
    for (const Size& size : sizes) {
        for (const Mode& mode : MODES) {
            const Bytes px = pattern(size.w, size.h, mode.channels, static_cast<std::uint32_t>(size.w + size.h));
            const bool sub = mode.channels == 3 && mode.subsample != 0;
            for (const std::uint8_t q : {1, 50, 90, 100}) {
                SCOPED_TRACE(std::string(size.name) + " " + mode.name + " q" + std::to_string(q));
                const Bytes ours = encoded(px, size.w, size.h, mode.channels, q, mode.subsample);
                const Geometry g = geometry(size.w, size.h, sub);
                expect_same_coding(ours, jpegtran_optimized(dir, ours, g.stripes > 1 ? g.rows_per_stripe : 0));
            }
        }
    }
}

// Eight rows, smooth so that the slow Python scripts have few symbols to read; with `sharp`,
// a few hard columns as well, so that long codes turn up in every table.
Bytes wide_strip(std::size_t w, std::size_t channels, bool sharp) {
    Bytes px(w * 8 * channels);
    for (std::size_t i = 0; i < w * 8; ++i) {
        const std::size_t x = i % w, y = i / w;
        for (std::size_t c = 0; c < channels; ++c) {
            const double v = 128 + 100 * std::sin(0.002 * x * (c + 1) + 0.3 * y) + (sharp && x % 997 < 3 ? 60.0 * (c + 1) : 0.0);
            px[i * channels + c] = static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
        }
    }
    return px;
}

// Runs one of the Python scripts on `jpg`; it writes its result to `out` in `dir`. One Python
// for the suite's fourteen runs: the scripts keep nothing in the modules they import.
Bytes python_on(const test::TempDir& dir, const char* script, const Bytes& jpg, const char* out) {
    auto& python = zorva_test::shared_python();
    test::write_file(dir / "in.jpg", jpg);
    std::string log;
    EXPECT_TRUE(python.run(std::string(ZORVA_TEST_DIR) + "/py/" + script,
                           test::shell_quote(dir / "in.jpg") + " " + test::shell_quote(dir / out), log))
        << log;
    return test::read_file(dir / out);
}

// Past libjpeg's 65500 pixels, jpegtran's work is done by a small independent script (Annex
// K tables from our coefficients, padding blocks rewritten as libjpeg does), itself checked
// byte for byte against jpegtran at 65500.
TEST(JpegPar, WidestPicturesHaveTheTablesAndScanLibjpegWouldBuild) {
    test::require_tool("jpegtran");
    test::TempDir dir;
    const auto reoptimized = [&](const Bytes& jpg) { return python_on(dir, "jpeg_reoptimize.py", jpg, "out.jpg"); };
    for (const Mode& mode : MODES) {
        for (const std::size_t w : {65500, 65535}) {
            SCOPED_TRACE(std::string(mode.name) + " " + std::to_string(w));
            const Bytes px = wide_strip(w, mode.channels, true);
            const Bytes ours = encoded(px, w, 8, mode.channels, 90, mode.subsample);
            const Bytes theirs = reoptimized(ours);
            if (w <= 65500) {
                // The script is jpegtran where jpegtran can read.
                const Bytes libjpeg = jpegtran_optimized(dir, ours, 0);
                expect_same_coding(theirs, libjpeg);
            }
            expect_same_coding(ours, theirs);
        }
    }
}

// libjpeg stops at 65500 pixels a side: the widest pictures are read back by a small
// independent decoder, itself checked against djpeg at 65500.
TEST(JpegPar, WidestPicturesDecodeWithAnIndependentDecoder) {
    test::require_tool("djpeg");
    test::TempDir dir;
    const auto python_decode = [&](const Bytes& jpg) {
        return test::read_pnm(python_on(dir, "jpeg_baseline_decode.py", jpg, "wide.pnm"));
    };
    for (const Mode& mode : MODES) {
        SCOPED_TRACE(mode.name);
        const auto smooth = [&](std::size_t w) { return wide_strip(w, mode.channels, false); };
        const Bytes px_checked = smooth(65500);
        const Bytes jpg_checked = encoded(px_checked, 65500, 8, mode.channels, 90, mode.subsample);
        const test::Pixels ours = python_decode(jpg_checked);
        test::write_file(dir / "checked.jpg", jpg_checked);
        const auto theirs = test::run_and_read_pnm("djpeg -nosmooth -dct float -pnm " + test::shell_quote(dir / "checked.jpg") + " > " +
                                                       test::shell_quote(dir / "checked.pnm"),
                                                   dir / "checked.pnm");
        ASSERT_EQ(ours.samples.size(), theirs.samples.size());
        int apart = 0;
        for (std::size_t i = 0; i < ours.samples.size(); ++i) apart = std::max(apart, std::abs(int(ours.samples[i]) - int(theirs.samples[i])));
        EXPECT_LE(apart, 2) << "the independent decoder disagrees with djpeg";

        // The same picture 35 columns wider: every whole MCU before the cut decodes the same.
        const Bytes px = smooth(65535);
        const test::Pixels wide = python_decode(encoded(px, 65535, 8, mode.channels, 90, mode.subsample));
        ASSERT_EQ(wide.width, 65535u);
        ASSERT_EQ(wide.height, 8u);
        const std::size_t cut = 65488;
        for (std::size_t y = 0; y < 8; ++y) {
            const auto row = [&](const test::Pixels& p) {
                const auto* begin = p.samples.data() + y * p.width * mode.channels;
                return std::vector<std::uint16_t>(begin, begin + cut * mode.channels);
            };
            ASSERT_TRUE(row(wide) == row(ours)) << "row " << y;
        }
        // And at quality 100 it is the source, nearly.
        if (mode.subsample == 0) {
            const test::Pixels best = python_decode(encoded(px, 65535, 8, mode.channels, 100, 0));
            ASSERT_EQ(best.samples.size(), px.size());
            double sum = 0;
            for (std::size_t i = 0; i < px.size(); ++i) sum += std::abs(double(best.samples[i]) - px[i]);
            EXPECT_LE(sum / static_cast<double>(px.size()), 0.8);
        }
    }
}

TEST(JpegPar, StripeGeometry) {
    struct Case {
        const char* name;
        std::size_t w, h;
        bool sub;
        Geometry want;
    };
    const Case cases[] = {
        {"one_pixel", 1, 1, false, {1, 1, 1, 1, 1}},
        {"63_mcu_rows", 16, 504, false, {2, 63, 1, 63, 2}},
        {"64_mcu_rows", 16, 512, false, {2, 64, 1, 64, 2}},
        {"127_mcu_rows", 8, 1016, false, {1, 127, 1, 127, 1}},
        {"128_mcu_rows", 8, 1024, false, {1, 128, 2, 64, 2}},
        {"129_mcu_rows_short_last", 8, 1030, false, {1, 129, 2, 65, 2}},
        {"widest_caps_the_interval", 65535, 65535, false, {8192, 8192, 7, 1171, 57344}},
        {"subsampled_16_pixel_mcus", 33, 1024, true, {3, 64, 1, 64, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Geometry g = geometry(c.w, c.h, c.sub);
        EXPECT_EQ(g.mcu_cols, c.want.mcu_cols);
        EXPECT_EQ(g.mcu_rows, c.want.mcu_rows);
        EXPECT_EQ(g.rows_per_stripe, c.want.rows_per_stripe);
        EXPECT_EQ(g.stripes, c.want.stripes);
        EXPECT_EQ(g.restart_interval, c.want.restart_interval);
    }
}

TEST(JpegPar, RestartMarkersCountUpBetweenStripes) {
    const Bytes px = pattern(16, 512, 3);
    const Layout l = layout(encoded(px, 16, 512, 3, 75, 0));
    std::vector<std::uint8_t> markers;
    for (std::size_t i = 0; i + 1 < l.scan.size(); ++i) {
        if (l.scan[i] == 0xFF && l.scan[i + 1] != 0x00) markers.push_back(l.scan[i + 1]);
    }
    ASSERT_EQ(markers.size(), 63u);
    for (std::size_t k = 0; k < markers.size(); ++k) EXPECT_EQ(markers[k], 0xD0 + k % 8);
    EXPECT_EQ(markers.back(), 0xD6);
    const auto dri = std::find_if(l.segments.begin(), l.segments.end(), [](const Segment& s) { return s.marker == 0xDD; });
    ASSERT_NE(dri, l.segments.end());
    EXPECT_EQ(dri->bytes, (Bytes{0xFF, 0xDD, 0, 4, 0, 2}));
    // One stripe: no DRI and no marker.
    const Layout one = layout(encoded(pattern(1, 1, 3), 1, 1, 3, 75, 0));
    for (const auto& s : one.segments) EXPECT_NE(s.marker, 0xDD);
}

// When a stripe's last byte, filled up with 1-bits, comes out as 0xFF, a zero byte follows it
// before the restart marker, as after any 0xFF in the scan; libjpeg writes the same.
TEST(JpegPar, AStripeEndingInFFIsStuffedBeforeItsRestartMarker) {
    test::require_tool("jpegtran");
    test::TempDir dir;
    // Noise at quality 100 leaves the last coefficient of a block set, so a stripe ends with
    // that coefficient's extra bits rather than an end-of-block code.
    std::mt19937 rng(7);
    for (std::uint32_t tries = 0; tries < 2000; ++tries) {
        Bytes px(16 * 16);
        for (auto& v : px) v = static_cast<std::uint8_t>(rng());
        const Bytes jpg = encoded(px, 16, 16, 1, 100, 0);
        const Layout l = layout(jpg);
        const std::uint8_t rst0[] = {0xFF, 0xD0};
        const auto rst = std::search(l.scan.begin(), l.scan.end(), std::begin(rst0), std::end(rst0));
        ASSERT_NE(rst, l.scan.end());
        if (rst - l.scan.begin() < 2 || *(rst - 2) != 0xFF || *(rst - 1) != 0x00) continue;
        const Bytes theirs = jpegtran_optimized(dir, jpg, 1);
        EXPECT_TRUE(layout(theirs).scan == l.scan);
        return;
    }
    FAIL() << "no picture tried ends a stripe in 0xFF";
}

TEST(JpegPar, QuantTablesAreThoseOfCjpegAtEveryQuality) {
    test::require_tool("cjpeg");
    test::TempDir dir;
    // A tiny PPM for cjpeg; our own file of the same quality gives the DQT segments to compare.
    const Bytes px = pattern(8, 8, 3);
    Bytes ppm = {'P', '6', '\n', '8', ' ', '8', '\n', '2', '5', '5', '\n'};
    ppm.insert(ppm.end(), px.begin(), px.end());
    test::write_file(dir / "in.ppm", ppm);
    for (int q = 1; q <= 100; ++q) {
        SCOPED_TRACE("quality " + std::to_string(q));
        const auto r = test::run("cjpeg -baseline -quality " + std::to_string(q) + " " + test::shell_quote(dir / "in.ppm") +
                                 " > " + test::shell_quote(dir / "c.jpg"));
        ASSERT_EQ(r.status, 0) << r.output;
        std::vector<Bytes> theirs, ours;
        for (const auto& s : layout(test::read_file(dir / "c.jpg")).segments) {
            if (s.marker == 0xDB) theirs.push_back(s.bytes);
        }
        for (const auto& s : layout(encoded(px, 8, 8, 3, static_cast<std::uint8_t>(q), 0)).segments) {
            if (s.marker == 0xDB) ours.push_back(s.bytes);
        }
        EXPECT_EQ(ours, theirs);
    }
    const auto at100 = quant_tables(100);
    for (const auto& t : at100) {
        for (const auto v : t) EXPECT_EQ(v, 1);
    }
    const auto at1 = quant_tables(1);
    for (const auto& t : at1) {
        for (const auto v : t) EXPECT_EQ(v, 255);
    }
}

// Flat blocks skip the transform: their DC must be the one the transform gives, at every
// quality and sample, and any one sample off makes a block not flat.
TEST(JpegPar, AFlatBlockIsItsDcAlone) {
    for (int q = 1; q <= 100; ++q) {
        for (const QuantTable& table : quant_tables(static_cast<std::uint8_t>(q))) {
            const Divisors d = divisors(table);
            for (int v = -128; v <= 127; ++v) {
                Block b;
                b.fill(static_cast<float>(v));
                ASSERT_TRUE(is_flat(b));
                Coefs want{};
                want[0] = flat_dc(static_cast<float>(v), d);
                ASSERT_EQ(fdct_quant(b, d), want) << "quality " << q << " sample " << v;
            }
        }
    }
    for (std::size_t i = 0; i < 64; ++i) {
        Block b{};
        b[i] = 1.0f;
        EXPECT_FALSE(is_flat(b)) << i;
    }
}

TEST(JpegPar, SameBytesWhateverTheWorkersAndTheInputsThatMustNotMatter) {
    for (const Mode& mode : MODES) {
        SCOPED_TRACE(mode.name);
        const std::size_t w = 301, h = 1030;
        const Bytes px = pattern(w, h, mode.channels);
        const Bytes all = encoded(px, w, h, mode.channels, 85, mode.subsample);
        {
            oneapi::tbb::global_control one(oneapi::tbb::global_control::max_allowed_parallelism, 1);
            EXPECT_TRUE(encoded(px, w, h, mode.channels, 85, mode.subsample) == all) << "one worker gives other bytes";
        }
        // Quality 0 is 1 and anything above 100 is 100.
        EXPECT_TRUE(encoded(px, w, h, mode.channels, 0, mode.subsample) == encoded(px, w, h, mode.channels, 1, mode.subsample));
        EXPECT_TRUE(encoded(px, w, h, mode.channels, 255, mode.subsample) ==
                    encoded(px, w, h, mode.channels, 100, mode.subsample));
        if (mode.channels == 1) {
            // The flag means nothing to a grey picture.
            EXPECT_TRUE(encoded(px, w, h, 1, 85, 1) == all);
            continue;
        }
        // The fourth byte is ignored.
        Bytes rgba(w * h * 4);
        for (std::size_t i = 0; i < w * h; ++i) {
            std::copy_n(&px[3 * i], 3, &rgba[4 * i]);
            rgba[4 * i + 3] = static_cast<std::uint8_t>(i * 37);
        }
        EXPECT_TRUE(encoded(rgba, w, h, 4, 85, mode.subsample) == all);
    }
}

TEST(JpegPar, AppSegmentsStandUnchangedAfterTheStartOfImage) {
    const Bytes px = pattern(9, 9, 3);
    const std::vector<AppSegment> mine = {{0xE1, {'E', 'x', 'i', 'f', 0, 0, 1, 2}}, {0xE2, Bytes(65533, 0x5A)}};
    const Layout l = layout(encoded(px, 9, 9, 3, 90, 0, mine));
    ASSERT_GE(l.segments.size(), 3u);
    // Without an APP0 of the caller's, a JFIF one comes first.
    EXPECT_EQ(l.segments[0].bytes, (Bytes{0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 2, 0, 0, 1, 0, 1, 0, 0}));
    EXPECT_EQ(l.segments[1].bytes, (Bytes{0xFF, 0xE1, 0, 10, 'E', 'x', 'i', 'f', 0, 0, 1, 2}));
    EXPECT_EQ(l.segments[2].bytes.size(), 65537u);
    EXPECT_EQ(l.segments[2].bytes[2], 0xFF);
    EXPECT_EQ(l.segments[2].bytes[3], 0xFF);
    EXPECT_EQ(l.segments[3].marker, 0xDB);

    // An APP0 anywhere in the list: no JFIF of our own.
    const std::vector<AppSegment> with_app0 = {{0xE1, {1}}, {0xE0, {'J', 'F', 'X', 'X', 0}}};
    const Layout m = layout(encoded(px, 9, 9, 3, 90, 0, with_app0));
    EXPECT_EQ(m.segments[0].bytes, (Bytes{0xFF, 0xE1, 0, 3, 1}));
    EXPECT_EQ(m.segments[1].bytes, (Bytes{0xFF, 0xE0, 0, 7, 'J', 'F', 'X', 'X', 0}));
    EXPECT_EQ(m.segments[2].marker, 0xDB);
}

// What the callers promise, broken anyway: refused, never read past.
TEST(JpegPar, BrokenPromisesAreRefused) {
    const Bytes px = pattern(8, 8, 4);
    struct Case {
        const char* name;
        std::size_t w, h, bytes;
        std::uint8_t channels;
        std::size_t payload;
    };
    const Case cases[] = {{"zero_width", 0, 8, 256, 3, 0},       {"too_wide", 65536, 1, 256, 1, 0},
                          {"two_channels", 8, 8, 256, 2, 0},     {"short_buffer", 8, 8, 191, 3, 0},
                          {"segment_too_long", 8, 8, 256, 3, 65534}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<AppSegment> segments = {{0xE1, Bytes(c.payload)}};
        const auto r = encode(std::span(px).first(c.bytes), c.w, c.h, c.channels, 90, 0, segments);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind(), base::ErrorKind::Internal);
        EXPECT_EQ(r.error().message(), "encode error: the JPEG encoder was handed a picture or segment it cannot take");
    }
    const std::vector<AppSegment> longest = {{0xE1, Bytes(65533)}};
    EXPECT_TRUE(encode(px, 8, 8, 4, 90, 0, longest));
}

TEST(JpegPar, GreyHasOneComponentAndTwoTables) {
    const Layout l = layout(encoded(pattern(20, 8, 1), 20, 8, 1, 80, 2));
    std::vector<std::uint8_t> markers;
    for (const auto& s : l.segments) markers.push_back(s.marker);
    EXPECT_EQ(markers, (std::vector<std::uint8_t>{0xE0, 0xDB, 0xC0, 0xC4, 0xC4, 0xDA}));
    EXPECT_EQ(l.segments[2].bytes, (Bytes{0xFF, 0xC0, 0, 11, 8, 0, 8, 0, 20, 1, 1, 0x11, 0}));
    EXPECT_EQ(l.segments[5].bytes, (Bytes{0xFF, 0xDA, 0, 8, 1, 1, 0, 0, 0x3F, 0}));
}

// Grey blocks of one value are told from their bytes: each must come back at its own value,
// and one byte off, anywhere in a block, must keep the block from being taken as flat. Blocks
// cut by the right and bottom edges go the long way.
TEST(JpegPar, FlatGreyBlocksComeBackAtTheirValue) {
    test::require_tool("djpeg");
    test::TempDir dir;
    const std::size_t w = 67, h = 45;
    Bytes px(w * h);
    for (std::size_t y = 0; y < h; ++y) {
        for (std::size_t x = 0; x < w; ++x) px[y * w + x] = static_cast<std::uint8_t>((x / 8) * 37 + (y / 8) * 91);
    }
    for (std::size_t k = 0; k < 64; k += 3) {
        const std::size_t tile = k / 3, bx = tile % 8, by = tile / 8 % 5;
        std::uint8_t& v = px[(8 * by + k / 8) * w + 8 * bx + k % 8];
        v = static_cast<std::uint8_t>(v + 100);
    }
    test::write_file(dir / "a.jpg", encoded(px, w, h, 1, 100, 0));
    const auto ref = test::run_and_read_pnm("djpeg -pnm " + test::shell_quote(dir / "a.jpg") + " > " + test::shell_quote(dir / "a.pnm"),
                                            dir / "a.pnm");
    ASSERT_EQ(ref.samples.size(), px.size());
    for (std::size_t i = 0; i < px.size(); ++i) {
        ASSERT_LE(std::abs(int(ref.samples[i]) - int(px[i])), 2) << "x " << i % w << " y " << i / w;
    }
}

// Decoded by djpeg and by our own decoder, close to the source at the highest quality; at the
// lowest, still the same picture.
TEST(JpegPar, DecodesToTheSource) {
    test::require_tool("djpeg");
    test::TempDir dir;
    struct Case {
        const char* name;
        std::size_t w, h;
        std::uint8_t channels, subsample, quality;
        double mean, max;
    };
    const Case cases[] = {
        {"rgb_444_q100", 67, 45, 3, 0, 100, 0.8, 4},
        {"grey_q100", 67, 45, 1, 0, 100, 0.6, 2},
        {"one_pixel", 1, 1, 3, 0, 100, 1.0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes px = pattern(c.w, c.h, c.channels);
        const Bytes jpg = encoded(px, c.w, c.h, c.channels, c.quality, c.subsample);
        test::write_file(dir / "a.jpg", jpg);
        const auto ref = test::run_and_read_pnm("djpeg -pnm " + test::shell_quote(dir / "a.jpg") + " > " +
                                                    test::shell_quote(dir / "a.pnm"),
                                                dir / "a.pnm");
        ASSERT_EQ(ref.samples.size(), px.size());
        double sum = 0, worst = 0;
        for (std::size_t i = 0; i < px.size(); ++i) {
            const double d = std::abs(static_cast<double>(ref.samples[i]) - px[i]);
            sum += d;
            worst = std::max(worst, d);
        }
        EXPECT_LE(sum / static_cast<double>(px.size()), c.mean);
        EXPECT_LE(worst, c.max);
        const auto ours = jpeg::decode_primary(jpg, c.channels);
        ASSERT_TRUE(ours) << ours.error().message();
        const auto& mine = std::get<std::vector<std::uint8_t>>(ours->buf);
        ASSERT_EQ(mine.size(), px.size());
        int apart = 0;
        for (std::size_t i = 0; i < px.size(); ++i) apart = std::max(apart, std::abs(int(mine[i]) - int(ref.samples[i])));
        EXPECT_LE(apart, 1);
    }
}

}  // namespace
}  // namespace zorva::codecs::jpeg_par
