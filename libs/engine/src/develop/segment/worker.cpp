// The AI-mask worker's handle and its thread's loop: counting jobs in and out, starting the
// thread again once it ended, skipping replaced jobs, unloading after idling, and catching
// whatever escapes the model code so the thread lives on.

#include "zorva/engine/segment/worker.h"

#include <deque>
#include <exception>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "worker_state.h"
#include "zorva/base/guard.h"
#include "zorva/base/log.h"
#include "zorva/tensor/tensor.h"

namespace zorva::engine::segment::worker {

namespace {

constexpr std::string_view FAILED_UNEXPECTEDLY = "the AI model failed unexpectedly (it will be reloaded on the next try)";

// A newer job in the queue for the same target makes this one pointless.
bool replaced_by(const Job& job, const Job& later) {
    const auto& a = job.tag.value;
    const auto& b = later.tag.value;
    if (const auto* x = std::get_if<Tag::ObjectClicks>(&a)) {
        const auto* y = std::get_if<Tag::ObjectClicks>(&b);
        return y && x->photo == y->photo && x->mask == y->mask && x->component == y->component;
    }
    if (std::holds_alternative<Tag::Prepared>(a))
        return std::holds_alternative<Tag::Prepared>(b) && job.key == later.key;
    if (const auto* x = std::get_if<Tag::DetailComponent>(&a)) {
        const auto* y = std::get_if<Tag::DetailComponent>(&b);
        return y && x->photo == y->photo && x->mask == y->mask && x->component == y->component;
    }
    return false;
}

bool replaced(const Job& job, const std::deque<Job>& queue) {
    for (const Job& later : queue)
        if (replaced_by(job, later)) return true;
    return false;
}

Waited wait_on_channel(preview::channel::Receiver<Job>& jobs, std::chrono::seconds idle) {
    if (auto job = jobs.recv_for(idle)) return {std::move(job), false};
    return {std::nullopt, jobs.disconnected()};
}

Loaded load_model(const std::filesystem::path& folder, Place place) {
    if (place == Place::CpuOnly) return zorva::segment::Sam3::load_on(folder, zorva::tensor::Device::cpu());
    return zorva::segment::Sam3::load(folder);
}

// The job run where it is to be run; what the model code throws becomes the job's failure and
// costs the whole state.
Result run_job(State& state, const Context& context, Job& job) {
    try {
        if (auto address = zorva::segment::remote::configured()) return run_remote(state, context, job, *address);
        Result result = run_local(state, context, job);
        // A device that failed under the job would stay loaded for good: the next job loads
        // the model again. A lost device may come back, so that load tries the GPU again; one
        // without the memory for the model would fail every job the same way, so the model
        // stays on the CPU from then on.
        if (state.model && state.model->device_failed()) {
            if (state.model->out_of_memory()) {
                context.place = Place::CpuOnly;
                base::log::info(WORKER_LOG, "SAM 3 dropped after the GPU ran out of memory; the next job loads it on the CPU");
            } else {
                base::log::warn(WORKER_LOG, "SAM 3 dropped after a GPU failure; the next job loads it again");
            }
            state = State{};
        }
        return result;
    } catch (...) {
        const auto what = base::current_exception_kind().second;
        base::log::error(WORKER_LOG, what.empty() ? std::string("SAM 3 panicked") : fmt::format("SAM 3 panicked: {}", what));
    }
    state = State{};
    context.shared.analyzing = false;
    return std::unexpected(failed(std::string(FAILED_UNEXPECTEDLY)));
}

void answer(Job& job, Result result, bool skipped) {
    // Nobody may listen any more: the outcome is then dropped.
    job.reply.send(Outcome{job.point, std::move(result), std::move(job.tag), skipped});
}

}  // namespace

void Shared::decrement(std::atomic<std::uint64_t>& counter) noexcept {
    std::uint64_t seen = counter.load();
    while (seen > 0 && !counter.compare_exchange_weak(seen, seen - 1)) {
    }
}

// ---- the thread ----

void run(preview::channel::Receiver<Job> jobs, std::shared_ptr<Shared> shared, Setup setup) {
    const Loader load = setup.load ? std::move(setup.load) : Loader(load_model);
    const IdleWait wait = setup.wait ? std::move(setup.wait) : IdleWait(wait_on_channel);
    const Clock now = setup.now ? std::move(setup.now) : Clock([] { return std::chrono::steady_clock::now(); });
    Place place = Place::GpuFirst;
    const Context context{*shared, load, now, place};
    State state;
    std::deque<Job> queue;
    for (;;) {
        if (queue.empty()) {
            Waited waited = wait(jobs, setup.idle);
            if (!waited.job) {
                if (waited.closed) return;
                if (state.holds()) {
                    state = State{};
                    shared->loaded = false;
                    base::log::info(WORKER_LOG, fmt::format("SAM 3 unloaded after {} minutes without use",
                                                            setup.idle.count() / 60));
                }
                continue;
            }
            queue.push_back(std::move(*waited.job));
        }
        while (auto more = jobs.try_recv()) queue.push_back(std::move(*more));

        Job job = std::move(queue.front());
        queue.pop_front();
        auto& counter = shared->counter(job.kind);
        if (replaced(job, queue)) {
            Shared::decrement(counter);
            job.point.reset();
            answer(job, std::optional<develop::segmask::SegMask>(), true);
            continue;
        }
        Result result = run_job(state, context, job);
        if (!job.kind.detail() && !result) state.encoding.reset();
        shared->loaded = state.holds();
        Shared::decrement(counter);
        answer(job, std::move(result), false);
    }
}

// ---- the handle ----

Worker::Worker() : Worker(Setup{}) {}

Worker::Worker(Setup setup) : shared_(std::make_shared<Shared>()), setup_(std::move(setup)) {}

Worker::~Worker() = default;
Worker::Worker(Worker&&) noexcept = default;
Worker& Worker::operator=(Worker&&) noexcept = default;

bool Worker::finished() const { return thread_ && thread_->expired(); }

bool Worker::running() const { return thread_ && !thread_->expired(); }

bool Worker::busy() const { return running() && shared_->busy > 0; }

bool Worker::analyzing() const { return running() && shared_->analyzing; }

bool Worker::detail_running() const { return running() && shared_->detail > 0; }

std::expected<void, EngineError> Worker::submit(Job job) {
    if (finished()) {
        jobs_.reset();
        thread_.reset();
        shared_ = std::make_shared<Shared>();
    }
    auto& counter = shared_->counter(job.kind);
    ++counter;
    if (jobs_) {
        auto back = jobs_->try_send(std::move(job));
        if (!back) return {};
        job = std::move(*back);
    }

    auto [sender, receiver] = preview::channel::make<Job>();
    // The thread's own share of the record, so that its end shows.
    std::shared_ptr<Shared> share(shared_.get(), [keep = shared_](Shared*) mutable { keep.reset(); });
    std::weak_ptr<Shared> watch = share;
    Setup setup = setup_;
    std::string why;
    try {
        if (!base::start_detached(setup_.gate, std::string(THREAD_NAME),
                                  [receiver = std::move(receiver), share = std::move(share),
                                   setup = std::move(setup)]() mutable {
                                      run(std::move(receiver), std::move(share), std::move(setup));
                                  }))
            why = std::string(CLOSING);
    } catch (const std::system_error& e) {
        why = e.what();
    }
    if (!why.empty()) {
        Shared::decrement(counter);
        return std::unexpected(failed(fmt::format("could not start the AI mask worker: {}", why)));
    }
    jobs_ = std::move(sender);
    thread_ = std::move(watch);
    if (jobs_->try_send(std::move(job))) {
        Shared::decrement(counter);
        return std::unexpected(failed("the AI mask worker stopped"));
    }
    return {};
}

}  // namespace zorva::engine::segment::worker
