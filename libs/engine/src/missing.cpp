// The search for missing photos' files, in least form.

#include "zorva/engine/missing.h"

#include <nlohmann/json.hpp>

namespace zorva::engine::missing {

nlohmann::json FindPlan::to_json() const { return nlohmann::json::object(); }

std::vector<Candidate> find_candidates(const catalog::Catalog&) { return {}; }

std::expected<FindPlan, std::string> plan_find_missing(std::span<const Candidate>, const std::filesystem::path&) {
    return std::unexpected(std::string("finding missing photos is not available yet"));
}

}  // namespace zorva::engine::missing
