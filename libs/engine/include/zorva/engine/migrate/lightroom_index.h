#pragma once
// What earlier imports of other programs' catalogs made: their photos' identities and their
// collections' keys, mapped to the library photos and albums they became. One small JSON
// file per library folder, "Interop/lightroom-index.json".

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "zorva/catalog/model/ids.h"
#include "zorva/engine/error.h"
#include "zorva/json/describe.h"

namespace zorva::engine::lightroom_catalog {

inline constexpr std::uint64_t INDEX_LIMIT = 16'777'216;
inline constexpr std::string_view INDEX_FILE = "Interop/lightroom-index.json";

struct ImportIndex {
    std::map<std::string, catalog::model::PhotoId> photos;
    std::map<std::string, catalog::model::AlbumId> collections;
    friend bool operator==(const ImportIndex&, const ImportIndex&) = default;
};

constexpr auto json_record(std::type_identity<ImportIndex>) {
    return json::record("ImportIndex", json::field("photos", &ImportIndex::photos).required(),
                        json::field("collections", &ImportIndex::collections).required());
}

// The index in the file at `path`; empty without a path (a library in memory) or without a
// file.
std::expected<ImportIndex, EngineError> load_index(const std::optional<std::filesystem::path>& path);

// The index as compact JSON, keys in map order; refused past 16 MiB.
std::expected<std::string, EngineError> index_text(const ImportIndex& index);

// Replaces the library folder's index file atomically (its "Interop" folder must exist).
std::expected<void, EngineError> save_index(const std::filesystem::path& library_folder, const ImportIndex& index);

}  // namespace zorva::engine::lightroom_catalog
