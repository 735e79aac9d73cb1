// The makers' structural helpers on files built from each format's header layout.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "preview_fixture.h"
#include "zorva/raw/vendor.h"

using namespace zorva::raw;
using namespace zorva::raw::vendor;
using namespace zorva_raw_test;

namespace {

// Builds a zero-filled header of any size. The 32 text bytes are a 16-byte signature, 4 of
// version, 8 of camera id and the start of the model, whose end is marked by the zeros after it.
Blob raf_head(std::uint32_t jpeg_offset, std::uint32_t jpeg_length, std::size_t size) {
    Blob b(size, 0);
    std::memcpy(b.data(), "FUJIFILMCCD-RAW 0201FF383501X-T3", std::min<std::size_t>(32, size));
    // Each pair of fields is written only when it fits whole: the JPEG length ends at byte 92 and
    // the container length at byte 108. A 107-byte blob therefore has the JPEG fields but no
    // container fields.
    if (size >= 92) {
        put32_at(b, 84, jpeg_offset, ByteOrder::Big);
        put32_at(b, 88, jpeg_length, ByteOrder::Big);
    }
    if (size >= 108) {
        put32_at(b, 100, 1234, ByteOrder::Big);
        put32_at(b, 104, 5678, ByteOrder::Big);
    }
    return b;
}

}  // namespace

// Separates faults that refuse the header, a short file or a wrong signature, from a bad JPEG
// range, which only leaves the jpeg field empty.
TEST(RafHelpers, Header) {
    const Blob full = raf_head(120, 30, 200);
    const auto h = raf::header(full);
    ASSERT_TRUE(h) << h.error().message();
    EXPECT_EQ(h->format_version, "0201");
    EXPECT_EQ(h->camera_id, "FF383501");
    EXPECT_EQ(h->model, "X-T3");
    EXPECT_EQ(h->container_offset, 1234u);
    EXPECT_EQ(h->container_length, 5678u);
    ASSERT_TRUE(h->jpeg);
    // The JPEG is a view into the input, not a copy, so the blob has to outlive the header result.
    EXPECT_EQ(h->jpeg->data(), full.data() + 120);
    EXPECT_EQ(h->jpeg->size(), 30u);

    struct Case {
        const char* name;
        Blob bytes;
        bool ok;
        std::optional<std::size_t> jpeg_size;
    };
    Blob bad_sig = full;
    bad_sig[8] = 'X';
    // An offset inside the file with too long a length is cut to what is there: 200 - 120 leaves
    // 80 of the 100 bytes. An offset at or past the end gives no JPEG at all.
    const Case cases[] = {
        {"107 bytes", raf_head(120, 30, 107), false, {}},
        {"108 bytes, JPEG past the end", raf_head(120, 30, 108), true, {}},
        {"JPEG cut at the end", raf_head(120, 100, 200), true, 80},
        {"JPEG offset zero", raf_head(0, 30, 200), true, {}},
        {"JPEG length zero", raf_head(120, 0, 200), true, {}},
        {"JPEG offset at the end", raf_head(200, 30, 200), true, {}},
        {"signature", bad_sig, false, {}},
    };
    for (const auto& c : cases) {
        const auto r = raf::header(c.bytes);
        ASSERT_EQ(r.has_value(), c.ok) << c.name;
        if (!r) continue;
        ASSERT_EQ(r->jpeg.has_value(), c.jpeg_size.has_value()) << c.name;
        if (c.jpeg_size) EXPECT_EQ(r->jpeg->size(), *c.jpeg_size) << c.name;
    }
}

