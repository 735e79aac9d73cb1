/*
 * Walks TIFF structures directly in the caller's bytes, without copying them. The header gives
 * byte order, offset width and the first IFD; a view built from it checks the entry table once and
 * then decodes entries on request. An entry leads to its data either inside its value field or
 * through an offset, with bounds checked on each such access. Views and spans are valid just as
 * long as the underlying bytes.
 */
#include "zorva/tiff/walk.h"

#include "cursor.h"

namespace zorva::tiff {

namespace {

bool inside(std::uint64_t size, std::uint64_t pos, std::uint64_t n) noexcept { return detail::inside(size, pos, n); }

}  // namespace

std::optional<std::uint32_t> type_size(std::uint16_t code) noexcept {
    const auto t = type_from_code(code);
    if (!t) return std::nullopt;
    return element_size(*t);
}

std::optional<StreamHeader> stream_header(std::span<const std::uint8_t> bytes) noexcept {
    // Eight bytes hold a whole classic header, so the loads up to the classic offset cannot fail
    // and may be dereferenced. BigTIFF needs 16 bytes and is checked again below.
    if (bytes.size() < 8) return std::nullopt;
    StreamHeader h;
    if (bytes[0] == 'I' && bytes[1] == 'I') {
        h.order = ByteOrder::Little;
    } else if (bytes[0] == 'M' && bytes[1] == 'M') {
        h.order = ByteOrder::Big;
    } else {
        return std::nullopt;
    }
    const auto magic = load(bytes, 2, 2, h.order);
    if (magic == 42u) {
        h.first_ifd = *load(bytes, 4, 4, h.order);
        return h;
    }
    if (magic != 43u || bytes.size() < 16) return std::nullopt;
    h.bigtiff = true;
    h.first_ifd = *load(bytes, 8, 8, h.order);
    return h;
}

std::expected<IfdView, IfdProblem> IfdView::at(std::span<const std::uint8_t> bytes, const StreamHeader& header,
                                               std::uint64_t offset, std::uint64_t max_entries) noexcept {
    const unsigned count_width = header.bigtiff ? 8 : 2;
    const auto count = tiff::load(bytes, offset, count_width, header.order);
    if (!count) return std::unexpected(IfdProblem::CountOutside);
    // Tested before the count is used in any size calculation, so the caller's limit also bounds
    // the multiplication below.
    if (*count > max_entries) return std::unexpected(IfdProblem::TooMany);
    const IfdView view(bytes, header, offset + count_width, *count);
    // The tag, type and count of the last entry (its value field may be cut off).
    const std::uint64_t heads = view.entry_size() * *count;
    // For 3 classic entries the table takes 36 bytes, but 36 - 12 + 4 + 4 = 32 are enough to pass.
    // Zero entries need none, and the separate case keeps the subtraction from wrapping.
    const std::uint64_t head_of_last = *count == 0 ? 0 : heads - view.entry_size() + 4 + view.field_size();
    if (!inside(bytes.size(), view.first_, head_of_last)) return std::unexpected(IfdProblem::CutOff);
    return view;
}

FieldAt IfdView::operator[](std::uint64_t i) const noexcept {
    const std::uint64_t at = first_ + i * entry_size();
    const unsigned w = field_size();
    // Unreadable parts become 0 instead of failing. The index is not checked against the entry
    // count, so callers must keep it in range.
    return FieldAt{static_cast<std::uint16_t>(load(at, 2).value_or(0)), static_cast<std::uint16_t>(load(at + 2, 2).value_or(0)),
                   load(at + 4, w).value_or(0), at + 4 + w};
}

// Tells a complete table from one that was accepted with its last value field cut off.
bool IfdView::whole() const noexcept { return inside(bytes_.size(), first_, count_ * entry_size()); }

// Returns nothing when the link itself is cut off; a stored 0, which ends the chain in TIFF, comes
// back as 0.
std::optional<std::uint64_t> IfdView::next_ifd() const noexcept {
    return load(first_ + count_ * entry_size(), field_size());
}

std::optional<std::span<const std::uint8_t>> IfdView::data(const FieldAt& f) const noexcept {
    const auto size = type_size(f.type);
    // The 8-byte types 16 to 18 belong to BigTIFF, so in a classic file they count as unknown.
    if (!size || (f.type > 13 && !header_.bigtiff)) return std::nullopt;
    std::uint64_t len = 0;
    if (__builtin_mul_overflow(std::uint64_t{*size}, f.count, &len)) return std::nullopt;
    std::uint64_t at = f.field_at;
    // Data that fits the field sits there directly. In a classic file 2 SHORTs take 4 bytes and
    // are inline, while 3 take 6 and the field holds their offset.
    if (len > field_size()) {
        const auto off = load(f.field_at, field_size());
        if (!off) return std::nullopt;
        at = *off;
    }
    if (!inside(bytes_.size(), at, len)) return std::nullopt;
    return bytes_.subspan(at, len);
}

// Reads one number straight from the value field, following no offset and ignoring the count.
// Loading the type's own width matters in big-endian files, where a SHORT fills the first two
// bytes of the field.
std::optional<std::uint64_t> IfdView::scalar(const FieldAt& f) const noexcept {
    switch (f.type) {
        case 1:
        case 7: return load(f.field_at, 1);
        case 3: return load(f.field_at, 2);
        case 4:
        case 13: return load(f.field_at, 4);
        case 16:
        case 18:
            if (!header_.bigtiff) return std::nullopt;
            return load(f.field_at, 8);
        default: return std::nullopt;
    }
}

}  // namespace zorva::tiff
