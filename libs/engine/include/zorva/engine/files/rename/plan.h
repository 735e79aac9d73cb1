#pragma once
// Planning the new names of photo files before they are renamed: each photo's template name,
// made unique in its folder so that no planned name overwrites a file, collides with another
// photo of the batch, or makes two photos share a stem sidecar only one of them owns.
// Planning never touches a file; it only asks whether paths exist and name the same file.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/catalog/catalog.h"
#include "zorva/engine/files/rename.h"

namespace zorva::engine::rename {

using PathTest = std::function<bool(const std::filesystem::path&)>;
using SameFileTest = std::function<bool(const std::filesystem::path&, const std::filesystem::path&)>;
using TextTest = std::function<bool(const std::string&)>;

// {"from", "from_path"?, "id", "to", "to_path"?}: the paths left out when none.
nlohmann::json plan_json(const RenamePlan& plan);
nlohmann::json plans_json(std::span<const RenamePlan> plans);

// The photos of the ids the catalog holds, in order; a file shared with an earlier photo of
// the list (a virtual copy's) is planned once, demo photos always.
std::vector<catalog::PhotoPtr> rename_photos(const catalog::Catalog& catalog, std::span<const catalog::model::PhotoId> ids);

// One plan per photo, in order, the photo at position i numbered start + i.
std::vector<RenamePlan> plan_rename_core(std::span<const catalog::PhotoPtr> photos, std::string_view name_template,
                                         std::uint64_t start, const PathTest& exists, const SameFileTest& same_file);

// The same for a preview off the UI thread: existence from the given test on path texts,
// sameness from the real disk.
std::vector<RenamePlan> plan_rename_photos(std::span<const catalog::PhotoPtr> photos, std::string_view name_template,
                                           std::uint64_t start, const TextTest& exists);

}  // namespace zorva::engine::rename
