// How far face recognition is set up, from the cached face model list and the scan's reading,
// the one next step for each state, and the dialog that adds a model file.

#include <nlohmann/json.hpp>

#include "zorva/ui/app/app.h"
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

json models(ZorvaApp& app, kit::Context& ctx) {
    return cached_model_list(app, ctx, "faces-model-list", "faces.models.list", app.faces().generation);
}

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
            if (id && *id == *embedder && is_true(member(model, "installed"))) {
                installed = true;
                break;
            }
        }
    }
    if (installed) return is_true(member(list, "enabled")) ? Setup::Ready : Setup::Off;
    return Setup::NeedsModel;
}

Setup setup(ZorvaApp& app, kit::Context& ctx) {
    if (app.faces().reading.active) return Setup::Ready;
    return setup_of(models(app, ctx));
}

void take_step(ZorvaApp& app, kit::Context&, Setup state) {
    switch (state) {
        case Setup::Off:
            if (app.run_for_user("faces.enable", json{{"enabled", true}})) {
                ++app.faces().generation;
                const std::string text(i18n::tr("Face recognition is on"));
                app.state().runtime.status = text;
                app.toast_for(text, panels::toast::SHORT_SECONDS);
            }
            break;
        case Setup::NeedsModel: app.run_for_user("app.settings", json{{"tab", "faces"}}); break;
        case Setup::Ready:
        case Setup::Unavailable: break;
    }
}

std::expected<json, std::string> open_dialog(ZorvaApp& app, std::string_view path) {
    auto model = app.run_typed("faces.models.inspect", json{{"path", path}});
    if (!model) return std::unexpected(model.error().message);
    app.state().dialog = state::Dialog(state::dialogs::FaceModel{std::string(path), *model, false});
    return std::move(*model);
}

std::expected<nlohmann::json, std::string> install(ZorvaApp&, std::string_view, const nlohmann::json&, bool) {
    return std::unexpected(std::string("Adding face models isn't available yet"));
}

}  // namespace zorva::ui::panels::faces
