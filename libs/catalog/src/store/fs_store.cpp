/*
 * Keeps named files in one folder, root_. Reads pass through file_io, and a file that is not there
 * comes back as an empty optional rather than an error. Appends keep one descriptor open in held_,
 * for one name at a time, so that a run of appends to one file opens it once. A descriptor stays
 * with the file it opened, not with the name, so the calls that replace or cut a file first drop
 * the held one if it is for the same name.
 */
#include "zorva/catalog/store/fs_store.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "store/file_io.h"
#include "zorva/fsx/safe_write.h"

namespace zorva::catalog::store {
namespace fs = std::filesystem;
using file_io::Fd;

FsStore::FsStore(fs::path root) : root_(std::move(root)) {}

FsStore::~FsStore() { release(); }

// Hands the raw descriptor to a temporary Fd, which closes it and drops any error; append has
// already synced what it reported as written.
void FsStore::release() {
    if (held_) Fd(held_->fd).reset();
    held_.reset();
}

void FsStore::release_if_held(std::string_view name) {
    if (held_ && held_->name == name) release();
}

void FsStore::sync_dir(const fs::path& folder) { (void)fsx::sync_folder(folder); }

IoResult<std::optional<std::string>> FsStore::read(std::string_view name) {
    auto bytes = file_io::read_file(root_ / name);
    if (!bytes) {
        if (bytes.error().reason() == fsx::IoKind::NotFound) return std::optional<std::string>{};
        return std::unexpected(std::move(bytes.error()));
    }
    return std::optional<std::string>(std::move(*bytes));
}

IoResult<std::optional<HeldBytes>> FsStore::read_in_place(std::string_view name, std::size_t padding) {
    auto bytes = file_io::read_in_place(root_ / name, padding);
    if (!bytes) {
        if (bytes.error().reason() == fsx::IoKind::NotFound) return std::optional<HeldBytes>{};
        return std::unexpected(std::move(bytes.error()));
    }
    return std::optional<HeldBytes>(std::move(*bytes));
}

IoResult<std::optional<std::unique_ptr<InStream>>> FsStore::read_stream(std::string_view name) {
    auto stream = file_io::read_stream(root_ / name);
    if (!stream) {
        if (stream.error().reason() == fsx::IoKind::NotFound) return std::optional<std::unique_ptr<InStream>>{};
        return std::unexpected(std::move(stream.error()));
    }
    return std::optional<std::unique_ptr<InStream>>(std::move(*stream));
}

// Earlier versions staged a replacement under "{name}.tmp"; one a crash left there goes with
// the next replacement of its name (whatever it is, a link too, is removed, never followed).
void FsStore::drop_old_staging(std::string_view name) const {
    const fs::path staging = root_ / (std::string(name) + ".tmp");
    (void)::unlink(staging.c_str());
}

IoResult<void> FsStore::write_atomic(std::string_view name, std::string_view bytes) {
    release_if_held(name);
    drop_old_staging(name);
    return fsx::replace(root_ / name, bytes);
}

IoResult<std::uint64_t> FsStore::write_atomic_with(std::string_view name, const StreamWriter& writer) {
    release_if_held(name);
    drop_old_staging(name);
    return fsx::replace_with(root_ / name, writer);
}

// Succeeds only once the bytes are both written and synced. After a failure the descriptor is
// dropped, so the next append opens the file afresh.
IoResult<void> FsStore::append(std::string_view name, std::string_view bytes) {
    const fs::path path = root_ / name;
    if (!held_ || held_->name != name) {
        struct stat st {};
        // Asked before the open, whose O_CREAT would make the file and hide that it is new.
        const bool existed = ::stat(path.c_str(), &st) == 0;
        const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, file_io::NEW_FILE_MODE);
        if (fd < 0) return std::unexpected(IoError::from_errno(errno, path.native()));
        // A new file's folder entry must be durable before its records count as written.
        if (!existed) sync_dir(root_);
        // Only once the new file is open: if that open fails, the other name's descriptor stays
        // held.
        release();
        held_ = Held{std::string(name), fd};
    }
    auto r = fsx::write_all(fsx::FileCalls::system(), held_->fd, bytes, path);
    if (r) r = file_io::sync_data(held_->fd, path.native());
    if (!r) release();
    return r;
}

// A file that does not exist counts as already cut. A length past the end makes the file longer,
// filled with zero bytes, as ftruncate does.
IoResult<void> FsStore::truncate(std::string_view name, std::uint64_t length) {
    release_if_held(name);
    const fs::path path = root_ / name;
    Fd fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        if (errno == ENOENT) return {};
        return std::unexpected(IoError::from_errno(errno, path.native()));
    }
    if (::ftruncate(fd.get(), static_cast<off_t>(length)) != 0)
        return std::unexpected(IoError::from_errno(errno, path.native()));
    if (auto r = file_io::sync_data(fd.get(), path.native()); !r) return r;
    return fd.close(path.native());
}

std::string FsStore::describe() const { return root_.string(); }

// The new store shares the folder but not held_, so its appends open a descriptor of their own.
std::unique_ptr<Store> FsStore::background_writer() { return std::make_unique<FsStore>(root_); }

}  // namespace zorva::catalog::store
