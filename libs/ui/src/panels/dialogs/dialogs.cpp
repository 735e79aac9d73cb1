#include "zorva/ui/panels/dialogs/dialogs.h"

#include <utility>

#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/state/dialog.h"

namespace zorva::ui::panels::dialogs {

using state::Dialog;
namespace kinds = state::dialogs;

void prompt(state::UiState& ui, std::string title, std::string label, std::string text, std::string command,
            zorva::json::Boxed params, std::string param) {
    ui.dialog = Dialog(kinds::Prompt{std::move(title), std::move(label), std::move(text), std::move(command),
                                     std::move(param), std::move(params)});
}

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

std::optional<Dialog> dialog_after(const Dialog& closing) {
    if (const auto* c = closing.as<kinds::Confirm>(); c && c->after) return **c->after;
    return std::nullopt;
}

void settle(state::UiState& ui, bool closed) {
    state::DialogSlot closing;
    if (closed) closing = std::exchange(ui.dialog, std::nullopt);
    if (ui.queued_dialog) {
        Dialog next = std::move(*ui.queued_dialog);
        ui.queued_dialog.reset();
        if (auto* c = next.as<kinds::Confirm>(); c && ui.dialog) c->after = catalog::ops::Box<Dialog>(std::move(*ui.dialog));
        ui.dialog = std::move(next);
    } else if (closing) {
        ui.dialog = dialog_after(*closing);
    }
}

}  // namespace zorva::ui::panels::dialogs
