#pragma once
// Finding the files of missing photos in a folder the user names. The search reads the disk
// and nothing else, so it runs on any thread: the candidates are taken from the catalog on the
// UI thread, the plan is made elsewhere and committed back on the UI thread, where whatever
// changed in between is skipped.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/base/error.h"
#include "zorva/catalog/model/ids.h"

namespace zorva::catalog {
class Catalog;
}
namespace zorva::catalog::model {
struct Photo;
}

namespace zorva::engine::missing {

// One photo of the library with a file of its own, as the search sees it.
struct Candidate {
    std::string path;                 // its recorded path
    std::optional<std::string> hash;  // its stored hash
    catalog::model::PhotoId id;
    std::uint64_t size = 0;  // its recorded size; 0: unknown
    friend bool operator==(const Candidate&, const Candidate&) = default;
};

enum class FoundBy : std::uint8_t { name, content };

// A missing photo and the file chosen for it.
struct FoundFile {
    std::string from, to;
    catalog::model::PhotoId id;
    FoundBy by = FoundBy::name;
    friend bool operator==(const FoundFile&, const FoundFile&) = default;
};

// A missing photo with several files that could all be its own.
struct AmbiguousFile {
    std::string from;
    std::vector<std::string> candidates;  // in the order the walk met them
    catalog::model::PhotoId id;
    friend bool operator==(const AmbiguousFile&, const AmbiguousFile&) = default;
};

// What a search found; its JSON form is the parameter object of "library.findMissing".
struct FindPlan {
    std::vector<FoundFile> found;
    std::vector<AmbiguousFile> ambiguous;
    std::uint64_t missing = 0;  // searched photos not found, the ambiguous ones included
    nlohmann::json to_json() const;
    // Lenient: malformed entries are skipped, a bad count reads as 0.
    static FindPlan from_json(const nlohmann::json& value);
    friend bool operator==(const FindPlan&, const FindPlan&) = default;
};

// The part of the photo's content hash before the first ":"; none when absent or empty.
std::optional<std::string> stored_hash(const catalog::model::Photo& photo);
// A photo whose source is a file and that is neither in Recently Deleted nor browsed in place.
bool is_live_file(const catalog::model::Photo& photo);
// The last component of the path, folded for comparison; empty without one.
std::string name_key(std::string_view path);
// The whole path as the catalog compares paths: one key for every letter case and Unicode
// form of its names.
std::string path_key(std::string_view path);

// One candidate per live file photo, in ascending id order.
std::vector<Candidate> find_candidates(const catalog::Catalog& catalog);

// Searches the folder for the files of the candidates whose recorded file is missing now.
// "{folder}: not a folder" (not found) when the folder does not exist.
std::expected<FindPlan, base::ErrorCause> plan_find_missing(std::span<const Candidate> candidates,
                                                      const std::filesystem::path& folder);

}  // namespace zorva::engine::missing
