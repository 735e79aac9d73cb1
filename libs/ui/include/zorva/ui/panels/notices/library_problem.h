#pragma once
// The library could not be opened (or there is nowhere to keep one): the modal screen that
// says so, its banner while the user goes on without a library, and `open`, which retries.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/ui/tasks/task_scope.h"


namespace zorva::ui::panels::library_problem {

struct LibraryProblem {
    std::string path;   // empty when there is no library location
    std::string error;  // for the user
    std::vector<std::string> pending_paths;  // to import once a library is open
    bool temporary_session = false;  // the user goes on without a library
    bool can_retry = true;           // "Try Again" may be offered (with a path)

    static LibraryProblem make(std::string path, std::string error) {
        return {std::move(path), std::move(error), {}, false, true};
    }
    // {"path", "error", "temporarySession", "pendingImport" (how many paths wait)}.
    nlohmann::json to_json() const;
};

// The screen's buttons, in their order.
enum class Action { retry, choose, temporary, quit };

// What the screen offers this frame: whether "Try Again" and "Choose Another Library…" are on.
struct Offers {
    bool retry = false, choose = false;
};
Offers offers(const LibraryProblem& problem, bool folder_picker);

// What the screen is given: a task scope (its buttons open a library, a folder picker and the
// import of the paths that waited) and the problem it shows, which it clears or changes.
struct ProblemScope : TaskScope {
    ProblemScope(const TaskScope& scope, std::optional<LibraryProblem>& problem) : TaskScope(scope), problem(problem) {}
    // From the whole application, for the callers that still hold it.
    ProblemScope(ZorvaApp& app);  // NOLINT(google-explicit-constructor)

    std::optional<LibraryProblem>& problem;
};

// Per frame: the modal screen while a problem is present and no temporary session runs.
void show(const ProblemScope& scope);
// Per frame, below the top bar: the banner of a temporary session; the height it takes (0
// without one). Its button takes the session back to the screen.
float banner(std::optional<LibraryProblem>& problem, kit::Context& ctx);
// What a button of the screen does.
void act(const ProblemScope& scope, Action action);
// Asks for a library to be opened ("app.openLibrary") and applies the outcome.
void open(const ProblemScope& scope, std::optional<std::string> path);

}  // namespace zorva::ui::panels::library_problem
