#pragma once
// The application's one memory budget in bytes, from which the caches take their sizes
// and memory-heavy work its byte gates; and handing freed memory back to the operating
// system: the program installs the allocator's call at start-up, and the engine calls it
// when its caches have let go of their memory.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

namespace zorva::engine::memory {

inline constexpr std::uint64_t MIB = std::uint64_t{1} << 20;

// The budget; 0 until first computed or set.
extern std::atomic<std::uint64_t> BUDGET;

// ZORVA_MEMORY_MB when it reads as a whole number of at least 64 (MiB); otherwise a
// quarter of the machine's memory, kept within 256 MiB and 1.5 GiB; 1.5 GiB when the
// machine's memory is not known.
std::uint64_t default_budget();
// The machine's memory in bytes, when it can be learned.
std::optional<std::uint64_t> total_ram();
// BUDGET, computing the default on first use (and applying it).
std::uint64_t budget();
// Sets the limits of the gates that exist and of the GPU buffer pool from budget `b`;
// waiters re-check against the new limits. Whoever sets BUDGET calls this.
void apply(std::uint64_t b);

// Limits derived from a budget.
inline constexpr std::uint64_t work_limit(std::uint64_t b) { return b / 4; }
inline constexpr std::uint64_t export_limit(std::uint64_t b) { return b > UINT64_MAX / 2 ? UINT64_MAX : b * 2; }
inline constexpr std::uint64_t gpu_pool_limit(std::uint64_t b) { return b / 8; }

class WorkGate;

// A share of a gate's bytes, given back when the permit is dropped.
class Permit {
public:
    Permit() = default;
    Permit(Permit&& other) noexcept : gate_(std::exchange(other.gate_, nullptr)), bytes_(other.bytes_) {}
    Permit& operator=(Permit&& other) noexcept;
    Permit(const Permit&) = delete;
    Permit& operator=(const Permit&) = delete;
    ~Permit() { reset(); }

    std::uint64_t bytes() const { return gate_ ? bytes_ : 0; }
    void reset();

private:
    friend class WorkGate;
    Permit(WorkGate* gate, std::uint64_t bytes) : gate_(gate), bytes_(bytes) {}

    WorkGate* gate_ = nullptr;
    std::uint64_t bytes_ = 0;
};

// Bytes in use against a limit. A request waits while others hold the gate and it would
// not fit beside them; one larger than the whole limit runs alone once the gate is free.
class WorkGate {
public:
    explicit WorkGate(std::uint64_t limit) : limit_(limit) {}
    WorkGate(const WorkGate&) = delete;
    WorkGate& operator=(const WorkGate&) = delete;

    // Waits (never polls) until the bytes fit.
    Permit acquire(std::uint64_t bytes);
    // Adds the bytes at once, even past the limit: for threads whose work must not wait.
    Permit add(std::uint64_t bytes);
    // (bytes in use, limit)
    std::pair<std::uint64_t, std::uint64_t> usage() const;
    // Wakes every waiter to re-check against the new limit.
    void set_limit(std::uint64_t limit);
    // Threads waiting in acquire now.
    std::size_t waiting() const;

private:
    friend class Permit;
    void give_back(std::uint64_t bytes);

    mutable std::mutex mutex_;
    std::condition_variable freed_;
    std::uint64_t in_use_ = 0;
    std::uint64_t limit_;
    std::size_t waiting_ = 0;
};

// The general gate (decoding, denoise, import, ...) and the export gate, created on first
// use with limits from budget().
WorkGate& work_gate();
WorkGate& export_gate();

// True while this thread runs background work: its loads wait at the gates, where those of
// other threads are added without waiting.
bool background();

// Marks the current thread as running background work (or not) for its lifetime, and
// puts the previous mark back at the end.
class BackgroundScope {
public:
    explicit BackgroundScope(bool on = true);
    ~BackgroundScope();
    BackgroundScope(const BackgroundScope&) = delete;
    BackgroundScope& operator=(const BackgroundScope&) = delete;

private:
    bool previous_;
};

// The first function installed is kept; later calls change nothing.
void set_release_hook(void (*hook)());

// Calls the installed function; nothing when none is installed.
void release();

namespace detail {
// An unsigned decimal number with white space around it and at most one leading plus
// sign; none for anything else, or on overflow.
std::optional<std::uint64_t> parse_count(std::string_view text);
// default_budget from the variable's value and the machine's memory.
std::uint64_t budget_from(std::optional<std::string_view> variable, std::optional<std::uint64_t> ram);
}  // namespace detail

}  // namespace zorva::engine::memory
