// Partial reads: range sets, the TIFF structure walk, and plans followed pass by pass as the
// photo loader follows them, against full reads of the same files.
#include <gtest/gtest.h>

#include <cstring>

#include "cr3_fixture.h"
#include "preview_fixture.h"
#include "zorva/raw/preview.h"
#include "zorva/raw/probe.h"
#include "zorva/raw/sparse.h"

using namespace zorva::raw;
using namespace zorva::raw::sparse;
using namespace zorva_raw_test;

namespace {

using Pairs = std::vector<Ranges::Range>;

// Goes through extend, so the pairs may come unsorted, overlapping or empty. The result holds them
// sorted and merged, which lets the tests below compare items() with a plain list.
Ranges of(const Pairs& p) {
    Ranges r;
    r.extend(p);
    return r;
}

// How one simulated load ended. At most one of error, complete and gave_up is set, and none of
// them when eight plans were read without reaching an end. The buffer is as long as the file and
// holds zeros wherever `read` has no range, so a parser that strays outside the planned bytes sees
// zeros instead of data.
struct Outcome {
    std::optional<std::string> error;
    bool complete = false;
    bool gave_up = false;  // the next plan would have passed 60 % of the file
    Blob buffer;
    Ranges read;
    std::vector<Ranges> plans;
};

// The photo loader's loop: the first 64 KiB, then at most 8 plans, each read whole.
Outcome read_in_part(const Blob& file) {
    // Each pass hands preview_plan the buffer and the ranges read so far. An error, Complete or a
    // plan that is too large ends the loop; any other plan is copied in before the next pass.
    Outcome o;
    o.buffer.assign(file.size(), 0);
    const auto fill = [&](std::uint64_t s, std::uint64_t e) {
        if (e > s) std::memcpy(o.buffer.data() + s, file.data() + s, e - s);  // an empty file's data() may be null
        o.read.insert(s, e);
    };
    // The min keeps the first read inside a short file. An empty file gives fill(0, 0), which
    // copies nothing and adds no range.
    fill(0, std::min<std::uint64_t>(file.size(), 65536));
    for (int pass = 0; pass < 8; ++pass) {
        const auto step = preview_plan(o.buffer, file.size(), o.read);
        if (!step) {
            o.error = step.error().message();
            return o;
        }
        if (std::holds_alternative<Complete>(*step)) {
            o.complete = true;
            return o;
        }
        const Ranges& plan = std::get<Ranges>(*step);
        // Subtracting the bytes already read must leave the plan unchanged. An overlap would also
        // count the same bytes twice in the 60 % sum below.
        EXPECT_TRUE(plan.minus(o.read) == plan) << "a plan asks again for bytes already read";
        // Stored before the size check, so after giving up plans.back() is the refused plan while
        // `read` does not contain it. Two tests below compare exactly these two.
        o.plans.push_back(plan);
        // Integer form of (read + plan) / size > 0.6. For a file of 1,000,000 bytes a sum of
        // 600,000 is still read and 600,001 gives up.
        if ((o.read.total() + plan.total()) * 10 > file.size() * 6) {
            o.gave_up = true;
            return o;
        }
        for (const auto& [s, e] : plan.items()) fill(s, e);
    }
    // Reached only when the eighth plan has been read and no further call said Complete. All flags
    // stay unset, so a test that asserts `complete` fails here.
    return o;
}

// Compares field by field, so a failure names the field that differs. opcodes1 is compared by size
// alone: a difference in its contents would not show here.
void expect_same_info(const RawInfo& a, const RawInfo& b) {
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    EXPECT_EQ(a.cfa, b.cfa);
    EXPECT_EQ(a.active_area, b.active_area);
    EXPECT_EQ(a.default_crop, b.default_crop);
    EXPECT_EQ(a.bits_per_sample, b.bits_per_sample);
    EXPECT_EQ(a.orientation, b.orientation);
    EXPECT_EQ(a.format, b.format);
    EXPECT_EQ(a.wb_multipliers, b.wb_multipliers);
    EXPECT_TRUE(a.color == b.color);
    EXPECT_TRUE(a.metadata == b.metadata);
    EXPECT_EQ(a.opcodes1.size(), b.opcodes1.size());
}

// The sparse buffer must give what the whole file gives.
void expect_same_as_full(const Outcome& o, const Blob& file) {
    // Both previews come from the same function, once over the partly zeroed buffer and once over
    // the whole file. A byte the plans missed shows up as a difference unless it is zero in the
    // file too.
    EXPECT_EQ(preview::embedded_preview(o.buffer), preview::embedded_preview(file));
    EXPECT_EQ(preview::embedded_preview_color_space(o.buffer), preview::embedded_preview_color_space(file));
    const auto full = probe_info(file);
    const auto part = probe_info(o.buffer);
    // ASSERT in a helper returns from the helper only. The calling test carries on, but it is
    // already marked as failed.
    ASSERT_TRUE(full) << full.error().message();
    ASSERT_TRUE(part) << part.error().message();
    expect_same_info(*part, *full);
}

// A DNG as converters write it: a small RGB thumbnail in IFD0, the raw image (tiled when
// `tile` is non-zero) and a JPEG preview as sub-IFDs, EXIF with a colour space.
Blob camera_dng(std::uint32_t w, std::uint32_t h, std::uint32_t tile, const Blob& jpeg) {
    // The preview IFD below states 1024 x 683 whatever `jpeg` holds, so callers pass a JPEG of
    // that size. With tiles, w and h must be multiples of `tile`, because the tile count comes
    // from integer division.
    IfdBuilder ifd0 = rgb_thumb(16, 11, 5);
    ifd0.set(50706, bytes_value({1, 4, 0, 0})).set(271, text("Test")).set(272, text("Camera"));
    ifd0.set(50721, Value::SRational{{{20000, 10000}, {-5000, 10000}, {0, 10000}, {-2000, 10000}, {12000, 10000},
                                      {1000, 10000}, {0, 10000}, {1000, 10000}, {7000, 10000}}});
    ifd0.set(50778, shorts({21})).set(50728, rationals({{1, 2}, {1, 1}, {2, 3}}));
    IfdBuilder raw = raw_cfa(w, h);
    if (tile) {
        std::vector<Blob> tiles;
        // One packed ramp serves for all tiles. 1024 x 1024 with tile 256 gives 4 * 4 = 16 copies
        // of 256 * 256 16-bit samples, 131,072 bytes each, which is more than the 64 KiB read from
        // the first one.
        const auto s = ramp(std::size_t{tile} * tile, 16);
        for (std::uint32_t i = 0; i < (w / tile) * (h / tile); ++i) tiles.push_back(pack_msb(s, 16, tile));
        raw.set(322, longs({tile})).set(323, longs({tile}));
        // Rows per strip belongs to the strip layout that raw_cfa set up; it goes before the image
        // data is replaced by tiles.
        raw.entries.erase(278);
        raw.set_image(TileData{tile, tile, tiles});
    }
    IfdBuilder preview;
    preview.set(254, longs({1})).set(256, longs({1024})).set(257, longs({683})).set(258, shorts({8, 8, 8}));
    preview.set(259, shorts({7})).set(262, shorts({6})).set(277, shorts({3}));
    // The whole JPEG is one strip of 683 rows, so the preview's bytes lie together in the file and
    // can be compared with `jpeg` directly.
    preview.set_image(StripData{683, {jpeg}});
    ifd0.sub_ifds = {raw, preview};
    IfdBuilder exif;
    exif.set(40961, shorts({1})).set(33434, rationals({{1, 250}}));
    ifd0.set_child(34665, exif);
    return write_tiff({ifd0});
}

// The strips or tiles of the file's raw image.
std::vector<zorva::tiff::Chunk> raw_chunks(const Blob& file) {
    // Expects a file that parses as a TIFF. The raw image is found by its photometric value, not
    // by its position, so it may be a sub-IFD as in camera_dng. Without such an IFD the list is
    // empty.
    const auto t = zorva::tiff::Tiff::parse(file);
    for (const auto* ifd : t->all_ifds())
        if (ifd->u16(262) == 32803) return ifd->image()->chunks(file.size());
    return {};
}

// A RAF: header, camera JPEG, raw container (a TIFF whose tag 0xF000 points at the IFD of the
// raw strip), the strip.
Blob raf_file(const Blob& jpeg, std::uint32_t strip_bytes) {
    // The container is built first, with offsets counted from its own start; the outer file is
    // then laid around it. Everything is big-endian, the container's TIFF included.
    const ByteOrder be = ByteOrder::Big;
    IfdBuilder ifd0;
    // The zero is a placeholder. The offset of the raw IFD is known only once the container is
    // written, so the value is found again with value_positions and overwritten.
    ifd0.set(0xF000, longs({0}));
    Blob container = write_tiff({ifd0}, be);
    const auto pointer = value_positions(container, 0xF000).at(0);
    const auto sub_at = static_cast<std::uint32_t>(container.size());
    // The strip follows the appended IFD directly: 2 bytes of entry count, four entries of 12
    // bytes and a 4-byte next pointer make 54. An entry added to the IFD below has to be counted
    // here too.
    const std::uint32_t strip_at = sub_at + 2 + 4 * 12 + 4;
    put32_at(container, pointer, sub_at, be);
    add(container, hand_ifd(sub_at, {{0xF001, 4, 1, u32v(strip_bytes / 2, be)}, {0xF002, 4, 1, u32v(1, be)},
                                     {0xF007, 4, 1, u32v(strip_at, be)}, {0xF008, 4, 1, u32v(strip_bytes, be)}},
                            be));
    container.resize(container.size() + strip_bytes, 0x33);

    // The 160 bytes are the header, so the JPEG starts at 160. The fields at 84 and 88 hold its
    // offset and length, those at 100 and 104 the container's.
    Blob file(160, 0);
    std::memcpy(file.data(), "FUJIFILMCCD-RAW 0201FF383501", 28);
    std::memcpy(file.data() + 28, "X-T3", 4);
    put32_at(file, 84, 160, be);
    put32_at(file, 88, static_cast<std::uint32_t>(jpeg.size()), be);
    add(file, jpeg);
    // Keeps the container at an even offset when the JPEG's length is odd. The length at 88 is
    // already written and does not include the padding byte.
    if (file.size() % 2) file.push_back(0);
    put32_at(file, 100, static_cast<std::uint32_t>(file.size()), be);
    put32_at(file, 104, static_cast<std::uint32_t>(container.size()), be);
    // The container goes last and its strip is the container's last part, so the strip ends at the
    // end of the file. RafSkipsALargeRawStrip computes the strip's start from that.
    add(file, container);
    return file;
}

}  // namespace

