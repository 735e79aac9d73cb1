// "app.newLibrary" and "app.openLibrary": the name and the folder asked for when not given,
// the places a new library can't go, and a Lightroom catalog offered for import instead.

#include <filesystem>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/base/trim.h"
#include "zorva/base/unicode.h"
#include "zorva/engine/library/folder.h"
#include "zorva/engine/migrate/lightroom_folder.h"
#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"
#include "zorva/json/value_dump.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/panels/dialogs/dialogs.h"
#include "zorva/ui/panels/settings/settings.h"
#include "zorva/ui/panels/settings/settings_scope.h"
#include "zorva/ui/pick/pick.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/tasks/task_scope.h"

namespace zorva::ui::panels::settings {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Gives a null json both for params that aren't an object and for a missing key, so callers treat
// "not given" and an explicit null alike. The result is a reference, either into params, which
// must outlive it, or to the static NONE, which is static for that reason.
const json& library_param(const json& params, std::string_view key) {
    static const json NONE;
    if (!params.is_object()) return NONE;
    const auto found = params.find(key);
    return found == params.end() ? NONE : *found;
}

bool has_picker(const ViewScope& scope) { return scope.services.pick || scope.services.pick_library_folder; }

// A control character of C0, DEL or C1 (U+0080 to U+009F, two bytes in UTF-8).
bool has_control(std::string_view name) {
    for (std::size_t i = 0; i < name.size(); ++i) {
        // Where char is signed, bytes from 0x80 up are negative and would pass the test for less
        // than 0x20, so without the cast names with accents would be refused.
        const auto c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || c == 0x7f) return true;
        if (c == 0xc2 && i + 1 < name.size()) {
            const auto next = static_cast<unsigned char>(name[i + 1]);
            if (next >= 0x80 && next <= 0x9f) return true;
        }
    }
    return false;
}

// Expects a name already trimmed, so that one of blanks only arrives empty. The empty test must
// stay first, because back() on an empty view is undefined.
bool bad_name(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return true;
    if (name.back() == ' ' || name.back() == '.') return true;
    // The name is later joined to a folder with "/", so a separator in it would reach into another
    // folder: "a/b" would make two levels, and "/b" would replace the parent altogether.
    if (name.find_first_of("<>:\"/\\|?*") != std::string_view::npos) return true;
    return has_control(name);
}

// Shows the name as it was given, before trimming. It is made valid UTF-8 first, as JSON text has
// to be.
std::string bad_name_text(const std::string& given) {
    return fmt::format("app.newLibrary: {} can't be a library name (a folder name without < > : \" / \\ | ? * and not "
                       "ending in a dot or space)",
                       zorva::json::dump_text(json(base::to_valid_utf8(given))));
}

// Why a new library can't be made at `target`, checked before anything is made.
std::optional<std::string> target_refusal(const fs::path& target) {
    const std::string shown = target.string();
    // Asked before the emptiness test, since a library's folder isn't empty and would otherwise
    // get the less helpful message.
    if (engine::library::is_library(target))
        return shown + ": there is a library here already; open it with File \u25b8 Open Library\u2026";
    std::error_code ec;
    const auto status = fs::status(target, ec);
    // A path that doesn't exist passes, because make_and_switch creates it.
    if (!ec && status.type() != fs::file_type::not_found && status.type() != fs::file_type::directory)
        return shown + ": is a file; a library is a folder";
    if (!ec && status.type() == fs::file_type::directory) {
        fs::directory_iterator listing(target, ec);
        // A listing that differs from the end iterator holds at least one entry; a single hidden
        // file is enough to refuse the folder.
        if (!ec && listing != fs::directory_iterator())
            return shown + ": the folder isn't empty; choose an empty folder or a new name";
    }
    return std::nullopt;
}

// The order matters: both checks run before the folder is made, and the open library is closed
// only inside switch_library, so a refusal up to that point leaves it open.
std::expected<json, CommandError> make_and_switch(const LibraryScope& scope, const fs::path& target) {
    if (auto refused = target_refusal(target)) return std::unexpected(CommandError(std::move(*refused)));
    // A place no library may go (the settings folder, inside another library) is refused
    // before a folder is made there.
    if (auto checked = engine::LibraryStatus{scope.session}.check_library(target); !checked) {
        CommandError why = CommandError::from_engine(checked.error());
        if (!why.message.starts_with(target.string())) why.message = target.string() + ": " + why.message;
        scope.commands.toast_error(why.message);
        return std::unexpected(std::move(why));
    }
    std::error_code ec;
    // Makes missing parents too. An empty folder that already exists gives false without an error,
    // so the error code is tested and not the result.
    fs::create_directories(target, ec);
    if (ec)
        return std::unexpected(CommandError(
            fmt::format("{}: can't create the library folder: {}", target.string(), ec.message()),
            base::ErrorKind::Io));
    return switch_library(scope, base::to_valid_utf8(target.string()));
}

// A folder holding a Lightroom Classic catalog is never opened as a library: the question
// offers its import, unless the problem screen shows (no library to import into).
std::optional<std::expected<json, CommandError>> lightroom_answer(const LibraryScope& scope, const std::string& folder) {
    // An empty result means the folder isn't such a catalog and opening goes on; otherwise the
    // inner value is the command's whole answer. The catalog's file may be unknown even when
    // is_catalog is true.
    const auto at = engine::lightroom_folder::lightroom_catalog_at(fs::path(folder));
    if (!at.is_catalog) return std::nullopt;
    const std::optional<std::string> file = at.file ? std::optional(at.file->string()) : std::nullopt;
    if (scope.panels.library_problem) {
        std::string text = folder +
                           " is a Lightroom Classic catalog, not a Kelvara Zorva library; import it into a Kelvara "
                           "Zorva library with File \u25b8 Import Lightroom Catalog\u2026";
        if (file) text += " (" + *file + ")";
        return std::unexpected(CommandError(std::move(text)));
    }
    scope.state.dialog = state::Dialog(state::dialogs::LightroomCatalog{folder, file});
    // Counts as a success with "opened" false, because a question was put up and no library
    // changed. "lightroomCatalog" is null when the file isn't known.
    return json{{"opened", false}, {"lightroomCatalog", file ? json(*file) : json(nullptr)}, {"path", folder}};
}

