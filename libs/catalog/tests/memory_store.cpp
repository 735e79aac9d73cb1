/*
 * Simulates a disk as two maps from name to shared node: the names visible now and the names that
 * survive a power loss. Each node likewise holds its current data beside the data last synced. The
 * store's primitive operations first pass through Disk::step, which counts the call and may refuse
 * it, and then take the mutex to change the maps. Step locks the same non-recursive mutex itself,
 * so it must be called before the lock is taken. The public writes are built from those
 * primitives, so a test can interrupt them between any two steps.
 */
#include "memory_store.h"

#include <cerrno>

namespace zorva_test {

using zorva::fsx::IoError;
using zorva::fsx::IoKind;

const char* step_name(Step s) {
    switch (s) {
        case Step::Read: return "read";
        case Step::Create: return "create";
        case Step::Write: return "write";
        case Step::SyncData: return "sync";
        case Step::Rename: return "rename";
        case Step::SyncDir: return "sync folder";
        case Step::Truncate: return "truncate";
        case Step::Remove: return "remove";
    }
    return "?";
}

// Restores the durable names first, then rolls each surviving node back to its synced data. The
// step counter keeps running, so crash_at has to be cleared: the count is already past it and the
// next step would stop the machine again.
void Disk::power_loss() {
    std::lock_guard lock(mutex_);
    names_ = durable_;
    for (auto& [name, node] : names_) node->data = node->synced;
    crashed_ = false;
    crash_at.reset();
}

std::uint64_t Disk::steps() const {
    std::lock_guard lock(mutex_);
    return steps_;
}

bool Disk::crashed() const {
    std::lock_guard lock(mutex_);
    return crashed_;
}

std::map<std::string, std::string> Disk::files() const {
    std::lock_guard lock(mutex_);
    std::map<std::string, std::string> out;
    for (const auto& [name, node] : names_) out[name] = node->data;
    return out;
}

std::map<std::string, std::string> Disk::durable_files() const {
    std::lock_guard lock(mutex_);
    std::map<std::string, std::string> out;
    // Reads synced rather than data, the same pairing power_loss() restores, but without changing
    // the disk.
    for (const auto& [name, node] : durable_) out[name] = node->synced;
    return out;
}

std::optional<std::string> Disk::file(const std::string& name) const {
    std::lock_guard lock(mutex_);
    auto it = names_.find(name);
    if (it == names_.end()) return std::nullopt;
    return it->second->data;
}

void Disk::put(const std::string& name, std::string bytes) {
    std::lock_guard lock(mutex_);
    // One node goes into both maps, so a later write and sync_data through the visible name also
    // updates what the durable name holds.
    auto node = std::make_shared<Inode>(Inode{bytes, bytes});
    names_[name] = node;
    durable_[name] = node;
}

zs::IoResult<void> Disk::step(Step kind, const std::string& name) {
    std::function<bool(Step, const std::string&)> fail;
    {
        std::lock_guard lock(mutex_);
        // Numbers start at 0 and refused steps count too. With crash_at = 3, steps 0, 1 and 2 can
        // run and the fourth call stops the machine.
        const std::uint64_t n = steps_++;
        if (crash_at && n >= *crash_at) crashed_ = true;
        if (crashed_)
            return std::unexpected(IoError{IoKind::Other, EIO, std::string("power lost at ") + step_name(kind)});
        fail = fail_if;
    }
    // Called on a copy after the lock is released, so the callback may itself use locking methods
    // such as files() without deadlocking.
    if (fail && fail(kind, name))
        return std::unexpected(
            IoError{IoKind::Other, EIO, std::string("injected ") + step_name(kind) + " failure on " + name});
    return {};
}

// A missing file is a success holding nullopt; an error means the step itself was refused.
zs::IoResult<std::optional<std::string>> MemoryStore::read(std::string_view name) {
    const std::string n(name);
    if (auto r = disk_->step(Step::Read, n); !r) return std::unexpected(r.error());
    return disk_->file(n);
}

bool MemoryStore::exists(const std::string& name) const {
    std::lock_guard lock(disk_->mutex_);
    return disk_->names_.contains(name);
}

zs::IoResult<void> MemoryStore::create(const std::string& name) {
    if (auto r = disk_->step(Step::Create, name); !r) return r;
    std::lock_guard lock(disk_->mutex_);
    if (disk_->names_.contains(name)) return std::unexpected(IoError::from_errno(EEXIST, name));
    disk_->names_[name] = std::make_shared<Disk::Inode>();
    return {};
}

zs::IoResult<void> MemoryStore::write(const std::string& name, std::string_view bytes) {
    // The result is kept, not returned at once, because an injected failure still lands a prefix:
    // with torn_keep = 5, a failing write of "abcdefgh" appends "abcde". After a crash nothing
    // lands.
    auto r = disk_->step(Step::Write, name);
    std::lock_guard lock(disk_->mutex_);
    auto it = disk_->names_.find(name);
    if (it == disk_->names_.end()) return std::unexpected(IoError::from_errno(ENOENT, name));
    if (!r) {
        // A failing write may still have put its first bytes in the file.
        if (!disk_->crashed_) it->second->data.append(bytes.substr(0, std::min(bytes.size(), disk_->torn_keep)));
        return r;
    }
    it->second->data.append(bytes);
    return {};
}

zs::IoResult<void> MemoryStore::sync_data(const std::string& name) {
    if (auto r = disk_->step(Step::SyncData, name); !r) return r;
    std::lock_guard lock(disk_->mutex_);
    auto it = disk_->names_.find(name);
    if (it == disk_->names_.end()) return std::unexpected(IoError::from_errno(ENOENT, name));
    // Makes the contents durable, not the name: a new file still vanishes on power loss until
    // sync_dir() records its entry.
    it->second->synced = it->second->data;
    return {};
}

zs::IoResult<void> MemoryStore::rename(const std::string& from, const std::string& to) {
    // The step reports the target name, so fail_if sees `to`, not the staging name.
    if (auto r = disk_->step(Step::Rename, to); !r) return r;
    std::lock_guard lock(disk_->mutex_);
    auto it = disk_->names_.find(from);
    if (it == disk_->names_.end()) return std::unexpected(IoError::from_errno(ENOENT, from));
    disk_->names_[to] = it->second;
    disk_->names_.erase(from);
    return {};
}

void MemoryStore::sync_dir() {
    if (!disk_->step(Step::SyncDir, ".")) return;
    std::lock_guard lock(disk_->mutex_);
    // Copies node pointers, not bytes, so a file whose data was never synced comes back empty. If
    // the step is refused, durable_ stays as it was and the caller gets no error.
    disk_->durable_ = disk_->names_;
}

zs::IoResult<void> MemoryStore::remove(const std::string& name) {
    if (auto r = disk_->step(Step::Remove, name); !r) return r;
    std::lock_guard lock(disk_->mutex_);
    // Removing an absent name succeeds. The durable entry stays until the next sync_dir(), so a
    // power loss before then brings the file back.
    disk_->names_.erase(name);
    return {};
}

// The file store's steps: clear the staging name, create it, write, sync, rename over
// the target, sync the folder.
zs::IoResult<void> MemoryStore::replace(const std::string& name, std::string_view bytes) {
    // Takes five steps, or six when a leftover staging file must go first; exists() isn't counted.
    // Data is synced before the rename so that the target name never becomes durable with unsynced
    // contents.
    const std::string staging = name + ".tmp";
    if (exists(staging))
        if (auto r = remove(staging); !r) return r;
    if (auto r = create(staging); !r) return r;
    if (auto r = write(staging, bytes); !r) return r;
    if (auto r = sync_data(staging); !r) return r;
    if (auto r = rename(staging, name); !r) return r;
    sync_dir();
    return {};
}

zs::IoResult<void> MemoryStore::write_atomic(std::string_view name, std::string_view bytes) {
    return replace(std::string(name), bytes);
}

namespace {
class StringStream final : public zs::OutStream {
public:
    zs::IoResult<void> write(std::string_view bytes) override {
        text.append(bytes);
        return {};
    }
    zs::IoResult<void> flush() override { return {}; }
    std::string text;
};
}  // namespace

zs::IoResult<std::uint64_t> MemoryStore::write_atomic_with(std::string_view name, const zs::StreamWriter& writer) {
    StringStream stream;
    // The writer fills memory first, so its failure returns before any disk step is taken.
    if (auto r = writer(stream); !r) return std::unexpected(r.error());
    auto r = replace(std::string(name), stream.text);
    if (!r) {
        (void)remove(std::string(name) + ".tmp");
        return std::unexpected(r.error());
    }
    return stream.text.size();
}

zs::IoResult<void> MemoryStore::append(std::string_view name, std::string_view bytes) {
    const std::string n(name);
    if (!exists(n)) {
        if (auto r = create(n); !r) return r;
        sync_dir();
    }
    // Works on the file itself, with no staging copy, so a torn write stays visible. If "12"
    // becomes "12abcde" that way, the next successful append syncs those bytes along with its own.
    if (auto r = write(n, bytes); !r) return r;
    return sync_data(n);
}

zs::IoResult<void> MemoryStore::truncate(std::string_view name, std::uint64_t length) {
    const std::string n(name);
    // A missing file counts as already truncated and uses no step.
    if (!exists(n)) return {};
    if (auto r = disk_->step(Step::Truncate, n); !r) return r;
    {
        std::lock_guard lock(disk_->mutex_);
        // A length beyond the current size pads with NUL bytes. The old length returns if power is
        // lost before the sync below.
        disk_->names_[n]->data.resize(length);
    }
    return sync_data(n);
}

// The new store shares this Disk, so its steps advance the same counter and meet the same
// failures.
std::unique_ptr<zs::Store> MemoryStore::background_writer() {
    if (!disk_->background) return nullptr;
    return std::make_unique<MemoryStore>(disk_);
}

}  // namespace zorva_test
