// Embedded previews: files laid out as cameras write them, with real JPEGs; the bytes chosen
// are checked against what exiftool extracts under the same names.
#include <gtest/gtest.h>

#include <cstring>

#include "cr3_fixture.h"
#include "preview_fixture.h"
#include "zorva/ljpeg/ljpeg.h"
#include "zorva/raw/preview.h"
#include "zorva/raw/probe.h"
#include "zorva/raw/vendor.h"

using namespace zorva::raw;
using namespace zorva::raw::preview;
using namespace zorva_raw_test;

namespace {

// Builds small camera-like files in memory and checks which embedded picture the preview functions
// hand back, mostly byte for byte against the JPEGs that went in. The TIFF builders here write the
// structure with placeholder offsets first; attach_jpeg then appends each JPEG and patches its
// offset and length, so the order of those calls must follow the order in which the reader lists
// the IFDs. Where exiftool is asked too, the file goes through a temporary directory and the
// tool's output serves as a second opinion. The last tests read colour space and dynamic range
// settings from EXIF and maker notes instead of pictures.
struct Nef {
    Blob file, thumb, preview, full;
};

// IFD0 a small RGB image with the full-size JPEG and the raw image as sub-IFDs, the 640-pixel
// preview in the Nikon maker note's PreviewIFD, the 160-pixel thumbnail as IFD1.
Nef nef_file(std::uint32_t thumb_w = 160, std::uint32_t thumb_h = 107, std::uint16_t note_color_space = 0,
             std::uint16_t exif_color_space = 1) {
    Nef n;
    n.full = make_jpeg(1200, 800);
    n.preview = make_jpeg(640, 427);
    n.thumb = make_jpeg(thumb_w, thumb_h);
    IfdBuilder ifd0 = rgb_thumb(8, 6, 3);
    ifd0.set(271, text("NIKON CORPORATION")).set(272, text("NIKON D850"));
    IfdBuilder full;
    full.set(254, longs({1})).set(259, shorts({6}));
    jpeg_placeholder(full);
    ifd0.sub_ifds = {full, raw_cfa()};
    IfdBuilder exif;
    exif.set(40961, shorts({exif_color_space}));
    // The note is finished before the file is written. Its offsets count from the TIFF header
    // inside the note, so it works wherever write_tiff places it and needs no patching later.
    exif.set(37500, Value::Undefined{nikon_maker_note(n.preview, note_color_space)});
    ifd0.set_child(34665, exif);
    IfdBuilder ifd1;
    ifd1.set(259, shorts({6}));
    jpeg_placeholder(ifd1);
    n.file = write_tiff({ifd0, ifd1});
    // Index 0 is the sub-IFD of IFD0 and index 1 is IFD1, since the reader lists sub-IFDs before
    // the next IFD of the chain. The preview in the maker note does not count here. Swapping the
    // two calls would exchange the full picture and the thumbnail.
    attach_jpeg(n.file, 0, n.full);
    attach_jpeg(n.file, 1, n.thumb);
    return n;
}

// exiftool names some pictures by the file's extension.
Blob exiftool_binary(const Blob& file, const std::string& tag, const std::string& extension) {
    TempDir dir;
    const auto path = dir / ("f." + extension);
    write_file(path, file);
    // A missing exiftool fails the test and gives an empty blob, which then matches no real JPEG.
    return tool_stdout("exiftool", "-b -" + tag + " '" + path.string() + "'");
}

// Two JPEGs pointed at by IFD0 and IFD1, each padded with zeros to at least `pad_to` bytes.
Blob two_jpegs(const Blob& a, const Blob& b, std::size_t pad_to = 0) {
    IfdBuilder i0 = rgb_thumb(4, 4, 1), i1;
    i0.set(271, text("Maker"));
    jpeg_placeholder(i0);
    i1.set(259, shorts({6}));
    jpeg_placeholder(i1);
    Blob file = write_tiff({i0, i1});
    for (std::size_t k = 0; k < 2; ++k) {
        Blob padded = k == 0 ? a : b;
        // The max keeps resize from cutting a JPEG longer than pad_to. The padding becomes part of
        // the stored length, because attach_jpeg writes the size of the padded copy.
        padded.resize(std::max(padded.size(), pad_to), 0);
        attach_jpeg(file, k, padded);
    }
    return file;
}

}  // namespace

