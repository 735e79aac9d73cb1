// The focus-point scan's UI-thread half: taking outcomes in, committing them in batches,
// following the library, and the two commands' handlers.

#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "job.h"
#include "zorva/base/log.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/session.h"
#include "zorva/meta/focus_read.h"
#include "zorva/meta/focus_sony.h"

namespace zorva::engine::focus_scan {
namespace {

using Json = nlohmann::json;
constexpr std::string_view PUMP_TARGET = "zorva_engine::focus_scan";
constexpr std::string_view READ_ID = "photo.readFocusPoints";

std::chrono::steady_clock::time_point now_of(const FocusScan& state) {
    return state.clock ? state.clock() : std::chrono::steady_clock::now();
}

// Stops at the largest value instead of wrapping to a small one.
std::uint64_t add_saturating(std::uint64_t a, std::uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

// The waiting outcomes into the catalog, when the job's library is still the open one.
void commit(Session& s, Job& job) {
    // The batch is taken and its timer restarted before the library check, so outcomes read for
    // another library are dropped, not kept for a later try.
    auto outcomes = std::move(job.waiting);
    job.waiting.clear();
    job.last_commit = now_of(s.focus_scan);
    if (job.library != s.library.token) return;
    std::vector<catalog::Op> ops;
    std::vector<catalog::model::PhotoId> scanned;
    for (auto& o : outcomes) {
        const auto* photo = s.library.catalog.find_photo(o.id);
        // The photo may have changed since it was queued. One that has gained a focus point
        // meanwhile keeps it.
        if (!photo || photo->deleted || photo->local || photo->meta.focus) continue;
        const auto* file = photo->source.as_file();
        const auto given = job.paths.find(o.id);
        // Renamed, moved or relinked while its file was read: the outcome is of another file.
        if (!file || given == job.paths.end() || file->path != given->second) continue;
        // "None" is remembered in the scanned list, and a found point goes into the photo's
        // metadata. Unavailable files never get here, because step() leaves them out, so neither
        // place records them.
        if (o.kind == Outcome::Kind::None) {
            scanned.push_back(o.id);
        } else if (o.kind == Outcome::Kind::Found) {
            // SetMeta carries a whole metadata record, so the current one is copied and only its
            // focus changed.
            auto meta = photo->meta;
            meta.focus = o.point;
            ops.emplace_back(catalog::ops::SetMeta{o.id, std::move(meta)});
        }
    }
    for (const auto id : scanned) s.focus_scan.scanned.insert(id);
    if (auto saved = s.focus_scan.scanned.save(); !saved)
        base::log::warn(PUMP_TARGET, fmt::format("could not save the list of photos read for focus points: {}",
                                                 saved.error().message));
    if (ops.empty()) return;
    // Background findings: they leave the sidecars as they are.
    s.skip_sidecar = true;
    // All points of a batch go in as one operation. A failure is only logged, and these outcomes
    // aren't tried again by this job.
    if (auto done = s.apply_system(catalog::Op(catalog::ops::Batch{std::move(ops)})); !done)
        base::log::warn(PUMP_TARGET, fmt::format("could not store focus points: {}", done.error().message()));
}

Json running_json(const Job& job) {
    return Json{{"done", job.done}, {"total", job.total}, {"found", job.found}};
}

}  // namespace

FocusScan::FocusScan() : scanned({'B', 'N', 'F', 'P'}, "sony-focus-1") {}
// Defaulted here, where job.h has made Job a complete type.
FocusScan::FocusScan(FocusScan&&) noexcept = default;
FocusScan& FocusScan::operator=(FocusScan&&) noexcept = default;
FocusScan::~FocusScan() = default;

Json Summary::json() const {
    return Json{{"total", total},     {"done", done},           {"found", found},      {"none", none},
                {"unavailable", unavailable}, {"bytesRead", bytes_read}, {"seconds", seconds}, {"cancelled", cancelled}};
}

// Moves the running job on by one round and returns true while it is still running. It takes a
// limited number of outcomes from the channel, commits them when a batch is due, and closes the
// job with a summary at the end. False means there is no job, or that it ended in this very call.
bool step(Session& s, Pace pace) {
    auto& state = s.focus_scan;
    if (!state.job) return false;
    auto& job = *state.job;
    // The reader thread sees the new pace through this shared cell.
    job.pace->store(static_cast<std::uint8_t>(pace));
    const bool cancelled = job.cancel->load();
    bool closed = false;
    std::optional<std::string> last_name;
    {
        // The lock covers only the moving of at most STEP_OUTCOMES items; catalog work happens
        // after it is released, so the reader isn't held up by a commit.
        const std::lock_guard lock(job.channel->lock);
        for (std::size_t n = 0; n < STEP_OUTCOMES && !job.channel->items.empty(); ++n) {
            auto [outcome, name] = std::move(job.channel->items.front());
            job.channel->items.pop_front();
            ++job.done;
            last_name = std::move(name);
            // An unavailable file counts as done, but adds no bytes and nothing to commit.
            if (outcome.kind == Outcome::Kind::Unavailable) {
                ++job.unavailable;
                continue;
            }
            job.bytes_read = add_saturating(job.bytes_read, outcome.bytes);
            ++(outcome.kind == Outcome::Kind::None ? job.none : job.found);
            job.waiting.push_back(std::move(outcome));
        }
        // A closed channel may still hold outcomes, so the job counts as closed only when the
        // queue is empty too.
        closed = job.channel->closed && job.channel->items.empty();
    }
    job.activity->progress(std::min(job.done, job.total), job.total);
    if (last_name) job.activity->detail(*last_name);
    const bool finished = cancelled || closed || job.done >= job.total;
    if (!finished) {
        if (job.waiting.empty()) return true;
        // While the job runs, a commit waits for a full batch or for COMMIT_EVERY to pass,
        // whichever comes first. At the end whatever is waiting is committed at once, also after a
        // cancel.
        if (job.waiting.size() < COMMIT_OUTCOMES && now_of(state) - job.last_commit < COMMIT_EVERY) return true;
    }
    commit(s, job);
    if (!finished) return true;
    Summary summary;
    summary.total = job.total;
    summary.done = job.done;
    summary.found = job.found;
    summary.none = job.none;
    summary.unavailable = job.unavailable;
    summary.bytes_read = job.bytes_read;
    summary.seconds = std::chrono::duration<double>(now_of(state) - job.started).count();
    // A cancel that came too late to matter isn't reported: 40 done of 40 is a complete run, 39 of
    // 40 a cancelled one.
    summary.cancelled = cancelled && job.done < job.total;
    base::log::info(PUMP_TARGET,
                    fmt::format("focus points: read {} of {} photos ({} found, {} without, {} unavailable, {} KB) in "
                                "{:.1f} s",
                                summary.done, summary.total, summary.found, summary.none, summary.unavailable,
                                summary.bytes_read / 1024, summary.seconds));
    state.last = summary;
    // Ends the life of `job`, so the summary must have been copied out before. The destructor also
    // raises the cancel flag for a reader that is still at work.
    state.job.reset();
    return false;
}

// Has to run before the scan state is used, as both handlers do. When the open library has
// changed, it drops the old job with its uncommitted outcomes, lets pump() start a scan anew and
// switches to the new library's scanned list. Only persistent storage supplies a file for that
// list.
void follow_library(Session& s) {
    auto& state = s.focus_scan;
    if (state.library && state.library == s.library.token) return;
    state.job.reset();
    state.started = false;
    std::optional<std::filesystem::path> file;
    if (s.library.storage && s.library.storage->persistent) file = s.library.storage->folder / SCANNED_FILE;
    state.scanned.reset(std::move(file));
    state.library = s.library.token;
}

Json status(const Session& s) {
    const auto& state = s.focus_scan;
    return Json{{"active", state.job != nullptr},
                {"running", state.job ? running_json(*state.job) : Json(nullptr)},
                {"last", state.last ? state.last->json() : Json(nullptr)},
                {"lookedAt", state.scanned.size()}};
}

Json pump(Session& s, const Json& params) {
    follow_library(s);
    const auto text = cmd::str_param(params, "pace");
    // A missing or unknown pace means normal.
    const Pace pace = !text ? Pace::Normal : *text == "pause" ? Pace::Pause : *text == "light" ? Pace::Light : Pace::Normal;
    s.focus_scan.pace = pace;
    // The automatic scan begins once per library, and only when no job is running. `started` is
    // set before the candidates are looked up, so an empty list or a failed start isn't tried
    // again at every pump.
    if (!step(s, pace) && !s.focus_scan.started) {
        s.focus_scan.started = true;
        auto list = candidates(s, std::nullopt);
        if (!list.empty())
            if (auto started = start(s, std::move(list), pace); !started)
                base::log::warn(PUMP_TARGET, started.error().message);
    }
    return status(s);
}

std::expected<Json, EngineError> read_points(Session& s, const Json& params) {
    follow_library(s);
    // Only one job runs at a time. The request isn't queued behind it, which the count of 0 tells
    // the caller.
    if (s.focus_scan.job) return Json{{"queued", 0}, {"running", true}, {"status", status(s)}};
    std::optional<std::vector<catalog::model::PhotoId>> ids;
    // Missing or null `ids` leaves the choice to candidates(). An empty list stays a list with
    // nothing in it, and a single bad entry refuses the whole request.
    if (const Json* given = cmd::param(params, "ids"); given && !given->is_null()) {
        const auto refuse = [] { return std::unexpected(cmd::bad(READ_ID, "`ids` must be a list of photo ids")); };
        if (!given->is_array()) return refuse();
        ids.emplace();
        for (const auto& v : *given) {
            const auto n = cmd::whole_number(v);
            if (!n) return refuse();
            ids->push_back(catalog::model::PhotoId{*n});
        }
    }
    auto list = candidates(s, ids);
    if (list.empty()) return Json{{"queued", 0}, {"running", false}};
    const Json* wait_value = cmd::param(params, "wait");
    const bool wait = wait_value && wait_value->is_boolean() && wait_value->get<bool>();
    const std::size_t queued = list.size();
    // A waiting call reads at normal pace whatever pace the last pump set; otherwise that pace
    // carries over.
    if (auto started = start(s, std::move(list), wait ? Pace::Normal : s.focus_scan.pace); !started)
        return std::unexpected(cmd::bad(READ_ID, started.error()));
    // Keeps pump() from starting its automatic scan for this library once this job ends.
    s.focus_scan.started = true;
    if (!wait) return Json{{"queued", queued}, {"running", true}};
    while (step(s, Pace::Normal)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return Json{{"queued", queued}, {"running", false}, {"last", s.focus_scan.last ? s.focus_scan.last->json() : Json(nullptr)}};
}

}  // namespace zorva::engine::focus_scan
