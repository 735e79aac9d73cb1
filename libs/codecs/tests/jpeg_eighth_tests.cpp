// The shared decode at an eighth of the size against libjpeg's own (djpeg -scale 1/8), byte for
// byte, on files cjpeg writes with each sampling, restart intervals, optimised tables and odd
// sizes, the data cut into few and many pieces; and the files it leaves to libjpeg.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "../src/jpeg_eighth.h"
#include "python_ref.h"
#include "tools.h"
#include "zorva/codecs/decode.h"

namespace zorva::codecs::test {
namespace {

// A picture with smooth colour, sharp edges and noise, so that every code length occurs.
Bytes ppm(std::uint32_t w, std::uint32_t h, std::uint32_t seed) {
    const std::string head = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    Bytes out(head.begin(), head.end());
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> noise(-40, 40);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            const bool edge = ((x / 13) + (y / 7)) % 3 == 0;
            const int base[3] = {static_cast<int>(255 * x / std::max(w, 1u)), static_cast<int>(255 * y / std::max(h, 1u)),
                                 edge ? 230 : 20};
            for (int c = 0; c < 3; ++c) out.push_back(static_cast<std::uint8_t>(std::clamp(base[c] + noise(rng), 0, 255)));
        }
    return out;
}

// The samples of a binary PPM or PGM.
Bytes pnm_samples(const Bytes& file) {
    std::size_t at = 0;
    for (int fields = 0; fields < 4 && at < file.size(); ++at) {
        if (std::isspace(file[at]) && at > 0 && !std::isspace(file[at - 1])) ++fields;
        if (fields == 4) break;
    }
    return Bytes(file.begin() + static_cast<std::ptrdiff_t>(at + 1), file.end());
}

// cjpeg's file of `picture` with `options`, and libjpeg's samples of it at an eighth of its size.
Bytes cjpeg(const TempDir& dir, const Bytes& picture, const std::string& options) {
    write_file(dir / "in.ppm", picture);
    EXPECT_EQ(run("cjpeg " + options + " -outfile " + shell_quote(dir / "a.jpg") + " " + shell_quote(dir / "in.ppm")).status, 0)
        << options;
    return read_file(dir / "a.jpg");
}

Bytes djpeg_eighth(const TempDir& dir, const Bytes& jpeg) {
    write_file(dir / "d.jpg", jpeg);
    EXPECT_EQ(run("djpeg -scale 1/8 -outfile " + shell_quote(dir / "ref.pnm") + " " + shell_quote(dir / "d.jpg")).status, 0);
    return pnm_samples(read_file(dir / "ref.pnm"));
}

struct Case {
    const char* name;
    std::uint32_t width, height;
    const char* cjpeg;  // options
};

class Eighth : public ::testing::TestWithParam<Case> {};

TEST_P(Eighth, EqualsLibjpeg) {
    require_tool("cjpeg");
    require_tool("djpeg");
    const Case& c = GetParam();
    TempDir dir;
    const Bytes jpeg = cjpeg(dir, ppm(c.width, c.height, c.width * 7 + c.height), c.cjpeg);
    const Bytes want = djpeg_eighth(dir, jpeg);
    for (const std::size_t pieces : {1, 2, 7, 40}) {
        const auto got = jpeg::decode_eighth(jpeg, pieces);
        ASSERT_TRUE(got) << pieces << " pieces";
        EXPECT_EQ(got->width, (c.width + 7) / 8);
        EXPECT_EQ(got->height, (c.height + 7) / 8);
        const auto& samples = std::get<std::vector<std::uint8_t>>(got->buf);
        ASSERT_EQ(samples.size(), want.size()) << pieces << " pieces";
        std::size_t differ = 0;
        for (std::size_t i = 0; i < samples.size(); ++i) differ += samples[i] != want[i];
        EXPECT_EQ(differ, 0u) << pieces << " pieces";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, Eighth,
    ::testing::Values(Case{"q90_420", 640, 480, "-quality 90 -sample 2x2"},
                      Case{"q75_422_odd", 641, 479, "-quality 75 -sample 2x1"},
                      Case{"q95_444_odd", 203, 117, "-quality 95 -sample 1x1"},
                      Case{"q85_12", 160, 120, "-quality 85 -sample 1x2"},
                      Case{"q80_411", 333, 97, "-quality 80 -sample 4x1"},
                      Case{"q80_42", 300, 200, "-quality 80 -sample 4x2"},
                      Case{"grey", 333, 251, "-quality 90 -grayscale"},
                      Case{"optimised", 500, 300, "-quality 97 -optimize -sample 2x2"},
                      Case{"restart_rows", 1001, 603, "-quality 90 -sample 2x2 -restart 3"},
                      Case{"restart_mcus", 96, 64, "-quality 60 -sample 2x1 -restart 1B"},
                      Case{"one_block", 8, 8, "-quality 50 -sample 2x2"},
                      Case{"large", 2400, 1600, "-quality 92 -sample 2x1"}),
    [](const auto& info) { return std::string(info.param.name); });

// Files libjpeg decodes in its own way, and damage it reports: none here.
TEST(EighthLeftToLibjpeg, NoneForOtherFilesAndDamage) {
    require_tool("cjpeg");
    TempDir dir;
    const auto made = [&](const std::string& options) { return cjpeg(dir, ppm(320, 240, 3), options); };
    EXPECT_FALSE(jpeg::decode_eighth(made("-progressive")));
    EXPECT_FALSE(jpeg::decode_eighth(made("-arithmetic")));
    EXPECT_FALSE(jpeg::decode_eighth(made("-rgb")));         // RGB components, no YCbCr
    const Bytes good = made("-quality 90 -sample 2x2");
    ASSERT_TRUE(jpeg::decode_eighth(good));
    for (const std::size_t pieces : {1, 5}) {
        const Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() * 2 / 3));
        EXPECT_FALSE(jpeg::decode_eighth(cut, pieces)) << "cut short, " << pieces << " pieces";
        // Bytes between the last block and the end marker.
        Bytes padded(good.begin(), good.end() - 2);
        padded.insert(padded.end(), {0x12, 0x34, 0x56, 0x78, 0xFF, 0xD9});
        EXPECT_FALSE(jpeg::decode_eighth(padded, pieces)) << "extra data, " << pieces << " pieces";
    }
}

