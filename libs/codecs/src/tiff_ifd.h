// The first IFD of a TIFF or BigTIFF stream, read by our own code: the tags libtiff would
// load are checked against the per-tag limit before libtiff sees the file, and the few tag
// values decoding needs are read exactly as stored.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zorva::codecs::tiff_codec {

struct IfdEntry {
    std::uint16_t tag = 0;
    std::uint16_t type = 0;
    std::uint64_t count = 0;
    std::uint64_t data_at = 0;  // where the value's bytes begin
};

class Ifd0 {
public:
    // Errors (texts): not a TIFF stream, an IFD outside the stream or cut off, more than
    // 65,535 entries, a tag value above `tag_limit` bytes.
    static std::expected<Ifd0, std::string> read(std::span<const std::uint8_t> bytes, std::uint64_t tag_limit);

    const IfdEntry* find(std::uint16_t tag) const noexcept;
    // Every value as an unsigned number: the unsigned integer types, and the signed ones
    // when not negative; none when absent, of another type, with a negative element,
    // or with data outside the stream.
    std::optional<std::vector<std::uint64_t>> uints(std::uint16_t tag, std::uint64_t at_most = UINT64_MAX) const;
    std::optional<std::uint64_t> uint(std::uint16_t tag) const;
    // Text, or values that all fit a byte (BYTE, SBYTE, UNDEFINED, and SHORT or LONG
    // below 256); none otherwise.
    std::optional<std::vector<std::uint8_t>> bytes_of(std::uint16_t tag) const;

    std::size_t stream_size() const noexcept { return bytes_.size(); }

private:
    std::span<const std::uint8_t> bytes_;
    bool little_ = true;
    std::vector<IfdEntry> entries_;

    std::uint64_t get(std::uint64_t at, int size) const noexcept;
};

}  // namespace zorva::codecs::tiff_codec
