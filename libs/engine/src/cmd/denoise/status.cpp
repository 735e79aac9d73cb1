// The denoise commands that report and tune: status, settings, the per-frame pump and clearing
// the folder of pictures.

#include <nlohmann/json.hpp>

#include "zorva/engine/cmd/denoise/models.h"
#include "zorva/engine/cmd/denoise/work.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/denoise/make_error.h"
#include "zorva/engine/denoise/settings.h"
#include "zorva/engine/denoise/work.h"
#include "zorva/engine/session.h"

namespace zorva::engine::cmd::denoise {

namespace dn = engine::denoise;
using nlohmann::json;

// Each state carries only the keys that make sense for it: a photo at tile 3 of 12 gives `state:
// running, done: 3, total: 12`, while a ready one gives `state` alone. The switch has no default,
// so compilers that warn about unhandled enumerators can point out a new Kind.
json photo_state_json(const dn::PhotoState& state) {
    using Kind = dn::PhotoState::Kind;
    switch (state.kind) {
        case Kind::notApplicable: return {{"state", "notApplicable"}};
        case Kind::noModel: return {{"state", "noModel"}};
        case Kind::ready: return {{"state", "ready"}};
        case Kind::queued: return {{"state", "queued"}, {"ahead", state.ahead}};
        case Kind::running: return {{"state", "running"}, {"done", state.done}, {"total", state.total}};
        case Kind::failed: return {{"state", "failed"}, {"why", state.reason}, {"unsupported", state.unsupported}};
        case Kind::idle: break;
    }
    // The doubled braces matter: they make an object with one key, where a single pair would make
    // an array of two strings.
    return {{"state", "idle"}};
}

// Reports the session as it stands and refreshes nothing, so a caller wanting a current answer
// brings the active model up to date first, as status() does. `enabled` is false exactly when
// `model` is null, since both come from `state.active`.
json status_json(Session& session, std::optional<catalog::model::PhotoId> photo) {
    const auto& state = session.denoise;
    const auto products = DenoiseFacts{session}.products_dir();
    const auto [files, bytes] = DenoiseFacts{session}.cache_usage();
    json out = {
        {"enabled", state.active.has_value()},
        {"model", state.active ? json{{"id", state.active->id}, {"name", state.active->manifest.name}} : json(nullptr)},
        {"runtime", true},
        {"productsDir", products ? json(products->string()) : json(nullptr)},
        {"queued", state.queue.size()},
        {"running", DenoiseFacts{session}.running_json()},
        {"ready", session.library.sources.denoise_index.specs.size()},
        {"made", state.made},
        {"auto", state.settings.auto_make.value_or(true)},
        {"runOn", dn::run_on_text(state.settings.run_on_choice())},
        {"device", DenoiseFacts{session}.device()},
        {"cache", {{"files", files}, {"bytes", bytes}, {"limitBytes", state.settings.cache_budget_bytes()}}},
        {"generation", state.generation},
    };
    // The `photo` key is left out, not null, when no photo was asked about.
    if (photo) out["photo"] = photo_state_json(DenoiseFacts{session}.photo_state(*photo));
    return out;
}

Outcome status(Session& session, const json& params) {
    DenoiseWork{session}.refresh_active(false);
    std::optional<catalog::model::PhotoId> photo;
    // An `id` that is not a whole number is not an error: the reply simply has no `photo`.
    if (const json* id = param(params, "id"))
        if (const auto number = whole_number(*id)) photo = catalog::model::PhotoId{*number};
    return status_json(session, photo);
}

namespace {

constexpr std::string_view SETTINGS_ID = "denoise.settings";

// A whole number within the bounds, else none.
std::optional<std::uint32_t> within(const json& value, std::uint64_t low, std::uint64_t high) {
    const auto number = whole_number(value);
    if (!number || *number < low || *number > high) return std::nullopt;
    // The bounds are tested on the wide number before it is narrowed. Cast first, 4294967297 would
    // turn into 1 and pass.
    return static_cast<std::uint32_t>(*number);
}

}  // namespace

// Starts from the settings on disk and changes only the keys that were sent. Every key is checked
// before the single write, so one bad value means that none of the changes is stored.
Outcome settings(Session& session, const json& params) {
    auto& state = session.denoise;
    if (!state.models_dir) return std::unexpected(bad(SETTINGS_ID, std::string(NO_MODELS_DIR)));
    dn::Settings settings = dn::read_settings(*state.models_dir);
    if (const json* value = param(params, "auto")) {
        if (!value->is_boolean()) return std::unexpected(bad(SETTINGS_ID, "`auto` must be true or false"));
        settings.auto_make = value->get<bool>();
    }
    if (const json* value = param(params, "cacheGb")) {
        const auto gb = within(*value, 1, 10000);
        if (!gb) return std::unexpected(bad(SETTINGS_ID, "`cacheGb` must be a whole number of gigabytes from 1 to 10000"));
        settings.cache_gb = *gb;
    }
    if (const json* value = param(params, "threads")) {
        const auto threads = within(*value, 1, 64);
        // Null passes and 0 or 65 is refused, so leaving the key out keeps the old limit while
        // null is the way to clear it.
        if (!value->is_null() && !threads) return std::unexpected(bad(SETTINGS_ID, "`threads` must be from 1 to 64, or null"));
        settings.threads = threads;
    }
    const json* run_on = param(params, "runOn");
    if (run_on) {
        const bool known = run_on->is_string() && (*run_on == "auto" || *run_on == "gpu" || *run_on == "cpu");
        if (!known) return std::unexpected(bad(SETTINGS_ID, "`runOn` must be auto, gpu or cpu"));
        settings.run_on = run_on->get<std::string>();
        // Sending `runOn` drops the stored `gpu` entry even if the choice is the same as before,
        // which is how the card gets another try.
        settings.gpu.reset();
    }
    if (auto written = dn::write_settings(*state.models_dir, settings); !written)
        return std::unexpected(as_message(written.error()));
    // Done only after the write has succeeded, so a failed write keeps the earlier set-ups and the
    // loaded model.
    if (run_on) {
        dn::forget_gpu_set_ups(*state.models_dir);
        if (state.active) {
            // The slot's model is dropped under the slot's own lock, so this waits for whoever
            // holds that lock. The lock is released before reload() below.
            std::lock_guard held(state.active->slot->lock);
            state.active->slot->model.reset();
        }
    }
    // The session keeps its own copy of the settings, so it reloads first and evicts afterwards,
    // letting a lowered `cacheGb` count at once.
    DenoiseWork{session}.reload();
    DenoiseWork{session}.evict(std::nullopt);
    // The budget is held in bytes and shifted back to units of 2^30: 21474836480 bytes gives 20.
    return json{{"auto", settings.auto_make.value_or(true)},
                {"cacheGb", settings.cache_budget_bytes() >> 30},
                {"threads", settings.threads ? json(*settings.threads) : json(nullptr)},
                {"runOn", dn::run_on_text(settings.run_on_choice())}};
}

Outcome clear(Session& session, const json&) {
    const auto [files, bytes] = DenoiseWork{session}.clear();
    return json{{"deleted", files}, {"bytes", bytes}};
}

Outcome pump(Session& session, const json& params) {
    // A missing or unknown pace, and `normal` itself, keep this default.
    dn::Pace pace = dn::Pace::Normal;
    if (const auto text = str_param(params, "pace")) {
        if (*text == "pause") pace = dn::Pace::Pause;
        if (*text == "light") pace = dn::Pace::Light;
        if (*text == "full") pace = dn::Pace::Full;
    }
    // The work is moved on before the state is read, so the counts in the reply include what this
    // call did.
    DenoiseWork{session}.pump(pace);
    DenoiseWork{session}.track();
    const auto& state = session.denoise;
    return json{{"active", state.active.has_value()},
                {"running", DenoiseFacts{session}.running_json()},
                {"queued", state.queue.size()},
                {"ready", session.library.sources.denoise_index.specs.size()},
                {"generation", state.generation},
                {"downloading", state.downloads.running()}};
}

}  // namespace zorva::engine::cmd::denoise
