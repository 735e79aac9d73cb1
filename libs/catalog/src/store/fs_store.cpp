#include "zorva/catalog/store/fs_store.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "store/file_io.h"

namespace zorva::catalog::store {
namespace fs = std::filesystem;
using file_io::Fd;

FsStore::FsStore(fs::path root) : root_(std::move(root)) {}

FsStore::~FsStore() { release(); }

void FsStore::release() {
    if (held_) Fd(held_->fd).reset();
    held_.reset();
}

void FsStore::release_if_held(std::string_view name) {
    if (held_ && held_->name == name) release();
}

void FsStore::sync_dir(const fs::path& folder) { file_io::sync_dir(folder); }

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

// A crash can leave a staging file behind; whatever is there (a symbolic link too) is
// removed rather than written through.
IoResult<int> FsStore::open_staging(const fs::path& staging) {
    struct stat st {};
    if (::lstat(staging.c_str(), &st) == 0) {
        if (::unlink(staging.c_str()) != 0) return std::unexpected(IoError::from_errno(errno, staging.native()));
    }
    auto fd = file_io::create_exclusive(staging);
    if (!fd) return std::unexpected(std::move(fd.error()));
    return fd->release();
}

IoResult<void> FsStore::write_atomic(std::string_view name, std::string_view bytes) {
    release_if_held(name);
    const fs::path target = root_ / name;
    const fs::path staging = root_ / (std::string(name) + ".tmp");
    auto opened = open_staging(staging);
    if (!opened) return std::unexpected(std::move(opened.error()));
    Fd fd(*opened);
    if (auto r = file_io::write_all(fd.get(), bytes, staging.native()); !r) return r;
    if (auto r = file_io::sync_data(fd.get(), staging.native()); !r) return r;
    if (auto r = fd.close(staging.native()); !r) return r;
    if (::rename(staging.c_str(), target.c_str()) != 0) return std::unexpected(IoError::from_errno(errno, target.native()));
    sync_dir(root_);
    return {};
}

IoResult<std::uint64_t> FsStore::write_atomic_with(std::string_view name, const StreamWriter& writer) {
    release_if_held(name);
    const fs::path target = root_ / name;
    const fs::path staging = root_ / (std::string(name) + ".tmp");
    auto opened = open_staging(staging);
    if (!opened) return std::unexpected(std::move(opened.error()));
    Fd fd(*opened);
    auto result = [&]() -> IoResult<std::uint64_t> {
        file_io::BufferedFile counter(fd.get(), staging.native());
        if (auto r = writer(counter); !r) return std::unexpected(std::move(r.error()));
        if (auto r = counter.flush(); !r) return std::unexpected(std::move(r.error()));
        if (auto r = file_io::sync_data(fd.get(), staging.native()); !r) return std::unexpected(std::move(r.error()));
        if (auto r = fd.close(staging.native()); !r) return std::unexpected(std::move(r.error()));
        if (::rename(staging.c_str(), target.c_str()) != 0)
            return std::unexpected(IoError::from_errno(errno, target.native()));
        return counter.count();
    }();
    if (!result) {
        fd.reset();
        (void)::unlink(staging.c_str());
        return result;
    }
    sync_dir(root_);
    return result;
}

IoResult<void> FsStore::append(std::string_view name, std::string_view bytes) {
    const fs::path path = root_ / name;
    if (!held_ || held_->name != name) {
        struct stat st {};
        const bool existed = ::stat(path.c_str(), &st) == 0;
        const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, file_io::NEW_FILE_MODE);
        if (fd < 0) return std::unexpected(IoError::from_errno(errno, path.native()));
        // A new file's folder entry must be durable before its records count as written.
        if (!existed) sync_dir(root_);
        release();
        held_ = Held{std::string(name), fd};
    }
    auto r = file_io::write_all(held_->fd, bytes, path.native());
    if (r) r = file_io::sync_data(held_->fd, path.native());
    if (!r) release();
    return r;
}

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

std::unique_ptr<Store> FsStore::background_writer() { return std::make_unique<FsStore>(root_); }

}  // namespace zorva::catalog::store