TEST(SparseRanges, InsertMinusTotalCovers) {
    struct Case {
        const char* name;
        Pairs inserted;
        Pairs expected;
    };
    const Case cases[] = {
        {"sorted", {{10, 20}, {0, 5}}, {{0, 5}, {10, 20}}},
        {"touching merge", {{0, 100}, {100, 200}}, {{0, 200}}},
        {"overlapping merge", {{50, 150}, {0, 100}}, {{0, 150}}},
        {"bridging several", {{0, 10}, {20, 30}, {40, 50}, {5, 45}}, {{0, 50}}},
        {"inside", {{0, 100}, {10, 20}}, {{0, 100}}},
        {"empty ignored", {{5, 5}, {9, 3}}, {}},
    };
    // Ranges are half-open. In the bridging case {5, 45} touches or overlaps all three earlier
    // ranges and leaves the single range {0, 50}; in the last case both an empty and a reversed
    // pair vanish.
    for (const auto& c : cases) EXPECT_EQ(of(c.inserted).items(), c.expected) << c.name;

    const Ranges a = of({{0, 100}, {200, 300}});
    // The subtracted range spans the gap: it cuts the tail of the first range at 50 and the head
    // of the second at 250. The next line cuts two holes into one range and runs past the end of
    // the other.
    EXPECT_EQ(a.minus(of({{50, 250}})).items(), (Pairs{{0, 50}, {250, 300}}));
    EXPECT_EQ(a.minus(of({{0, 10}, {20, 30}, {290, 400}})).items(), (Pairs{{10, 20}, {30, 100}, {200, 290}}));
    EXPECT_EQ(a.minus(of({{0, 300}})).items(), Pairs{});
    EXPECT_EQ(a.minus(Ranges{}), a);
    EXPECT_EQ(a.total(), 200u);
    // Two ranges that together nearly fill 64 bits: the sum is UINT64_MAX less the gap of 10 and
    // must not wrap.
    EXPECT_EQ(of({{0, UINT64_MAX / 2}, {UINT64_MAX / 2 + 10, UINT64_MAX}}).total(), UINT64_MAX - 10);
    EXPECT_TRUE(a.covers(0, 100));
    EXPECT_TRUE(a.covers(210, 220));
    // Both ends lie in read ranges, but 100 to 200 between them does not. On the next line the end
    // is exclusive, so byte 100 itself is missing.
    EXPECT_FALSE(a.covers(90, 210));
    EXPECT_FALSE(a.covers(100, 101));
}

