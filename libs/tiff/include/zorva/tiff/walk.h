// TIFF structure read where it lies, without allocating: the sizes of the field types,
// numbers loaded in a stream's byte order, and a bounded view of one IFD's entries. For
// readers that want a few tag values of a stream they never parse whole (sniffing, EXIF
// facts, a decoder's first IFD); tiff::Tiff reads a whole structure into values.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <expected>
#include <iterator>
#include <optional>
#include <span>

#include "zorva/tiff/value.h"

namespace zorva::tiff {

// Bytes one element of the field type `code` takes (1 to 13, and BigTIFF's 16 to 18); none
// for any other code.
std::optional<std::uint32_t> type_size(std::uint16_t code) noexcept;

namespace detail {
template <class U>
U load_word(const std::uint8_t* p, ByteOrder order) noexcept {
    U v;
    std::memcpy(&v, p, sizeof v);
    const bool native = (order == ByteOrder::Little) == (std::endian::native == std::endian::little);
    return native ? v : std::byteswap(v);
}
}  // namespace detail

// The unsigned number of `width` bytes (1 to 8) at `pos`, in `order`; none unless all of it
// lies inside `bytes`. Inline, with whole words for the usual widths: EXIF walks ask it
// three times an entry.
inline std::optional<std::uint64_t> load(std::span<const std::uint8_t> bytes, std::uint64_t pos, unsigned width,
                                         ByteOrder order) noexcept {
    if (width == 0 || width > 8 || pos > bytes.size() || width > bytes.size() - pos) return std::nullopt;
    const std::uint8_t* p = bytes.data() + pos;
    switch (width) {
        case 1: return *p;
        case 2: return detail::load_word<std::uint16_t>(p, order);
        case 4: return detail::load_word<std::uint32_t>(p, order);
        case 8: return detail::load_word<std::uint64_t>(p, order);
        default: {
            std::uint64_t v = 0;
            for (unsigned i = 0; i < width; ++i) v = v << 8 | p[order == ByteOrder::Little ? width - 1 - i : i];
            return v;
        }
    }
}

struct StreamHeader {
    ByteOrder order = ByteOrder::Little;
    bool bigtiff = false;  // 8-byte counts and offsets
    std::uint64_t first_ifd = 0;
};

// "II" or "MM", then 42 (classic) or 43 (BigTIFF); none for anything else or a cut header.
std::optional<StreamHeader> stream_header(std::span<const std::uint8_t> bytes) noexcept;

// One IFD entry where it lies: its tag, type and count, and where its value field is.
struct FieldAt {
    std::uint16_t tag = 0;
    std::uint16_t type = 0;
    std::uint64_t count = 0;
    std::uint64_t field_at = 0;
};

// Why the IFD at an offset cannot be viewed.
enum class IfdProblem : std::uint8_t {
    CountOutside,  // its entry count lies outside the stream
    TooMany,       // more entries than allowed
    CutOff,        // an entry's tag, type or count runs past the end
};

class IfdView {
public:
    // The IFD at `offset` of a stream read with `header`, of at most `max_entries` entries.
    static std::expected<IfdView, IfdProblem> at(std::span<const std::uint8_t> bytes, const StreamHeader& header,
                                                 std::uint64_t offset, std::uint64_t max_entries) noexcept;

    std::uint64_t size() const noexcept { return count_; }
    FieldAt operator[](std::uint64_t i) const noexcept;
    // Every entry's value field lies inside the stream too.
    bool whole() const noexcept;
    // The next-IFD offset after the entries; none when it lies outside the stream.
    std::optional<std::uint64_t> next_ifd() const noexcept;

    // The value's bytes: in the field when they fit there, else at the offset the field holds;
    // none for an unknown type (BigTIFF's types in a classic stream too) or bytes outside.
    std::optional<std::span<const std::uint8_t>> data(const FieldAt& f) const noexcept;
    // The first element as a number: BYTE and UNDEFINED (their first byte), SHORT, LONG and
    // IFD, and in BigTIFF LONG8 and IFD8; none for other types or a field outside the stream.
    std::optional<std::uint64_t> scalar(const FieldAt& f) const noexcept;
    // A number of `width` bytes at `pos` of the stream.
    std::optional<std::uint64_t> load(std::uint64_t pos, unsigned width) const noexcept {
        return tiff::load(bytes_, pos, width, header_.order);
    }
    const StreamHeader& header() const noexcept { return header_; }

    class iterator {
    public:
        using value_type = FieldAt;
        using difference_type = std::ptrdiff_t;
        iterator() = default;
        iterator(const IfdView* view, std::uint64_t i) : view_(view), i_(i) {}
        FieldAt operator*() const noexcept { return (*view_)[i_]; }
        iterator& operator++() noexcept {
            ++i_;
            return *this;
        }
        iterator operator++(int) noexcept {
            iterator old = *this;
            ++i_;
            return old;
        }
        friend bool operator==(const iterator& a, const iterator& b) noexcept { return a.i_ == b.i_; }

    private:
        const IfdView* view_ = nullptr;
        std::uint64_t i_ = 0;
    };
    iterator begin() const noexcept { return {this, 0}; }
    iterator end() const noexcept { return {this, count_}; }

private:
    IfdView(std::span<const std::uint8_t> bytes, StreamHeader header, std::uint64_t first, std::uint64_t count)
        : bytes_(bytes), header_(header), first_(first), count_(count) {}

    std::uint64_t entry_size() const noexcept { return header_.bigtiff ? 20 : 12; }
    unsigned field_size() const noexcept { return header_.bigtiff ? 8 : 4; }

    std::span<const std::uint8_t> bytes_;
    StreamHeader header_;
    std::uint64_t first_ = 0;  // the first entry
    std::uint64_t count_ = 0;
};

static_assert(std::forward_iterator<IfdView::iterator>);

}  // namespace zorva::tiff
