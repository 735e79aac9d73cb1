// What the panels are told of denoise: one photo's state, the running job and where the
// active model's tiles run.

#include <algorithm>
#include <chrono>

#include <nlohmann/json.hpp>

#include "zorva/engine/develop/edits.h"
#include "zorva/engine/denoise/work.h"
#include "zorva/engine/session.h"

namespace zorva::engine {

namespace dn = denoise;
// Reads the session and reports on denoise without changing anything. photo_state tests its cases
// in a fixed order and the first match wins, so a ready picture hides an older failure, and idle
// is what remains. running_json and device describe the current job and the active model, with
// null or a "none" kind when there is nothing to tell.
dn::PhotoState DenoiseFacts::photo_state(PhotoId id) const {
    using Kind = dn::PhotoState::Kind;
    const auto& state = session_.denoise;
    const auto* photo = session_.library.catalog.find_photo(id);
    if (!photo || !dn::candidate(*photo)) return {Kind::notApplicable};
    // refreshed_at separates "looked and found no model" from "not looked yet", which reads as
    // idle.
    if (!state.active) return {state.refreshed_at ? Kind::noModel : Kind::idle};
    if (!products_dir())
        return {.kind = Kind::failed,
                .reason = "AI Denoise keeps its pictures in the library folder, and this session has none.",
                .unsupported = true};
    if (session_.library.sources.denoise_index.spec(id)) return {Kind::ready};
    if (state.running && state.running->photo == id)
        return {.kind = Kind::running,
                .done = state.running->progress->done.load(),
                .total = state.running->progress->total.load()};
    // The running job counts as one ahead: third in the queue while a job runs gives 2 + 1 = 3.
    if (const auto at = std::ranges::find(state.queue, id); at != state.queue.end())
        return {.kind = Kind::queued,
                .ahead = static_cast<std::uint64_t>(at - state.queue.begin()) + (state.running ? 1 : 0)};
    if (const auto spec = this->spec(*photo)) {
        const auto failed = state.failures.find(id);
        // A failure holds only for the key it happened with. Once the photo's key differs, it
        // reads as idle again.
        if (failed != state.failures.end() && failed->second.key == spec->key)
            return {.kind = Kind::failed, .reason = failed->second.why, .unsupported = failed->second.unsupported};
    }
    return {Kind::idle};
}

nlohmann::json DenoiseFacts::running_json() const {
    const auto& running = session_.denoise.running;
    if (!running) return nullptr;
    const std::chrono::duration<double> seconds = session_.instant() - running->started;
    return {{"photo", running->photo.value},
            {"done", running->progress->done.load()},
            {"total", running->progress->total.load()},
            {"seconds", seconds.count()}};
}

nlohmann::json DenoiseFacts::device() const {
    const nlohmann::json none = {{"kind", "none"}};
    if (!session_.denoise.active) return none;
    std::shared_ptr<dn::Model> model;
    {
        std::lock_guard held(session_.denoise.active->slot->lock);
        // Copying the shared pointer keeps the model alive, so its device() runs without the lock
        // held.
        model = session_.denoise.active->slot->model;
    }
    return model ? model->device(session_.denoise.settings.run_on_choice()) : none;
}

dn::PhotoState DevelopReads::denoise_photo_state(PhotoId photo) const { return DenoiseFacts{session_}.photo_state(photo); }

}  // namespace zorva::engine
