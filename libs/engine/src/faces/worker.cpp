// The face-scan worker's threads, their gate and channels, and how many of each there are.
#include "zorva/engine/faces/worker.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <exception>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "zorva/base/log.h"
#include "zorva/base/processors.h"
#include "zorva/base/trim.h"
#include "zorva/engine/session/memory.h"

namespace zorva::engine::faces_worker {

namespace {

constexpr std::string_view WORKER_LOG = "zorva_engine::faces_worker";
// Longest time a waiter sleeps before it reads allowed again. That number is atomic and not
// guarded by the gate's lock, so a change could slip in between a waiter's check and its sleep.
constexpr auto GATE_RECHECK = std::chrono::milliseconds(100);

// Clamps in 64 bits before narrowing, so a huge value ends at the upper bound instead of wrapping.
std::size_t within(std::uint64_t value, std::size_t least, std::size_t most) {
    return static_cast<std::size_t>(std::clamp<std::uint64_t>(value, least, most));
}

}  // namespace

// ---- sizes ----

std::optional<std::uint64_t> cap_from(std::optional<std::string_view> value) {
    if (!value) return std::nullopt;
    std::string_view text = base::trim(*value);
    // from_chars accepts no plus sign, so one is removed: "+8" gives 8, while "++8" fails the
    // digit check below.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    std::uint64_t n = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
    // The whole text must be a number that fits: "8x" and values beyond 64 bits give no cap rather
    // than a partial one.
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return n;
}

std::optional<std::uint64_t> cap_from_env() {
    const char* value = std::getenv("ZORVA_FACE_THREADS");
    return cap_from(value ? std::optional<std::string_view>(value) : std::nullopt);
}

// A cap replaces the figure derived from memory but not the limit of four fifths of the cores.
// With 8 cores that limit is 4 * 8 / 5 = 6, so a cap of 10 still gives at most 6; a single core
// works out at 0 and is raised to 1.
std::size_t max_workers(std::size_t cores, std::uint64_t budget, std::optional<std::uint64_t> cap) {
    cores = std::max<std::size_t>(cores, 1);
    const std::uint64_t wanted = cap ? *cap : std::max<std::uint64_t>(budget / WORKER_BYTES, 1);
    return std::min(within(wanted, 1, MOST_WORKERS), within(4 * std::uint64_t{cores} / 5, 1, MOST_WORKERS));
}

std::size_t max_workers() { return max_workers(base::usable_processors(), memory::budget(), cap_from_env()); }

// Paces 0 and 1 share the smallest pool, 3 gets the largest, and any other value falls to the
// middle one.
unsigned pool_class(std::uint8_t pace) {
    if (pace <= 1) return 1;
    return pace == 3 ? 3 : 2;
}

// With 8 cores the classes come to 2, 4 and 6 threads, as far as MOST_POOL_THREADS allows. The
// floor of 2 gives way only to the cap, which can bring a pool down to 1; a cap of 0 counts as 1.
std::size_t pool_threads(unsigned pool_class, std::size_t cores, std::optional<std::uint64_t> cap) {
    cores = std::max<std::size_t>(cores, 1);
    std::size_t n = 2;
    if (pool_class == 2) n = within(cores / 2, 2, MOST_POOL_THREADS);
    if (pool_class == 3) n = within(4 * std::uint64_t{cores} / 5, 2, MOST_POOL_THREADS);
    if (cap) n = std::min<std::uint64_t>(n, std::max<std::uint64_t>(*cap, 1));
    return n;
}

// ---- the gate ----

bool Limit::enter() {
    // Takes a place at the gate, waiting until fewer than allowed are running. Each true must be
    // paired with one leave; false means that the gate is closed and no place was taken.
    std::unique_lock lock(lock_);
    ++waiting_;
    while (!closed_ && running_ >= allowed.load()) changed_.wait_for(lock, GATE_RECHECK);
    --waiting_;
    // Checked after the wait because closing also ends it, and a closed gate lets nobody in even
    // when a place is free.
    if (closed_) return false;
    ++running_;
    return true;
}

void Limit::leave() {
    {
        const std::lock_guard lock(lock_);
        // The guard keeps the unsigned count from wrapping if leave is called without a matching
        // enter.
        if (running_ > 0) --running_;
    }
    // One place came free, so one waiter is enough; it is woken after the lock is released so that
    // it can take it at once.
    changed_.notify_one();
}

void Limit::wake_all() { changed_.notify_all(); }

void Limit::close() {
    {
        const std::lock_guard lock(lock_);
        closed_ = true;
    }
    changed_.notify_all();
}

std::uint32_t Limit::running() const {
    const std::lock_guard lock(lock_);
    return running_;
}

std::uint32_t Limit::waiting() const {
    const std::lock_guard lock(lock_);
    return waiting_;
}

// ---- the threads ----

struct Worker::Channels {
    // Guards both the queue and closed. Where both locks are held, as in give, results_lock is
    // taken first; taking them the other way round elsewhere could deadlock.
    std::mutex jobs_lock;
    std::condition_variable job_came;
    std::deque<std::pair<Recogniser, Prepared>> jobs;
    bool closed = false;  // the worker was dropped: no job is taken, no result kept

