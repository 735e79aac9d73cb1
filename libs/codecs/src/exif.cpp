#include "zorva/codecs/exif.h"

#include <array>

namespace zorva::codecs::exif {

namespace {

constexpr std::uint16_t TAG_ORIENTATION = 274;
constexpr std::uint16_t TAG_EXIF_IFD = 34665;
constexpr std::uint16_t TAG_COLOR_SPACE = 40961;
constexpr std::uint16_t TAG_INTEROP_IFD = 40965;
constexpr std::uint16_t TAG_INTEROP_INDEX = 1;
constexpr std::uint32_t MAX_ENTRIES = 4096;

// True when [offset, offset + len) lies inside a buffer of `size` bytes, without overflow.
bool inside(std::uint64_t offset, std::uint64_t len, std::size_t size) noexcept {
    return offset <= size && len <= size - offset;
}

}  // namespace

std::optional<std::uint32_t> type_size(std::uint16_t type) noexcept {
    static constexpr std::array<std::uint32_t, 13> sizes{1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
    if (type < 1 || type > 13) return std::nullopt;
    return sizes[type - 1];
}

std::optional<std::pair<Tiff, std::uint32_t>> Tiff::open(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 8) return std::nullopt;
    bool le = false;
    if (bytes[0] == 'I' && bytes[1] == 'I') {
        le = true;
    } else if (!(bytes[0] == 'M' && bytes[1] == 'M')) {
        return std::nullopt;
    }
    const Tiff t{bytes, le};
    if (t.u16_at(2) != 42) return std::nullopt;
    return std::pair{t, *t.u32_at(4)};
}

std::optional<std::uint16_t> Tiff::u16_at(std::uint64_t offset) const {
    if (!inside(offset, 2, bytes.size())) return std::nullopt;
    const auto a = bytes[offset], b = bytes[offset + 1];
    return static_cast<std::uint16_t>(little_endian ? (a | (b << 8)) : ((a << 8) | b));
}

std::optional<std::uint32_t> Tiff::u32_at(std::uint64_t offset) const {
    if (!inside(offset, 4, bytes.size())) return std::nullopt;
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        const std::uint32_t byte = bytes[offset + (little_endian ? 3 - i : i)];
        v = (v << 8) | byte;
    }
    return v;
}

std::optional<Ifd> Tiff::ifd(std::uint64_t offset) const {
    const auto count = u16_at(offset);
    if (!count || *count > MAX_ENTRIES) return std::nullopt;
    Ifd out;
    out.entries.reserve(*count);
    for (std::uint32_t k = 0; k < *count; ++k) {
        const std::uint64_t at = offset + 2 + 12 * std::uint64_t{k};
        const auto tag = u16_at(at);
        const auto type = u16_at(at + 2);
        const auto n = u32_at(at + 4);
        if (!tag || !type || !n) return std::nullopt;
        out.entries.push_back(Entry{at + 8, *n, *tag, *type});
    }
    out.next = u32_at(offset + 2 + 12 * std::uint64_t{*count}).value_or(0);
    return out;
}

std::optional<std::uint32_t> Tiff::scalar(const Entry& e) const {
    switch (e.type) {
        case 1:
        case 7:
            if (!inside(e.value_at, 1, bytes.size())) return std::nullopt;
            return bytes[e.value_at];
        case 3:
            return u16_at(e.value_at);
        case 4:
        case 13:
            return u32_at(e.value_at);
        default:
            return std::nullopt;
    }
}

std::optional<std::span<const std::uint8_t>> Tiff::data(const Entry& e) const {
    const auto size = type_size(e.type);
    if (!size) return std::nullopt;
    const std::uint64_t len = std::uint64_t{*size} * e.count;  // at most 8 * (2^32 - 1): no overflow
    std::uint64_t at = e.value_at;
    if (len > 4) {
        const auto off = u32_at(e.value_at);
        if (!off) return std::nullopt;
        at = *off;
    }
    if (!inside(at, len, bytes.size())) return std::nullopt;
    return bytes.subspan(at, len);
}

ExifSummary summarize(std::span<const std::uint8_t> tiff_stream) {
    ExifSummary out;
    const auto opened = Tiff::open(tiff_stream);
    if (!opened) return out;
    const auto& [tiff, first] = *opened;
    const auto ifd0 = tiff.ifd(first);
    if (!ifd0) return out;

    std::optional<std::uint32_t> exif_at;
    for (const Entry& e : ifd0->entries) {
        if (e.tag == TAG_ORIENTATION) {
            const auto v = tiff.scalar(e);
            const auto low = v ? std::optional<std::uint16_t>(static_cast<std::uint16_t>(*v & 0xFFFF)) : std::nullopt;
            out.orientation = (low && *low >= 1 && *low <= 8) ? low : std::nullopt;
        } else if (e.tag == TAG_EXIF_IFD) {
            exif_at = tiff.scalar(e);
        }
    }

    if (!exif_at) return out;
    const auto exif_ifd = tiff.ifd(*exif_at);
    if (!exif_ifd) return out;
    std::optional<std::uint32_t> color_space;
    std::optional<std::uint32_t> interop_at;
    bool seen_color_space = false;
    for (const Entry& e : exif_ifd->entries) {
        if (e.tag == TAG_COLOR_SPACE && !seen_color_space) {
            seen_color_space = true;
            color_space = tiff.scalar(e);
        } else if (e.tag == TAG_INTEROP_IFD && !interop_at) {
            interop_at = tiff.scalar(e);
        }
    }
    if (color_space != 65535u || !interop_at) return out;
    const auto interop = tiff.ifd(*interop_at);
    if (!interop) return out;
    for (const Entry& e : interop->entries) {
        if (e.tag != TAG_INTEROP_INDEX) continue;
        const auto d = tiff.data(e);
        if (d && d->size() >= 3 && (*d)[0] == 'R' && (*d)[1] == '0' && (*d)[2] == '3') {
            out.adobe_rgb = true;
            break;
        }
    }
    return out;
}

}  // namespace zorva::codecs::exif