// Covers the ways to the raw IFD: through the pointer tag 0xF000, or directly when IFD0 carries
// the strip tags 0xF007 and 0xF008 itself. The error kind depends on whether the pointer is
// present.
TEST(RafHelpers, RawIfd) {
    const ByteOrder be = ByteOrder::Big;
    const auto container = [&](bool pointer, bool strip_tags) {
        IfdBuilder ifd0;
        ifd0.set(271, text("FUJIFILM"));
        if (pointer) ifd0.set(0xF000, longs({0}));
        Blob c = write_tiff({ifd0}, be);
        if (!pointer) return c;
        // The size before appending is the offset at which the new IFD will land. It has to be
        // read before add() grows the blob, and it replaces the placeholder 0 written for 0xF000.
        const auto at = static_cast<std::uint32_t>(c.size());
        put32_at(c, value_positions(c, 0xF000).at(0), at, be);
        std::vector<HandEntry> entries = {{0xF001, 4, 1, u32v(6000, be)}, {0xF002, 4, 1, u32v(4000, be)}};
        if (strip_tags) {
            entries.push_back({0xF007, 4, 1, u32v(2048, be)});
            entries.push_back({0xF008, 4, 1, u32v(36000000, be)});
        }
        add(c, hand_ifd(at, entries, be));
        return c;
    };
    const Blob good = container(true, true);
    const auto t = zorva::tiff::Tiff::parse(good);
    ASSERT_TRUE(t);
    const auto ifd = raf::raw_ifd(good, *t);
    ASSERT_TRUE(ifd) << ifd.error().message();
    EXPECT_EQ(ifd->u64(0xF007), 2048u);
    EXPECT_EQ(ifd->u64(0xF008), 36000000u);

    // A pointer that leads to an IFD without strip tags is corrupt data, while a file with no
    // pointer at all is reported as an unsupported layout.
    const Blob no_strip = container(true, false), older = container(false, false);
    EXPECT_EQ(raf::raw_ifd(no_strip, *zorva::tiff::Tiff::parse(no_strip)).error(),
              RawError::corrupt("RAF without a raw IFD"));
    EXPECT_EQ(raf::raw_ifd(older, *zorva::tiff::Tiff::parse(older)).error(),
              RawError::unsupported("RAF without a raw IFD (older FinePix layout)"));

    // The strip tags in IFD0 itself.
    IfdBuilder direct;
    direct.set(0xF007, longs({100})).set(0xF008, longs({200}));
    const Blob d = write_tiff({direct}, be);
    EXPECT_EQ(raf::raw_ifd(d, *zorva::tiff::Tiff::parse(d))->u64(0xF008), 200u);
}

// The preview position is stored relative to the start of the maker note, not the file, so
// expected addresses here are built from the note's base.
TEST(OrfHelpers, PreviewRangeRules) {
    const ByteOrder le = ByteOrder::Little;
    const auto orf = [&](std::optional<std::uint32_t> start, std::uint32_t length, std::size_t tail) {
        // Offsets inside the note are fixed by its layout. The header takes 12 bytes and a
        // one-entry IFD 2 + 12 + 4 = 18, so the second IFD starts at 30. Its two entries take 30
        // bytes, so the tail starts at 60, the start value used below.
        Blob note = {'O', 'L', 'Y', 'M', 'P', 'U', 'S', 0, 'I', 'I', 3, 0};
        if (start) {
            add(note, hand_ifd(12, {{0x2020, 13, 1, u32v(30, le)}}, le));
            add(note, hand_ifd(30, {{257, 4, 1, u32v(*start, le)}, {258, 4, 1, u32v(length, le)}}, le));
        } else {
            add(note, hand_ifd(12, {{0x0100, 3, 1, u16v(1, le)}}, le));
        }
        note.resize(note.size() + tail, 0xEE);
        IfdBuilder ifd0 = raw_cfa(8, 8);
        ifd0.set(271, text("OLYMPUS"));
        IfdBuilder exif;
        exif.set(37500, Value::Undefined{note});
        ifd0.set_child(34665, exif);
        Blob f = write_tiff({ifd0});
        // Overwrites the TIFF magic number 42 after the byte order mark, which turns the finished
        // TIFF into one with the ORF signature.
        f[2] = 'R', f[3] = 'O';
        return f;
    };
    // The note is the file's last value; its base is where "OLYMPUS" starts.
    const auto base_of = [](const Blob& f) {
        const std::string_view v(reinterpret_cast<const char*>(f.data()), f.size());
        // The explicit length of 10 keeps the zero byte in the search text. The trailing II is
        // needed because the make text in IFD0 begins with the same word and would otherwise be
        // found first.
        return v.find(std::string_view("OLYMPUS\0II", 10));
    };
    const Blob f = orf(60, 16, 40);
    const auto r = orf::preview(f);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->data(), f.data() + base_of(f) + 60);
    EXPECT_EQ(r->size(), 16u);
    // A length of 1000 runs past the file, so the preview is shortened to the bytes from its start
    // to the end of the file.
    const Blob cut = orf(60, 1000, 40);
    const std::size_t to_end = cut.size() - base_of(cut) - 60;
    EXPECT_EQ(orf::preview(cut)->size(), to_end);
    // These all give no preview rather than an error: a start beyond the file, a note without the
    // 0x2020 sub-IFD, a TIFF without a note, and a file of only four bytes.
    EXPECT_EQ(orf::preview(orf(1u << 30, 16, 0)), std::nullopt);
    EXPECT_EQ(orf::preview(orf(std::nullopt, 0, 0)), std::nullopt);
    EXPECT_EQ(orf::preview(write_tiff({raw_cfa(8, 8)})), std::nullopt);
    EXPECT_EQ(orf::preview(Blob{'I', 'I', 'R', 'O'}), std::nullopt);
}

