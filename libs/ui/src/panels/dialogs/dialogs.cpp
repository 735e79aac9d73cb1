/*
 * Opens dialogs, lets one wait behind another, and decides which dialog is open after a frame. The
 * state has two slots, the open dialog and a queued one; `confirm` fills the second when the first
 * is taken, and `commit` or `settle` later moves it forward. Helpers for gap texts and newly
 * created smart albums complete it.
 */
#include "zorva/ui/panels/dialogs/dialogs.h"

#include <cmath>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/engine/cmd/params.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/app/view_scope.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/state/dialog.h"

namespace zorva::ui::panels::dialogs {

using state::Dialog;
namespace kinds = state::dialogs;

// Replaces whatever dialog is open, where `confirm` would queue.
void prompt(state::UiState& ui, std::string title, std::string label, std::string text, std::string command,
            zorva::json::Boxed params, std::string param) {
    ui.dialog = Dialog(kinds::Prompt{std::move(title), std::move(label), std::move(text), std::move(command),
                                     std::move(param), std::move(params)});
}

// The title, detail and button are translated here, but the message is shown as passed, so callers
// hand it over ready to read.
void confirm(state::UiState& ui, std::string_view title, std::string message, std::string_view detail,
             std::string_view button, std::string command, zorva::json::Boxed params) {
    Dialog asked(kinds::Confirm{std::string(i18n::tr(title)), std::move(message), std::string(i18n::tr(detail)),
                                std::string(i18n::tr(button)), std::move(command), std::move(params), std::nullopt});
    if (ui.dialog) {
        ui.queued_dialog = std::move(asked);
    } else {
        ui.dialog = std::move(asked);
    }
}

// `after` is an optional box, hence the double dereference; its dialog is copied out.
std::optional<Dialog> dialog_after(const Dialog& closing) {
    if (const auto* c = closing.as<kinds::Confirm>(); c && c->after) return **c->after;
    return std::nullopt;
}

// `working` is the copy edited during the frame and `snapshot` the dialog as it was before. A
// queued dialog wins over both.
void commit(state::UiState& ui, Dialog working, const Dialog& snapshot, bool close) {
    if (ui.queued_dialog) {
        Dialog next = std::move(*ui.queued_dialog);
        ui.queued_dialog.reset();
        // A queued Confirm takes the unfinished dialog along and dialog_after brings it back once
        // the Confirm closes. When closing there is nothing to return to.
        if (auto* c = next.as<kinds::Confirm>(); c && !close) c->after = catalog::ops::Box<Dialog>(std::move(working));
        ui.dialog = std::move(next);
        return;
    }
    // Something else replaced or changed the open dialog during the frame: it stays.
    if (ui.dialog && !(*ui.dialog == snapshot)) return;
    if (close) {
        ui.dialog = dialog_after(working);
    } else {
        ui.dialog = std::move(working);
    }
}

void settle(state::UiState& ui, bool closed) {
    if (!ui.dialog) {
        if (ui.queued_dialog) {
            ui.dialog = std::move(*ui.queued_dialog);
            ui.queued_dialog.reset();
        }
        return;
    }
    // Copied because `commit` overwrites ui.dialog. Passing it as both working copy and snapshot
    // makes the comparison there succeed.
    const Dialog open = *ui.dialog;
    commit(ui, open, open, closed);
}

// Rounds first: 59.6 gives "1 min", 90 gives "1 min 30 s", 5400 gives "1 h 30 min". Negative and
// NaN input give "0 s".
std::string fmt_gap(double seconds) {
    const double rounded = std::round(seconds);
    const auto n = rounded > 0 ? static_cast<std::uint64_t>(rounded) : std::uint64_t{0};
    if (n < 60) return fmt::format("{} s", n);
    if (n < 3600) return n % 60 == 0 ? fmt::format("{} min", n / 60) : fmt::format("{} min {} s", n / 60, n % 60);
    if (n < 86400) return n % 3600 == 0 ? fmt::format("{} h", n / 3600) : fmt::format("{} h {} min", n / 3600, n % 3600 / 60);
    return std::string(i18n::tr("1 day"));
}

// An answer without a whole-number id clears created_album but leaves reveal_album alone.
void remember_created(const ViewScope& scope, const nlohmann::json& answer) {
    auto& created = scope.state.runtime.library.created_album;
    const auto it = answer.is_object() ? answer.find("id") : answer.end();
    const auto id = it != answer.end() ? engine::cmd::whole_number(*it) : std::nullopt;
    created = id ? std::optional(catalog::model::AlbumId{*id}) : std::nullopt;
    // The sidebar brings the new album into view.
    if (created) scope.state.runtime.library.reveal_album = created;
}

// A failed command returns its message and leaves the remembered album as it was.
std::expected<nlohmann::json, std::string> created_in(const ViewScope& scope, nlohmann::json params) {
    auto done = scope.commands.run_typed("album.createSmart", std::move(params));
    if (!done) return std::unexpected(done.error().message);
    remember_created(scope, *done);
    return std::move(*done);
}

}  // namespace zorva::ui::panels::dialogs