TEST(SparseRanges, WantPlansOnlyUnreadBytes) {
    const Ranges read = of({{0, 100}, {200, 300}});
    Want w(read, 1000);
    // want() returns true when the bytes can be used now. Otherwise it returns false and notes the
    // missing part for the plan, so a caller can go on asking and collect several gaps in one
    // pass.
    EXPECT_TRUE(w.want(10, 90));
    EXPECT_TRUE(w.want(950, 950));
    EXPECT_TRUE(w.want(1000, 2000));  // past the end: nothing to read
    EXPECT_FALSE(w.want(50, 250));
    EXPECT_FALSE(w.want(900, 5000));  // cut at the file length
    // Of 50 to 250 only 100 to 200 is unread, and 900 to 5000 ends at the length 1000. into_plan
    // is called on an rvalue, so `w` is not used after this.
    EXPECT_EQ(std::move(w).into_plan()->items(), (Pairs{{100, 200}, {900, 1000}}));
    Want none(read, 1000);
    // Nothing was asked for, so there is no plan at all, as opposed to an empty one.
    EXPECT_EQ(std::move(none).into_plan(), std::nullopt);
}

TEST(SparsePlan, DngReadsEverythingButItsRawTiles) {
    const Blob jpeg = make_jpeg(1024, 683);
    // Zero leaves the raw image in the strips raw_cfa makes; 256 cuts it into tiles. The expected
    // ranges are derived the same way for both.
    for (const std::uint32_t tile : {0u, 256u}) {
        const Blob file = camera_dng(1024, 1024, tile, jpeg);
        const Outcome o = read_in_part(file);
        // The streamed text is evaluated only when the assertion fails, so the empty optional is
        // not dereferenced on success.
        ASSERT_FALSE(o.error) << *o.error;
        ASSERT_TRUE(o.complete) << tile;
        EXPECT_GE(o.plans.size(), 2u) << "the IFDs lie past the first 64 KiB";
        EXPECT_LT(o.read.total() * 10, file.size() * 6) << tile;
        // Read: everything but the raw chunks, of which only the first chunk's first 64 KiB.
        Ranges skipped;
        const auto chunks = raw_chunks(file);
        // Builds the ranges that must stay unread. A first tile of 131,072 bytes loses only its
        // second half, and the later tiles are left out completely.
        for (std::size_t i = 0; i < chunks.size(); ++i)
            skipped.insert(chunks[i].offset + (i == 0 ? 65536 : 0), chunks[i].offset + chunks[i].length);
        Ranges whole;
        whole.insert(0, file.size());
        // Equality works both ways: it fails on a byte read without need as well as on one that
        // was missed.
        EXPECT_EQ(o.read, whole.minus(skipped)) << tile;
        expect_same_as_full(o, file);
        EXPECT_EQ(preview::embedded_preview(o.buffer), jpeg);
        EXPECT_EQ(preview::embedded_preview_color_space(o.buffer), std::nullopt);  // a DNG's EXIF does not decide
    }
}

