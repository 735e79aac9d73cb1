// JPEG marker walks for the preview finder: the frame header, usability, trimming, and the
// byte scan of files without a structure to follow.
#include <algorithm>

#include "bytes_at.h"
#include "preview_detail.h"

namespace zorva::raw::preview {
namespace detail {

std::optional<std::uint64_t> frame_header_at(Bytes b) {
    if (b.size() < 4 || b[0] != 0xFF || b[1] != 0xD8) return std::nullopt;
    std::uint64_t pos = 2;
    // Four bytes are the marker and its length, so both reads below stay in range. Nothing beyond
    // them is promised to callers: jpeg_frame checks the frame's fields itself.
    while (pos + 4 <= b.size()) {
        if (b[pos] != 0xFF) return std::nullopt;
        const std::uint8_t m = b[pos + 1];
        if (m == 0xFF) {
            // A run of FF is padding: stepping one byte lets the last FF pair with the marker
            // code.
            ++pos;
            continue;
        }
        if (m == 0xC0 || m == 0xC1 || m == 0xC2) return pos;
        switch (m) {
            case 0xC3: case 0xC5: case 0xC6: case 0xC7: case 0xCB: case 0xCD: case 0xCE: case 0xCF:
            case 0xD9: case 0xDA: return std::nullopt;
            default: break;
        }
        // The length counts its own two bytes but not the marker: a segment at 2 with length 16
        // puts the next marker at 20.
        pos += 2 + *bytes_at::be16(b, pos + 2);
    }
    return std::nullopt;
}

bool is_jpeg_xl(Bytes b) {
    static constexpr std::uint8_t container[] = {0, 0, 0, 0x0C, 0x4A, 0x58, 0x4C, 0x20, 0x0D, 0x0A, 0x87, 0x0A};
    if (b.size() >= 2 && b[0] == 0xFF && b[1] == 0x0A) return true;
    return b.size() >= 12 && std::equal(std::begin(container), std::end(container), b.begin());
}

bool usable(Bytes b) { return frame_header_at(b).has_value() || is_jpeg_xl(b); }

std::vector<std::uint8_t> trimmed(Bytes jpeg) {
    std::size_t end = jpeg.size();
    // i is one past the pair under test, so an FF D9 at 96 and 97 keeps 98 bytes. Inputs shorter
    // than 2 bytes skip the loop.
    for (std::size_t i = jpeg.size(); i >= 2; --i)
        if (jpeg[i - 2] == 0xFF && jpeg[i - 1] == 0xD9) {
            end = i;
            break;
        }
    return {jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(end)};
}

namespace {

constexpr unsigned MAX_MARKERS = 4095;

// i is the position of the D8 and must lie inside b. The byte before it is not tested, so a JPEG
// whose first FF is damaged is still found; scan_for_jpeg writes that FF back.
bool starts_jpeg(Bytes b, std::size_t i) {
    if (b[i] != 0xD8 || b.size() - i < 3 || b[i + 1] != 0xFF) return false;
    const std::uint8_t m = b[i + 2];
    return (m >= 0xC0 && m <= 0xC4) || m == 0xDB || m == 0xFE || (m >= 0xE0 && m <= 0xEF);
}

struct Walk {
    std::size_t stop = 0;  // where the walk ended
    bool complete = false;  // frame header seen and EOI reached
    std::uint8_t components = 0;
};

// Walks the markers from `p` (the FF after D8).
Walk walk(Bytes b, std::size_t p) {
    const std::size_t n = b.size();
    bool frame = false;
    std::uint8_t components = 0;
    unsigned markers = 0;
    const auto fail = [&](std::size_t at) { return Walk{std::min(at, n), false, 0}; };
    while (true) {
        if (p >= n || b[p] != 0xFF) return fail(p);
        while (p < n && b[p] == 0xFF) ++p;
        if (p >= n) return fail(p);
        const std::uint8_t m = b[p++];
        if (++markers > MAX_MARKERS) return fail(p);
        // These markers have no length field: reading one would take the following bytes for a
        // size.
        if (m == 0x01 || (m >= 0xD0 && m <= 0xD8)) continue;
        if (m == 0xD9) return frame ? Walk{p, true, components} : fail(p);
        const auto len = bytes_at::be16(b, p);
        if (!len || *len < 2 || !bytes_at::fits(b, p, *len)) return fail(n);
        switch (m) {
            case 0xC0: case 0xC1: case 0xC2: {
                // Length 8 is the least that covers the read of b[p + 7], the component count.
                if (frame || *len < 8) return fail(p);
                const std::uint16_t h = *bytes_at::be16(b, p + 3), w = *bytes_at::be16(b, p + 5);
                if (h == 0 || w == 0) return fail(p);
                components = b[p + 7];
                frame = true;
                break;
            }
            case 0xC3: case 0xC5: case 0xC6: case 0xC7: case 0xC9: case 0xCA: case 0xCB: case 0xCD: case 0xCE:
            case 0xCF: return fail(p);
            default: break;
        }
        p += *len;
        if (m == 0xDA) {
            // Entropy-coded data runs to the next marker that is not a stuffed byte or a restart.
            while (p < n) {
                if (b[p] == 0xFF && p + 1 < n) {
                    const std::uint8_t next = b[p + 1];
                    if (next != 0x00 && next != 0xFF && !(next >= 0xD0 && next <= 0xD7)) break;
                }
                ++p;
            }
            if (p + 1 >= n) return fail(n);
        }
    }
}

}  // namespace

std::optional<std::vector<std::uint8_t>> scan_for_jpeg(Bytes b) {
    if (b.empty()) return std::nullopt;
    // A failed walk resumes just behind its D8, so overlapping walks could cost quadratic time.
    // The budget allows eight bytes walked per file byte, and at least 1 MiB: a 10 MiB file gets
    // 80 MiB. The inner min keeps the product from overflowing.
    std::int64_t budget = std::max<std::int64_t>(static_cast<std::int64_t>(std::min<std::uint64_t>(b.size(), INT64_MAX / 16)) * 8,
                                                 std::int64_t{1} << 20);
    std::optional<Candidate> best;
    std::size_t i = 1;
    while (i < b.size()) {
        if (!starts_jpeg(b, i)) {
            ++i;
            continue;
        }
        const std::size_t start = i - 1;
        const Walk w = walk(b, i + 1);
        budget -= static_cast<std::int64_t>(w.stop - start);
        // The walk that spends the budget is dropped, but an earlier best is still returned.
        if (budget <= 0) break;
        if (w.complete && w.components == 3 && (!best || w.stop - start > best->length))
            best = Candidate{start, w.stop - start};
        // A finished image is skipped whole, so thumbnails inside its segments do not compete with
        // it.
        i = w.complete ? w.stop : i + 1;
    }
    if (!best) return std::nullopt;
    std::vector<std::uint8_t> out(b.begin() + static_cast<std::ptrdiff_t>(best->start),
                                  b.begin() + static_cast<std::ptrdiff_t>(best->start + best->length));
    out[0] = 0xFF;
    return out;
}

}  // namespace detail

std::optional<JpegFrame> jpeg_frame(Bytes jpeg) {
    const auto at = detail::frame_header_at(jpeg);
    // Counted from the FF, the height is at 5, the width at 7 and the component count at 9, hence
    // 10 bytes.
    if (!at || !bytes_at::fits(jpeg, *at, 10)) return std::nullopt;
    return JpegFrame{*bytes_at::be16(jpeg, *at + 7), *bytes_at::be16(jpeg, *at + 5), jpeg[*at + 9]};
}

}  // namespace zorva::raw::preview
