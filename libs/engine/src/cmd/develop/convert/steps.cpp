/*
 * Small list helpers behind the conversion commands: one thins the versions a duplicate takes
 * along, two turn photo ids into files to probe, and one reads the new ids back from the edit-copy
 * results.
 */
#include <nlohmann/json.hpp>

#include "zorva/catalog/catalog.h"
#include "zorva/engine/cmd/develop/convert.h"
#include "zorva/engine/cmd/params.h"

namespace zorva::engine::cmd::convert {

void duplicate_kept_versions(std::vector<catalog::model::Version>& versions) {
    // Versions made automatically go; the others stay in their order.
    std::erase_if(versions, [](const catalog::model::Version& v) { return v.automatic; });
}

std::vector<std::pair<catalog::model::PhotoId, std::string>> reload_file_targets(
    std::span<const catalog::model::PhotoId> ids, const catalog::Catalog& catalog) {
    std::vector<std::pair<catalog::model::PhotoId, std::string>> out;
    for (const auto id : ids) {
        const auto* photo = catalog.find_photo(id);
        // Ids without a record and photos without a file drop out, so the result can be shorter
        // than the ids.
        if (!photo) continue;
        if (const auto* file = photo->source.as_file()) out.emplace_back(id, file->path);
    }
    return out;
}

std::vector<std::string> reload_probe_paths(std::span<const std::pair<catalog::model::PhotoId, std::string>> targets) {
    std::vector<std::string> out;
    out.reserve(targets.size());
    // One path per target in the same order, since reload matches probes to targets by index.
    for (const auto& target : targets) out.push_back(target.second);
    return out;
}

std::vector<catalog::model::PhotoId> edit_copy_ids(std::span<const nlohmann::json> results) {
    std::vector<catalog::model::PhotoId> out;
    for (const auto& result : results) {
        // Entries without a usable whole-number id are skipped instead of failing the call.
        if (!result.is_object()) continue;
        const auto id = result.find("id");
        if (id == result.end()) continue;
        if (const auto number = whole_number(*id)) out.push_back(catalog::model::PhotoId{*number});
    }
    return out;
}

}  // namespace zorva::engine::cmd::convert
