// The face and AI Denoise pumps: twins that watch their feature's model downloads, choose a
// pace from the user's activity and send the engine's pump command when it is due.

#include "zorva/ui/panels/models/model_scope.h"
#include "zorva/ui/panels/pumps.h"

#include <algorithm>
#include <variant>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/kit/context.h"
#include "zorva/ui/shell/shell.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/state/state.h"
#include "panels/models/parts.h"

namespace zorva::ui::panels {

namespace {

using nlohmann::json;

// How long the toast of a newly installed model stays, for both pumps.
constexpr double ANNOUNCE_SECONDS = 1.4;

// Reads leniently: a missing key, another type or an answer that is no object all count as false.
bool flag_of(const json& object, const char* key) {
    if (!object.is_object()) return false;
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

// True only while the Settings dialog is open on this very tab; the pumps use it to tell that the
// user is looking at their feature.
bool settings_on(const ViewScope& scope, std::string_view tab) {
    if (!scope.state.dialog) return false;
    const auto* settings = scope.state.dialog->as<state::dialogs::Settings>();
    return settings && settings->tab == tab;
}

// The watched ids that arrived, in watch-list order; the list keeps those still on their way.
// A list that cannot be read drops them all, unannounced.
std::vector<std::string> watch(const ViewScope& scope, std::vector<std::string>& watched, std::string_view feature,
                               bool installing_kept) {
    auto list = scope.session.execute(fmt::format("{}.models.downloads", feature), json::object());
    if (!list) {
        watched.clear();
        return {};
    }
    // Static so that downloads always has an array to point at, even when the answer holds none;
    // every watched id is then dropped.
    static const json NONE = json::array();
    const json* downloads = &NONE;
    if (list->is_object())
        if (const auto it = list->find("downloads"); it != list->end() && it->is_array()) downloads = &*it;
    std::vector<std::string> kept, arrived;
    // The exchange empties watched and hands its ids to the loop, which can then move each into
    // one of the two lists. With a running, b installed and c not listed, watched ends as a and
    // the result is b.
    for (auto& id : std::exchange(watched, {})) {
        const auto found = std::find_if(downloads->begin(), downloads->end(), [&](const json& d) {
            return d.is_object() && d.contains("id") && d["id"] == id;
        });
        if (found == downloads->end()) continue;
        // The conditional yields a copy whose life is extended by the reference, so word below
        // stays valid until the end of this round.
        const json& state = found->contains("state") ? (*found)["state"] : json();
        if (!state.is_string()) continue;
        const auto& word = state.get_ref<const std::string&>();
        // "done" is still on its way here, because only "installed" counts as arrived.
        // "installing" is kept only if the caller asks for it, as the denoise pump does. An id in
        // any other state leaves the list without a word.
        if (word == "running" || word == "done" || (installing_kept && word == "installing"))
            kept.push_back(std::move(id));
        else if (word == "installed")
            arrived.push_back(std::move(id));
    }
    watched = std::move(kept);
    return arrived;
}

// The model of `id` in a "faces.models.list" answer; none when the list failed or lacks it.
const json* listed_model(const engine::cmd::Outcome& list, const std::string& id) {
    if (!list || !list->is_object()) return nullptr;
    const auto models = list->find("models");
    if (models == list->end() || !models->is_array()) return nullptr;
    for (const json& m : *models)
        if (m.is_object() && m.contains("id") && m["id"] == id) return &m;
    return nullptr;
}

void announce(const ViewScope& scope, std::string text) {
    // The status takes a copy first because the next line moves the text away.
    scope.state.runtime.status = text;
    scope.commands.toast_for(std::move(text), ANNOUNCE_SECONDS);
}

void announce_face_model(const panels::models::ModelScope& scope, const std::string& id) {
    // The id serves as the name when the list fails or has no name for it.
    std::string name = id;
    const auto first = scope.session.execute("faces.models.list", json::object());
    if (const json* model = listed_model(first, id))
        if (const auto it = model->find("name"); it != model->end() && it->is_string()) name = it->get<std::string>();
    (void)scope.session.execute("faces.models.downloadCancel", json{{"id", id}});
    ++scope.faces.generation;
    // Listed again after the cancel command, so the role comes from the state after it. model
    // points into again, which must therefore stay alive until the message is built.
    const auto again = scope.session.execute("faces.models.list", json::object());
    const json* model = listed_model(again, id);
    const bool detector = model && model->contains("role") && (*model)["role"] == "detector";
    announce(scope, detector ? fmt::format("{} is installed", name)
                           : fmt::format("{} is installed and in use: face recognition is on", name));
}

// Whether a pointer button is held during this frame: pressed in it, or still down from before.
bool button_held(const kit::Context& ctx, const shell::Frame& frame) {
    // The events are searched as well because a press and release within one frame would leave no
    // button down for any_down to see.
    for (const auto& event : frame.events)
        if (const auto* b = std::get_if<shell::PointerButton>(&event); b && b->pressed) return true;
    return ctx.input().any_down();
}

}  // namespace

// Keeps two times: keys, text, the wheel or a held button move both, while mere pointer movement
// moves only last_input. scan_pace can thus pause for real work and merely slow down for a
// wandering pointer. Both pumps write to the same Activity.
void note_activity(Activity& activity, const shell::Frame& frame, bool held, double now) {
    bool active = held, moved = false;
    for (const auto& event : frame.events) {
        if (std::holds_alternative<shell::Text>(event) || std::holds_alternative<shell::Key>(event) ||
            std::holds_alternative<shell::MouseWheel>(event))
            active = true;
        else if (std::holds_alternative<shell::PointerMoved>(event))
            moved = true;
    }
    if (active) {
        activity.last_active = now;
        activity.last_input = now;
    } else if (moved) {
        activity.last_input = now;
    }
}

namespace faces {

// The order of the tests is the rule: minimized and unfocused windows are settled before activity
// is looked at. At now 10, a key at 9.8 gives "pause" and one at 9.0 gives "light"; with both
// times at 6.0 the result is "full" on the feature's own screen and "normal" elsewhere.
std::string_view scan_pace(bool minimized, bool focused, double now, const Activity& activity, bool own_screen) {
    if (minimized) return "light";
    if (!focused) return "normal";
    if (now - activity.last_active < 0.4) return "pause";
    if (now - activity.last_input < 3.0) return "light";
    if (own_screen) return "full";
    return "normal";
}

void pump(const panels::models::ModelScope& scope, kit::Context& ctx, const shell::Frame& frame) {
    FaceState& faces = scope.faces;
    // Downloads are checked on every call, before the next_run test, so a new model is announced
    // even when no pump run is due. The repaint request keeps frames coming while nothing else
    // happens.
    if (!faces.downloads.empty()) {
        for (const auto& id : watch(scope, faces.downloads, "faces", false)) announce_face_model(scope, id);
        ctx.request_repaint_after(0.12);
    }
    const double now = scope.now;
    // Must stay above the early return, or input between two due runs would be lost and the pace
    // would come out too high.
    note_activity(scope.activity, frame, button_held(ctx, frame), now);
    if (now < faces.next_run) return;
    const bool own = scope.state.view == state::ViewMode::People || settings_on(scope, "faces");
    const std::string_view pace = scan_pace(frame.minimized, frame.focused, now, scope.activity, own);
    // Pace and focus are recorded before the command runs, so they are current even if it fails. A
    // failure leaves next_run alone, and the next frame tries again.
    faces.reading.pace = std::string(pace);
    faces.reading.focused = frame.focused && !frame.minimized;
    const auto result = scope.session.execute("faces.pump", json{{"pace", pace}});
    if (!result) return;
    faces.reading.active = flag_of(*result, "active");
    faces.reading.indexed_faces = models::count_of(*result, "indexedFaces");
    faces.reading.pending_photos = models::count_of(*result, "pendingPhotos");
    faces.reading.peak = models::count_of(*result, "peak");
    if (!faces.reading.active) {
        // Due again at once, but without a repaint request: an inactive pump runs along with
        // frames drawn for other reasons and wakes nothing itself.
        faces.next_run = now;
    } else if (faces.reading.pending_photos > 0 || models::count_of(*result, "inFlight") > 0) {
        faces.next_run = now + 0.05;
        ctx.request_repaint_after(0.05);
    } else {
        // With nothing pending or in flight, a frame that happens anyway may run the pump after 1
        // second, while the pump itself asks for one only after 5.
        faces.next_run = now + 1.0;
        ctx.request_repaint_after(5.0);
    }
}

}  // namespace faces

namespace denoise {

// Follows the same steps as the face pump and shares its scan_pace, but has its own next_run and
// its own settings tab.
void pump(const panels::models::ModelScope& scope, kit::Context& ctx, const shell::Frame& frame) {
    DenoiseState& denoise = scope.denoise;
    if (!denoise.downloads.empty()) {
        for (const auto& id : watch(scope, denoise.downloads, "denoise", true)) {
            (void)scope.session.execute("denoise.models.downloadCancel", json{{"id", id}});
            ++denoise.generation;
            // clang-format off
            announce(scope, std::string(i18n::tr("The denoise model is installed and in use: the AI Denoise Amount slider under Detail now works")));
            // clang-format on
        }
        ctx.request_repaint_after(0.12);
    }
    const double now = scope.now;
    note_activity(scope.activity, frame, button_held(ctx, frame), now);
    if (now < denoise.next_run) return;
    const std::string_view pace =
        faces::scan_pace(frame.minimized, frame.focused, now, scope.activity, settings_on(scope, "denoise"));
    const auto result = scope.session.execute("denoise.pump", json{{"pace", pace}});
    if (!result) return;
    PumpReading& reading = denoise.reading;
    // A changed generation asks for a repaint at once, so that the views do not wait for the next
    // timed frame.
    if (const std::uint64_t generation = models::count_of(*result, "generation"); generation != reading.generation) {
        reading.generation = generation;
        ctx.request_repaint_after(0);
    }
    reading.active = flag_of(*result, "active");
    reading.queued = models::count_of(*result, "queued");
    // Cleared first, so the progress of a finished run does not linger when the answer has no
    // running object.
    reading.running.reset();
    const json* running = result->is_object() && result->contains("running") ? &(*result)["running"] : nullptr;
    if (running && running->is_object()) {
        reading.running = std::pair{models::count_of(*running, "done"), models::count_of(*running, "total")};
        denoise.next_run = now + 0.1;
        ctx.request_repaint_after(0.1);
    } else if (reading.queued > 0) {
        denoise.next_run = now + 0.1;
        ctx.request_repaint_after(0.1);
    } else {
        // Nothing is running or queued, so no repaint is asked for; the pump runs with the first
        // frame after half a second, or after a whole one if inactive.
        denoise.next_run = now + (reading.active ? 0.5 : 1.0);
    }
}

}  // namespace denoise

}  // namespace zorva::ui::panels
