/*
 * Works out how many bytes the engine may use and keeps the answer in one atomic, where zero
 * stands for not yet known. The first reader derives it from ZORVA_MEMORY_MB or, failing that, a
 * quarter of physical RAM; later readers get the stored value. A separate atomic holds one
 * optional callback that release() runs.
 */
#include "zorva/engine/memory.h"

#include <algorithm>
#include <cstdlib>
#include <unistd.h>

namespace zorva::engine::memory {

std::atomic<std::uint64_t> BUDGET{0};

namespace {

std::atomic<void (*)()> RELEASE{nullptr};

}  // namespace

namespace detail {

std::optional<std::uint64_t> parse_count(std::string_view text) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    // One leading plus is allowed, and a lone "+" then fails as empty.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, since unsigned overflow would wrap silently.
        if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

std::uint64_t budget_from(std::optional<std::string_view> variable, std::optional<std::uint64_t> ram) {
    if (variable) {
        const auto mib = parse_count(*variable);
        // A number below 64, or one too large to multiply, is ignored rather than clamped; an
        // accepted one may exceed CEILING.
        if (mib && *mib >= 64 && *mib <= UINT64_MAX / MIB) return *mib * MIB;
    }
    constexpr std::uint64_t FLOOR = 256 * MIB;
    constexpr std::uint64_t CEILING = 1536 * MIB;
    if (!ram) return CEILING;
    return std::clamp(*ram / 4, FLOOR, CEILING);
}

}  // namespace detail

std::optional<std::uint64_t> total_ram() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long page_size = ::sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || page_size <= 0) return std::nullopt;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
}

std::uint64_t default_budget() {
    const char* variable = std::getenv("ZORVA_MEMORY_MB");
    return detail::budget_from(variable ? std::optional<std::string_view>(variable) : std::nullopt, total_ram());
}

std::uint64_t budget() {
    if (const auto b = BUDGET.load(std::memory_order_relaxed); b != 0) return b;
    const auto b = default_budget();
    // Racing first callers may both get here, and a later store replaces an earlier one.
    BUDGET.store(b, std::memory_order_relaxed);
    return b;
}

void set_release_hook(void (*hook)()) {
    void (*none)() = nullptr;
    // The exchange succeeds only while no hook is set, so the first one stays.
    RELEASE.compare_exchange_strong(none, hook);
}

void release() {
    if (auto* hook = RELEASE.load()) hook();
}

}  // namespace zorva::engine::memory
