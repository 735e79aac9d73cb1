#pragma once
// The fixed records of a zip archive held whole in memory: the end record, the central
// directory's entries and the local headers, every field read only where it lies inside
// the archive. Each reader of archives says in its own words what a fault means.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>

namespace zorva::base::zip {

inline constexpr std::size_t END_SIZE = 22;
inline constexpr std::size_t ENTRY_SIZE = 46;
inline constexpr std::size_t LOCAL_SIZE = 30;
inline constexpr std::size_t MAX_COMMENT = 0xffff;
inline constexpr std::uint16_t STORED = 0;
inline constexpr std::uint16_t DEFLATED = 8;

// Little-endian fields; the caller has checked that they lie inside `bytes`.
inline std::uint16_t u16(std::string_view bytes, std::size_t at) {
    return std::uint16_t(std::uint8_t(bytes[at]) | std::uint8_t(bytes[at + 1]) << 8);
}
inline std::uint32_t u32(std::string_view bytes, std::size_t at) {
    return std::uint32_t(u16(bytes, at)) | std::uint32_t(u16(bytes, at + 2)) << 16;
}

struct End {
    std::uint16_t count = 0;      // entries in the directory
    std::uint32_t directory = 0;  // where the directory begins
};

// The end record, searched from its last possible place back over the longest comment;
// none in an archive shorter than the record or without its signature there.
std::optional<End> find_end(std::string_view archive);

struct Entry {
    std::uint16_t method = 0;
    std::uint64_t packed = 0;  // compressed size
    std::uint64_t size = 0;    // uncompressed size
    std::uint64_t local = 0;   // where its local header lies
    std::string_view name;     // the bytes as stored
    std::uint64_t next = 0;    // where the next entry begins
};

// Why a directory entry can't be read: no entry signature, its fixed fields cut short, its
// name cut short.
enum class EntryFault : std::uint8_t { Signature, Fields, Name };

std::expected<Entry, EntryFault> read_entry(std::string_view archive, std::uint64_t at);

// Why a member's data can't be reached: no local signature, the local header's fixed fields
// cut short, the data running past the archive's end.
enum class LocalFault : std::uint8_t { Signature, Fields, Truncated };

// Where the data of a member of `packed` bytes with its local header at `local` begins.
std::expected<std::uint64_t, LocalFault> local_data(std::string_view archive, std::uint64_t local,
                                                    std::uint64_t packed);

}  // namespace zorva::base::zip
