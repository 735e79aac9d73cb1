/*
 * Finds the focus point of a photo through a few byte-range reads instead of loading the file.
 * read_header fetches the head, tells JPEG from TIFF by its first bytes and goes on to jpeg_path
 * or detail::tiff_path. Both get further bytes through the same Reader, which counts what it has
 * fetched and refuses to pass BUDGET_BYTES.
 */
#include "zorva/meta/focus_read.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "bytes.h"
#include "focus_read_tiff.h"
#include "zorva/meta/exif.h"
#include "zorva/tiff/tiff.h"

namespace zorva::meta::focus_read {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Stops at the largest value instead of wrapping, so an overflowing sum cannot slip under a limit.
std::uint64_t add_saturating(std::uint64_t a, std::uint64_t b) {
    return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// [start, end) from the head when it holds all of it, else fetched.
std::expected<Bytes, IoError> bytes_at(Reader& reader, std::span<const std::uint8_t> head, std::uint64_t start,
                                       std::uint64_t end) {
    // Needs start <= end. Copying from the head costs no budget; a range that runs past it is
    // fetched whole, including the part already held.
    if (end <= head.size()) return Bytes(head.begin() + static_cast<std::ptrdiff_t>(start), head.begin() + static_cast<std::ptrdiff_t>(end));
    return reader.fetch(start, end);
}

// Markers to the first EXIF segment, which is read whole.
std::expected<std::optional<focus::FocusPoint>, IoError> jpeg_path(Reader& reader, std::span<const std::uint8_t> head) {
    const std::uint64_t length = reader.length();
    std::uint64_t p = 2;
    for (std::uint32_t i = 0; i < MAX_JPEG_MARKERS; ++i) {
        if (add_saturating(p, 4) > length) break;
        auto marker = bytes_at(reader, head, p, p + 4);
        if (!marker) return std::unexpected(marker.error());
        const Bytes& m = *marker;
        if (m.size() < 4 || m[0] != 0xFF) break;
        const std::uint8_t kind = m[1];
        // These markers have no length field, so only their two bytes are skipped.
        if (kind == 0xD8 || (kind >= 0xD0 && kind <= 0xD7) || kind == 0x01) {
            p += 2;
            continue;
        }
        // Fill byte: 0xFF may repeat before a marker, so the second 0xFF is tried as the start of
        // the next one.
        if (kind == 0xFF) {
            p += 1;
            continue;
        }
        // At the end of the image or the start of scan data there are no more segment lengths to
        // step by.
        if (kind == 0xD9 || kind == 0xDA) break;
        const std::uint64_t segment = meta::detail::be16(m, 2);
        // The length counts its own two bytes. A segment at 2 with length 16 ends at 2 + 2 + 16 =
        // 20, where the next marker is. Refusing less than 2 also makes p move on by at least 4.
        if (segment < 2) break;
        const std::uint64_t s = std::min(length, p + 2 + segment);
        if (kind == 0xE1) {
            auto payload = bytes_at(reader, head, p + 4, std::max(s, p + 4));
            if (!payload) return std::unexpected(payload.error());
            // An 0xE1 segment with another signature, such as XMP, is passed over. The TIFF stream
            // starts after six bytes; the min covers a payload of just five.
            if (payload->size() >= 5 && std::memcmp(payload->data(), "Exif\0", 5) == 0) {
                const std::span<const std::uint8_t> stream(*payload);
                return exif::read_exif(stream.subspan(std::min<std::size_t>(6, stream.size()))).focus;
            }
        }
        p = s;
    }
    return std::nullopt;
}

}  // namespace

std::expected<std::vector<std::uint8_t>, IoError> Reader::fetch(std::uint64_t start, std::uint64_t end) {
    const std::uint64_t stop = std::min(end, length_);
    const std::uint64_t n = stop > start ? stop - start : 0;
    // Tested before the read, while fetched_ grows only after a success: a refused or failed read
    // leaves the count as it was.
    if (add_saturating(fetched_, n) > BUDGET_BYTES) return std::unexpected(IoError::budget());
    if (n == 0) return Bytes{};
    Bytes out(n, 0);
    if (auto r = read_(start, out); !r) return std::unexpected(r.error());
    fetched_ += n;
    return out;
}

std::expected<HeaderRead, IoError> read_header(std::uint64_t length, const ReadAt& read) {
    Reader reader(length, read);
    auto head = reader.fetch(0, std::min(length, HEAD_BYTES));
    if (!head) return std::unexpected(head.error());

    std::expected<std::optional<focus::FocusPoint>, IoError> found = std::optional<focus::FocusPoint>();
    const auto sniffed = tiff::Tiff::sniff(*head);
    if (head->size() >= 2 && (*head)[0] == 0xFF && (*head)[1] == 0xD8) {
        found = jpeg_path(reader, *head);
    } else if (sniffed && !sniffed->second) {
        found = detail::tiff_path(reader, *head, sniffed->first);
    }
    if (!found) {
        // Running out of budget counts as finding no focus point, and the bytes spent are still
        // reported. Other errors go to the caller.
        if (!found.error().over_budget()) return std::unexpected(found.error());
        found = std::optional<focus::FocusPoint>();
    }
    return HeaderRead{std::move(*found), reader.fetched()};
}

}  // namespace zorva::meta::focus_read