std::expected<json, CommandError> open_folder_at(const LibraryScope& scope, const std::string& folder) {
    if (auto lightroom = lightroom_answer(scope, folder)) return std::move(*lightroom);
    auto& recent = scope.state.settings.recent_libraries;
    std::error_code ec;
    (void)fs::status(folder, ec);
    // Only the error code is used, and the entry must match the given text exactly. Such a folder
    // leaves the recent list and the open library isn't touched; a folder not on the list goes on
    // to switch_library, which does its own check.
    if (ec && std::ranges::find(recent, folder) != recent.end()) {
        std::erase(recent, folder);
        return std::unexpected(CommandError(
            folder + ": the library is no longer there (moved, renamed or on a disconnected drive); removed from Open "
                     "Recent Library",
            base::ErrorKind::NotFound));
    }
    return switch_library(scope, folder);
}

// What the picker's ask came to: the chosen folder, or the command's answer now.
struct Picked {
    // When this is empty, the caller returns answer as it stands; its default, null, is a success
    // that changed nothing.
    std::optional<std::string> folder;
    std::expected<json, CommandError> answer = json(nullptr);
};

Picked picked_folder(const TaskScope& scope, std::string_view command, const json& params, std::string_view title) {
    auto asked = pick::ask(scope, command, params, "path", PickRequest::folder(std::string(i18n::tr(title))),
                           pick::fallback_of(scope.services.pick_library_folder));
    // No folder is known yet, so the command ends here with null.
    if (asked.kind == pick::AskOutcome::Kind::asked) return {};
    if (asked.kind == pick::AskOutcome::Kind::answered && !asked.paths.empty()) return {asked.paths.front()};
    // A chooser that was there and cancelled changes nothing.
    if (has_picker(scope)) return {};
    // Reached only when neither picker service exists, which makes this an error and not a
    // cancelled choice.
    return {std::nullopt, std::unexpected(CommandError("no folder dialog on this platform"))};
}

}  // namespace

std::expected<json, CommandError> open_library(const LibraryScope& scope, const json& params) {
    // Tested before a folder is asked for, so nobody picks one only to be refused.
    if (auto refused = can_switch_library(scope)) {
        scope.commands.toast_error(*refused);
        return std::unexpected(CommandError(std::move(*refused)));
    }
    const auto& path = library_param(params, "path");
    // A string opens directly, a missing or null path goes to the picker, and another type is an
    // error.
    if (path.is_string()) return open_folder_at(scope, path.get<std::string>());
    if (!path.is_null()) return std::unexpected(CommandError("app.openLibrary: path must be a string"));
    auto picked = picked_folder(scope, "app.openLibrary", params, "Open Library");
    if (!picked.folder) return std::move(picked.answer);
    return open_folder_at(scope, *picked.folder);
}

std::expected<json, CommandError> new_library(const LibraryScope& scope, const json& params) {
    // Runs again when the confirmed name prompt repeats the command, so an import started in the
    // meantime still blocks the switch.
    if (auto refused = can_switch_library(scope)) {
        scope.commands.toast_error(*refused);
        return std::unexpected(CommandError(std::move(*refused)));
    }
    const auto& name = library_param(params, "name");
    const auto& path = library_param(params, "path");
    // Stays empty when no name was given, which the two returns of make_and_switch below tell
    // apart from a checked name.
    std::optional<std::string> folder_name;
    if (name.is_null()) {
        // The prompt comes only when the path is missing too; a path without a name is taken as
        // the library folder itself.
        if (path.is_null() && has_picker(scope)) {
            // The name first; confirming it runs the command again with "name".
            dialogs::prompt(scope.state, "New Library", "Library name", std::string(DEFAULT_LIBRARY_NAME),
                            "app.newLibrary", params.is_object() ? params : json::object(), "name");
            return json(nullptr);
        }
    } else if (name.is_string()) {
        const std::string& given = name.get_ref<const std::string&>();
        folder_name = std::string(base::trim(given));
        if (bad_name(*folder_name)) return std::unexpected(CommandError(bad_name_text(given)));
    } else {
        return std::unexpected(CommandError("app.newLibrary: name must be a string"));
    }
    if (path.is_string()) {
        const fs::path at(path.get<std::string>());
        // With path "/p" and name "Trip" the library goes to "/p/Trip"; without a name it goes to
        // "/p".
        return make_and_switch(scope, folder_name ? at / *folder_name : at);
    }
    if (!path.is_null()) return std::unexpected(CommandError("app.newLibrary: path must be a string"));
    auto picked = picked_folder(scope, "app.newLibrary", params, "New Library: Choose Where to Put It");
    if (!picked.folder) return std::move(picked.answer);
    const fs::path parent(*picked.folder);
    // A picked folder is the place to put the library in, unlike a given path: without a name,
    // free_name supplies the target and the folder itself isn't used.
    return make_and_switch(scope, folder_name ? parent / *folder_name : free_name(parent));
}

}  // namespace zorva::ui::panels::settings
