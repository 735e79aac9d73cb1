#include "zorva/base/zip_records.h"

namespace zorva::base::zip {
namespace {

constexpr std::uint32_t END_SIGNATURE = 0x06054b50;
constexpr std::uint32_t ENTRY_SIGNATURE = 0x02014b50;
constexpr std::uint32_t LOCAL_SIGNATURE = 0x04034b50;

}  // namespace

std::optional<End> find_end(std::string_view a) {
    if (a.size() < END_SIZE) return std::nullopt;
    const std::size_t lowest = a.size() > END_SIZE + MAX_COMMENT ? a.size() - END_SIZE - MAX_COMMENT : 0;
    for (std::size_t at = a.size() - END_SIZE + 1; at-- > lowest;)
        if (u32(a, at) == END_SIGNATURE) return End{u16(a, at + 10), u32(a, at + 16)};
    return std::nullopt;
}

std::expected<Entry, EntryFault> read_entry(std::string_view a, std::uint64_t at) {
    if (at > a.size() || a.size() - at < 4 || u32(a, at) != ENTRY_SIGNATURE) return std::unexpected(EntryFault::Signature);
    if (a.size() - at < ENTRY_SIZE) return std::unexpected(EntryFault::Fields);
    Entry e;
    e.method = u16(a, at + 10);
    e.packed = u32(a, at + 20);
    e.size = u32(a, at + 24);
    const std::size_t name_len = u16(a, at + 28);
    const std::uint64_t extra_len = u16(a, at + 30);
    const std::uint64_t comment_len = u16(a, at + 32);
    e.local = u32(a, at + 42);
    if (a.size() - at - ENTRY_SIZE < name_len) return std::unexpected(EntryFault::Name);
    e.name = a.substr(at + ENTRY_SIZE, name_len);
    e.next = at + ENTRY_SIZE + name_len + extra_len + comment_len;
    return e;
}

std::expected<std::uint64_t, LocalFault> local_data(std::string_view a, std::uint64_t local, std::uint64_t packed) {
    if (local > a.size() || a.size() - local < 4 || u32(a, local) != LOCAL_SIGNATURE)
        return std::unexpected(LocalFault::Signature);
    if (a.size() - local < LOCAL_SIZE) return std::unexpected(LocalFault::Fields);
    const std::uint64_t data_at = local + LOCAL_SIZE + u16(a, local + 26) + u16(a, local + 28);
    if (data_at > a.size() || a.size() - data_at < packed) return std::unexpected(LocalFault::Truncated);
    return data_at;
}

}  // namespace zorva::base::zip