TEST(EmbeddedPreview, NefChoosesBySizeAsExiftoolNamesThem) {
    const Nef n = nef_file();
    ASSERT_EQ(probe(n.file), RawFormat::Nef);
    const Blob jpg_from_raw = exiftool_binary(n.file, "JpgFromRaw", "nef");
    const Blob preview_image = exiftool_binary(n.file, "PreviewImage", "nef");
    const Blob thumbnail = exiftool_binary(n.file, "ThumbnailImage", "nef");
    // These three checks tie exiftool's names to the pictures put in, so the cases below can use
    // its output as the expected bytes.
    ASSERT_EQ(jpg_from_raw, n.full);
    ASSERT_EQ(preview_image, n.preview);
    ASSERT_EQ(thumbnail, n.thumb);

    struct Case {
        std::optional<std::uint32_t> size;
        const Blob& expected;
        const char* name;
    };
    // The requested size is held against the longer side: 160, 640 and 1200 pixels. 160 is still
    // met by the thumbnail, 161 moves on to the 640-pixel picture and 641 to the 1200-pixel one.
    // Nothing reaches 5000, so the largest is returned instead of no result.
    const Case cases[] = {
        {std::nullopt, jpg_from_raw, "no size: the largest"},
        {100, thumbnail, "100: the thumbnail covers it"},
        {160, thumbnail, "160: exactly the thumbnail's side"},
        {161, preview_image, "161"},
        {500, preview_image, "500: the 640-pixel preview"},
        {640, preview_image, "640"},
        {641, jpg_from_raw, "641"},
        {5000, jpg_from_raw, "larger than all: the largest"},
    };
    for (const auto& c : cases) {
        // The result is an optional, so the assertion has to come before the dereference in the
        // next line.
        const auto got = preview_covering(n.file, c.size);
        ASSERT_TRUE(got) << c.name;
        EXPECT_EQ(*got, c.expected) << c.name;
    }
    // The calls without a size and with size 500 must agree with the cases above.
    EXPECT_EQ(embedded_preview(n.file), jpg_from_raw);
    EXPECT_EQ(embedded_preview_covering(n.file, 500), preview_image);
}

TEST(EmbeddedPreview, AnotherShapeNeverCovers) {
    // A 4:3 thumbnail beside 3:2 pictures: a request it would meet by size still skips it.
    const Nef n = nef_file(160, 120);
    // 160/120 is 1.33 while 1200/800 is 1.5, about 11 per cent apart. The next picture up, 640 by
    // 427, has the ratio 1.499 and is taken.
    EXPECT_EQ(embedded_preview_covering(n.file, 100), n.preview);
    // Within one per cent it still counts.
    const Nef near = nef_file(160, 106);
    EXPECT_EQ(embedded_preview_covering(near.file, 100), near.thumb);
}

TEST(EmbeddedPreview, EqualLengthsTheLaterWinsAndFillerIsCut) {
    const Blob a = make_jpeg(300, 200), b = make_jpeg(310, 200);
    // With equal sizes the padding would add nothing, and the cut after the end marker would go
    // untested.
    ASSERT_NE(a.size(), b.size());
    const Blob& small = a.size() < b.size() ? a : b;
    const Blob& large = a.size() < b.size() ? b : a;
    // Padding to this length leaves `large` as it is and fills `small` up to it. Both stored
    // lengths are then equal, and only the position in the file can decide.
    const std::size_t len = large.size();
    // The padded one first: the later (unpadded) one wins.
    EXPECT_EQ(embedded_preview(two_jpegs(small, large, len)), large);
    // The padded one second: it wins and is cut after its end-of-image marker.
    EXPECT_EQ(embedded_preview(two_jpegs(large, small, len)), small);
}

