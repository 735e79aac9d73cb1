#pragma once
// The application's one memory budget in bytes, from which the caches take their sizes;
// and handing freed memory back to the operating system: the program installs the
// allocator's call at start-up, and the engine calls it when its caches have let go of
// their memory.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string_view>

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
// BUDGET, computing the default on first use.
std::uint64_t budget();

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
