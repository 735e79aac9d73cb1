// Where a catalog photo's original lies on this machine: its root folder (perhaps moved with
// the catalog), the folder below it and its file name, resolved as paths another machine
// stored. A path that is not text is refused rather than altered, so that no record names a
// file that is not there.
#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "zorva/base/unicode.h"
#include "zorva/catalog/path_text.h"
#include "zorva/engine/migrate/doc_path.h"
#include "zorva/engine/migrate/lightroom_catalog.h"

namespace zorva::engine::lightroom_catalog {

namespace catalog_rows = foreign::catalog_rows;

namespace {

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// On this platform an absolute path is one that begins with "/".
bool absolute_looking(std::string_view text) {
    // Backslash and drive-letter forms count too, since the catalog may come from another system.
    // `D:Photos` is enough; no separator is needed after the colon.
    if (text.starts_with('/') || text.starts_with('\\')) return true;
    return text.size() >= 2 && is_ascii_letter(text[0]) && text[1] == ':';
}

// Joined as path components are: one that is absolute replaces what came before it.
void join_component(std::string& path, std::string_view component) {
    if (component.starts_with('/')) {
        path.assign(component);
        return;
    }
    // "/pics" joined with an empty folder becomes "/pics/", and "x.dng" then gives "/pics/x.dng"
    // without a doubled separator.
    if (!path.empty() && path.back() != '/') path.push_back('/');
    path.append(component);
}

// With the error code a failed lookup reads as "not a folder" instead of throwing.
bool is_folder(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::is_directory(p, ec);
}

// The resolver's accepted path, when it is an existing folder.
std::optional<std::filesystem::path> resolved_folder(std::string_view stored, const std::filesystem::path& catalog) {
    auto resolved = doc_path::resolve(stored, catalog);
    if (resolved && is_folder(*resolved)) return std::move(*resolved);
    return std::nullopt;
}

// The path's text, or the catalog's refusal of a path that is not UTF-8.
std::expected<std::string, std::string> path_as_text(const std::filesystem::path& p) {
    auto text = catalog::path_text(p.native());
    if (!text) return std::unexpected(text.error().message());
    return std::move(*text);
}

}  // namespace

// Gives a folder only if the stored absolute path leads to no existing folder while the relative
// one, taken from the catalog, does. Otherwise the caller keeps the absolute path.
std::optional<std::filesystem::path> relocated_root(std::string_view absolute, std::string_view relative,
                                                    const std::filesystem::path& catalog) {
    // An absolute "relative" path says nothing about where the catalog moved to.
    if (relative.empty() || std::filesystem::path(relative).is_absolute()) return std::nullopt;
    if (resolved_folder(absolute, catalog)) return std::nullopt;
    return resolved_folder(relative, catalog);
}

// Refused roots get an entry as well, because the photo join treats a root without one as a
// malformed catalog.
std::unordered_map<std::int64_t, RootFolder> resolve_roots(const std::vector<catalog_rows::CatalogRow>& rows,
                                                           const std::filesystem::path& catalog,
                                                           std::vector<std::string>& warnings) {
    std::vector<const catalog_rows::CatalogRow*> order;
    order.reserve(rows.size());
    for (const auto& row : rows) order.push_back(&row);
    // Warnings come out in id order whatever the table order. For a repeated id the stable sort
    // keeps the later row last, and that row wins in `roots`.
    std::stable_sort(order.begin(), order.end(), [](const catalog_rows::CatalogRow* a, const catalog_rows::CatalogRow* b) {
        return catalog_rows::number_for_job(*a, "id_local") < catalog_rows::number_for_job(*b, "id_local");
    });
    std::unordered_map<std::int64_t, RootFolder> roots;
    for (const catalog_rows::CatalogRow* row : order) {
        const std::string_view name = catalog_rows::text(*row, "name");
        const std::string_view absolute = catalog_rows::text(*row, "absolutePath");
        RootFolder root;
        root.path = std::string(absolute);
        if (const auto moved = relocated_root(absolute, catalog_rows::text(*row, "relativePathFromCatalog"), catalog)) {
            // This text may differ from the real path if that isn't UTF-8, so the check below
            // looks at the path itself. The reason it stores is later passed on to the photos
            // under this root.
            root.path = base::to_valid_utf8(moved->native());
            warnings.push_back(fmt::format("root folder {}: {} not found; using {} (relative to the catalog)", name,
                                           absolute, root.path));
            if (auto as_text = path_as_text(*moved); !as_text) root.refused_photos = std::move(as_text.error());
        }
        if (!root.refused_photos.empty()) {
            root.refused = true;
            warnings.push_back(fmt::format(
                "root folder {}: {} is not opened: {}; its photos are listed as missing and not added", name, root.path,
                root.refused_photos));
        } else if (auto resolved = doc_path::resolve(root.path, catalog); !resolved && resolved.error()) {
            root.refused = true;
            warnings.push_back(fmt::format(
                "root folder {}: {} is not opened: {}; its photos are listed as missing and not added", name, root.path,
                quarn::docpath::display(*resolved.error())));
        }
        roots.insert_or_assign(catalog_rows::number_for_job(*row, "id_local"), std::move(root));
    }
    return roots;
}

// For a single path; a caller with many photos works out the catalog base once and calls
// `original_path_on`.
OriginalPath original_path(std::string_view root, std::string_view from_root, std::string_view file_name,
                           const std::filesystem::path& catalog) {
    return original_path_on(root, from_root, file_name, doc_path::absolute_base(catalog));
}

// Ends in one of three states: refused with a reason, opened with the resolved path, or unresolved
// with the joined path. A path is returned in each case, so a warning or a list of missing files
// can show it.
OriginalPath original_path_on(std::string_view root, std::string_view from_root, std::string_view file_name,
                              std::string_view catalog_base) {
    std::string joined(root);
    join_component(joined, from_root);
    join_component(joined, file_name);
    std::string assembled = base::to_valid_utf8(joined);
    // Tested on the separate parts, because after joining an absolute part can no longer be told
    // from the root.
    if (absolute_looking(from_root) || absolute_looking(file_name))
        return {std::move(assembled), OriginalAccess::refused("its folder or file name is an absolute path")};
    auto resolved = doc_path::resolve_text(assembled, catalog_base);
    if (resolved) {
        // The resolved path can hold bytes that aren't text even though the assembled one was made
        // valid, so it is checked again.
        if (auto as_text = catalog::path_text(*resolved); !as_text)
            return {base::to_valid_utf8(*resolved), OriginalAccess::refused(as_text.error().message())};
        return {std::move(*resolved), OriginalAccess::opened()};
    }
    if (resolved.error())
        return {std::move(assembled), OriginalAccess::refused(std::string(quarn::docpath::display(*resolved.error())))};
    return {std::move(assembled), OriginalAccess::unresolved()};
}

}  // namespace zorva::engine::lightroom_catalog
