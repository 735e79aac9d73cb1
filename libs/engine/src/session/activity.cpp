/*
 * Tracks running tasks so that they can be listed and cancelled. Activity::start adds an Entry to
 * a shared list and returns a TaskGuard; the work reports through the guard, and the row
 * disappears when the guard is released or destroyed. Cancelling only sets a flag that the work
 * must look at itself, so a cancelled row stays until its guard goes. Where both locks are needed,
 * the list's is taken before the entry's; an Entry method that took the list lock would risk a
 * deadlock.
 */
#include "zorva/engine/session/activity.h"

#include <algorithm>
#include <limits>

#include "first_characters.h"

namespace zorva::engine {

// Shared by an Activity and the guards it hands out, so the rows can outlive the Activity that
// made them while a guard remains. lock guards rows; last_id is atomic and needs no lock.
struct Activity::List {
    std::mutex lock;
    std::vector<std::shared_ptr<Entry>> rows;  // oldest first
    std::atomic<std::uint64_t> last_id{0};

    std::uint64_t next_id() {
        auto current = last_id.load(std::memory_order_relaxed);
        for (;;) {
            // Ids start at 1 and stick at the maximum, never wrapping to 0.
            const auto next = current == std::numeric_limits<std::uint64_t>::max() ? current : current + 1;
            if (last_id.compare_exchange_weak(current, next, std::memory_order_relaxed)) return next;
        }
    }
};

// ---- Entry ----

Entry::Entry(std::uint64_t id, std::string_view kind, std::string_view label, CancelFlag cancel)
    : id_(id),
      kind_(kind),
      label_(first_characters(label, TEXT_LIMIT)),
      started_(std::chrono::steady_clock::now()),
      cancel_(std::move(cancel)),
      cancellable_(cancel_ != nullptr) {}

TaskInfo Entry::info() const {
    TaskInfo info;
    info.id = id_;
    info.kind = kind_;
    info.label = label_;
    info.done = done_.load(std::memory_order_relaxed);
    info.total = total_.load(std::memory_order_relaxed);
    info.unit = unit_.load(std::memory_order_relaxed);
    {
        // The lock covers the text and the cancel switch; the counters are separate atomics, so
        // done and total may come from different progress calls.
        std::lock_guard guard(lock_);
        info.detail = detail_;
        info.cancellable = cancel_ && cancellable_;
    }
    info.cancelling = is_cancelled();
    const auto age = std::chrono::steady_clock::now() - started_;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(age).count();
    info.age_ms = ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
    return info;
}

void Entry::detail(std::string_view text) {
    auto cut = first_characters(text, TEXT_LIMIT);
    std::lock_guard guard(lock_);
    detail_ = std::move(cut);
}

void Entry::progress(std::uint64_t done, std::uint64_t total) {
    total_.store(total, std::memory_order_relaxed);
    // done is held to total: 12 of 10 is stored as 10. A total of 0 sets no bound, and done is
    // kept as given.
    done_.store(total != 0 && done > total ? total : done, std::memory_order_relaxed);
}

void Entry::set_cancellable(bool on) {
    std::lock_guard guard(lock_);
    cancellable_ = on;
}

bool Entry::cancellable_now() const {
    std::lock_guard guard(lock_);
    return cancel_ && cancellable_;
}

bool Entry::request_cancel() {
    // Check and store share one lock, so after set_cancellable(false) returns no later request
    // here can set the flag.
    std::lock_guard guard(lock_);
    if (!cancel_ || !cancellable_) return false;
    cancel_->store(true, std::memory_order_relaxed);
    return true;
}

// ---- Activity ----

Activity::Activity() : list_(std::make_shared<List>()) {}

TaskGuard Activity::start(std::string_view kind, std::string_view label, Cancel cancel) const {
    const auto id = list_->next_id();
    // With fresh a new flag is made; otherwise the caller's flag is used, and a null one makes a
    // task that can't be cancelled.
    auto flag = cancel.fresh ? std::make_shared<std::atomic<bool>>(false) : std::move(cancel.flag);
    auto entry = std::make_shared<Entry>(id, kind, label, std::move(flag));
    {
        std::lock_guard guard(list_->lock);
        list_->rows.push_back(entry);
    }
    return TaskGuard(*this, std::move(entry));
}

std::vector<TaskInfo> Activity::list() const {
    std::lock_guard guard(list_->lock);
    std::vector<TaskInfo> out;
    out.reserve(list_->rows.size());
    for (const auto& row : list_->rows) out.push_back(row->info());
    return out;
}

std::vector<TaskInfo> Activity::running_cancellable() const {
    std::lock_guard guard(list_->lock);
    std::vector<TaskInfo> out;
    for (const auto& row : list_->rows) {
        auto info = row->info();
        if (info.cancellable && !info.cancelling) out.push_back(std::move(info));
    }
    return out;
}

std::expected<void, base::ErrorCause> Activity::cancel(std::uint64_t id) const {
    std::lock_guard guard(list_->lock);
    const auto it = std::find_if(list_->rows.begin(), list_->rows.end(), [&](const auto& row) { return row->id() == id; });
    if (it == list_->rows.end())
        return std::unexpected(base::ErrorCause{base::ErrorKind::NotFound, "no task " + std::to_string(id)});
    if (!(*it)->request_cancel())
        return std::unexpected(base::ErrorCause{base::ErrorKind::Invalid, (*it)->label() + " can't be cancelled"});
    return {};
}

std::size_t Activity::cancel_all() const {
    std::lock_guard guard(list_->lock);
    // A row already cancelling accepts the request again and is counted again.
    std::size_t n = 0;
    for (const auto& row : list_->rows)
        if (row->request_cancel()) ++n;
    return n;
}

void Activity::remove(std::uint64_t id) const {
    std::lock_guard guard(list_->lock);
    std::erase_if(list_->rows, [&](const auto& row) { return row->id() == id; });
}

// ---- TaskGuard ----

TaskGuard::TaskGuard(Activity list, std::shared_ptr<Entry> entry) : list_(std::move(list)), entry_(std::move(entry)) {}

TaskGuard& TaskGuard::operator=(TaskGuard&& other) noexcept {
    if (this != &other) {
        // This guard's own row goes first; otherwise it would stay in the list with no guard to
        // remove it.
        release();
        list_ = std::move(other.list_);
        entry_ = std::move(other.entry_);
    }
    return *this;
}

TaskGuard::~TaskGuard() { release(); }

void TaskGuard::release() {
    // A null entry means moved from or already released, so a second release does nothing.
    if (!entry_) return;
    list_.remove(entry_->id());
    entry_.reset();
}

TaskGuard& TaskGuard::progress(std::uint64_t done, std::uint64_t total) {
    // The guard must still hold its entry here; a moved-from one has none.
    entry_->progress(done, total);
    return *this;
}

TaskGuard& TaskGuard::set_unit(Unit unit) {
    entry_->set_unit(unit);
    return *this;
}

TaskGuard& TaskGuard::detail(std::string_view text) {
    entry_->detail(text);
    return *this;
}

TaskGuard& TaskGuard::set_cancellable(bool on) {
    entry_->set_cancellable(on);
    return *this;
}

}  // namespace zorva::engine
