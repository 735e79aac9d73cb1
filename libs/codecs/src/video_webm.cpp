// WebM (Matroska, AV1 mapping): clusters start at key frames or every 30 s, the last block is
// a BlockGroup with its duration, and the seek head, Duration and Segment size are patched in
// the space reserved for them at the end.
#include <bit>

#include "video_bytes.h"
#include "zorva/codecs/video/boxes.h"
#include "zorva/codecs/video/ebml.h"
#include "zorva/codecs/video/writer.h"

namespace zorva::codecs::video {

namespace {

using namespace detail;

constexpr std::uint32_t kEbml = 0x1A45DFA3, kSegment = 0x18538067, kVoid = 0xEC, kInfo = 0x1549A966, kTracks = 0x1654AE6B,
                        kCues = 0x1C53BB6B, kCluster = 0x1F43B675, kSeekHead = 0x114D9B74;
// The placeholder Void has a 94-byte body plus one byte each of ID and size, which fills exactly
// these 96 bytes, so finish() can overwrite it without moving Info.
constexpr std::size_t kSeekSpace = 96;  // reserved at the segment's start
constexpr std::uint64_t kClusterSpanMs = 30000;

Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }

std::expected<void, Error> write(Output& out, std::span<const std::uint8_t> bytes) { return out.write(bytes); }

// The body shared by both block forms: track, time relative to the cluster, flags, frame data. The
// caller keeps relative below 32768, since the cast to 16 bits would silently drop higher bits.
Bytes block_payload(std::span<const std::uint8_t> data, std::int64_t relative, std::uint8_t flags) {
    Bytes p{0x81};  // track 1
    put16(p, static_cast<std::uint16_t>(relative));
    p.push_back(flags);
    append(p, data);
    return p;
}

}  // namespace

// Writes everything up to Info and remembers the offsets that finish() patches, so the output must
// be able to seek. The segment_data_, segment_size_at_ and duration_at_ offsets are absolute
// output positions, while info_at_, tracks_at_ and the cue positions count from segment_data_, as
// Matroska requires.
std::expected<WebmWriter, Error> WebmWriter::create(std::unique_ptr<Output> out, std::uint32_t width, std::uint32_t height,
                                                    std::uint32_t fps) {
    if (fps < 1 || fps > 240 || width < 1 || width > 65535 || height < 1 || height > 65535) {
        return std::unexpected(bad("bad size or frame rate"));
    }
    WebmWriter w;
    w.out_ = std::move(out);
    w.width_ = width;
    w.height_ = height;
    w.fps_ = fps;
    const Bytes header = el(kEbml, cat({el_uint(0x4286, 1), el_uint(0x42F7, 1), el_uint(0x42F2, 4), el_uint(0x42F3, 8),
                                        el(0x4282, text("webm")), el_uint(0x4287, 4), el_uint(0x4285, 2)}));
    Bytes start = header;
    append(start, ebml_id(kSegment));
    // Nothing has been written yet, so position() plus start.size() is where the next appended
    // byte will land, even if the output did not begin at 0.
    w.segment_size_at_ = w.out_->position() + start.size();
    append(start, Bytes{0x01, 0, 0, 0, 0, 0, 0, 0});  // unknown yet: an 8-byte size of 0
    w.segment_data_ = w.out_->position() + start.size();
    append(start, el(kVoid, Bytes(kSeekSpace - 2, 0)));
    w.info_at_ = kSeekSpace;
    const Bytes scale = el_uint(0x2AD7B1, 1000000);  // times in milliseconds
    const Bytes info_body = cat({scale, el_float(0x4489, 0.0), el(0x4D80, text("Kelvara Zorva")), el(0x5741, text("Kelvara Zorva"))});
    const Bytes info = el(kInfo, info_body);
    // The Duration's value: after the Info header, TimecodeScale, and Duration's ID and size.
    w.duration_at_ = w.segment_data_ + kSeekSpace + (info.size() - info_body.size()) + scale.size() + 3;
    append(start, info);
    if (auto ok = write(*w.out_, start); !ok) return std::unexpected(ok.error());
    return w;
}

