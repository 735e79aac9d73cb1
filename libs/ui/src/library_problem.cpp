#include "zorva/ui/library_problem.h"

#include <nlohmann/json.hpp>

namespace zorva::ui::panels::library_problem {

nlohmann::json LibraryProblem::to_json() const {
    return {{"path", path}, {"error", error}, {"temporarySession", temporary_session}, {"pendingImport", pending_paths.size()}};
}

}  // namespace zorva::ui::panels::library_problem
