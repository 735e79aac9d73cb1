#pragma once
// The library folder as the session opens, stores and closes it: the opening under its lock,
// the appends of queued changes, snapshots, the settings and view files, and forgetting
// untouched Local photos. Use it for one call, `LibraryFiles{session}.persist()`; what can be
// read on a const session: `LibraryStatus{session}.unsaved()`. The open library itself lives in
// the session (`library`).

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zorva/catalog/journal/stats.h"
#include "zorva/catalog/local/forget.h"
#include "zorva/catalog/lock/library_lock.h"
#include "zorva/engine/error.h"
#include "zorva/engine/library/stores.h"

namespace zorva::engine {

class Session;

class LibraryFiles {
public:
    explicit LibraryFiles(Session& session) : session_(session) {}

    // ---- the library folder and its storage ----
    // Opens the folder (made when missing) under its lock as the library. When this fails
    // the library open before stays open, with its lock.
    std::expected<catalog::journal::LoadReport, EngineError> open_library(const std::filesystem::path& path,
                                                                          bool seed_demo);
    // The folder checked, the open library closed and the folder opened in its place. When
    // the opening fails, the library open before is opened again, and the error says so.
    std::expected<catalog::journal::LoadReport, EngineError> switch_library(const std::filesystem::path& path);
    // Installs the stores as the library; `lock` is taken from only when this succeeds.
    std::expected<void, EngineError> open_stores(library::LibraryStores stores, bool seed_demo,
                                                 std::optional<catalog::lock::LibraryLock>&& lock);
    // Appends the queued operations in one write; after a failure they stay queued.
    std::expected<void, EngineError> persist();
    // Every frame: a failed append is tried again no sooner than two seconds after it.
    void persist_if_dirty();
    // A snapshot in the background; failures are logged.
    void compact_soon();
    // A snapshot now; refused during an interaction.
    std::expected<void, EngineError> compact_library();
    // Writes out what the library holds (queued changes, the view, a closing snapshot); the
    // library stays installed.
    std::expected<void, EngineError> close_library();
    // The opening's warnings not handed out yet.
    std::vector<std::string> take_library_warnings();
    // Forgets the untouched Local photos of folders not browsed for `days` (none: the
    // library's period).
    std::expected<catalog::local::ForgetPlan, EngineError> forget_local(bool dry_run, std::optional<std::uint32_t> days);
    // Forgets the untouched Local records of files gone from a browsed folder (its subfolders
    // too when asked) that are not among the files just listed; the number forgotten.
    std::size_t forget_gone_from(std::string_view folder, bool subfolders, std::span<const std::string> listed);

    // ---- the library's settings ----
    // Writes "prefs.json" whole from the session's values; success without writing when no
    // library is open. The values stay as they are when the write fails.
    std::expected<void, EngineError> save_prefs();
    // The thumbnail disk cache's size in MiB (0: the default), resized at once and saved.
    std::expected<void, EngineError> set_cache_mb(std::uint32_t mb);
    // Writes "view.json" when a library is open, its file is not protected and the bytes
    // differ from those restored or last written; a failure is logged, never reported.
    void save_view();

private:
    // Ends the open library's interaction and writes what it queued, before another opens.
    std::expected<void, EngineError> settle_library();
    // A snapshot covering `count` applied operations that are not in the log.
    std::expected<void, EngineError> save_unlogged(std::size_t count, std::optional<EngineError> append_failure);

    Session& session_;
};

class LibraryStatus {
public:
    explicit LibraryStatus(const Session& session) : session_(session) {}

    // The library folder the path names, checked without opening it: no Lightroom catalog,
    // a folder or nothing yet, not held by another program, neither in the settings folder
    // nor inside another library.
    std::expected<std::filesystem::path, EngineError> check_library(const std::filesystem::path& path) const;
    std::expected<catalog::journal::LoadReport, EngineError> loaded_report() const;
    // While an append fails: how many changes wait unwritten, and why.
    std::optional<std::pair<std::size_t, std::string>> unsaved() const;
    // The bytes of "view.json" for the view as it is now.
    std::string view_json() const;

private:
    const Session& session_;
};

}  // namespace zorva::engine
