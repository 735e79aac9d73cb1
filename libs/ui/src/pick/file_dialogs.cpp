/*
 * Shows file dialogs for the UI and passes the chosen paths to a follow-up or a command. With the
 * show_file_dialog service the answer arrives through a channel whose receiver waits in
 * file_dialogs until poll finds it ready. Without that service pick_now calls the matching picker
 * and has the paths on return. Neither choose nor pick_then_run opens a background dialog while
 * another one is waiting.
 */
#include "zorva/ui/pick/file_dialogs.h"

#include <utility>

#include <nlohmann/json.hpp>

#include "zorva/ui/app/app.h"
#include "zorva/ui/menus/menus.h"
#include "zorva/ui/shell/shell.h"
#include "zorva/ui/panels/notices/toast.h"

namespace zorva::ui::file_dialogs {

namespace {

using nlohmann::json;
using K = FileDialogKind::Kind;

// While a dialog waits the frame loop turns at least this often.
constexpr double POLL_SECONDS = 0.1;

// The photo and track log pickers can return several paths where the kind wants a single one.
PathList first_only(PathList paths) {
    if (paths.size() > 1) paths.resize(1);
    return paths;
}

PathList one(std::optional<std::string> path) { return path ? PathList{std::move(*path)} : PathList{}; }

// Starts the kind's dialog: on the background runner, else answered at once.
PathReceiver start(const ViewScope& view, const FileDialogKind& kind) {
    // A service that drops the sender without sending makes the receiver report Gone, and poll
    // then discards the entry. Without the service the answer is already in the channel when start
    // returns, so the next poll finds it.
    auto [sender, receiver] = path_channel();
    if (view.services.show_file_dialog)
        view.services.show_file_dialog(kind, std::move(sender));
    else
        sender.send(pick_now(view, kind));
    // A structured binding is not moved implicitly on return, and the receiver cannot be copied.
    return std::move(receiver);
}

// In list mode the key gets an array, even for one path or none. Otherwise it gets the first path
// alone, or null for an empty list: {"/a", "/b"} sends "/a".
std::expected<json, CommandError> run_command(ZorvaApp& app, std::string_view command, const json& params,
                                              std::string_view key, bool list, const PathList& paths) {
    json sent = params.is_object() ? params : json::object();
    if (list)
        sent[std::string(key)] = paths;
    else
        sent[std::string(key)] = paths.empty() ? json(nullptr) : json(paths.front());
    auto outcome = menus::run_ui_command(app, command, sent);
    if (!outcome) return json(nullptr);
    return std::move(*outcome);
}

}  // namespace

// While a dialog is waiting, the new request is dropped together with its follow-up.
void choose(const TaskScope& scope, FileDialogKind kind, FollowUp follow_up) {
    if (!scope.tasks.file_dialogs.empty()) return;
    auto answer = start(scope, kind);
    scope.tasks.file_dialogs.push_back({std::move(answer), std::move(follow_up)});
}

// In the background case the answer is the same whether the dialog was just opened or another was
// already waiting. The command runs later, so its failure can only be shown as a toast. In the
// direct case the caller gets the command's own result, or null if nothing was chosen.
std::expected<json, CommandError> pick_then_run(ZorvaApp& app, FileDialogKind kind, std::string_view command,
                                                const json& params, std::string_view key, bool list) {
    if (app.services().show_file_dialog) {
        if (app.app_tasks().file_dialogs.empty()) {
            auto answer = start(app, kind);
            // The follow-up runs in a later poll, when the text behind the string views may be
            // gone, so it owns copies.
            FollowUp follow_up = [command = std::string(command), params = zorva::json::Boxed(params), key = std::string(key),
                                  list](ZorvaApp& a, kit::Context&, const PathList& paths) {
                auto done = run_command(a, command, params, key, list, paths);
                if (!done) a.toast_for(std::move(done.error().message), panels::toast::SHORT_SECONDS);
            };
            app.app_tasks().file_dialogs.push_back({std::move(answer), std::move(follow_up)});
        }
        return json{{"dialog", "open"}};
    }
    const auto paths = pick_now(app, kind);
    if (paths.empty()) return json(nullptr);
    return run_command(app, command, params, key, list, paths);
}

// A picker that is not set gives an empty list, just like a cancelled dialog. folder and folders
// share one picker, so even folders yields at most one path.
PathList pick_now(const ViewScope& view, const FileDialogKind& kind) {
    const auto& s = view.services;
    switch (kind.kind) {
        case K::photos: return s.pick_photos ? s.pick_photos() : PathList{};
        case K::photo: return s.pick_photos ? first_only(s.pick_photos()) : PathList{};
        case K::folder:
        case K::folders: return s.pick_library_folder ? one(s.pick_library_folder()) : PathList{};
        case K::import_presets: return s.pick_preset_files ? s.pick_preset_files() : PathList{};
        case K::track_log: return s.pick_tracklog ? first_only(s.pick_tracklog()) : PathList{};
        case K::import_curve_presets: return s.pick_curve_presets ? s.pick_curve_presets() : PathList{};
        case K::export_presets: return s.save_preset_file ? one(s.save_preset_file(kind.file_name)) : PathList{};
        case K::export_curve_presets:
            return s.save_curve_presets ? one(s.save_curve_presets(kind.file_name)) : PathList{};
    }
    return {};
}

bool can_pick_folder(const ViewScope& view) {
    return static_cast<bool>(view.services.show_file_dialog) || static_cast<bool>(view.services.pick_library_folder);
}

void poll(ZorvaApp& app, kit::Context& ctx) {
    struct Answered {
        FollowUp follow_up;
        PathList paths;
    };
    std::vector<Answered> answered;
    // The list is emptied first so that waiting entries can be put back while the loop runs over
    // the old ones. Follow-ups run after the loop, and because their own entries are gone from the
    // list by then, they can open the next dialog through choose.
    auto taken = std::exchange(app.app_tasks().file_dialogs, {});
    for (auto& entry : taken) {
        auto polled = entry.answer.poll();
        if (auto* paths = std::get_if<PathList>(&polled))
            answered.push_back({std::move(entry.follow_up), std::move(*paths)});
        else if (std::holds_alternative<PathReceiver::Waiting>(polled))
            app.app_tasks().file_dialogs.push_back(std::move(entry));
        // A sender gone without an answer drops its follow-up.
    }
    for (auto& [follow_up, paths] : answered) {
        // An empty answer is a cancelled dialog: no follow-up, but still a repaint.
        if (!paths.empty()) follow_up(app, ctx, paths);
        shell::request_repaint();
    }
    // Tested after the follow-ups, so a dialog that one of them has just opened is polled too.
    if (!app.app_tasks().file_dialogs.empty()) shell::request_repaint_after(POLL_SECONDS);
}

}  // namespace zorva::ui::file_dialogs
