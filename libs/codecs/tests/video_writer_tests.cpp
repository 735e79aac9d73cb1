/*
 * Builds tiny MP4 and WebM files in memory and reads them back to check their structure, timing,
 * indexes and refusals. Most tests go through write(), which creates a VideoWriter over a
 * MemoryOutput, sets the configuration, adds the samples and finishes; Made then holds either the
 * output or the error. The MP4 tests look boxes up by path and read big-endian fields at fixed
 * offsets, while the WebM tests parse the file with read_webm and follow element ids. Tests that
 * expect creation to fail, or that watch the output while writing, drive the writer directly.
 * Durations are given in frames, so the expected times follow from the frame rate.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "video_parse.h"
#include "zorva/codecs/video/boxes.h"
#include "zorva/codecs/video/ebml.h"
#include "zorva/codecs/video/writer.h"

namespace zorva::codecs::video {
namespace {

using readback::Bytes;
using readback::find_box;

// Goes in through set_config and is expected back byte for byte as the av1C payload, so a record
// that was rebuilt or cut would show as a mismatch.
const Bytes kRecord{0x81, 0x1F, 0x0C, 0x00, 0x0A, 0x01, 0x00};

// The data is three filler bytes, not an AV1 frame, which is enough because only the container
// around it is checked. The duration is in frames: 13 at 25 fps lasts 520 ms.
Sample sample(std::uint64_t frames, bool key, std::uint8_t fill = 0x12) { return {Bytes(3, fill), frames, key}; }

struct Made {
    std::expected<std::unique_ptr<Output>, Error> out;
    // Needs a successful out: the first * unwraps the expected and the second the pointer, so
    // tests assert out before calling this. The downcast holds because write() passes in a
    // MemoryOutput. The result is a copy.
    Bytes bytes() const { return static_cast<const MemoryOutput&>(**out).bytes(); }
};

// Callers must pass a size and rate that create() accepts, because the writer is used right after
// the check. The first refused sample ends the run and its error is returned; otherwise finish()
// consumes the writer and returns the output or its own error.
Made write(Container c, std::uint32_t fps, const std::vector<Sample>& samples, std::uint32_t w = 64, std::uint32_t h = 48) {
    auto writer = VideoWriter::create(std::make_unique<MemoryOutput>(), c, w, h, fps);
    EXPECT_TRUE(writer) << writer.error().message();
    writer->set_config(kRecord);
    for (const Sample& s : samples) {
        if (auto ok = writer->add(s); !ok) return {std::unexpected(ok.error())};
    }
    return {std::move(*writer).finish()};
}

std::string message(const Error& e) { return e.message(); }

TEST(VideoBoxes, EbmlBuilders) {
    struct Case {
        Bytes got, want;
    };
    Bytes neg, neg_big, pos;
    // Signed values take the fewest bytes that keep the sign. -1 fits in FF, -129 needs FF 7F, and
    // 128 needs a leading 00 because a lone 80 would read as -128.
    el_int_into(neg, 0xFB, -1);
    el_int_into(neg_big, 0xFB, -129);
    el_int_into(pos, 0xFB, 128);
    // The size after an id carries a length marker in its top bits: 0x81 means one data byte, 0x83
    // three and 0x88 eight. Zero still takes one data byte, and ids already contain their own
    // marker, so they are written unchanged.
    const std::vector<Case> cases = {
        {ebml_id(0x1A45DFA3), {0x1A, 0x45, 0xDF, 0xA3}},
        {ebml_id(0xEC), {0xEC}},
        {el_uint(0xD7, 0), {0xD7, 0x81, 0x00}},
        {el_uint(0x2AD7B1, 1000000), {0x2A, 0xD7, 0xB1, 0x83, 0x0F, 0x42, 0x40}},
        {neg, {0xFB, 0x81, 0xFF}},
        {neg_big, {0xFB, 0x82, 0xFF, 0x7F}},
        {pos, {0xFB, 0x82, 0x00, 0x80}},
        {el_float(0x4489, 2.0), {0x44, 0x89, 0x88, 0x40, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(cases[i].got, cases[i].want) << i;
    // 126 bytes fit a one-byte size; 127, the reserved all-ones value, takes two.
    const Bytes one = el(0xEC, Bytes(126, 0));
    EXPECT_EQ(Bytes(one.begin(), one.begin() + 2), (Bytes{0xEC, 0xFE}));
    const Bytes two = el(0xEC, Bytes(127, 0));
    EXPECT_EQ(Bytes(two.begin(), two.begin() + 3), (Bytes{0xEC, 0x40, 0x7F}));
    // One id byte, two size bytes and 127 data bytes.
    EXPECT_EQ(two.size(), 130u);
    EXPECT_EQ(matrix().size(), 36u);
    // The last matrix entry is 2.30 fixed point, where 0x40000000 is 1.0; 16.16 would put 1.0 at
    // 0x00010000.
    EXPECT_EQ(readback::be(matrix(), 32, 4), 0x40000000u);
}

TEST(VideoMp4, OneKeySample) {
    const Made m = write(Container::Mp4, 30, {sample(1, true)});
    ASSERT_TRUE(m.out) << m.out.error().message();
    const Bytes f = m.bytes();
    ASSERT_TRUE(find_box(f, {"ftyp"}));
    // The explicit length of 24 is needed because the minor version contains zero bytes, which
    // would end a plain C string after "isom".
    EXPECT_EQ(std::string(f.begin() + 8, f.begin() + 32), std::string("isom\0\0\x02\0isomiso6av01mp41", 24));
    const auto mdat = find_box(f, {"mdat"});
    ASSERT_TRUE(mdat);
    // A 32-bit size of 1 means that the real size is the 64-bit field after the type, which makes
    // the mdat header 16 bytes long.
    EXPECT_EQ(readback::be(f, mdat->start, 4), 1u);
    EXPECT_EQ(readback::be(f, mdat->start + 8, 8), 16u + 3u);  // header and data
    // A missing stss means that every sample is a sync sample, so a file with nothing but key
    // frames must not have one.
    EXPECT_FALSE(find_box(f, {"moov", "trak", "mdia", "minf", "stbl", "stss"}));
    const auto stsc = find_box(f, {"moov", "trak", "mdia", "minf", "stbl", "stsc"});
    ASSERT_TRUE(stsc);
    // One entry: from chunk 1 on, a chunk holds one sample.
    EXPECT_EQ(readback::be(f, stsc->payload + 4, 4), 1u);
    EXPECT_EQ(readback::be(f, stsc->payload + 8, 4), 1u);
    EXPECT_EQ(readback::be(f, stsc->payload + 12, 4), 1u);
    const auto stco = find_box(f, {"moov", "trak", "mdia", "minf", "stbl", "stco"});
    ASSERT_TRUE(stco);
    // Chunk offsets count from the start of the file and point at the sample data, so the 16-byte
    // mdat header has to be added.
    EXPECT_EQ(readback::be(f, stco->payload + 8, 4), mdat->start + 16);
    const auto av1c = find_box(f, {"moov", "trak", "mdia", "minf", "stbl", "stsd", "av01", "av1C"});
    ASSERT_TRUE(av1c);
    EXPECT_EQ(Bytes(f.begin() + static_cast<std::ptrdiff_t>(av1c->payload), f.begin() + static_cast<std::ptrdiff_t>(av1c->end)),
              kRecord);
    const auto colr = find_box(f, {"moov", "trak", "mdia", "minf", "stbl", "stsd", "av01", "colr"});
    ASSERT_TRUE(colr);
    // After the nclx type come three 16-bit codes for primaries, transfer and matrix, 1 being
    // BT.709, and a last byte whose clear top bit means limited range.
    EXPECT_EQ(Bytes(f.begin() + static_cast<std::ptrdiff_t>(colr->payload), f.begin() + static_cast<std::ptrdiff_t>(colr->end)),
              (Bytes{'n', 'c', 'l', 'x', 0, 1, 0, 1, 0, 1, 0}));
}

TEST(VideoMp4, DurationsRunsAndKeys) {
    const Made m = write(Container::Mp4, 30, {sample(1, true), sample(1, false), sample(3, false), sample(1, true)});
    ASSERT_TRUE(m.out) << m.out.error().message();
    const Bytes f = m.bytes();
    const auto stts = find_box(f, {"moov", "trak", "mdia", "minf", "stbl", "stts"});
    ASSERT_TRUE(stts);
    std::vector<std::uint64_t> entries;
    // Skips the version, flags and entry count, then reads to the end of the box, so surplus
    // entries would fail the comparison too.
    for (std::size_t at = stts->payload + 8; at < stts->end; at += 4) entries.push_back(readback::be(f, at, 4));
    EXPECT_EQ(readback::be(f, stts->payload + 4, 4), 3u);
    // Pairs of run length and ticks per sample. A frame is 15360 / 30 = 512 ticks, so durations 1,
    // 1, 3, 1 merge into 2 x 512, 1 x 1536 and 1 x 512; only neighbours merge, which keeps the
    // last 512 separate.
    EXPECT_EQ(entries, (std::vector<std::uint64_t>{2, 512, 1, 1536, 1, 512}));
    const auto stss = find_box(f, {"moov", "trak", "mdia", "minf", "stbl", "stss"});
    ASSERT_TRUE(stss);
    EXPECT_EQ(readback::be(f, stss->payload + 4, 4), 2u);
    // Sync sample numbers count from 1, so the keys at indexes 0 and 3 are listed as 1 and 4.
    EXPECT_EQ(readback::be(f, stss->payload + 8, 4), 1u);
    EXPECT_EQ(readback::be(f, stss->payload + 12, 4), 4u);
    const auto stsz = find_box(f, {"moov", "trak", "mdia", "minf", "stbl", "stsz"});
    ASSERT_TRUE(stsz);
    EXPECT_EQ(readback::be(f, stsz->payload + 8, 4), 4u);
}

TEST(VideoMp4, TenSecondsAtThirtyFps) {
    const Made m = write(Container::Mp4, 30, {sample(100, true), sample(200, true)});
    ASSERT_TRUE(m.out);
    const Bytes f = m.bytes();
    const auto mvhd = find_box(f, {"moov", "mvhd"});
    const auto tkhd = find_box(f, {"moov", "trak", "tkhd"});
    const auto mdhd = find_box(f, {"moov", "trak", "mdia", "mdhd"});
    ASSERT_TRUE(mvhd && tkhd && mdhd);
    EXPECT_EQ(readback::be(f, mvhd->payload + 12, 4), 1000u);
    EXPECT_EQ(readback::be(f, mvhd->payload + 16, 4), 10000u);
    EXPECT_EQ(readback::be(f, tkhd->payload + 12, 4), 1u);
    // The track header counts in the movie timescale of 1000, unlike mdhd below: 300 frames at 30
    // fps are 10000 here and 300 x 512 = 153600 there.
    EXPECT_EQ(readback::be(f, tkhd->payload + 20, 4), 10000u);
    // Width is 16.16 fixed point, hence the shift.
    EXPECT_EQ(readback::be(f, tkhd->payload + 76, 4), 64u << 16);
    EXPECT_EQ(readback::be(f, mdhd->payload + 12, 4), 15360u);
    EXPECT_EQ(readback::be(f, mdhd->payload + 16, 4), 153600u);
    // The language "und" packed as three 5-bit letters, a = 1: 21, 14 and 4 give 0x55C4.
    EXPECT_EQ(readback::be(f, mdhd->payload + 20, 2), 0x55C4u);
}

// Every refusal, the step it happens at, and its message; tiny samples stand for long videos.
TEST(VideoWriters, Refusals) {
    struct Case {
        const char* name;
        Container container;
        std::uint32_t width, fps;
        std::vector<Sample> samples;
        const char* message;
    };
    // Messages leave out the common prefix. The long cases sit just past a limit: 48 h at 60 fps
    // is 48 x 3600 x 60 = 10368000 frames, and 8388607 + 1 is 2^23.
    const std::vector<Case> cases = {
        {"mp4 too wide", Container::Mp4, 70000, 30, {}, "too wide"},
        {"webm too wide", Container::WebM, 70000, 30, {}, "bad size or frame rate"},
        {"mp4 fps 0", Container::Mp4, 64, 0, {}, "bad size or frame rate"},
        {"webm fps 241", Container::WebM, 64, 241, {}, "bad size or frame rate"},
        {"mp4 first not key", Container::Mp4, 64, 30, {sample(1, false)}, "the first sample must be a key frame"},
        {"webm first not key", Container::WebM, 64, 30, {sample(1, false)}, "the first sample must be a key frame"},
        {"mp4 zero frames", Container::Mp4, 64, 30, {sample(0, true)}, "a sample lasts at least one frame"},
        {"webm zero frames", Container::WebM, 64, 30, {sample(0, true)}, "a sample lasts at least one frame"},
        {"mp4 empty", Container::Mp4, 64, 30, {}, "no frames"},
        {"webm empty", Container::WebM, 64, 30, {}, "no frames"},
        {"mp4 48 h and a frame", Container::Mp4, 64, 60, {sample(10368000, true), sample(1, false)}, "video too long"},
        {"webm 48 h and a frame", Container::WebM, 64, 60, {sample(10368000, true), sample(1, false)}, "video too long"},
        {"mp4 2^23 frames", Container::Mp4, 64, 60, {sample(8388607, true), sample(1, false)}, "video too long"},
    };
    for (const Case& c : cases) {
        auto writer = VideoWriter::create(std::make_unique<MemoryOutput>(), c.container, c.width, 48, c.fps);
        // A refusal at creation leaves no writer to go on with, so it is checked here. A case
        // meant to fail later would still be caught, since its message differs.
        if (!writer) {
            EXPECT_EQ(message(writer.error()), std::string("encode error: video: ") + c.message) << c.name;
            continue;
        }
        writer->set_config(kRecord);
        std::optional<Error> failed;
        for (const Sample& s : c.samples) {
            if (auto ok = writer->add(s); !ok) {
                failed = ok.error();
                break;
            }
        }
        // With no sample refused, finish() has to report the error; the two "empty" cases can fail
        // nowhere else.
        if (!failed) {
            auto out = std::move(*writer).finish();
            if (!out) failed = out.error();
        }
        ASSERT_TRUE(failed) << c.name;
        EXPECT_EQ(message(*failed), std::string("encode error: video: ") + c.message) << c.name;
    }
}

// A total over 2^23 frames fails only at the end in MP4; the same total in WebM is fine.
TEST(VideoWriters, LongTotalsFailWhereTheFormatLimitsThem) {
    EXPECT_TRUE(write(Container::WebM, 60, {sample(8388608, true)}).out);
    // Exactly 48 h is still accepted, so the limit is inclusive; one more frame is refused in the
    // table above.
    const Made at_limit = write(Container::WebM, 60, {sample(10368000, true)});
    EXPECT_TRUE(at_limit.out);
    // At 512 ticks a frame, 2^23 frames make 2^32 ticks, one more than a 32-bit duration can hold.
    const Made mp4 = write(Container::Mp4, 60, {sample(8388608, true)});
    ASSERT_FALSE(mp4.out);
    EXPECT_EQ(message(mp4.out.error()), "encode error: video: video too long");
}

TEST(VideoWriters, NoConfiguration) {
    for (const Container c : {Container::Mp4, Container::WebM}) {
        auto writer = VideoWriter::create(std::make_unique<MemoryOutput>(), c, 64, 48, 30);
        ASSERT_TRUE(writer);
        auto added = writer->add(sample(1, true));
        std::optional<Error> failed;
        // The error may come from add() or from finish(); either is accepted as long as the
        // message is right.
        if (!added) failed = added.error();
        else if (auto out = std::move(*writer).finish(); !out) failed = out.error();
        ASSERT_TRUE(failed);
        EXPECT_EQ(message(*failed), "encode error: video: no AV1 configuration");
    }
}

// A refused sample leaves the file as it was: nothing of it is written.
TEST(VideoWriters, RefusedSamplesWriteNothing) {
    for (const Container c : {Container::Mp4, Container::WebM}) {
        auto memory = std::make_unique<MemoryOutput>();
        // Ownership moves into the writer, but this pointer still sees the bytes as they are
        // written. It is valid only while the writer is alive.
        const MemoryOutput* out = memory.get();
        auto writer = VideoWriter::create(std::move(memory), c, 64, 48, 30);
        ASSERT_TRUE(writer);
        writer->set_config(kRecord);
        // Measured after set_config, so whatever the writer puts out before the first sample is
        // not counted against the refused ones.
        const std::size_t header = out->bytes().size();
        EXPECT_FALSE(writer->add(sample(0, true)));
        // Still refused for not being a key frame: the refused sample before it does not count as
        // the first one.
        EXPECT_FALSE(writer->add(sample(2, false)));
        EXPECT_EQ(out->bytes().size(), header);
    }
}

// Matroska ids as stored in the file, with their length marker bits included.
constexpr std::uint32_t kSegment = 0x18538067, kCluster = 0x1F43B675, kTracks = 0x1654AE6B, kCues = 0x1C53BB6B;

// A parsed file. The elements hold offsets into f rather than pointers, so a Webm can be copied or
// returned, but an element is meaningful only together with the f it was read from.
struct Webm {
    Bytes f;
    readback::Element segment;
    std::vector<readback::Element> top;  // inside the segment
    std::vector<readback::Element> clusters() const {
        std::vector<readback::Element> out;
        for (const auto& e : top) {
            if (e.id == kCluster) out.push_back(e);
        }
        return out;
    }
    std::optional<readback::Element> get(std::uint32_t id) const {
        for (const auto& e : top) {
            if (e.id == id) return e;
        }
        return std::nullopt;
    }
};

// Expects two top-level elements, the EBML header and then the Segment. Seek and cue positions
// count from segment.data, the first byte after the Segment's own header.
Webm read_webm(const Made& m) {
    Webm w{m.bytes(), {}, {}};
    const auto top = readback::elements(w.f, 0, w.f.size());
    EXPECT_EQ(top.size(), 2u);
    EXPECT_EQ(top.back().id, kSegment);
    EXPECT_EQ(top.back().end, w.f.size());  // the patched size covers the file
    w.segment = top.back();
    w.top = readback::children(w.f, w.segment);
    return w;
}

// Each block of a cluster as (relative time, flags, is a BlockGroup).
std::vector<std::tuple<std::int64_t, std::uint8_t, bool>> blocks(const Webm& w, const readback::Element& cluster) {
    std::vector<std::tuple<std::int64_t, std::uint8_t, bool>> out;
    for (const auto& e : readback::children(w.f, cluster)) {
        // Points at the loop element for a SimpleBlock, or into inner for the Block of a
        // BlockGroup; inner is declared out here so that it outlives the if.
        const readback::Element* b = nullptr;
        std::optional<readback::Element> inner;
        if (e.id == 0xA3) b = &e;
        if (e.id == 0xA0) {
            inner = readback::child(w.f, e, 0xA1);
            b = &*inner;
        }
        // Skips children that carry no frame, such as the cluster's timestamp.
        if (!b) continue;
        // A block starts with the track number, here one byte, then a signed 16-bit time relative
        // to the cluster and a flags byte. The cast restores the sign that the unsigned read
        // loses.
        out.emplace_back(static_cast<std::int16_t>(readback::be(w.f, b->data + 1, 2)), w.f[b->data + 3], e.id == 0xA0);
    }
    return out;
}

TEST(VideoWebm, ClustersStartAtKeyFramesAndEvery30Seconds) {
    // 25 fps: a key at 0, non-keys at 13 and 14, a key at 50, then non-key samples past 30 s.
    const Made m = write(Container::WebM, 25, {sample(13, true), sample(1, false), sample(36, false), sample(800, true),
                                               sample(1, false), sample(1, false)});
    ASSERT_TRUE(m.out) << m.out.error().message();
    const Webm w = read_webm(m);
    const auto tracks = w.get(kTracks);
    ASSERT_TRUE(tracks);
    const auto entry = readback::child(w.f, *tracks, 0xAE);
    ASSERT_TRUE(entry);
    // The default frame duration is in nanoseconds: 1 s / 25 = 40 ms.
    EXPECT_EQ(readback::uint_of(w.f, *readback::child(w.f, *entry, 0x23E383)), 40000000u);
    const auto clusters = w.clusters();
    ASSERT_EQ(clusters.size(), 3u);
    std::vector<std::uint64_t> times;
    for (const auto& c : clusters) times.push_back(readback::uint_of(w.f, *readback::child(w.f, c, 0xE7)));
    // frame 850 is 34 s: more than 30 s after the cluster at 2 s, so a new cluster
    EXPECT_EQ(times, (std::vector<std::uint64_t>{0, 2000, 34000}));
    using B = std::tuple<std::int64_t, std::uint8_t, bool>;
    // Flag 0x80 marks a key frame in a SimpleBlock. Frames 13 and 14 start at 520 and 560 ms.
    EXPECT_EQ(blocks(w, clusters[0]), (std::vector<B>{{0, 0x80, false}, {520, 0, false}, {560, 0, false}}));
    EXPECT_EQ(blocks(w, clusters[1]), (std::vector<B>{{0, 0x80, false}}));
    // This cluster is opened by the 30 s rule, so its first block has no key flag. Frame 851
    // starts at 34040 ms, 40 ms into the cluster.
    EXPECT_EQ(blocks(w, clusters[2]), (std::vector<B>{{0, 0x00, false}, {40, 0x00, true}}));
    // the last one: its duration to the end and a reference back to the block before
    const auto group = readback::children(w.f, clusters[2]).back();
    EXPECT_EQ(readback::uint_of(w.f, *readback::child(w.f, group, 0x9B)), 40u);
    EXPECT_EQ(readback::int_of(w.f, *readback::child(w.f, group, 0xFB)), -40);
    const auto cues = w.get(kCues);
    ASSERT_TRUE(cues);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> points;
    for (const auto& p : readback::children(w.f, *cues)) {
        const auto pos = readback::child(w.f, p, 0xB7);
        points.emplace_back(readback::uint_of(w.f, *readback::child(w.f, p, 0xB3)), readback::uint_of(w.f, *readback::child(w.f, *pos, 0xF1)));
    }
    ASSERT_EQ(points.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(points[i].first, times[i]);
        // Cue positions count from the start of the Segment's data, not of the file, so the
        // difference is what a player would seek by.
        EXPECT_EQ(points[i].second, clusters[i].start - w.segment.data);
    }
}

TEST(VideoWebm, SingleSampleAndTheSeekHead) {
    const Made m = write(Container::WebM, 30, {sample(45, true)});
    ASSERT_TRUE(m.out) << m.out.error().message();
    const Webm w = read_webm(m);
    ASSERT_GE(w.top.size(), 2u);
    // the seek head and its filler fill the 96 bytes before Info
    EXPECT_EQ(w.top[0].id, 0x114D9B74u);
    EXPECT_EQ(w.top[1].id, 0xECu);
    EXPECT_EQ(w.top[1].end - w.segment.data, 96u);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> seeks;
    for (const auto& s : readback::children(w.f, w.top[0])) {
        const auto id = readback::child(w.f, s, 0x53AB);
        const auto pos = readback::child(w.f, s, 0x53AC);
        // Positions are padded to eight bytes, so the length of the seek head does not depend on
        // their values.
        EXPECT_EQ(pos->end - pos->data, 8u);
        seeks.emplace_back(readback::uint_of(w.f, *id), readback::uint_of(w.f, *pos));
    }
    ASSERT_EQ(seeks.size(), 3u);
    EXPECT_EQ(seeks[0], (std::pair<std::uint64_t, std::uint64_t>{0x1549A966, 96}));
    EXPECT_EQ(seeks[1].second, w.get(kTracks)->start - w.segment.data);
    EXPECT_EQ(seeks[2].second, w.get(kCues)->start - w.segment.data);
    const auto info = w.get(0x1549A966);
    ASSERT_TRUE(info);
    // 45 frames at 30 fps are 1500 ms; the only sample is also the last, so its block below
    // carries that duration too.
    EXPECT_EQ(readback::float_of(w.f, *readback::child(w.f, *info, 0x4489)), 1500.0);
    const auto clusters = w.clusters();
    ASSERT_EQ(clusters.size(), 1u);
    EXPECT_EQ(readback::uint_of(w.f, *readback::child(w.f, clusters[0], 0xE7)), 0u);
    const auto group = readback::child(w.f, clusters[0], 0xA0);
    ASSERT_TRUE(group);
    EXPECT_EQ(readback::uint_of(w.f, *readback::child(w.f, *group, 0x9B)), 1500u);
    // A block in a group has no key flag; a missing reference is what marks it as a key frame.
    EXPECT_FALSE(readback::child(w.f, *group, 0xFB));
    EXPECT_EQ(readback::children(w.f, *w.get(kCues)).size(), 1u);
}

TEST(VideoOutput, FileOutputReportsItsErrors) {
    auto missing = FileOutput::create("/nonexistent-folder/x.mp4");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind(), base::ErrorKind::Io);
    // Only the start of the message is compared, leaving the text after the colon open.
    EXPECT_TRUE(message(missing.error()).starts_with("encode error: video: cannot create the video file: ")) << message(missing.error());
}

}  // namespace
}  // namespace zorva::codecs::video
