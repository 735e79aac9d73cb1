/*
 * Opens a TIFF held in memory through libtiff and decodes its first image into one buffer. The
 * client procedures serve libtiff from a state object that holds the caller's bytes, the read
 * position and the first error text. Reading checks the caller's row layout against libtiff's own
 * scanline size, then decodes strips straight into place or copies tiles in through a scratch
 * buffer. The caller's bytes are borrowed and must stay alive as long as the reader.
 */
#include "tiff_reader.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <tiffio.h>

#include "tiff_memory.h"
#include "zorva/codecs/convert.h"
#include "zorva/codecs/tiff_codec.h"

namespace zorva::codecs::tiff_codec {

// libtiff keeps a raw pointer to this object, so it lives on the heap, where its address stays the
// same when the Reader moves.
struct Reader::State {
    std::span<const std::uint8_t> bytes;
    std::uint64_t pos = 0;
    std::string error;  // the first error libtiff reported
};

namespace {

using State = Reader::State;

// The handle is the State pointer that open() passes to libtiff.
State& state(thandle_t h) { return *static_cast<State*>(h); }

tmsize_t read_proc(thandle_t h, void* buf, tmsize_t size) { return read_at(state(h).bytes, state(h).pos, buf, size); }

// Opened for reading only, so a write reports failure.
tmsize_t write_proc(thandle_t, void*, tmsize_t) { return -1; }

toff_t seek_proc(thandle_t h, toff_t off, int whence) { return seek_within(state(h).pos, state(h).bytes.size(), off, whence); }

// Nothing to release, since the bytes belong to the caller; the same holds for unmapping.
int close_proc(thandle_t) { return 0; }
toff_t size_proc(thandle_t h) { return state(h).bytes.size(); }

int map_proc(thandle_t h, void** base, toff_t* size) {
    // libtiff reads mapped data and never writes to it in read mode.
    *base = const_cast<std::uint8_t*>(state(h).bytes.data());
    *size = state(h).bytes.size();
    // Nonzero tells libtiff the mapping worked, so it can use the bytes directly instead of going
    // through the read procedure.
    return 1;
}

void unmap_proc(thandle_t, void*, toff_t) {}

int on_error(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
    return keep_first_error(static_cast<State*>(user)->error, module, fmt, ap);
}

// Copies `n` bits from bit `from` of `src` to bit `to` of `dst`, most significant bit first.
void copy_bits(const std::uint8_t* src, std::uint64_t from, std::uint8_t* dst, std::uint64_t to, std::uint64_t n) {
    // When both ends start on a byte, whole bytes are copied at once and the loop below does the
    // rest. For 12 bits that is one byte by memcpy and 4 single bits.
    if (from % 8 == 0 && to % 8 == 0) {
        std::memcpy(dst + to / 8, src + from / 8, n / 8);
        from += n / 8 * 8;
        to += n / 8 * 8;
        n %= 8;
    }
    for (std::uint64_t i = 0; i < n; ++i) {
        const std::uint64_t a = from + i, b = to + i;
        const int bit = (src[a / 8] >> (7 - a % 8)) & 1;
        const auto mask = static_cast<std::uint8_t>(1u << (7 - b % 8));
        // Changes one bit and keeps its neighbours, which may belong to a tile copied earlier into
        // the same byte.
        dst[b / 8] = static_cast<std::uint8_t>(bit ? dst[b / 8] | mask : dst[b / 8] & ~mask);
    }
}

}  // namespace

std::expected<Reader, std::string> Reader::open(std::span<const std::uint8_t> bytes, std::uint64_t max_alloc) {
    Reader r;
    r.state_ = std::make_unique<State>();
    r.state_->bytes = bytes;
    TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
    if (!opts) return std::unexpected("cannot allocate TIFF open options");
    // The option takes a signed size, so a larger limit is clamped instead of turning negative.
    TIFFOpenOptionsSetMaxSingleMemAlloc(opts, static_cast<tmsize_t>(std::min<std::uint64_t>(max_alloc, INT64_MAX)));
    TIFFOpenOptionsSetErrorHandlerExtR(opts, on_error, r.state_.get());
    TIFFOpenOptionsSetWarningHandlerExtR(opts, ignore_warning, r.state_.get());
    r.tif_ = TIFFClientOpenExt("memory", "r", r.state_.get(), read_proc, write_proc, seek_proc, close_proc, size_proc,
                               map_proc, unmap_proc, opts);
    // Freed before the result is tested, so the failure path does not leak it.
    TIFFOpenOptionsFree(opts);
    if (!r.tif_) return std::unexpected(r.failure("cannot open the TIFF file"));
    return r;
}

// The source's handle is cleared so that only one of the two destructors closes it.
Reader::Reader(Reader&& o) noexcept : state_(std::move(o.state_)), tif_(o.tif_) { o.tif_ = nullptr; }

Reader::~Reader() {
    // The state is a member and is destroyed only after this body, so libtiff can still call the
    // procedures while closing.
    if (tif_) TIFFClose(tif_);
}

// Prefers libtiff's first message and uses `what` only when there is none. The message is never
// cleared, so an early error also explains a later failure.
std::string Reader::failure(const char* what) const {
    return state_ && !state_->error.empty() ? state_->error : std::string(what);
}

std::expected<std::vector<std::uint8_t>, Error> Reader::read_image(const RowLayout& l, std::uint64_t max_result,
                                                                   std::uint64_t max_alloc) {
    // Planar data has one plane per sample and one sample per pixel in each; otherwise a single
    // plane holds them all.
    const std::uint64_t planes = l.planar ? l.samples : 1;
    const std::uint64_t row_bits = std::uint64_t{l.width} * (l.planar ? 1 : l.samples) * l.bits;
    // Rows are padded to whole bytes: 10 pixels of three 1-bit samples take 30 bits, so 4 bytes,
    // while a planar row of 10 bits takes 2.
    const std::uint64_t row_bytes = (row_bits + 7) / 8;
    const std::uint64_t plane_bytes = row_bytes * l.height;
    // Dividing back shows whether the product wrapped. The second test divides the limit, so the
    // total for all planes cannot wrap either. The height must not be 0, as it is a divisor.
    if (plane_bytes / l.height != row_bytes || plane_bytes > max_result / planes) {
        return std::unexpected(err("the decoded image would exceed the limit of " + std::to_string(max_result) + " bytes"));
    }
    // The offsets below rest on the caller's layout, so it must agree with what libtiff will write
    // per row.
    if (static_cast<std::uint64_t>(TIFFScanlineSize64(tif_)) != row_bytes) {
        return std::unexpected(err(failure("unexpected scanline size")));
    }
    auto out = convert::zeroed_bytes(Format::Tiff, plane_bytes * planes);
    if (!out) return out;
    std::uint8_t* base = out->data();

    if (TIFFIsTiled(tif_)) {
        std::uint32_t tw = 0, th = 0;
        TIFFGetField(tif_, TIFFTAG_TILEWIDTH, &tw);
        TIFFGetField(tif_, TIFFTAG_TILELENGTH, &th);
        const std::uint64_t tile_bytes = TIFFTileSize64(tif_);
        const std::uint64_t tile_row_bits = std::uint64_t{tw} * (l.planar ? 1 : l.samples) * l.bits;
        const std::uint64_t tile_row = (tile_row_bits + 7) / 8;
        // The rows copied out of a tile must all lie inside its buffer, and a zero tile width or
        // length would keep the loops from advancing.
        if (tw == 0 || th == 0 || tile_bytes == 0 || tile_row * th > tile_bytes) {
            return std::unexpected(err(failure("bad tile size")));
        }
        // This buffer is allocated here, not by libtiff, so the cap set in open() does not cover
        // it.
        if (tile_bytes > max_alloc) {
            return std::unexpected(err("a tile of " + std::to_string(tile_bytes) + " bytes exceeds the limit of " +
                                       std::to_string(max_alloc) + " bytes"));
        }
        auto tile = convert::zeroed_bytes(Format::Tiff, tile_bytes);
        if (!tile) return std::unexpected(tile.error());
        const std::uint64_t px_bits = (l.planar ? 1 : l.samples) * std::uint64_t{l.bits};
        for (std::uint32_t p = 0; p < planes; ++p) {
            for (std::uint32_t y = 0; y < l.height; y += th) {
                for (std::uint32_t x = 0; x < l.width; x += tw) {
                    const ttile_t t = TIFFComputeTile(tif_, x, y, 0, static_cast<std::uint16_t>(p));
                    if (TIFFReadEncodedTile(tif_, t, tile->data(), static_cast<tmsize_t>(tile_bytes)) < 0) {
                        return std::unexpected(err(failure("cannot read a tile")));
                    }
                    // Tiles at the right and bottom edges reach past the image and are cut. With a
                    // width of 100 and tiles of 64, the second tile supplies 36 columns.
                    const std::uint32_t rows = std::min(th, l.height - y), cols = std::min(tw, l.width - x);
                    for (std::uint32_t r = 0; r < rows; ++r) {
                        std::uint8_t* dst = base + p * plane_bytes + (std::uint64_t{y} + r) * row_bytes;
                        copy_bits(tile->data() + r * tile_row, 0, dst, x * px_bits, cols * px_bits);
                    }
                }
            }
        }
        return out;
    }

    std::uint32_t rps = l.height;
    TIFFGetFieldDefaulted(tif_, TIFFTAG_ROWSPERSTRIP, &rps);
    // libtiff's default for an absent tag is a huge number meaning one strip; clamping turns it
    // into the image height.
    rps = std::clamp<std::uint32_t>(rps, 1, l.height);
    // Rounds up: 100 rows in strips of 30 make 4 strips, the last starting at row 90 with 10 rows.
    const std::uint64_t strips = (std::uint64_t{l.height} + rps - 1) / rps;
    if (TIFFNumberOfStrips(tif_) < strips * planes) return std::unexpected(err(failure("too few strips")));
    for (std::uint64_t p = 0; p < planes; ++p) {
        for (std::uint64_t i = 0; i < strips; ++i) {
            const std::uint64_t y = i * rps;
            const std::uint64_t rows = std::min<std::uint64_t>(rps, l.height - y);
            std::uint8_t* dst = base + p * plane_bytes + y * row_bytes;
            // Strips are numbered plane after plane: with 4 strips per plane, strip 5 is the
            // second one of the second plane.
            const auto strip = static_cast<tstrip_t>(p * strips + i);
            // Strip rows have the same layout as the output, so no scratch buffer is needed. The
            // size passed keeps a short last strip from writing beyond its rows.
            if (TIFFReadEncodedStrip(tif_, strip, dst, static_cast<tmsize_t>(rows * row_bytes)) < 0) {
                return std::unexpected(err(failure("cannot read a strip")));
            }
        }
    }
    return out;
}

}  // namespace zorva::codecs::tiff_codec
