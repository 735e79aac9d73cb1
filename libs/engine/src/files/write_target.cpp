/*
 * Checks paths that are about to be written to by handing each question to an OriginalGuard. The
 * guard is built anew for every call from the session's catalog, library folder and config folder,
 * so an answer reflects the session as it is then.
 */
#include "zorva/engine/config.h"
#include "zorva/engine/files/originals.h"
#include "zorva/engine/session.h"
#include "zorva/engine/files/write_checks.h"

namespace zorva::engine {

std::shared_ptr<const originals::OriginalGuard> WriteChecks::original_guard() const {
    std::optional<std::filesystem::path> folder;
    // Only a persistent library has a folder to name; without one the guard gets nullopt here.
    if (session_.library.storage && session_.library.storage->persistent) folder = session_.library.storage->folder;
    return std::make_shared<const originals::OriginalGuard>(session_.library.catalog, std::move(folder), config::config_dir());
}

std::optional<std::string> WriteChecks::check_write_target(std::string_view path) const {
    return original_guard()->check(path);
}

std::optional<std::string> WriteChecks::check_write_folder(std::string_view folder) const {
    return original_guard()->check_folder(folder);
}

std::optional<std::string> WriteChecks::check_previews_folder(std::string_view folder) const {
    return original_guard()->check_previews_folder(folder);
}

}  // namespace zorva::engine
