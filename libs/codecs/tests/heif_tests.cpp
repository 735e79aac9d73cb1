// The HEIF branch of the decoding entry: limits before decoding, the shown size as header,
// refusals mapped to codec errors, the thumbnail shortcut, and a whole decode against
// heif-convert.
#include <gtest/gtest.h>

#include "../../heif/tests/heif_test_util.h"
#include "zorva/codecs/decode.h"
#include "zorva/codecs/heif.h"

namespace zorva::codecs {
namespace {

namespace ht = zorva::heif::test;
using ht::Bytes;
using ht::q;
using ht::run;

// The first four bytes read as a big-endian 60, which matches the 60 bytes of 0x5a that fill the
// buffer to 64. The length is consistent but the payload is no coded picture, so tests using it
// must get their answer before any pixels are decoded.
const Bytes JUNK = [] {
    Bytes b{0, 0, 0, 60};
    b.resize(64, 0x5a);
    return b;
}();

// Announces w x h in both the SPS and ispe while carrying JUNK as its data. The hvcC goes in
// first, and RefusalsBecomeCodecErrors relies on that when it overwrites properties[0]. Entries in
// extra follow ispe, so a transform such as irot comes after the size it acts on.
ht::TestItem junk_item(std::uint32_t id, std::uint32_t w, std::uint32_t h, std::vector<Bytes> extra = {}) {
    ht::SpsFields f;
    f.width = w;
    f.height = h;
    ht::TestItem it{id, "hvc1", JUNK, {ht::hvcc(1, 8, {ht::sps_nal(f)}), ht::ispe(w, h)}, false, {}};
    it.properties.insert(it.properties.end(), extra.begin(), extra.end());
    return it;
}

TEST(HeifEntry, ShownSizeOverTheLimitIsTooLargeBeforeDecoding) {
    ht::TestFile f;
    // 1200 x 900 is 1,080,000 pixels, just over the limit of 1,000,000. Since the data is JUNK,
    // getting too_large rather than a decoding error shows that the limit is checked first.
    f.items.push_back(junk_item(1, 1200, 900));
    DecodeOptions o;
    o.max_pixels = 1000000;
    const auto d = decode(ht::build(f), o);
    ASSERT_FALSE(d);
    EXPECT_EQ(d.error(), Error::too_large(1200, 900));
}

TEST(HeifEntry, HeaderIsTheRotatedSize) {
    ht::TestFile f;
    // One quarter turn swaps 640x480 into 480x640. The expected orientation is Normal because the
    // turn is already counted in the size, and reporting it again would make a caller rotate
    // twice.
    f.items.push_back(junk_item(1, 640, 480, {ht::irot(1)}));
    const auto h = read_header(ht::build(f));
    ASSERT_TRUE(h) << h.error().message();
    EXPECT_EQ(*h, (ImageHeader{480, 640, base::Orientation::Normal, Format::Heif}));
}

TEST(HeifEntry, RefusalsBecomeCodecErrors) {
    ht::TestFile sequence;
    sequence.items.push_back(junk_item(1, 64, 64));
    // Both entry points must give the same refusal, so decode and read_header are run on the same
    // bytes.
    sequence.with_meta = false;
    const Bytes seq = ht::build(sequence);
    const Error refused = Error::unsupported(Format::Heif, zorva::heif::SEQUENCE_REASON);
    EXPECT_EQ(decode(seq, DecodeOptions{}).error(), refused);
    EXPECT_EQ(read_header(seq).error(), refused);

    ht::TestFile empty_grid;
    // A 1x1 grid needs one tile, but no reference is added to the file, so the grid has nothing to
    // draw from.
    empty_grid.items.push_back(ht::TestItem{1, "grid", ht::grid_data(1, 1, 64, 64), {ht::ispe(64, 64)}, true, {}});
    EXPECT_EQ(decode(ht::build(empty_grid), DecodeOptions{}).error(),
              Error::malformed(Format::Heif, "grid lists no tiles"));

    ht::TestFile big;
    big.items.push_back(junk_item(1, 64, 64, {}));
    big.items[0].properties[0] = ht::hvcc(1, 8, {});  // no parameter sets
    EXPECT_EQ(decode(ht::build(big), DecodeOptions{}).error(),
              Error::malformed(Format::Heif, "hvcC carries no parameter sets"));
}

// The first pixel of a decode as 8-bit sRGB.
std::array<int, 3> first_pixel(const std::expected<Decoded, Error>& d) {
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value. The message is evaluated only on failure, so error() is not called on a
    // successful decode.
    EXPECT_TRUE(d.has_value()) << d.error().message();
    // The zeros returned here are black, which is far from both red and blue, so the caller's
    // colour check fails as well.
    if (!d) return {};
    const auto img = d->to_srgb8();
    const auto p = img.pixels()[0];
    return {p.r, p.g, p.b};
}

class HeifThumbnailShortcut : public ::testing::Test {
protected:
    void SetUp() override {
        ht::require_tool("heif-enc");
        ht::require_tool("convert");
        // Each picture has its own plain colour, so one decoded pixel tells which item was used.
        // The primary and the 128x96 thumbnail are both 4:3, while 128x72 is 16:9.
        primary_ = code("256x192", "blue");
        thumb43_ = code("128x96", "red");
        thumb169_ = code("128x72", "lime");
    }
    // Files are named by colour alone, so a colour used twice within one test would overwrite the
    // earlier files.
    ht::Coded1 code(const std::string& size, const std::string& colour) {
        const auto png = dir_ / (colour + ".png"), heic = dir_ / (colour + ".heic");
        // PNG24: heif-enc misreads the one-bit palette PNG a plain colour would become.
        EXPECT_EQ(run("convert -size " + size + " xc:" + colour + " -depth 8 PNG24:" + png.string()).status, 0);
        EXPECT_EQ(run("heif-enc -q 90 -o " + q(heic) + " " + q(png)).status, 0);
        return ht::extract(ht::read_file(heic));
    }
    // The order of thumbs becomes the order of items and references in the file, which the tie
    // cases depend on.
    Bytes file_with(const std::vector<const ht::Coded1*>& thumbs) const {
        ht::TestFile f;
        const auto item = [](std::uint32_t id, const ht::Coded1& c) {
            return ht::TestItem{id, "hvc1", c.data, {c.hvcc_box, ht::ispe(c.width, c.height)}, false, {}};
        };
        f.items.push_back(item(1, primary_));
        for (std::size_t k = 0; k < thumbs.size(); ++k) {
            // The primary holds id 1, so thumbnails count from 2, and each thmb reference points
            // from the thumbnail to the primary.
            const auto id = static_cast<std::uint32_t>(k + 2);
            f.items.push_back(item(id, *thumbs[k]));
            f.refs.push_back(ht::TestRef{"thmb", id, {1}});
        }
        return ht::build(f);
    }
    ht::TempDir dir_;
    ht::Coded1 primary_, thumb43_, thumb169_;
};

TEST_F(HeifThumbnailShortcut, UsedOnlyWhenLargeEnoughAndOfTheSameShape) {
    // Allows 6 levels per channel for lossy coding and colour conversion. The colours compared
    // differ by 255 in at least one channel, so the slack cannot confuse them.
    const auto near = [](std::array<int, 3> a, std::array<int, 3> b) {
        for (int i = 0; i < 3; ++i)
            if (std::abs(a[i] - b[i]) > 6) return false;
        return true;
    };
    const std::array<int, 3> blue{0, 0, 255}, red{255, 0, 0};
    DecodeOptions box100;
    box100.fit_within = std::pair{100u, 100u};
    // Both thumbnails have a longer side of 128: the first listed wins the tie.
    const auto with43 = decode(file_with({&thumb43_, &thumb169_}), box100);
    EXPECT_TRUE(near(first_pixel(with43), red));
    ASSERT_TRUE(with43);
    // The source size stays that of the primary even though the pixels came from the 128x96
    // thumbnail.
    EXPECT_EQ(with43->source_width, 256u);
    EXPECT_EQ(with43->source_height, 192u);
    EXPECT_EQ(with43->width, 100u);
    // A 16:9 thumbnail of a 4:3 picture is not used, even when it wins the tie.
    EXPECT_TRUE(near(first_pixel(decode(file_with({&thumb169_}), box100)), blue));
    // The 16:9 thumbnail is listed first and wins the tie, then fails on shape. The result is the
    // primary, not the second thumbnail, although that one would have fitted.
    EXPECT_TRUE(near(first_pixel(decode(file_with({&thumb169_, &thumb43_}), box100)), blue));
    // No thumbnail has a longer side of 200.
    DecodeOptions box200;
    box200.fit_within = std::pair{200u, 150u};
    EXPECT_TRUE(near(first_pixel(decode(file_with({&thumb43_}), box200)), blue));
    // Without a box the full picture is decoded.
    EXPECT_TRUE(near(first_pixel(decode(file_with({&thumb43_}), DecodeOptions{})), blue));
}

TEST(HeifEntry, WholeDecodeMatchesHeifConvert) {
    ht::require_tool("heif-enc");
    ht::require_tool("heif-convert");
    ht::require_tool("convert");
    ht::TempDir dir;
    // The fixed seed keeps the plasma picture repeatable from run to run.
    ASSERT_EQ(run("convert -seed 4 -size 96x64 plasma: -depth 8 " + q(dir / "s.png")).status, 0);
    ASSERT_EQ(run("heif-enc -q 90 -o " + q(dir / "s.heic") + " " + q(dir / "s.png")).status, 0);
    ASSERT_EQ(run("heif-convert " + q(dir / "s.heic") + " " + q(dir / "ref.png")).status, 0);
    // Writes bare RGB bytes with no header, three per pixel in row order, so 96x64 gives 18,432
    // bytes.
    const auto dump = run("/usr/bin/python3 -c \"import sys; from PIL import Image; "
                          "sys.stdout.buffer.write(Image.open(sys.argv[1]).convert('RGB').tobytes())\" " +
                          q(dir / "ref.png") + " > " + q(dir / "ref.rgb"));
    ASSERT_EQ(dump.status, 0) << dump.output;
    const Bytes ref = ht::read_file(dir / "ref.rgb");
    // Both decoders read the same s.heic, so encoding loss is in both results and does not count
    // as a difference.
    const auto d = decode(ht::read_file(dir / "s.heic"), DecodeOptions{});
    ASSERT_TRUE(d) << d.error().message();
    EXPECT_EQ(d->format, Format::Heif);
    EXPECT_EQ(d->orientation, base::Orientation::Normal);
    const auto img = d->to_srgb8();
    // Must stop the test on a mismatch, since the loop below indexes ref by the pixel count of
    // img.
    ASSERT_EQ(ref.size(), img.pixels().size() * 3);
    int worst = 0;
    for (std::size_t i = 0; i < img.pixels().size(); ++i) {
        const auto p = img.pixels()[i];
        worst = std::max({worst, std::abs(p.r - ref[3 * i]), std::abs(p.g - ref[3 * i + 1]), std::abs(p.b - ref[3 * i + 2])});
    }
    // The bound is on the largest difference in any channel, not an average, so a single bad pixel
    // fails the test.
    EXPECT_LE(worst, 2);
}

}  // namespace
}  // namespace zorva::codecs
