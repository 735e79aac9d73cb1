/*
 * Decides how much memory the engine may use and makes large jobs wait for their share. The budget
 * comes from the environment or from RAM, is computed on first use, and is turned by apply into
 * limits for the work gate, the export gate and the GPU pool. A job acquires a Permit for its
 * bytes from a gate, waiting if they don't fit, and the Permit gives them back when reset. A
 * thread-local background mark and a process-wide release hook live here as well.
 */
#include "zorva/engine/session/memory.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

#include "zorva/gpu/pool.h"

namespace zorva::engine::memory {

// 0 means not yet determined; budget() then fills it in.
std::atomic<std::uint64_t> BUDGET{0};

namespace {

std::atomic<void (*)()> RELEASE{nullptr};

// Created once and kept for the life of the process; null until first used.
std::atomic<WorkGate*> WORK{nullptr};
std::atomic<WorkGate*> EXPORT{nullptr};

// A new thread starts as false, whatever its creator had.
thread_local bool BACKGROUND = false;

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

// "MemTotal:  16318480 kB"
std::optional<std::uint64_t> meminfo_total() {
    std::ifstream in("/proc/meminfo");
    std::string line;
    while (std::getline(in, line)) {
        constexpr std::string_view KEY = "MemTotal:";
        if (!line.starts_with(KEY)) continue;
        std::string_view rest = std::string_view(line).substr(KEY.size());
        if (rest.ends_with("kB")) rest.remove_suffix(2);
        const auto kib = detail::parse_count(rest);
        // Checked before multiplying so the byte count can't wrap.
        if (!kib || *kib > UINT64_MAX / 1024) return std::nullopt;
        return *kib * 1024;
    }
    return std::nullopt;
}

}  // namespace

namespace detail {

std::optional<std::uint64_t> parse_count(std::string_view text) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        // Tests for overflow before it happens: with 1844674407370955161 so far, digit 5 reaches
        // UINT64_MAX and passes, digit 6 is refused.
        if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

std::uint64_t budget_from(std::optional<std::string_view> variable, std::optional<std::uint64_t> ram) {
    if (variable) {
        // Counts in MiB; an unreadable value or one under 64 is ignored and RAM decides instead.
        const auto mib = parse_count(*variable);
        // A value too large to count in bytes means "as much as there is", never a wrap.
        if (mib && *mib >= 64) return *mib > UINT64_MAX / MIB ? UINT64_MAX : *mib * MIB;
    }
    constexpr std::uint64_t FLOOR = 256 * MIB;
    constexpr std::uint64_t CEILING = 1536 * MIB;
    if (!ram) return CEILING;
    // A quarter of RAM within the bounds: 512 MiB gives 128, raised to 256; 4 GiB gives 1024; 16
    // GiB gives 4096, cut to 1536.
    return std::clamp(*ram / 4, FLOOR, CEILING);
}

}  // namespace detail

std::optional<std::uint64_t> total_ram() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long page_size = ::sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || page_size <= 0) return meminfo_total();
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
}

std::uint64_t default_budget() {
    const char* variable = std::getenv("ZORVA_MEMORY_MB");
    return detail::budget_from(variable ? std::optional<std::string_view>(variable) : std::nullopt, total_ram());
}

std::uint64_t budget() {
    if (const auto b = BUDGET.load(std::memory_order_relaxed); b != 0) return b;
    const auto b = default_budget();
    BUDGET.store(b, std::memory_order_relaxed);
    apply(b);
    return b;
}

void apply(std::uint64_t b) {
    // A gate not yet created is skipped; it reads the budget itself when first made.
    if (auto* gate = WORK.load()) gate->set_limit(work_limit(b));
    if (auto* gate = EXPORT.load()) gate->set_limit(export_limit(b));
    gpu::set_pool_limit(gpu_pool_limit(b));
}

WorkGate& work_gate() {
    static std::once_flag once;
    std::call_once(once, [] { WORK.store(new WorkGate(work_limit(budget()))); });
    return *WORK.load();
}

WorkGate& export_gate() {
    static std::once_flag once;
    std::call_once(once, [] { EXPORT.store(new WorkGate(export_limit(budget()))); });
    return *EXPORT.load();
}

Permit& Permit::operator=(Permit&& other) noexcept {
    if (this != &other) {
        // The held bytes go back first, or they would stay counted in the old gate for good.
        reset();
        gate_ = std::exchange(other.gate_, nullptr);
        bytes_ = other.bytes_;
    }
    return *this;
}

void Permit::reset() {
    if (auto* gate = std::exchange(gate_, nullptr)) gate->give_back(bytes_);
}

Permit WorkGate::acquire(std::uint64_t bytes) {
    std::unique_lock lock(mutex_);
    // An empty gate admits any request, so one larger than the limit runs alone instead of waiting
    // forever. With a limit of 100 and 60 in use, 50 must wait (110) while 40 passes.
    if (in_use_ != 0 && saturating_add(in_use_, bytes) > limit_) {
        ++waiting_;
        freed_.wait(lock, [&] { return in_use_ == 0 || saturating_add(in_use_, bytes) <= limit_; });
        --waiting_;
    }
    in_use_ = saturating_add(in_use_, bytes);
    return Permit(this, bytes);
}

// Counts bytes without waiting, so in_use_ may go past limit_; later acquire calls then wait for
// it to fall.
Permit WorkGate::add(std::uint64_t bytes) {
    std::lock_guard lock(mutex_);
    in_use_ = saturating_add(in_use_, bytes);
    return Permit(this, bytes);
}

std::pair<std::uint64_t, std::uint64_t> WorkGate::usage() const {
    std::lock_guard lock(mutex_);
    return {in_use_, limit_};
}

std::size_t WorkGate::waiting() const {
    std::lock_guard lock(mutex_);
    return waiting_;
}

void WorkGate::set_limit(std::uint64_t limit) {
    {
        std::lock_guard lock(mutex_);
        limit_ = limit;
    }
    // A raised limit may let several waiters in, and they can want different sizes, so all are
    // woken to test again.
    freed_.notify_all();
}

void WorkGate::give_back(std::uint64_t bytes) {
    {
        std::lock_guard lock(mutex_);
        // A saturated sum can hold less than the permits say: never wrap below 0.
        in_use_ = bytes > in_use_ ? 0 : in_use_ - bytes;
    }
    freed_.notify_all();
}

bool background() { return BACKGROUND; }

// Restoring the former value rather than false lets scopes nest.
BackgroundScope::BackgroundScope(bool on) : previous_(BACKGROUND) { BACKGROUND = on; }

BackgroundScope::~BackgroundScope() { BACKGROUND = previous_; }

void set_release_hook(void (*hook)()) {
    void (*none)() = nullptr;
    // Succeeds only while no hook is set: the first one stays and later calls change nothing.
    RELEASE.compare_exchange_strong(none, hook);
}

void release() {
    if (auto* hook = RELEASE.load()) hook();
}

}  // namespace zorva::engine::memory
