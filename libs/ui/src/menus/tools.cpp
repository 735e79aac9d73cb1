// The on-canvas tool commands ("tool."), keyword painting and the brush steps ("brush.").

#include <algorithm>
#include <array>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "menus/arms.h"
#include "zorva/base/unicode.h"
#include "zorva/engine/session.h"
#include "zorva/engine/develop/edits.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/app/view_scope.h"
#include "zorva/ui/panels/detail/detail.h"
#include "zorva/ui/panels/notices/toast.h"
#include "zorva/ui/panels/right/tools_scope.h"
#include "zorva/ui/state/state.h"

namespace zorva::ui::menus {

namespace {

using nlohmann::json;
using state::RightPanel;
using state::ViewMode;


// "Painting “{}”: click photos to add or remove it · Esc stops", by locale order.
constexpr std::array<std::string_view, i18n::Locale::COUNT> PAINTING_TOAST = {
    "Painting “{}”: click photos to add or remove it · Esc stops",
    "正在喷涂“{}”：点按照片以添加或移除 · 按 Esc 停止",
    "正在噴塗「{}」：點按照片以加入或移除 · 按 Esc 停止",
    "「{}」をペイント中：写真をクリックして追加または削除 · Esc で終了",
    "Pintando “{}”: clique nas fotos para adicionar ou remover · Esc para parar",
    "Pintando «{}»: haz clic en las fotos para añadirla o quitarla · Esc para terminar",
    "„{}“ wird gemalt: Fotos anklicken zum Hinzufügen oder Entfernen · Esc beendet",
    "Нанесение «{}»: щёлкните по фото, чтобы добавить или убрать · Esc — стоп",
    "Application de « {} » : cliquez sur les photos pour l’ajouter ou le retirer · Échap pour arrêter",
    "Нанесення «{}»: клацніть фото, щоб додати або прибрати · Esc — стоп",
    "Malowanie „{}”: kliknij zdjęcia, aby dodać lub usunąć · Esc kończy",
    "Malování „{}“: klepnutím na fotky ho přidáte nebo odeberete · Esc ukončí",
    "Applicazione di «{}»: fai clic sulle foto per aggiungerla o toglierla · Esc per terminare",
    "„{}“-ის დატანა: დააწკაპუნეთ ფოტოებს დასამატებლად ან მოსახსნელად · Esc — შეწყვეტა",
};

// Shared entry of the tools that are used on the photo. Detail is forced as well as the tab, so a
// tool started from a grid or from Compare ends up on the single photo. The tool name is copied
// into the state as an owned string, so a view into the command id may be passed.
void start_on(const ViewScope& scope, RightPanel tab, std::string_view tool) {
    scope.state.right = tab;
    scope.state.view = ViewMode::Detail;
    scope.state.tool = std::string(tool);
}

// Picks up the brush in one of three ways. {"new": true} starts a new mask, {"op": ...} adds a
// brush component, and with neither the brush is only selected. When both are given, "new" wins
// and "op" is not read.
Outcome brush(const ViewScope& scope, const json& params) {
    // Stays empty when no command was needed, which the two tests below tell apart from a command
    // that failed.
    std::optional<std::expected<json, CommandError>> ran;
    if (const json& fresh = member(params, "new"); fresh.is_boolean() && fresh.get<bool>())
        ran = scope.commands.run_typed("mask.add", json{{"kind", "brush"}});
    else if (params.is_object() && params.contains("op"))
        ran = scope.commands.run_typed("mask.addComponent", json{{"kind", "brush"}, {"op", params["op"]}});
    // A refused mask command returns before the state is touched, so the tab, view and tool stay
    // as they were. gradient() works the other way round and sets its tool first.
    if (ran && !*ran) return refuse(std::move(ran->error()));
    // A brush that has just been added starts by painting, not erasing, and with the overlay
    // visible. Merely selecting the brush again keeps both settings.
    if (ran) {
        scope.state.brush_erase = false;
        scope.state.mask_overlay = true;
    }
    start_on(scope, RightPanel::Masking, "brush");
    return answer(nullptr);
}

// The tool is set whether the mask comes or not.
Outcome gradient(const panels::ToolsScope& scope, std::string_view name) {
    start_on(scope, RightPanel::Masking, name);
    // This goes straight to the session and not through scope.commands, so the failure is an
    // engine error and has to be converted before it can be refused.
    auto added = scope.session.execute("mask.add", json{{"kind", std::string(name)}});
    if (!added) return refuse(CommandError::from_engine(added.error()));
    // Reached only once the mask exists. The mark needs the loupe, which is why this path takes a
    // ToolsScope where brush() manages with a ViewScope.
    panels::detail::mark_fresh_gradient(scope, scope.loupe);
    return answer(std::move(*added));
}

// Opens the Crop tab in Detail, makes sure the photo's upright mode is Guided, then hands over the
// tool. The tab and view are switched first and stay switched if the command is refused, but the
// tool is then not set.
Outcome guided_upright(const ViewScope& scope) {
    scope.state.right = RightPanel::Crop;
    scope.state.view = ViewMode::Detail;
    // Stays false when there is no active photo or its settings can't be read. The command then
    // runs anyway, and its own error becomes the answer.
    bool guided = false;
    if (const auto active = scope.session.active())
        if (const auto settings = engine::DevelopReads{scope.session}.develop_of(*active))
            guided = (*settings)->geometry().upright == develop::settings::Upright::Guided;
    // Skipped when the photo is already Guided, so picking the tool up again does not run a second
    // geometry command.
    if (!guided) {
        auto done = scope.commands.run_typed("geometry.upright", json{{"mode", "guided"}});
        if (!done) return refuse(std::move(done.error()));
    }
    scope.state.tool = "guidedUpright";
    return answer(nullptr);
}

// Leaves a tool tab for Edit. It answers with success even when it has nothing to do.
Outcome done(const ViewScope& scope) {
    auto& ui = scope.state;
    const bool tool_tab = ui.right == RightPanel::Crop || ui.right == RightPanel::Remove ||
                          ui.right == RightPanel::Masking || ui.right == RightPanel::RedEye;
    // An open dialog keeps the tool as it is, and so does any tab outside the four above.
    // Otherwise the running develop interaction is ended before the tool is cleared and the tab
    // changes.
    if (!ui.dialog && tool_tab) {
        (void)engine::DevelopEdits{scope.session}.end_interaction();
        ui.tool.clear();
        ui.right = RightPanel::Edit;
    }
    return answer(nullptr);
}

// A keyword turns painting on, and a missing, non-string or blank one turns it off. The answer
// carries the trimmed keyword that is now in force, or null.
Outcome keyword_painter(const ViewScope& scope, const json& params) {
    const json& given = member(params, "keyword");
    const std::string keyword(given.is_string() ? base::trim_white(given.get_ref<const std::string&>()) : "");
    auto& ui = scope.state;
    if (keyword.empty()) {
        ui.runtime.library.keyword_painter.reset();
        return answer({{"keyword", nullptr}});
    }
    ui.runtime.library.keyword_painter = keyword;
    // Painting works by clicking photos, so any view other than the two grids is changed to the
    // photo grid. A square grid is kept.
    if (ui.view != ViewMode::PhotoGrid && ui.view != ViewMode::SquareGrid) ui.view = ViewMode::PhotoGrid;
    // The language's numeric value is the index, so the rows of PAINTING_TOAST must stay in the
    // order of the locales.
    const auto pattern = PAINTING_TOAST[static_cast<std::size_t>(i18n::language())];
    // The pattern is known only at run time, so fmt can't check it while compiling. With a single
    // argument, a translation that holds a second {} would throw here.
    scope.commands.toast_for(fmt::format(fmt::runtime(pattern), keyword), panels::toast::SHORT_SECONDS);
    return answer({{"keyword", keyword}});
}

// Every other "tool." id: the name after the prefix, exactly.
Outcome tool_rule(const panels::ToolsScope& scope, std::string_view name, const json& params) {
    // The brush is the one tool here that reads params; the others are fully described by their
    // name.
    if (name == "brush") return brush(scope, params);
    if (name == "linear" || name == "radial") return gradient(scope, name);
    if (name == "wbPicker") {
        start_on(scope, RightPanel::Edit, "wbPicker");
        return answer(nullptr);
    }
    if (name == "guidedUpright") return guided_upright(scope);
    if (name == "none") {
        // Puts the tool down but leaves tab and view alone, unlike "tool.done", which also returns
        // to Edit.
        scope.state.tool.clear();
        return answer(nullptr);
    }
    return refuse(fmt::format("unknown tool `{}`", name));
}

}  // namespace

// Scales the size by factor and shifts the feather by step; 1 and 0 leave them unchanged. The
// Remove tab has its own pair of values, and every other tab adjusts the mask brush.
json adjust_brush(const ViewScope& scope, float factor, float step) {
    auto& ui = scope.state;
    if (ui.right == RightPanel::Remove) {
        // The limits are applied after the step, so steps are not always reversible. For the mask
        // brush below, 0.45 grows to 0.54 and is held at 0.5, and the next smaller step gives
        // about 0.417, not 0.45.
        ui.remove_size = std::clamp(ui.remove_size * factor, 0.001f, 0.25f);
        ui.remove_feather = std::clamp(ui.remove_feather + step, 0.0f, 100.0f);
        // With a spot active, the new values are also sent to that spot. Without one they only
        // change the state.
        if (scope.session.library.active_spot) {
            json update = json::object();
            // Only the value that was asked to change is sent, so a resize does not overwrite the
            // spot's feather. The exact float comparison works because the brush arms below pass a
            // literal 1 or 0 for the unchanged part.
            if (factor != 1.0f) update["size"] = number(ui.remove_size);
            if (step != 0.0f) update["feather"] = number(ui.remove_feather);
            scope.commands.run_for_user("spot.update", std::move(update));
        }
        return {{"size", number(ui.remove_size)}, {"feather", number(ui.remove_feather)}};
    }
    ui.brush_size = std::clamp(ui.brush_size * factor, 0.002f, 0.5f);
    ui.brush_feather = std::clamp(ui.brush_feather + step, 0.0f, 100.0f);
    return {{"size", number(ui.brush_size)}, {"feather", number(ui.brush_feather)}};
}

Outcome arm::tool_done(const ViewScope& scope, std::string_view, const json&) { return done(scope); }
Outcome arm::tool_keyword_painter(const ViewScope& scope, std::string_view, const json& params) {
    return keyword_painter(scope, params);
}
Outcome arm::brush_larger(const ViewScope& scope, std::string_view, const json&) {
    return answer(adjust_brush(scope, 1.2f, 0));
}
Outcome arm::brush_smaller(const ViewScope& scope, std::string_view, const json&) {
    // The inverse of 1.2, so one larger and one smaller step cancel out within the limits: 0.1
    // becomes 0.12 and then 0.1 again, apart from rounding.
    return answer(adjust_brush(scope, 0.8333333f, 0));
}
Outcome arm::brush_feather_more(const ViewScope& scope, std::string_view, const json&) {
    return answer(adjust_brush(scope, 1, 10));
}
Outcome arm::brush_feather_less(const ViewScope& scope, std::string_view, const json&) {
    return answer(adjust_brush(scope, 1, -10));
}
Outcome arm::tool_family(const panels::ToolsScope& scope, std::string_view id, const json& params) {
    // Drops the five characters of "tool.", so "tool.linear" arrives as "linear". An id shorter
    // than that would make substr throw.
    return tool_rule(scope, id.substr(5), params);
}

}  // namespace zorva::ui::menus
