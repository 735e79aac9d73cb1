/*
 * Takes a path for a catalog from its file name alone, which needs a case-sensitive .lrcat ending
 * with something before it.
 */
#include "zorva/engine/lightroom_folder.h"

namespace zorva::engine::lightroom_folder {

CatalogAt lightroom_catalog_at(const std::filesystem::path& path) {
    const auto name = path.filename().string();
    constexpr std::string_view suffix = ".lrcat";
    if (name.size() > suffix.size() && name.ends_with(suffix)) return {true, path};
    return {};
}

}  // namespace zorva::engine::lightroom_folder