TEST(EmbeddedPreview, UnusableCodingsAreSkipped) {
    const Blob baseline = make_jpeg(200, 150);
    const Blob progressive = make_jpeg(200, 150, 3, "-progressive");
    const Blob arithmetic = make_jpeg(400, 300, 3, "-arithmetic -progressive");
    std::vector<std::uint16_t> samples(400 * 300, 700);
    const Blob lossless = zorva::ljpeg::encode(samples, 400, 300, 1, 12, 1, 0);
    // The unusable JPEGs must be longer than the baseline one. Otherwise the baseline would win by
    // length alone and the cases would pass without any check of the coding.
    ASSERT_GT(lossless.size(), baseline.size());
    ASSERT_GT(arithmetic.size(), baseline.size());
    struct Case {
        const char* name;
        const Blob& big;
        const Blob& expected;
    };
    // `big` goes second in the file, so a usable one also wins a tie in length, hence the >= in
    // the last case. Both arms of that conditional are existing blobs, so `expected` refers to one
    // of them and not to a temporary.
    const Case cases[] = {
        {"lossless JPEG", lossless, baseline},
        {"arithmetic progressive JPEG", arithmetic, baseline},
        {"Huffman progressive JPEG is usable", progressive, progressive.size() >= baseline.size() ? progressive : baseline},
    };
    for (const auto& c : cases) {
        const Blob file = two_jpegs(baseline, c.big);
        EXPECT_EQ(embedded_preview(file), c.expected) << c.name;
    }
}

TEST(EmbeddedPreview, JpegXlIsTheLargestButNeverCovers) {
    const Blob jpeg = make_jpeg(300, 200);
    // FF 0A is the signature of a bare JPEG XL codestream; the rest is filler. Twice the JPEG's
    // length makes it the largest candidate.
    Blob jxl = {0xFF, 0x0A};
    jxl.resize(jpeg.size() * 2, 0x42);
    IfdBuilder dng = raw_cfa();
    // raw_cfa takes the DNG version tag out; setting it again makes this file a DNG.
    dng.set(50706, bytes_value({1, 7, 0, 0})).set(271, text("Test")).set(254, longs({0}));
    IfdBuilder small;
    small.set(254, longs({1})).set(259, shorts({6}));
    jpeg_placeholder(small);
    IfdBuilder big;
    big.set(254, longs({1})).set(256, longs({600})).set(257, longs({400})).set(258, shorts({8, 8, 8}));
    big.set(259, shorts({52546})).set(262, shorts({2})).set(277, shorts({3}));
    big.set_image(StripData{400, {jxl}});
    dng.sub_ifds = {small, big};
    Blob file = write_tiff({dng});
    // Of the two sub-IFDs only `small` carries the 513 and 514 placeholders, so it has index 0.
    // The JPEG XL data is a strip, which write_tiff places by itself.
    attach_jpeg(file, 0, jpeg);
    EXPECT_EQ(embedded_preview(file), jxl);
    // The JPEG is 300 pixels wide, far more than the 10 asked for, yet the larger JPEG XL picture
    // is returned.
    EXPECT_EQ(embedded_preview_covering(file, 10), jxl);
    // The container signature counts too.
    Blob boxed = {0, 0, 0, 0x0C, 0x4A, 0x58, 0x4C, 0x20, 0x0D, 0x0A, 0x87, 0x0A};
    // Same length as the codestream before, so that the boxed form is again the largest and only
    // the signature differs.
    boxed.resize(jxl.size(), 0);
    dng.sub_ifds[1].set_image(StripData{400, {boxed}});
    file = write_tiff({dng});
    // Each write_tiff starts again from the builders, where the JPEG's offset and length are zero,
    // so the JPEG must be attached anew after every write.
    attach_jpeg(file, 0, jpeg);
    EXPECT_EQ(embedded_preview(file), boxed);
    // Under another photometric interpretation it is no candidate.
    dng.sub_ifds[1].set(262, shorts({6}));
    file = write_tiff({dng});
    attach_jpeg(file, 0, jpeg);
    EXPECT_EQ(embedded_preview(file), jpeg);
}

