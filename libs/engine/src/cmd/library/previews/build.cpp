// "library.buildPreviews" and its workers; the progress record and the progress and cancel
// commands that preview and smart-preview builds share.
#include <algorithm>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/base/crew.h"
#include "zorva/base/processors.h"
#include "zorva/base/shutdown_gate.h"
#include "zorva/base/thread_name.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/cmd/library/previews.h"
#include "flag.h"
#include "zorva/engine/guard.h"
#include "zorva/engine/session/memory.h"
#include "zorva/engine/session.h"
#include "zorva/engine/render/jobs.h"

namespace zorva::engine::cmd::previews {

namespace {

constexpr std::string_view BUILD = "library.buildPreviews";
constexpr std::uint64_t EDGE = 2048;
constexpr std::uint64_t EDGE_MIN = 256;
constexpr std::uint64_t EDGE_MAX = 8192;
constexpr std::uint64_t THUMB = 512;

}  // namespace

// Absent, fractional, negative or non-numeric edges give 2048; other numbers are clamped, so 100
// becomes 256 and 20000 becomes 8192.
std::uint64_t standard_edge(const nlohmann::json& params) {
    const auto* edge = param(params, "edge");
    if (!edge) return EDGE;
    if (edge->is_number_unsigned()) return std::clamp(edge->get<std::uint64_t>(), EDGE_MIN, EDGE_MAX);
    // JSON integers built from signed C++ values land here even when positive, as the unsigned
    // test above is false for them. The sign check must come before the cast, which would turn -1
    // into a huge number that clamps to 8192.
    if (edge->is_number_integer() && edge->get<std::int64_t>() >= 0)
        return std::clamp(static_cast<std::uint64_t>(edge->get<std::int64_t>()), EDGE_MIN, EDGE_MAX);
    return EDGE;
}

// Caps done at a known total, so 5 of 4 is shown as 4 of 4; a total of 0 lets done through
// uncapped.
void report_progress(TaskHandle& activity, std::uint64_t done, std::uint64_t total) {
    activity.entry().progress(total != 0 ? std::min(done, total) : done, total);
}

namespace {

// Gives null until a build has been recorded in the session; afterwards the latest record keeps
// answering, finished or not, whichever kind of build made it.
Outcome progress(Session& session, const nlohmann::json&) {
    if (!session.preview_build) return nlohmann::json(nullptr);
    return session.preview_build->json();
}

// Raises the shared flag and returns without waiting, so the returned record can still say it is
// running: workers look at the flag between photos.
Outcome cancel(Session& session, const nlohmann::json&) {
    if (!session.preview_build) return nlohmann::json(nullptr);
    session.preview_build->cancel->store(true);
    return session.preview_build->json();
}

}  // namespace

// The error text is copied under its lock, while the counters are read one by one, so during a run
// the numbers may come from slightly different moments. An empty what stands for a plain preview
// build, since build() leaves it unset.
nlohmann::json PreviewBuild::json() const {
    const auto text = error();
    return nlohmann::json{{"cancelled", cancelled()},
                          {"done", done.load()},
                          {"error", text ? nlohmann::json(*text) : nlohmann::json(nullptr)},
                          {"failed", failed.load()},
                          {"repaired", repaired.load()},
                          {"running", running()},
                          {"total", total},
                          {"what", what.empty() ? std::string("previews") : what}};
}

std::optional<std::string> PreviewBuild::error() const {
    std::lock_guard lock(error_lock_);
    return error_;
}

void PreviewBuild::set_error(std::string text) {
    std::lock_guard lock(error_lock_);
    error_ = std::move(text);
}

// Uses a quarter of the processors, at most 4 and no more than there are photos, but at least 1:
// 16 processors give 4 workers for 10 photos and 2 for 2 photos, and 3 processors give 1.
// Full-size work is held to 2.
std::size_t worker_count(std::uint64_t processors, std::uint64_t total, bool full) {
    std::uint64_t workers = 1;
    if (processors >= 4) workers = std::min({processors / 4, std::max<std::uint64_t>(total, 1), std::uint64_t{4}});
    if (full) workers = std::min<std::uint64_t>(workers, 2);
    return static_cast<std::size_t>(workers);
}

// For a 6000x4000 photo a standard edge of 2048 gives a box of 2048 and full size gives 6000; a
// photo 1000 pixels long keeps 1000, as the box does not outgrow the photo. An unknown photo
// yields no jobs, and build() leaves it out of the total.
std::vector<RenderJob> jobs_for(Session& session, PhotoId photo, bool standard, std::uint64_t edge) {
    const auto* record = session.library.catalog.find_photo(photo);
    if (!record) return {};
    const std::uint64_t long_side = std::max(record->width, record->height);
    const std::uint64_t box = standard ? std::min(std::max<std::uint64_t>(long_side, 1), edge) : long_side;
    const std::uint64_t g = std::max<std::uint64_t>(box, 1);
    auto loupe = RenderJobs{session}.loupe(photo, g, g, true);
    auto thumb = RenderJobs{session}.thumb(photo, THUMB);
    // The order matters because run_photo() keeps the source of job 0 for the later ones. A
    // 400-pixel photo has a box below 512, so its thumbnail goes first.
    std::vector<RenderJob> jobs;
    // The larger box first.
    auto& first = box < THUMB ? thumb : loupe;
    auto& second = box < THUMB ? loupe : thumb;
    if (first) jobs.push_back(std::move(*first));
    if (second) jobs.push_back(std::move(*second));
    return jobs;
}

// Goes on to the next job after one fails to render, and returns true only if none failed. An
// empty list would return true as well; build() does not pass one.
bool run_photo(std::vector<RenderJob> jobs) {
    bool all = true;
    std::optional<DecodedSource> kept;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        RenderJob& job = jobs[i];
        // One decode of the photo's file for all its jobs.
        if (kept && !job.source.is_plain_cached()) job.source = SourceRef{SourceRef::Cached{*kept}};
        RenderResult result = std::move(job).run();
        if (!result.rendered) all = false;
        // Only the first job's source is carried over; when it gives none, later jobs use their
        // own.
        if (i == 0 && result.source) kept = std::move(result.source);
    }
    return all;
}

