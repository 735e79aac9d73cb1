/*
 * Keeps a library's files in a map, so that engine tests can open, change and reopen a library
 * without a disk. The contents, failure switches and counters live in MemFiles, and each MemStore
 * is a thin handle on them, so a test that holds the MemFiles can steer stores a session already
 * owns. The functions at the end open a session over such files, fill it with photos and make a
 * change to be saved.
 */
#pragma once
// A library store held in memory that fails on demand, for the engine's library tests.

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "engine_samples.h"
#include "zorva/catalog/store/store.h"
#include "zorva/engine/library/opening.h"

namespace samples {

namespace zs = zorva::catalog::store;

// The files and the switches, shared by every store made over them.
struct MemFiles {
    // Guards `files`. The switches and counters are atomic and are used without it.
    std::mutex mutex;
    std::map<std::string, std::string> files;
    std::atomic<bool> fail_append{false};
    std::atomic<bool> fail_snapshot{false};  // writes of catalog.snap
    std::atomic<int> appends{0};             // tried, failed ones too
    std::atomic<int> snapshots{0};           // tried, failed ones too
};

class MemStore : public zs::Store {
public:
    explicit MemStore(std::shared_ptr<MemFiles> files) : f_(std::move(files)) {}

    zs::IoResult<std::optional<std::string>> read(std::string_view name) override {
        std::lock_guard lock(f_->mutex);
        const auto it = f_->files.find(std::string(name));
        // A missing file is a success holding nullopt, not an error; an existing empty file gives
        // an empty string.
        if (it == f_->files.end()) return std::optional<std::string>();
        return std::optional(it->second);
    }
    zs::IoResult<void> write_atomic(std::string_view name, std::string_view bytes) override {
        // Other names pass through here as a success, so just the snapshot can be refused. The
        // stored contents are untouched by a refusal.
        if (auto refused = refuse_snapshot(name); !refused) return refused;
        std::lock_guard lock(f_->mutex);
        f_->files[std::string(name)] = std::string(bytes);
        return {};
    }
    zs::IoResult<std::uint64_t> write_atomic_with(std::string_view name, const zs::StreamWriter& writer) override {
        if (auto refused = refuse_snapshot(name); !refused) return std::unexpected(refused.error());
        // Collects the stream in memory, so the file is replaced in one step at the end.
        struct Out final : zs::OutStream {
            std::string bytes;
            zs::IoResult<void> write(std::string_view b) override {
                bytes.append(b);
                return {};
            }
            zs::IoResult<void> flush() override { return {}; }
        } out;
        // Runs without the lock, so the writer may use the store itself. If it fails, the previous
        // contents remain.
        if (auto written = writer(out); !written) return std::unexpected(written.error());
        std::lock_guard lock(f_->mutex);
        f_->files[std::string(name)] = out.bytes;
        return out.bytes.size();
    }
    zs::IoResult<void> append(std::string_view name, std::string_view bytes) override {
        // Counted before the switch is looked at, which is why failed tries are included.
        ++f_->appends;
        if (f_->fail_append) return std::unexpected(zs::IoError::make(zorva::fsx::IoKind::Other, "the disk is full"));
        std::lock_guard lock(f_->mutex);
        // Creates the file when it doesn't exist yet.
        f_->files[std::string(name)].append(bytes);
        return {};
    }
    zs::IoResult<void> truncate(std::string_view name, std::uint64_t length) override {
        std::lock_guard lock(f_->mutex);
        const auto it = f_->files.find(std::string(name));
        // Shortens but never pads: 10 bytes cut to 4 keep the first 4, and a length of 20 leaves
        // all 10. A missing file is not created, and the call still succeeds.
        if (it != f_->files.end() && it->second.size() > length) it->second.resize(length);
        return {};
    }
    std::string describe() const override { return "memory"; }
    // Snapshots are written at once, on the calling thread.
    std::unique_ptr<zs::Store> background_writer() override { return nullptr; }

private:
    // Shared by both ways of writing a whole file, so each counts as one snapshot try.
    zs::IoResult<void> refuse_snapshot(std::string_view name) {
        if (name != "catalog.snap") return {};
        ++f_->snapshots;
        if (f_->fail_snapshot) return std::unexpected(zs::IoError::make(zorva::fsx::IoKind::Other, "the snapshot can't be written"));
        return {};
    }
    std::shared_ptr<MemFiles> f_;
};

// Photos 1 to `count` added by one command, as background findings (no undo step).
inline zorva::engine::cmd::Outcome add_photos(zorva::engine::Session& s, std::uint64_t count) {
    return s.run_command("add", std::nullopt, [count](zorva::engine::Session& x) -> zorva::engine::cmd::Outcome {
        // Stops at the first photo that can't be added and makes its error the command's outcome.
        // A count of 0 adds nothing and succeeds.
        for (std::uint64_t id = 1; id <= count; ++id) {
            if (auto added = x.apply_system(zo::AddPhoto{photo(id)}); !added) return std::unexpected(added.error());
        }
        return nlohmann::json(nullptr);
    });
}

// `session` opened over stores kept in `files`, holding photos 1 and 2.
inline bool open_in_memory(zorva::engine::Session& session, const std::shared_ptr<MemFiles>& files) {
    // Both stores share one MemFiles, so what one writes the other can read. The photos are added
    // only if the opening succeeded, and true means that both steps did.
    return zorva::engine::LibraryFiles{session}.open_stores(zorva::engine::library::LibraryStores{"/memory", std::make_unique<MemStore>(files),
                                                                    std::make_unique<MemStore>(files), false},
                               false, std::nullopt) &&
           add_photos(session, 2).has_value();
}

// Rates `photo` through a command; the change stays unwritten while the files refuse writes.
inline void rate(zorva::engine::Session& session, std::uint64_t photo, std::uint8_t rating) {
    (void)session.run_command("photo.setRating", nlohmann::json::object(),
                              [&](zorva::engine::Session& s) -> zorva::engine::cmd::Outcome {
                                  // A failed commit becomes the command's outcome, which is
                                  // discarded here, so a test has to check the session or the
                                  // files to notice it.
                                  if (auto done = s.commit("Rating", zo::SetRating{zm::PhotoId{photo}, rating}); !done)
                                      return std::unexpected(done.error());
                                  return nlohmann::json(nullptr);
                              });
}

}  // namespace samples
