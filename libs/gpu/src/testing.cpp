/*
 * Lets tests provoke device faults, replace limits and clocks, and count what the GPU code does.
 * The functions in testing write the state at the top, and those in hooks read it back for the
 * code under test. Injected faults are handed out once and cleared by the reader that takes them,
 * while switches hold until they are changed or reset. Single values are atomics that can be read
 * without locking; strings, functions, the count map and the folder are guarded by the one mutex.
 */
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "hooks.h"
#include "zorva/base/sanitizer_build.h"
#include "zorva/gpu/testing.h"

namespace zorva::gpu {
namespace {

// Armed flags are read on every device call: one relaxed load while nothing is armed.
std::atomic<bool> armed{false};
// Set by lose_device and cleared by the first take_lost that sees it, so arming it twice before
// that still gives one loss.
std::atomic<bool> lost_armed{false};
std::atomic<bool> oom_armed{false};
std::atomic<bool> map_held{false};
std::atomic<bool> work_held_once{false};
std::atomic<bool> counting{false};
std::atomic<bool> staging{false};
std::atomic<bool> storage_params{false};
std::atomic<bool> storage_reads{false};
std::atomic<bool> full{false};
std::atomic<bool> stage_armed{false};
// How long a submission may run, and a mapping take, before the device is taken as stuck; a
// sanitizer build runs the driver's threads beside ours several times slower.
constexpr std::int64_t WORK_MS = base::sanitizer_scaled(std::int64_t{60'000});
constexpr std::int64_t MAP_MS = base::sanitizer_scaled(std::int64_t{10'000});
std::atomic<std::int64_t> work_ms{WORK_MS};
std::atomic<std::int64_t> map_ms{MAP_MS};
std::atomic<std::uint64_t> messages{0};
std::atomic<std::uint64_t> upload_total{0};
std::mutex lock;
// Holds one error at a time: a second injection before the first is taken replaces it.
std::optional<std::pair<hooks::Injected, std::string>> pending;
// The transparent comparator lets a string_view be looked up without building a string for every
// dispatch.
std::map<std::string, std::uint64_t, std::less<>> counts;
// Held through a shared pointer so that stage_done can keep calling a hook that another thread is
// just replacing.
std::shared_ptr<const std::function<void(std::string_view)>> stage_hook;
std::optional<std::filesystem::path> kernels_kept;

constexpr std::uint64_t FACES_CAP = 805'306'368;
std::atomic<std::uint64_t> faces_cap{FACES_CAP};
std::atomic<std::uint32_t> faces_groups{0};
std::atomic<bool> faces_clock_set{false};
std::function<std::chrono::steady_clock::time_point()> faces_now_fn;
std::function<void(std::chrono::nanoseconds)> faces_sleep_fn;

// Call it after setting the fault it announces. The release store pairs with the acquire loads in
// the take functions, so a thread that sees armed also sees the fault.
void arm() { armed.store(true, std::memory_order_release); }

}  // namespace

namespace testing {

void lose_device() {
    lost_armed = true;
    arm();
}
void inject_out_of_memory() {
    oom_armed = true;
    arm();
}
void inject_validation_error(std::string text) {
    std::lock_guard g(lock);
    pending = {hooks::Injected::validation, std::move(text)};
    arm();
}
void inject_internal_error(std::string text) {
    std::lock_guard g(lock);
    pending = {hooks::Injected::internal, std::move(text)};
    arm();
}
void withhold_map_result(bool on) { map_held = on; }
void withhold_next_work_result() { work_held_once = true; }
void force_staging(bool on) { staging = on; }
void force_storage_params(bool on) { storage_params = on; }
void force_storage_reads(bool on) { storage_reads = on; }
void run_full_kernels(bool on) { full = on; }
void keep_kernels_in(std::filesystem::path folder) {
    std::lock_guard g(lock);
    kernels_kept = std::move(folder);
}
void set_waits(std::chrono::milliseconds work, std::chrono::milliseconds map) {
    work_ms = work.count();
    map_ms = map.count();
}
void count_dispatches(bool on) { counting = on; }
// Gives 0 for a kernel that was never counted. Switching the counting off keeps the figures, so
// the cost of one step is the difference of two readings: 12 before and 15 after mean 3
// dispatches.
std::uint64_t dispatches(std::string_view kernel) {
    std::lock_guard g(lock);
    const auto it = counts.find(kernel);
    return it == counts.end() ? 0 : it->second;
}
std::uint64_t uploaded_bytes() { return upload_total.load(); }
std::uint64_t validation_messages() { return messages.load(); }
void on_stage(std::function<void(std::string_view label)> hook) {
    std::lock_guard g(lock);
    // An empty function removes the hook; storing it as it is would leave stage_done with
    // something it cannot call.
    stage_hook = hook ? std::make_shared<const std::function<void(std::string_view)>>(std::move(hook)) : nullptr;
    stage_armed = stage_hook != nullptr;
}
void faces_resident_cap(std::uint64_t bytes) { faces_cap = bytes; }
void faces_workgroups(std::uint32_t count) { faces_groups = count; }
void faces_clock(std::function<std::chrono::steady_clock::time_point()> now,
                 std::function<void(std::chrono::nanoseconds)> sleep) {
    std::lock_guard g(lock);
    faces_now_fn = std::move(now);
    faces_sleep_fn = std::move(sleep);
    // One of the two functions is enough to set the flag. The one left empty falls back to the
    // real clock or the real sleep.
    faces_clock_set = faces_now_fn || faces_sleep_fn;
}
// Puts faults, switches, waits and the stage hook back to their defaults. Dispatch counts,
// uploaded bytes, validation messages and the kernel folder carry on across it.
void reset() {
    std::lock_guard g(lock);
    faces_cap = FACES_CAP;
    faces_groups = 0;
    faces_now_fn = nullptr;
    faces_sleep_fn = nullptr;
    faces_clock_set = false;
    pending.reset();
    stage_hook.reset();
    stage_armed = false;
    lost_armed = false;
    oom_armed = false;
    map_held = false;
    work_held_once = false;
    staging = false;
    storage_params = false;
    storage_reads = false;
    full = false;
    counting = false;
    work_ms = WORK_MS;
    map_ms = MAP_MS;
    armed = false;
}

}  // namespace testing

namespace hooks {

// The plain load comes first so that the usual case costs no atomic write; the exchange then lets
// just one of several threads take the flag.
bool take_work_withheld() { return work_held_once.load(std::memory_order_relaxed) && work_held_once.exchange(false); }
bool take_lost() { return armed.load(std::memory_order_acquire) && lost_armed.exchange(false); }
bool take_out_of_memory() { return armed.load(std::memory_order_acquire) && oom_armed.exchange(false); }
std::optional<std::pair<Injected, std::string>> take_error() {
    if (!armed.load(std::memory_order_acquire)) return std::nullopt;
    std::lock_guard g(lock);
    auto out = std::move(pending);
    // Moving from an optional leaves it engaged, so without this reset the next call would hand
    // out a second error with a moved-from text.
    pending.reset();
    return out;
}
bool map_withheld() { return map_held.load(std::memory_order_relaxed); }
bool staging_forced() { return staging.load(std::memory_order_relaxed); }
bool storage_params_forced() { return storage_params.load(std::memory_order_relaxed); }
bool storage_reads_forced() { return storage_reads.load(std::memory_order_relaxed); }
bool full_kernels() { return full.load(std::memory_order_relaxed); }
std::optional<std::filesystem::path> kernel_folder() {
    std::lock_guard g(lock);
    return kernels_kept;
}
std::chrono::milliseconds work_wait() { return std::chrono::milliseconds(work_ms.load()); }
std::chrono::milliseconds map_wait() { return std::chrono::milliseconds(map_ms.load()); }
void dispatched(std::string_view kernel) {
    // While counting is off a dispatch costs one load and takes no lock.
    if (!counting.load(std::memory_order_relaxed)) return;
    std::lock_guard g(lock);
    const auto it = counts.find(kernel);
    if (it == counts.end())
        counts.emplace(std::string(kernel), 1);
    else
        ++it->second;
}
void uploaded(std::uint64_t bytes) {
    if (counting.load(std::memory_order_relaxed)) upload_total.fetch_add(bytes);
}
std::uint64_t faces_resident_cap() { return faces_cap.load(std::memory_order_relaxed); }
std::uint32_t faces_workgroups() { return faces_groups.load(std::memory_order_relaxed); }
std::chrono::steady_clock::time_point faces_now() {
    if (faces_clock_set.load(std::memory_order_acquire)) {
        std::unique_lock g(lock);
        // Copies the function and unlocks before calling it, so that the test's clock may itself
        // call into this file; the mutex is not recursive and would deadlock.
        if (auto fn = faces_now_fn) {
            g.unlock();
            return fn();
        }
    }
    return std::chrono::steady_clock::now();
}
void faces_sleep(std::chrono::nanoseconds d) {
    if (faces_clock_set.load(std::memory_order_acquire)) {
        std::unique_lock g(lock);
        // Called unlocked like the clock in faces_now, so a sleeping thread does not block the
        // others that need the mutex.
        if (auto fn = faces_sleep_fn) {
            g.unlock();
            fn(d);
            return;
        }
    }
    std::this_thread::sleep_for(d);
}
void validation_message() { messages.fetch_add(1); }
void stage_done(std::string_view label) {
    if (!stage_armed.load(std::memory_order_relaxed)) return;
    std::shared_ptr<const std::function<void(std::string_view)>> hook;
    {
        std::lock_guard g(lock);
        // The copied pointer keeps the hook alive through the call below, which runs without the
        // lock, even if on_stage or reset drops it meanwhile.
        hook = stage_hook;
    }
    if (hook) (*hook)(label);
}

}  // namespace hooks
}  // namespace zorva::gpu
