#pragma once
// The library could not be opened (or there is nowhere to keep one): the modal screen that
// says so, its banner while the user goes on without a library, and `open`, which retries.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace zorva::ui {
class ZorvaApp;
}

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

// Per frame: the modal screen while a problem is present and no temporary session runs.
void show(ZorvaApp& app);
// Per frame, below the top bar: the banner of a temporary session; the height it takes (0
// without one).
float banner(ZorvaApp& app);
// What a button of the screen does.
void act(ZorvaApp& app, Action action);
// Asks for a library to be opened ("app.openLibrary") and applies the outcome.
void open(ZorvaApp& app, std::optional<std::string> path);

}  // namespace zorva::ui::panels::library_problem
