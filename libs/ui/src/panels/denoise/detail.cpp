#include "zorva/ui/panels/denoise/detail.h"

#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/engine/session.h"
#include "zorva/engine/develop/edits.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/tasks/model_setup.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::panels::denoise {

void detail_toggle(ZorvaApp& app, kit::Ui& ui, catalog::model::PhotoId photo, bool on, bool applicable) {
    const bool ticked = on || model_setup::denoise_requested(app, photo);
    ui.frame({.margin = kit::Margin{24, 22, 2, 2}, .rounding = 0, .fill = {}, .stroke = {0, {}}}, [&](kit::Ui& f) {
        f.set_enabled(applicable);
        if (const auto want = widgets::check_box(f, "denoise:enabled", "AI Denoise", ticked)) {
            (void)app.run_for_user("denoise.toggle", {{"id", photo.value}, {"enabled", *want}});
        }
    });
}

void detail_status(ZorvaApp& app, kit::Ui& ui, catalog::model::PhotoId photo, double amount) {
    using Kind = engine::denoise::PhotoState::Kind;
    const engine::denoise::PhotoState state = engine::DevelopReads{app.session()}.denoise_photo_state(photo);
    std::string line;
    switch (state.kind) {
        case Kind::notApplicable:
        case Kind::ready: return;
        case Kind::noModel: line = i18n::tr("AI Denoise needs a model. Install one in Settings."); break;
        case Kind::queued:
            line = state.ahead > 0 ? fmt::format(fmt::runtime(i18n::tr("In line for AI Denoise ({} ahead)…")), state.ahead)
                                   : std::string(i18n::tr("Next up for AI Denoise…"));
            break;
        case Kind::running: line = i18n::tr("Starting…"); break;
        case Kind::failed: line = i18n::tr(state.reason); break;
        case Kind::idle:
            if (amount <= 0) return;
            line = i18n::tr("Waiting to start…");
            break;
    }
    const theme::Tokens t = theme::tokens(ui.ctx());
    ui.frame({.margin = kit::Margin{24, 22, 2, 2}, .rounding = 0, .fill = {}, .stroke = {0, {}}}, [&](kit::Ui& f) {
        const kit::Galley g = kit::Galley::layout(line, {.size = 11, .wrap_width = f.available_width()});
        f.painter().galley(f.allocate_space({f.available_width(), g.size().y}).min, g,
                           state.kind == Kind::failed ? t.warning : t.text_weak);
    });
}

std::expected<nlohmann::json, std::string> install(ZorvaApp&, const nlohmann::json&, bool) {
    return std::unexpected(std::string("Installing AI Denoise models isn't available yet"));
}

}  // namespace zorva::ui::panels::denoise
