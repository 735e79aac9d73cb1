// One frame of denoise work: finished downloads and jobs taken in, the index of ready pictures
// re-made from the folder when due, the photos looked at queued, and the next job started.

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "denoise/named_thread.h"
#include "zorva/base/processors.h"
#include "zorva/base/unicode.h"
#include "zorva/denoise_core/product/product.h"
#include "zorva/engine/cmd/denoise/models.h"
#include "zorva/engine/denoise/cache.h"
#include "zorva/engine/denoise/installed.h"
#include "zorva/engine/denoise/make.h"
#include "zorva/engine/denoise/work.h"
#include "zorva/engine/session.h"

namespace zorva::engine::denoise {

// Keeps at most one denoise job going and brings its result back into the session. pump starts
// run_job on another thread, which leaves its outcome in a locked slot for a later pump call to
// collect. A finished picture is then checked in and older ones may be evicted, while a failure is
// remembered with its key. reindex compares the index of ready pictures with the product files,
// and track shows the work as an activity.
std::uint32_t pace_threads(Pace pace, std::uint64_t processors, std::optional<std::uint32_t> setting) {
    const std::uint64_t p = std::max<std::uint64_t>(processors, 1);
    std::uint64_t count = 2;
    // With 16 processors Normal gives 8 threads and Full 64 / 5 = 12; other paces stay at 2.
    if (pace == Pace::Normal) count = std::clamp<std::uint64_t>(p / 2, 1, 16);
    if (pace == Pace::Full) count = std::clamp<std::uint64_t>(4 * p / 5, 1, 16);
    // The setting can only lower the count: 32 leaves it as it is, and 0 is taken as 1.
    if (setting) count = std::min<std::uint64_t>(std::max<std::uint32_t>(*setting, 1), count);
    return static_cast<std::uint32_t>(count);
}

Outcome outcome_of(const std::expected<bool, MakeError>& made) {
    // Both values of the bool are a success: false means the file was already current.
    if (made) return {Outcome::Done{}};
    switch (made.error().variant()) {
        case MakeError::Variant::Unsupported: return {Outcome::Failed{made.error().message(), true}};
        case MakeError::Variant::Failed: return {Outcome::Failed{made.error().message(), false}};
        case MakeError::Variant::Cancelled: break;
    }
    return {Outcome::Cancelled{}};
}

void run_job(const JobSpec& job, JobProgress& progress, Running::OutcomeSlot& slot) {
    // Set to a failure beforehand, so an exception from the maker still leaves an outcome. Without
    // one, pump would treat the job as running forever.
    Outcome outcome{Outcome::Failed{"the denoiser stopped unexpectedly", false}};
    try {
        outcome = outcome_of(make_product(job, &progress));
    } catch (...) {
        // Whatever the maker threw stays on this thread; the failure text says it.
    }
    std::lock_guard held(slot.lock);
    slot.outcome = std::move(outcome);
}

}  // namespace zorva::engine::denoise

