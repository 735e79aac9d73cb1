#pragma once
// One import carried from the session's thread through its steps: what the user chose, a
// copy of the catalog and the session's probes taken out with it, the destination of copies
// and moves, and the counters another thread reads for progress. Built once from the session,
// then used on one thread at a time without touching the session again.

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "zorva/catalog/catalog.h"
#include "zorva/engine/error.h"
#include "zorva/engine/files/hooks.h"
#include "zorva/engine/import.h"
#include "zorva/engine/import_cache.h"
#include "zorva/engine/import_expand.h"
#include "zorva/engine/sidecar_naming.h"

namespace zorva::engine::import {

// The highest first number of the rename sequence.
inline constexpr std::uint64_t MOST_RENAME_START = 1'000'000'000;

// Progress shared with the thread that shows it.
struct ImportCounters {
    std::shared_ptr<std::atomic<std::uint64_t>> found = std::make_shared<std::atomic<std::uint64_t>>(0);
    std::shared_ptr<std::atomic<std::uint64_t>> decided = std::make_shared<std::atomic<std::uint64_t>>(0);
    std::shared_ptr<std::atomic<std::uint64_t>> to_probe = std::make_shared<std::atomic<std::uint64_t>>(0);
    std::shared_ptr<std::atomic<std::uint64_t>> probed = std::make_shared<std::atomic<std::uint64_t>>(0);
};

// A file the library holds: its photo and whether that is a local photo.
struct HeldPath {
    catalog::model::PhotoId photo;
    bool local = false;
};

struct ImportJob {
    ImportOptions options;
    std::string import_time;  // "YYYY-MM-DDTHH:MM:SS", UTC, for every photo of the job
    std::optional<std::filesystem::path> library_folder;  // the open library's, when on disk
    std::optional<std::filesystem::path> destination;     // of copies and moves
    // The catalog as it was when the job was built; the first preparation turns it into the
    // two indexes.
    std::optional<catalog::Catalog> snapshot;
    bool ignore_deleted = false;
    std::unordered_map<std::string, HeldPath> path_index;  // by path key
    // By content hash text; no photo for a file added earlier in this import.
    std::unordered_map<std::string, std::optional<catalog::model::PhotoId>> content_index;
    ProbeCache probe_cache;  // taken out of the session; reused entries leave it
    ImportCounters counters;
    std::shared_ptr<const files::Prober> prober;
    std::shared_ptr<const files::FileReader> source_hook;  // handed unchanged to the transfers
    std::uint64_t rename_counter = 1;
    SidecarNaming sidecar_naming = SidecarNaming::Stem;
    ImportMode mode = ImportMode::Add;  // as run: a copy or move without a library on disk adds

    // The job for the options, or why they can't run: "browsing a folder never moves its
    // files", "copying or moving needs a destination folder or an open library". Nothing of
    // the session changes on a refusal; otherwise its probe cache is taken.
    static std::expected<ImportJob, EngineError> create(Session& s, ImportOptions options);

    // The files of the paths, leaving out the library folder; counted as found.
    Expanded expand(std::span<const std::string> paths);
};

}  // namespace zorva::engine::import
