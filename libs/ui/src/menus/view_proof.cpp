// Soft proofing of the loupe against an output space or an ICC profile, and the layout image
// laid over the loupe.

#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "menus/arms.h"
#include "zorva/base/unicode.h"
#include "zorva/engine/develop/proof.h"
#include "zorva/json/value_dump.h"
#include "zorva/json/write.h"
#include "zorva/pipeline/output.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/app/view_scope.h"
#include "zorva/ui/pick/pick.h"
#include "zorva/ui/panels/notices/toast.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/tasks/task_scope.h"

namespace zorva::ui::menus {

namespace {

using nlohmann::json;
using codecs::proof::ProofIntent;
using state::ViewMode;


// Gives the word used in the answer; any kind other than RelativeColorimetric reads as
// "perceptual".
std::string_view intent_name(ProofIntent intent) {
    return intent.kind == ProofIntent::RelativeColorimetric ? "relative" : "perceptual";
}

// Reports the whole proofing state, not just what a command changed; `profile` is null while no
// ICC profile is set.
json proof_answer(const state::UiState& ui) {
    const auto& profile = ui.runtime.proof_profile;
    return {{"on", ui.soft_proof},
            {"space", zorva::json::to_value(ui.proof.space)},
            {"profile", profile ? json{{"path", profile->path}, {"name", profile->name}} : json(nullptr)},
            {"intent", intent_name(ui.runtime.proof_intent)},
            {"paperInk", ui.proof_paper_ink},
            {"destWarning", ui.proof.dest_warning},
            {"displayWarning", ui.proof.display_warning}};
}

// Loads `path` for the current intent and paper simulation; the handle and the profile stay
// as they were when it fails.
std::optional<CommandError> load_profile(state::UiState& ui, const std::string& path) {
    // Intent and paper simulation are inputs of the load itself, so a change to either needs a new
    // load, and a caller must store both in the state before calling.
    auto loaded = engine::proof::load(path, ui.runtime.proof_intent, ui.proof_paper_ink);
    if (!loaded) return CommandError(fmt::format("view.softProof: {}", loaded.error().message()), loaded.error().kind());
    // The two assignments belong together and come after the only step that can fail: the key goes
    // to `ui.proof`, while path and name go to `ui.runtime`, where the path is kept for later
    // reloads.
    ui.proof.profile = loaded->key;
    ui.runtime.proof_profile = state::ProofProfile{path, std::move(loaded->name)};
    return std::nullopt;
}

// Each parameter in turn; a refusal keeps what the earlier ones changed.
Outcome soft_proof(const ViewScope& scope, const json& params) {
    auto& ui = scope.state;
    // A `space` that is missing or not a string is skipped, whereas a wrongly typed `intent` or
    // `profile` is refused.
    if (const json& space = member(params, "space"); space.is_string()) {
        auto parsed = pipeline::output::parse_space(space.get_ref<const std::string&>());
        if (!parsed)
            return refuse(fmt::format("view.softProof: unknown space {} (srgb|displayP3|adobeRgb|proPhoto|rec2020)",
                                      zorva::json::dump_text(space)));
        ui.proof.space = *parsed;
        // Picking a space drops the ICC profile. Unless the same call also brings a `profile`, the
        // last branch of the profile step then clears the key as well.
        ui.runtime.proof_profile.reset();
    }
    if (params.is_object() && params.contains("intent")) {
        const json& intent = params["intent"];
        auto parsed = intent.is_string() ? ProofIntent::parse(intent.get_ref<const std::string&>()) : std::nullopt;
        if (!parsed) return refuse("view.softProof: intent must be perceptual or relative");
        ui.runtime.proof_intent = *parsed;
    }
    // This has to come before the profile step, because load_profile reads the flag from the
    // state; set later, it would miss the load made by this call.
    if (const json& paper = member(params, "paperInk"); paper.is_boolean()) ui.proof_paper_ink = paper.get<bool>();
    // The test is for the key and not for its value: an explicit null removes the profile, while a
    // missing key keeps the current one and loads it again.
    if (params.is_object() && params.contains("profile")) {
        const json& profile = params["profile"];
        if (profile.is_null()) {
            ui.runtime.proof_profile.reset();
            ui.proof.profile.reset();
        } else if (profile.is_string()) {
            if (auto failed = load_profile(ui, profile.get_ref<const std::string&>())) return refuse(std::move(*failed));
        } else {
            return refuse("view.softProof: profile must be an ICC file path or null");
        }
    } else if (ui.runtime.proof_profile) {
        // A new intent or paper simulation takes effect.
        const std::string path = ui.runtime.proof_profile->path;
        // `path` is a copy because load_profile replaces the profile object the string came from.
        // When the reload is refused, the new intent or paper setting stays in the state.
        if (auto failed = load_profile(ui, path)) return refuse(std::move(*failed));
    } else {
        // Reached with no profile in use, which includes a call that has just reset it by naming a
        // space.
        ui.proof.profile.reset();
    }
    if (const json& warn = member(params, "destWarning"); warn.is_boolean()) ui.proof.dest_warning = warn.get<bool>();
    if (const json& warn = member(params, "displayWarning"); warn.is_boolean())
        ui.proof.display_warning = warn.get<bool>();
    // An explicit `on` decides by itself; without one, the call toggles only if it names no
    // option.
    if (const json& on = member(params, "on"); on.is_boolean()) {
        ui.soft_proof = on.get<bool>();
    } else {
        // So {} flips proofing, while {"intent": "relative"} changes the intent and leaves
        // proofing on or off as it was. A key counts even when its value is null.
        bool options = false;
        for (const char* key : {"space", "destWarning", "displayWarning", "profile", "intent", "paperInk"})
            options = options || (params.is_object() && params.contains(key));
        if (!options) ui.soft_proof = !ui.soft_proof;
    }
    // Of the view modes, only Detail and Reference are kept while proofing is on; any other one
    // switches to Detail. Turning proofing off leaves the view alone.
    if (ui.soft_proof && ui.view != ViewMode::Detail && ui.view != ViewMode::Reference) ui.view = ViewMode::Detail;
    return answer(proof_answer(ui));
}

json layout_answer(const state::UiState& ui) { return {{"layoutImage", zorva::json::to_value(ui.layout_image)}}; }

// Both ways of getting a path, the parameter and the picker, end here, so choosing an image also
// shows it, whatever `show` was before. Callers pass a trimmed path that is not empty.
Outcome set_layout_image(const ViewScope& scope, std::string_view path) {
    auto& image = scope.state.layout_image;
    image.path = std::string(path);
    image.show = true;
    ++image.generation;  // the loupe loads the picture again, also for the same path
    scope.commands.toast_for("Layout Image On", panels::toast::SHORT_SECONDS);
    return answer(layout_answer(scope.state));
}

// A string `path` parameter wins and skips the picker, even when it is blank, which is refused.
// Otherwise the picker is asked, and its result is either still pending, nothing, or a list of
// paths.
Outcome choose_layout_image(const TaskScope& scope, const json& params) {
    if (const json& path = member(params, "path"); path.is_string()) {
        const auto trimmed = base::trim_white(path.get_ref<const std::string&>());
        if (trimmed.empty()) return refuse("view.chooseLayoutImage: path is empty");
        return set_layout_image(scope, trimmed);
    }
    auto asked = pick::ask(scope, "view.chooseLayoutImage", params, "path",
                           PickRequest::file(std::string(i18n::tr("Choose Layout Image…")), "PNG", {"png"}),
                           pick::fallback_of(scope.services.pick_photos));
    using Kind = pick::AskOutcome::Kind;
    // The question is still open at this point, so the command ends with a null answer and the
    // layout image is unchanged.
    if (asked.kind == Kind::asked) return answer(nullptr);
    if (asked.kind == Kind::nothing) {
        // Without any chooser the caller has to give the path; a cancel answers nothing.
        if (!scope.services.pick && !scope.services.pick_photos)
            return refuse("no file dialog on this platform; supply path");
        return answer(nullptr);
    }
    // Only the first path is used, and it passes the same trim and blank check as the parameter.
    const auto trimmed = base::trim_white(asked.paths.front());
    if (trimmed.empty()) return refuse("view.chooseLayoutImage: path is empty");
    return set_layout_image(scope, trimmed);
}

Outcome show_layout_image(ZorvaApp& app, const json& params) {
    auto& image = app.state().layout_image;
    const bool show = flag_or_toggle(member(params, "show"), image.show);
    // Showing needs a picture, so a blank path leads to the chooser instead. Hiding works without
    // a path.
    if (show && base::trim_white(image.path).empty()) {
        // `show` is not set on this route: set_layout_image does that, with its own toast, once
        // there is a path. After a cancel the image therefore stays as it was.
        auto chosen = run_ui_command(app, "view.chooseLayoutImage", json::object());
        return chosen ? std::move(chosen) : answer(nullptr);
    }
    app.toast_for(show ? "Layout Image On" : "Layout Image Off", panels::toast::SHORT_SECONDS);
    image.show = show;
    return answer(layout_answer(app.state()));
}

// Shared by opacity and matte: `key` names the parameter to read and `field` is the state it is
// written to. A missing, non-numeric or non-finite value is refused before the field is touched.
Outcome layout_amount(const ViewScope& scope, std::string_view id, const json& params, const char* key, float& field) {
    const json& value = member(params, key);
    if (!value.is_number() || !std::isfinite(value.get<double>()))
        return refuse(fmt::format("{}: {} (0..1) is required", id, key));
    // Finite values outside the range are clamped and not refused: 1.7 is stored as 1.0 and -0.2
    // as 0.0.
    field = static_cast<float>(std::clamp(value.get<double>(), 0.0, 1.0));
    return answer(layout_answer(scope.state));
}

}  // namespace

Outcome arm::view_soft_proof(const ViewScope& scope, std::string_view, const json& params) {
    return soft_proof(scope, params);
}
Outcome arm::view_layout_image(ZorvaApp& app, std::string_view, const json& params) {
    return show_layout_image(app, params);
}
Outcome arm::view_choose_layout_image(const TaskScope& scope, std::string_view, const json& params) {
    return choose_layout_image(scope, params);
}
// Changes only the amount; whether the image is shown, and which one, stays the same.
Outcome arm::view_layout_image_opacity(const ViewScope& scope, std::string_view id, const json& params) {
    return layout_amount(scope, id, params, "opacity", scope.state.layout_image.opacity);
}
Outcome arm::view_layout_image_matte(const ViewScope& scope, std::string_view id, const json& params) {
    return layout_amount(scope, id, params, "matte", scope.state.layout_image.matte);
}

}  // namespace zorva::ui::menus