namespace zorva::engine {

namespace dn = denoise;

namespace {

// The active photo, then the first selected ones, that the catalog holds and that ask for denoise.
std::vector<PhotoId> denoise_wanted(const Session& session) {
    std::vector<PhotoId> ids;
    if (session.library.view.active) ids.push_back(*session.library.view.active);
    const auto& selection = session.library.view.selection;
    // The cap bounds the work done per frame when a very large selection is made.
    for (std::size_t i = 0; i < selection.size() && i < dn::WANTED_SELECTED; ++i) ids.push_back(selection[i]);
    std::erase_if(ids, [&](PhotoId id) {
        const auto* photo = session.library.catalog.find_photo(id);
        return !photo || !(photo->develop->denoise_amount() > 0.0F);
    });
    return ids;
}

}  // namespace

void DenoiseWork::reindex() {
    auto& state = session_.denoise;
    state.reindex_due = false;
    // Records the catalog's operation count and the time, which pump compares to decide when the
    // next rebuild is due.
    state.reindexed_at = {session_.library.catalog.op_count(), session_.instant()};
    std::map<PhotoId, files::DenoiseSpec> found;
    const auto products = facts().products_dir();
    if (products && state.active) {
        std::set<std::string, std::less<>> stems;
        for (const auto& file : dn::products_in(*products)) {
            std::string stem = file.path.stem().string();
            if (base::is_valid_utf8(stem)) stems.insert(std::move(stem));
        }
        // Without product files nothing can match, so computing a key for every photo is skipped.
        if (!stems.empty())
            for (const auto& [id, photo] : session_.library.catalog.photos()) {
                // The running photo is left out, so an entry it still has is dropped by the loop
                // below.
                if (!dn::candidate(*photo) || (state.running && state.running->photo == id)) continue;
                std::string key = dn::product_key(state.active->fingerprint, *photo);
                if (!stems.contains(key)) continue;
                found[id] = files::DenoiseSpec{(*products / (key + dn::PRODUCT_EXTENSION)).string(), key, {}};
            }
    }
    auto& index = session_.library.sources.denoise_index.specs;
    bool changed = false;
    for (auto it = index.begin(); it != index.end();) {
        if (found.contains(it->first)) {
            ++it;
            continue;
        }
        // The source is forgotten before the erase because the erase invalidates the iterator that
        // holds the id.
        session_.library.sources.forget(it->first);
        it = index.erase(it);
        changed = true;
    }
    for (auto& [id, spec] : found) {
        const auto entry = index.find(id);
        // An entry with the same key is left alone. A different key means another picture, so the
        // entry is replaced and the source forgotten.
        if (entry != index.end() && entry->second.key == spec.key) continue;
        index[id] = std::move(spec);
        session_.library.sources.forget(id);
        changed = true;
    }
    // Raised only on a real difference, so a rebuild that finds the same pictures leaves the
    // generation as it was.
    if (changed) ++state.generation;
}

void DenoiseWork::pump(dn::Pace pace) {
    auto& state = session_.denoise;
    cmd::denoise::finish_downloads(session_);
    refresh_active(false);

    const auto now = session_.instant();
    const bool indexed = !session_.library.sources.denoise_index.specs.empty();
    // Apart from an explicit request, a rebuild needs a non-empty index and either no earlier
    // rebuild, or a catalog that has changed and more than two seconds since the last. Steady
    // editing therefore does not rescan the folder on every frame.
    if (state.reindex_due ||
        (indexed && (!state.reindexed_at || (state.reindexed_at->first != session_.library.catalog.op_count() &&
                                             now - state.reindexed_at->second > std::chrono::seconds(2)))))
        reindex();

    if (state.running) {
        std::optional<dn::Outcome> outcome;
        {
            std::lock_guard held(state.running->outcome->lock);
            outcome = std::move(state.running->outcome->outcome);
            // A moved-from optional still holds a value, so without the reset the outcome would
            // look present a second time.
            state.running->outcome->outcome.reset();
        }
        if (outcome) {
            const dn::Running job = std::move(*state.running);
            // Cleared before the calls below, so they see a session with no job running. The local
            // copy keeps the key and product path they need.
            state.running.reset();
            if (std::holds_alternative<dn::Outcome::Done>(outcome->how)) {
                ++state.made;
                check_photo(job.photo);
                evict(job.product);
            } else if (const auto* failed = std::get_if<dn::Outcome::Failed>(&outcome->how)) {
                // Stored with the job's key so that photo_state can tell whether it still applies.
                // A cancelled job leaves no failure behind.
                state.failures[job.photo] = dn::Failure{job.key, failed->why, failed->unsupported};
            }
            ++state.generation;
        }
    }

    // Comes after the outcome is collected, so a job that ends once the model or folder is gone is
    // still cleared away.
    if (!state.active || !facts().products_dir()) return;

    const auto wanted = denoise_wanted(session_);
    for (const PhotoId id : wanted) check_photo(id);
    // A setting that was never made counts as on.
    if (state.settings.auto_make.value_or(true)) {
        const auto active = session_.library.view.active;
        std::vector<PhotoId> others, looked_at;
        for (const PhotoId id : wanted) (active && id == *active ? looked_at : others).push_back(id);
        enqueue(others, false, false);
        enqueue(looked_at, true, false);
    }

    // Pause only keeps new jobs from starting; outcomes and queueing above carry on, and a running
    // job is not stopped here.
    if (pace == dn::Pace::Pause || state.running) return;
    const std::uint64_t processors_now = session_.processors ? session_.processors() : base::usable_processors();
    const std::uint32_t threads = dn::pace_threads(pace, processors_now, state.settings.threads);
    // Each pass removes one photo from the queue, and those that need no job or cannot have one
    // are passed over until a job starts or the queue is empty.
    while (!state.queue.empty()) {
        const PhotoId id = state.queue.front();
        state.queue.pop_front();
        const auto* photo = session_.library.catalog.find_photo(id);
        if (!photo || !dn::candidate(*photo) || session_.library.sources.denoise_index.spec(id)) continue;
        auto job = facts().job_spec(*photo, threads);
        if (!job) continue;
        // A current file on disk needs no thread, only a check that takes it in.
        if (denoise_core::product::is_current(job->product, job->key)) {
            check_photo(id);
            continue;
        }
        dn::Running running;
        running.key = job->key;
        running.product = job->product;
        running.started = session_.instant();
        running.photo = id;
        // The job is moved into the body, while the progress and outcome handles are copied, so
        // the thread writes to the same objects that pump and track read.
        auto body = [job = std::move(*job), progress = running.progress, slot = running.outcome] {
            dn::run_job(job, *progress, *slot);
        };
        std::expected<void, std::string> started;
        if (!state.start_thread) {
            started = dn::start_detached("denoise", dn::THREAD_STACK, std::move(body));
        } else if (auto hooked = state.start_thread(std::move(body)); !hooked) {
            started = std::unexpected(std::move(hooked.error().message));
        }
        if (!started) {
            // Uses the key saved in running, because the job itself has been moved into the body.
            // The loop then tries the next photo.
            state.failures[id] = dn::Failure{running.key, "could not start the denoiser: " + started.error(), false};
            continue;
        }
        state.running = std::move(running);
        return;
    }
}

void DenoiseWork::track() {
    auto& state = session_.denoise;
    // Queued photos alone keep the activity alive only while a model is active, since without one
    // none of them can start.
    if (!state.running && (state.queue.empty() || !state.active)) {
        state.task.reset();
        return;
    }
    if (!state.task) {
        state.task.emplace(session_.activity.start("denoise", "AI Denoise"));
        state.task->set_unit(Unit::percent);
    }
    if (!state.running) {
        // Between two jobs the last photo's numbers and name are cleared, so they are not shown
        // for the next one.
        state.task->progress(0, 0).detail("");
        return;
    }
    const auto& progress = *state.running->progress;
    state.task->progress(progress.done.load(), progress.total.load());
    const auto* photo = session_.library.catalog.find_photo(state.running->photo);
    state.task->detail(photo ? std::string_view(photo->file_name) : std::string_view());
}

}  // namespace zorva::engine
