#pragma once
// Finding the files of missing photos in a folder the user names. The search itself is not
// built yet: there are no candidates and no plan.

#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/catalog/model/ids.h"

namespace zorva::catalog {
class Catalog;
}

namespace zorva::engine::missing {

// A photo whose file is missing, with the folder it was recorded in.
struct Candidate {
    catalog::model::PhotoId photo;
    std::string folder;
};

// A missing photo's file found elsewhere, by its name (and size) or by its content.
struct FoundFile {
    catalog::model::PhotoId id;
    std::string from, to;
    bool by_content = false;
    nlohmann::json to_json() const;
};

// A missing photo with several files that could all be its own.
struct AmbiguousFile {
    catalog::model::PhotoId id;
    std::string from;
    std::vector<std::string> candidates;
    nlohmann::json to_json() const;
};

// What a search found; its JSON form is the parameter object of "library.findMissing".
struct FindPlan {
    std::vector<FoundFile> found;
    std::vector<catalog::model::PhotoId> missing;
    std::vector<AmbiguousFile> ambiguous;
    nlohmann::json to_json() const;
};

std::vector<Candidate> find_candidates(const catalog::Catalog& catalog);

// On the calling thread: the plan, or why there is none.
std::expected<FindPlan, std::string> plan_find_missing(std::span<const Candidate> candidates,
                                                      const std::filesystem::path& folder);

}  // namespace zorva::engine::missing
