#pragma once
// The file system that renames and moves photo files and sidecars: one narrow interface, so
// that planning and undo can be played through against a fake, and RealFs, the real disk,
// which never replaces an existing file.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "zorva/base/siphash.h"
#include "zorva/engine/file_calls.h"
#include "zorva/fsx/io_error.h"

namespace zorva::engine::rename {

// A sidecar's version: the hash of its bytes and their count.
using PacketVersion = std::pair<base::Hash128, std::uint64_t>;

class MoveFs {
public:
    virtual ~MoveFs() = default;
    // Anything at the path, a dangling link included.
    virtual bool exists(const std::filesystem::path& path) = 0;
    // A regular file, links followed.
    virtual bool is_file(const std::filesystem::path& path) = 0;
    // Equal paths, or the same device and file number (links followed).
    virtual bool same_file(const std::filesystem::path& a, const std::filesystem::path& b) = 0;
    virtual fsx::IoResult<void> rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
    // A copy that shows up at `to` complete or not at all.
    virtual fsx::IoResult<void> copy_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
    virtual fsx::IoResult<void> remove_file(const std::filesystem::path& path) = 0;
    // Another photo in the sidecar's folder whose stem the sidecar's name also matches.
    virtual std::optional<std::string> stem_sibling(const std::filesystem::path& sidecar) = 0;
    // Whether another photo in the folder claims this photo's stem sidecar.
    virtual bool stem_claimed(const std::filesystem::path& photo) = 0;
    // Equal bytes; an error counts as different.
    virtual bool same_content(const std::filesystem::path& a, const std::filesystem::path& b) = 0;
    // Whether the folder's listing holds exactly this name, letter case included.
    virtual bool listed(const std::filesystem::path& path) = 0;
    virtual fsx::IoResult<PacketVersion> packet_version(const std::filesystem::path& path) = 0;

    // ---- folders: a disk without them refuses them as unsupported ----
    // A folder, links followed.
    virtual bool is_dir(const std::filesystem::path&) { return false; }
    // The names in the folder, hidden ones included.
    virtual fsx::IoResult<std::vector<std::string>> list(const std::filesystem::path&) { return no_folders(); }
    // The folder and its missing ancestors.
    virtual fsx::IoResult<void> make_dirs(const std::filesystem::path&) { return no_folders(); }
    // Exactly this folder, refused when anything is there.
    virtual fsx::IoResult<void> make_dir(const std::filesystem::path&) { return no_folders(); }
    virtual fsx::IoResult<void> remove_dir(const std::filesystem::path&) { return no_folders(); }
    // A folder renamed only when nothing is at the target; unsupported on some volumes.
    virtual fsx::IoResult<void> rename_dir(const std::filesystem::path&, const std::filesystem::path&) {
        return no_folders();
    }
    // The system's plain rename, for volumes without the exclusive one (callers check first).
    virtual fsx::IoResult<void> rename_plain(const std::filesystem::path&, const std::filesystem::path&) {
        return no_folders();
    }

    // While a batch of moves runs, a real disk may sync the folders it changed once at the
    // end instead of after every move; ending the batch syncs them.
    virtual void begin_batch() {}
    virtual void end_batch() {}
    // Whether ending a batch has put the folders it changed on the disk.
    virtual bool batch_syncs_folders() const { return false; }

private:
    static std::unexpected<fsx::IoError> no_folders() {
        return std::unexpected(fsx::IoError::make(fsx::IoKind::Unsupported, "this disk has no folder calls"));
    }
};

// A batch of moves for the life of the object.
class MoveBatch {
public:
    explicit MoveBatch(MoveFs& disk) : disk_(disk) { disk_.begin_batch(); }
    ~MoveBatch() { disk_.end_batch(); }
    MoveBatch(const MoveBatch&) = delete;
    MoveBatch& operator=(const MoveBatch&) = delete;

private:
    MoveFs& disk_;
};

// Paths equal component by component, "." components and doubled or trailing separators
// ignored (no ".." is resolved).
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

// Whether two files hold the same bytes: lengths first, then the bytes in 1 MiB pieces.
fsx::IoResult<bool> same_contents(const std::filesystem::path& a, const std::filesystem::path& b);
fsx::IoResult<bool> same_contents(const std::filesystem::path& a, const std::filesystem::path& b,
                                  const FileCalls& calls);

// The real disk. A rename within a volume is a hard link and an unlink, else an exclusive
// rename; a volume that offers neither gets a verified copy in place, and a move to another
// volume a verified copy through a hidden ".{name}.bn-partial-{pid}-{n}" beside the target.
// The original is removed only after the new name and its folder are on the disk.
class RealFs final : public MoveFs {
public:
    RealFs() : calls_(FileCalls::system()) {}
    explicit RealFs(FileCalls calls) : calls_(std::move(calls)) {}

