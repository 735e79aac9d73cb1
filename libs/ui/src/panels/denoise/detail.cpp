#include "zorva/ui/panels/denoise/detail.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/engine/session.h"
#include "zorva/engine/develop/edits.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/panels/faces/settings_tab.h"
#include "zorva/ui/tasks/model_setup.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::panels::denoise {

namespace {

// The row's own frame: no fill, no border, set in from the section's edges.
kit::FrameStyle plain_frame() {
    return {.margin = kit::Margin{24, 22, 2, 2}, .rounding = 0, .fill = {}, .stroke = {0, {}}};
}

constexpr float BAR_WIDTH = 240, BAR_HEIGHT = 16, TEXT_SIZE = 11;

// The tiles done as a share of the whole, never above 1; 0 before the job knows its tiles.
double fraction_done(const engine::denoise::PhotoState& state) {
    if (state.total == 0) return 0;
    return std::min(1.0, static_cast<double>(state.done) / static_cast<double>(state.total));
}

}  // namespace

void detail_toggle(ZorvaApp& app, kit::Ui& ui, catalog::model::PhotoId photo, bool on, bool applicable) {
    const bool ticked = on || model_setup::denoise_requested(app, photo);
    ui.frame(plain_frame(), [&](kit::Ui& f) {
        f.set_enabled(applicable);
        if (const auto want = widgets::check_box(f, "denoise:enabled", "AI Denoise", ticked)) {
            (void)app.run_for_user("denoise.toggle", {{"id", photo.value}, {"enabled", *want}});
        }
    });
}

void detail_status(ZorvaApp& app, kit::Ui& ui, catalog::model::PhotoId photo, double amount) {
    using Kind = engine::denoise::PhotoState::Kind;
    const engine::denoise::PhotoState state = engine::DevelopReads{app.session()}.denoise_photo_state(photo);
    const theme::Tokens t = theme::tokens(ui.ctx());
    std::string line;
    kit::Color32 colour = t.text_weak;
    switch (state.kind) {
        case Kind::notApplicable:
        case Kind::ready: return;
        case Kind::noModel: line = i18n::tr("AI Denoise needs a model. Install one in Settings."); break;
        case Kind::queued:
            line = state.ahead > 0 ? fmt::format(fmt::runtime(i18n::tr("In line for AI Denoise ({} ahead)…")), state.ahead)
                                   : std::string(i18n::tr("Next up for AI Denoise…"));
            break;
        case Kind::running: {
            const double fraction = fraction_done(state);
            const std::string text =
                state.total == 0 ? std::string(i18n::tr("Starting…"))
                                 : fmt::format(fmt::runtime(i18n::tr("Making the denoised picture… {}%")),
                                               std::lround(fraction * 100));
            ui.frame(plain_frame(), [&](kit::Ui& f) {
                widgets::progress_bar(f, t, {std::min(f.available_width(), BAR_WIDTH), BAR_HEIGHT}, fraction, text,
                                      "denoise:progress", {.size = TEXT_SIZE});
            });
            return;
        }
        case Kind::failed:
            // Said as a sentence; a failure that trying again cannot mend is no warning.
            line = i18n::tr(faces::sentence(state.reason));
            if (!state.unsupported) colour = t.warning;
            break;
        case Kind::idle:
            if (amount <= 0) return;
            line = i18n::tr("Waiting to start…");
            break;
    }
    ui.frame(plain_frame(), [&](kit::Ui& f) {
        const kit::Galley g = kit::Galley::layout(line, {.size = TEXT_SIZE, .wrap_width = f.available_width()});
        f.painter().galley(f.allocate_space({f.available_width(), g.size().y}).min, g, colour);
    });
}

std::expected<nlohmann::json, std::string> install(ZorvaApp&, const nlohmann::json&, bool) {
    return std::unexpected(std::string("Installing AI Denoise models isn't available yet"));
}

}  // namespace zorva::ui::panels::denoise
