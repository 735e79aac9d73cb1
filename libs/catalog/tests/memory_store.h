// A store held in memory that behaves like a disk under power loss: file data and folder
// entries become durable only when synced, and a simulated power loss drops everything
// that wasn't. Every mutating system step is counted so that a test can make any one of
// them fail, or stop the machine at it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "zorva/catalog/store/store.h"

namespace zorva_test {

namespace zs = zorva::catalog::store;

enum class Step { Read, Create, Write, SyncData, Rename, SyncDir, Truncate, Remove };
const char* step_name(Step s);

class Disk {
public:
    // Answers true to make that step fail (a failing write still lands `torn_keep` bytes).
    std::function<bool(Step, const std::string& name)> fail_if;
    // At this step number the machine stops: it and every later step fail until power_loss().
    std::optional<std::uint64_t> crash_at;
    // How many bytes of a failing write reach the file (clipped to the write's size).
    std::size_t torn_keep = 5;
    // Whether stores over this disk offer a background writer.
    bool background = true;

    // Unsynced data and unsynced folder entries vanish; the machine runs again.
    void power_loss();

    std::uint64_t steps() const;
    bool crashed() const;
    // The files as a reader sees them now, and as they would be after a power loss.
    std::map<std::string, std::string> files() const;
    std::map<std::string, std::string> durable_files() const;
    std::optional<std::string> file(const std::string& name) const;
    // Puts a file in place, durable (setting up a test).
    void put(const std::string& name, std::string bytes);

    // One step; an error when it is to fail. Used by the store.
    zs::IoResult<void> step(Step kind, const std::string& name);

private:
    friend class MemoryStore;
    struct Inode {
        std::string data;
        std::string synced;
    };
    using Node = std::shared_ptr<Inode>;

    mutable std::mutex mutex_;
    std::map<std::string, Node> names_;
    std::map<std::string, Node> durable_;
    std::uint64_t steps_ = 0;
    bool crashed_ = false;
};

class MemoryStore final : public zs::Store {
public:
    explicit MemoryStore(std::shared_ptr<Disk> disk) : disk_(std::move(disk)) {}

    zs::IoResult<std::optional<std::string>> read(std::string_view name) override;
    zs::IoResult<void> write_atomic(std::string_view name, std::string_view bytes) override;
    zs::IoResult<std::uint64_t> write_atomic_with(std::string_view name, const zs::StreamWriter& writer) override;
    zs::IoResult<void> append(std::string_view name, std::string_view bytes) override;
    zs::IoResult<void> truncate(std::string_view name, std::uint64_t length) override;
    std::string describe() const override { return "memory"; }
    std::unique_ptr<zs::Store> background_writer() override;

private:
    zs::IoResult<void> create(const std::string& name);
    zs::IoResult<void> write(const std::string& name, std::string_view bytes);
    zs::IoResult<void> sync_data(const std::string& name);
    zs::IoResult<void> rename(const std::string& from, const std::string& to);
    void sync_dir();
    zs::IoResult<void> remove(const std::string& name);
    bool exists(const std::string& name) const;
    zs::IoResult<void> replace(const std::string& name, std::string_view bytes);

    std::shared_ptr<Disk> disk_;
};

}  // namespace zorva_test