// Rounds down from the absolute frame number, so errors do not add up: at 30 fps frames 1, 2 and 3
// give 33, 66 and 100 ms.
std::uint64_t WebmWriter::ms(std::uint64_t frame) const { return saturating_mul(frame, 1000) / fps_; }

std::expected<void, Error> WebmWriter::write_tracks() {
    // What the encoder codes (BT.709 primaries, transfer and matrix, studio range), said in the
    // container too: players that read no colour from the stream otherwise guess it.
    const Bytes colour = el(0x55B0, cat({el_uint(0x55B1, 1), el_uint(0x55B9, 1), el_uint(0x55BA, 1), el_uint(0x55BB, 1)}));
    Bytes video = el(0xE0, cat({el_uint(0xB0, width_), el_uint(0xBA, height_), colour}));
    const Bytes entry = el(0xAE, cat({el_uint(0xD7, 1), el_uint(0x73C5, 1), el_uint(0x83, 1), el_uint(0x9C, 0),
                                      el(0x86, text("V_AV1")), el(0x63A2, *config_), el_uint(0x23E383, 1000000000u / fps_),
                                      video}));
    // Setting this position is also what tells add() not to write the tracks again.
    tracks_at_ = out_->position() - segment_data_;
    return write(*out_, el(kTracks, entry));
}

// Writes the collected blocks as one element, so its size is known beforehand; without an open
// cluster it does nothing. The cue is recorded after a successful write but holds the position
// where the cluster began.
std::expected<void, Error> WebmWriter::flush_cluster() {
    if (!cluster_) return {};
    const std::uint64_t at = out_->position() - segment_data_;
    const Bytes cluster = el(kCluster, cat({el_uint(0xE7, cluster_time_), *cluster_}));
    if (auto ok = write(*out_, cluster); !ok) return std::unexpected(ok.error());
    cues_.push_back({cluster_time_, at});
    cluster_.reset();
    return {};
}

std::expected<void, Error> WebmWriter::place(const Pending& s, bool last) {
    const std::uint64_t t = ms(s.start_frame);
    // A cluster begun at 0 ms still takes a block at 30000 ms, while one at 30033 ms opens the
    // next. This keeps relative times within the signed 16-bit field of a block, whose limit is
    // 32767.
    if (cluster_ && (s.key || t > cluster_time_ + kClusterSpanMs)) {
        if (auto ok = flush_cluster(); !ok) return ok;
    }
    if (!cluster_) {
        cluster_.emplace();
        cluster_time_ = t;
    }
    const std::uint64_t relative = t - cluster_time_;
    if (relative >= (1u << 15)) return std::unexpected(bad("block timestamp out of range"));
    const auto rel = static_cast<std::int64_t>(relative);
    if (!last) {
        append(*cluster_, el(0xA3, block_payload(s.data, rel, s.key ? 0x80 : 0x00)));
    } else {
        // At 30 fps a final one-frame sample starting at frame 2 runs from 66 to 100 ms, so its
        // duration is 34. The minimum of 1 avoids a zero duration.
        const std::uint64_t end = ms(total_frames_);
        Bytes group = el(0xA1, block_payload(s.data, rel, 0x00));
        append(group, el_uint(0x9B, std::max<std::uint64_t>(1, end > t ? end - t : 0)));
        // A block in a BlockGroup carries no key flag, unlike the SimpleBlock above. A reference
        // to an earlier block, given as a negative offset, is what marks it as dependent.
        if (!s.key) {
            const std::uint64_t back = std::max<std::uint64_t>(1, t - last_block_time_);
            el_int_into(group, 0xFB, -static_cast<std::int64_t>(std::min<std::uint64_t>(back, INT64_MAX)));
        }
        append(*cluster_, el(0xA0, group));
    }
    last_block_time_ = t;
    return {};
}

