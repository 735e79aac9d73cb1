// The AI Denoise tab from "denoise.models.list": the no-folder hint when the engine has
// nowhere to keep models (or could not answer), else the feature's hints, a model file to
// install and the background install's progress, the model rows, whether a model is in use,
// and the work section.

#include "zorva/ui/panels/denoise/settings_tab.h"

#include <nlohmann/json.hpp>

#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/panels/model_list.h"
#include "panels/json_fields.h"
#include "zorva/ui/panels/models/model_scope.h"
#include "zorva/ui/panels/settings/rows.h"
#include "zorva/ui/tasks/model_setup.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/panels/denoise/work.h"
#include "zorva/ui/panels/models/models.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/state/state.h"
#include "panels/models/parts.h"

namespace zorva::ui::panels::denoise {

namespace {

using nlohmann::json;
using json_fields::array_of;
using json_fields::is_true;
using json_fields::member;

// The chosen file's terms in the install dialog; why the engine cannot read them stays shown
// under the button until a later file can be read.
void install_from_file(const panels::models::ModelScope& scope) {
    const PathList paths = scope.services.pick_onnx_model();
    if (paths.empty()) return;
    auto info = scope.session.execute("denoise.models.inspect", json{{"path", paths.front()}});
    if (!info) {
        // Refused parameters say why in their own message; any other failure in full.
        const engine::EngineError& e = info.error();
        const auto* bad = e.get_if<engine::EngineError::BadParams>();
        scope.denoise.install_error = bad ? bad->message : e.message();
        return;
    }
    scope.denoise.install_error.reset();
    scope.state.dialog = state::Dialog(state::dialogs::DenoiseModel{std::move(*info), false});
}

void install_progress(kit::Ui& ui, const theme::Tokens& t, const json& records) {
    for (const json& record : records) {
        if (!record.is_object() || record.value("id", json()) != "local-install") continue;
        const json* state = member(record, "state");
        if (state && *state == "installing") {
            settings::hint(ui, t, "Checking and installing the model…");
        } else if (state && *state == "failed") {
            const json* error = member(record, "error");
            settings::hint(ui, t, error && error->is_string() ? error->get_ref<const std::string&>() : "Model installation failed");
        }
        return;
    }
}

}  // namespace

void settings_tab(const panels::models::ModelScope& scope, kit::Ui& ui, const theme::Tokens& tokens) {
    const json list = cached_model_list(scope.commands, ui.ctx(), "denoise-model-list", "denoise.models.list", scope.denoise.generation);
    settings::heading(ui, tokens, "AI Denoise");
    model_setup::notice(scope, ui, "denoise");
    const json* dir = member(list, "dir");
    if (!dir || dir->is_null()) {
        settings::hint(ui, tokens, "This build has nowhere to keep denoise models, so AI Denoise is not available. (The desktop app has.)");
        return;
    }
    // clang-format off
    settings::hint(ui, tokens, "Cleans noise out of raw photos with an AI model, before the picture is built: the AI Denoise Amount slider under Detail sets how much of it you see. Your files are never changed and no extra files are made in your library: the cleaned picture is cached data that is made again when needed.");
    // clang-format on
    const bool runtime = is_true(member(list, "runtime"));
    if (!runtime) settings::hint(ui, tokens, "This build cannot run denoise models.");
    const json records = models::downloads(scope, "denoise");
    settings::heading(ui, tokens, "Models");
    ui.scope([&](kit::Ui& line) {
        line.set_enabled(runtime && static_cast<bool>(scope.services.pick_onnx_model));
        if (models::button(line, "denoise:installFile", i18n::tr("Install from file…")).clicked()) install_from_file(scope);
    });
    if (const auto& error = scope.denoise.install_error) settings::hint(ui, tokens, *error);
    const json& entries = array_of(list, "models");
    if (entries.empty())
        settings::hint(ui, tokens, "Install your own ONNX model with denoise-model.json beside it. This build offers no model downloads.");
    install_progress(ui, tokens, records);
    bool installed = false, selected = false;
    for (const json& m : entries) {
        model_row(scope, ui, tokens, m, models::record_of(records, m), runtime);
        installed = installed || is_true(member(m, "installed"));
        selected = selected || is_true(member(m, "selected"));
    }
    if (installed && !selected) settings::hint(ui, tokens, "AI Denoise is off: press Use on a model.");
    settings::hint(ui, tokens, "Works on raw files from cameras with a standard (Bayer) sensor. Other files keep their normal noise reduction.");
    work_section(scope, ui, tokens, list);
}

}  // namespace zorva::ui::panels::denoise
