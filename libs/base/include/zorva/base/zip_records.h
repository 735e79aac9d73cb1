#pragma once
// The records of a zip archive as its readers find them: the end record nearest the end, a
// central directory entry with its bounds checked, and the fixed part of a local header.
// Little-endian fields at their fixed offsets; each reader keeps its own messages.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>

namespace zorva::base::zip {

inline constexpr std::uint32_t END_SIGNATURE = 0x06054b50;
inline constexpr std::uint32_t ENTRY_SIGNATURE = 0x02014b50;
inline constexpr std::uint32_t LOCAL_SIGNATURE = 0x04034b50;
inline constexpr std::size_t END_SIZE = 22;
inline constexpr std::size_t ENTRY_SIZE = 46;
inline constexpr std::size_t LOCAL_SIZE = 30;
inline constexpr std::size_t MAX_COMMENT = 0xffff;
// The most bytes from the end an end record can start at: one with the longest comment.
inline constexpr std::size_t END_SEARCH = END_SIZE + MAX_COMMENT;

inline std::uint16_t u16(std::string_view b, std::size_t at) {
    return std::uint16_t(std::uint8_t(b[at]) | std::uint8_t(b[at + 1]) << 8);
}
inline std::uint32_t u32(std::string_view b, std::size_t at) {
    return std::uint32_t(u16(b, at)) | std::uint32_t(u16(b, at + 2)) << 16;
}

struct EndRecord {
    std::size_t at = 0;  // where it starts in the bytes searched
    std::uint16_t entries = 0;
    std::uint32_t directory_size = 0;
    std::uint32_t directory_offset = 0;
};

// The end record whose signature lies nearest the end of `bytes`, looked for within its last
// END_SEARCH bytes, one byte at a time towards the front; none when `bytes` holds none.
std::optional<EndRecord> find_end(std::string_view bytes);

struct Entry {
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint32_t crc = 0;
    std::uint32_t compressed = 0;
    std::uint32_t size = 0;
    std::uint32_t local_offset = 0;
    std::string_view name;
    std::uint64_t next = 0;  // where the entry after it starts (past the extra field and comment)
};

enum class EntryFault {
    Signature,  // fewer than 4 bytes left, or no entry signature
    CutShort,   // the 46 fixed bytes run past the end
    NameCut,    // the name runs past the end
};

// The directory entry at `at` of `bytes`.
std::expected<Entry, EntryFault> read_entry(std::string_view bytes, std::uint64_t at);

// Where a member's data starts, counted from its local header, given the header's 30 fixed
// bytes; none without the local header's signature.
std::optional<std::uint64_t> local_data_offset(std::string_view fixed);

}  // namespace zorva::base::zip