// Where the segment with marker `code` starts (its 0xFF), before the scan's data; npos if none.
std::size_t segment_at(const Bytes& jpeg, std::uint8_t code) {
    for (std::size_t i = 2; i + 4 <= jpeg.size() && jpeg[i] == 0xFF;) {
        if (jpeg[i + 1] == code) return i;
        if (jpeg[i + 1] == 0xDA) break;
        i += 2 + ((std::size_t{jpeg[i + 2]} << 8) | jpeg[i + 3]);
    }
    return std::string::npos;
}

// The segment at `at` with `extra` appended to its content and its length raised to match.
Bytes grown(const Bytes& jpeg, std::size_t at, const Bytes& extra) {
    Bytes out = jpeg;
    const std::size_t length = ((std::size_t{out[at + 2]} << 8) | out[at + 3]) + extra.size();
    out[at + 2] = static_cast<std::uint8_t>(length >> 8);
    out[at + 3] = static_cast<std::uint8_t>(length);
    out.insert(out.begin() + static_cast<std::ptrdiff_t>(at + 2 + length - extra.size()), extra.begin(), extra.end());
    return out;
}

// Files whose data is fine but which libjpeg refuses or warns about: the shared decode must
// leave each to libjpeg, so that its error or damage report is the one the caller gets.
TEST(EighthLeftToLibjpeg, SegmentsLibjpegRefusesOrWarnsAbout) {
    require_tool("cjpeg");
    require_tool("djpeg");
    TempDir dir;
    const Bytes plain = cjpeg(dir, ppm(320, 240, 4), "-quality 90 -sample 2x2");
    const Bytes restarts = cjpeg(dir, ppm(320, 240, 4), "-quality 90 -sample 2x2 -restart 2");
    ASSERT_TRUE(jpeg::decode_eighth(plain));
    ASSERT_TRUE(jpeg::decode_eighth(restarts));
    const std::size_t dht = segment_at(plain, 0xC4), sof = segment_at(plain, 0xC0), sos = segment_at(plain, 0xDA);
    ASSERT_NE(dht, std::string::npos);
    ASSERT_EQ(plain[dht + 4], 0x00) << "the first table is the luminance DC table";
    const std::size_t dc_values = dht + 5 + 16;
    std::size_t dc_count = 0;
    for (std::size_t k = 0; k < 16; ++k) dc_count += plain[dht + 5 + k];

    // The DC table filled up with 16-bit codes down to the all-ones one, which no data uses.
    Bytes all_ones = plain;
    {
        std::size_t room = 1 << 16;  // the code space left, in units of one 16-bit code
        for (std::size_t len = 1; len <= 16; ++len) room -= std::size_t{plain[dht + 4 + len]} << (16 - len);
        ASSERT_GT(room, 0u);
        ASSERT_LE(dc_count + room, 256u);
        all_ones[dht + 5 + 15] = static_cast<std::uint8_t>(all_ones[dht + 5 + 15] + room);
        all_ones.insert(all_ones.begin() + static_cast<std::ptrdiff_t>(dc_values + dc_count), room, std::uint8_t{0});
        const std::size_t length = ((std::size_t{all_ones[dht + 2]} << 8) | all_ones[dht + 3]) + room;
        all_ones[dht + 2] = static_cast<std::uint8_t>(length >> 8);
        all_ones[dht + 3] = static_cast<std::uint8_t>(length);
    }
    // The DC symbol of the longest code, which this picture's differences never need, above 15.
    Bytes dc_symbol = plain;
    dc_symbol[dc_values + dc_count - 1] = 16;
    // A restart marker in data without restart intervals (the bytes around it are kept).
    Bytes stray_restart = plain;
    {
        std::size_t at = sos + 2 + ((std::size_t{plain[sos + 2]} << 8) | plain[sos + 3]);
        at += (plain.size() - at) / 2;
        while (plain[at] == 0xFF || plain[at - 1] == 0xFF) ++at;
        stray_restart.insert(stray_restart.begin() + static_cast<std::ptrdiff_t>(at), {0xFF, 0xD0});
    }
    // The second restart marker numbered out of turn.
    Bytes out_of_turn = restarts;
    {
        std::size_t seen = 0;
        for (std::size_t i = segment_at(restarts, 0xDA); i + 1 < out_of_turn.size(); ++i)
            if (out_of_turn[i] == 0xFF && out_of_turn[i + 1] >= 0xD0 && out_of_turn[i + 1] <= 0xD7 && ++seen == 2) {
                out_of_turn[i + 1] = 0xD3;
                break;
            }
        ASSERT_EQ(seen, 2u);
    }
    // A segment libjpeg does not know, before the scan.
    Bytes unknown = plain;
    unknown.insert(unknown.begin() + static_cast<std::ptrdiff_t>(sos), {0xFF, 0xA0, 0x00, 0x04, 0x00, 0x00});
    // Restart intervals of 0, in a segment one byte too long.
    Bytes long_dri = plain;
    long_dri.insert(long_dri.begin() + static_cast<std::ptrdiff_t>(sos), {0xFF, 0xDD, 0x00, 0x05, 0x00, 0x00, 0x00});

    const struct {
        const char* name;
        Bytes file;
    } cases[] = {
        {"the all-ones Huffman code", all_ones},
        {"a DC symbol above 15", dc_symbol},
        {"a restart marker without intervals", stray_restart},
        {"restart markers out of turn", out_of_turn},
        {"an unknown segment", unknown},
        {"a Huffman segment with bytes after its tables", grown(plain, dht, {0x00, 0x00, 0x00})},
        {"a frame segment one byte too long", grown(plain, sof, {0x00})},
        {"a scan header one byte too long", grown(plain, sos, {0x00})},
        {"a restart segment one byte too long", long_dri},
    };
    for (const auto& c : cases) {
        write_file(dir / "edited.jpg", c.file);
        // djpeg exits 1 on an error, 2 after a warning: the edit is one libjpeg objects to.
        EXPECT_NE(run("djpeg -scale 1/8 -outfile /dev/null " + shell_quote(dir / "edited.jpg")).status, 0) << c.name;
        for (const std::size_t pieces : {1, 5}) EXPECT_FALSE(jpeg::decode_eighth(c.file, pieces)) << c.name << ", " << pieces << " pieces";
    }
}

