/*
 * Checks JPEG reading in zorva::codecs from the marker walk up through header reading to finished
 * pixels. The early tests feed small byte streams assembled in memory, where each offset and field
 * can be worked out by hand; they carry no decodable picture, so they exercise parsing and
 * refusals. The later tests run cjpeg, ImageMagick and exiftool to make files in a temporary
 * directory, and take the expected samples, sizes and colours from djpeg or those same tools.
 * Decoded samples are compared exactly before colour conversion and within a step or two of 8-bit
 * sRGB after it. External commands must succeed first, since their output files are the reference
 * for what follows.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "pixel_oracles.h"
#include "profiles.h"
#include "tools.h"
#include "zorva/codecs/convert.h"
#include "zorva/codecs/decode.h"
#include "zorva/codecs/icc_write.h"
#include "zorva/codecs/jpeg.h"
#include "zorva/ljpeg/ljpeg.h"

namespace zorva::codecs {
namespace {

using test::Bytes;
using test::Pixels;
using test::TempDir;

// ---- hand-made streams

Bytes segment(std::uint8_t code, const std::string& payload) {
    // The length field is big-endian and counts its own two bytes but not the marker: a 14-byte
    // payload gives 16, stored as 00 10. Payloads must stay at or below 65,533 bytes, because the
    // casts would silently drop higher bits.
    Bytes b{0xFF, code, static_cast<std::uint8_t>((payload.size() + 2) >> 8), static_cast<std::uint8_t>(payload.size() + 2)};
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

// Builds a frame header payload of 6 + 3n bytes. Height comes before width in the stream although
// the parameters are in the other order: 300 x 200 is written as 00 C8 01 2C.
std::string sof(std::uint8_t precision, std::uint16_t width, std::uint16_t height, std::uint8_t components) {
    std::string s{static_cast<char>(precision), static_cast<char>(height >> 8), static_cast<char>(height),
                  static_cast<char>(width >> 8), static_cast<char>(width), static_cast<char>(components)};
    // Component ids count from 1, matching those the scan header in stream() refers to. 0x11 means
    // one by one sampling, so no component is subsampled.
    for (int c = 0; c < components; ++c) s += std::string{static_cast<char>(c + 1), 0x11, 0};
    return s;
}

// SOI, the segments, a scan header of `scan_components` and EOI.
Bytes stream(const std::vector<Bytes>& segments, std::uint8_t scan_components = 3, bool eoi = true) {
    // The result has a fixed tail: the scan header, seven data bytes and, if wanted, the two-byte
    // end marker. Tests that trim the end rely on those counts.
    Bytes b{0xFF, 0xD8};
    for (const auto& s : segments) b.insert(b.end(), s.begin(), s.end());
    std::string sos{static_cast<char>(scan_components)};
    // Each component in the scan is its id followed by a byte choosing its Huffman tables, here
    // table 0 for both DC and AC.
    for (int c = 0; c < scan_components; ++c) sos += std::string{static_cast<char>(c + 1), 0};
    // Spectral selection 0 to 63 with no successive approximation, which is what a sequential scan
    // declares.
    sos += std::string{0, 63, 0};
    const Bytes scan = segment(0xDA, sos);
    b.insert(b.end(), scan.begin(), scan.end());
    // The data holds a stuffed FF 00 and a restart marker FF D0, neither of which ends a scan. A
    // walk that stops at the first FF would misjudge where the image data lies.
    b.insert(b.end(), {0x12, 0xFF, 0x00, 0x34, 0xFF, 0xD0, 0x56});
    if (eoi) b.insert(b.end(), {0xFF, 0xD9});
    return b;
}

// The explicit length 12 keeps the NUL that ends the identifier; building from the bare literal
// would stop before it. The sequence number follows, then a chunk count fixed at 2, even in the
// test that sends three chunks.
std::string icc_chunk(std::uint8_t seq, const std::string& data) { return std::string("ICC_PROFILE\0", 12) + char(seq) + char(2) + data; }
// The identifier is six bytes with its two NULs, so the TIFF data starts 4 + 6 = 10 bytes after
// the start of the segment. The expected exif_pos values are built from that 10.
std::string exif_payload(const std::string& tiff) { return std::string("Exif\0\0", 6) + tiff; }
std::string xmp_payload(const std::string& packet) { return std::string("http://ns.adobe.com/xap/1.0/\0", 29) + packet; }

using test::text_bytes;

// ---- fixtures made by the oracle programs

struct Fixtures {
    TempDir dir;
    std::filesystem::path src;  // 97 x 61 RGB, PPM

    Fixtures() {
        test::require_tool("convert");
        test::require_tool("cjpeg");
        test::require_tool("djpeg");
        src = dir / "src.ppm";
        const auto r = test::run("convert -seed 7 -size 97x61 plasma:fractal -depth 8 " + test::shell_quote(src));
        // A constructor cannot use the ASSERT macros, which return from the function, so a failed
        // command is recorded here and the test goes on.
        EXPECT_EQ(r.status, 0) << r.output;
    }

    // Runs the command with the quoted output path added at its very end. A tool that takes an
    // output name, such as convert, gets it as its last argument, while a command ending in ">"
    // has its standard output redirected there. The path is returned even when the command failed,
    // because EXPECT records the failure without leaving.
    std::filesystem::path make(const std::string& name, const std::string& command) const {
        const auto out = dir / name;
        const std::string cmd = command + " " + test::shell_quote(out);
        const auto r = test::run(cmd);
        EXPECT_EQ(r.status, 0) << cmd << "\n" << r.output;
        return out;
    }
    std::filesystem::path cjpeg(const std::string& name, const std::string& flags) const {
        return make(name, "cjpeg " + flags + " " + test::shell_quote(src) + " >");
    }
    // The reference picture is named after the JPEG, so decoding the same file again with other
    // flags overwrites the earlier output. That does no harm here, as the samples are already in
    // memory when the call returns.
    Pixels djpeg(const std::filesystem::path& jpeg, const std::string& flags = "") const {
        const auto out = dir / (jpeg.filename().string() + ".pnm");
        return test::run_and_read_pnm("djpeg -pnm " + flags + " " + test::shell_quote(jpeg) + " > " + test::shell_quote(out), out);
    }
};

// Compares samples exactly, without colour conversion. The buffer must be the 8-bit alternative,
// since std::get throws for the other one. The ASSERT checks leave this helper and not the calling
// test, and they keep the loop from running on pictures of different shapes.
void expect_same_samples(const convert::Raw& raw, const Pixels& ref, const std::string& what) {
    ASSERT_EQ(raw.width, ref.width) << what;
    ASSERT_EQ(raw.height, ref.height) << what;
    ASSERT_EQ(raw.channels(), ref.channels) << what;
    const auto& s = std::get<std::vector<std::uint8_t>>(raw.buf);
    // Mismatches are counted and reported once, so a wrong picture gives one failure line instead
    // of thousands.
    std::size_t differing = 0;
    for (std::size_t k = 0; k < ref.samples.size(); ++k) differing += s[k] != ref.samples[k];
    EXPECT_EQ(differing, 0u) << what;
}

// ---- marker walk

TEST(JpegMarkers, MetadataBlocks) {
    const std::string tiff_a = "II*\0\x08\0\0\0A", tiff_b = "MM\0*\0\0\0\x08B";
    struct Case {
        const char* what;
        std::vector<Bytes> segments;
        std::function<void(const jpeg::Markers&)> check;
    };
    // Each case pairs the segments with a check on the parsed result. In the case with equal
    // numbers, chunks 1 "b", 1 "a" and 0 "z" must give "zba": the sort is by number and must be
    // stable, or "b" and "a" could swap.
    const std::vector<Case> cases = {
        {"ICC chunks out of order are assembled by sequence number",
         {segment(0xE2, icc_chunk(2, "two")), segment(0xE2, icc_chunk(1, "one"))},
         [&](const jpeg::Markers& m) { EXPECT_EQ(m.icc, text_bytes("onetwo")); }},
        {"ICC chunks with the same number keep their file order",
         {segment(0xE2, icc_chunk(1, "b")), segment(0xE2, icc_chunk(1, "a")), segment(0xE2, icc_chunk(0, "z"))},
         [&](const jpeg::Markers& m) { EXPECT_EQ(m.icc, text_bytes("zba")); }},
        {"a second Exif block is ignored",
         {segment(0xE1, exif_payload(tiff_a)), segment(0xE1, exif_payload(tiff_b))},
         [&](const jpeg::Markers& m) {
             EXPECT_EQ(m.exif, text_bytes(tiff_a));
             // Positions count from the start of the file: 2 bytes of SOI, then 10 bytes of
             // marker, length and identifier, so the TIFF data begins at byte 12. Offsets inside
             // EXIF are relative to that point.
             EXPECT_EQ(m.exif_pos, 2u + 10u);
         }},
        {"XMP before EXIF does not stop the EXIF",
         {segment(0xE1, xmp_payload("<x/>")), segment(0xE1, exif_payload(tiff_a))},
         [&](const jpeg::Markers& m) {
             EXPECT_EQ(m.xmp, "<x/>");
             EXPECT_EQ(m.exif, text_bytes(tiff_a));
             // The XMP segment takes 4 header bytes, 29 of identifier and 4 of packet after the
             // SOI, so the Exif segment starts at byte 39 and its TIFF data at 49.
             EXPECT_EQ(m.exif_pos, 2u + 4u + 29u + 4u + 10u);
         }},
        {"XMP padding NULs are dropped and bad UTF-8 replaced",
         {segment(0xE1, xmp_payload(std::string("<\xC3\xA9\xFF/>\0\0\0", 9)))},
         [&](const jpeg::Markers& m) { EXPECT_EQ(m.xmp, "<\xC3\xA9\xEF\xBF\xBD/>"); }},
        {"MPF, gain-map metadata and the last Adobe transform",
         {segment(0xE2, std::string("MPF\0", 4) + "mp"), segment(0xE2, std::string("urn:iso:std:iso:ts:21496:-1\0", 28) + "gm"),
          segment(0xEE, std::string("Adobe\0\x64\0\0\0\0\x01", 12)), segment(0xEE, std::string("Adobe\0\x64\0\0\0\0\x02", 12))},
         [&](const jpeg::Markers& m) {
             EXPECT_EQ(m.mpf, text_bytes("mp"));
             // Two bytes of SOI, four of marker and length and four of identifier put the MPF data
             // at byte 10.
             EXPECT_EQ(m.mpf_pos, 2u + 8u);
             EXPECT_EQ(m.gain_map_meta, text_bytes("gm"));
             EXPECT_TRUE(m.adobe);
             // Two Adobe segments differ just in their final byte, the colour transform, with 1
             // first and 2 second. Unlike Exif and the frame header, where the first one counts,
             // the later value replaces the earlier.
             EXPECT_EQ(m.adobe_transform, 2);
         }},
        {"the first frame header counts; DHT is no frame",
         {segment(0xC4, std::string(20, '\0')), segment(0xC2, sof(8, 300, 200, 3)), segment(0xC0, sof(8, 5, 5, 1))},
         [&](const jpeg::Markers& m) {
             // The 20-byte 0xC4 segment lies in the same code range as the frame markers, so the
             // walk has to exclude it by name. The progressive 300 x 200 header then wins over the
             // later 5 x 5 one.
             EXPECT_EQ(m.sof, 0xC2);
             EXPECT_EQ(m.width, 300u);
             EXPECT_EQ(m.height, 200u);
             EXPECT_EQ(m.components, 3);
             EXPECT_EQ(m.precision, 8);
             EXPECT_EQ(m.scan_components, 3);
             EXPECT_FALSE(m.icc);
             EXPECT_FALSE(m.exif);
         }},
    };
    for (const auto& c : cases) {
        // The temporary stream is gone after this statement, so what the checks read from the
        // result must be owned by it.
        const auto m = jpeg::parse_markers(stream(c.segments));
        ASSERT_TRUE(m) << c.what;
        SCOPED_TRACE(c.what);
        c.check(*m);
    }
}

TEST(JpegMarkers, RefusedStreams) {
    EXPECT_FALSE(jpeg::parse_markers(Bytes{0xFF}));
    EXPECT_FALSE(jpeg::parse_markers(Bytes{0x89, 'P', 'N', 'G', 0, 0, 0, 0}));
    EXPECT_FALSE(jpeg::parse_markers(Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x01, 0, 0}));  // length 1
    // A scan header whose component count lies past the end.
    const auto cut_scan = jpeg::parse_markers(Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x02, 0xFF, 0xDA, 0x00, 0x0C});
    ASSERT_TRUE(cut_scan);
    // The APP0 segment before it has length 2, an empty payload, which is valid. The scan header
    // claims 12 bytes but none follow, so the count stays 0 and the result is still returned.
    EXPECT_EQ(cut_scan->scan_components, 0);
    // The frame marker is followed by half a length field. Running out of bytes ends the walk with
    // what was found so far, unlike a complete length below 2, which refuses the stream.
    const auto tiny = jpeg::parse_markers(Bytes{0xFF, 0xD8, 0xFF, 0xC0, 0x00});
    ASSERT_TRUE(tiny);
    EXPECT_EQ(tiny->components, 0);
}

// The frame walk that copies nothing finds what the whole walk finds of the frame, the first
// scan and the first EXIF stream, for streams cut at every byte and refused ones too.
TEST(JpegMarkers, TheFrameWalkAgreesWithTheWholeWalk) {
    const std::string tiff_a = "II*\0\x08\0\0\0A", tiff_b = "MM\0*\0\0\0\x08B";
    const std::vector<Bytes> streams = {
        stream({segment(0xE1, xmp_payload("<x/>")), segment(0xE1, exif_payload(tiff_a)), segment(0xE1, exif_payload(tiff_b)),
                segment(0xC4, std::string(20, '\0')), segment(0xC2, sof(8, 300, 200, 3)), segment(0xC0, sof(8, 5, 5, 1))}),
        stream({segment(0xE1, "Exif\0\0"), segment(0xE2, icc_chunk(1, "one")), segment(0xC1, sof(12, 7, 9, 1))}, 1),
        stream({segment(0xE1, "Exif\0"), segment(0xC0, sof(8, 16, 16, 4))}, 4, false),
        Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x01, 0, 0},  // a length below 2
        Bytes{0x89, 'P', 'N', 'G', 0, 0, 0, 0},
    };
    for (std::size_t n = 0; n < streams.size(); ++n) {
        // The upper bound is inclusive, so the run starts with an empty input and ends with the
        // whole stream.
        for (std::size_t cut = 0; cut <= streams[n].size(); ++cut) {
            SCOPED_TRACE("stream " + std::to_string(n) + " cut at " + std::to_string(cut));
            // The span views the first bytes of the stored stream without copying. The stream's
            // buffer must stay alive while the frame walk's result is in use.
            const std::span<const std::uint8_t> bytes(streams[n].data(), cut);
            const auto whole = jpeg::parse_markers(bytes);
            const auto frame = jpeg::frame_of(bytes);
            ASSERT_EQ(frame.has_value(), whole.has_value());
            // Both walks refused this prefix, so there is nothing to compare, and reading either
            // result would be invalid.
            if (!whole) continue;
            EXPECT_EQ(frame->width, whole->width);
            EXPECT_EQ(frame->height, whole->height);
            EXPECT_EQ(frame->components, whole->components);
            EXPECT_EQ(frame->sof, whole->sof);
            EXPECT_EQ(frame->scan_components, whole->scan_components);
            EXPECT_EQ(frame->scan_data, whole->scan_data);
            ASSERT_EQ(frame->exif.has_value(), whole->exif.has_value());
            // The frame walk's EXIF is copied into a Bytes first, so that the two are compared by
            // content.
            if (whole->exif) EXPECT_EQ(Bytes(frame->exif->begin(), frame->exif->end()), *whole->exif);
        }
    }
}

// ---- header

TEST(JpegHeader, Errors) {
    const Bytes frame = segment(0xC0, sof(8, 64, 48, 3));
    struct Case {
        const char* what;
        Bytes bytes;
        Error error;
    };
    // The cases cover problems in the order a reader meets them: signature, segments, frame, size,
    // coding, components, then image data. Both sides of 40000 x 30000 fit the 16-bit size fields,
    // but their product is 1.2 billion pixels, so the refusal is about the picture's area and not
    // its fields.
    const std::vector<Case> cases = {
        {"no SOI", Bytes{0, 1, 2, 3, 4, 5}, Error::malformed(Format::Jpeg, "missing SOI")},
        {"a marker segment of length 0", Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0, 0, 0, 0},
         Error::malformed(Format::Jpeg, "marker segment at byte 2 has a length below 2")},
        {"no frame", stream({}), Error::malformed(Format::Jpeg, "no frame header")},
        {"zero width", stream({segment(0xC0, sof(8, 0, 48, 3))}), Error::malformed(Format::Jpeg, "zero dimension")},
        {"40000 x 30000", stream({segment(0xC0, sof(8, 40000, 30000, 3))}), Error::too_large(40000, 30000)},
        {"arithmetic coding", stream({segment(0xC9, sof(8, 64, 48, 3))}),
         Error::unsupported(Format::Jpeg, "arithmetic-coded or hierarchical JPEG")},
        {"two components", stream({segment(0xC0, sof(8, 64, 48, 2))}, 2), Error::malformed(Format::Jpeg, "2 colour components")},
        {"no scan", [&] {
             // A complete frame followed directly by the end marker: the size is known, yet the
             // file must be refused, because the header test promises that a decode has something
             // to work on.
             Bytes b{0xFF, 0xD8};
             b.insert(b.end(), frame.begin(), frame.end());
             b.insert(b.end(), {0xFF, 0xD9});
             return b;
         }(),
         Error::malformed(Format::Jpeg, "truncated: the file ends before its image data")},
        {"a scan header and nothing after it", [&] {
             Bytes b = stream({frame}, 3, false);
             // With no end marker the stream ends in the seven data bytes added by stream(), so
             // dropping seven leaves the scan header as the last thing in the file. The number
             // must follow that array if its length changes.
             b.resize(b.size() - 7);
             return b;
         }(),
         Error::malformed(Format::Jpeg, "truncated: the file ends before its image data")},
    };
    for (const auto& c : cases) {
        const auto h = jpeg::header(c.bytes);
        ASSERT_FALSE(h) << c.what;
        EXPECT_EQ(h.error(), c.error) << c.what << ": " << h.error().message();
    }
    // The wording is checked separately because comparing Error values does not show how the
    // message prints the size, which uses a multiplication sign and not the letter x.
    EXPECT_EQ(jpeg::header(stream({segment(0xC0, sof(8, 40000, 30000, 3))})).error().message(), "image too large: 40000×30000");
    // A missing end marker must not change the result as long as image data follows the scan
    // header.
    for (const bool eoi : {true, false}) {
        const auto ok = jpeg::header(stream({frame}, 3, eoi));
        ASSERT_TRUE(ok) << ok.error().message();
        EXPECT_EQ(*ok, (ImageHeader{64, 48, base::Orientation::Normal, Format::Jpeg}));
    }
}

TEST(JpegHeader, SizeAndOrientationAsExiftoolReadsThem) {
    const Fixtures fx;
    test::require_tool("exiftool");
    const auto base = fx.cjpeg("base.jpg", "-quality 90");
    const auto turned = fx.dir / "turned.jpg";
    std::filesystem::copy_file(base, turned);
    // With -n exiftool takes the orientation as the raw EXIF number 6 and not as descriptive text.
    const auto r = test::exiftool("-q -overwrite_original -n -Orientation=6 " + test::shell_quote(turned));
    ASSERT_EQ(r.status, 0) << r.output;
    const std::vector<std::pair<std::filesystem::path, std::uint16_t>> files = {
        {base, 1},
        {turned, 6},
        {fx.cjpeg("prog.jpg", "-progressive -grayscale"), 1},
        {fx.make("big.jpg", "convert -size 3001x17 xc:orange"), 1},
    };
    for (const auto& [file, orientation] : files) {
        const Bytes bytes = test::read_file(file);
        const auto size = test::exiftool("-s3 -ImageSize " + test::shell_quote(file));
        const auto h = read_header(bytes);
        ASSERT_TRUE(h) << file << ": " << h.error().message();
        // With -s3 exiftool prints the bare value and a newline, such as "97x61", so the expected
        // string needs the newline too. Neither 97 x 61 nor 3001 x 17 is a multiple of 8, so a
        // size rounded up to whole blocks would show here.
        EXPECT_EQ(std::to_string(h->width) + "x" + std::to_string(h->height) + "\n", size.output) << file;
        EXPECT_EQ(base::exif_value(h->orientation), orientation) << file;
        EXPECT_EQ(h->format, Format::Jpeg);
    }
}

// Header reading and decoding agree on what is a readable file: a file without its
// end-of-image marker, or cut inside its image data, decodes as far as its data goes, and
// its header reads; one that ends before any image data does neither.
TEST(JpegHeader, AgreesWithDecodingOnCutFiles) {
    const Fixtures fx;
    const Bytes base = test::read_file(fx.cjpeg("base.jpg", "-quality 90"));
    const Bytes prog = test::read_file(fx.cjpeg("prog.jpg", "-progressive"));
    // Returns the offset of the first image data byte after the first scan header, or the file
    // size if there is none. The length counts its own two bytes, so i + 2 + length passes the
    // header: with three components it is 12 and the data starts at i + 14. The search looks at
    // raw bytes and not at segments, so it suits plain cjpeg files and not ones with arbitrary
    // metadata before the scan.
    const auto scan_data = [](const Bytes& b) {
        for (std::size_t i = 2; i + 3 < b.size(); ++i) {
            if (b[i] == 0xFF && b[i + 1] == 0xDA) return i + 2 + (std::size_t{b[i + 2]} << 8 | b[i + 3]);
        }
        return b.size();
    };
    struct Case {
        const char* what;
        // A reference, so base and prog must outlive the list of cases.
        const Bytes& file;
        std::size_t keep;
        bool readable;
    };
    // The boundary lies at the first byte of image data: scan_data(base) + 1 is readable and
    // scan_data(base) is not. The scan header of a colour file is 14 bytes, so cutting 3 bytes
    // earlier lands inside it and 20 bytes earlier lands before its marker.
    const std::vector<Case> cases = {
        {"whole", base, base.size(), true},
        {"no end-of-image marker", base, base.size() - 2, true},
        {"cut inside the image data", base, base.size() * 2 / 3, true},
        {"progressive without its last scans", prog, prog.size() * 2 / 3, true},
        {"one byte of image data", base, scan_data(base) + 1, true},
        {"cut right after the scan header", base, scan_data(base), false},
        {"cut inside the scan header", base, scan_data(base) - 3, false},
        {"cut before the scan", base, scan_data(base) - 20, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes cut(c.file.begin(), c.file.begin() + static_cast<std::ptrdiff_t>(c.keep));
        const auto h = read_header(cut);
        const auto d = decode(cut, DecodeOptions{});
        // The message is taken only when there is an error, because this check can also fail with
        // a value present, and then error() must not be called.
        ASSERT_EQ(h.has_value(), c.readable) << (h ? "" : h.error().message());
        ASSERT_EQ(d.has_value(), c.readable) << (d ? "" : d.error().message());
        if (c.readable) {
            EXPECT_EQ(h->width, d->source_width);
            EXPECT_EQ(h->height, d->source_height);
        } else {
            // Both entries must give the same error, not merely both fail, so a caller who reads
            // the header first sees no different reason when decoding.
            EXPECT_EQ(h.error(), d.error());
            EXPECT_EQ(h.error().message(), "malformed Jpeg data: truncated: the file ends before its image data");
        }
    }
}

// ---- pixels

TEST(JpegDecode, SamplesEqualLibjpegsOwnDecode) {
    const Fixtures fx;
    struct Case {
        const char* what;
        std::string cjpeg_flags;
        bool primary;
    };
    const std::vector<Case> cases = {
        {"baseline 4:2:0", "-quality 85", true},
        {"baseline 4:4:4 with restarts", "-quality 95 -sample 1x1 -restart 1", true},
        {"baseline 4:2:2, optimised tables", "-sample 2x1 -optimize", true},
        {"progressive", "-progressive -quality 80", true},
        {"grey", "-grayscale", true},
        {"progressive grey", "-grayscale -progressive", true},
    };
    for (const auto& c : cases) {
        // The case label becomes the file name, with its spaces, colons and commas. This works
        // because the helpers quote each path for the shell.
        const auto file = fx.cjpeg(std::string(c.what) + ".jpg", c.cjpeg_flags);
        const Bytes bytes = test::read_file(file);
        const Pixels ref = fx.djpeg(file);
        const auto m = jpeg::parse_markers(bytes);
        ASSERT_TRUE(m);
        // This step bypasses colour handling and is compared exactly. The full decode below is
        // allowed a difference of one 8-bit step for its colour conversion and rounding.
        const auto raw = jpeg::decode_primary(bytes, m->components);
        ASSERT_TRUE(raw) << c.what << ": " << raw.error().message();
        expect_same_samples(*raw, ref, c.what);
        const auto d = decode(bytes, DecodeOptions{});
        ASSERT_TRUE(d) << c.what;
        EXPECT_LE(test::max_srgb8_difference(*d, ref), 1) << c.what;
        // The greyness of the source must survive decoding, and djpeg's channel count is the
        // reference: it writes one channel for a grey file and three for colour.
        EXPECT_EQ(d->grey, ref.channels == 1) << c.what;
        EXPECT_EQ(d->space.named, space::NamedSpace::Srgb) << c.what;
    }
}

// A file cut short or with unreadable image data decodes to what is there, as libjpeg's own
// djpeg shows it (the rest grey), and says what is wrong; a file lacking only its end marker
// loses nothing and is not called damaged.
TEST(JpegDecode, CutOrCorruptFilesDecodeWhatIsThereAndSaySo) {
    const Fixtures fx;
    const Bytes base = test::read_file(fx.cjpeg("base.jpg", "-quality 90"));
    const Bytes prog = test::read_file(fx.cjpeg("prog.jpg", "-progressive"));
    const Bytes restarts = test::read_file(fx.cjpeg("restarts.jpg", "-quality 90 -restart 1"));
    const auto cut = [](const Bytes& b, std::size_t keep) { return Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(keep)); };
    // Two bytes of entropy data replaced by a restart marker where none is due.
    Bytes marker = base;
    marker[marker.size() / 2] = 0xFF;
    marker[marker.size() / 2 + 1] = 0xD5;
    // A restart marker with the wrong number: the decoder must find its place again.
    Bytes misnumbered = restarts;
    // Finds the first restart marker in the second half of the file. The mask accepts D0 to D7;
    // inside image data a plain FF is followed by 00, so the pair cannot be picture data. Adding 3
    // modulo 8 gives a different number: D6 becomes D1.
    for (std::size_t i = misnumbered.size() / 2; i + 1 < misnumbered.size(); ++i) {
        if (misnumbered[i] == 0xFF && (misnumbered[i + 1] & 0xF8) == 0xD0) {
            misnumbered[i + 1] = static_cast<std::uint8_t>(0xD0 | ((misnumbered[i + 1] + 3) & 7));
            break;
        }
    }
    const std::string cut_short = jpeg::CUT_SHORT;
    const std::string damaged = jpeg::DAMAGED;
    struct Case {
        const char* what;
        Bytes file;
        std::optional<std::pair<std::uint32_t, std::uint32_t>> fit;
        std::string damage;  // how it starts; empty: none
    };
    // A file that lost just its end marker must report no damage, while one that lost picture data
    // must. The reduced case checks that the report also survives the scaled reading path.
    const std::vector<Case> cases = {
        {"whole", base, std::nullopt, ""},
        {"no end-of-image marker", cut(base, base.size() - 2), std::nullopt, ""},
        {"cut inside the image data", cut(base, base.size() * 2 / 3), std::nullopt, cut_short},
        {"cut, reduced", cut(base, base.size() * 2 / 3), std::pair{24u, 16u}, cut_short},
        {"progressive without its last scans", cut(prog, prog.size() * 2 / 3), std::nullopt, cut_short},
        {"a marker inside the image data", marker, std::nullopt, damaged},
        {"a misnumbered restart marker", misnumbered, std::nullopt, damaged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The first option is the pixel limit, here 2^30, far above these small pictures, so it
        // plays no part. The second is the box to fit, when a case has one.
        const auto d = decode(c.file, DecodeOptions{std::uint64_t{1} << 30, c.fit});
        ASSERT_TRUE(d) << d.error().message();
        if (c.damage.empty()) {
            // The streamed message is evaluated only if the check fails, which is when damage
            // holds a value, so the dereference does not touch an empty optional.
            EXPECT_FALSE(d->damage) << *d->damage;
        } else {
            ASSERT_TRUE(d->damage);
            // Only the beginning is compared, since the library's own finding follows in
            // parentheses.
            EXPECT_TRUE(d->damage->starts_with(c.damage)) << *d->damage;
        }
        if (c.fit) continue;  // reduced further than DCT scaling goes: no djpeg picture to match
        const auto file = fx.dir / "case.jpg";
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before djpeg opens the file. Each case overwrites the same file.
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(c.file.data()),
                                                    static_cast<std::streamsize>(c.file.size()));
        const auto pnm = fx.dir / "case.pnm";
        const auto r = test::run("djpeg -pnm " + std::string(c.fit ? "-scale 2/8 " : "") + "-outfile " +
                                 test::shell_quote(pnm) + " " + test::shell_quote(file));
        EXPECT_TRUE(r.status == 0 || r.status == 2) << r.output;  // 2: it warned
        EXPECT_LE(test::max_srgb8_difference(*d, test::read_pnm(test::read_file(pnm))), 1);
    }
    // The message names libjpeg's finding.
    EXPECT_EQ(*decode(marker, DecodeOptions{})->damage, damaged + " (Corrupt JPEG data: premature end of data segment)");
}

TEST(JpegDecode, NonInterleavedScansGoToTheGeneralDecoder) {
    const Fixtures fx;
    const auto script = fx.dir / "scans.txt";
    // The temporary stream closes at the semicolon, so cjpeg finds the whole script on disk.
    std::ofstream(script) << "0;\n1;\n2;\n";  // sequential, one component per scan
    const auto file = fx.cjpeg("non_interleaved.jpg", "-scans " + test::shell_quote(script));
    const Bytes bytes = test::read_file(file);
    const auto m = jpeg::parse_markers(bytes);
    ASSERT_TRUE(m);
    // The frame type is ordinary baseline, so it does not tell this file apart. What does is the
    // first scan, which carries one component although the frame has more.
    EXPECT_EQ(m->sof, 0xC0);
    EXPECT_EQ(m->scan_components, 1);
    const Pixels ref = fx.djpeg(file);
    const auto raw = jpeg::decode_secondary(bytes, *m, std::nullopt);
    ASSERT_TRUE(raw) << raw.error().message();
    expect_same_samples(*raw, ref, "non-interleaved");
    const auto d = decode(bytes, DecodeOptions{});
    ASSERT_TRUE(d);
    EXPECT_LE(test::max_srgb8_difference(*d, ref), 1);
}

TEST(JpegDecode, ScaledReadsUseDctScaling) {
    const Fixtures fx;
    const auto file = fx.make("800.jpg", "convert -seed 3 -size 800x600 plasma:fractal -quality 90 -interlace JPEG");
    const Bytes bytes = test::read_file(file);
    const auto m = jpeg::parse_markers(bytes);
    ASSERT_TRUE(m);
    struct Case {
        // The box the result should fit, width then height. It sets a lower limit on the size
        // read, not the exact one, because DCT scaling offers only eighths.
        std::pair<std::uint32_t, std::uint32_t> box;
        const char* djpeg_scale;
        std::size_t width, height;
    };
    // A 256 box asks for at least 256 x 192: 3/8 gives 300 x 225.
    const std::vector<Case> cases = {{{256, 256}, "3/8", 300, 225}, {{100, 100}, "1/8", 100, 75}, {{400, 10}, "1/8", 100, 75},
                                     {{399, 299}, "4/8", 400, 300}};
    // The smallest eighth that still covers the fitted size is expected. 100 x 100 needs 100 x 75,
    // exactly 1/8. 400 x 10 needs about 13 x 10, below 1/8, so 1/8 is the floor. 399 x 299 needs
    // slightly less than half, and as 3/8 would be too small it takes 4/8.
    for (const auto& c : cases) {
        const auto raw = jpeg::decode_secondary(bytes, *m, c.box);
        ASSERT_TRUE(raw) << raw.error().message();
        EXPECT_EQ(raw->width, c.width) << c.djpeg_scale;
        EXPECT_EQ(raw->height, c.height) << c.djpeg_scale;
        // djpeg scales with the same DCT method, so the samples must match exactly and not just
        // approximately.
        expect_same_samples(*raw, fx.djpeg(file, std::string("-scale ") + c.djpeg_scale), c.djpeg_scale);
    }
    // Through the entry: the result fits the box, the declared size is kept.
    const auto d = decode(bytes, DecodeOptions{std::uint64_t{1} << 30, std::pair{256u, 256u}});
    ASSERT_TRUE(d);
    EXPECT_LE(d->width, 256u);
    EXPECT_LE(d->height, 256u);
    // The 300 x 225 reading is still larger than the box and has to be resized once more, so the
    // wide side must land on 256 exactly.
    EXPECT_EQ(d->width, 256u);
    // Source sizes must come from the frame header and not from the reduced reading, or a caller
    // would take the 300 x 225 intermediate for the original.
    EXPECT_EQ(d->source_width, 800u);
    EXPECT_EQ(d->source_height, 600u);
    // A box less than half the image in no direction: full size.
    const auto full = decode(bytes, DecodeOptions{std::uint64_t{1} << 30, std::pair{500u, 400u}});
    ASSERT_TRUE(full);
    EXPECT_LE(test::max_srgb8_difference(
                  *decode(bytes, DecodeOptions{}), fx.djpeg(file)),
              1);
    // The width is the tighter limit: 500/800 is 0.625 and 400/600 is about 0.667. Since 0.625 is
    // above one half, 4/8 would be too small to start from.
    EXPECT_EQ(full->width, 500u);
}

TEST(JpegDecode, CmykInkAndColour) {
    const Fixtures fx;
    test::require_tool("exiftool");
    const auto plain = fx.make("cmyk.jpg", "convert " + test::shell_quote(fx.src) + " -colorspace CMYK -quality 95");
    const Bytes bytes = test::read_file(plain);
    const auto m = jpeg::parse_markers(bytes);
    ASSERT_TRUE(m);
    ASSERT_EQ(m->components, 4);
    // The Adobe marker matters because ink amounts are stored inverted in such files; the
    // comparison below would fail if the inversion were not undone.
    ASSERT_TRUE(m->adobe);
    const auto raw = jpeg::decode_secondary(bytes, *m, std::nullopt);
    ASSERT_TRUE(raw) << raw.error().message();
    EXPECT_EQ(raw->layout, convert::SampleLayout::Cmyk);

    // Ink amounts as ImageMagick reads them (it undoes Adobe's inversion as well).
    const auto ink_file = fx.dir / "ink.raw";
    auto r = test::run("convert " + test::shell_quote(plain) + " -depth 8 cmyk:" + test::shell_quote(ink_file));
    ASSERT_EQ(r.status, 0) << r.output;
    // The raw file has no header, so the shape has to be stated: 97 x 61 pixels of four 8-bit
    // channels, 23,668 bytes. It must follow the size of the source picture.
    const Pixels ink = test::read_raw(test::read_file(ink_file), 97, 61, 4, 8);
    expect_same_samples(*raw, ink, "CMYK ink");

    // With a CMYK profile: the colour agrees with ImageMagick converting through it.
    const auto profile = fx.dir / "cmyk.icc";
    test::write_file(profile, test::cmyk_profile());
    const auto tagged = fx.dir / "tagged.jpg";
    std::filesystem::copy_file(plain, tagged);
    // In exiftool "<=" loads a tag from a file. The single quotes keep the shell from taking "<"
    // as a redirection, and since the path is placed inside them unescaped it must not contain a
    // single quote.
    r = test::exiftool("-q -overwrite_original '-ICC_Profile<=" + profile.string() + "' " + test::shell_quote(tagged));
    ASSERT_EQ(r.status, 0) << r.output;
    const auto rgb_file = fx.dir / "rgb.ppm";
    r = test::run("convert " + test::shell_quote(tagged) + " -intent relative -profile /usr/share/color/icc/sRGB.icc -depth 8 " +
                  test::shell_quote(rgb_file));
    ASSERT_EQ(r.status, 0) << r.output;
    const auto d = decode(test::read_file(tagged), DecodeOptions{});
    ASSERT_TRUE(d) << d.error().message();
    EXPECT_TRUE(d->cmyk);
    EXPECT_EQ(d->space.origin, space::SpaceOrigin::IccConverted);
    // Two separate colour conversions are being compared, so the tolerance is 2 steps where the
    // plain sRGB tests allow 1.
    EXPECT_LE(test::max_srgb8_difference(*d, test::read_pnm(test::read_file(rgb_file))), 2);

    // Untagged: the plain formula, not a colour negative (white paper stays white).
    const auto white = fx.make("white.jpg", "convert -size 8x8 xc:white -colorspace CMYK");
    const auto w = decode(test::read_file(white), DecodeOptions{});
    ASSERT_TRUE(w);
    EXPECT_EQ(w->space.origin, space::SpaceOrigin::CmykUntagged);
    // White paper is zero ink, so reading the inks the wrong way round would turn this pixel dark.
    // One pixel is enough, as the picture is uniform.
    EXPECT_EQ(w->to_srgb8().pixels()[0], (raster::Rgba8{255, 255, 255, 255}));
}

TEST(JpegDecode, LosslessFramesGoToTheLosslessDecoder) {
    struct Case {
        std::uint32_t components, precision;
    };
    // The cases cover one and three components and both buffer types: precisions above 8 arrive as
    // 16-bit samples, the others as 8-bit.
    for (const Case c : {Case{1, 12}, Case{3, 16}, Case{3, 8}, Case{1, 6}}) {
        const std::uint32_t w = 9, h = 7;
        std::vector<std::uint16_t> s(w * h * c.components);
        // Gives varied but repeatable values, masked to the declared precision. For k = 1 the
        // masked value is 177 at 8 bits and 49 at 6 bits.
        for (std::size_t k = 0; k < s.size(); ++k) s[k] = static_cast<std::uint16_t>((k * 2654435761u) & ((1u << c.precision) - 1));
        const Bytes file = ljpeg::encode(s, w, h, c.components, c.precision, 1, 0);
        const auto m = jpeg::parse_markers(file);
        ASSERT_TRUE(m);
        // 0xC3 is the lossless Huffman frame type, which decode_secondary has to recognise and
        // send away from the DCT path.
        ASSERT_EQ(m->sof, 0xC3);
        const auto raw = jpeg::decode_secondary(file, *m, std::nullopt);
        ASSERT_TRUE(raw) << raw.error().message();
        EXPECT_EQ(raw->bit_depth, c.precision);
        EXPECT_EQ(raw->layout, c.components == 1 ? convert::SampleLayout::Grey : convert::SampleLayout::Rgb);
        if (c.precision > 8) {
            const auto& got = std::get<std::vector<std::uint16_t>>(raw->buf);
            // Samples are shifted up so that their top bit lines up with the top of the 16-bit
            // word: by 4 for 12-bit data and by 0 for 16-bit data. ASSERT stops at the first
            // mismatch, so a wrong predictor does not print a failure for each sample.
            for (std::size_t k = 0; k < s.size(); ++k) ASSERT_EQ(got[k], s[k] << (16 - c.precision)) << c.precision << " bits, " << k;
        } else {
            const auto& got = std::get<std::vector<std::uint8_t>>(raw->buf);
            // The same alignment within a byte: a 6-bit 49 becomes 196, and 8-bit values stay as
            // they are.
            for (std::size_t k = 0; k < s.size(); ++k) ASSERT_EQ(got[k], s[k] << (8 - c.precision)) << c.precision << " bits, " << k;
        }
        EXPECT_TRUE(decode(file, DecodeOptions{})) << c.precision;
    }
    // The widest 12-bit value fills the 16-bit range as 65,520.
    const Bytes pairs{0xFF, 0x0F, 0x01, 0x00};
    // The bytes are little-endian pairs: FF 0F is 4095, shifted by 4 to 65,520, and 01 00 is 1,
    // shifted to 16. At 16 bits the same pairs pass through unshifted.
    EXPECT_EQ(jpeg::lossless_samples(pairs, 12), (std::vector<std::uint16_t>{65520, 16}));
    EXPECT_EQ(jpeg::lossless_samples(pairs, 16), (std::vector<std::uint16_t>{0x0FFF, 1}));
}

TEST(JpegDecode, Refusals) {
    const Fixtures fx;
    const Bytes good = test::read_file(fx.cjpeg("good.jpg", "-quality 90"));
    // This build's libjpeg reads only 8-bit DCT data: a 12-bit frame is refused clearly.
    Bytes twelve = good;
    const auto m = jpeg::parse_markers(good);
    ASSERT_TRUE(m);
    // Rewrites the frame header in place. The precision byte sits at i + 4, after two bytes of
    // marker and two of length. The marker changes as well, because a baseline frame allows only 8
    // bits while the extended sequential type 0xC1 also allows 12.
    for (std::size_t i = 2; i + 4 < twelve.size(); ++i) {
        if (twelve[i] == 0xFF && twelve[i + 1] == 0xC0) {
            twelve[i + 1] = 0xC1;
            twelve[i + 4] = 12;
            break;
        }
    }
    const auto t = decode(twelve, DecodeOptions{});
    ASSERT_FALSE(t);
    EXPECT_EQ(t.error().message(),
              "malformed Jpeg data: 12-bit DCT JPEG: this build's JPEG library decodes only 8-bit DCT data");

    // The pixel limit is checked before anything is decoded.
    const auto small = decode(good, DecodeOptions{97 * 61 - 1, std::nullopt});
    // The limit is 5,916 pixels and the picture has 5,917, so this tests the boundary itself.
    EXPECT_EQ(small.error(), Error::too_large(97, 61));
    EXPECT_EQ(decode(stream({segment(0xC0, sof(8, 40000, 30000, 3))}), DecodeOptions{}).error(), Error::too_large(40000, 30000));
    // The APP0 segment is complete, with length 4 and two payload bytes, and then the data ends
    // without a frame. Calling this entry directly shows that it makes the check itself.
    EXPECT_EQ(decode_jpeg_with_fallback(Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0, 4, 0, 0}, DecodeOptions{}, std::nullopt).error(),
              Error::malformed(Format::Jpeg, "no frame header"));
    // A broken stream gives libjpeg's own text.
    Bytes broken = good;
    // 200 bytes are too few for the header tables of a colour file, so the cut comes before any
    // image data.
    broken.resize(200);
    const auto b = decode(broken, DecodeOptions{});
    ASSERT_FALSE(b);
    // Only the kind of error is checked, which leaves the wording free.
    EXPECT_TRUE(b.error().is<Error::Malformed>()) << b.error().message();

    // A progressive file of 600 scans (its last scan repeated; libjpeg only warns about
    // that) is stopped.
    Bytes many = test::read_file(fx.cjpeg("prog.jpg", "-grayscale -progressive"));
    std::size_t last_scan = 0;
    // The last match wins, so the loop runs to the end of the file. In a progressive file the
    // scans follow one another, each with its own header.
    for (std::size_t i = 0; i + 1 < many.size(); ++i) {
        if (many[i] == 0xFF && many[i + 1] == 0xDA) last_scan = i;
    }
    ASSERT_GT(last_scan, 0u);
    // The copies go in just before the final two bytes, which is right only if those are the end
    // marker.
    ASSERT_EQ(many[many.size() - 2], 0xFF);
    // The scan is copied out before the loop because inserting a vector's own range into itself is
    // not allowed, and growth would invalidate the iterators. The copy starts at the scan header
    // and leaves out the end marker.
    const Bytes scan(many.begin() + static_cast<std::ptrdiff_t>(last_scan), many.end() - 2);
    // Each copy goes in front of the end marker, so the file keeps its proper ending. 600 extra
    // scans pass the limit of 500 whatever number the encoder wrote.
    for (int k = 0; k < 600; ++k) many.insert(many.end() - 2, scan.begin(), scan.end());
    const auto d = decode(many, DecodeOptions{});
    ASSERT_FALSE(d);
    EXPECT_EQ(d.error().message(), "malformed Jpeg data: more than 500 progressive scans");
}

TEST(JpegDecode, ColourSpaceAndMetadata) {
    const Fixtures fx;
    test::require_tool("exiftool");
    const auto base = fx.cjpeg("base.jpg", "-quality 90");
    // Starts each time from a fresh copy of the same base file, so a variant carries only the tags
    // it was given.
    const auto variant = [&](const std::string& name, const std::string& exiftool_args) {
        const auto out = fx.dir / name;
        std::filesystem::copy_file(base, out);
        const auto r = test::exiftool("-q -overwrite_original " + exiftool_args + " " + test::shell_quote(out));
        EXPECT_EQ(r.status, 0) << r.output;
        return test::read_file(out);
    };
    const Bytes adobe = variant("adobe.jpg", "-n -ColorSpace=65535 -InteropIndex=R03 -Orientation=8");
    const Bytes tagged = variant("p3.jpg", "'-ICC_Profile<=/usr/share/color/icc/colord/ProPhotoRGB.icc' -XMP-dc:Title=Harbour");
    const Bytes exif_srgb = variant("srgb.jpg", "-n -ColorSpace=1");
    const Bytes bare = test::read_file(base);

    struct Case {
        const char* what;
        Bytes bytes;
        // The colour space to use when the file says nothing about its own, as for a preview whose
        // surroundings define it.
        std::optional<space::NamedSpace> fallback;
        std::optional<space::NamedSpace> named;
        space::SpaceOrigin origin;
    };
    using space::NamedSpace;
    using space::SpaceOrigin;
    // Together the cases fix the order of precedence: an embedded profile first, then EXIF, then
    // the caller's fallback, then sRGB. In the last case EXIF says sRGB while the fallback says
    // Adobe RGB, and sRGB must win.
    const std::vector<Case> cases = {
        {"InteropIndex R03", adobe, std::nullopt, NamedSpace::AdobeRgb, SpaceOrigin::Declared},
        {"embedded profile", tagged, NamedSpace::AdobeRgb, NamedSpace::ProPhotoRgb, SpaceOrigin::Icc},
        {"nothing: sRGB assumed", bare, std::nullopt, NamedSpace::Srgb, SpaceOrigin::Assumed},
        {"nothing, Adobe RGB preview", bare, NamedSpace::AdobeRgb, NamedSpace::AdobeRgb, SpaceOrigin::Declared},
        {"an EXIF block overrides the preview default", exif_srgb, NamedSpace::AdobeRgb, NamedSpace::Srgb, SpaceOrigin::Assumed},
    };
    for (const auto& c : cases) {
        const auto d = decode_jpeg_with_fallback(c.bytes, DecodeOptions{}, c.fallback);
        ASSERT_TRUE(d) << c.what;
        EXPECT_EQ(d->space.named, c.named) << c.what;
        EXPECT_EQ(d->space.origin, c.origin) << c.what;
    }
    const auto a = decode(adobe, DecodeOptions{});
    ASSERT_TRUE(a);
    // EXIF orientation 8 corresponds to Rotate270 here.
    EXPECT_EQ(a->orientation, base::Orientation::Rotate270);
    EXPECT_TRUE(a->exif);
    const auto p = decode(tagged, DecodeOptions{});
    // Checks the picture and both optionals at once, as the next lines dereference them.
    ASSERT_TRUE(p && p->xmp && p->icc);
    EXPECT_NE(std::string(p->xmp->begin(), p->xmp->end()).find("Harbour"), std::string::npos);
    // The profile must come back byte for byte, not as an equivalent one written anew.
    EXPECT_EQ(*p->icc, test::read_file("/usr/share/color/icc/colord/ProPhotoRGB.icc"));
}

TEST(JpegDecode, RealWorldFilesMatchDjpeg) {
    test::require_tool("djpeg");
    const std::filesystem::path dir = "/usr/share/libjxl-testdata/jxl/flower";
    ASSERT_TRUE(std::filesystem::exists(dir)) << "libjxl-testdata is missing: run scripts/install-deps";
    TempDir tmp;
    std::size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        if (e.path().extension() != ".jpg") continue;
        // Counted so that the check at the end can fail when the directory exists but holds few
        // JPEG files; without it an empty directory would pass.
        ++n;
        const Bytes bytes = test::read_file(e.path());
        const auto out = tmp / "ref.pnm";
        const Pixels ref = test::run_and_read_pnm("djpeg -pnm " + test::shell_quote(e.path()) + " > " + test::shell_quote(out), out);
        const auto d = decode(bytes, DecodeOptions{});
        ASSERT_TRUE(d) << e.path() << ": " << d.error().message();
        EXPECT_LE(test::max_srgb8_difference(*d, ref), 1) << e.path();
        const auto h = read_header(bytes);
        ASSERT_TRUE(h) << e.path();
        // The size in djpeg's output serves as the reference, so header reading is checked on
        // files that this suite did not encode.
        EXPECT_EQ(h->width, ref.width);
        EXPECT_EQ(h->height, ref.height);
    }
    EXPECT_GE(n, 10u);
}

// The full-size 8-bit path makes rows linear band by band while libjpeg decodes; whatever the
// colour source, the result must be exactly the whole-image conversion of the same samples.
TEST(JpegDecode, BandedConversionEqualsWholeImageConversion) {
    const Fixtures fx;
    test::require_tool("exiftool");
    // 150 rows: two full bands of 64 and a short one.
    const auto tall = fx.make("tall.ppm", "convert -seed 11 -size 53x150 plasma:fractal -depth 8");
    // Uses make() and not the cjpeg() helper, which would encode the standard 97 x 61 source
    // instead of the tall one.
    const auto rgb = fx.make("tall.jpg", "cjpeg -quality 90 " + test::shell_quote(tall) + " >");
    const auto grey = fx.make("tall-grey.jpg", "cjpeg -grayscale " + test::shell_quote(tall) + " >");
    const auto profile_file = [&](const std::string& name, const Bytes& icc) {
        const auto out = fx.dir / name;
        std::ofstream(out, std::ios::binary).write(reinterpret_cast<const char*>(icc.data()), static_cast<std::streamsize>(icc.size()));
        return out;
    };
    const Bytes srgb_icc = *icc::write_named(space::NamedSpace::Srgb);
    // Giving green the same XYZ column as red makes the profile's matrix singular, so it cannot be
    // treated as an ordinary RGB space. The expected origin IccConverted shows that the colour
    // engine took it.
    const auto flat = profile_file("flat.icc", test::with_tags(srgb_icc, {{"gXYZ", test::tag_data(srgb_icc, "rXYZ")}}));
    const auto grey_curve = profile_file("grey.icc", test::grey_profile(2.0));
    const auto tagged = [&](const std::filesystem::path& base, const std::string& name, const std::string& args) {
        const auto out = fx.dir / name;
        std::filesystem::copy_file(base, out);
        const auto r = test::exiftool("-q -overwrite_original " + args + " " + test::shell_quote(out));
        EXPECT_EQ(r.status, 0) << r.output;
        return test::read_file(out);
    };
    struct Case {
        const char* what;
        Bytes bytes;
        space::SpaceOrigin origin;
    };
    using space::SpaceOrigin;
    // Each row takes a different route to linear colour, for both RGB and grey. The origin is part
    // of the case, so a file that falls back to a simpler route is noticed even if both paths
    // agree on the pixels.
    const std::vector<Case> cases = {
        {"untagged RGB", test::read_file(rgb), SpaceOrigin::Assumed},
        {"matrix profile", tagged(rgb, "prophoto.jpg", "'-ICC_Profile<=/usr/share/color/icc/colord/ProPhotoRGB.icc'"), SpaceOrigin::Icc},
        {"profile for the colour engine", tagged(rgb, "flat.jpg", "'-ICC_Profile<=" + flat.string() + "'"), SpaceOrigin::IccConverted},
        {"Adobe RGB by EXIF", tagged(rgb, "adobe.jpg", "-n -ColorSpace=65535 -InteropIndex=R03"), SpaceOrigin::Declared},
        {"untagged grey", test::read_file(grey), SpaceOrigin::Assumed},
        {"grey curve profile", tagged(grey, "grey-curve.jpg", "'-ICC_Profile<=" + grey_curve.string() + "'"), SpaceOrigin::Icc},
    };
    for (const auto& c : cases) {
        const auto m = jpeg::parse_markers(c.bytes);
        ASSERT_TRUE(m) << c.what;
        // Not const, because the samples are moved into finish() below.
        auto raw = jpeg::decode_primary(c.bytes, m->components);
        ASSERT_TRUE(raw) << c.what;
        convert::SourceInfo info;
        info.icc = m->icc;
        info.exif = m->exif;
        // The reference path: the whole picture is decoded first and converted in one go, with the
        // same profile, EXIF and default options that the entry works from.
        const auto whole = convert::finish(Format::Jpeg, std::move(*raw), info, m->width, m->height, DecodeOptions{});
        const auto banded = decode(c.bytes, DecodeOptions{});
        ASSERT_TRUE(whole && banded) << c.what;
        EXPECT_EQ(banded->space.origin, c.origin) << c.what;
        EXPECT_EQ(banded->space, whole->space) << c.what;
        EXPECT_EQ(banded->grey, whole->grey) << c.what;
        // Exact equality, so a rounding difference or a wrong row at a band edge would fail.
        // Comparing inside EXPECT_TRUE keeps a failure from printing whole pixel buffers.
        EXPECT_TRUE(banded->rgb == whole->rgb) << c.what;
    }
}

}  // namespace
}  // namespace zorva::codecs
