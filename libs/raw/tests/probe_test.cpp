// The format probe on small files built from each format's header layout, and the decode
// dispatch's answers for them.
#include <gtest/gtest.h>

#include <cstring>

#include "dng_fixture.h"
#include "peak_memory.h"
#include "zorva/base/memory_allowance.h"
#include "zorva/raw/allowance.h"
#include "zorva/raw/libraw_adapter.h"
#include "zorva/ljpeg/ljpeg.h"
#include "zorva/raw/probe.h"
#include "zorva/raw/vendor.h"

using namespace zorva::raw;
using namespace zorva_raw_test;

namespace {

// Builds a header-only buffer: the characters of s, then pad zero bytes. The string_view keeps
// embedded NULs when it is made with an explicit length, which the CR3 case needs.
std::vector<std::uint8_t> bytes_of(std::string_view s, std::size_t pad = 0) {
    std::vector<std::uint8_t> b(s.begin(), s.end());
    // The zeros lengthen the buffer without adding a second signature: "FOVb" with pad 8 gives 12
    // bytes, of which the first four mean something.
    b.resize(b.size() + pad, 0);
    return b;
}

// A plain strip image with the given make; raw adds a CFA IFD.
IfdBuilder rgb_ifd(const std::string& make, std::uint16_t bits = 8) {
    IfdBuilder b;
    b.set(256, longs({4})).set(257, longs({4})).set(258, shorts({bits, bits, bits})).set(259, shorts({1}));
    b.set(262, shorts({2})).set(277, shorts({3})).set(271, text(make));
    // The strip has to fill the declared 4 x 4 picture of three samples: 4 * 4 * 3 = 48 bytes at 8
    // bits, and 96 at any other depth, two bytes per sample.
    b.set_image(StripData{4, {std::vector<std::uint8_t>(bits == 8 ? 48 : 96, 1)}});
    return b;
}

// Starts from a complete CFA DNG and takes out DNGVersion (50706) and Make (271). The mosaic data
// stays, so a test chooses which maker, if any, the probe gets to see.
IfdBuilder cfa_ifd(std::uint16_t bits = 12) {
    IfdBuilder b = cfa_dng(8, 8, bits, ramp(64, bits));
    b.entries.erase(50706);
    b.entries.erase(271);
    return b;
}

// Both builders come in by value, so a base IFD or EXIF block shared between cases is not changed
// by attaching one to the other.
IfdBuilder with_exif(IfdBuilder b, IfdBuilder exif) {
    b.set_child(34665, std::move(exif));
    return b;
}

}  // namespace

