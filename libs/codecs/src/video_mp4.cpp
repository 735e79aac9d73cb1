// MP4 (ISO base media, AV1 binding): one open "mdat" with a 64-bit size, a single chunk,
// and the "moov" index written after the data.
#include <string>

#include "video_bytes.h"
#include "zorva/codecs/video/boxes.h"
#include "zorva/codecs/video/writer.h"

namespace zorva::codecs::video {

namespace {

using namespace detail;

// The media time scale is fps times this, so at 30 fps a second has 15360 ticks and a frame lasts
// exactly 512.
constexpr std::uint64_t kTicksPerFrame = 512;

// Box building that keeps the first failure and goes on with empty boxes.
struct Boxes {
    std::optional<Error> error;
    Bytes box(std::string_view type, std::span<const std::uint8_t> payload) { return keep(mp4_box(type, payload)); }
    Bytes full(std::string_view type, std::uint32_t flags, std::span<const std::uint8_t> payload) {
        return keep(full_box(type, 0, flags, payload));
    }
    // A failed box becomes an empty one, so callers can nest calls freely but must look at error
    // before using the result, as moov does at its end.
    Bytes keep(std::expected<Bytes, Error> b) {
        if (b) return std::move(*b);
        if (!error) error = b.error();
        return {};
    }
};

Bytes ftyp() {
    Bytes p;
    put_text(p, "isom");
    put32(p, 512);
    for (const char* brand : {"isom", "iso6", "av01", "mp41"}) put_text(p, brand);
    // Dereferenced unchecked: the payload is 24 bytes, far below the size at which mp4_box fails.
    return *mp4_box("ftyp", p);
}

Bytes movie_header(std::uint64_t ms) {
    Bytes mvhd;
    put32(mvhd, 0);
    put32(mvhd, 0);
    // 1000 units per second, which is why the duration that follows is in milliseconds.
    put32(mvhd, 1000);
    put32(mvhd, ms);
    put32(mvhd, 0x00010000);
    put16(mvhd, 0x0100);
    put_zeros(mvhd, 10);
    append(mvhd, matrix());
    put_zeros(mvhd, 24);
    // The next free track id; the only track is number 1.
    put32(mvhd, 2);
    return mvhd;
}

Bytes track_header(std::uint64_t ms, std::uint16_t width, std::uint16_t height) {
    Bytes tkhd;
    put32(tkhd, 0);
    put32(tkhd, 0);
    put32(tkhd, 1);
    put32(tkhd, 0);
    // In the movie's time scale, milliseconds, not in the media ticks of media_header.
    put32(tkhd, ms);
    put_zeros(tkhd, 8);
    put_zeros(tkhd, 8);  // layer, alternate group, volume, reserved
    append(tkhd, matrix());
    // 16.16 fixed point: 640 is written as 0x02800000. Widening first keeps large sizes from
    // overflowing int in the shift.
    put32(tkhd, std::uint64_t{width} << 16);
    put32(tkhd, std::uint64_t{height} << 16);
    return tkhd;
}

Bytes media_header(std::uint32_t fps, std::uint64_t total) {
    Bytes mdhd;
    put32(mdhd, 0);
    put32(mdhd, 0);
    put32(mdhd, std::uint64_t{fps} * kTicksPerFrame);
    // Needs total below 2^23, which moov checks: times 512 it then stays below 2^32.
    put32(mdhd, total * kTicksPerFrame);
    put16(mdhd, 0x55C4);  // "und"
    put16(mdhd, 0);
    return mdhd;
}

Bytes handler() {
    Bytes hdlr;
    put32(hdlr, 0);
    put_text(hdlr, "vide");
    put_zeros(hdlr, 12);
    put_text(hdlr, "Kelvara Zorva video");
    hdlr.push_back(0);
    return hdlr;
}

// The sample description: one AV1 entry of the picture's size and configuration.
Bytes sample_description(Boxes& b, std::uint16_t width, std::uint16_t height, std::span<const std::uint8_t> config) {
    Bytes av01;
    put_zeros(av01, 6);
    // Refers to the first entry of the data reference box, the one moov writes.
    put16(av01, 1);
    put_zeros(av01, 16);
    put16(av01, width);
    put16(av01, height);
    // 72 dpi in 16.16 fixed point, horizontally and then vertically.
    put32(av01, 0x00480000);
    put32(av01, 0x00480000);
    put32(av01, 0);
    put16(av01, 1);
    // A fixed 32-byte field: the length 10, the ten characters, then zero padding.
    Bytes name{10};
    put_text(name, "AOM Coding");
    name.resize(32, 0);
    append(av01, name);
    put16(av01, 0x0018);
    put16(av01, 0xFFFF);
    append(av01, b.box("av1C", config));
    Bytes colr;
    put_text(colr, "nclx");
    // Primaries, transfer and matrix are all code 1, BT.709, matching the colour description the
    // encoder sets.
    put16(colr, 1);
    put16(colr, 1);
    put16(colr, 1);
    colr.push_back(0);  // limited range
    append(av01, b.box("colr", colr));
    Bytes pasp;
    put32(pasp, 1);
    put32(pasp, 1);
    append(av01, b.box("pasp", pasp));
    Bytes stsd;
    put32(stsd, 1);
    append(stsd, b.box("av01", av01));
    return stsd;
}

// The samples' durations as runs of equal ones.
std::expected<Bytes, Error> time_to_sample(const std::vector<std::uint64_t>& durations) {
    Bytes runs;
    std::uint64_t run_count = 0;
    // Durations 1, 1, 3 become the runs (2, 512) and (1, 1536). The inner loop always takes at
    // least the sample at i, so the outer one advances.
    for (std::size_t i = 0; i < durations.size();) {
        std::size_t j = i;
        while (j < durations.size() && durations[j] == durations[i]) ++j;
        // Keeps the tick count below within 32 bits.
        if (durations[i] >= (std::uint64_t{1} << 23)) return std::unexpected(bad("video too long"));
        if (++run_count > 0xFFFFFFFFull) return std::unexpected(bad("too many samples"));
        put32(runs, j - i);
        put32(runs, durations[i] * kTicksPerFrame);
        i = j;
    }
    Bytes stts;
    put32(stts, run_count);
    append(stts, runs);
    return stts;
}

// After the description and the durations: the key samples (when not all are), the one
// chunk, the sizes and the chunk's offset, `chunk`.
void sample_places(Boxes& b, Bytes& stbl, const std::vector<std::uint32_t>& sizes, const std::vector<std::uint32_t>& keys,
                   std::uint64_t chunk) {
    // Without this table readers take every sample as a key sample, so it is needed only when some
    // are not.
    if (keys.size() < sizes.size()) {
        Bytes stss;
        put32(stss, keys.size());
        for (const std::uint32_t k : keys) put32(stss, k);
        append(stbl, b.full("stss", 0, stss));
    }
    Bytes stsc;
    // One entry: from chunk 1 on, each chunk holds all the samples and uses description 1.
    put32(stsc, 1);
    put32(stsc, 1);
    put32(stsc, sizes.size());
    put32(stsc, 1);
    append(stbl, b.full("stsc", 0, stsc));
    Bytes stsz;
    // A common size of 0 means that sizes differ and a table of them follows.
    put32(stsz, 0);
    put32(stsz, sizes.size());
    for (const std::uint32_t s : sizes) put32(stsz, s);
    append(stbl, b.full("stsz", 0, stsz));
    Bytes offsets;
    put32(offsets, 1);
    // The chunk's start decides between 32-bit and 64-bit offsets; the amount of data after it
    // does not matter.
    if (chunk < (std::uint64_t{1} << 32)) {
        put32(offsets, chunk);
        append(stbl, b.full("stco", 0, offsets));
    } else {
        put64(offsets, chunk);
        append(stbl, b.full("co64", 0, offsets));
    }
}

}  // namespace

std::expected<Mp4Writer, Error> Mp4Writer::create(std::unique_ptr<Output> out, std::uint32_t width, std::uint32_t height,
                                                  std::uint32_t fps) {
    // Both sides must fit the 16-bit fields of the sample entry, so the casts below lose nothing.
    if (width > 65535) return std::unexpected(bad("too wide"));
    if (height > 65535) return std::unexpected(bad("too tall"));
    if (fps < 1 || fps > 240 || width == 0 || height == 0) return std::unexpected(bad("bad size or frame rate"));
    Mp4Writer w;
    w.out_ = std::move(out);
    w.width_ = static_cast<std::uint16_t>(width);
    w.height_ = static_cast<std::uint16_t>(height);
    w.fps_ = fps;
    if (auto ok = w.out_->write(ftyp()); !ok) return std::unexpected(ok.error());
    // Taken before the header is written, because finish returns here to fill in the size.
    w.mdat_at_ = w.out_->position();
    Bytes mdat;
    put32(mdat, 1);  // the 64-bit size that follows, settled at the end
    put_text(mdat, "mdat");
    put64(mdat, 0);
    if (auto ok = w.out_->write(mdat); !ok) return std::unexpected(ok.error());
    return w;
}

std::expected<void, Error> Mp4Writer::add(const Sample& sample) {
    if (sample.data.size() >= (std::uint64_t{1} << 32)) return std::unexpected(bad("sample too large"));
    if (sample.frames == 0) return std::unexpected(bad("a sample lasts at least one frame"));
    // Decoding can start only at a key frame.
    if (sizes_.empty() && !sample.key) return std::unexpected(bad("the first sample must be a key frame"));
    // The bytes go out first, so a failed write leaves no entry in the sample tables.
    if (auto ok = out_->write(sample.data); !ok) return std::unexpected(ok.error());
    data_bytes_ = saturating_add(data_bytes_, sample.data.size());
    sizes_.push_back(static_cast<std::uint32_t>(sample.data.size()));
    durations_.push_back(sample.frames);
    if (sample.key) {
        if (sizes_.size() >= (std::uint64_t{1} << 32)) return std::unexpected(bad("too many samples"));
        // Runs after sizes_ has grown, so this is the sample's number counted from 1, as the key
        // table wants it.
        keys_.push_back(static_cast<std::uint32_t>(sizes_.size()));
    }
    return {};
}

std::expected<std::vector<std::uint8_t>, Error> Mp4Writer::moov(std::uint64_t total) const {
    if (sizes_.size() > 0xFFFFFFFFull) return std::unexpected(bad("too many samples"));
    if (fps_ >= (1u << 23)) return std::unexpected(bad("bad frame rate"));
    // Rounded down: 100 frames at 60 fps give 1666 ms.
    const std::uint64_t ms = total * 1000 / fps_;
    if (total >= (std::uint64_t{1} << 23) || ms >= (std::uint64_t{1} << 32)) return std::unexpected(bad("video too long"));
    Boxes b;
    const Bytes mvhd = movie_header(ms);
    const Bytes tkhd = track_header(ms, width_, height_);
    const Bytes mdhd = media_header(fps_, total);
    const Bytes hdlr = handler();
    const Bytes vmhd(8, 0);
    Bytes dref;
    put32(dref, 1);
    append(dref, b.full("url ", 1, {}));  // the media is in this file
    // config_ must be set by now; finish checks it before calling.
    const Bytes stsd = sample_description(b, width_, height_, *config_);
    const auto stts = time_to_sample(durations_);
    if (!stts) return std::unexpected(stts.error());
    Bytes stbl = cat({b.full("stsd", 0, stsd), b.full("stts", 0, *stts)});
    // The samples start after the 16-byte header: 4 for the size marker, 4 for the type, 8 for the
    // long size.
    sample_places(b, stbl, sizes_, keys_, mdat_at_ + 16);

    const Bytes minf = cat({b.full("vmhd", 1, vmhd), b.box("dinf", b.full("dref", 0, dref)), b.box("stbl", stbl)});
    const Bytes mdia = cat({b.full("mdhd", 0, mdhd), b.full("hdlr", 0, hdlr), b.box("minf", minf)});
    // Flags 3 mark the track as enabled and used in the movie.
    const Bytes trak = cat({b.full("tkhd", 3, tkhd), b.box("mdia", mdia)});
    Bytes moov = b.box("moov", cat({b.full("mvhd", 0, mvhd), b.box("trak", trak)}));
    // This single check covers every box built through b, so a failure anywhere inside discards
    // the whole index.
    if (b.error) return std::unexpected(*b.error);
    return moov;
}

// Consumes the writer and hands the output back to the caller. Samples and configuration must both
// be present before anything is patched.
std::expected<std::unique_ptr<Output>, Error> Mp4Writer::finish() && {
    if (sizes_.empty()) return std::unexpected(bad("no frames"));
    if (!config_) return std::unexpected(bad("no AV1 configuration"));
    std::uint64_t total = 0;
    for (const std::uint64_t d : durations_) total = saturating_add(total, d);
    if (total > kMaxFrames) return std::unexpected(bad("video too long"));
    const std::uint64_t end = out_->position();
    Bytes size;
    // The size includes the header: with mdat at 32 and 1000 bytes of samples, end is 1048 and the
    // size 1016.
    put64(size, end - mdat_at_);
    // Skips the size marker and the type to reach the 64-bit field.
    if (auto ok = out_->seek(mdat_at_ + 8); !ok) return std::unexpected(ok.error());
    if (auto ok = out_->write(size); !ok) return std::unexpected(ok.error());
    // Back to the end, or the index would overwrite the samples.
    if (auto ok = out_->seek(end); !ok) return std::unexpected(ok.error());
    auto index = moov(total);
    if (!index) return std::unexpected(index.error());
    if (auto ok = out_->write(*index); !ok) return std::unexpected(ok.error());
    if (auto ok = out_->flush(); !ok) return std::unexpected(ok.error());
    return std::move(out_);
}

}  // namespace zorva::codecs::video
