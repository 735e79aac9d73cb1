#pragma once
// Whether a path is, or belongs to, a Lightroom Classic catalog, which must be imported and
// never opened as a library. For now only a path whose name ends in ".lrcat" counts.

#include <filesystem>
#include <optional>

namespace zorva::engine::lightroom_folder {

struct CatalogAt {
    bool is_catalog = false;
    std::optional<std::filesystem::path> file;  // the catalog file, when one can be named
};

CatalogAt lightroom_catalog_at(const std::filesystem::path& path);

}  // namespace zorva::engine::lightroom_folder
