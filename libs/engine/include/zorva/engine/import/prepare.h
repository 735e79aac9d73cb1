#pragma once
// What preparing an import decides for each file, before the catalog changes: a duplicate of
// what the library (or this import) holds, a local photo adopted, a failure, a note that a file
// stays where it is, or a new photo with its file in its final place. Copies and moves are
// planned as transfers and carried out on up to 8 copy workers; a move's placement waits
// there until the commit finishes it or a rollback takes it back.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "zorva/base/error.h"
#include "zorva/base/parallel.h"
#include "zorva/catalog/model/ids.h"
#include "zorva/engine/file_calls.h"
#include "zorva/engine/import/move.h"
#include "zorva/engine/import/probe_info.h"
#include "zorva/engine/files/sidecar_read.h"

namespace zorva::engine::import {

class ImportRecord;

// A file that becomes a new photo at commit.
struct ReadyFile {
    ProbeInfo probe;
    std::string source;          // the file before any copy or move, as text
    std::filesystem::path path;  // the file the photo points at
    std::optional<sidecar::SidecarData> sidecar;
    std::optional<import_move::Placed> placed;  // a move waiting to be finished
};

// The library, or an earlier file of this import, already holds the file.
struct DuplicateItem {
    std::optional<catalog::model::PhotoId> existing;  // none: an earlier file of this import
    std::string path;
    std::optional<std::string> key;  // the content hash
    std::string reason;              // "path" or "content"
};
// The file is a local photo's, which the import turns into a library photo.
struct AdoptItem {
    catalog::model::PhotoId photo;
};
struct FailedItem {
    std::string path;
    std::string message;
};
// A note that a file was left where it was; the file may still be added.
struct KeptItem {
    std::string path;
    std::string reason;
};
struct AddItem {
    ReadyFile file;
};

using PreparedItem = std::variant<DuplicateItem, AdoptItem, FailedItem, KeptItem, AddItem>;

// The outcome of preparing one batch: consumed by exactly one commit or rollback.
struct Prepared {
    std::vector<PreparedItem> items;
    std::uint64_t scanned = 0;  // files given to the preparation
    // The import's record noting the batch's copies and moves, when it keeps one.
    std::shared_ptr<ImportRecord> record;
    std::uint64_t batch = 0;

    // Every add found in the catalog by path (the final path, then the source) or by content
    // becomes a duplicate, its placement taken back.
    void revalidate_add(const catalog::Catalog& catalog, const FileCalls& calls = FileCalls::system());
    // Takes back the placement of every add that has one; copies stay. The batch leaves the
    // record.
    void rollback(const FileCalls& calls = FileCalls::system());
};

// Writes a DNG beside the placed raw; its path, or why not.
using DngWriter = std::function<std::expected<std::string, base::ErrorCause>(const std::filesystem::path& placed)>;

// One planned copy or move.
struct Transfer {
    ProbeInfo probe;
    bool move = false;
    std::optional<std::string> name;  // the new name; a move always has one
    std::filesystem::path source;
    std::filesystem::path folder;
    std::string name_key;  // folder and stem, lower-cased: files that could take one name
    std::optional<sidecar::SidecarData> sidecar;
    bool dng = false;
};

// What the copy workers share.
struct TransferRun {
    const base::CancelFlag& cancel;
    std::atomic<std::uint64_t>& decided;
    const FileCalls& calls;
    const DngWriter& write_dng;
};

// Copy workers named "bn-import-copy-{n}" (the calling thread alone for one transfer); one
// result per transfer, in their order; none where cancelled or where a worker died.
std::vector<std::optional<PreparedItem>> run_transfers(std::vector<Transfer> transfers, const TransferRun& run);
// The placed or copied file (converted to DNG when asked) as an add, or the failure.
PreparedItem run_transfer(Transfer transfer, const FileCalls& calls, const DngWriter& write_dng);

// The name key: the folder, and the stem of the name without trailing "-digits" groups, both
// lower-cased (IMG-1.jpg, IMG-2.jpg and IMG.jpg share "img").
std::string name_key(const std::filesystem::path& folder, std::string_view name);

}  // namespace zorva::engine::import
