#pragma once
// What the import's sources share: the slots' tests of what runs, the open import dialog,
// the result toasts and the start of a detached worker thread.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "zorva/ui/tasks/task_scope.h"
#include "zorva/ui/i18n/i18n.h"

namespace zorva::ui {
class ZorvaApp;
}

namespace zorva::engine {
class Session;
}

namespace zorva::engine::import {
struct Interrupted;
}

namespace zorva::ui::import {

struct ImportDialog;

// Result toasts of importing.
inline constexpr double RESULT_SECONDS = 1.4;
inline constexpr double WARNING_SECONDS = 8.0;
inline constexpr double DUPLICATES_SECONDS = 6.0;
// How soon a frame follows while a scan or an import runs.
inline constexpr double POLL_SECONDS = 0.1;

// A folder synchronisation of the Synchronize Folder dialog runs.
bool sync_running(const tasks::AppTasks& tasks);
// A Lightroom catalog import is unfinished.
bool lightroom_running(const tasks::AppTasks& tasks);

// The open dialog's import record, when the import dialog is open.
ImportDialog* open_import_dialog(const TaskScope& scope);

// The English template in the UI's language with its arguments (in English when a translation
// does not take them).
template <class... A>
std::string said(std::string_view english, A&&... args) {
    const std::string_view translated = i18n::tr(english);
    try {
        return fmt::format(fmt::runtime(translated), std::forward<A>(args)...);
    } catch (const fmt::format_error&) {
        return fmt::format(fmt::runtime(english), std::forward<A>(args)...);
    }
}

// The plural ending of an English count.
inline std::string_view ending(std::uint64_t n) { return n == 1 ? "" : "s"; }

// What the user is told of an import a crash cut short, once its library opened again.
std::string interrupted_notice(const engine::import::Interrupted& import);

// The text in the UI's language shown for `seconds`.
void toast_translated(const TaskScope& scope, std::string_view english, double seconds);

// When the view's active photo is not among the photos it shows, selects the first of them (or
// nothing) through the selection command, as any change of the selection.
void keep_active_shown(engine::Session& s);

// Starts a detached thread (named when a name is given) that quitting waits for; the
// system's reason when it cannot.
std::expected<void, std::string> start_detached(const TaskScope& scope, std::optional<std::string> name,
                                                std::move_only_function<void()> body);

}  // namespace zorva::ui::import
