// The file commands that bring photos into the library (files, a folder, a camera card, a
// Lightroom catalog), browse a folder, back up and restore the library and search a folder
// for the files of missing photos.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "menus/arms.h"
#include "zorva/ui/app/view_scope.h"
#include "zorva/ui/tasks/model_setup.h"
#include "zorva/catalog/query/paths.h"
#include "zorva/engine/import/devices.h"
#include "zorva/engine/import/import.h"
#include "zorva/engine/files/missing.h"
#include "zorva/engine/session.h"
#include "zorva/json/value_dump.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/pick/file_dialogs.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/tasks/import.h"
#include "zorva/ui/tasks/lightroom_import.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/tasks/task_scope.h"
#include "zorva/ui/tasks/tasks.h"

namespace zorva::ui::menus {

namespace {

using nlohmann::json;
namespace kinds = state::dialogs;

// add_photos, add_folder and browse ask this first, before a path is read or a chooser opened, so
// nobody picks files for a request that is then refused.
bool lightroom_running(const TaskScope& scope) { return lightroom_import::running(scope.tasks); }

// Lenient on purpose of its callers: a value that is not an array gives an empty list, and entries
// that are not strings are dropped without an error, so ["/a", 3, "/b"] becomes /a and /b.
std::vector<std::string> texts_of(const json& value) {
    std::vector<std::string> out;
    if (!value.is_array()) return out;
    for (const auto& entry : value)
        if (entry.is_string()) out.push_back(entry.get<std::string>());
    return out;
}

// A scan that can't start is said on screen, as the Import dialog's own is; one that ran ends
// in the dialog or its toast.
Outcome scanned_for_import(const TaskScope& scope, const json& params, std::expected<json, base::ErrorCause> scanned) {
    // The error is still returned after the toast, so the command fails for its caller as well as
    // on screen.
    auto answered = import_into_album(scope, params, std::move(scanned));
    if (!answered) scope.commands.toast_error(answered.error().message);
    return answered;
}

Outcome scan_for_import(const TaskScope& scope, const json& params, std::vector<std::string> paths) {
    // An empty "paths" array, or one without a single string, ends here with null and starts no
    // scan.
    if (paths.empty()) return answer(nullptr);
    return scanned_for_import(scope, params, import::scan(scope, std::move(paths), false, false));
}

// The sources are looked for in a fixed order: the "paths" array, even an empty one, then the
// Import dialog where the platform supplies pick_photos, then a chooser asked for by ask_paths.
// Only the first and last reach the scan from here; the dialog branch answers at once.
Outcome add_photos(const TaskScope& scope, const json& params) {
    if (lightroom_running(scope)) return refuse("finish Lightroom catalog import before adding photos");
    std::vector<std::string> paths;
    if (member(params, "paths").is_array()) {
        paths = texts_of(member(params, "paths"));
    } else if (scope.services.pick_photos) {
        // Where the platform has its own dialogs the import dialog chooses the sources.
        scope.state.dialog = state::Dialog(kinds::Import{});
        return answer(json{{"dialog", "import"}});
    } else {
        auto asked =
            ask_paths(scope, "file.addPhotos", params, "paths",
                      PickRequest::files(std::nullopt, std::string(i18n::tr("Photos")), photo_extensions()), {});
        // Having no paths is no failure: the question may still be open on screen, or it may have
        // ended with nothing chosen.
        if (!asked) return answer(nullptr);
        paths = std::move(*asked);
    }
    return scan_for_import(scope, params, std::move(paths));
}

// Works like add_photos with a folder in place of files, but a single "path" wins over "paths"
// when both are given. The native folder dialog is used only where the platform has
// show_file_dialog and no pick service; otherwise ask_paths puts the question.
Outcome add_folder(ZorvaApp& app, const json& params) {
    if (lightroom_running(app)) return refuse("finish Lightroom catalog import before adding photos");
    std::vector<std::string> paths;
    if (auto path = text_param(params, "path")) {
        paths = {std::move(*path)};
    } else if (member(params, "paths").is_array()) {
        paths = texts_of(member(params, "paths"));
    } else if (!app.services().pick && app.services().show_file_dialog) {
        // The key handed over is "paths", which the branch above reads as a list, while the
        // chooser below passes "path", read as one folder. A change to either key has to be made
        // in the branch that reads it too.
        return file_dialogs::pick_then_run(app, FileDialogKind{FileDialogKind::Kind::folder, ""}, "file.addFolder",
                                           params, "paths", true);
    } else {
        auto asked = ask_paths(app, "file.addFolder", params, "path",
                               PickRequest::folder(std::string(i18n::tr("Import from Folder…"))),
                               pick::fallback_of(app.services().pick_library_folder));
        if (!asked) return answer(nullptr);
        paths = std::move(*asked);
    }
    return scan_for_import(app, params, std::move(paths));
}

// The card named by "path", else the first known one that is there, else the first one a
// fresh look finds.
std::optional<std::string> card_path(const ViewScope& scope, const json& params) {
    if (auto path = text_param(params, "path")) return path;
    for (const auto& device : engine::devices::devices(scope.session.long_threads)) {
        // The error_code overload does not throw for a card that was pulled out or can't be read;
        // is_directory is then false and the next device is tried.
        std::error_code error;
        if (std::filesystem::is_directory(device.path, error)) return device.path;
    }
    // Reached only when none of the known devices has a directory at its path, so the new look at
    // the hardware is left out in the usual case.
    const auto fresh = engine::devices::devices_now();
    if (fresh.empty()) return std::nullopt;
    return fresh.front().path;
}

Outcome add_from_device(const TaskScope& scope, const json& params) {
    const auto card = card_path(scope, params);
    if (!card) return refuse("no camera or memory card found");
    auto scanned = import::scan(scope, {*card}, false, false);
    // The mark has to be set before the result is passed on, and only after a scan that started: a
    // failed start leaves whatever scan is held there untouched.
    if (scanned && scope.tasks.imports.scan) scope.tasks.imports.scan->from_card = true;
    return scanned_for_import(scope, params, std::move(scanned));
}

// Only settles which catalog to use. The import itself is the command library.importLightroom,
// which gets the path and none of the other params given here.
Outcome import_lightroom(const TaskScope& scope, const json& params) {
    const auto path = path_or_ask(scope, "file.importLightroom", params, "path",
                                  PickRequest::file(std::string(i18n::tr("Import Lightroom Catalog")),
                                                    std::string(i18n::tr("Lightroom Classic Catalog")), {"lrcat"}),
                                  pick::fallback_of(scope.services.pick_lightroom_catalog));
    if (!path) return answer(nullptr);
    return run_through(scope, "library.importLightroom", json{{"path", *path}});
}

Outcome browse(const TaskScope& scope, const json& params) {
    if (lightroom_running(scope)) return refuse("finish Lightroom catalog import before browsing folders");
    const auto path = text_param(params, "path");
    // Without a folder the engine answers for the browsed one.
    if (!path) return std::nullopt;
    // Only a real boolean is passed on. A missing value, or one of another type, becomes nullopt,
    // which keeps "not said" apart from a plain false.
    const json& subfolders = member(params, "subfolders");
    return import::browse(scope, *path,
                          subfolders.is_boolean() ? std::optional<bool>(subfolders.get<bool>()) : std::nullopt);
}

// Backup and restore differ only in the service the platform supplies. Where that service is not
// set the command is refused with a hint, the same for both.
Outcome library_copy(const ViewScope& scope, bool backup) {
    const auto& service = backup ? scope.services.backup_library : scope.services.restore_library;
    if (!service) return refuse("not available here: on the desktop the library is a folder; back it up with your other files");
    return service(scope.session);
}

// "timeout" in seconds, 600 when not given.
std::expected<std::chrono::milliseconds, std::string> search_timeout(const json& params) {
    const json& given = member(params, "timeout");
    if (given.is_null()) return std::chrono::seconds(600);
    if (!given.is_number())
        return std::unexpected(fmt::format("file.findMissing: `timeout` must be a number of seconds, not {}", zorva::json::dump_text(given)));
    const double seconds = given.get<double>();
    // signbit also turns away -0.0, which a comparison with zero would let through; NaN and the
    // infinities fail isfinite.
    if (!std::isfinite(seconds) || std::signbit(seconds))
        return std::unexpected(std::string("file.findMissing: `timeout` must be a non-negative number of seconds"));
    // The waiting clock counts milliseconds in 64 bits.
    if (seconds * 1000.0 >= 9.2e18) return std::unexpected(std::string("file.findMissing: `timeout` is too large"));
    // Whole numbers skip the detour through double and stay exact. The limit above keeps them
    // below 9.2e15 seconds, so the change to milliseconds in the return type can't overflow.
    if (given.is_number_unsigned()) return std::chrono::seconds(given.get<std::uint64_t>());
    // Rounds up to a whole millisecond: 1.5 gives 1500 ms, and 0.0004 gives 1 ms rather than no
    // wait at all.
    return std::chrono::ceil<std::chrono::milliseconds>(std::chrono::duration<double>(seconds));
}

// Checks "within" and "timeout" before the folder chooser can open, so a bad call fails without a
// question. The search then runs as a background task over the candidates collected here, and its
// result comes back through find_missing_outcome in the runtime state, which this method reads
// only when asked to wait.
Outcome find_missing(ZorvaApp& app, const json& params) {
    std::optional<std::string> within;
    // Missing or null means the whole library. Another type or an empty string is refused, so a
    // mistaken value can't quietly widen the search to everything.
    if (const json& given = member(params, "within"); !given.is_null()) {
        if (!given.is_string())
            return refuse(fmt::format("file.findMissing: `within` must be a folder path, not {}", zorva::json::dump_text(given)));
        if (given.get_ref<const std::string&>().empty()) return refuse("file.findMissing: `within` must not be empty");
        within = given.get<std::string>();
    }
    const json& wait = member(params, "wait");
    // Anything other than true means not waiting, but a bad timeout is refused in both cases.
    const bool waits = wait.is_boolean() && wait.get<bool>();
    const auto timeout = search_timeout(params);
    if (!timeout) return refuse(timeout.error());
    const std::string title(within ? i18n::tr("Locate Missing Files…") : i18n::tr("Find Missing Photos…"));
    auto folder = path_or_ask(app, "file.findMissing", params, "folder", PickRequest::folder(title),
                              pick::fallback_of(app.services().pick_library_folder));
    if (!folder) return answer(nullptr);
    // Has to come before the two resets below, or a second call would wipe the state of the search
    // that is still running.
    if (app.app_tasks().tasks.is_running(tasks::FIND_MISSING)) return refuse("Find Missing Photos is already searching");
    auto candidates = engine::missing::find_candidates(app.session().library.catalog);
    if (within)
        std::erase_if(candidates, [&](const auto& c) {
            // The folder of the photo is compared, not the file: /p/2020/x.raw is tested as
            // /p/2020.
            return !catalog::query::folder_within(std::filesystem::path(c.path).parent_path().string(), *within);
        });
    auto& runtime = app.state().runtime;
    // Cleared before the start, so that an outcome found after the wait belongs to this search and
    // not to an earlier one.
    runtime.library.find_missing_last.reset();
    runtime.library.find_missing_outcome.reset();
    if (auto started = tasks::start_find_missing(app, std::move(candidates), std::move(*folder)); !started)
        return refuse(std::move(started.error()));
    if (!waits) return answer(json{{"background", true}});
    // Asked to wait: the UI thread blocks until the search ends or the time runs out.
    if (!tasks::wait_for(app, app.kit(), tasks::FIND_MISSING, *timeout))
        return refuse("Find Missing Photos: search timed out (search continues in the background)");
    // Takes the outcome out and leaves nullopt behind, so it is delivered once. Three cases
    // follow: the task ended without leaving an outcome, it left an error, or it left the value to
    // answer with.
    auto outcome = std::exchange(runtime.library.find_missing_outcome, std::nullopt);
    if (!outcome) return refuse("Find Missing Photos: worker terminated unexpectedly");
    if (!*outcome) return refuse(std::move(outcome->error()));
    return answer(outcome->value().get());
}

}  // namespace

// Copies the engine's own list, so the chooser offers the same file types that the engine counts
// as photos.
std::vector<std::string> photo_extensions() {
    return {engine::import::PHOTO_EXTENSIONS.begin(), engine::import::PHOTO_EXTENSIONS.end()};
}

// For callers that treat an open question, a missing chooser and an empty answer alike. It does
// not itself look under the key for paths already given, as paths_or_ask does; add_photos and
// add_folder do that before they call it.
std::optional<PathList> ask_paths(const TaskScope& scope, std::string_view id, const json& params, std::string_view key,
                                  PickRequest request, const pick::Fallback& fallback) {
    auto asked = pick::ask(scope, id, params, key, std::move(request), fallback);
    if (asked.kind != pick::AskOutcome::Kind::answered || asked.paths.empty()) return std::nullopt;
    return std::move(asked.paths);
}

// Gives one of three results: the paths to work with, nullopt when there is nothing to do now, or
// an error, which comes only when pick::ask has nothing to offer and the caller passed
// NoChooser::refuse. A given array without strings comes back as an empty list, not as nullopt,
// and so asks no question.
GivenOrAsked paths_or_ask(const TaskScope& scope, std::string_view id, const json& params, std::string_view key,
                          PickRequest request, const pick::Fallback& fallback, NoChooser no_chooser) {
    // Read before the request is moved into pick::ask. A request for files expects an array under
    // the key, the other kinds a single string; a value of the wrong shape counts as not given,
    // and the user is asked.
    const bool several = request.kind == PickRequest::Kind::files;
    if (const json& given = member(params, key); several ? given.is_array() : given.is_string())
        return several ? texts_of(given) : PathList{given.get<std::string>()};
    auto asked = pick::ask(scope, id, params, key, std::move(request), fallback);
    switch (asked.kind) {
        case pick::AskOutcome::Kind::asked: return std::nullopt;
        case pick::AskOutcome::Kind::nothing:
            if (no_chooser == NoChooser::refuse) return std::unexpected(std::string("no file dialog on this platform"));
            return std::nullopt;
        case pick::AskOutcome::Kind::answered: break;
    }
    // Leaves exactly one element when a single path was wanted, whatever number the chooser
    // returned.
    if (!several) asked.paths.resize(1);
    return std::move(asked.paths);
}

// Folds the error, the nullopt and the empty list of paths_or_ask into one nullopt, so a caller
// can't tell a missing chooser from a question still open. An empty string given under the key is
// passed on as a path.
std::optional<std::string> path_or_ask(const TaskScope& scope, std::string_view id, const json& params,
                                       std::string_view key, PickRequest request, const pick::Fallback& fallback) {
    auto paths = paths_or_ask(scope, id, params, key, std::move(request), fallback);
    if (!paths || !*paths || (*paths)->empty()) return std::nullopt;
    return std::move((*paths)->front());
}

// The other command's error becomes this command's refusal, and its result this command's answer.
Outcome run_through(const ViewScope& scope, std::string_view id, json params) {
    auto result = scope.commands.run_typed(id, std::move(params));
    if (!result) return refuse(std::move(result.error()));
    return answer(std::move(*result));
}

std::expected<json, base::ErrorCause> import_into_album(const TaskScope& scope, const json& params,
                                                        std::expected<json, base::ErrorCause> scanned) {
    // Only a scan that started takes the album; after a failed one the field stays as it was. The
    // result itself passes through unchanged.
    if (scanned && scope.tasks.imports.scan) scope.tasks.imports.scan->album = unsigned_param(params, "album");
    return scanned;
}

// Declined when the UI has nothing to add, so that the engine runs it.
Outcome arm::library_browse(const TaskScope& scope, std::string_view, const json& params) {
    return browse(scope, params);
}
Outcome arm::file_add_photos(const TaskScope& scope, std::string_view, const json& params) {
    return add_photos(scope, params);
}
Outcome arm::file_add_folder(ZorvaApp& app, std::string_view, const json& params) { return add_folder(app, params); }
Outcome arm::file_add_from_device(const TaskScope& scope, std::string_view, const json& params) {
    return add_from_device(scope, params);
}
Outcome arm::file_import_lightroom(const TaskScope& scope, std::string_view, const json& params) {
    return import_lightroom(scope, params);
}
Outcome arm::file_backup_library(const ViewScope& scope, std::string_view, const json&) {
    return library_copy(scope, true);
}
Outcome arm::file_restore_library(const TaskScope& scope, std::string_view, const json&) {
    // Comes before the restore is started, while the session still has the library that is to be
    // replaced.
    model_setup::forget(scope);
    return library_copy(scope, false);
}
Outcome arm::file_find_missing(ZorvaApp& app, std::string_view, const json& params) {
    return find_missing(app, params);
}

}  // namespace zorva::ui::menus
