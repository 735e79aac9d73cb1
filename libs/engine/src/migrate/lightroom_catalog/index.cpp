// The import index file: read with the record reader (object or two-element array, a key
// given twice at the top refused, unknown keys skipped, the last of a repeated map key kept),
// written compactly and replaced atomically.
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "zorva/fsx/safe_write.h"
#include "zorva/engine/migrate/lightroom_catalog.h"
#include "zorva/engine/migrate/lightroom_index.h"
#include "zorva/fsx/read.h"
#include "zorva/json/read.h"
#include "zorva/json/write.h"

namespace zorva::engine::lightroom_catalog {

namespace {

constexpr std::string_view INDEX_TOO_LARGE = "Lightroom import index exceeds 16 MiB";

}  // namespace

std::expected<ImportIndex, EngineError> load_index(const std::optional<std::filesystem::path>& path) {
    if (!path) return ImportIndex{};
    struct stat st {};
    if (::stat(path->c_str(), &st) != 0) {
        if (errno == ENOENT) return ImportIndex{};
        return std::unexpected(error(fsx::IoError::from_errno(errno).message()));
    }
    if (S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) > INDEX_LIMIT)
        return std::unexpected(error(std::string(INDEX_TOO_LARGE)));
    auto read = fsx::read_regular(*path, INDEX_LIMIT);
    if (!read) {
        if (read.error().reason() == fsx::IoKind::NotFound) return ImportIndex{};
        // Checked above, so a refusal by size means the file grew while it was read.
        if (read.error().code() == 0 && read.error().message() != "not a regular file")
            return std::unexpected(error(std::string(INDEX_TOO_LARGE)));
        return std::unexpected(error(read.error().message()));
    }
    auto index = json::from_text<ImportIndex>(*read);
    if (!index) return std::unexpected(error("invalid Lightroom import index: " + index.error().message()));
    return std::move(*index);
}

std::expected<std::string, EngineError> index_text(const ImportIndex& index) {
    std::string text = json::to_text(index);
    if (text.size() > INDEX_LIMIT) return std::unexpected(error(std::string(INDEX_TOO_LARGE)));
    return text;
}

std::expected<void, EngineError> save_index(const std::filesystem::path& library_folder, const ImportIndex& index) {
    auto text = index_text(index);
    if (!text) return std::unexpected(std::move(text.error()));
    if (auto written = fsx::replace(library_folder / INDEX_FILE, *text); !written)
        return std::unexpected(error(written.error().message()));
    return {};
}

}  // namespace zorva::engine::lightroom_catalog