    bool exists(const std::filesystem::path& path) override;
    bool is_file(const std::filesystem::path& path) override;
    bool same_file(const std::filesystem::path& a, const std::filesystem::path& b) override;
    fsx::IoResult<void> rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) override;
    fsx::IoResult<void> copy_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) override;
    fsx::IoResult<void> remove_file(const std::filesystem::path& path) override;
    std::optional<std::string> stem_sibling(const std::filesystem::path& sidecar) override;
    bool stem_claimed(const std::filesystem::path& photo) override;
    bool same_content(const std::filesystem::path& a, const std::filesystem::path& b) override;
    bool listed(const std::filesystem::path& path) override;
    fsx::IoResult<PacketVersion> packet_version(const std::filesystem::path& path) override;
    bool is_dir(const std::filesystem::path& path) override;
    fsx::IoResult<std::vector<std::string>> list(const std::filesystem::path& folder) override;
    fsx::IoResult<void> make_dirs(const std::filesystem::path& folder) override;
    fsx::IoResult<void> make_dir(const std::filesystem::path& folder) override;
    fsx::IoResult<void> remove_dir(const std::filesystem::path& folder) override;
    fsx::IoResult<void> rename_dir(const std::filesystem::path& from, const std::filesystem::path& to) override;
    fsx::IoResult<void> rename_plain(const std::filesystem::path& from, const std::filesystem::path& to) override;
    // In a batch an exclusive rename goes first (the file is under one of its names at any
    // moment), folder syncs wait for the end, and each folder's photos are listed once.
    void begin_batch() override;
    void end_batch() override;
    bool batch_syncs_folders() const override { return true; }

private:
    struct Batch {
        std::set<std::filesystem::path> folders;  // to sync at the end
        // By folder: each photo's name under its folded stem (equal stems in listing order),
        // kept current with the batch's changes.
        std::map<std::filesystem::path, std::multimap<std::string, std::string>> photos;
    };
    fsx::IoResult<void> rename_now(const std::filesystem::path& from, const std::filesystem::path& to);
    std::optional<std::string> batch_sibling(const std::filesystem::path& sidecar);
    // The batch's photos of the folder by folded stem, listed on first use; none when the
    // folder can't be listed.
    std::multimap<std::string, std::string>* batch_index(const std::filesystem::path& folder);
    // Whether the batch's index shows no other photo with the photo's folded stem.
    bool batch_alone(const std::filesystem::path& photo);
    void batch_changed(const std::filesystem::path* gone, const std::filesystem::path* made);

    // Copies the bytes into a new file at `to` (exclusive), synced and its pages dropped;
    // removes what it made on failure.
    fsx::IoResult<void> copy_bytes(const std::filesystem::path& from, const std::filesystem::path& to);
    // Removes `from` once `to` is on the disk; undoes `to` when the removal fails.
    fsx::IoResult<void> finish_move(const std::filesystem::path& from, const std::filesystem::path& to);

    FileCalls calls_;
    std::optional<Batch> batch_;  // while a batch runs
};

}  // namespace zorva::engine::rename
