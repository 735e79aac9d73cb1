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
#include "zorva/ui/panels/models/model_scope.h"
#include "zorva/ui/tasks/model_setup.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/widgets.h"
#include "zorva/ui/panels/pumps.h"
#include "panels/models/parts.h"

namespace zorva::ui::panels::denoise {

namespace {

// The row's own frame: no fill, no border, set in from the section's edges.
kit::FrameStyle plain_frame() {
    return {.margin = kit::Margin{24, 22, 2, 2}, .rounding = 0, .fill = {}, .stroke = {0, {}}};
}

constexpr float BAR_WIDTH = 240, TEXT_SIZE = 11, GAP = 2;
// How soon an idle photo that is to be made has the pump look at it.
constexpr double PROMPT_SECONDS = 0.05, PROMPT_REPAINT_SECONDS = 0.06;

// The tiles done as a share of the whole, never above 1; 0 before the job knows its tiles.
double fraction_done(const engine::denoise::PhotoState& state) {
    if (state.total == 0) return 0;
    return std::min(1.0, static_cast<double>(state.done) / static_cast<double>(state.total));
}

// A line of the row, then the button that acts on it when there is one.
struct Line {
    std::string text;
    kit::Color32 colour;
    std::string_view button_name;
    std::string_view button;  // translated
    nlohmann::json command;   // {"id": …, "params": …}
};

}  // namespace

void detail_toggle(const panels::models::ModelScope& scope, kit::Ui& ui, catalog::model::PhotoId photo, bool on, bool applicable) {
    const bool ticked = on || model_setup::denoise_requested(scope, photo);
    ui.frame(plain_frame(), [&](kit::Ui& f) {
        f.set_enabled(applicable);
        if (const auto want = widgets::check_box(f, "denoise:enabled", "AI Denoise", ticked)) {
            (void)scope.commands.run_for_user("denoise.toggle", {{"id", photo.value}, {"enabled", *want}});
        }
    });
}

void detail_status(const panels::models::ModelScope& scope, kit::Ui& ui, catalog::model::PhotoId photo, double amount) {
    using Kind = engine::denoise::PhotoState::Kind;
    using nlohmann::json;
    const engine::denoise::PhotoState state = engine::DevelopReads{scope.session}.denoise_photo_state(photo);
    const theme::Tokens t = theme::tokens(ui.ctx());
    Line line{.text = {}, .colour = t.text_weak, .button_name = {}, .button = {}, .command = nullptr};
    switch (state.kind) {
        case Kind::notApplicable:
        case Kind::ready: return;
        case Kind::noModel:
            // The model set-up holds this turn-on while it offers a model.
            line = {std::string(i18n::tr("AI Denoise needs a model. Install one in Settings.")), t.text_weak, "denoise:setup",
                    i18n::tr("Set up AI Denoise…"), json{{"id", "denoise.toggle"}, {"params", {{"id", photo.value}, {"enabled", true}}}}};
            break;
        case Kind::queued:
            line.text = state.ahead > 0 ? fmt::format(fmt::runtime(i18n::tr("In line for AI Denoise ({} ahead)…")), state.ahead)
                                        : std::string(i18n::tr("Next up for AI Denoise…"));
            break;
        case Kind::running: {
            const double fraction = fraction_done(state);
            const std::string text =
                state.total == 0 ? std::string(i18n::tr("Starting…"))
                                 : fmt::format(fmt::runtime(i18n::tr("Making the denoised picture… {}%")),
                                               std::lround(fraction * 100));
            ui.frame(plain_frame(), [&](kit::Ui& f) {
                models::bar(f, "denoise:progress", fraction, text, std::min(f.available_width(), BAR_WIDTH), TEXT_SIZE);
            });
            return;
        }
        case Kind::failed:
            // Said as a sentence; a failure that trying again cannot mend is no warning.
            line.text = i18n::tr(faces::sentence(state.reason));
            if (!state.unsupported)
                line = {line.text, t.warning, "denoise:retry", i18n::tr("Try again"),
                        json{{"id", "denoise.queue"}, {"params", {{"ids", {photo.value}}, {"retry", true}}}}};
            break;
        case Kind::idle: {
            if (amount <= 0) return;
            if (scope.session.denoise.settings.auto_make.value_or(true)) {
                line.text = i18n::tr("Waiting to start…");
                // The pump takes the photo promptly rather than at its idle pace.
                ui.ctx().request_repaint_after(PROMPT_REPAINT_SECONDS);
                double& next = scope.denoise.next_run;
                next = std::min(next, scope.now + PROMPT_SECONDS);
            } else {
                line = {std::string(i18n::tr("Its denoised picture is not made yet, and pictures are not made on their own (Settings, AI Denoise).")),
                        t.text_weak, "denoise:make", i18n::tr("Make it now"),
                        json{{"id", "denoise.queue"}, {"params", {{"ids", {photo.value}}}}}};
            }
            break;
        }
    }
    ui.frame(plain_frame(), [&](kit::Ui& f) {
        models::text(f, line.text, line.colour, {.size = TEXT_SIZE});
        if (line.button.empty()) return;
        f.add_space(GAP);
        if (models::button(f, line.button_name, line.button).clicked())
            (void)scope.commands.run_for_user(line.command["id"].get<std::string>(), line.command["params"]);
    });
}

}  // namespace zorva::ui::panels::denoise
