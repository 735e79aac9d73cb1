// The session's denoise state: dropping a library's work, and re-picking the active model.

#include "zorva/engine/denoise/state.h"

#include <nlohmann/json.hpp>

#include "zorva/engine/denoise/installed.h"
#include "zorva/engine/denoise/make.h"
#include "zorva/engine/denoise/work.h"
#include "zorva/engine/session.h"

namespace zorva::engine::denoise {

State::State() : loader(std::make_shared<const Loader>(&default_loader)) {}

// Flags a running job to stop but does not wait for it.
State::~State() { drop_running(); }

// This state's own job is cancelled before `running` is overwritten; afterwards nothing here could
// reach its flag. The self-check matters for the same reason: assigning a state to itself would
// cancel its job.
State& State::operator=(State&& other) noexcept {
    if (this != &other) {
        drop_running();
        active = std::move(other.active);
        install = std::move(other.install);
        queue = std::move(other.queue);
        models_dir = std::move(other.models_dir);
        settings = std::move(other.settings);
        running = std::move(other.running);
        // A moved-from optional still holds a value, so without the reset `other` would go on
        // looking busy.
        other.running.reset();
        refreshed_at = other.refreshed_at;
        reindexed_at = other.reindexed_at;
        reindex_due = other.reindex_due;
        downloads = std::move(other.downloads);
        loader = std::move(other.loader);
        seams = std::move(other.seams);
        failures = std::move(other.failures);
        generation = other.generation;
        made = other.made;
        task = std::move(other.task);
        start_thread = std::move(other.start_thread);
    }
    return *this;
}

void State::drop_running() {
    // A moved-from job has no progress record left to flag.
    if (running && running->progress) running->progress->cancel.store(true);
    running.reset();
}

// Drops what belongs to the old library: the job, the queue and the failures. The active model,
// the settings and the models folder stay, as they do not depend on the library.
void State::library_changed() {
    drop_running();
    queue.clear();
    failures.clear();
    reindex_due = true;
    ++generation;
}

}  // namespace zorva::engine::denoise

namespace zorva::engine {

// Reads the settings again and picks the installed model they name. Unforced calls less than two
// seconds after the last are ignored: after a refresh at 0 s, one at 1.5 s returns at once and one
// at 2 s reads again.
void DenoiseWork::refresh_active(bool force) {
    auto& state = session_.denoise;
    const auto now = session_.instant();
    if (state.refreshed_at && now - *state.refreshed_at < std::chrono::seconds(2) && !force) return;
    // Stamped before the outcome is known, so a refresh that finds no model also holds back the
    // next ones.
    state.refreshed_at = now;
    state.settings = state.models_dir ? denoise::read_settings(*state.models_dir) : denoise::Settings{};

    std::optional<denoise::Active> candidate;
    if (state.models_dir && state.settings.model) {
        for (auto& installed : denoise::installed_models(*state.models_dir)) {
            if (installed.manifest.id != *state.settings.model) continue;
            // The fingerprint and the id are taken first, because building the candidate moves the
            // manifest they come from.
            std::string fingerprint = installed.fingerprint();
            std::string id = installed.manifest.id;
            candidate = denoise::Active{std::move(installed.manifest), std::move(id), std::move(installed.model),
                                        std::move(fingerprint)};
            break;
        }
    }
    // The same fingerprint means the same keys, so the queue, the failures and the running job are
    // kept.
    if (state.active && candidate && state.active->fingerprint == candidate->fingerprint) return;
    if (!state.active && !candidate) return;
    state.active = std::move(candidate);
    // From here the model was changed, added or removed. Queued work and recorded failures date
    // from the former model, so all of it goes and the index is due again.
    state.drop_running();
    state.queue.clear();
    state.failures.clear();
    state.reindex_due = true;
}

void DenoiseWork::reload() {
    // Set here because refresh_active returns early, without setting it, when the model is
    // unchanged.
    session_.denoise.reindex_due = true;
    refresh_active(true);
}

// Without persistent storage there is no folder for pictures; spec() then gives nothing and
// enqueue adds nothing.
std::optional<std::filesystem::path> DenoiseFacts::products_dir() const {
    if (!session_.library.storage || !session_.library.storage->persistent) return std::nullopt;
    return session_.library.storage->folder / "denoise";
}

}  // namespace zorva::engine