// Takes the work by value because each photo's jobs are moved out by the callback that gets its
// index. Failed photos raise done as well, so failed is a part of done, not an addition to it.
void run_all(std::vector<std::vector<RenderJob>> work, const std::shared_ptr<PreviewBuild>& build,
             const TaskHandle& activity, std::size_t workers) {
    TaskHandle row = activity;
    const auto caller = std::this_thread::get_id();
    // Photos go out in order; cancelling stops each worker before its next one.
    (void)base::crew_for(
        work.size(), base::Crew{std::max<std::size_t>(workers, 1), "previews-"},
        [&](std::size_t i) {
            // The helpers' loads wait at the gates; the caller's stay as it runs.
            const memory::BackgroundScope background(memory::background() || std::this_thread::get_id() != caller);
            // A photo counts as failed once, whether the guard reports an error or one or both of
            // its jobs did not render.
            const auto ran = guard::guarded("building previews", [&] { return run_photo(std::move(work[i])); });
            if (!ran || !*ran) build->failed.fetch_add(1);
            // fetch_add returns the old value, hence the + 1. Using that result instead of reading
            // done again gives each callback its own number when several finish together.
            const auto done = build->done.fetch_add(1) + 1;
            report_progress(row, done, build->total);
        },
        build->cancel.get());
    build->finished.store(true);
}

