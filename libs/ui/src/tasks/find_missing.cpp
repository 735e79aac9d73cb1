// The follow-up of the search for missing photo files.

#include <nlohmann/json.hpp>

#include "zorva/engine/files/missing.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/tasks/tasks.h"
#include "zorva/ui/panels/notices/toast.h"
#include "zorva/ui/tasks/task_scope.h"

namespace zorva::ui::tasks {

std::expected<void, base::ErrorCause> start_find_missing(const TaskScope& scope, std::string folder) {
    // The candidates are read here; the thread gets its own copy and the folder.
    return start_find_missing(scope, engine::missing::find_candidates(scope.session.library.catalog), std::move(folder));
}

// The planning step owns its candidates and folder and captures no scope, so it uses neither the
// session nor the UI. The returned error is only that of starting the task; a failure of the
// planning itself arrives later, in find_missing_done.
std::expected<void, base::ErrorCause> start_find_missing(const TaskScope& scope,
                                                         std::vector<engine::missing::Candidate> candidates,
                                                         std::string folder) {
    // Photo ids are each library's own: a plan made for the library left is not applied.
    const std::uint64_t library = scope.session.library_generation();
    return spawn(
        scope, std::string(FIND_MISSING), std::string("findMissing"),
        [candidates = std::move(candidates), folder = std::move(folder)]() -> std::expected<nlohmann::json, std::string> {
            auto plan = engine::missing::plan_find_missing(candidates, folder);
            if (!plan) return std::unexpected(std::move(plan.error().message));
            return plan->to_json();
        },
        [library](ZorvaApp& a, kit::Context&, std::expected<nlohmann::json, std::string> plan) {
            // Dropping the plan shows no toast and leaves the earlier outcome in the state as it
            // was.
            if (a.session().library_generation() != library) return;
            find_missing_done(a, std::move(plan));
        });
}

// Both failures, of the plan and of the command, go through `failed`, which sets the outcome but
// leaves find_missing_last with the result of the last run that succeeded.
void find_missing_done(const TaskScope& scope, std::expected<nlohmann::json, std::string> plan) {
    auto failed = [&scope](std::string text) {
        // The toast comes first because the next line moves the text away.
        scope.commands.toast_for(text, panels::toast::SHORT_SECONDS);
        scope.state.runtime.library.find_missing_outcome = std::unexpected(std::move(text));
    };
    if (!plan) return failed(std::move(plan.error()));
    auto result = scope.commands.run_typed("library.findMissing", std::move(*plan));
    if (!result) return failed(std::move(result.error().message));
    const nlohmann::json& v = *result;
    // Counts the entries of a list in the result; a result that is no object, an absent key or a
    // value that is no array counts as 0.
    const auto length = [&v](const char* key) -> std::size_t {
        const auto it = v.is_object() ? v.find(key) : v.end();
        return it != v.end() && it->is_array() ? it->size() : 0;
    };
    std::size_t missing = 0;
    // Unlike the two lists, "missing" is a plain number. A negative one is ignored, since it would
    // turn into a huge count as std::size_t.
    if (v.is_object())
        if (auto it = v.find("missing"); it != v.end() && it->is_number_integer() && *it >= 0)
            missing = it->get<std::size_t>();
    scope.commands.toast_for(find_missing_text(i18n::language(), length("found"), missing, length("ambiguous")),
                  panels::toast::SHORT_SECONDS);
    // `v` refers to the value inside `result`, so this copy has to be made before the next line
    // moves that value out.
    scope.state.runtime.library.find_missing_last = zorva::json::Boxed(v);
    scope.state.runtime.library.find_missing_outcome = zorva::json::Boxed(std::move(*result));
}

}  // namespace zorva::ui::tasks
