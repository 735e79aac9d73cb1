#pragma once
// Scanning the sources of an import for review: expanding them into photo files, probing on
// up to 8 threads those the library does not hold by path (reusing unchanged earlier probes),
// and describing each file as an import candidate with the library's duplicates marked.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "zorva/base/parallel.h"
#include "zorva/engine/error.h"
#include "zorva/engine/files/hooks.h"
#include "zorva/engine/import/import.h"
#include "zorva/engine/import/cache.h"
#include "zorva/engine/import/expand.h"

namespace zorva::catalog {
class Catalog;
}

namespace zorva::engine {
struct RenderJob;
}

namespace zorva::engine::import {

// What every import expansion reads at most: folders below this depth are not read ...
inline constexpr std::size_t EXPAND_DEPTH = 32;
// ... and no more entries than this are looked at per chosen folder.
inline constexpr std::size_t EXPAND_ENTRIES = 1'000'000;

// expand_noting with the import's limits and no listener.
Expanded expand(std::span<const std::filesystem::path> sources, const std::optional<std::filesystem::path>& skip);

// The path rebuilt from its components (doubled separators, "." and a trailing separator
// gone), as text: two paths name the same library photo when their keys are equal.
std::string path_lookup_key(std::string_view path);

// How many files the import dialog prepares per batch: twice the processors up to 8, at least
// 8; `processors` 0 means unknown.
std::size_t batch_size();
std::size_t batch_size_for(unsigned processors);

// The file photos of a catalog by the key their path is looked up by (path_lookup_key), the
// first by id of each key. Views into the catalog, which must outlive it.
struct HeldPaths {
    std::unordered_map<std::string_view, const catalog::model::Photo*> by_key;
    std::deque<std::string> made_keys;  // the keys that are not the path itself
};
HeldPaths held_paths(const catalog::Catalog& catalog);

// What a scan needs, taken from the session on its thread and then used on another.
struct ScanInput {
    std::optional<std::filesystem::path> library_folder;  // skipped by the expansion
    std::shared_ptr<const catalog::Catalog> catalog;
    ProbeCache probe_cache;  // taken out of the session
    std::shared_ptr<const files::Prober> prober;
    std::vector<std::string> paths;
    // Which files the library holds get a candidate (none: every one). A folder scan has no
    // use for most of them, and a large folder holds hundreds of thousands.
    std::function<bool(const catalog::model::Photo&)> describe_held;
    // The catalog's photos by path, made beforehand (else the scan finds them itself): where
    // the files were being listed meanwhile, that work is out of the scan's way.
    std::shared_ptr<const HeldPaths> held;

    // Leaves the session's probe cache empty.
    static ScanInput take(Session& s, std::span<const std::string> paths);
};

// Shared with whoever shows the scan's progress and may cancel it.
struct ScanProgress {
    std::shared_ptr<base::CancelFlag> cancel = std::make_shared<base::CancelFlag>(false);
    std::shared_ptr<std::atomic<std::uint64_t>> total = std::make_shared<std::atomic<std::uint64_t>>(0);
    std::shared_ptr<std::atomic<std::uint64_t>> probed = std::make_shared<std::atomic<std::uint64_t>>(0);
};

struct ScanOutput {
    std::vector<ImportCandidate> candidates;  // in the order of the files
    ProbeCache probes;                        // this scan's successful probes, by path
};

// The candidates of already expanded files.
ScanOutput scan_files(ScanInput input, std::span<const std::string> files, const ScanProgress& progress);
// Expands the paths (leaving out the library folder) and scans the files; each link the
// expansion did not follow ends the list as a candidate whose error says why.
ScanOutput scan_with(ScanInput input, std::span<const std::string> paths, const ScanProgress& progress);
// The scan of the paths for the session: its probes become the session's whole probe cache.
std::vector<ImportCandidate> scan_session(Session& s, std::span<const std::string> paths);

}  // namespace zorva::engine::import
