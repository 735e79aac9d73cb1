#pragma once
// Another program's catalog file read for what it holds, and imported into the library. The
// reader and the migration are reached through the session's `lightroom` access; until one
// is installed both answer NOT_AVAILABLE.

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/engine/error.h"
#include "zorva/json/boxed.h"

namespace zorva::engine {
class Session;
}

namespace zorva::engine::lightroom_catalog {

inline constexpr std::string_view NOT_AVAILABLE = "catalog import is not available yet";

// How far a reading has come, for whoever watches it.
struct Progress {
    std::atomic<std::uint64_t> done{0};
    std::atomic<std::uint64_t> total{0};
};

struct CatalogPhoto {
    std::string path;  // the original's path as resolved on this computer

    // Whether the original is an existing file here.
    bool original_is_file() const;
};

// One collection row: its columns by name ("systemOnly" among them).
struct CollectionRow {
    json::Boxed columns = json::Boxed::object();
};

struct CatalogImport {
    std::vector<CatalogPhoto> photos;
    std::vector<CollectionRow> collections;
    std::vector<std::string> warnings;
};

class CatalogAccess {
public:
    virtual ~CatalogAccess() = default;
    // Reads the catalog without changing it; the error is the reader's text.
    virtual std::expected<CatalogImport, std::string> read(const std::filesystem::path& path, Progress& progress,
                                                           const std::atomic<bool>& cancel) const = 0;
    // The whole migration, committed into the session's library; its report.
    virtual std::expected<nlohmann::json, EngineError> import(Session& session, const std::filesystem::path& path,
                                                              bool update_existing) const = 0;
};

std::expected<CatalogImport, std::string> read_with_progress(const Session& session, const std::filesystem::path& path,
                                                             Progress& progress, const std::atomic<bool>& cancel);
std::expected<nlohmann::json, EngineError> import(Session& session, const std::filesystem::path& path,
                                                  bool update_existing);

}  // namespace zorva::engine::lightroom_catalog
