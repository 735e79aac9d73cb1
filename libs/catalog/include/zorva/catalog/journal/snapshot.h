#pragma once
// The snapshot file: {"format":"brennil-catalog","version":9,"seq":N,"catalog":{...}} and a
// line feed, streamed through a 1 MiB buffer, never built whole in memory. And the
// catalog errors the journal makes of file and version problems.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "zorva/catalog/catalog.h"
#include "zorva/catalog/catalog_error.h"
#include "zorva/catalog/store/held_bytes.h"
#include "zorva/catalog/store/out_stream.h"
#include "zorva/catalog/store/store.h"
#include "zorva/json/describe.h"

namespace zorva::catalog::journal {

// Read first, with every other key skipped unread.
struct SnapHeader {
    std::string format;
    std::uint32_t version = 0;
};
// Read second, the header keys skipped.
struct SnapFile {
    std::uint64_t seq = 0;
    Catalog catalog;
};

constexpr auto json_record(std::type_identity<SnapHeader>) {
    return json::record("SnapHeader", json::field("format", &SnapHeader::format).required(),
                        json::field("version", &SnapHeader::version).required());
}
constexpr auto json_record(std::type_identity<SnapFile>) {
    return json::record("SnapFile", json::field("seq", &SnapFile::seq).required(),
                        json::field("catalog", &SnapFile::catalog).required());
}

// Streams the snapshot for `seq` into `out`; the milliseconds spent go to `serialize_ms`.
store::IoResult<void> write_snapshot(store::OutStream& out, std::uint64_t seq, const Catalog& catalog,
                                     double& serialize_ms);
// The same bytes as one text (a new library's tiny snapshot).
std::string snapshot_text(std::uint64_t seq, const Catalog& catalog);

// A snapshot as read: its version, its number and the catalog (not yet repaired).
struct LoadedSnapshot {
    std::uint32_t version = 0;
    std::uint64_t seq = 0;
    Catalog catalog;
};
// How a snapshot is read: the photo records on up to `threads` threads in all (0: as many
// as this process may run at once), from `min_parallel` records on.
struct SnapshotReading {
    std::size_t threads = 0;
    std::size_t min_parallel = 1024;
};
// Applies the reading rules in order: header, format tag, version, body, number. The
// bytes are read where they stand; they are held with at least json::TEXT_PADDING bytes of
// padding.
std::expected<LoadedSnapshot, CatalogError> read_snapshot(store::HeldBytes bytes, SnapshotReading how = {});
// The same for bytes in a string of their own (room for the padding is made).
std::expected<LoadedSnapshot, CatalogError> read_snapshot(std::string bytes, SnapshotReading how = {});

// A snapshot streamed from `in` a stretch of at most `window` bytes at a time, so that the
// open holds what it has read plus a bounded part of the text; the outcome and any error
// are those of read_snapshot over the whole bytes, which a snapshot the stream cannot
// follow is read again as, from `store`'s `name`. The first stretch is `first` bytes, each
// later one read ahead twice the last, so that the workers start early. A file of one
// stretch is read whole.
struct StreamedReading {
    SnapshotReading how;
    std::size_t window = std::size_t{64} << 20;
    std::size_t first = std::size_t{4} << 20;
};
std::expected<LoadedSnapshot, CatalogError> read_snapshot(store::InStream& in, store::Store& store, std::string_view name,
                                                          StreamedReading how = {});

// An input/output error as a storage error carrying its message.
CatalogError io(const fsx::IoError& error);
// "{text}; this version reads catalog format v9 and older" as a newer-version error.
CatalogError newer(std::string_view text);

}  // namespace zorva::catalog::journal