    std::mutex results_lock;
    std::deque<Done> results;

    // Sleeps until there is a job or the worker is dropped; closing wins over jobs still queued.
    std::optional<std::pair<Recogniser, Prepared>> next() {
        std::unique_lock lock(jobs_lock);
        job_came.wait(lock, [&] { return closed || !jobs.empty(); });
        if (closed) return std::nullopt;
        auto job = std::move(jobs.front());
        jobs.pop_front();
        return job;
    }

    bool give(Done done) {
        const std::lock_guard lock(results_lock);
        // Tells the thread that nobody will collect the result, which also ends its loop.
        if (is_closed()) return false;
        results.push_back(std::move(done));
        return true;
    }

    bool is_closed() {
        const std::lock_guard lock(jobs_lock);
        return closed;
    }
};

namespace {

// What comes back of a job that failed before it could look at any face.
Done unlooked(const Prepared& job) {
    Done done{job.model, job.photo_key, job.generation, job.photo, job.search, {}, std::nullopt};
    for (const geom::Rect& box : job.known) done.faces.push_back({box, std::nullopt, box});
    return done;
}

// A thread's whole life: take a job, pass the gate, run it, hand over the result. It ends when the
// channels or the gate are closed. Jobs wait for the gate after leaving the queue, so a thread
// held there already owns its job.
void work(const std::shared_ptr<Worker::Channels>& channels, const std::shared_ptr<Limit>& limit) {
    while (auto job = channels->next()) {
        if (!limit->enter()) return;
        // Read anew for each job, so a changed pace applies from the next job on; values of 4 or
        // more count as 2.
        std::uint8_t pace = limit->pace.load();
        if (pace >= 4) pace = 2;
        Done done;
        // Every exception is caught here, so leave below is reached and the place is given back,
        // and the sender still gets an answer for the photo.
        try {
            done = process_in_background(job->second, job->first, pace);
        } catch (const std::exception& e) {
            base::log::warn(WORKER_LOG, fmt::format("faces: photo {} failed: {}", job->second.photo.value, e.what()));
            done = unlooked(job->second);
        } catch (...) {
            done = unlooked(job->second);
        }
        limit->leave();
        // Dropped before sending: the job's parts (its render's caches) go on this thread.
        job.reset();
        if (!channels->give(std::move(done))) return;
    }
}

}  // namespace

Worker::Worker(std::shared_ptr<Channels> channels, std::shared_ptr<Limit> limit, std::size_t threads)
    : channels_(std::move(channels)), limit_(std::move(limit)), threads_(threads) {}

// Starts at least one thread and makes do with fewer than asked for; null means that none could be
// started. The threads are detached and hold their own shares of the channels and the gate, which
// therefore outlive the Worker.
std::unique_ptr<Worker> Worker::start(std::size_t count, const base::ShutdownGate& gate) {
    auto channels = std::make_shared<Channels>();
    auto limit = std::make_shared<Limit>();
    std::size_t started = 0;
    for (std::size_t k = 0; k < std::max<std::size_t>(count, 1); ++k) {
        try {
            if (base::start_detached(gate, "zorva-faces-" + std::to_string(k),
                                     [channels, limit] { work(channels, limit); }))
                ++started;
        } catch (const std::system_error& e) {
            base::log::warn(WORKER_LOG, fmt::format("faces: could not start worker thread {}: {}", k, e.what()));
        }
    }
    if (started == 0) return nullptr;
    return std::unique_ptr<Worker>(new Worker(std::move(channels), std::move(limit), started));
}

// Does not wait for the threads. Those asleep on the queue or at the gate are woken and end; one
// in the middle of a job finishes it, and give then drops the result.
Worker::~Worker() {
    {
        const std::lock_guard lock(channels_->jobs_lock);
        channels_->closed = true;
        channels_->jobs.clear();
    }
    channels_->job_came.notify_all();
    limit_->close();
}

// Returns at once, as the queue has no upper limit; the recogniser travels with its job, so jobs
// queued together may use different ones.
void Worker::send(Recogniser recogniser, Prepared job) {
    {
        const std::lock_guard lock(channels_->jobs_lock);
        channels_->jobs.emplace_back(std::move(recogniser), std::move(job));
    }
    channels_->job_came.notify_one();
}

// Does not wait for a result to arrive: none means that nothing is ready yet. Results come in the
// order in which jobs finish, which may differ from the order sent.
std::optional<Done> Worker::take() {
    const std::lock_guard lock(channels_->results_lock);
    if (channels_->results.empty()) return std::nullopt;
    Done done = std::move(channels_->results.front());
    channels_->results.pop_front();
    return done;
}

}  // namespace zorva::engine::faces_worker
