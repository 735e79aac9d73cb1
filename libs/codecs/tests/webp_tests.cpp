/*
 * Checks the WebP header reader and decoder against files made by cwebp and webpmux and against
 * small RIFF files assembled by hand. WebpFixtures makes one source picture per test and turns it
 * into WebP variants with command line tools. Pixels are compared with what dwebp gives for the
 * same file, and sizes with fixed values or with exiftool. The riff helpers build layouts that the
 * tools would not write, such as a file without image data.
 */
#include <gtest/gtest.h>

#include "pixel_oracles.h"
#include "tools.h"
#include "zorva/codecs/decode.h"
#include "zorva/codecs/webp.h"

namespace zorva::codecs {
namespace {

using test::Bytes;
using test::Pixels;
using test::TempDir;

// Lowest byte first, as RIFF wants: 0x12345678 is appended as 78 56 34 12.
void put_le32(Bytes& b, std::uint32_t v) {
    for (int s = 0; s < 32; s += 8) b.push_back(static_cast<std::uint8_t>(v >> s));
}

// The type must have four characters, so VP8 is passed with a trailing space. The size field
// leaves out the padding byte: three data bytes give size 3 but a chunk of 4 + 4 + 3 + 1 = 12
// bytes.
Bytes riff_chunk(const std::string& type, const Bytes& data) {
    Bytes b(type.begin(), type.end());
    put_le32(b, static_cast<std::uint32_t>(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    if (data.size() % 2) b.push_back(0);
    return b;
}

// The RIFF size counts "WEBP" and the chunks but not the eight bytes before it; with no chunks it
// is 4 and the file has 12 bytes. Chunks must already be padded.
Bytes riff(const std::vector<Bytes>& chunks) {
    Bytes body{'W', 'E', 'B', 'P'};
    for (const auto& c : chunks) body.insert(body.end(), c.begin(), c.end());
    Bytes b{'R', 'I', 'F', 'F'};
    put_le32(b, static_cast<std::uint32_t>(body.size()));
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

// The chunks of a simple WebP file (after "RIFF", the size and "WEBP").
Bytes chunks_of(const Bytes& file) { return Bytes(file.begin() + 12, file.end()); }

struct WebpFixtures {
    TempDir dir;
    std::filesystem::path rgba;  // 97 x 61, alpha varying

    WebpFixtures() {
        test::require_tool("convert");
        test::require_tool("cwebp");
        test::require_tool("dwebp");
        test::require_tool("webpmux");
        rgba = dir / "src.png";
        // The fixed seed makes the plasma repeatable, and i/w gives an alpha ramp from left to
        // right. The gAMA and cHRM chunks are kept out so that the source carries no such colour
        // data.
        const auto r = test::run("convert -seed 7 -size 97x61 plasma:fractal -alpha set -channel A -fx 'i/w' +channel "
                                 "-define png:exclude-chunk=gAMA,cHRM png32:" + test::shell_quote(rgba));
        EXPECT_EQ(r.status, 0) << r.output;
    }
    // Appends the -o option itself, so the command must not contain one. A failing command marks
    // the test as failed, but the path is still returned.
    std::filesystem::path run(const std::string& name, const std::string& command) const {
        const auto out = dir / name;
        const auto r = test::run(command + " -o " + test::shell_quote(out));
        EXPECT_EQ(r.status, 0) << command << "\n" << r.output;
        return out;
    }
    std::filesystem::path cwebp(const std::string& name, const std::string& flags) const {
        return run(name, "cwebp -quiet " + flags + " " + test::shell_quote(rgba));
    }
    Pixels dwebp(const std::filesystem::path& file) const {
        const auto out = dir / (file.filename().string() + ".pam");
        return test::run_and_read_pnm("dwebp -quiet -pam " + test::shell_quote(file) + " -o " + test::shell_quote(out), out);
    }
    // The kind names the blob, the webpmux option and the output prefix: "exif" on base.webp
    // writes exif_base.webp. A second call with the same kind and file reuses these names, so the
    // bytes are read back at once.
    Bytes with(const std::filesystem::path& file, const std::string& kind, const Bytes& data) const {
        const auto blob = dir / (kind + ".bin");
        test::write_file(blob, data);
        const auto out = run(kind + "_" + file.filename().string(),
                             "webpmux -set " + kind + " " + test::shell_quote(blob) + " " + test::shell_quote(file));
        return test::read_file(out);
    }
};

TEST(WebpHeader, ChunkWalk) {
    const WebpFixtures fx;
    const Bytes lossy = test::read_file(fx.cwebp("lossy.webp", "-q 80 -noalpha"));
    const Bytes image = chunks_of(lossy);
    Bytes cut = lossy;
    // The chunk header still promises the full length, so the data now ends 40 bytes before the
    // chunk does.
    cut.resize(cut.size() - 40);
    struct Case {
        const char* what;
        Bytes bytes;
        std::optional<std::string> error;
    };
    // No error text means that the header must be read. The VP8X case shows that a canvas size
    // alone is not enough: without an image chunk the read fails.
    const std::vector<Case> cases = {
        {"plain lossy file", lossy, std::nullopt},
        {"cut inside VP8", cut, "truncated image data"},
        {"only VP8X", riff({riff_chunk("VP8X", Bytes(10))}), "no image data"},
        {"nothing after the RIFF header", riff({}), "no image data"},
    };
    for (const auto& c : cases) {
        const auto h = webp::header(c.bytes);
        if (!c.error) {
            ASSERT_TRUE(h) << c.what << ": " << h.error().message();
            EXPECT_EQ(*h, (ImageHeader{97, 61, base::Orientation::Normal, Format::WebP})) << c.what;
        } else {
            ASSERT_FALSE(h) << c.what;
            EXPECT_EQ(h.error(), Error::malformed(Format::WebP, *c.error)) << c.what;
        }
    }
    // A chunk of odd size is followed by a padding byte.
    Bytes vp8x{0, 0, 0, 0};
    // VP8X stores width and height minus one in 24 bits, lowest byte first, so 97 x 61 becomes 96
    // and 60.
    for (const std::uint32_t v : {96u, 60u}) vp8x.insert(vp8x.end(), {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16)});
    // Three data bytes take four in the file. A walk that skipped only three would read the next
    // chunk header one byte too early and miss the image.
    Bytes odd = riff({riff_chunk("VP8X", vp8x), riff_chunk("ABCD", Bytes{1, 2, 3})});
    odd.insert(odd.end(), image.begin(), image.end());
    // The image chunks were appended after riff() had set the size, so bytes 4 to 7 are written
    // again with the new total minus eight.
    const std::uint32_t riff_size = static_cast<std::uint32_t>(odd.size() - 8);
    for (int k = 0; k < 4; ++k) odd[4 + k] = static_cast<std::uint8_t>(riff_size >> (8 * k));
    const auto o = webp::header(odd);
    ASSERT_TRUE(o) << o.error().message();
    EXPECT_EQ(*o, (ImageHeader{97, 61, base::Orientation::Normal, Format::WebP}));
    EXPECT_TRUE(decode(odd, DecodeOptions{}));

    // Animations pass the header read, and decode to their first frame.
    const auto first = fx.cwebp("first.webp", "-lossless");
    const auto anim = fx.run("anim.webp", "webpmux -frame " + test::shell_quote(first) + " +100 -frame " +
                                              test::shell_quote(first) + " +100 -loop 0");
    const Bytes a = test::read_file(anim);
    const auto ah = read_header(a);
    ASSERT_TRUE(ah) << ah.error().message();
    EXPECT_EQ(*ah, (ImageHeader{97, 61, base::Orientation::Normal, Format::WebP}));
    const auto ad = decode(a, DecodeOptions{});
    ASSERT_TRUE(ad) << ad.error().message();
    // The first frame was made from this still file, so dwebp's decode of the still serves as the
    // reference.
    EXPECT_LE(test::max_srgb8_difference(*ad, fx.dwebp(first)), 1);
}

TEST(WebpDecode, PixelsEqualLibwebpsOwnDecode) {
    const WebpFixtures fx;
    struct Case {
        const char* name;
        std::string flags;
        bool alpha;
    };
    const std::vector<Case> cases = {
        {"lossy.webp", "-q 80 -noalpha", false},
        {"lossy_alpha.webp", "-q 80 -alpha_q 90", true},
        {"lossless_alpha.webp", "-lossless", true},
        {"lossless.webp", "-lossless -noalpha", false},
    };
    for (const auto& c : cases) {
        const auto file = fx.cwebp(c.name, c.flags);
        const auto d = decode(test::read_file(file), DecodeOptions{});
        ASSERT_TRUE(d) << c.name << ": " << d.error().message();
        EXPECT_EQ(d->has_alpha, c.alpha) << c.name;
        EXPECT_EQ(d->bit_depth, 8);
        // These files carry no ICC profile, so the colour space can only be assumed; the metadata
        // test covers the other origin.
        EXPECT_EQ(d->space.origin, space::SpaceOrigin::Assumed);
        const Pixels ref = fx.dwebp(file);
        EXPECT_LE(test::max_srgb8_difference(*d, ref), 1) << c.name;
    }
}

TEST(WebpDecode, Metadata) {
    const WebpFixtures fx;
    const auto base = fx.cwebp("base.webp", "-q 80");
    // Tag 274 is the orientation, and 6 means that the picture has to be turned 90 degrees
    // clockwise for display.
    const Bytes turned = test::tiff_stream(true, {{test::shorts(274, {6})}});
    Bytes prefixed{'E', 'x', 'i', 'f', 0, 0};
    prefixed.insert(prefixed.end(), turned.begin(), turned.end());
    // The header is well formed, but its directory offset 0xFFFFFFFF lies far outside the eight
    // bytes.
    const Bytes damaged{'M', 'M', 0, 42, 0xFF, 0xFF, 0xFF, 0xFF};

    struct Case {
        const char* what;
        Bytes exif;
        std::uint16_t orientation;
    };
    for (const Case& c : {Case{"bare TIFF stream", turned, 6}, Case{"with Exif prefix", prefixed, 6}, Case{"damaged", damaged, 1}}) {
        const Bytes file = fx.with(base, "exif", c.exif);
        const auto h = read_header(file);
        ASSERT_TRUE(h) << c.what << ": " << h.error().message();
        EXPECT_EQ(base::exif_value(h->orientation), c.orientation) << c.what;
        const auto d = decode(file, DecodeOptions{});
        ASSERT_TRUE(d) << c.what;
        EXPECT_EQ(base::exif_value(d->orientation), c.orientation) << c.what;
        // The Exif prefix is stripped, so both intact cases return the bare stream. Damaged data
        // falls back to orientation 1 but is still handed out unchanged.
        EXPECT_EQ(d->exif, c.what == std::string("damaged") ? damaged : turned) << c.what;
    }

    const std::string packet = "<x:xmpmeta>reef</x:xmpmeta>";
    Bytes padded(packet.begin(), packet.end());
    // Trailing zero bytes are not part of the packet; the decoder is expected to drop all five.
    padded.insert(padded.end(), 5, 0);
    const Bytes icc = test::read_file("/usr/share/color/icc/colord/AdobeRGB1998.icc");
    const auto with_xmp = fx.dir / "xmp.webp";
    // webpmux works on files, so the bytes with XMP are written out again before the profile is
    // added; the result carries both.
    test::write_file(with_xmp, fx.with(base, "xmp", padded));
    const Bytes both = fx.with(with_xmp, "icc", icc);
    const auto d = decode(both, DecodeOptions{});
    ASSERT_TRUE(d) << d.error().message();
    EXPECT_EQ(d->xmp, Bytes(packet.begin(), packet.end()));
    EXPECT_EQ(d->icc, icc);
    EXPECT_EQ(d->space.named, space::NamedSpace::AdobeRgb);
    EXPECT_EQ(d->space.origin, space::SpaceOrigin::Icc);
}

TEST(WebpDecode, Errors) {
    const WebpFixtures fx;
    const Bytes good = test::read_file(fx.cwebp("good.webp", "-q 70"));
    // The picture has 97 x 61 = 5917 pixels, one more than the limit of 5916 given here.
    EXPECT_EQ(decode(good, DecodeOptions{97 * 61 - 1, std::nullopt}).error(), Error::too_large(97, 61));
    Bytes cut = good;
    cut.resize(good.size() / 2);
    const auto c = webp::decode(cut, DecodeOptions{});
    ASSERT_FALSE(c);
    // rfind from position 0 is a starts-with test, so the reason after the prefix is left open.
    EXPECT_EQ(c.error().message().rfind("malformed WebP data: ", 0), 0u) << c.error().message();
    // The chunk's length is right, so the walk accepts it; the 30 bytes of 7 are no VP8 frame, and
    // the error has to come from the bitstream.
    EXPECT_EQ(webp::decode(riff({riff_chunk("VP8 ", Bytes(30, 7))}), DecodeOptions{}).error(),
              Error::malformed(Format::WebP, "bitstream error"));
}

TEST(WebpHeader, SizeAsExiftoolReadsIt) {
    const WebpFixtures fx;
    test::require_tool("exiftool");
    // Height 0 lets cwebp keep the aspect ratio. The crop takes 41 x 17 pixels from position (3,
    // 5), so neither file has the source's size.
    for (const auto& file : {fx.cwebp("a.webp", "-q 50 -resize 300 0"), fx.cwebp("b.webp", "-lossless -crop 3 5 41 17")}) {
        const auto size = test::exiftool("-s3 -ImageSize " + test::shell_quote(file));
        const auto h = read_header(test::read_file(file));
        ASSERT_TRUE(h) << h.error().message();
        // With -s3 exiftool prints the bare value and a line break, hence the added "\n".
        EXPECT_EQ(std::to_string(h->width) + "x" + std::to_string(h->height) + "\n", size.output) << file;
    }
}

}  // namespace
}  // namespace zorva::codecs