TEST(EmbeddedPreview, DngPreviewsAgreeWithExiftool) {
    // IFD0 a small RGB thumbnail, the raw image and a JPEG preview as sub-IFDs, as DNG
    // converters write them.
    const Blob jpeg = make_jpeg(1024, 683);
    IfdBuilder ifd0 = rgb_thumb(16, 11, 5);
    ifd0.set(50706, bytes_value({1, 4, 0, 0})).set(271, text("Test")).set(272, text("Camera"));
    IfdBuilder preview;
    preview.set(254, longs({1})).set(256, longs({1024})).set(257, longs({683})).set(258, shorts({8, 8, 8}));
    preview.set(259, shorts({7})).set(262, shorts({6})).set(277, shorts({3}));
    // Here the JPEG is the strip of an IFD with compression 7, so write_tiff sets its offset and
    // no attach_jpeg call is needed.
    preview.set_image(StripData{683, {jpeg}});
    ifd0.sub_ifds = {raw_cfa(), preview};
    const Blob file = write_tiff({ifd0});
    EXPECT_EQ(exiftool_binary(file, "PreviewImage", "dng"), jpeg);
    EXPECT_EQ(embedded_preview(file), jpeg);
    // 2000 exceeds the 1024-pixel side, so this is the fallback to the largest.
    EXPECT_EQ(embedded_preview_covering(file, 2000), jpeg);
}

TEST(EmbeddedPreview, OrfMakerNotePreviewAgreesWithExiftool) {
    const Blob jpeg = make_jpeg(640, 480);
    const ByteOrder le = ByteOrder::Little;
    for (const bool inline_ifd : {false, true}) {
        // "OLYMPUS\0II\3\0", IFD at 12 with tag 0x2020; offsets count from the note's start.
        // Either way the sub-IFD lands at 30 and the JPEG at 60.
        Blob note = {'O', 'L', 'Y', 'M', 'P', 'U', 'S', 0, 'I', 'I', 3, 0};
        // The note's header takes 12 bytes and an IFD with one entry 2 + 12 + 4 = 18, which gives
        // 30. The sub-IFD has two entries, 2 + 24 + 4 = 30 bytes, which gives 60.
        const std::uint32_t sub_at = 30, jpeg_at = 60;
        const Blob sub = hand_ifd(sub_at, {{257, 4, 1, u32v(jpeg_at, le)},
                                           {258, 4, 1, u32v(static_cast<std::uint32_t>(jpeg.size()), le)}}, le);
        if (inline_ifd) {
            // Older bodies: the sub-IFD is the entry's own value.
            add(note, hand_ifd(12, {{0x2020, 7, static_cast<std::uint32_t>(sub.size()), sub}}, le));
        } else {
            // Here the entry holds just the offset, and the sub-IFD has to be appended separately
            // in the next line.
            add(note, hand_ifd(12, {{0x2020, 13, 1, u32v(sub_at, le)}}, le));
            add(note, sub);
        }
        // The JPEG's offset was written into `sub` before the note was complete; this confirms
        // that the layout really ends there.
        ASSERT_EQ(note.size(), jpeg_at);
        add(note, jpeg);
        IfdBuilder ifd0 = raw_cfa();
        ifd0.set(271, text("OLYMPUS IMAGING CORP.")).set(272, text("E-M5"));
        IfdBuilder exif;
        exif.set(37500, Value::Undefined{note});
        ifd0.set_child(34665, exif);
        Blob file = write_tiff({ifd0});
        // The file starts as II 2A 00 and becomes IIRO. This comes last because write_tiff writes
        // the ordinary TIFF magic.
        file[2] = 'R', file[3] = 'O';  // the ORF magic
        ASSERT_EQ(probe(file), RawFormat::Orf);
        const auto range = zorva::raw::vendor::orf::preview(file);
        ASSERT_TRUE(range) << inline_ifd;
        EXPECT_EQ(Blob(range->begin(), range->end()), jpeg) << inline_ifd;
        EXPECT_EQ(embedded_preview(file), jpeg) << inline_ifd;
        EXPECT_EQ(exiftool_binary(file, "PreviewImage", "orf"), jpeg) << inline_ifd;
    }
}

