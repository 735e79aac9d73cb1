#pragma once
// Whether a path is, or belongs to, a Lightroom Classic catalog, which must be imported and
// never opened as a library: the catalog file, its companion files, its data folders and
// bundles, the folder holding it and its Backups folder. Only names and what exists on disk
// are looked at; nothing is ever opened.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

namespace zorva::engine::lightroom_folder {

// Not a catalog ({false}), a catalog location without a catalog file ({true}), or a catalog
// file ({true, file}).
struct CatalogAt {
    bool is_catalog = false;
    std::optional<std::filesystem::path> file;  // the catalog file, when one can be named
    friend bool operator==(const CatalogAt&, const CatalogAt&) = default;
};

// Calls `entry` with the names of the folder's first `limit` entries (an entry that can't be
// read still counts); false when the folder can't be listed.
using ListFolder = std::function<bool(const std::filesystem::path& folder, std::size_t limit,
                                      const std::function<void(std::string_view name)>& entry)>;

// The folder listed with opendir and readdir.
bool list_folder(const std::filesystem::path& folder, std::size_t limit,
                 const std::function<void(std::string_view name)>& entry);

CatalogAt lightroom_catalog_at(const std::filesystem::path& path);
CatalogAt lightroom_catalog_at(const std::filesystem::path& path, const ListFolder& list);

// The ".lrcat" file in the folder whose path sorts first, among its first 10,000 entries.
std::optional<std::filesystem::path> find_lrcat(const std::filesystem::path& folder, const ListFolder& list = list_folder);

// The candidate when it is an existing regular file, else the catalog found in the folder.
std::optional<std::filesystem::path> catalog_or_scan(const std::optional<std::filesystem::path>& candidate,
                                                     const std::optional<std::filesystem::path>& folder,
                                                     const ListFolder& list = list_folder);

// The text without the suffix when it ends with it ignoring ASCII case, cut on a character
// boundary.
std::optional<std::string_view> strip_suffix_nocase(std::string_view text, std::string_view suffix);

}  // namespace zorva::engine::lightroom_folder
