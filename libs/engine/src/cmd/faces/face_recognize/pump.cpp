// "faces.pump": background recognition driven once per frame. It takes back what the face-scan
// worker finished, writes the face files every few seconds, keeps the queue of photos still to
// do, hands out as many as the pace allows, and shows the run as the "Finding faces" activity.

#include <algorithm>

#include <nlohmann/json.hpp>

#include "zorva/base/log.h"
#include "zorva/base/processors.h"
#include "zorva/engine/cmd/faces/face_models.h"
#include "zorva/engine/cmd/faces/face_recogniser.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/session.h"
#include "zorva/engine/session/memory.h"
#include "zorva/gpu/faces/pace.h"

namespace zorva::engine::cmd::face_recognize::imp {

namespace {

using Json = nlohmann::json;
// Moves background recognition on by one step per call and keeps its state between calls in the
// session's faces and the library's face files. A call settles the pace and the recogniser, takes
// results back, saves if due, refills the queue, adjusts the worker and the GPU, and sends new
// jobs. If recognition is off or no recogniser can be had, it ends early through inactive. The
// queue is refilled only once it and the jobs in flight have run out, and the progress shown is
// measured against the largest backlog of the run.
constexpr std::string_view PUMP = "faces.pump";

// The result is at least 1, so a cap of 0 or half of one processor still leaves one worker.
std::size_t within(std::uint64_t n) { return static_cast<std::size_t>(std::clamp<std::uint64_t>(n, 1, faces_worker::MOST_WORKERS)); }

// Ends the displayed run and forgets its peak, so that the next run starts its progress anew. The
// queue and the worker are left as they are.
Json inactive(faces_index::FacesState& state) {
    state.activity.reset();
    state.peak = 0;
    return Json{{"active", false}};
}

// The two saves are independent: if one fails it is logged and the other is still tried.
void save_files(faces_index::LibraryFaces& files) {
    if (auto saved = files.index.save(); !saved)
        base::log::warn(PUMP_LOG, "could not save the face embeddings: " + saved.error().message);
    if (auto saved = files.searched.save(); !saved)
        base::log::warn(PUMP_LOG, "could not save the list of searched photos: " + saved.error().message);
}

}  // namespace

// Larger numbers mean more work, from 0 for pause to 3 for full. An absent, non-text or unknown
// value, such as "turbo", gives the middle pace 2.
std::uint8_t pace_of(const Json& params) {
    const auto* value = param(params, "pace");
    if (!value || !value->is_string()) return 2;
    const auto& text = value->get_ref<const std::string&>();
    if (text == "pause") return 0;
    if (text == "light") return 1;
    if (text == "full") return 3;
    return 2;
}

// Half the processors at the middle pace, four fifths at full, then held to what memory allows.
// With 8 processors that is 4 or 32 / 5 = 6; if the budget has room for 3 workers, both become 3.
// A given cap takes the place of the memory figure instead of adding to it. Pause and light return
// before any of this.
std::size_t pace_workers(std::uint8_t pace, std::size_t processors, std::uint64_t budget,
                         std::optional<std::uint64_t> cap) {
    if (pace == 0) return 0;
    if (pace == 1) return 1;
    processors = std::max<std::size_t>(processors, 1);
    const std::size_t most = within(cap ? *cap : std::max<std::uint64_t>(budget / faces_worker::WORKER_BYTES, 1));
    const std::size_t wanted = pace == 3 ? within(std::uint64_t{processors} * 4 / 5) : within(processors / 2);
    return std::min(wanted, most);
}

// Pause gets the same pair as light, as only 2 and 3 have their own.
std::pair<std::uint64_t, float> gpu_pace(std::uint8_t pace) {
    if (pace == 2) return {2, 0.75f};
    if (pace == 3) return {4, 1.0f};
    return {1, 0.25f};
}

std::expected<Json, EngineError> pump(Session& s, const Json& params) {
    auto& state = s.faces;
    const std::uint8_t pace = pace_of(params);
    const std::size_t processors = s.processors ? static_cast<std::size_t>(s.processors()) : base::usable_processors();
    const auto cap = faces_worker::cap_from_env();
    const std::size_t workers = pace_workers(pace, processors, memory::budget(), cap);

    face_models::finish_downloads(s);
    const auto now = s.instant();
    // After a failed load the calls return here until LOAD_RETRY has passed, so a call made every
    // frame does not try to load the model every frame.
    if (!recognition_on(s) || (state.retry_after && now < *state.retry_after)) return inactive(state);
    auto recogniser = current_with(s, PUMP, false);
    if (!recogniser) {
        state.retry_after = now + LOAD_RETRY;
        return inactive(state);
    }
    state.retry_after.reset();

    auto& files = s.library.face_files;
    // Must come after current_with, which may point the index at another model: ingest compares
    // each result with the index's current model.
    const std::size_t embedded = take_finished(s);

    if ((files.index.dirty() || files.searched.dirty()) && (!state.last_save || now - *state.last_save >= SAVE_EVERY)) {
        save_files(files);
        // Noted even if a save failed, so the next attempt also waits for SAVE_EVERY instead of
        // coming in the next frame.
        state.last_save = now;
    }

    const auto stamp = s.library.catalog.stamp();
    const std::pair<std::uint64_t, std::uint64_t> revision{stamp.generation, stamp.counter};
    // pending walks the whole catalog, so it runs only when the queue and the jobs in flight are
    // both empty and the catalog has changed since the last build. A library with nothing left to
    // do is not scanned again each frame.
    if (files.in_flight.empty() && files.pending.empty() && files.pending_built != revision) {
        files.pending = imp::pending(s, {}, true);
        // Jobs are taken from the back, where removal is cheap, so the order is turned round: 9,
        // 4, 7, 2 is stored as 2, 7, 4, 9 and photo 9 still goes first.
        std::ranges::reverse(files.pending);
        files.pending_built = revision;
    }

    // Told only what changed: a wake-up sends every waiting thread back to the gate.
    const auto tell = [&](faces_worker::Limit& limit) {
        const auto allowed = static_cast<std::uint32_t>(workers);
        if (limit.allowed.load() == allowed && limit.pace.load() == pace) return;
        limit.allowed.store(allowed);
        limit.pace.store(pace);
        limit.wake_all();
    };
    if (state.worker) {
        tell(*state.worker->limit());
    } else if (workers != 0 && !files.pending.empty()) {
        // Started only when there is work and the pace is not pause. Its size does not depend on
        // the pace, which is applied through the limit, so a later change of pace needs no new
        // worker.
        state.worker = faces_worker::Worker::start(faces_worker::max_workers(processors, memory::budget(), cap),
                                                   s.long_threads);
        if (state.worker) tell(*state.worker->limit());
    }
    if (state.gpu_pace != pace) {
        const auto [turns, share] = gpu_pace(pace);
        gpu::faces::set_pace(turns, share);
        state.gpu_pace = pace;
    }

    // Without a worker (its threads could not start, or the session is closing) the photos
    // stay queued for a later frame.
    while (state.worker && workers != 0 && files.in_flight.size() < workers + 2 && !files.pending.empty()) {
        // Up to two photos more than there are workers are kept in flight: with 4 workers, jobs
        // are sent until 6 are out.
        const auto photo = files.pending.back();
        files.pending.pop_back();
        auto job = prepare(s, photo, true);
        // The photo has already left the queue, so skipping it still brings the loop forward; it
        // can return when the queue is next built.
        if (!job) continue;
        state.worker->send(*recogniser, std::move(*job));
        files.in_flight.insert(photo.value);
    }

    const std::size_t outstanding = files.pending.size() + files.in_flight.size();
    if (outstanding != 0) {
        // The peak never falls during a run, so the subtraction below cannot go under zero. With a
        // peak of 10 and 4 outstanding, the activity shows 6 of 10.
        state.peak = std::max(state.peak, outstanding);
        if (!state.activity) state.activity.emplace(s.activity.start("faces", "Finding faces"));
        state.activity->progress(state.peak - outstanding, state.peak);
    } else {
        state.activity.reset();
        state.peak = 0;
    }
    return Json{{"active", true},
                {"inFlight", files.in_flight.size()},
                {"pendingPhotos", outstanding},
                {"peak", state.peak},
                {"indexedFaces", files.index.size()},
                {"searchedPhotos", files.searched.size()},
                {"workers", workers},
                {"embedded", embedded}};
}

}  // namespace zorva::engine::cmd::face_recognize::imp