TEST(EmbeddedPreview, RafHeaderJpegWhateverTheSize) {
    const Blob jpeg = make_jpeg(1200, 800);
    // A 160-byte header: the signature at 0, the model at 28, and the JPEG's offset and length at
    // 84 and 88, both big-endian.
    Blob file(160, 0);
    std::memcpy(file.data(), "FUJIFILMCCD-RAW 0201FF383501", 28);
    std::memcpy(file.data() + 28, "X-T3", 4);
    put32_at(file, 84, 160, ByteOrder::Big);
    put32_at(file, 88, static_cast<std::uint32_t>(jpeg.size() + 50), ByteOrder::Big);  // with filler
    add(file, jpeg);
    // The 50 zero bytes are already counted in the length stored at 88.
    file.resize(file.size() + 50, 0);
    ASSERT_EQ(probe(file), RawFormat::Raf);
    // exiftool hands out the stored length; the copy here ends at the end-of-image marker.
    const Blob named = exiftool_binary(file, "PreviewImage", "raf");
    ASSERT_EQ(named.size(), jpeg.size() + 50);
    EXPECT_EQ(embedded_preview(file), Blob(named.begin(), named.begin() + static_cast<std::ptrdiff_t>(jpeg.size())));
    EXPECT_EQ(embedded_preview(file), jpeg);
    EXPECT_EQ(embedded_preview_covering(file, 100000), jpeg);
    // bounded_preview reports position and stored length without looking for the end marker, so
    // the filler is included here.
    EXPECT_EQ(bounded_preview(file), (std::pair<std::uint64_t, std::uint64_t>{160, jpeg.size() + 50}));
    // Only the leading bytes held: the JPEG as far as it lies in them.
    const Blob head(file.begin(), file.begin() + 1000);
    EXPECT_EQ(bounded_preview(head), (std::pair<std::uint64_t, std::uint64_t>{160, 840}));
    // The buffer ends exactly where the JPEG would start; an empty range is reported as no
    // preview.
    EXPECT_EQ(bounded_preview(Blob(file.begin(), file.begin() + 160)), std::nullopt);
    // A header JPEG that is not a usable JPEG gives none, even with other JPEGs in the file.
    Blob broken = file;
    // The start-of-image marker FF D8 becomes FF 00.
    broken[160 + 1] = 0x00;
    EXPECT_EQ(embedded_preview(broken), std::nullopt);
}

TEST(EmbeddedPreview, Cr3TrackJpegElseLargestBox) {
    // `full` has fewer pixels than `prvw`, 1200 by 800 against 1620 by 1080, so returning it shows
    // that the choice does not go by picture dimensions. The later -quality option overrides the
    // 85 that make_jpeg passes first.
    const Blob thumb = make_jpeg(160, 120), prvw = make_jpeg(1620, 1080), full = make_jpeg(1200, 800, 3, "-quality 95");
    const Cr3File good = cr3_file(thumb, prvw, full, 4096);
    ASSERT_EQ(probe(good.file), RawFormat::Cr3);
    EXPECT_EQ(embedded_preview(good.file), full);
    // A size of 10 would be met by the 160-pixel thumbnail, but the size plays no part in the
    // result here.
    EXPECT_EQ(embedded_preview_covering(good.file, 10), full);
    EXPECT_EQ(exiftool_binary(good.file, "PreviewImage", "cr3"), prvw);
    const Cr3File damaged = cr3_file(thumb, prvw, full, 4096, true);
    // With the last argument set, `full` is no longer returned, and the larger of the two
    // remaining pictures takes its place.
    EXPECT_EQ(embedded_preview(damaged.file), prvw);
    EXPECT_EQ(exiftool_binary(damaged.file, "PreviewImage", "cr3"), prvw);
    EXPECT_EQ(exiftool_binary(damaged.file, "ThumbnailImage", "cr3"), thumb);
}