TEST(SparsePlan, CfaTiffKeepsItsColourSpaceAndThumbnail) {
    IfdBuilder ifd0 = raw_cfa(1024, 768);
    ifd0.set(50728, rationals({{1, 2}, {1, 1}, {1, 2}})).set(271, text("Hasselblad"));
    // The thumbnail is a sub-IFD and the raw image is IFD0 itself, the reverse of camera_dng.
    // Without a DNG version tag the file counts as a CfaTiff, and there the EXIF colour space does
    // decide.
    ifd0.sub_ifds = {rgb_thumb(64, 48, 1)};
    IfdBuilder exif;
    exif.set(40961, shorts({1}));
    ifd0.set_child(34665, exif);
    const Blob file = write_tiff({ifd0});
    // Checks the premise first: if the file were taken for another format, the expectations below
    // would test a different path.
    ASSERT_EQ(probe(file), RawFormat::CfaTiff);
    const Outcome o = read_in_part(file);
    ASSERT_FALSE(o.error) << *o.error;
    ASSERT_TRUE(o.complete);
    EXPECT_LT(o.read.total() * 10, file.size() * 6);
    expect_same_as_full(o, file);
    EXPECT_EQ(preview::embedded_preview_color_space(o.buffer), preview::ColorSpace::Srgb);
    EXPECT_TRUE(preview::embedded_preview(o.buffer).has_value());
}