// The size and a running build are checked before the session is changed. Targets and jobs are
// then worked out on the calling thread, and the worker's closure captures the finished jobs and
// the shared record, not the session.
Outcome build(Session& session, const nlohmann::json& params) {
    bool standard = true;
    if (const auto size = str_param(params, "size")) {
        if (*size == "full" || *size == "1:1")
            standard = false;
        else if (*size != "standard")
            return std::unexpected(bad(BUILD, fmt::format("unknown size `{}` (standard|full)", *size)));
    }
    const std::uint64_t edge = standard ? standard_edge(params) : 0;
    if (session.preview_build && session.preview_build->running())
        return std::unexpected(bad(BUILD, "a preview build is already running"));

    std::vector<PhotoId> photos;
    if (param(params, "ids") || param(params, "id") || !session.library.view.selection.empty()) {
        auto targets = session.targets(params);
        if (!targets) return std::unexpected(std::move(targets.error()));
        photos = std::move(*targets);
    } else {
        photos = session.visible_cloned();
    }
    std::vector<std::vector<RenderJob>> work;
    for (const PhotoId photo : photos)
        if (auto jobs = jobs_for(session, photo, standard, edge); !jobs.empty()) work.push_back(std::move(jobs));

    auto record = std::make_shared<PreviewBuild>();
    record->total = work.size();
    // Published before the work starts, so progress and cancel find it at once. The activity row
    // is given the same cancel flag, so both ways of stopping reach the same workers.
    session.preview_build = record;
    TaskGuard task = session.activity.start("previews", "Building previews", Cancel::shared(record->cancel));
    task.progress(0, record->total);
    const std::uint64_t processors = session.processors ? session.processors() : base::usable_processors();
    const std::size_t workers = worker_count(std::max<std::uint64_t>(processors, 1), record->total, !standard);

    if (flag(params, "wait")) {
        run_all(std::move(work), record, task.handle(), workers);
        return record->json();
    }
    try {
        const bool started = base::start_detached(
            session.long_threads, "zorva-build-previews",
            [work = std::move(work), record, task = std::move(task), workers]() mutable {
                const memory::BackgroundScope background;
                run_all(std::move(work), record, task.handle(), workers);
            });
        if (!started) {
            // The record is already in the session, so a failed start must mark it finished;
            // otherwise it would look like a build still under way and block later ones.
            record->finished.store(true);
            return std::unexpected(bad(BUILD, fmt::format("could not start: {}", CLOSING)));
        }
    } catch (const std::system_error& e) {
        record->finished.store(true);
        return std::unexpected(bad(BUILD, fmt::format("could not start: {}", e.code().message())));
    }
    return record->json();
}

std::vector<CommandSpec> specs() {
    return {
        {std::nullopt, "library.smartPreviews", "Build Smart Previews", {},
         "{ids?, discard?: bool, background?: bool} \u2014 build (or discard) the smart previews of the selected "
         "photos (else all in view): compact proxies in the library that keep photos editable and exportable (at "
         "proxy size) while their originals are offline; a damaged proxy (cut short) is rebuilt \u2192 {built, "
         "repaired, removed, failed}; with background (the app's menu) the files are read and written on a worker "
         "thread \u2192 {total, done, failed, repaired, running, what} like library.buildPreviews (progress: "
         "library.previewProgress, stop: library.cancelPreviews)",
         always, smart, true, false, "background discard ids"},
        {std::nullopt, "library.smartPreviewsLocation", "Smart Previews Location", {},
         "{path?: absolute folder, reset?: bool, existing?: move|leave|discard} \u2014 without path/reset: where this "
         "library keeps its smart previews \u2192 {path, default, custom, available, count, bytes}. With path (or "
         "reset = back to `Smart Previews` in the library): use that folder instead (must exist or have an existing "
         "parent, and accept writes; never falls back to another drive). Smart previews already in the old folder "
         "need `existing`: move them, leave them (build again), or discard them \u2192 also {handled, failed}",
         always, smart_location, true, false, "existing path reset"},
        {std::nullopt, "photo.smartPreview", "Smart Preview Status", {},
         "{id?} \u2192 {smartPreview: bool, originalOnline: bool}", always, status, false, false, "id ids"},
        {std::nullopt, "library.buildPreviews", "Build Previews", {},
         "{size?: standard (2048 px, or `edge`) | full (1:1), ids?, wait?: bool} \u2014 render the grid thumbnail "
         "and loupe view of the selected photos (else all in view) into the preview cache, in the background unless "
         "`wait` \u2192 {total, done, failed, running}",
         always, build, true, false, "edge id ids size wait"},
        {std::nullopt, "library.previewProgress", "Preview Build Progress", {},
         "{} \u2192 {total, done, failed, repaired, running, cancelled, what, error} | null", always, progress, false,
         false},
        {std::nullopt, "library.cancelPreviews", "Cancel Preview Build", {}, "{}", always, cancel, true, false},
    };
}

}  // namespace zorva::engine::cmd::previews
