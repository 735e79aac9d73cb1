#pragma once
// What opening a library folder hands the session: the folder, the two stores on it and
// whether it lies on disk. And the parts of the session's handling of an open library's
// storage that live outside the session: the counter that numbers each load's changes,
// the waiting time after a failed write, and polling a background snapshot.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>

#include "zorva/catalog/store/store.h"

namespace zorva::engine::library {

struct Storage;

struct LibraryStores {
    std::filesystem::path folder;
    std::unique_ptr<catalog::store::Store> journal_store;
    std::unique_ptr<catalog::store::Store> settings_store;
    // A library folder on disk: smart previews, the thumbnail disk cache and the stale
    // smart-preview refresh only exist for one.
    bool persistent = true;
};

// Process-wide: each successful journal open takes the next value n and numbers the loaded
// catalog's changes from (n + 1) * 2^32, so two loads never share a change number.
extern std::atomic<std::uint64_t> LOADS;

// After a failed append the per-frame persist waits this long before it tries again.
inline constexpr std::chrono::seconds RETRY_AFTER{2};

inline constexpr std::string_view LOCK_WARNING =
    "This library could not be locked (its catalog.lock file can't be locked where it is stored, e.g. on some "
    "network shares), so it is open without protection against a second program: use it in one Kelvara Zorva app "
    "or command at a time, or changes made in one of them can be lost.";

// Collects a finished background snapshot; a failure is logged and kept as the library's
// last error.
void poll_compaction(Storage& library);

}  // namespace zorva::engine::library