TEST(SparsePlan, SmallRawDataIsReadWhole) {
    // 320 x 320 16-bit: 200 KiB of samples, under the size worth skipping.
    const Blob file = camera_dng(320, 320, 0, make_jpeg(1024, 683));
    // A file within the first 64 KiB would be complete after the first read and would never
    // produce a plan.
    ASSERT_GT(file.size(), 65536u);
    const Outcome o = read_in_part(file);
    ASSERT_FALSE(o.error) << *o.error;
    ASSERT_TRUE(o.gave_up);
    Ranges whole;
    whole.insert(0, file.size());
    // The refused plan was recorded but not read, so it must equal everything outside `read`.
    EXPECT_EQ(o.plans.back(), whole.minus(o.read)) << "the plan is the whole rest of the file";
}

TEST(SparsePlan, RafSkipsALargeRawStrip) {
    const Blob jpeg = make_jpeg(1600, 1067);
    // 30 MiB is skipped after its first 64 KiB; 100 KiB is read whole and drives the total past 60
    // %.
    for (const std::uint32_t strip : {30u << 20, 100u << 10}) {
        const Blob file = raf_file(jpeg, strip);
        ASSERT_EQ(probe(file), RawFormat::Raf);
        const Outcome o = read_in_part(file);
        ASSERT_FALSE(o.error) << *o.error;
        if (strip == 100u << 10) {
            // The strip is read whole: everything is needed, more than the loader reads in part.
            EXPECT_TRUE(o.gave_up);
            Ranges rest;
            rest.insert(0, file.size());
            EXPECT_EQ(o.plans.back(), rest.minus(o.read));
            continue;
        }
        ASSERT_TRUE(o.complete) << strip;
        // Valid because raf_file writes the strip last.
        const std::uint64_t strip_end = file.size(), strip_start = strip_end - strip;
        Ranges whole;
        whole.insert(0, file.size());
        Ranges skipped;
        skipped.insert(strip_start + 65536, strip_end);
        EXPECT_EQ(o.read, whole.minus(skipped));
        EXPECT_LT(o.read.total() * 10, file.size() * 6);
        EXPECT_EQ(preview::embedded_preview(o.buffer), jpeg);
        EXPECT_EQ(preview::bounded_preview(o.buffer), preview::bounded_preview(file));
    }
}

// Runs its own loop instead of read_in_part: it starts from 64 bytes, so that each stage of the
// box walk needs a plan of its own, and it has no 60 % limit, so that the last plan is read too.
TEST(SparsePlan, Cr3PlansBoxesThenSamplesThenItsRawSampleWhole) {
    const Blob thumb = make_jpeg(160, 120), prvw = make_jpeg(1620, 1080), full = make_jpeg(1200, 800);
    const std::uint64_t raw_size = 3 << 20;
    const Cr3File f = cr3_file(thumb, prvw, full, raw_size);
    const std::uint64_t n = f.file.size();
    Blob buffer(n, 0);
    Ranges read;
    std::vector<Ranges> plans;
    const auto fill = [&](const Ranges& r) {
        for (const auto& [s, e] : r.items()) {
            std::memcpy(buffer.data() + s, f.file.data() + s, e - s);
            read.insert(s, e);
        }
    };
    fill(of({{0, 64}}));
    for (int pass = 0; pass < 8; ++pass) {
        const auto step = preview_plan(buffer, n, read);
        ASSERT_TRUE(step) << step.error().message();
        if (std::holds_alternative<Complete>(*step)) break;
        plans.push_back(std::get<Ranges>(*step));
        fill(plans.back());
    }
    ASSERT_EQ(plans.size(), 4u);
    // Pass by pass: moov and the next box header; the uuid box and mdat's header (never mdat);
    // the JPEG and timed-metadata samples and the raw sample's leading header bytes.
    EXPECT_EQ(plans[0].items(), (Pairs{{64, f.uuid_at + 32}}));
    EXPECT_EQ(plans[1].items(), (Pairs{{f.uuid_at + 32, f.mdat_at + 32}}));
    // The JPEG samples lie between mdat's header and the raw sample, so they merge with its first
    // 16 bytes into one range. The timed metadata lies apart and adds a range of 40 bytes.
    EXPECT_EQ(plans[2].items(), (Pairs{{f.mdat_at + 32, f.raw_at + 16}, {f.ctmd_at, f.ctmd_at + 40}}));
    // Where the CRX headers lie inside the sample is not known here: all of it is needed, so
    // the loader reads the file the ordinary way.
    EXPECT_EQ(plans[3].items(), (Pairs{{f.raw_at + 16, f.raw_at + raw_size}}));
    // The same file through the loader's loop: the 3 MiB raw sample alone is most of the file, so
    // its plan is refused.
    EXPECT_TRUE(read_in_part(f.file).gave_up);
    // Of the three JPEGs in the file the one passed as `full` must win, although `prvw` has more
    // pixels.
    EXPECT_EQ(preview::embedded_preview(buffer), full);
}

