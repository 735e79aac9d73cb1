#pragma once
// The store whose files are the plain files of one folder. Replacements are the safe
// writer's (a temporary file beside the target, synced, renamed over it); the file last
// appended to stays open so that an append costs one write and one data sync.

#include <filesystem>
#include <optional>
#include <string>

#include "zorva/catalog/store/store.h"

namespace zorva::catalog::store {

class FsStore final : public Store {
public:
    explicit FsStore(std::filesystem::path root);
    ~FsStore() override;
    FsStore(const FsStore&) = delete;
    FsStore& operator=(const FsStore&) = delete;

    IoResult<std::optional<std::string>> read(std::string_view name) override;
    // Files of 32 MB and more are mapped, so that their pages come from the disk while they
    // are being parsed; a snapshot is replaced by renaming, never cut where it stands.
    IoResult<std::optional<HeldBytes>> read_in_place(std::string_view name, std::size_t padding) override;
    IoResult<std::optional<std::unique_ptr<InStream>>> read_stream(std::string_view name) override;
    IoResult<void> write_atomic(std::string_view name, std::string_view bytes) override;
    IoResult<std::uint64_t> write_atomic_with(std::string_view name, const StreamWriter& writer) override;
    IoResult<void> append(std::string_view name, std::string_view bytes) override;
    IoResult<void> truncate(std::string_view name, std::uint64_t length) override;
    std::string describe() const override;
    std::unique_ptr<Store> background_writer() override;

    // Syncs a folder's entries; failures are ignored (best effort).
    static void sync_dir(const std::filesystem::path& folder);

private:
    struct Held {
        std::string name;
        int fd = -1;
    };
    void release_if_held(std::string_view name);
    void release();
    void drop_old_staging(std::string_view name) const;

    std::filesystem::path root_;
    std::optional<Held> held_;
};

}  // namespace zorva::catalog::store
