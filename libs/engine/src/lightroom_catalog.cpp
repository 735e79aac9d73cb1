#include "zorva/engine/lightroom_catalog.h"

#include <nlohmann/json.hpp>

#include "zorva/engine/session.h"

namespace zorva::engine::lightroom_catalog {

bool CatalogPhoto::original_is_file() const {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

std::expected<CatalogImport, std::string> read_with_progress(const Session& session, const std::filesystem::path& path,
                                                             Progress& progress, const std::atomic<bool>& cancel) {
    if (!session.lightroom) return std::unexpected(std::string(NOT_AVAILABLE));
    return session.lightroom->read(path, progress, cancel);
}

std::expected<nlohmann::json, EngineError> import(Session& session, const std::filesystem::path& path,
                                                  bool update_existing) {
    if (!session.lightroom)
        return std::unexpected(EngineError::failed(std::string(NOT_AVAILABLE), base::ErrorKind::Unsupported));
    return session.lightroom->import(session, path, update_existing);
}

}  // namespace zorva::engine::lightroom_catalog
