/*
 * Works out which folder holds the library, from the environment or from a path given by the user,
 * and compares and recognises such folders. default_dir takes ZORVA_LIBRARY as it stands and
 * otherwise goes through adopt_legacy_dir, which may rename a folder on disk. File system errors
 * are taken as codes and turned into a fallback answer, not thrown.
 */
#include "zorva/engine/library/folder.h"

#include <cstdlib>
#include <system_error>

#include <fmt/format.h>

#include "library/log_target.h"
#include "zorva/base/log.h"
#include "zorva/base/unicode.h"

namespace zorva::engine::library {
namespace fs = std::filesystem;

namespace {


// A variable set to nothing counts as unset.
std::optional<std::string> env_value(const char* name) {
    const char* v = std::getenv(name);
    if (!v || !*v) return std::nullopt;
    return std::string(v);
}

bool is_file(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

}  // namespace

std::optional<fs::path> default_dir() {
    if (auto dir = env_value("ZORVA_LIBRARY")) return fs::path(*dir);
    const auto home = env_value("HOME");
    if (!home) return std::nullopt;
    const fs::path pictures = fs::path(*home) / "Pictures";
    return adopt_legacy_dir(pictures / DEFAULT_NAME, pictures / LEGACY_NAME);
}

// Anything already at `new_dir`, even a file, wins and leaves `legacy` alone. If the rename fails,
// the old path is returned so the library there stays in use.
fs::path adopt_legacy_dir(const fs::path& new_dir, const fs::path& legacy) {
    std::error_code ec;
    if (const auto st = fs::status(new_dir, ec); !ec && st.type() != fs::file_type::not_found) return new_dir;
    if (!fs::is_directory(legacy, ec)) return new_dir;
    fs::rename(legacy, new_dir, ec);
    if (ec) {
        base::log::warn(LIBRARY_LOG, fmt::format("can't move {} to {} ({}); still using the old location", legacy.string(),
                                            new_dir.string(), ec.message()));
        return legacy;
    }
    base::log::info(LIBRARY_LOG, fmt::format("moved {} to {}", legacy.string(), new_dir.string()));
    return new_dir;
}

std::expected<fs::path, EngineError> resolve_dir(const fs::path& path) {
    std::error_code ec;
    const auto status = fs::status(path, ec);
    // A path that is missing or can't be examined passes unchanged, so a new library can be named.
    if (ec || status.type() == fs::file_type::directory || status.type() == fs::file_type::not_found) return path;
    const auto name = path.filename();
    // Naming a library's own file means its folder: "/x/Lib/catalog.log" gives "/x/Lib", a bare
    // "catalog.log" gives ".".
    if (name == "catalog.log" || name == "catalog.snap" || name == "catalog.lock") {
        return path.has_parent_path() ? path.parent_path() : fs::path(".");
    }
    return std::unexpected(EngineError::Failed{fmt::format("{} is a file; a library is a folder", path.string())});
}

bool is_library(const fs::path& folder) { return is_file(folder / "catalog.snap") || is_file(folder / "catalog.log"); }

bool same_dir(const fs::path& a, const fs::path& b) {
    std::error_code ea, eb;
    const auto ca = fs::canonical(a, ea);
    const auto cb = fs::canonical(b, eb);
    // Links and ".." are resolved only if both folders exist; otherwise the paths are compared as
    // written.
    if (!ea && !eb) return ca == cb;
    return a == b;
}

std::string program_name_of(const std::optional<fs::path>& exe) {
    const std::string product(PRODUCT_NAME);
    if (!exe || !exe->has_stem()) return product;
    const std::string stem = base::to_valid_utf8(exe->stem().string());
    if (stem.empty() || stem == "zorva" || stem == product) return product;
    return stem;
}

std::string program_name() {
    std::error_code ec;
    auto exe = fs::read_symlink("/proc/self/exe", ec);
    return program_name_of(ec ? std::nullopt : std::optional(std::move(exe)));
}

}  // namespace zorva::engine::library
