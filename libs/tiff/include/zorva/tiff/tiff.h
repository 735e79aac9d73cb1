// A parsed TIFF or BigTIFF file: a tree of IFDs whose entries hold typed values, with
// look-ups and numeric conversions. Parsing takes the whole file as one byte span and
// never reads outside it; damaged parts are dropped rather than failing the parse.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "zorva/tiff/error.h"
#include "zorva/tiff/value.h"

namespace zorva::tiff {

struct ImageInfo;

struct Entry {
    std::uint16_t tag = 0;
    Value value;
    std::uint64_t offset = 0;  // file position of the value's bytes

    std::uint64_t count() const { return value.count(); }
    friend bool operator==(const Entry&, const Entry&) = default;
};

class Ifd;

// An optional child IFD owned by value (deep copies).
class ChildIfd {
public:
    ChildIfd() = default;
    ChildIfd(Ifd ifd);  // NOLINT: a child is set from an IFD
    ChildIfd(const ChildIfd& o);
    ChildIfd(ChildIfd&&) noexcept = default;
    ChildIfd& operator=(const ChildIfd& o);
    ChildIfd& operator=(ChildIfd&&) noexcept = default;
    ~ChildIfd();

    explicit operator bool() const { return ptr_ != nullptr; }
    bool has_value() const { return ptr_ != nullptr; }
    const Ifd& operator*() const { return *ptr_; }
    const Ifd* operator->() const { return ptr_.get(); }
    Ifd* get() { return ptr_.get(); }
    const Ifd* get() const { return ptr_.get(); }

private:
    std::unique_ptr<Ifd> ptr_;
};

class Ifd {
public:
    std::vector<Entry> entries;  // ascending tag, one entry per tag
    std::vector<Ifd> sub_ifds;   // tag 330
    std::uint64_t offset = 0;
    ChildIfd exif;     // tag 34665
    ChildIfd gps;      // tag 34853
    ChildIfd interop;  // tag 40965

    const Entry* get(std::uint16_t tag) const;
    const Value* value(std::uint16_t tag) const;
    bool contains(std::uint16_t tag) const { return get(tag) != nullptr; }

    std::optional<std::uint16_t> u16(std::uint16_t tag) const;
    std::optional<std::uint32_t> u32(std::uint16_t tag) const;
    std::optional<std::uint64_t> u64(std::uint16_t tag) const;
    std::optional<std::int64_t> i64(std::uint16_t tag) const;
    std::optional<double> f64(std::uint16_t tag) const;
    std::optional<std::vector<double>> f64s(std::uint16_t tag) const;
    std::optional<std::vector<std::uint64_t>> u64s(std::uint16_t tag) const;
    std::optional<std::string> string(std::uint16_t tag) const;
    std::optional<std::span<const std::uint8_t>> bytes(std::uint16_t tag) const;

    std::expected<ImageInfo, TiffError> image() const;

    // This IFD, then each sub-IFD's walk, then those of exif, gps and interop.
    std::vector<const Ifd*> walk() const;
};

struct Limits {
    std::optional<std::uint64_t> max_bytes;  // absent: 8 x input length + 1 MiB
    std::uint64_t max_ifds = 1024;
    std::uint64_t max_depth = 10;
    std::uint64_t max_entries = 8192;
    bool follow_children = true;
    bool variants = true;  // accept the RW2 and ORF magics besides 42
};

struct Tiff {
    std::vector<Ifd> ifds;
    ByteOrder order = ByteOrder::Little;
    bool bigtiff = false;

    static std::expected<Tiff, TiffError> parse(std::span<const std::uint8_t> bytes);
    static std::expected<Tiff, TiffError> parse_with(std::span<const std::uint8_t> bytes, const Limits& limits);
    // The header alone: byte order and whether it is BigTIFF; absent when bad or truncated.
    static std::optional<std::pair<ByteOrder, bool>> sniff(std::span<const std::uint8_t> bytes);

    std::vector<const Ifd*> all_ifds() const;
    const Ifd* exif() const;
    const Ifd* gps() const;
    // IFD0 first, then the EXIF IFD, then every IFD in all_ifds order.
    const Value* find(std::uint16_t tag) const;
};

}  // namespace zorva::tiff

// Ifd::image returns an ImageInfo; callers get its definition with this header.
#include "zorva/tiff/image.h"  // IWYU pragma: export