TEST(SparsePlan, Rw2WithoutStripsSkipsFromItsRawOffset) {
    IfdBuilder ifd0;
    ifd0.set(271, text("Panasonic")).set(280, longs({4096}));
    Blob file = write_tiff({ifd0});
    // Replaces the 42 of the TIFF header, which makes probe see an Rw2. The IFD behind it stays as
    // written.
    file[2] = 0x55;
    file.resize(2 << 20, 0x21);
    ASSERT_EQ(probe(file), RawFormat::Rw2);
    Ranges read;
    read.insert(0, 65536);
    // The buffer holds the whole file, but only `read` says what counts as read. That is how a
    // plan can be tested without a loop.
    const auto step = preview_plan(file, file.size(), read);
    ASSERT_TRUE(step && std::holds_alternative<Ranges>(*step));
    // The raw data starts at 4096 and its first 64 KiB end at 69,632. The first 65,536 bytes of
    // the file are read, so 4096 bytes remain to be planned.
    EXPECT_EQ(std::get<Ranges>(*step).items(), (Pairs{{65536, 4096 + 65536}}));
}

TEST(SparsePlan, RefusalsAndTheirTexts) {
    // EXIF inside the raw strip: hand-laid so that the EXIF IFD sits 100 KB into the strip.
    const ByteOrder le = ByteOrder::Little;
    // The strip covers 4096 to 304,096 and the EXIF IFD sits at 104,096. That is also past the
    // first 64 KiB, so it is not there on the first pass.
    const std::uint32_t strip_at = 4096, strip_len = 300000, exif_at = strip_at + 100000;
    Blob inside = {'I', 'I', 42, 0, 8, 0, 0, 0};
    // The sizes agree with each other: 100 * 1500 samples of 2 bytes are the 300,000 bytes of
    // strip_len. The only odd thing about the file is thus where its EXIF IFD lies.
    add(inside, hand_ifd(8, {{256, 4, 1, u32v(100, le)}, {257, 4, 1, u32v(1500, le)}, {258, 3, 1, u16v(16, le)},
                             {259, 3, 1, u16v(1, le)}, {262, 3, 1, u16v(32803, le)}, {273, 4, 1, u32v(strip_at, le)},
                             {279, 4, 1, u32v(strip_len, le)}, {34665, 4, 1, u32v(exif_at, le)}},
                         le));
    inside.resize(strip_at + strip_len, 0);
    const Blob exif = hand_ifd(exif_at, {{40961, 3, 1, u16v(1, le)}}, le);
    std::memcpy(inside.data() + exif_at, exif.data(), exif.size());

    IfdBuilder nef = rgb_thumb(8, 6, 1);
    nef.set(271, text("NIKON CORPORATION"));
    nef.sub_ifds = {raw_cfa()};
    Blob orf = write_tiff({raw_cfa()});
    orf[2] = 'R', orf[3] = 'O';
    // Only the magic is set. The container's offset and length stay zero, and the variants below
    // each change just enough to get one check further.
    Blob raf_no_container(200, 0);
    std::memcpy(raf_no_container.data(), "FUJIFILMCCD-RAW ", 16);
    Blob raf_short = raf_no_container;
    // Cut at 100 bytes, the file ends right before the field with the container's offset.
    raf_short.resize(100);
    Blob raf_not_tiff = raf_no_container;
    // 160 + 40 is exactly the file's 200 bytes, so the range is valid and the refusal comes from
    // the zeros found there.
    put32_at(raf_not_tiff, 100, 160, ByteOrder::Big);
    put32_at(raf_not_tiff, 104, 40, ByteOrder::Big);
    Blob raf_cut_tiff = raf_not_tiff;
    std::memcpy(raf_cut_tiff.data() + 160, "II*\0", 4);
    // The byte order and the 42 are now right, but a length of 6 ends before the 8-byte TIFF
    // header does.
    put32_at(raf_cut_tiff, 104, 6, ByteOrder::Big);
    Blob raf_without_raw = raf_no_container;
    Blob plain_container = write_tiff({rgb_thumb(2, 2, 0)});
    // The container is appended to the 200-byte header, hence the offset 200. It parses as a TIFF
    // but has no tag 0xF000.
    put32_at(raf_without_raw, 100, 200, ByteOrder::Big);
    put32_at(raf_without_raw, 104, static_cast<std::uint32_t>(plain_container.size()), ByteOrder::Big);
    add(raf_without_raw, plain_container);

    const struct {
        const char* name;
        Blob file;
        const char* error;
    } cases[] = {
        {"EXIF inside the strip", inside, "metadata inside sample data"},
        {"NEF", write_tiff({nef}), "its header probe reads samples"},
        {"ORF", orf, "an ORF header probe reads samples"},
        {"text", Blob(100, 'x'), "not a raw layout read in part"},
        {"ordinary TIFF", write_tiff({rgb_thumb(8, 8, 1)}), "not a supported raw"},
        {"tiny", Blob{'I', 'I', 42, 0, 8, 0, 0, 0}, "file too short"},
        {"empty", Blob{}, "file too short"},
        {"RAF without a container", raf_no_container, "RAF raw container"},
        {"RAF of 100 bytes", raf_short, "RAF header"},
        {"RAF container not a TIFF", raf_not_tiff, "not a TIFF"},
        {"RAF container cut in its header", raf_cut_tiff, "truncated TIFF header"},
        {"RAF container without a raw IFD", raf_without_raw, "RAF raw IFD"},
    };
    for (const auto& c : cases) {
        const Outcome o = read_in_part(c.file);
        ASSERT_TRUE(o.error) << c.name;
        EXPECT_EQ(*o.error, c.error) << c.name;
    }
    // A buffer shorter than the file it stands for.
    EXPECT_EQ(preview_plan(Blob(10, 0), 20, Ranges{}).error().message(), "file too short");
}

