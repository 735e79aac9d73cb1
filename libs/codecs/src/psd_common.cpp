/*
 * Supplies what the PSD reader and writer share: a big-endian cursor, the image-resource code for
 * both directions, the PackBits row decoder and a guarded buffer allocator. The cursor's
 * fixed-width reads go through take, which checks the bounds, so a short input comes back as an
 * error value instead of an out-of-range access. The resource ids that resources picks out match
 * those the writer emits for ICC, Exif and XMP, so the two must change together.
 */
#include <limits>
#include <new>
#include <stdexcept>

#include "utf8_lossy.h"
#include "zorva/base/memory_allowance.h"
#include "zorva/codecs/psd.h"
#include "zorva/meta/photoshop.h"

namespace zorva::codecs::psd {

namespace {

// The caller guarantees that at + 4 bytes exist; u32 and u64 do so by taking 4 or 8 bytes first.
std::uint32_t be32(std::span<const std::uint8_t> b, std::size_t at) {
    return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 | std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}

}  // namespace

Error err(std::string text) { return Error::malformed(Format::Psd, std::move(text)); }

std::expected<std::span<const std::uint8_t>, Error> Rd::take(std::uint64_t n) {
    // The comparison is made in 64 bits before n is narrowed to size_t, so a huge length field
    // cannot wrap into a small one. A failed take leaves pos_ where it was.
    if (n > left()) return std::unexpected(err("truncated"));
    const auto out = bytes_.subspan(pos_, static_cast<std::size_t>(n));
    pos_ += static_cast<std::size_t>(n);
    return out;
}

std::expected<std::uint16_t, Error> Rd::u16() {
    auto b = take(2);
    if (!b) return std::unexpected(b.error());
    return static_cast<std::uint16_t>((*b)[0] << 8 | (*b)[1]);
}

std::expected<std::uint32_t, Error> Rd::u32() {
    auto b = take(4);
    if (!b) return std::unexpected(b.error());
    return be32(*b, 0);
}

std::expected<std::uint64_t, Error> Rd::u64() {
    auto b = take(8);
    if (!b) return std::unexpected(b.error());
    return std::uint64_t{be32(*b, 0)} << 32 | be32(*b, 4);
}

// When an id occurs twice the later block wins, because emplace replaces the earlier value.
Resources resources(std::span<const std::uint8_t> s) {
    Resources r;
    for (const auto& [id, data] : meta::photoshop::resources(s)) {
        switch (id) {
            case 1039:
                r.icc.emplace(data.begin(), data.end());
                break;
            case 1058: {
                static constexpr std::uint8_t EXIF[] = {'E', 'x', 'i', 'f', 0, 0};
                // The Exif block may or may not carry the six-byte marker; stripping it here gives
                // later code the bare TIFF data in both cases.
                const bool prefixed = data.size() >= 6 && std::equal(data.begin(), data.begin() + 6, EXIF);
                const auto tiff = prefixed ? data.subspan(6) : data;
                r.exif.emplace(tiff.begin(), tiff.end());
                break;
            }
            case 1060: {
                const std::string text = detail::packet_text(data);
                r.xmp.emplace(text.begin(), text.end());
                break;
            }
            default:
                break;
        }
    }
    return r;
}

// The size field holds the unpadded length: 5 data bytes are written as size 5, then 5 bytes and
// one zero to keep blocks even. The two zeros after the id are an empty name. A size beyond 32
// bits would be cut off here, so encode rejects such a total afterwards.
void resource_section(std::vector<std::uint8_t>& out, std::uint16_t id, std::span<const std::uint8_t> data) {
    const std::uint64_t size = data.size();
    const std::uint8_t head[] = {'8', 'B', 'I', 'M', static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id),
                                 0, 0,
                                 static_cast<std::uint8_t>(size >> 24), static_cast<std::uint8_t>(size >> 16),
                                 static_cast<std::uint8_t>(size >> 8), static_cast<std::uint8_t>(size)};
    out.insert(out.end(), std::begin(head), std::end(head));
    out.insert(out.end(), data.begin(), data.end());
    if (size & 1) out.push_back(0);
}

// Stops when either side is used up. A row whose packed data ends early is no error: its remaining
// bytes keep the value they had, zero when the buffer came from zeroed.
std::expected<void, Error> unpackbits(std::span<const std::uint8_t> packed, std::span<std::uint8_t> row) {
    std::size_t in = 0, out = 0;
    const auto overrun = [] { return std::unexpected(err("RLE row overruns its width")); };
    while (out < row.size() && in < packed.size()) {
        const auto n = static_cast<std::int8_t>(packed[in++]);
        if (n >= 0) {
            // A header of 2 means 3 literal bytes; the count is clipped to what is left of the
            // input.
            const std::size_t len = std::min<std::size_t>(std::size_t(n) + 1, packed.size() - in);
            if (len > row.size() - out) return overrun();
            std::copy_n(packed.begin() + static_cast<std::ptrdiff_t>(in), len, row.begin() + static_cast<std::ptrdiff_t>(out));
            in += len;
            out += len;
        } else if (n != -128) {
            if (in >= packed.size()) break;
            // A header of -3 repeats the next byte 1 + 3 = 4 times; -128 is a no-op and falls
            // through.
            const std::size_t len = static_cast<std::size_t>(1 - n);
            if (len > row.size() - out) return overrun();
            std::fill_n(row.begin() + static_cast<std::ptrdiff_t>(out), len, packed[in++]);
            out += len;
        }
    }
    return {};
}

// Dividing the limit by sizeof(T) tests for overflow without multiplying. The width and height
// serve the error alone.
template <class T>
std::expected<std::vector<T>, Error> zeroed(std::size_t count, std::uint64_t width, std::uint64_t height) {
    // Beyond physical memory a request cannot be had, and on an overcommitting system trying
    // could get the process killed instead of failing.
    if (count > std::numeric_limits<std::size_t>::max() / sizeof(T) || count * sizeof(T) > base::physical_memory()) {
        return std::unexpected(Error::too_large(width, height));
    }
    try {
        return std::vector<T>(count);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    return std::unexpected(Error::too_large(width, height));
}

template std::expected<std::vector<std::uint8_t>, Error> zeroed(std::size_t, std::uint64_t, std::uint64_t);
template std::expected<std::vector<std::uint16_t>, Error> zeroed(std::size_t, std::uint64_t, std::uint64_t);
template std::expected<std::vector<float>, Error> zeroed(std::size_t, std::uint64_t, std::uint64_t);

}  // namespace zorva::codecs::psd
