#pragma once
// The library could not be opened (or there is nowhere to keep one): what the
// library-problem screen shows, and the paths waiting to be imported once a library is open.

#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace zorva::ui::panels::library_problem {

struct LibraryProblem {
    std::string path;   // empty when there is no library location
    std::string error;  // for the user
    std::vector<std::string> pending_paths;
    bool temporary_session = false;  // the user goes on without a library

    static LibraryProblem make(std::string path, std::string error) { return {std::move(path), std::move(error), {}}; }
    // {"path", "error", "temporarySession", "pendingImport" (how many paths wait)}.
    nlohmann::json to_json() const;
};

}  // namespace zorva::ui::panels::library_problem