TEST(SparseWalk, LoopsAndSubIfds) {
    const ByteOrder le = ByteOrder::Little;
    // IFD0 at 8 -> IFD1 at 40 -> IFD0 again; IFD1 names a sub-IFD at 80 and an EXIF IFD at 120.
    Blob file = {'I', 'I', 42, 0, 8, 0, 0, 0};
    add(file, hand_ifd(8, {{256, 4, 1, u32v(1, le)}}, le, 40));
    // Zeros up to 40, so that the next IFD lands at the offset it was built for. The other resizes
    // do the same for 80 and 120.
    file.resize(40, 0);
    add(file, hand_ifd(40, {{330, 4, 1, u32v(80, le)}, {34665, 4, 1, u32v(120, le)}}, le, 8));
    file.resize(80, 0);
    // Twenty bytes do not fit into the 4-byte value field, so the text follows the IFD: 80 + 18 =
    // 98 up to 118.
    add(file, hand_ifd(80, {{305, 2, 20, Blob(20, 'a')}}, le));
    file.resize(120, 0);
    add(file, hand_ifd(120, {{40961, 3, 1, u16v(1, le)}}, le));
    Ranges read;
    read.insert(0, file.size());
    Want want(read, file.size());
    const auto meta = walk_tiff(want, 0, file, file.size(), std::nullopt);
    ASSERT_TRUE(meta);
    EXPECT_FALSE(want.planned());
    // Header, IFD0, IFD1, the sub-IFD with its out-of-line value, the EXIF IFD.
    EXPECT_EQ(meta->items(), (Pairs{{0, 26}, {40, 70}, {80, 118}, {120, 138}}));
    // With only the header read, the walk asks for the first IFD's count, then its entries.
    Ranges head;
    head.insert(0, 16);
    Want w1(head, file.size());
    ASSERT_TRUE(walk_tiff(w1, 0, file, file.size(), std::nullopt));
    // The count at 8 is inside the 16 bytes read, so only the rest of IFD0 up to 26 is asked for.
    // IFD1 is not planned yet, although the buffer holds it: the pointer to it lies in the unread
    // part.
    EXPECT_EQ(std::move(w1).into_plan()->items(), (Pairs{{16, 26}}));
}
