#pragma once
// The list of running background tasks. Each task announces itself with a row (kind,
// label, progress, unit, detail line and an optional cancel flag) that lives exactly as
// long as the task holds its TaskGuard. The UI reads the list every frame; the commands
// "activity.list" and "activity.cancel" expose it to the control channel.
//
// Lock order: the list's lock, then a row's lock; nothing takes them the other way.
// Progress, unit and the cancel flag are atomics, so workers report without locking.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "zorva/base/error.h"
#include "zorva/json/describe.h"

namespace zorva::engine {

using CancelFlag = std::shared_ptr<std::atomic<bool>>;

enum class Unit : std::uint8_t { count, bytes, percent };

constexpr auto json_enum(std::type_identity<Unit>) {
    return std::array{json::name(Unit::count, "count"), json::name(Unit::bytes, "bytes"),
                      json::name(Unit::percent, "percent")};
}

// A snapshot of one row.
struct TaskInfo {
    std::uint64_t id = 0;
    std::string kind;
    std::string label;
    std::uint64_t done = 0;
    std::uint64_t total = 0;  // 0: not known yet
    Unit unit = Unit::count;
    std::string detail;
    bool cancellable = false;
    bool cancelling = false;
    std::uint64_t age_ms = 0;

    friend bool operator==(const TaskInfo&, const TaskInfo&) = default;
};

constexpr auto json_record(std::type_identity<TaskInfo>) {
    return json::record("TaskInfo", json::field("id", &TaskInfo::id), json::field("kind", &TaskInfo::kind),
                        json::field("label", &TaskInfo::label), json::field("done", &TaskInfo::done),
                        json::field("total", &TaskInfo::total), json::field("unit", &TaskInfo::unit),
                        json::field("detail", &TaskInfo::detail), json::field("cancellable", &TaskInfo::cancellable),
                        json::field("cancelling", &TaskInfo::cancelling), json::field("ageMs", &TaskInfo::age_ms));
}

// How a task's row gets its cancel flag.
struct Cancel {
    CancelFlag flag;     // the caller's own flag, when given
    bool fresh = false;  // make a new flag, clear

    // The task cannot be stopped.
    static Cancel none() { return {}; }
    static Cancel new_flag() { return {nullptr, true}; }
    // The caller's flag, so its stop checks and the list see the same value.
    static Cancel shared(CancelFlag flag) { return {std::move(flag), false}; }
};

// One running task.
class Entry {
public:
    static constexpr std::size_t TEXT_LIMIT = 200;  // characters of label and detail

    Entry(std::uint64_t id, std::string_view kind, std::string_view label, CancelFlag cancel);

    std::uint64_t id() const { return id_; }
    std::string_view kind() const { return kind_; }
    const std::string& label() const { return label_; }
    const CancelFlag& cancel_flag() const { return cancel_; }

    TaskInfo info() const;
    // Replaces the detail with its first 200 characters.
    void detail(std::string_view text);
    void progress(std::uint64_t done, std::uint64_t total);
    void set_unit(Unit unit) { unit_.store(unit, std::memory_order_relaxed); }
    void set_cancellable(bool on);
    bool is_cancelled() const { return cancel_ && cancel_->load(std::memory_order_relaxed); }

private:
    friend class Activity;

    // Sets the flag when the row may be cancelled now; false when it may not.
    bool request_cancel();
    bool cancellable_now() const;

    std::uint64_t id_;
    std::string kind_;
    std::string label_;
    std::chrono::steady_clock::time_point started_;
    std::atomic<std::uint64_t> done_{0};
    std::atomic<std::uint64_t> total_{0};
    std::atomic<Unit> unit_{Unit::count};
    CancelFlag cancel_;
    mutable std::mutex lock_;  // detail and cancellable
    std::string detail_;
    bool cancellable_;
};

class TaskGuard;

// A cheap, shareable handle to one activity list.
class Activity {
public:
    Activity();

    TaskGuard start(std::string_view kind, std::string_view label, Cancel cancel = Cancel::none()) const;

    // Every row, oldest first.
    std::vector<TaskInfo> list() const;
    // The rows a cancel request would stop now: flag present, cancellable, not yet set.
    std::vector<TaskInfo> running_cancellable() const;
    // Errors: "no task {id}" (not found), "{label} can't be cancelled" (invalid).
    std::expected<void, base::ErrorCause> cancel(std::uint64_t id) const;
    // The number of rows whose flag this call set.
    std::size_t cancel_all() const;

private:
    friend class TaskGuard;
    struct List;
    void remove(std::uint64_t id) const;

    std::shared_ptr<List> list_;
};

// A shared handle to a task's row for other threads and callbacks; dropping it leaves
// the row in place.
class TaskHandle {
public:
    explicit TaskHandle(std::shared_ptr<Entry> entry) : entry_(std::move(entry)) {}
    void set_cancellable(bool on) const { entry_->set_cancellable(on); }
    const Entry& entry() const { return *entry_; }
    Entry& entry() { return *entry_; }

private:
    std::shared_ptr<Entry> entry_;
};

// Owned by the task; its row disappears when the guard is dropped.
class TaskGuard {
public:
    TaskGuard(Activity list, std::shared_ptr<Entry> entry);
    TaskGuard(TaskGuard&& other) noexcept = default;
    TaskGuard& operator=(TaskGuard&& other) noexcept;
    TaskGuard(const TaskGuard&) = delete;
    TaskGuard& operator=(const TaskGuard&) = delete;
    ~TaskGuard();

    // Sets total and done; a known total caps done.
    TaskGuard& progress(std::uint64_t done, std::uint64_t total);
    TaskGuard& set_unit(Unit unit);
    TaskGuard& detail(std::string_view text);
    TaskGuard& set_cancellable(bool on);
    bool is_cancelled() const { return entry_->is_cancelled(); }

    std::uint64_t id() const { return entry_->id(); }
    const CancelFlag& cancel_flag() const { return entry_->cancel_flag(); }
    TaskHandle handle() const { return TaskHandle(entry_); }

private:
    void release();

    Activity list_;
    std::shared_ptr<Entry> entry_;
};

}  // namespace zorva::engine