TEST(EmbeddedPreview, ScannedFormatsTakeTheLongestColourJpeg) {
    const Blob small = make_jpeg(160, 120), large = make_jpeg(640, 480), grey = make_jpeg(1600, 1200, 1);
    // The grey JPEG must be the longest, or the test could not tell a rule about colour from one
    // about length.
    ASSERT_GT(grey.size(), large.size());
    // A CRW heap: the JPEGs lie in it without a structure to follow.
    Blob crw = {'I', 'I', 0x1a, 0, 0, 0, 'H', 'E', 'A', 'P', 'C', 'C', 'D', 'R', 0, 0};
    crw.resize(64, 0x11);
    add(crw, small);
    // The last of these D8 bytes stands directly before the FF that opens the grey JPEG, so a
    // false start touches a real one.
    crw.resize(crw.size() + 33, 0xD8);  // stray bytes that look like the start of an image
    add(crw, grey);
    add(crw, large);
    crw.resize(crw.size() + 20, 0);
    ASSERT_EQ(probe(crw), RawFormat::Crw);
    EXPECT_EQ(embedded_preview(crw), large);
    // The bare signature has no room for any JPEG after it.
    EXPECT_EQ(embedded_preview(Blob{'I', 'I', 0x1a, 0, 0, 0, 'H', 'E', 'A', 'P', 'C', 'C', 'D', 'R'}), std::nullopt);
    // The first byte of the copy is FF whatever byte preceded D8 in the file.
    Blob x3f = {'F', 'O', 'V', 'b', 0, 0, 0, 0};
    // The JPEG's own first byte is left out and 00 is put in its place, so the file holds 00 D8
    // where FF D8 would be. The result must still equal `large` with its FF.
    add(x3f, Blob(large.begin() + 1, large.end()));
    x3f.insert(x3f.begin() + 8, 0x00);
    EXPECT_EQ(embedded_preview(x3f), large);
}

TEST(EmbeddedPreview, CfaTiffFallsBackToItsRgbThumbnail) {
    IfdBuilder cfa = raw_cfa();
    cfa.set(50728, rationals({{1, 2}, {1, 1}, {1, 2}})).set(271, text("Hasselblad"));
    const IfdBuilder small = rgb_thumb(8, 6, 7), large = rgb_thumb(24, 16, 9);
    // No JPEG is present. Of the two RGB images the 24 by 16 one is expected, listed second.
    cfa.sub_ifds = {small, large};
    const Blob file = write_tiff({cfa});
    ASSERT_EQ(probe(file), RawFormat::CfaTiff);
    const auto got = embedded_preview(file);
    ASSERT_TRUE(got);
    const auto t = zorva::tiff::Tiff::parse(*got);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->order, ByteOrder::Little);
    ASSERT_EQ(t->ifds.size(), 1u);
    const auto info = t->ifds[0].image();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->width, 24u);
    EXPECT_EQ(info->height, 16u);
    const auto chunks = info->chunks(got->size());
    // rgb_thumb stores two strips of 8 rows, 24 * 3 * 8 = 576 bytes each. The result has one chunk
    // of 1152 bytes, so the strips were joined.
    ASSERT_EQ(chunks.size(), 1u);
    const auto px = zorva::tiff::chunk_bytes(*got, chunks[0]);
    ASSERT_TRUE(px);
    ASSERT_EQ(px->size(), 24u * 16 * 3);
    // The samples count up from 9 and wrap at 256: index 246 holds 255 and index 247 holds 0. A
    // strip lost or out of order would show at the first wrong index.
    for (std::size_t i = 0; i < px->size(); ++i) ASSERT_EQ((*px)[i], static_cast<std::uint8_t>(9 + i)) << i;
    // ImageMagick reads the same pixels.
    TempDir dir;
    write_file(dir / "t.tif", *got);
    const Blob rgb = tool_stdout("convert", "'" + (dir / "t.tif").string() + "' -depth 8 rgb:-");
    EXPECT_EQ(rgb, Blob(px->begin(), px->end()));
}