TEST(HasselbladHelpers, RgbPreviewChoice) {
    // Changes one tag of an otherwise usable 32 x 32 RGB image, so a refusal can only come from
    // that tag.
    const auto variant = [](std::uint16_t tag, Value v) {
        IfdBuilder b = rgb_thumb(32, 32, 0);
        b.set(tag, std::move(v));
        return b;
    };
    IfdBuilder tiled = rgb_thumb(32, 32, 0);
    // Tag 278, rows per strip, belongs to strip storage and is removed before the pixels are
    // stored as four 16 x 16 tiles, which cover 32 x 32 exactly.
    tiled.entries.erase(278);
    tiled.set_image(TileData{16, 16, std::vector<Blob>(4, Blob(16 * 16 * 3, 1))});
    const struct {
        const char* name;
        IfdBuilder ifd;
    } refused[] = {
        {"JPEG", variant(259, shorts({6}))},       {"16-bit", variant(258, shorts({16, 16, 16}))},
        {"mixed bits", variant(258, shorts({8, 8, 16}))}, {"4 samples", variant(277, shorts({4}))},
        {"planar", variant(284, shorts({2}))},     {"grey", variant(262, shorts({1}))},
        {"signed", variant(339, shorts({2, 2, 2}))}, {"tiled", tiled},
    };
    // The changed image has 1,024 pixels against 32 for the small one, so it would win on area if
    // it were accepted. A width of 8 proves it was passed over.
    for (const auto& c : refused) {
        // The small one wins as the only usable image.
        const Blob f = write_tiff({rgb_thumb(8, 4, 0), c.ifd});
        const auto t = zorva::tiff::Tiff::parse(f);
        const auto p = hasselblad::rgb_preview(*t);
        ASSERT_TRUE(p) << c.name;
        EXPECT_EQ(p->info.width, 8u) << c.name;
    }
    // Equal areas: the later IFD.
    const Blob f = write_tiff({rgb_thumb(8, 4, 0), rgb_thumb(4, 8, 0), rgb_thumb(2, 2, 0)});
    // The areas are 32, 32 and 4, so index 1 must win: a later IFD replaces an equal one but not a
    // larger one.
    const auto t = zorva::tiff::Tiff::parse(f);
    const auto p = hasselblad::rgb_preview(*t);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->ifd, t->all_ifds()[1]);
    EXPECT_EQ(hasselblad::rgb_preview(*zorva::tiff::Tiff::parse(write_tiff({raw_cfa(8, 8)}))), std::nullopt);
}

