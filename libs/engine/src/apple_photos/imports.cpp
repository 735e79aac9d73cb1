/*
 * Hands photo files over to Apple Photos, one job at a time, and records how each job ended. A job
 * enters the registry either through import_job, with its files known, or through
 * Imports::reserve, which holds the place while an export is still writing them. Both ways meet in
 * launch, which runs the import on the caller's thread or on a detached one and stores exactly one
 * outcome in the job. Until that outcome is stored, begin refuses every new job, so each path,
 * including failure and abandonment, has to reach ImportJob::finish. Jobs are shared between the
 * registry, the reservation and the worker thread, and so guard their outcome with their own lock.
 */
#include "zorva/engine/apple_photos/imports.h"

#include <system_error>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/base/thread_name.h"
#include "zorva/base/unicode.h"
#include "zorva/engine/error.h"
#include "zorva/engine/guard.h"

namespace zorva::engine::apple_photos {

namespace {

// Ends its hand-over as stopped unexpectedly unless an outcome was stored before.
struct Completion {
    ImportJob& job;
    // Relies on finish keeping the first outcome: after a normal end this call changes nothing,
    // and on any other way out of the scope it keeps the job from staying unfinished and blocking
    // the registry.
    ~Completion() { job.finish(Failed{std::string(STOPPED_UNEXPECTEDLY)}); }
};

// Gives no guard when the caller has no activity list; otherwise the row belongs to the returned
// guard, which launch keeps until the import has ended.
std::optional<TaskGuard> activity_row(const Activity* activity, std::string_view album) {
    if (!activity) return std::nullopt;
    TaskGuard task = activity->start("applePhotos", "Adding to Apple Photos");
    task.progress(0, 0);
    if (!album.empty()) task.detail(album);
    return task;
}

}  // namespace

// ---- one hand-over ----

ImportJob::ImportJob(std::optional<std::string> album, std::uint64_t job, std::uint64_t requested, bool exporting)
    : album_(std::move(album)), job_(job), requested_(requested), exporting_(exporting) {}

void ImportJob::finish(Outcome outcome) {
    {
        std::lock_guard lock(lock_);
        // The first outcome wins and later ones are dropped, so finish may be called again as a
        // fallback.
        if (!outcome_) outcome_ = std::move(outcome);
    }
    // Also covers a reservation that ends without reaching launch, where the flag would otherwise
    // stay set.
    exporting_.store(false);
}

std::optional<Outcome> ImportJob::outcome() const {
    std::lock_guard lock(lock_);
    return outcome_;
}

bool ImportJob::finished() const {
    std::lock_guard lock(lock_);
    return outcome_.has_value();
}

// True at most once per job, and only after it has ended. A quiet or unfinished job returns before
// the exchange, so asking too early doesn't use up the announcement.
bool ImportJob::take_announcement() {
    if (quiet_.load() || !finished()) return false;
    return !announced_.exchange(true);
}

nlohmann::json ImportJob::json() const {
    // One copy of the outcome serves the whole answer, so "running" can't contradict the result
    // keys below if the job ends meanwhile.
    const auto ended = outcome();
    nlohmann::json j = nlohmann::json::object();
    j["job"] = job_;
    j["running"] = !ended.has_value();
    j["requested"] = requested_.load();
    j["album"] = album_ ? nlohmann::json(*album_) : nlohmann::json(nullptr);
    if (exporting_.load()) j["exporting"] = true;
    if (ended) {
        if (const auto* done = std::get_if<Done>(&*ended)) {
            const nlohmann::json imported = done->imported.to_json();
            // The import's own result keys are laid flat beside "job" and "requested"; a key of
            // the same name would replace the one set above.
            for (const auto& [key, value] : imported.items()) j[key] = value;
        } else if (const auto* failed = std::get_if<Failed>(&*ended)) {
            j["error"] = failed->message;
        } else {
            const auto& skipped = std::get<Skipped>(*ended);
            j["skipped"] = skipped.reason;
            if (skipped.cancelled) j["cancelled"] = true;
        }
    }
    return j;
}

// ---- the registry ----

struct Imports::State {
    std::mutex lock;
    std::uint64_t last_job = 0;
    std::vector<std::shared_ptr<ImportJob>> jobs;
};

Imports::Imports() : state_(std::make_shared<State>()) {}

// Returns a copy of the list, so the caller can go through the jobs without holding the registry's
// lock.
std::vector<std::shared_ptr<ImportJob>> Imports::all() const {
    std::lock_guard lock(state_->lock);
    return state_->jobs;
}

// Null for a number never given out and for a job already dropped from the kept list.
std::shared_ptr<ImportJob> Imports::get(std::uint64_t job) const {
    std::lock_guard lock(state_->lock);
    for (const auto& j : state_->jobs)
        if (j->job() == job) return j;
    return nullptr;
}

std::expected<std::shared_ptr<ImportJob>, base::ErrorCause> Imports::begin(std::uint64_t requested, std::string_view album,
                                                                      bool exporting) {
    // Held from the search to the push, so two callers can't both find the registry free. Each
    // job's lock is taken inside this one; finish takes only the job's lock, which keeps the order
    // one-way.
    std::lock_guard lock(state_->lock);
    for (const auto& j : state_->jobs) {
        if (j->finished()) continue;
        if (j->exporting())
            return failure(base::ErrorKind::Invalid, fmt::format(
                "An export is about to add its files to Apple Photos (import {}). Wait for it to finish "
                "(export.photosImports), then try again.",
                j->job()));
        return failure(base::ErrorKind::Invalid, fmt::format(
            "Apple Photos is still adding {} file(s) from an earlier request (import {}). Wait for it to finish "
            "(export.photosImports), then try again.",
            j->requested(), j->job()));
    }
    // Numbers start at 1, and the counter stays at its maximum instead of wrapping to 0.
    if (state_->last_job != UINT64_MAX) ++state_->last_job;
    auto job = std::make_shared<ImportJob>(album.empty() ? std::nullopt : std::optional<std::string>(album),
                                           state_->last_job, requested, exporting);
    state_->jobs.push_back(job);
    // Drops the oldest jobs beyond KEPT. Those have all finished, since the loop above lets
    // nothing through while one is running, and anyone still holding a dropped job keeps it alive.
    if (state_->jobs.size() > KEPT) state_->jobs.erase(state_->jobs.begin(), state_->jobs.end() - KEPT);
    return job;
}

std::expected<Reservation, base::ErrorCause> Imports::reserve(std::shared_ptr<const PhotosRunner> runner,
                                                         std::string_view album) {
    const std::string_view name = base::trim_white(album);
    // Checked before begin, so a refused name leaves no job behind. A name of white space alone is
    // empty by now and counts as no album.
    if (name.find('\0') != std::string_view::npos)
        return failure(base::ErrorKind::Invalid, "an album name can't contain a NUL character");
    // The file count isn't known yet, hence 0; launch sets the real one.
    auto job = begin(0, name, true);
    if (!job) return std::unexpected(std::move(job.error()));
    return Reservation(std::string(name), std::move(runner), std::move(*job));
}

// ---- reservations ----

Reservation::Reservation(std::string album, std::shared_ptr<const PhotosRunner> runner, std::shared_ptr<ImportJob> job)
    : album_(std::move(album)), runner_(std::move(runner)), job_(std::move(job)) {}

Reservation& Reservation::operator=(Reservation&& other) noexcept {
    if (this != &other) {
        // The job held so far must be ended before it is replaced, or it would block the registry
        // for good.
        end_unused();
        album_ = std::move(other.album_);
        runner_ = std::move(other.runner_);
        job_ = std::move(other.job_);
        activity_ = std::move(other.activity_);
    }
    return *this;
}

Reservation::~Reservation() { end_unused(); }

void Reservation::end_unused() {
    // The exchange leaves the reservation empty, so a job already taken or moved away is not ended
    // here.
    if (auto job = std::exchange(job_, nullptr)) job->finish(Skipped{"the export ended before writing its files", false});
}

std::variant<Reservation::Ready, Reservation::Closed> Reservation::take(const nlohmann::json& files, bool cancelled) {
    // Takes the job out for good: a second call finds null and gets the error answer, and the
    // destructor no longer ends it. From here on every branch must finish the job or pass it on in
    // Ready.
    std::shared_ptr<ImportJob> job = std::exchange(job_, nullptr);
    if (!job) return Closed{nlohmann::json{{"error", "this import was already handed its files"}}};
    std::vector<std::string> paths;
    if (files.is_array())
        for (const auto& f : files)
            if (f.is_object() && f.contains("path") && f["path"].is_string())
                paths.push_back(absolute(f["path"].get<std::string>()));
    // Tested before the paths, so a cancelled export adds nothing even when some files were
    // already written.
    if (cancelled) {
        job->finish(Skipped{"the export was cancelled", true});
        return Closed{job->json()};
    }
    if (paths.empty()) {
        job->finish(Skipped{"the export wrote no files", false});
        return Closed{job->json()};
    }
    if (auto checked = check(paths, album_); !checked) {
        job->finish(Failed{std::move(checked.error().message)});
        return Closed{job->json()};
    }
    return Ready{std::move(job), std::move(paths)};
}

nlohmann::json Reservation::run(const nlohmann::json& files, bool cancelled) {
    auto taken = take(files, cancelled);
    if (auto* closed = std::get_if<Closed>(&taken)) return std::move(*closed->answer);
    auto& ready = std::get<Ready>(taken);
    // Runs on this thread, so the answer below already carries the outcome.
    launch(runner_, ready.job, std::move(ready.paths), album_, false, std::nullopt);
    return ready.job->json();
}

nlohmann::json Reservation::start(const nlohmann::json& files) {
    auto taken = take(files, false);
    if (auto* closed = std::get_if<Closed>(&taken)) return std::move(*closed->answer);
    auto& ready = std::get<Ready>(taken);
    // The caller gets its answer before the import ends, so the end has to be announced through
    // take_announcement.
    ready.job->set_quiet(false);
    auto task = activity_row(activity_ ? &*activity_ : nullptr, album_);
    launch(runner_, ready.job, std::move(ready.paths), album_, true, std::move(task));
    return ready.job->json();
}

// ---- running ----

std::expected<std::shared_ptr<ImportJob>, base::ErrorCause> import_job(const std::shared_ptr<const PhotosRunner>& runner,
                                                                  Imports& imports, std::vector<std::string> paths,
                                                                  std::string_view album, bool background,
                                                                  const Activity* activity) {
    // Comes before begin so that a refused request never occupies the registry.
    auto name = check(paths, album);
    if (!name) return std::unexpected(std::move(name.error()));
    auto job = imports.begin(paths.size(), *name, false);
    if (!job) return std::unexpected(std::move(job.error()));
    (*job)->set_quiet(!background);
    auto task = activity_row(activity, *name);
    launch(runner, *job, std::move(paths), *name, background, std::move(task));
    return *job;
}

void launch(const std::shared_ptr<const PhotosRunner>& runner, const std::shared_ptr<ImportJob>& job,
            std::vector<std::string> paths, std::string album, bool background, std::optional<TaskGuard> task) {
    // Set before the exporting flag is cleared: begin reads that flag first and then quotes the
    // count, which for a reservation would still be 0.
    job->set_requested(paths.size());
    job->set_exporting(false);
    if (!background) {
        run_to_completion(*runner, *job, paths, album);
        return;  // the task guard ends here
    }
    // Shared so that both the thread and the handler below can end the activity row; the handler
    // still needs it when the thread never started.
    auto shared_task = std::make_shared<std::optional<TaskGuard>>(std::move(task));
    try {
        std::thread([runner, job, paths = std::move(paths), album = std::move(album), shared_task]() mutable {
            base::set_current_thread_name("apple-photos");
            run_to_completion(*runner, *job, paths, album);
            shared_task->reset();
        }).detach();
    } catch (const std::system_error& e) {
        job->finish(Failed{"Couldn't start adding the photos to Apple Photos: " + e.code().message()});
        shared_task->reset();
    }
}

void run_to_completion(const PhotosRunner& runner, ImportJob& job, const std::vector<std::string>& paths,
                       const std::string& album) {
    const Completion completion{job};
    auto result = guard::guarded("the Apple Photos import", [&] { return execute(runner, paths, album); });
    // Two levels: an empty outer result means the guarded call gave none, while the inner one
    // holds either the import's result or its error.
    if (!result) {
        job.finish(Failed{std::string(STOPPED_UNEXPECTEDLY)});
    } else if (*result) {
        job.finish(Done{std::move(**result)});
    } else {
        job.finish(Failed{std::move(result->error().message)});
    }
}

}  // namespace zorva::engine::apple_photos
