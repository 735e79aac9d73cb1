// A read catalog checked before anything of it reaches the library, the identity its photos
// keep across imports, and the migration's seam.
#include "zorva/engine/lightroom_catalog.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/engine/session.h"

namespace zorva::engine::lightroom_catalog {

namespace {

// Longest chain from a collection up to its root: 64 rows pass, a 65th is refused.
constexpr std::size_t MAX_COLLECTION_DEPTH = 64;
constexpr std::string_view IMPORT_COMMAND = "library.importLightroom";

}  // namespace

// The error_code overload turns a file system error into false instead of an exception.
bool CatalogPhoto::original_is_file() const {
    if (original_access.state != OriginalAccess::State::Opened) return false;
    std::error_code ec;
    return !original_path.empty() && std::filesystem::is_regular_file(original_path, ec);
}

std::int64_t CatalogPhoto::master() const { return number_for_job(image, "masterImage"); }

// Stops at the first rule broken: unique photo ids, virtual copies that point at a real master,
// and a collection tree without cycles.
std::expected<void, std::string> validate(const CatalogImport& import) {
    std::unordered_map<std::int64_t, const CatalogPhoto*> by_id;
    by_id.reserve(import.photos.size());
    for (const auto& photo : import.photos)
        if (!by_id.emplace(photo.id_local, &photo).second) return std::unexpected(std::string("duplicate source photo ids"));
    for (const auto& photo : import.photos) {
        // 0 marks a photo that is no virtual copy. A copy must name another photo of the import
        // that is itself no copy: 12 with master 10 passes if 10 has master 0, but 13 with master
        // 12 is refused.
        const std::int64_t master = photo.master();
        if (master == 0) continue;
        const auto it = by_id.find(master);
        if (master == photo.id_local || it == by_id.end() || it->second->master() != 0)
            return std::unexpected(fmt::format("invalid virtual copy master for {}", photo.id_local));
    }
    std::unordered_map<std::int64_t, std::int64_t> parent_of;
    for (const auto& row : import.collections)
        parent_of.insert_or_assign(number_for_job(row, "id_local"), number_for_job(row, "parent"));
    std::unordered_set<std::int64_t> visited;
    for (const auto& [start, unused] : parent_of) {
        visited.clear();
        // Climbs from each collection until parent 0 or a parent that isn't listed. With 5 under 8
        // and 8 under 5, the third step meets 5 again and fails.
        for (auto at = parent_of.find(start); at != parent_of.end(); at = parent_of.find(at->second)) {
            if (visited.size() >= MAX_COLLECTION_DEPTH || !visited.insert(at->first).second)
                return std::unexpected(std::string("cyclic or overly deep collection hierarchy"));
            if (at->second == 0) break;
        }
    }
    return {};
}

std::string normalised_path(std::string_view path) {
    std::string out(path);
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

// Both slash styles give one key: C:\cat\main and C:/cat/main with id 7 both become C:/cat/main:7.
std::string catalog_key(std::string_view catalog_path, std::int64_t id) {
    return fmt::format("{}:{}", normalised_path(catalog_path), id);
}

// The global id doesn't depend on where the catalog lies, so such photos are recognised after the
// catalog has moved; the fallback key changes with the path.
std::string identity(std::string_view catalog_path, const CatalogPhoto& photo) {
    if (!photo.id_global.empty()) return photo.id_global;
    return catalog_key(catalog_path, photo.id_local);
}

EngineError error(std::string message) {
    return EngineError(EngineError::BadParams{std::string(IMPORT_COMMAND), std::move(message)});
}

}  // namespace zorva::engine::lightroom_catalog
