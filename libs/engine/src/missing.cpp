// The search for missing photos' files, in least form.

#include "zorva/engine/missing.h"

#include <nlohmann/json.hpp>

namespace zorva::engine::missing {

nlohmann::json FoundFile::to_json() const {
    return {{"id", id.value}, {"from", from}, {"to", to}, {"by", by_content ? "content" : "name"}};
}

nlohmann::json AmbiguousFile::to_json() const {
    return {{"id", id.value}, {"from", from}, {"candidates", candidates}};
}

nlohmann::json FindPlan::to_json() const {
    auto rows = [](const auto& list) {
        auto out = nlohmann::json::array();
        for (const auto& row : list) out.push_back(row.to_json());
        return out;
    };
    auto gone = nlohmann::json::array();
    for (const auto id : missing) gone.push_back(id.value);
    return {{"found", rows(found)}, {"missing", std::move(gone)}, {"ambiguous", rows(ambiguous)}};
}

std::vector<Candidate> find_candidates(const catalog::Catalog&) { return {}; }

std::expected<FindPlan, std::string> plan_find_missing(std::span<const Candidate>, const std::filesystem::path&) {
    return std::unexpected(std::string("finding missing photos is not available yet"));
}

}  // namespace zorva::engine::missing
