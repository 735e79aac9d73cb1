// A read catalog checked before anything of it reaches the library, the identity its photos
// keep across imports, and the migration's seam.
#include "zorva/engine/migrate/lightroom_catalog.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/engine/session.h"

namespace zorva::engine::lightroom_catalog {

namespace catalog_rows = foreign::catalog_rows;

namespace {

// The number of levels a chain may have, counting the collection it starts from: 64 pass, and the
// step onto a 65th is refused by validate.
constexpr std::size_t MAX_COLLECTION_DEPTH = 64;
constexpr std::string_view IMPORT_COMMAND = "library.importLightroom";

// A collection counts unless its "systemOnly" column is a number other than 0.
bool user_collection(const catalog_rows::CatalogRow& row) {
    const auto system_only = row.get("systemOnly");
    if (!system_only) return true;
    if (const auto* i = std::get_if<std::int64_t>(&*system_only)) return *i == 0;
    if (const auto* r = std::get_if<double>(&*system_only)) return *r == 0;
    return true;
}

}  // namespace

// Reads the catalog and reports on it, without validating it or touching the library. An original
// is listed as missing both when its file is not there and when access to it was not opened.
std::expected<nlohmann::json, base::ErrorCause> inspect(const std::filesystem::path& path, const std::atomic<bool>& cancel,
                                                   std::atomic<std::uint64_t>& total, std::atomic<std::uint64_t>& done) {
    auto read = read_with_progress(path, cancel, total, done);
    if (!read) return std::unexpected(std::move(read.error()));
    std::size_t collections = 0;
    for (const auto& row : read->collections)
        if (user_collection(row)) ++collections;
    auto missing = nlohmann::json::array();
    for (const auto& photo : read->photos)
        if (!photo.original_is_file()) missing.push_back(photo.original_path);
    return nlohmann::json{{"collections", collections},
                          {"missing", std::move(missing)},
                          {"photos", read->photos.size()},
                          {"warnings", read->warnings}};
}

// The access state is tested first, so the disk is not asked about an original that was not
// opened. The error_code overload turns a failing lookup into false instead of an exception.
bool CatalogPhoto::original_is_file() const {
    if (original_access.state != OriginalAccess::State::Opened) return false;
    std::error_code ec;
    return !original_path.empty() && std::filesystem::is_regular_file(original_path, ec);
}

std::int64_t CatalogPhoto::master() const { return catalog_rows::number_for_job(image, "masterImage"); }

// The ids are gathered in a pass of their own, so a copy may stand before its master in the list.
std::expected<void, base::ErrorCause> validate(const CatalogImport& import) {
    std::unordered_map<std::int64_t, const CatalogPhoto*> by_id;
    by_id.reserve(import.photos.size());
    for (const auto& photo : import.photos)
        if (!by_id.emplace(photo.id_local, &photo).second) return std::unexpected(base::ErrorCause{base::ErrorKind::Malformed, "duplicate source photo ids"});
    for (const auto& photo : import.photos) {
        const std::int64_t master = photo.master();
        if (master == 0) continue;
        const auto it = by_id.find(master);
        // A master must be another photo of this import that is not itself a copy. With copies one
        // level deep, working the masters before the copies is enough for each copy to find its
        // master's record.
        if (master == photo.id_local || it == by_id.end() || it->second->master() != 0)
            return std::unexpected(base::ErrorCause{base::ErrorKind::Malformed, fmt::format("invalid virtual copy master for {}", photo.id_local)});
    }
    std::unordered_map<std::int64_t, std::int64_t> parent_of;
    for (const auto& row : import.collections)
        parent_of.insert_or_assign(catalog_rows::number_for_job(row, "id_local"), catalog_rows::number_for_job(row, "parent"));
    std::unordered_set<std::int64_t> visited;
    for (const auto& [start, unused] : parent_of) {
        visited.clear();
        // The walk climbs until parent 0 or a parent that has no row, and accepts both ends. With
        // 5 under 7 and 7 under 5, a start at 5 visits 5 and 7, then fails to insert 5 again.
        for (auto at = parent_of.find(start); at != parent_of.end(); at = parent_of.find(at->second)) {
            if (visited.size() >= MAX_COLLECTION_DEPTH || !visited.insert(at->first).second)
                return std::unexpected(base::ErrorCause{base::ErrorKind::Malformed, "cyclic or overly deep collection hierarchy"});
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

std::string catalog_key(std::string_view catalog_path, std::int64_t id) {
    return fmt::format("{}:{}", normalised_path(catalog_path), id);
}

std::string identity(std::string_view catalog_path, const CatalogPhoto& photo) {
    // The global id does not depend on where the catalog lies; the fallback does. Photo 12 of
    // C:\cat\a.lrcat becomes "C:/cat/a.lrcat:12", so a moved catalog gives such a photo a new key.
    if (!photo.id_global.empty()) return photo.id_global;
    return catalog_key(catalog_path, photo.id_local);
}

EngineError error(std::string message) {
    return EngineError(EngineError::BadParams{std::string(IMPORT_COMMAND), std::move(message)});
}

EngineError error(base::ErrorCause cause) {
    // Copied out first, because the cause itself is moved into the error afterwards.
    std::string message = cause.message;
    return error(std::move(message)).because(std::move(cause));
}

}  // namespace zorva::engine::lightroom_catalog
