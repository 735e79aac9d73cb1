// The model download's thread and its never-waiting status.

#include "zorva/engine/segment/download.h"

#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <system_error>
#include <utility>

#include "zorva/base/log.h"
#include "zorva/base/thread_name.h"
#include "zorva/engine/downloads/manager.h"
#include "zorva/segment/fetch.h"

namespace zorva::engine::segment::download {

namespace {

constexpr std::string_view LOG_TARGET = "zorva_engine::segment::download";

// Body of the download thread. It holds its own reference to the shared state, so that state stays
// valid when the Downloader is moved while the thread runs.
void fetch_all(std::shared_ptr<Shared> shared, const std::vector<fetch::FileSpec>& files,
               const std::vector<std::string>& mirrors, const std::filesystem::path& folder,
               const fetch::Options& options, TaskGuard guard) {
    base::set_current_thread_name("sam3-download");
    std::string current;
    const auto progress = [&](const fetch::Progress& p) {
        shared->done.store(p.done);
        shared->total.store(p.total);
        guard.progress(p.done, p.total);
        // The counters are atomic and stored on each call, but the lock is taken only when the
        // file name changes, which the thread's own copy in current detects.
        if (p.file != current) {
            current = p.file;
            std::lock_guard hold(shared->lock);
            shared->text.file = p.file;
        }
    };
    std::optional<std::string> error;
    bool cancelled = false;
    try {
        auto got = fetch::download(files, mirrors, folder, options, *shared->cancel, progress);
        if (got) {
            shared->finished.store(true);
            base::log::info(LOG_TARGET, fmt::format("SAM 3 model downloaded to {}", folder.string()));
        } else {
            error = got.error().message();
            cancelled = got.error().reason() == fetch::DownloadError::Reason::Cancelled;
        }
    } catch (...) {
        // An exception that left the thread's function would end the whole process, so it becomes
        // an ordinary error text.
        error = "the download failed unexpectedly";
    }
    if (error) base::log::warn(LOG_TARGET, fmt::format("SAM 3 download: {}", *error));
    {
        // The outcome is written before running goes false. From then on start may claim the state
        // for a new download, and this thread must not write to it again.
        std::lock_guard hold(shared->lock);
        shared->text.error = std::move(error);
        shared->text.cancelled = cancelled;
    }
    shared->running.store(false);
    // This reference is dropped first and the guard destroyed last, so the task is still shown
    // until the thread has finished with the state.
    shared.reset();
    { TaskGuard end = std::move(guard); }
}

}  // namespace

std::vector<fetch::FileSpec> model_files() {
    using zorva::segment::fetch::MODEL_DOWNLOAD;
    using zorva::segment::fetch::PUBLISHED;
    std::vector<fetch::FileSpec> files;
    // The digests are matched to the files by index, so both lists must keep the same order. An
    // empty digest is passed on as none.
    for (std::size_t i = 0; i < MODEL_DOWNLOAD.size(); ++i) {
        const auto& f = MODEL_DOWNLOAD[i];
        const std::string_view digest = PUBLISHED.sha256[i];
        files.push_back({std::string(f.name), f.size, f.limit,
                         digest.empty() ? std::nullopt : std::optional(std::string(digest))});
    }
    return files;
}

fetch::Options model_options() {
    fetch::Options options = downloads::transfer_options();
    options.token_env = zorva::segment::fetch::TOKEN_VARIABLE;
    return options;
}

Downloader::Downloader() = default;

// The source gets a new state instead of a null one, so it can still be asked for its status or
// started. A running thread carries on with the state that moved here.
Downloader::Downloader(Downloader&& other) noexcept
    : shared(std::exchange(other.shared, std::make_shared<Shared>())),
      last_(std::exchange(other.last_, std::make_unique<Last>())),
      thread_(std::move(other.thread_)) {}

Downloader& Downloader::operator=(Downloader&& other) noexcept {
    if (this != &other) {
        // The old thread must be joined before thread_ is assigned, because assigning over a
        // joinable std::thread terminates the process.
        stop();
        shared = std::exchange(other.shared, std::make_shared<Shared>());
        last_ = std::exchange(other.last_, std::make_unique<Last>());
        thread_ = std::move(other.thread_);
    }
    return *this;
}

Downloader::~Downloader() { stop(); }

// Blocks until the thread has ended. The flag is raised first, or the join would wait for the
// whole download.
void Downloader::stop() {
    if (!thread_.joinable()) return;
    shared->cancel->store(true);
    thread_.join();
}

std::expected<bool, base::ErrorCause> Downloader::start(std::vector<fetch::FileSpec> files,
                                                        std::vector<std::string> mirrors,
                                                        std::filesystem::path folder, fetch::Options options,
                                                        const Activity& activity, std::string_view label) {
    // The exchange tests and claims in one step, so of two simultaneous callers only one goes on.
    // The claim must be given back if the thread cannot be started.
    if (shared->running.exchange(true)) return false;
    if (thread_.joinable()) thread_.join();  // the last download's thread, already past its work

    std::uint64_t total = 0;
    for (const auto& f : files) {
        const std::uint64_t size = f.size.value_or(0);
        // Unknown sizes count as 0, and the sum stops at the maximum instead of wrapping: 10 added
        // to a total 5 below it gives the maximum.
        total = size > UINT64_MAX - total ? UINT64_MAX : total + size;
    }
    // Cleared only after the join above, so a cancel meant for the last download cannot stop the
    // new one.
    shared->cancel->store(false);
    shared->finished.store(false);
    shared->done.store(0);
    shared->total.store(total);
    {
        std::lock_guard hold(shared->lock);
        shared->text = {};
    }
    {
        std::lock_guard hold(last_->lock);
        last_->text = {};
    }

    TaskGuard guard = activity.start("download", "Downloading model", Cancel::shared(shared->cancel));
    guard.set_unit(Unit::bytes).detail(label).progress(0, total);
    try {
        // The shared state is copied and not moved, since this object goes on reading it for
        // status and cancelling.
        thread_ = std::thread(fetch_all, shared, std::move(files), std::move(mirrors), std::move(folder),
                              std::move(options), std::move(guard));
    } catch (const std::system_error& e) {
        // Without this, later calls to start would return false as though a download were still
        // running.
        shared->running.store(false);
        return std::unexpected(
            base::ErrorCause::of_errno(e.code().value(), "could not start the download: " + e.code().message()));
    }
    return true;
}

// Locks are only tried, never waited for. If the thread holds its text, the last copy seen is
// returned; if another status call holds that copy, the texts stay empty this time. The numbers
// come from atomics and are current either way.
DownloadStatus Downloader::status() const {
    DownloadStatus s;
    if (std::unique_lock texts(last_->lock, std::try_to_lock); texts) {
        if (std::unique_lock current(shared->lock, std::try_to_lock); current) last_->text = shared->text;
        s.file = last_->text.file;
        s.error = last_->text.error;
        s.cancelled = last_->text.cancelled;
    }
    s.running = shared->running.load();
    s.done = shared->done.load();
    s.total = shared->total.load();
    s.finished = shared->finished.load();
    return s;
}

}  // namespace zorva::engine::segment::download
