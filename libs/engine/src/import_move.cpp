/*
 * Finds the photo that belongs to a sidecar by comparing folded file stems within its folder, and
 * hashes whole files piece by piece. Both jobs reach the disk through a FileCalls table, and the
 * overloads without one pass in the system's. Neither keeps any state between calls.
 */
#include "zorva/engine/import_move.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <span>

#include "zorva/base/unicode.h"
#include "zorva/catalog/query/text.h"
#include "zorva/engine/import.h"
#include "zorva/preview/hash.h"

namespace zorva::engine::import_move {

namespace fs = std::filesystem;

std::optional<std::string> sibling_photo(const fs::path& sidecar) { return sibling_photo(sidecar, FileCalls::system()); }

std::optional<std::string> sibling_photo(const fs::path& sidecar, const FileCalls& calls) {
    if (!sidecar.has_parent_path() || sidecar.stem().empty()) return std::nullopt;
    const auto names = calls.list(sidecar.parent_path());
    if (!names) return std::nullopt;
    const auto stem = catalog::query::fold_text(base::to_valid_utf8(sidecar.stem().native()));
    // The first supported entry in listing order wins, and its bare name is returned without the
    // folder. A folder that can't be listed gives the same empty answer as one without a match.
    for (const auto& name : *names) {
        const fs::path entry(name);
        if (!import::is_supported(entry)) continue;
        if (catalog::query::fold_text(base::to_valid_utf8(entry.stem().native())) == stem)
            return base::to_valid_utf8(name);
    }
    return std::nullopt;
}

fsx::IoResult<base::Hash128> hash_file(const fs::path& path) { return hash_file(path, FileCalls::system()); }

fsx::IoResult<base::Hash128> hash_file(const fs::path& path, const FileCalls& calls) {
    const int fd = calls.open_read(path);
    if (fd < 0) return std::unexpected(call_error(errno, path));
    preview::hash::Hasher128 hasher;
    std::array<std::uint8_t, 64 * 1024> piece;
    while (true) {
        const auto n = calls.read(fd, piece.data(), piece.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Kept before the close, which may overwrite errno.
            const int err = errno;
            calls.close(fd);
            return std::unexpected(call_error(err, path));
        }
        if (n == 0) break;
        hasher.update(std::span(piece.data(), static_cast<std::size_t>(n)));
    }
    calls.close(fd);
    return hasher.finish();
}

}  // namespace zorva::engine::import_move
