// How far face recognition is set up, from the cached face model list and the scan's reading,
// the banner offering the one next step, the step itself, the detector's download offered
// after detection failed, and the dialog that adds a model file.

#include <nlohmann/json.hpp>

#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/panels/models/models.h"
#include "zorva/ui/theme/theme.h"
#include "panels/models/parts.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/panels/faces/faces.h"
#include "zorva/ui/panels/model_list.h"
#include "panels/json_fields.h"
#include "zorva/ui/panels/notices/toast.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/state/dialog.h"

namespace zorva::ui::panels::faces {

using nlohmann::json;
using json_fields::is_true;
using json_fields::member;

// Works out which set-up step is next and carries it out. setup gives the state, from the scan's
// reading if it is active and otherwise from the model list fetched here; setup_banner shows an
// offer for that state, and take_step acts on it. The generation in FaceState ties them together:
// it is passed with each list request, and take_step raises it after turning recognition on, so
// the next request asks under a new number. offer_detector and open_dialog stand apart from this
// path and ask the engine directly.
json models(const ViewScope& scope, const FaceState& faces, kit::Context& ctx) {
    return cached_model_list(scope.commands, ctx, "faces-model-list", "faces.models.list", faces.generation);
}

// Goes from the hardest obstacle to the easiest: no folder or runtime, then no installed model,
// then the switch. A list that is enabled but whose chosen model is not installed therefore gives
// NeedsModel, not Ready.
Setup setup_of(const json& list) {
    const json* dir = member(list, "dir");
    if (!dir || dir->is_null()) return Setup::Unavailable;
    if (!is_true(member(list, "runtime"))) return Setup::Unavailable;
    bool installed = false;
    const json* embedder = member(list, "embedder");
    const json* entries = member(list, "models");
    if (embedder && embedder->is_string() && entries && entries->is_array()) {
        for (const json& model : *entries) {
            const json* id = member(model, "id");
            // The chosen id alone is not enough, since a model can be chosen without being
            // installed.
            if (id && *id == *embedder && is_true(member(model, "installed"))) {
                installed = true;
                break;
            }
        }
    }
    if (installed) return is_true(member(list, "enabled")) ? Setup::Ready : Setup::Off;
    return Setup::NeedsModel;
}

Setup setup(const ViewScope& scope, const FaceState& faces, kit::Context& ctx) {
    // An active scan already shows that recognition runs, so the list is not asked for at all.
    if (faces.reading.active) return Setup::Ready;
    return setup_of(models(scope, faces, ctx));
}

void take_step(const ViewScope& scope, FaceState& faces, kit::Context&, Setup state) {
    switch (state) {
        case Setup::Off:
            // The generation, the status text and the toast change only after the command
            // succeeds; otherwise the state stays Off and the banner remains.
            if (scope.commands.run_for_user("faces.enable", json{{"enabled", true}})) {
                ++faces.generation;
                const std::string text(i18n::tr("Face recognition is on"));
                scope.state.runtime.status = text;
                scope.commands.toast_for(text, panels::toast::SHORT_SECONDS);
            }
            break;
        // Just opens the settings at the faces tab; choosing a model is left to the user, so
        // nothing is raised here.
        case Setup::NeedsModel: scope.commands.run_for_user("app.settings", json{{"tab", "faces"}}); break;
        case Setup::Ready:
        case Setup::Unavailable: break;
    }
}

Setup setup_banner(const ViewScope& scope, FaceState& faces, kit::Ui& ui) {
    const Setup state = setup(scope, faces, ui.ctx());
    // The state is returned even when no banner is drawn, so the caller need not work it out
    // again.
    if (state != Setup::Off && state != Setup::NeedsModel) return state;
    // The banner speaks English in every language.
    const bool off = state == Setup::Off;
    const std::string_view text =
        off ? "Face recognition is off. Turn it on to get name suggestions and see look-alike faces together."
            : "Face recognition needs a model to suggest names: a one-time download, in Settings.";
    const std::string_view button = off ? "Turn on" : "Set up face recognition";
    const theme::Tokens tokens = theme::tokens(ui.ctx());
    ui.frame({.margin = kit::Margin{12, 12, 6, 6}, .rounding = 0, .fill = {}, .stroke = {0, {}}}, [&](kit::Ui& f) {
        f.horizontal_wrapped([&](kit::Ui& line) {
            // The text is given at least the button's height so that the two line up in the row.
            models::text(line, text, tokens.text_weak, {.size = 12.5f, .min_height = models::button_height(button)});
            // The step uses the state read at the top, and that same state is returned: in the
            // frame of the click the result is still Off.
            if (models::button(line, "faces:setup", button).clicked()) take_step(scope, faces, line.ctx(), state);
        });
    });
    return state;
}

void offer_detector(const ViewScope& scope) {
    // Asks the session directly instead of the cached list, so the installed flags are those of
    // this moment. If the request fails, nothing is offered.
    auto list = scope.session.execute("faces.models.list", json::object());
    if (!list) return;
    for (const json& model : json_fields::array_of(*list, "models")) {
        const json* role = member(model, "role");
        if (role && *role == "detector" && !is_true(member(model, "installed"))) {
            open_download_dialog(scope, model);
            // Stops at the first detector that is not installed, so at most one dialog opens.
            return;
        }
    }
}

std::expected<json, std::string> open_dialog(const ViewScope& scope, std::string_view path) {
    auto model = scope.commands.run_typed("faces.models.inspect", json{{"path", path}});
    // The file is inspected before the dialog state is touched, so a failure leaves any open
    // dialog as it was and hands the message to the caller.
    if (!model) return std::unexpected(model.error().message);
    scope.state.dialog = state::Dialog(state::dialogs::FaceModel{std::string(path), *model, false});
    // The dialog above took its own copy, so the model can be moved out here; moving it earlier
    // would leave the dialog with an empty value.
    return std::move(*model);
}

}  // namespace zorva::ui::panels::faces
