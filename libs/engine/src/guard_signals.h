#pragma once
// The fatal-signal half of the panic hook: a crash that no exception handler can catch
// (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) still leaves its line in the panic log.

#include <filesystem>

namespace zorva::engine::guard::signals {

// Adds `path` to the files the handlers append to (a handful at most) and installs the
// handlers once, keeping the ones installed before to chain to.
void install(const std::filesystem::path& path);

// The panic being reported is about to end the process by abort(): the SIGABRT handler
// then writes no second line for it.
void reported_before_abort() noexcept;

}  // namespace zorva::engine::guard::signals