// Damaged data, with and without restart intervals: whatever the shared decode gives is
// libjpeg's reading of the same bytes, and it never reads outside the file.
TEST(EighthLeftToLibjpeg, DamagedDataGivesNothingOrLibjpegsPixels) {
    require_tool("cjpeg");
    require_tool("djpeg");
    TempDir dir;
    for (const char* options : {"-quality 85 -sample 2x2", "-quality 85 -sample 2x2 -restart 1"}) {
        SCOPED_TRACE(options);
        const Bytes good = cjpeg(dir, ppm(240, 160, 9), options);
        std::mt19937 rng(21);
        std::size_t taken = 0;
        for (int trial = 0; trial < 40; ++trial) {
            Bytes bad = good;
            // A byte of the entropy-coded data (past the headers, before the end marker), never 0xFF.
            const std::size_t at = good.size() / 3 + rng() % (good.size() / 2);
            const auto flipped = static_cast<std::uint8_t>(bad[at] ^ (1u << (rng() % 8)));
            bad[at] = flipped == 0xFF ? std::uint8_t{0x7F} : flipped;
            for (const std::size_t pieces : {1, 6}) {
                const auto got = jpeg::decode_eighth(bad, pieces);
                if (!got) continue;
                ++taken;
                EXPECT_EQ(std::get<std::vector<std::uint8_t>>(got->buf), djpeg_eighth(dir, bad))
                    << "byte " << at << ", " << pieces << " pieces";
            }
        }
        EXPECT_GT(taken, 0u) << "no damaged file decoded, so nothing was compared";
    }
}