TEST(KodakHelpers, MakerIfd) {
    const ByteOrder le = ByteOrder::Little;
    IfdBuilder ifd0 = rgb_thumb(4, 4, 0);
    ifd0.set(271, text("Kodak")).set(33424, longs({0}));
    Blob f = write_tiff({ifd0});
    const auto at = static_cast<std::uint32_t>(f.size());
    // Tag 33424 is written as 0 first and then pointed at the end of the file, where the maker IFD
    // is appended next.
    put32_at(f, value_positions(f, 33424).at(0), at);
    // Type 12 is a TIFF double, so three values take 24 bytes. Shifting out the copied bits from
    // the lowest byte up gives little-endian data on any host.
    add(f, hand_ifd(at, {{2120, 12, 3, [] {
                             Blob b;
                             for (const double d : {2.0, 1.0, 1.5}) {
                                 std::uint64_t u;
                                 std::memcpy(&u, &d, 8);
                                 for (int i = 0; i < 8; ++i) b.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
                             }
                             return b;
                         }()}},
                    le));
    const auto t = zorva::tiff::Tiff::parse(f);
    ASSERT_TRUE(t);
    const auto k = kodak::kodak_ifd(f, f.size(), t->order, t->ifds.front());
    ASSERT_TRUE(k);
    EXPECT_EQ(k->f64s(2120), (std::vector<double>{2.0, 1.0, 1.5}));

    IfdBuilder missing = rgb_thumb(4, 4, 0);
    const Blob m = write_tiff({missing});
    EXPECT_EQ(kodak::kodak_ifd(m, m.size(), le, zorva::tiff::Tiff::parse(m)->ifds.front()), std::nullopt);
    // Same file with the pointer moved to 2^30, far past its end. That gives no IFD, just like the
    // missing tag above.
    Blob outside = f;
    put32_at(outside, value_positions(outside, 33424).at(0), 1u << 30);
    EXPECT_EQ(kodak::kodak_ifd(outside, outside.size(), le, zorva::tiff::Tiff::parse(outside)->ifds.front()),
              std::nullopt);
}

TEST(KodakHelpers, MeasuredBlackMatchesACountByHand) {
    // Per 2 x 2 position: the smallest value v (clamped to 4095) at which the count of samples
    // <= v reaches ceil(samples / 10000).
    const auto by_hand = [](const std::vector<std::uint16_t>& s, std::size_t w) {
        std::array<std::vector<std::uint16_t>, 4> per;
        // Row parity times 2 plus column parity numbers the four positions 0 to 3, the same order
        // in which the levels are compared.
        for (std::size_t i = 0; i < s.size(); ++i)
            per[((i / w) % 2) * 2 + (i % w) % 2].push_back(std::min<std::uint16_t>(s[i], 4095));
        std::vector<float> out;
        for (auto& p : per) {
            std::sort(p.begin(), p.end());
            // Adding 9999 rounds the division up, and the -1 turns a count into a sorted index:
            // 7,501 samples need one, index 0, and 10,002 need two, index 1.
            out.push_back(static_cast<float>(p[(p.size() + 9999) / 10000 - 1]));
        }
        return out;
    };
    // The fixed seed gives the same samples on each run.
    std::mt19937 rng(7);
    for (const std::size_t w : {2u, 3u, 101u, 640u}) {
        // Keeps the total just above 30,000 samples for each width, so positions fall on both
        // sides of 10,000 samples.
        const std::size_t h = 30001 / w + 2;
        std::vector<std::uint16_t> s(w * h);
        for (std::size_t i = 0; i < s.size(); ++i)
            s[i] = static_cast<std::uint16_t>(((i % 2) ? 128 : 256) + rng() % 64 + (rng() % 50 == 0 ? 5000 : 0));
        // At width 3 position 0 holds 2 x 5,001 = 10,002 samples and needs two, so the single 3 is
        // skipped. At width 2 it holds 7,501 and needs one, so the level becomes 3.
        s[0] = 3;  // a stray low sample moves the level only when it reaches the needed count
        const BlackLevel b = kodak::measured_black(s, s.size(), w);
        EXPECT_EQ(b.repeat_rows, 2u);
        EXPECT_EQ(b.repeat_cols, 2u);
        EXPECT_EQ(b.values, by_hand(s, w)) << w;
    }
    // A position without samples: one level of 0.
    const std::vector<std::uint16_t> one_row(10, 300);
    // A single row leaves the two odd-row positions empty. The next call passes a count of 0, so
    // all four are empty whatever the vector holds.
    EXPECT_EQ(kodak::measured_black(one_row, one_row.size(), 10), BlackLevel::uniform(0));
    EXPECT_EQ(kodak::measured_black(one_row, 0, 10), BlackLevel::uniform(0));
    const std::vector<std::uint16_t> high(16, 60000);
    EXPECT_EQ(kodak::measured_black(high, 16, 4).values, (std::vector<float>{4095, 4095, 4095, 4095}));
}