TEST(EmbeddedPreview, NothingFound) {
    // The DNG case holds a raw image and nothing else, which shows that sensor data is not offered
    // as a preview.
    const struct {
        const char* name;
        Blob bytes;
    } cases[] = {
        {"empty", {}},
        {"text", Blob{'h', 'e', 'l', 'l', 'o'}},
        {"dng without previews", write_tiff({[] {
             IfdBuilder d = raw_cfa();
             d.set(50706, bytes_value({1, 4, 0, 0}));
             return d;
         }()})},
    };
    for (const auto& c : cases) EXPECT_EQ(embedded_preview(c.bytes), std::nullopt) << c.name;
}

TEST(EmbeddedPreview, FromRange) {
    const Blob jpeg = make_jpeg(64, 48);
    Blob buffer = jpeg;
    buffer.resize(jpeg.size() + 10, 0);
    // 123456 lies beyond the buffer's end, yet the JPEG is found at its first byte: the buffer
    // holds the range itself, not the whole file. The 10 filler bytes are cut off.
    EXPECT_EQ(embedded_preview_from_range(buffer, 123456, buffer.size()), jpeg);
    EXPECT_EQ(embedded_preview_from_range(buffer, 0, buffer.size()), jpeg);
    // A length of one byte more than the buffer holds is refused, not shortened to fit.
    EXPECT_EQ(embedded_preview_from_range(buffer, 0, buffer.size() + 1), std::nullopt);
    EXPECT_EQ(embedded_preview_from_range(buffer, 0, 3), std::nullopt);
    // Cut before the frame header: no longer a usable JPEG.
    EXPECT_EQ(embedded_preview_from_range(buffer, 0, 8), std::nullopt);
    EXPECT_EQ(jpeg_frame(jpeg), (JpegFrame{64, 48, 3}));
}