// Through the decoder's front: a large preview asked for at a small size takes the shared
// decode and gives libjpeg's pixels.
TEST(EighthThroughDecode, SmallBoxOfLargeJpeg) {
    require_tool("cjpeg");
    require_tool("djpeg");
    TempDir dir;
    const Bytes jpeg = cjpeg(dir, ppm(3200, 2400, 5), "-quality 90 -sample 2x1");
    (void)djpeg_eighth(dir, jpeg);  // leaves ref.pnm
    DecodeOptions options;
    options.fit_within = std::pair{400u, 300u};
    const auto decoded = decode(jpeg, options);
    ASSERT_TRUE(decoded) << decoded.error().message();
    EXPECT_EQ(decoded->rgb.width(), 400u);
    EXPECT_EQ(decoded->rgb.height(), 300u);
    EXPECT_EQ(decoded->source_width, 3200u);
    EXPECT_EQ(decoded->source_height, 2400u);
    // libjpeg's pixels as a PNG, which decodes through the same sRGB mapping.
    ASSERT_EQ(run(std::string(zorva_test::PYTHON) + " -c \"from PIL import Image; Image.open('" + (dir / "ref.pnm").string() +
                  "').save('" + (dir / "ref.png").string() + "')\"")
                  .status,
              0);
    const auto ours = decode(read_file(dir / "ref.png"), {});
    ASSERT_TRUE(ours);
    ASSERT_EQ(ours->rgb.pixels().size(), decoded->rgb.pixels().size());
    std::size_t differ = 0;
    for (std::size_t i = 0; i < decoded->rgb.pixels().size(); ++i) {
        const auto a = decoded->rgb.pixels()[i], b = ours->rgb.pixels()[i];
        differ += a.r != b.r || a.g != b.g || a.b != b.b;
    }
    EXPECT_EQ(differ, 0u);
}

}  // namespace
}  // namespace zorva::codecs::test
