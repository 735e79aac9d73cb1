// Holding "turn AI Denoise on" until a denoise model is installed, and carrying it out then.

#include "zorva/ui/tasks/model_setup.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "zorva/engine/cmd/params.h"
#include "zorva/engine/session.h"
#include "zorva/engine/develop/edits.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/shell/shell.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/widgets/widgets.h"
#include "zorva/ui/tasks/task_scope.h"

namespace zorva::ui::model_setup {

namespace {

using nlohmann::json;
using catalog::model::PhotoId;
using i18n::tr;
using Kind = engine::denoise::PhotoState::Kind;

// Holds at most one wish to turn AI Denoise on for a photo while no model is installed. `toggle`
// records the wish and opens the denoise settings, or leaves the command to the engine by
// returning nothing; `pump` is called repeatedly and runs the command once the photo's state
// allows it. A request remembers the library generation and the photo's source, and `still_valid`
// compares both before the request is acted on. Calls for denoise state and models go through the
// two functions in `Engine`, which `Engine::of_session` ties to the real session.
constexpr double CHECK_EVERY = 0.25;  // seconds

Outcome refuse(std::string_view text) { return std::unexpected(CommandError::ui(std::string(text))); }

// Gives null for a missing key and for params that aren't an object, so callers need no check of
// their own. A key present with a JSON null gives a non-null pointer. The pointer refers into
// `params` and must not outlive it.
const json* member(const json& params, const char* key) {
    if (!params.is_object()) return nullptr;
    const auto it = params.find(key);
    return it == params.end() ? nullptr : &*it;
}

// A JSON number holding a whole number from 0.
std::optional<std::uint64_t> photo_number(const json& value) {
    if (value.is_number_integer()) return engine::cmd::whole_number(value);
    if (value.is_number_float()) {
        const double v = value.get<double>();
        // 12.0 is accepted as 12, while 12.5 and -1.0 are refused. The upper bound is 2^64, the
        // first value that no longer fits; converting such a double to an integer would be
        // undefined behaviour.
        if (std::isfinite(v) && v >= 0 && v == std::floor(v) && v < 18446744073709551616.0)
            return static_cast<std::uint64_t>(v);
    }
    return std::nullopt;
}

// On when its switch says so, or, unset, when its amount is above 0.
bool denoise_on(const engine::Session& session, PhotoId photo) {
    const auto settings = engine::DevelopReads{session}.develop_of(photo);
    if (!settings) return false;
    const auto& enhance = (*settings)->enhance();
    // An explicit switch wins over the amount: switched off with amount 40 is off, unset with 40
    // is on, unset with 0 is off.
    return enhance.denoise_on ? *enhance.denoise_on : enhance.denoise > 0;
}

// A download that may still bring a model.
bool on_its_way(const json& download) {
    const json* state = member(download, "state");
    if (!state || !state->is_string()) return false;
    const auto& text = state->get_ref<const std::string&>();
    // Finished states count as well, so a request isn't given up between the end of a download and
    // the moment the photo's state shows the model.
    return text == "done" || text == "running" || text == "installed" || text == "installing";
}

}  // namespace

// An empty result means the command is not settled here and should go on to the engine; a value or
// an error is the final answer. Without an `id` the active photo is used, but a malformed `id` is
// refused instead of falling back to it.
std::optional<Outcome> toggle(const TaskScope& scope, const json& params) {
    auto& setup = scope.tasks.model_setup;
    PhotoId photo;
    if (const json* id = member(params, "id")) {
        const auto number = photo_number(*id);
        if (!number) return refuse("denoise.toggle: id must be a photo id");
        photo = PhotoId{*number};
    } else if (const auto active = scope.session.active()) {
        photo = *active;
    } else {
        return refuse("select a raw photo");
    }
    bool wish = false;
    if (const json* enabled = member(params, "enabled")) {
        if (!enabled->is_boolean()) return refuse("denoise.toggle: enabled must be true or false");
        wish = enabled->get<bool>();
    } else {
        // A held request counts as on: toggling it cancels it.
        wish = !denoise_on(scope.session, photo) && !denoise_requested(scope, photo);
    }
    if (!wish) {
        // The held request goes first, whichever photo it names, so a later `pump` can't turn
        // denoise back on. The engine then gets an explicit `enabled`, because a bare toggle would
        // depend on its own current state.
        setup.pending.reset();
        return setup.engine.execute(scope.session, "denoise.toggle", json{{"id", photo.value}, {"enabled", false}});
    }
    // Makes the engine look again for its installed models, so that the state is current.
    (void)setup.engine.execute(scope.session, "denoise.status", json{{"id", photo.value}});
    // Only a missing model leads to setup. In every other state, including `notApplicable`, the
    // engine gives its own answer.
    if (setup.engine.photo_state(scope.session, photo).kind != Kind::noModel) return std::nullopt;
    const auto listed = setup.engine.execute(scope.session, "denoise.models.list", json::object());
    const json* dir = listed ? member(*listed, "dir") : nullptr;
    if (!dir || dir->is_null()) return std::nullopt;  // nowhere to install a model: the engine answers
    // Captured before anything is changed, so a photo that is gone leaves an earlier request and
    // the open dialog as they were.
    auto request = Request::capture(scope, photo);
    if (!request) return refuse(request.error());
    // There is a single slot, so a new request replaces an older one. Resetting `next_check` lets
    // `pump` look at it without waiting out the previous interval.
    setup.pending = std::move(*request);
    setup.next_check = 0;
    scope.state.dialog = state::Dialog(state::dialogs::Settings{"denoise"});
    scope.state.runtime.status = tr("Install a denoise model to enable AI Denoise on this photo");
    return json{{"setupRequired", true}, {"photo", photo.value}};
}

Outcome cancel(const TaskScope& scope, const json& params) {
    const json* kind = member(params, "kind");
    // Succeeds even when nothing is held; only a missing or different `kind` is refused.
    if (!kind || *kind != "denoise") return refuse("modelSetup.cancel: use kind denoise");
    scope.tasks.model_setup.pending.reset();
    scope.state.runtime.status = tr("Pending photo action cancelled");
    return json{{"cancelled", true}};
}

namespace {

// Any settings page counts, not only the denoise one.
bool settings_open(const TaskScope& scope) {
    return scope.state.dialog &&
           (scope.state.dialog->as<state::dialogs::Settings>() || scope.state.dialog->as<state::dialogs::DenoiseModel>());
}

}  // namespace

Engine Engine::of_session() {
    return {[](engine::Session& session, PhotoId photo) { return engine::DevelopReads{session}.denoise_photo_state(photo); },
            [](engine::Session& session, std::string_view id, json params) -> Outcome {
                auto answer = session.execute(id, std::move(params));
                if (!answer) return std::unexpected(CommandError::from_engine(answer.error()));
                return std::move(*answer);
            }};
}

std::expected<Request, std::string> Request::capture(const TaskScope& scope, PhotoId photo) {
    const auto* record = scope.session.library.catalog.find_photo(photo);
    if (!record || record->deleted) return std::unexpected(std::string("the requested photo is no longer available"));
    return Request{record->source, scope.session.library_generation(), photo};
}

// The generation is compared first because a photo id has meaning only within its library; the
// same number could name another photo elsewhere. The source check catches a record that now
// points to a different file.
bool still_valid(const TaskScope& scope, const Request& request) {
    if (request.library_generation != scope.session.library_generation()) return false;
    const auto* record = scope.session.library.catalog.find_photo(request.photo);
    return record && !record->deleted && record->source == request.source;
}

// A request that has gone stale reads as not requested, although it stays in the slot until `pump`
// or another call clears it.
bool denoise_requested(const TaskScope& scope, PhotoId photo) {
    const auto& pending = scope.tasks.model_setup.pending;
    return pending && pending->photo == photo && still_valid(scope, *pending);
}

// A missing, malformed or empty list counts as abandoned. One live download is enough to keep
// waiting: states "failed" and "running" together give false.
bool abandoned(const json& downloads) {
    const json* list = member(downloads, "downloads");
    if (!list || !list->is_array() || list->empty()) return true;
    for (const auto& download : *list)
        if (on_its_way(download)) return false;
    return true;
}

// Drops the request silently, without the status message that `cancel` sets.
void forget(const TaskScope& scope) {
    scope.tasks.model_setup.pending.reset();
    scope.tasks.model_setup.next_check = 0;
}

void pump(const TaskScope& scope) {
    auto& setup = scope.tasks.model_setup;
    if (!setup.pending) return;
    auto& session = scope.session;
    // Away from the places where a model is installed, a request without a download on its
    // way is given up.
    if (!settings_open(scope) && setup.engine.photo_state(session, setup.pending->photo).kind == Kind::noModel) {
        const auto downloads = setup.engine.execute(session, "denoise.models.downloads", json::object());
        if (downloads && abandoned(*downloads)) {
            setup.pending.reset();
            scope.state.runtime.status = tr("Pending photo action cancelled");
            return;
        }
    }
    // Nothing is applied in the middle of an interaction. The repaint request brings another
    // frame, and so another look, even without new input.
    if (session.library.interaction) {
        shell::request_repaint_after(CHECK_EVERY);
        return;
    }
    const double now = scope.now;
    // A check at 10.00 sets the next one to 10.25, so a frame at 10.10 returns here.
    if (now < setup.next_check) return;
    setup.next_check = now + CHECK_EVERY;
    // Taken out of the slot before acting, so every ending below leaves nothing held; only the
    // path that keeps waiting puts it back.
    const Request request = *std::exchange(setup.pending, std::nullopt);
    if (!still_valid(scope, request)) {
        scope.state.runtime.status = tr("Pending photo action cancelled because its library or photo changed");
        return;
    }
    const auto kind = setup.engine.photo_state(session, request.photo).kind;
    if (kind == Kind::notApplicable || kind == Kind::noModel) {
        setup.pending = request;
        shell::request_repaint_after(CHECK_EVERY);
        return;
    }
    // `enabled` is passed explicitly, since a bare toggle would switch denoise off if it had been
    // turned on in the meantime.
    auto done = scope.commands.run_typed("denoise.toggle", json{{"id", request.photo.value}, {"enabled", true}});
    scope.state.runtime.status =
        done ? std::string(tr("AI Denoise is enabled on the requesting photo")) : std::move(done.error().message);
}

void notice(const TaskScope& scope, kit::Ui& ui, std::string_view kind) {
    if (kind != "denoise") return;
    const auto& pending = scope.tasks.model_setup.pending;
    if (!pending || !still_valid(scope, *pending)) return;
    ui.label(tr("After installation, AI Denoise will turn on for the requesting photo."));
    const auto cancel_button = ui.button(tr("Cancel pending action"));
    widgets::register_widget(ui.ctx(), "modelSetup:cancel:denoise", cancel_button.rect);
    // Goes through the command instead of clearing the slot directly, so the button and the
    // command behave alike.
    if (cancel_button.clicked()) scope.commands.run_for_user("modelSetup.cancel", json{{"kind", "denoise"}});
    ui.add_space(6);
}

}  // namespace zorva::ui::model_setup
