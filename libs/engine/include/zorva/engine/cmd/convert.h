#pragma once
// The list steps of the duplicate, reload and edit-in-another-program commands: each filters
// a list, or builds one from it, under a fixed rule, and changes nothing else.

#include <span>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/catalog/model/ids.h"
#include "zorva/catalog/model/version.h"

namespace zorva::catalog {
class Catalog;
}

namespace zorva::engine::cmd::convert {

// The versions a duplicate keeps: the automatic ones removed, the others in their order.
void duplicate_kept_versions(std::vector<catalog::model::Version>& versions);

// For each id in turn, the id and its file's path when the catalog holds the photo and its
// source is a file; an id given twice gives two pairs.
std::vector<std::pair<catalog::model::PhotoId, std::string>> reload_file_targets(
    std::span<const catalog::model::PhotoId> ids, const catalog::Catalog& catalog);
// Each pair's path, in the same order.
std::vector<std::string> reload_probe_paths(std::span<const std::pair<catalog::model::PhotoId, std::string>> targets);

// The "id" of each value that is an object whose "id" is a whole number from 0 written without
// fraction or exponent; every other value gives nothing.
std::vector<catalog::model::PhotoId> edit_copy_ids(std::span<const nlohmann::json> results);

}  // namespace zorva::engine::cmd::convert
