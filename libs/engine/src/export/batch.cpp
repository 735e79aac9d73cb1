#include "zorva/engine/export/batch.h"

#include <condition_variable>
#include <utility>
#include <map>
#include <mutex>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/base/crew.h"
#include "zorva/base/processors.h"
#include "zorva/engine/guard.h"
#include "zorva/engine/session/memory.h"
#include "zorva/engine/files/originals.h"

namespace zorva::engine::export_ {

namespace {

using Result = std::expected<Exported, base::ErrorCause>;

constexpr std::string_view MISSING = "export: photo missing from the batch";
base::ErrorCause missing() { return {base::ErrorKind::Internal, std::string(MISSING)}; }

// The shared work queue of a parallel run.
class Queue {
public:
    Queue(std::vector<PreparedExport> items, std::size_t window) : items_(std::move(items)), window_(window) {}

    // A worker's loop: takes the next photo while it is within the window, until stopped or
    // out of photos.
    void work() {
        std::unique_lock lock(mutex_);
        while (!stopped_ && next_ < items_.size()) {
            if (!within_window()) {
                changed_.wait(lock);
                continue;
            }
            run_next(lock);
        }
    }

    // The consumer's wait for the result of `index`. While it is not done the calling thread
    // runs the next photo nobody took, if within the window: the awaited one itself, or one
    // ahead while a worker makes the awaited one (else, with one worker thread holding it, the
    // batch would run one photo at a time).
    Result result(std::size_t index) {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (auto found = done_.find(index); found != done_.end()) {
                Result r = std::move(found->second);
                done_.erase(found);
                consumed_ = index + 1;
                lock.unlock();
                changed_.notify_all();
                return r;
            }
            if (index >= items_.size()) return std::unexpected(missing());
            if (next_ < items_.size() && within_window()) {
                run_next(lock);
                continue;
            }
            changed_.wait(lock);
        }
    }

    void stop() {
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        changed_.notify_all();
    }

private:
    bool within_window() const {
        const std::size_t limit = consumed_ + window_ < consumed_ ? SIZE_MAX : consumed_ + window_;
        return next_ < limit;
    }

    // Takes photo `next_` (photos are taken in batch order, each once) and runs it without the
    // lock; its result joins the done ones.
    void run_next(std::unique_lock<std::mutex>& lock) {
        const std::size_t index = next_++;
        PreparedExport item = std::move(items_[index]);
        lock.unlock();
        Result result = run_gated(item);
        {
            std::lock_guard relock(mutex_);
            done_.emplace(index, std::move(result));
        }
        changed_.notify_all();
        lock.lock();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<PreparedExport> items_;
    std::map<std::size_t, Result> done_;
    std::size_t next_ = 0;
    std::size_t consumed_ = 0;
    std::size_t window_;
    bool stopped_ = false;
};

struct Consumed {
    PhotoId id;
    std::string name;
    std::optional<std::string> original_folder;
    std::shared_ptr<const originals::OriginalGuard> guard;
};

const originals::OriginalGuard& guard_of(const std::shared_ptr<const originals::OriginalGuard>& guard) {
    static const originals::OriginalGuard none;
    return guard ? *guard : none;
}

}  // namespace

unsigned export_workers(unsigned processors, std::size_t photos) {
    if (processors < 4) return 1;
    const std::size_t most = std::max<std::size_t>(photos, 1);
    return static_cast<unsigned>(std::min<std::size_t>({processors / 4, most, 4}));
}

std::expected<Exported, base::ErrorCause> PreparedExport::run() {
    if (!work) return std::unexpected(missing());
    auto taken = std::exchange(work, nullptr);
    return taken();
}

std::expected<Exported, base::ErrorCause> run_gated(PreparedExport& prepared) {
    memory::Permit permit = memory::export_gate().acquire(prepared.gate_bytes);
    auto result = guard::guarded(fmt::format("exporting {}", prepared.name), [&] { return prepared.run(); });
    if (!result) return std::unexpected(std::move(result.error()));
    return std::move(*result);
}

std::expected<nlohmann::json, base::ErrorCause> run_batch(std::vector<PreparedExport> batch,
                                                          const ExportOptions& options, const Destination& destination,
                                                          const OutputWriter& writer, const Placer::Exists& exists,
                                                          bool stop_on_first_failure, const Progress& progress) {
    const unsigned workers = export_workers(base::usable_processors(), batch.size());
    return run_batch_with(workers, std::move(batch), options, destination, writer, exists, stop_on_first_failure,
                          progress);
}

std::expected<nlohmann::json, base::ErrorCause> run_batch_with(unsigned workers, std::vector<PreparedExport> batch,
                                                               const ExportOptions& options,
                                                               const Destination& destination,
                                                               const OutputWriter& writer, const Placer::Exists& exists,
                                                               bool stop_on_first_failure, const Progress& progress) {
    const std::size_t n = batch.size();
    Placer placer(options, destination, writer, exists, n == 1, stop_on_first_failure);

    if (n <= 1 || workers <= 1) {
        for (std::size_t j = 0; j < n; ++j) {
            PreparedExport& item = batch[j];
            if (!progress(j, item.name)) break;
            Result result = run_gated(item);
            if (auto stop = placer.place(item.id, item.name, item.original_folder, guard_of(item.guard),
                                         std::move(result)))
                return std::unexpected(std::move(*stop));
            if (placer.stopped_full(n - j - 1)) break;
        }
        return placer.entries();
    }

    std::vector<Consumed> order;
    order.reserve(n);
    for (const PreparedExport& item : batch) order.push_back({item.id, item.name, item.original_folder, item.guard});
    Queue queue(std::move(batch), workers);
    std::optional<base::ErrorCause> failure;
    // The calling thread consumes in batch order (running what no worker took); the others,
    // "export-1" and on, run Queue::work until the queue stops, however the loop ends.
    base::with_helpers(
        base::Crew{workers, "export-"}, [&](std::size_t) { queue.work(); },
        [&] {
            struct Stop {
                Queue& queue;
                ~Stop() { queue.stop(); }
            } const stop{queue};
            for (std::size_t i = 0; i < n; ++i) {
                const Consumed& c = order[i];
                if (!progress(i, c.name)) break;
                Result result = queue.result(i);
                if (auto stopped = placer.place(c.id, c.name, c.original_folder, guard_of(c.guard), std::move(result))) {
                    failure = std::move(*stopped);
                    break;
                }
                if (placer.stopped_full(n - i - 1)) break;
            }
        });
    if (failure) return std::unexpected(std::move(*failure));
    return placer.entries();
}

}  // namespace zorva::engine::export_
