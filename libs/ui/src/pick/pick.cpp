/*
 * Gets a path for a command that was called without one. ask prefers the background service, and
 * keeps the command, its params and the receiver as a Pending entry in scope.tasks.picks. poll
 * later collects the answer, puts it into the params through with_answer and runs the command
 * again. If no background dialog can be had, ask calls the fallback and returns its paths to the
 * caller directly.
 */
#include "zorva/ui/pick/pick.h"

#include <algorithm>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/base/log.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/shell/shell.h"

namespace zorva::ui::pick {


namespace {

constexpr std::string_view TARGET = "zorva_ui::pick";
// While answers are outstanding the frame loop turns at least this often.
constexpr double POLL_SECONDS = 0.25;

}  // namespace

Fallback fallback_of(const std::function<PathList()>& choose_paths) { return choose_paths; }

// An unset function has to become an unset Fallback. Wrapped in the lambda it would count as set,
// and ask would end up calling an empty std::function, which throws.
Fallback fallback_of(const std::function<std::optional<std::string>()>& choose_path) {
    if (!choose_path) return {};
    return [choose_path] {
        auto path = choose_path();
        return path ? PathList{std::move(*path)} : PathList{};
    };
}

// The lambda owns the default name because it runs after this call has returned.
Fallback fallback_of(const std::function<std::optional<std::string>(std::string_view)>& choose_save,
                     std::string default_name) {
    if (!choose_save) return {};
    return [choose_save, default_name = std::move(default_name)] {
        auto path = choose_save(default_name);
        return path ? PathList{std::move(*path)} : PathList{};
    };
}

AskOutcome ask(const TaskScope& scope, std::string_view command, const nlohmann::json& params, std::string_view key,
               PickRequest request, const Fallback& fallback) {
    // One waiting dialog per command: a repeated call reports asked, its own params are dropped,
    // and the entry from the first call stays in force.
    if (std::ranges::any_of(scope.tasks.picks, [&](const Pending& p) { return p.command == command; }))
        return {AskOutcome::Kind::asked, {}};
    if (scope.services.pick) {
        // Read before the request is moved away; poll needs the kind to shape the answer.
        const auto kind = request.kind;
        auto answer = scope.services.pick(std::move(request));
        if (answer) {
            scope.tasks.picks.push_back({std::move(*answer), std::string(command), params, std::string(key), kind});
            return {AskOutcome::Kind::asked, {}};
        }
        base::log::warn(TARGET, fmt::format("{}: no background file dialog ({}); asking on the UI thread", command,
                                            answer.error()));
    }
    // Also reached when the background dialog failed to start. A missing fallback and an empty
    // choice both give nothing, so a caller that must tell them apart has to check its services
    // itself.
    if (!fallback) return {AskOutcome::Kind::nothing, {}};
    auto paths = fallback();
    if (paths.empty()) return {AskOutcome::Kind::nothing, {}};
    return {AskOutcome::Kind::answered, std::move(paths)};
}

nlohmann::json with_answer(const nlohmann::json& params, std::string_view key, PickRequest::Kind kind,
                           const PathList& paths) {
    nlohmann::json out = params.is_object() ? params : nlohmann::json::object();
    // Only the files kind writes an array, so one chosen file arrives as ["/a"] there and as "/a"
    // for the other kinds. Params that are no object are replaced by a new one holding just the
    // key.
    if (kind == PickRequest::Kind::files)
        out[std::string(key)] = paths;
    else
        out[std::string(key)] = paths.empty() ? std::string() : paths.front();
    return out;
}

void poll(const TaskScope& scope, kit::Context&) {
    struct Answered {
        Pending pending;
        PathList paths;
    };
    std::vector<Answered> answered;
    // Taken out whole, so that waiting entries can be put back during the loop.
    auto taken = std::exchange(scope.tasks.picks, {});
    for (auto& pending : taken) {
        auto polled = pending.answer.poll();
        if (auto* paths = std::get_if<PathList>(&polled)) {
            // An empty list is a cancelled dialog; its entry is dropped and the command does not
            // run.
            if (!paths->empty()) answered.push_back({std::move(pending), std::move(*paths)});
        } else if (std::holds_alternative<PathReceiver::Waiting>(polled)) {
            scope.tasks.picks.push_back(std::move(pending));
        } else {
            base::log::warn(TARGET, fmt::format("{}: the file dialog ended without an answer", pending.command));
        }
    }
    // A command run below may ask again; its new entries stay after these.
    if (!scope.tasks.picks.empty()) shell::request_repaint_after(POLL_SECONDS);
    // The answered entries have left picks by now, so a command that asks again is not mistaken
    // for one still waiting.
    for (auto& [pending, paths] : answered) {
        auto params = with_answer(pending.params, pending.key, pending.kind, paths);
        scope.commands.run_for_user(pending.command, std::move(params));
    }
}

}  // namespace zorva::ui::pick