TEST(Probe, MagicNumbers) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::optional<RawFormat> expected;
    };
    std::vector<std::uint8_t> raf = bytes_of("FUJIFILMCCD-RAW ");
    std::memcpy(raf.data() + 7, "MCCD-RAW", 8);
    // Cuts the trailing space, so the signature ends with "CCD-RAW" at 8 + 7 = 15 bytes. The
    // 14-byte copy below lacks the final W and must not be recognised.
    raf.resize(15);
    std::vector<std::uint8_t> raf14(raf.begin(), raf.begin() + 14);
    std::vector<std::uint8_t> crw = {'I', 'I', 0x1a, 0, 0, 0, 'H', 'E', 'A', 'P', 'C', 'C', 'D', 'R', 0, 0};
    // The IFD offset is 0x10 = 16, past the end of these 12 bytes, so no IFD can be read here. The
    // answer has to come from the "CR" mark at offset 8.
    std::vector<std::uint8_t> cr2 = {0x49, 0x49, 0x2A, 0x00, 0x10, 0, 0, 0, 'C', 'R', 2, 0};
    // Checks below pick cases by position, [1] for CR3 and [8] for MRW, so new entries belong at
    // the end. The CR3 literal is split after \x18 because the hex escape would otherwise take in
    // the "f" of "ftyp", and its length of 12 keeps the leading NULs.
    const Case cases[] = {
        {"3 bytes", {1, 2, 3}, std::nullopt},
        {"cr3", bytes_of(std::string_view("\0\0\0\x18" "ftypcrx ", 12), 8), RawFormat::Cr3},
        {"raf 15 bytes", raf, RawFormat::Raf},
        {"raf 14 bytes", raf14, std::nullopt},
        {"orf IIRO", bytes_of("IIRO", 8), RawFormat::Orf},
        {"orf IIRS", bytes_of("IIRS", 8), RawFormat::Orf},
        {"orf MMOR", bytes_of("MMOR", 8), RawFormat::Orf},
        {"rw2", {0x49, 0x49, 0x55, 0x00, 8, 0, 0, 0}, RawFormat::Rw2},
        {"mrw", {0x00, 0x4D, 0x52, 0x4D, 0, 0, 0, 0}, RawFormat::Mrw},
        {"x3f", bytes_of("FOVb", 8), RawFormat::X3f},
        {"crw", crw, RawFormat::Crw},
        {"cr2", cr2, RawFormat::Cr2},
        {"plain text", bytes_of("hello, this is not an image"), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(probe(c.bytes), c.expected) << c.name;
    EXPECT_EQ(decode_with(std::vector<std::uint8_t>{1, 2, 3}, false).error(), RawError::not_raw());
    EXPECT_EQ(decode_with(cases[8].bytes, true).error(), RawError::unsupported("Mrw files are not decoded yet"));
    // The box claims 0x18 = 24 bytes but the buffer holds 12 + 8 = 20, so decoding must fail. The
    // check is on the kind of error, not on the decoder's wording.
    const auto cr3_stub = decode_with(cases[1].bytes, true);
    ASSERT_FALSE(cr3_stub);
    EXPECT_NE(cr3_stub.error().reason(), RawError::Kind::NotRaw) << "a CR3 header reaches the CR3 decoder";
}

TEST(Probe, MakerRules) {
    IfdBuilder preview = rgb_ifd("NIKON CORPORATION");
    // NEF and NRW differ by layout: here the first IFD is an RGB preview and the mosaic sits in a
    // sub-IFD, while the NRW file has its mosaic in its one IFD.
    IfdBuilder nef = preview;
    nef.sub_ifds = {cfa_ifd()};
    IfdBuilder nrw = cfa_ifd();
    nrw.set(271, text("NIKON"));
    // Bit depth is what separates the two Sony cases: the same IFD at 8 bits is an ordinary
    // picture and must probe to nothing.
    IfdBuilder sony14 = rgb_ifd("SONY", 14);
    IfdBuilder pentax_plain = rgb_ifd("PENTAX");
    IfdBuilder exif_cfa;
    // The EXIF CFAPattern value: two little-endian 16-bit repeat counts, 2 and 2, then the four
    // colours 0 1 1 2, which is red, green, green, blue.
    exif_cfa.set(41730, bytes_value({2, 0, 2, 0, 0, 1, 1, 2}));
    IfdBuilder samsung_pentax = with_exif(rgb_ifd("SAMSUNG"), [&] {
        // Works on a copy, because the Pentax and Ricoh cases use exif_cfa without a maker note.
        IfdBuilder e = exif_cfa;
        e.set(37500, Value::Undefined{{'P', 'E', 'N', 'T', 'A', 'X', ' ', 0, 'M', 'M'}});
        return e;
    }());
    IfdBuilder samsung = rgb_ifd("SAMSUNG");
    samsung.set(259, shorts({32769}));
    IfdBuilder hassel = rgb_ifd("Hasselblad");
    hassel.set(28688, longs({1}));
    IfdBuilder canon = rgb_ifd("Canon");
    IfdBuilder canon_raw = rgb_ifd("Canon");
    // Compression 6 is old-style JPEG. The cases below show that its position counts: in the
    // fourth IFD it makes a CR2, as the last of three it does not.
    canon_raw.set(259, shorts({6}));
    IfdBuilder dng_maker = rgb_ifd("NIKON");
    // DNGVersion has to win over the make: this IFD says NIKON and must still come out as Dng.
    dng_maker.set(50706, bytes_value({1, 4, 0, 0}));
    IfdBuilder epson = cfa_ifd();
    epson.set(271, text("SEIKO EPSON CORP."));
    IfdBuilder mamiya = cfa_ifd();
    mamiya.set(271, text("Mamiya-OP Co.,Ltd."));
    IfdBuilder cfa_tiff = cfa_ifd();
    // AsShotNeutral is the one difference between this IFD and the next one, and it moves the
    // answer from OtherTiff to CfaTiff.
    cfa_tiff.set(50728, rationals({{1, 2}, {1, 1}, {1, 2}}));
    IfdBuilder other = cfa_ifd();  // CFA data but no AsShotNeutral: not decodable here
    IfdBuilder container;
    container.set(330, longs({0}));
    container.entries.erase(330);
    container.set(513, longs({8})).set(271, text("Leaf"));
    IfdBuilder leaf = rgb_ifd("Leaf");
    leaf.set(34310, bytes_value({0}));
    leaf.set(277, shorts({1})).set(258, shorts({8}));
    // With one 8-bit sample per pixel the strip shrinks from 48 to 4 * 4 * 1 = 16 bytes, so it
    // must be replaced along with the tags.
    leaf.set_image(StripData{4, {std::vector<std::uint8_t>(16, 1)}});
    // Phase One: a 1 x 1 placeholder in front of the maker's own raw block, the maker note.
    const auto phase_one = [](std::string_view note) {
        IfdBuilder placeholder = rgb_ifd("Phase One");
        placeholder.set(256, longs({1})).set(257, longs({1}));
        placeholder.set_image(StripData{1, {std::vector<std::uint8_t>(3, 0)}});
        IfdBuilder e;
        std::vector<std::uint8_t> block(note.begin(), note.end());
        // Pads the note to 64 bytes, so the cases differ in their leading characters alone.
        // "IIIIxxxx" shows that the make without a known mark is not enough.
        block.resize(64, 0);
        e.set(37500, Value::Undefined{block});
        return with_exif(placeholder, e);
    };

    struct Case {
        const char* name;
        std::vector<IfdBuilder> ifds;
        std::optional<RawFormat> expected;
    };
    const std::vector<Case> cases = {
        {"dng whatever the make", {dng_maker}, RawFormat::Dng},
        {"nef", {nef}, RawFormat::Nef},
        {"nrw: one IFD", {nrw}, RawFormat::Nrw},
        {"sony 14-bit", {sony14}, RawFormat::Arw},
        {"sony 8-bit", {rgb_ifd("SONY")}, std::nullopt},
        {"hasselblad private data", {hassel}, RawFormat::Arw},
        {"pentax with an EXIF CFA pattern", {with_exif(rgb_ifd("PENTAX"), exif_cfa)}, RawFormat::Pef},
        {"pentax without raw data", {pentax_plain}, std::nullopt},
        {"ricoh", {with_exif(rgb_ifd("RICOH IMAGING"), exif_cfa)}, RawFormat::Pef},
        {"samsung with a Pentax note", {samsung_pentax}, RawFormat::Pef},
        {"samsung compressed", {samsung}, RawFormat::Srw},
        {"canon: fourth IFD old JPEG", {canon, canon, canon, canon_raw}, RawFormat::Cr2},
        {"canon: three IFDs", {canon, canon, canon_raw}, std::nullopt},
        {"epson", {epson}, RawFormat::Erf},
        {"mamiya", {mamiya}, RawFormat::Mef},
        {"plain cfa tiff", {cfa_tiff}, RawFormat::CfaTiff},
        {"other tiff raw", {other}, RawFormat::OtherTiff},
        {"preview container", {container}, RawFormat::OtherTiff},
        {"leaf mosaic", {leaf}, RawFormat::OtherTiff},
        {"phase one", {phase_one("IIIITwaR")}, RawFormat::OtherTiff},
        {"phase one, another version", {phase_one("IIIICwaR")}, RawFormat::OtherTiff},
        {"phase one, big-endian", {phase_one("MMMMRawT")}, RawFormat::OtherTiff},
        {"another maker note", {phase_one("IIIIxxxx")}, std::nullopt},
        {"ordinary tiff", {rgb_ifd("Scanner")}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto file = write_tiff(c.ifds);
        EXPECT_EQ(probe(file), c.expected) << c.name;
        if (!c.expected) {
            // Ties the two entry points together: whatever the probe leaves unnamed, the dispatch
            // must refuse as not raw instead of handing it to a decoder.
            EXPECT_EQ(decode_with(file, true).error(), RawError::not_raw()) << c.name;
        }
    }
    const auto err = [](const IfdBuilder& b) { return decode_with(write_tiff({b}), true).error(); };
    // 8 x 8 pictures are too small to be a camera's: LibRaw declines them.
    const std::string libraw = " file that LibRaw " + libraw::version() + " does not read";
    EXPECT_EQ(err(nef), RawError::unsupported("Nef" + libraw));
    EXPECT_EQ(err(epson), RawError::unsupported("Erf" + libraw));
    EXPECT_EQ(err(other), RawError::unsupported("OtherTiff files are not decoded yet"));
    EXPECT_EQ(err(phase_one("IIIITwaR")), RawError::unsupported("OtherTiff files are not decoded yet"));
    const auto tiff = write_tiff({cfa_tiff});
    // Also 8 x 8, yet this one decodes in full, so the size limit above does not apply to the
    // CfaTiff path.
    const auto decoded = decode(tiff);
    ASSERT_TRUE(decoded) << decoded.error().message();
    EXPECT_EQ(decoded->format, RawFormat::CfaTiff);
}

TEST(Probe, ThumbnailShellAndItsRefusal) {
    IfdBuilder small = rgb_ifd("Maker");
    small.set(256, longs({640})).set(257, longs({480}));
    small.set_image(StripData{480, {std::vector<std::uint8_t>(640 * 480 * 3, 9)}});
    IfdBuilder exif;
    // EXIF claims 6000 x 4000 while the stored image is 640 x 480. That mismatch, together with
    // enough unexplained bytes, marks the file as a shell around a raw block.
    exif.set(40962, longs({6000})).set(40963, longs({4000}));
    small.set_child(34665, exif);
    auto file = write_tiff({small});
    // The strip accounts for 640 x 480 x 3 bytes; the rest, header included, is unexplained.
    const std::size_t strip = 640 * 480 * 3;
    // 6000 * 4000 / 8 = 3,000,000 bytes on top of the strip's 921,600. Growing the file at its end
    // leaves the TIFF offsets already written valid.
    file.resize(strip + 3'000'000, 0);  // exactly one bit per pixel of 6000 x 4000
    EXPECT_EQ(probe(file), RawFormat::OtherTiff);
    EXPECT_EQ(decode_with(file, true).error(),
              RawError::unsupported("6000x4000 raw image in a private block, not decoded yet (the file's first "
                                    "image is a 640x480 reduced copy)"));
    // One byte under the threshold, and the same file is no longer taken for raw.
    file.resize(strip + 2'999'999);
    EXPECT_EQ(probe(file), std::nullopt);
}

TEST(Probe, KodakPath) {
    // 8 x 2 image: one 12-bit lossless JPEG of two components, 4 wide.
    std::vector<std::uint16_t> samples(16);
    // The largest sample is 15 * 200 = 3000, which fits the 12 bits the JPEG is encoded with.
    for (std::size_t i = 0; i < 16; ++i) samples[i] = static_cast<std::uint16_t>(i * 200);
    IfdBuilder raw;
    raw.set(256, longs({8})).set(257, longs({2})).set(258, shorts({12})).set(259, shorts({7}));
    raw.set(262, shorts({32803})).set(277, shorts({1})).set(271, text("Kodak"));
    raw.set(33421, shorts({2, 2})).set(33422, bytes_value({1, 0, 2, 1}));
    std::vector<std::uint16_t> curve(4096);
    // Never falls, and runs from 2048 at 0 to 4095 at 4095. Sample 200, for example, maps to 4095
    // - 3895 / 2 = 4095 - 1947 = 2148, so output that skipped the curve would be noticed.
    for (std::size_t i = 0; i < 4096; ++i) curve[i] = static_cast<std::uint16_t>(4095 - (4095 - i) / 2);
    raw.set(291, shorts(curve));
    raw.set_image(StripData{2, {zorva::ljpeg::encode(samples, 4, 2, 2, 12, 1, 0)}});
    const auto file = write_tiff({raw});
    EXPECT_EQ(probe(file), RawFormat::KodakDcs);
    const auto full = decode(file);
    ASSERT_TRUE(full) << full.error().message();
    EXPECT_EQ(full->white, std::vector<float>{4095.0f});
    EXPECT_EQ(full->cfa->name(), "GRBG");
    const auto& s = std::get<std::vector<std::uint16_t>>(full->data);
    for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ(s[i], curve[samples[i]]) << i;
    EXPECT_EQ(full->black.values.size(), 4u);  // measured per 2 x 2 position
    // Position (0, 0) sees samples 0, 400, 800 and 1200 from the first row, so its black is the
    // lowest of them after the curve, curve[0] = 2048.
    EXPECT_EQ(full->black.values[0], static_cast<float>(curve[0]));

    const auto meta = decode_with(file, true);
    ASSERT_TRUE(meta);
    EXPECT_TRUE(std::get<std::vector<std::uint16_t>>(meta->data).empty());
    // Black is measured from samples, and a metadata-only decode has none, so it reports zero.
    EXPECT_EQ(meta->black, BlackLevel::uniform(0));

    IfdBuilder six = raw;
    // The repeat size still says 2 x 2, which takes four colours, so six entries must be refused.
    six.set(33422, bytes_value({1, 0, 2, 1, 0, 1}));
    EXPECT_EQ(vendor::kodak::decode(write_tiff({six}), true, 1 << 30).error(),
              RawError::unsupported("Kodak raw without a 2x2 CFAPattern"));
    IfdBuilder falling = raw;
    // Entry 99 is 2097, so this single drop from 2098 to 0 makes the curve fall, and that is
    // enough for a refusal.
    curve[100] = 0;
    falling.set(291, shorts(curve));
    EXPECT_EQ(vendor::kodak::decode(write_tiff({falling}), true, 1 << 30).error(),
              RawError::unsupported("Kodak raw without a usable response curve"));
    IfdBuilder short_curve = raw;
    // One entry short of the 4096 that 12-bit codes need. The curve's length helps identify the
    // raw IFD, whereas bad values are reported after it has been found.
    short_curve.set(291, shorts(std::vector<std::uint16_t>(4095, 1)));
    EXPECT_EQ(probe(write_tiff({short_curve})), RawFormat::OtherTiff);  // no Kodak raw IFD then
    EXPECT_EQ(vendor::kodak::decode(write_tiff({short_curve}), true, 1 << 30).error(),
              RawError::unsupported("Kodak raw image not found"));
}

TEST(Probe, KodakMeasuredBlack) {
    // Position (0, 0) holds 10,000 samples from 100 up: its black is 100; (1, 1) none at all.
    std::vector<std::uint16_t> s{100, 7, 5000, 9};
    // The sample of 5000 is expected back as 4095, the top of the 12-bit range, and the other
    // three unchanged.
    EXPECT_EQ(vendor::kodak::measured_black(s, 4, 2).values, (std::vector<float>{100, 7, 4095, 9}));
    EXPECT_EQ(vendor::kodak::measured_black(s, 2, 2), BlackLevel::uniform(0));
}

// A photo's decode keeps its samples within what the decode allowance leaves them, a seventh
// of it for their developed picture: beyond that it is refused from the header, before any
// sample is unpacked, and a raw file longer than such samples can fill holds something else.
TEST(Probe, ADecodeKeepsItsSamplesWithinTheAllowance) {
    constexpr std::uint32_t W = 4000, H = 3000;
    constexpr std::uint64_t need = std::uint64_t{W} * H * 2;  // 24 MB of 16-bit samples
    const auto file = write_tiff({cfa_dng(W, H, 16, ramp(std::size_t{W} * H, 16))});
    struct Case {
        std::uint64_t allowance;
        bool decodes;
    };
    // The two sides of the limit: (7 * need - 1) / 7 rounds down to 23,999,999, one byte too few,
    // and 7 * need gives exactly 24,000,000.
    for (const Case c : {Case{7 * need - 1, false}, Case{7 * need, true}}) {
        SCOPED_TRACE(c.allowance);
        zorva::base::set_decode_allowance(c.allowance);
        EXPECT_EQ(allowed_sample_bytes(), c.allowance / 7);
        // Dividing before doubling matters at the lower allowance: 23,999,999 * 2 = 47,999,998,
        // while doubling first would give 47,999,999. The 256 MiB comes on top.
        EXPECT_EQ(largest_file(), c.allowance / 7 * 2 + (std::uint64_t{256} << 20));
        // The result is built inside the measured call, so its memory counts towards the peak, and
        // it must outlive that call to be checked.
        std::optional<std::expected<RawImage, RawError>> d;
        const std::uint64_t peak = zorva_test::peak_growth([&] { d.emplace(decode(file)); });
        if (c.decodes) {
            ASSERT_TRUE(*d) << d->error().message();
            EXPECT_EQ(d->value().width, W);
            continue;
        }
        ASSERT_FALSE(*d);
        EXPECT_EQ(d->error().message(), "limit exceeded: the decoded image needs 24000000 bytes, more than the " +
                                            std::to_string(need - 1) + " allowed");
        // Unpacking would have taken the 24 MB first.
        EXPECT_LT(peak, std::uint64_t{4} << 20) << "peak growth " << peak << " bytes";
    }
    // The decoders' own cap holds whatever the allowance.
    zorva::base::set_decode_allowance(std::uint64_t{1} << 40);
    EXPECT_EQ(allowed_sample_bytes(), tiffraw::DEFAULT_MAX_BYTES);
    // The allowance is shared state that outlasts this test, so the value left here is the one
    // later tests run under.
    zorva::base::set_decode_allowance(0);
}
