/*
 * Reads the fixed-layout records of a ZIP archive from bytes in memory. find_end() leads to the
 * directory, each entry's next leads to the following one, and its local_offset to the header that
 * local_data_offset() measures.
 */
#include "zorva/base/zip_records.h"

namespace zorva::base::zip {

std::optional<EndRecord> find_end(std::string_view b) {
    if (b.size() < END_SIZE) return std::nullopt;
    const std::size_t lowest = b.size() > END_SEARCH ? b.size() - END_SEARCH : 0;
    // Goes backwards from the last place a whole record fits, because a comment may follow the
    // record; the + 1 is undone by at-- before the first look.
    for (std::size_t at = b.size() - END_SIZE + 1; at-- > lowest;)
        if (u32(b, at) == END_SIGNATURE) return EndRecord{at, u16(b, at + 10), u32(b, at + 12), u32(b, at + 16)};
    return std::nullopt;
}

std::expected<Entry, EntryFault> read_entry(std::string_view b, std::uint64_t at) {
    // The test of at against the size goes first, or the unsigned subtraction would wrap.
    if (at > b.size() || b.size() - at < 4 || u32(b, at) != ENTRY_SIGNATURE) return std::unexpected(EntryFault::Signature);
    if (b.size() - at < ENTRY_SIZE) return std::unexpected(EntryFault::CutShort);
    Entry e;
    e.flags = u16(b, at + 8);
    e.method = u16(b, at + 10);
    e.crc = u32(b, at + 16);
    e.compressed = u32(b, at + 20);
    e.size = u32(b, at + 24);
    const std::size_t name_length = u16(b, at + 28);
    const std::uint64_t extra_length = u16(b, at + 30), comment_length = u16(b, at + 32);
    e.local_offset = u32(b, at + 42);
    if (b.size() - at - ENTRY_SIZE < name_length) return std::unexpected(EntryFault::NameCut);
    e.name = b.substr(at + ENTRY_SIZE, name_length);
    // May lie past the end of b; passed back in as at, it then gives a Signature fault.
    e.next = at + ENTRY_SIZE + name_length + extra_length + comment_length;
    return e;
}

std::optional<std::uint64_t> local_data_offset(std::string_view fixed) {
    if (fixed.size() < LOCAL_SIZE || u32(fixed, 0) != LOCAL_SIGNATURE) return std::nullopt;
    // Counted from the start of the local header, whose extra field may differ in length from the
    // entry's.
    return LOCAL_SIZE + std::uint64_t{u16(fixed, 26)} + u16(fixed, 28);
}

}  // namespace zorva::base::zip