// Holds one sample back: it is written when its successor arrives or in finish(), because the last
// block takes another form. The configuration must be set before the first call, which writes the
// tracks from it.
std::expected<void, Error> WebmWriter::add(const Sample& sample) {
    if (sample.frames == 0) return std::unexpected(bad("a sample lasts at least one frame"));
    if (!tracks_at_) {
        if (!sample.key) return std::unexpected(bad("the first sample must be a key frame"));
        if (!config_) return std::unexpected(bad("no AV1 configuration"));
        if (auto ok = write_tracks(); !ok) return ok;
    }
    if (pending_) {
        if (auto ok = place(*pending_, false); !ok) return ok;
    }
    const std::uint64_t start = total_frames_;
    const std::uint64_t total = saturating_add(total_frames_, sample.frames);
    if (total > kMaxFrames) return std::unexpected(bad("video too long"));
    total_frames_ = total;
    pending_ = Pending{sample.data, sample.frames, sample.key, start};
    return {};
}

std::expected<std::unique_ptr<Output>, Error> WebmWriter::finish() && {
    if (!pending_) return std::unexpected(bad("no frames"));
    if (auto ok = place(*pending_, true); !ok) return std::unexpected(ok.error());
    if (auto ok = flush_cluster(); !ok) return std::unexpected(ok.error());
    const std::uint64_t cues_at = out_->position() - segment_data_;
    Bytes points;
    for (const Cue& c : cues_) {
        const Bytes where = el(0xB7, cat({el_uint(0xF7, 1), el_uint(0xF1, c.position)}));
        append(points, el(0xBB, cat({el_uint(0xB3, c.time_ms), where})));
    }
    if (auto ok = write(*out_, el(kCues, points)); !ok) return std::unexpected(ok.error());
    if (!tracks_at_) return std::unexpected(bad("no tracks"));

    Bytes seeks;
    for (const auto& [id, at] : {std::pair{kInfo, info_at_}, std::pair{kTracks, *tracks_at_}, std::pair{kCues, cues_at}}) {
        Bytes position;
        put64(position, at);  // full width, never shortened
        append(seeks, el(0x4DBB, cat({el(0x53AB, ebml_id(id)), el(0x53AC, position)})));
    }
    Bytes head = el(kSeekHead, seeks);
    // With one-byte sizes the three entries take 21 bytes each and the header 5, so 68 in total.
    // The Void after it then has a 26-byte body, and both together fill the 96 reserved bytes.
    if (head.size() > kSeekSpace - 2) return std::unexpected(bad("seek head too large"));
    append(head, el(kVoid, Bytes(kSeekSpace - 2 - head.size(), 0)));

    const std::uint64_t end = out_->position();
    Bytes duration;
    put64(duration, std::bit_cast<std::uint64_t>(static_cast<double>(ms(total_frames_))));
    Bytes size{0x01};
    // The leading 0x01 announces an eight-byte EBML size, so seven value bytes follow and the
    // patch covers the placeholder exactly.
    put_be(size, end - segment_data_, 7);
    for (const auto& [at, bytes] : {std::pair{segment_data_, &head}, std::pair{duration_at_, &duration},
                                    std::pair{segment_size_at_, &size}}) {
        if (auto ok = out_->seek(at); !ok) return std::unexpected(ok.error());
        if (auto ok = write(*out_, *bytes); !ok) return std::unexpected(ok.error());
    }
    // The patches left the position inside the header; the caller gets the output back positioned
    // after its last byte.
    if (auto ok = out_->seek(end); !ok) return std::unexpected(ok.error());
    if (auto ok = out_->flush(); !ok) return std::unexpected(ok.error());
    return std::move(out_);
}

}  // namespace zorva::codecs::video