TEST(EmbeddedPreview, ColourSpace) {
    const auto with_exif = [](const std::string& make, IfdBuilder exif, bool dng = false) {
        IfdBuilder i = rgb_thumb(4, 4, 0);
        i.set(271, text(make));
        // The version tag makes the same EXIF data part of a DNG, for which no colour space is
        // reported.
        if (dng) i.set(50706, bytes_value({1, 4, 0, 0}));
        i.set_child(34665, std::move(exif));
        return write_tiff({i});
    };
    const auto exif_cs = [](std::uint16_t cs, std::optional<std::string> index = std::nullopt) {
        IfdBuilder e;
        e.set(40961, shorts({cs}));
        // The interoperability IFD is a child of the EXIF IFD and is left out without an index, so
        // that a file lacking it can be told from one with another index.
        if (index) {
            IfdBuilder interop;
            interop.set(1, text(*index));
            e.set_child(40965, interop);
        }
        return e;
    };
    // An EXIF IFD with an exposure time but no ColorSpace, which differs from a file without any
    // EXIF IFD.
    IfdBuilder no_cs;
    no_cs.set(33434, rationals({{1, 100}}));
    IfdBuilder nikon_note_only;
    nikon_note_only.set(40961, shorts({1}));
    // A note value of 0 leaves tag 30 out of the maker note, so the EXIF value decides. Otherwise
    // the note wins in both directions: 2 over EXIF 1 gives Adobe RGB, and 1 over EXIF 65535 gives
    // sRGB.
    const auto nikon = [](std::uint16_t note_cs, std::uint16_t exif_cs) { return nef_file(160, 107, note_cs, exif_cs).file; };
    const struct {
        const char* name;
        Blob file;
        std::optional<ColorSpace> expected;
    } cases[] = {
        {"sRGB", with_exif("Canon", exif_cs(1)), ColorSpace::Srgb},
        {"uncalibrated R03", with_exif("Canon", exif_cs(65535, "R03")), ColorSpace::AdobeRgb},
        {"uncalibrated R98", with_exif("Canon", exif_cs(65535, "R98")), std::nullopt},
        {"uncalibrated without interop", with_exif("Canon", exif_cs(65535)), std::nullopt},
        {"other value", with_exif("Canon", exif_cs(2)), std::nullopt},
        {"no ColorSpace", with_exif("Canon", no_cs), std::nullopt},
        {"dng", with_exif("Canon", exif_cs(1), true), std::nullopt},
        {"no EXIF", write_tiff({rgb_thumb(4, 4, 0)}), std::nullopt},
        {"not a TIFF", Blob{1, 2, 3, 4, 5, 6, 7, 8}, std::nullopt},
        {"nikon note 2 over EXIF sRGB", nikon(2, 1), ColorSpace::AdobeRgb},
        {"nikon note 1", nikon(1, 65535), ColorSpace::Srgb},
        {"nikon without note value", nikon(0, 1), ColorSpace::Srgb},
    };
    for (const auto& c : cases) EXPECT_EQ(embedded_preview_color_space(c.file), c.expected) << c.name;
}

TEST(EmbeddedPreview, SonyDynamicRangeOptimiser) {
    const auto sony = [](const std::string& make, std::optional<std::uint16_t> dro) {
        const ByteOrder le = ByteOrder::Little;
        // One unrelated entry comes first, so the note has a valid IFD even when the tag under
        // test is absent.
        std::vector<HandEntry> entries = {{0x0102, 3, 1, u16v(1, le)}};
        // The value goes in as a four-byte LONG, which hand_ifd keeps inside the entry.
        if (dro) entries.push_back({0xB025, 4, 1, u32v(*dro, le)});
        Blob note = {'S', 'O', 'N', 'Y', ' ', 'D', 'S', 'C', ' ', 0, 0, 0};
        // Offsets in a Sony note count from the file's start; no values leave the entries here.
        add(note, hand_ifd(0, entries, le));
        IfdBuilder i = rgb_thumb(4, 4, 0);
        i.set(271, text(make));
        IfdBuilder exif;
        exif.set(37500, Value::Undefined{note});
        i.set_child(34665, exif);
        return write_tiff({i});
    };
    // Three outcomes are kept apart: 0 is a definite false, the listed settings are true, and
    // other values such as 4, 7, 13 and 24 give no answer at all. The make is matched without
    // regard to case or surrounding spaces, and under another make the same note is not read.
    const struct {
        const char* name;
        Blob file;
        std::optional<bool> expected;
    } cases[] = {
        {"0 off", sony("SONY", 0), false},   {"1 on", sony("SONY", 1), true},   {"3 on", sony("SONY", 3), true},
        {"4 none", sony("SONY", 4), std::nullopt}, {"7 none", sony("SONY", 7), std::nullopt},
        {"8 on", sony("SONY", 8), true},     {"12 on", sony("SONY", 12), true}, {"13 none", sony("SONY", 13), std::nullopt},
        {"16 on", sony("SONY", 16), true},   {"17 on", sony("SONY", 17), true}, {"23 on", sony("SONY", 23), true},
        {"24 none", sony("SONY", 24), std::nullopt},
        {"make with spaces", sony("  Sony ", 1), true},
        {"no tag", sony("SONY", std::nullopt), std::nullopt},
        {"other make", sony("Canon", 1), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(embedded_preview_dynamic_range_optimized(c.file), c.expected) << c.name;
}
