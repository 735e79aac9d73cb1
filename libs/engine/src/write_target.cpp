#include <filesystem>

#include "zorva/engine/originals.h"
#include "zorva/engine/session.h"

namespace zorva::engine {

std::optional<std::string> Session::check_write_target(std::string_view path) const {
    // A new file cannot replace an original: the usual case answers without building a guard.
    // A dangling symbolic link is something there.
    std::error_code error;
    const auto status = std::filesystem::symlink_status(std::filesystem::path(path), error);
    if (error || status.type() == std::filesystem::file_type::not_found) return std::nullopt;
    return originals::OriginalGuard(catalog).check(path);
}

}  // namespace zorva::engine
