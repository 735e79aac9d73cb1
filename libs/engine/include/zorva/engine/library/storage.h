#pragma once
// Where the open library is kept: its folder, the store its settings files go through, what
// opening had to say, which settings files must stay unwritten, and what of "presets.json"
// and "view.json" is known to be on disk; its journal and lock, and how its writes have been
// going.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <future>
#include <stop_token>
#include <vector>

#include "zorva/catalog/journal/journal.h"
#include "zorva/catalog/local/forget.h"
#include "zorva/catalog/lock/library_lock.h"
#include "zorva/catalog/store/store.h"
#include "zorva/engine/import/record/recovery.h"
#include "zorva/engine/files/rename/intent.h"

namespace zorva::engine {
class Session;
}

namespace zorva::engine::import {
class ImportRecord;
}

namespace zorva::engine::library {

// "presets.json" as last known on disk.
struct PresetsSaved {
    std::vector<std::string> profile_favorites;
    std::vector<std::string> profile_recents;
    std::uint64_t generation = 0;
    std::uint64_t hash = 0;  // of the bytes last written; 0 when none were written yet

    // The session's presets as they are now, with `hash`.
    static PresetsSaved of(const Session& s, std::uint64_t hash);
    // True when the session's preset generation or profile lists moved on from these.
    bool differs(const Session& s) const;
};

// The builds of the catalog's query index: the one the opening started and any fresh one the
// catalog asked for since. The library's storage waits for them as it goes, so no build runs
// on past the session (they log, and use the shared pool).
struct Indexing {
    struct Builds {
        std::mutex mutex;
        std::vector<std::shared_future<void>> done;  // each ready once its build ended
    };
    std::shared_ptr<Builds> builds = std::make_shared<Builds>();

    Indexing() = default;
    Indexing(Indexing&&) noexcept = default;
    Indexing& operator=(Indexing&& other) noexcept {
        wait();
        builds = std::move(other.builds);
        return *this;
    }
    ~Indexing() { wait(); }
    void wait() const {
        if (!builds) return;
        std::vector<std::shared_future<void>> all;
        {
            const std::lock_guard lock(builds->mutex);
            all = builds->done;
        }
        for (const auto& d : all)
            if (d.valid()) d.wait();
    }
};

// The sweep of temporary files that the opening started: asked to stop when the library
// closes; `done` is ready once it ended.
struct Sweeping {
    std::stop_source stop;
    std::shared_future<void> done;

    Sweeping() = default;
    Sweeping(Sweeping&&) noexcept = default;
    Sweeping& operator=(Sweeping&& other) noexcept {
        stop.request_stop();
        stop = std::move(other.stop);
        done = std::move(other.done);
        return *this;
    }
    ~Sweeping() { stop.request_stop(); }
};

struct Storage {
    std::filesystem::path folder;
    std::unique_ptr<catalog::store::Store> settings_store;
    // A library folder on disk; otherwise nothing is kept beside the library.
    bool persistent = false;
    PresetsSaved presets_saved;
    std::string saved_view;  // the bytes of "view.json" last written or restored
    std::vector<std::string> warnings;
    std::size_t warnings_taken = 0;
    std::vector<std::string> keep_unwritten;

    // What opening the journal replayed, repaired, set aside or created.
    catalog::journal::LoadReport load_report;
    std::optional<catalog::journal::Journal> journal;  // none only for a library made by hand
    std::optional<catalog::lock::LibraryLock> lock;    // none when the opener gave none
    std::optional<std::string> last_error;             // the last storage failure
    std::optional<std::string> unsaved_error;          // while queued operations wait unwritten
    std::optional<catalog::local::ForgetPlan> forgot_local;
    // Before this the per-frame persist does not try a failed append again.
    std::optional<std::chrono::steady_clock::time_point> retry_at;
    // The file moves under way or waiting for their append, as "file-moves.pending" holds them.
    std::vector<rename::IntentEntry> intents;
    std::uint64_t next_intent = 1;
    // The imports with batches committed and not yet written; each record lets them go once the
    // catalog is written.
    std::vector<std::shared_ptr<import::ImportRecord>> import_records;
    std::uint64_t next_import = 1;
    // The imports a crash cut short, settled at opening, until the user is told.
    std::vector<import::Interrupted> interrupted;
    Sweeping sweeping;
    Indexing indexing;

    bool protects(std::string_view name) const {
        return std::find(keep_unwritten.begin(), keep_unwritten.end(), name) != keep_unwritten.end();
    }
};

}  // namespace zorva::engine::library