TEST(MakerFinders, MamiyaAndEpson) {
    // Four rows of 8 samples at 12 bits need 8 x 4 x 12 / 8 = 48 bytes, the smallest strip
    // accepted below.
    const auto mamiya = [](const std::string& make, std::uint32_t w, std::size_t strip_bytes, std::uint16_t bits,
                           std::optional<std::uint16_t> compression) {
        IfdBuilder b;
        b.set(256, longs({w})).set(257, longs({4})).set(258, shorts({bits})).set(262, shorts({32803}));
        b.set(277, shorts({1})).set(271, text(make));
        if (compression) b.set(259, shorts({*compression}));
        b.set_image(StripData{4, {Blob(strip_bytes, 7)}});
        return write_tiff({b});
    };
    // Each refused case breaks one condition. The odd width gets 42 bytes, exactly enough for 7 x
    // 4 samples, so it is not refused for lack of data. An absent compression tag counts as
    // uncompressed.
    const struct {
        const char* name;
        Blob file;
        bool found;
    } cases[] = {
        {"12-bit packed", mamiya("Mamiya-OP Co.,Ltd.", 8, 48, 12, 1), true},
        {"no compression tag", mamiya("MAMIYA", 8, 48, 12, std::nullopt), true},
        {"strip one byte short", mamiya("Mamiya", 8, 47, 12, 1), false},
        {"odd width", mamiya("Mamiya", 7, 42, 12, 1), false},
        {"16-bit", mamiya("Mamiya", 8, 48, 16, 1), false},
        {"compressed", mamiya("Mamiya", 8, 48, 12, 7), false},
        {"other make", mamiya("Leaf", 8, 48, 12, 1), false},
    };
    for (const auto& c : cases) {
        const auto t = zorva::tiff::Tiff::parse(c.file);
        ASSERT_TRUE(t) << c.name;
        EXPECT_EQ(mef::raw_ifd(*t, c.file.size()) != nullptr, c.found) << c.name;
    }
    IfdBuilder epson = raw_cfa(8, 8);
    epson.set(271, text("SEIKO EPSON CORP."));
    const Blob e = write_tiff({epson});
    // The parsed Tiff is a temporary that ends with this statement, so the returned pointer is
    // only compared with null and not kept.
    EXPECT_NE(erf::raw_ifd(*zorva::tiff::Tiff::parse(e), e.size()), nullptr);
    IfdBuilder not_epson = raw_cfa(8, 8);
    not_epson.set(271, text("Canon"));
    const Blob ne = write_tiff({not_epson});
    EXPECT_EQ(erf::raw_ifd(*zorva::tiff::Tiff::parse(ne), ne.size()), nullptr);
}

// Even with a default-constructed compression record the call must fail as unsupported, not return
// empty ranges that a caller could take for a result.
TEST(CrxHelpers, HeaderRangesAreNotLocated) {
    const Blob sample(64, 0);
    const auto r = crx::header_ranges(sample, zorva::meta::cr3::Cr3Compression{});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().reason(), RawError::Kind::Unsupported);
}
