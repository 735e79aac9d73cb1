/*
 * Writes files by filling a temporary one beside the target and giving it the final name once it
 * is complete, so a half-written file doesn't appear under that name. Both ways start with
 * write_temp, which writes, flushes, syncs if asked and closes. replace_with then renames over the
 * target, keeping its permission bits. write_new_unique instead reads the file back and tries one
 * name after another through place_no_replace, which leaves existing files alone.
 */
#include "zorva/catalog/safe_file/safe_file.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "store/file_io.h"
#include "zorva/fsx/rename.h"

namespace zorva::catalog::safe_file {
namespace fs = std::filesystem;
using file_io::Fd;
using fsx::IoKind;

namespace {

constexpr int TEMP_NAME_TRIES = 1000;
constexpr int UNIQUE_NAME_TRIES = 99999;
// The read-back holds at most this much, 1 MiB, in memory, however large the file is.
constexpr std::size_t READ_BACK_PIECE = std::size_t{1} << 20;

// One counter for the whole process, so two threads never try the same name.
std::uint64_t next_temp_number() {
    static std::atomic<std::uint64_t> counter{0};
    // Relaxed order is enough: callers need different numbers, which fetch_add gives them, and no
    // other data is tied to the counter.
    return counter.fetch_add(1, std::memory_order_relaxed);
}

std::unexpected<IoError> fail(IoKind kind, std::string message) {
    return std::unexpected(IoError::make(kind, std::move(message)));
}

IoResult<void> verify(const fs::path& path, std::string_view bytes) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return std::unexpected(IoError::from_errno(errno, path.native()));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return std::unexpected(IoError::from_errno(errno, path.native()));
    const std::string different = "the written file reads back different (failing drive or connection?)";
    // Checked first because the loop below stops after bytes.size() and wouldn't notice a file
    // that is too long.
    if (static_cast<std::uint64_t>(st.st_size) != bytes.size()) return fail(IoKind::Other, different);
    std::string piece(std::min(READ_BACK_PIECE, bytes.size()), '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::size_t want = std::min(piece.size(), bytes.size() - done);
        const ssize_t n = ::read(fd.get(), piece.data(), want);
        if (n < 0) {
            // A signal interrupted the read before any data came; trying again loses nothing.
            if (errno == EINTR) continue;
            return std::unexpected(IoError::from_errno(errno, path.native()));
        }
        // Reading 0 bytes means the file ended early, and without this check the loop would not
        // end. A short read is fine: just n bytes are compared and done moves on by n.
        if (n == 0 || std::memcmp(piece.data(), bytes.data() + done, static_cast<std::size_t>(n)) != 0)
            return fail(IoKind::Other, different);
        done += static_cast<std::size_t>(n);
    }
    return {};
}

}  // namespace

// Returns true when the file has the new name, false when that name is taken, so the caller can
// try another, and an error for the rest. It tries a hard link, then a rename that refuses to
// replace, then a placeholder.
IoResult<bool> place_no_replace(const fs::path& temp, const fs::path& candidate, const PlaceCalls& calls) {
    auto linked = calls.link(temp, candidate);
    // After a link the file has both names, and removing the temporary one is left to the caller.
    if (linked) return true;
    if (linked.error().reason() == IoKind::AlreadyExists) return false;

    // Any other failure of the link leads here instead of ending the attempt, since some file
    // systems have no hard links.
    auto renamed = calls.rename_no_replace(temp, candidate);
    if (renamed) return true;
    if (renamed.error().reason() == IoKind::AlreadyExists) return false;
    if (renamed.error().reason() != IoKind::Unsupported) return std::unexpected(std::move(renamed.error()));

    // Neither call exists here: claim the name with an empty file of our own, then
    // replace only that.
    auto placeholder = file_io::create_exclusive(candidate);
    if (!placeholder) {
        if (placeholder.error().reason() == IoKind::AlreadyExists) return false;
        return std::unexpected(std::move(placeholder.error()));
    }
    // Just the name is needed, so the descriptor is closed before the rename.
    placeholder->reset();
    if (::rename(temp.c_str(), candidate.c_str()) != 0) {
        // errno is read before the unlink, which may overwrite it.
        auto error = IoError::from_errno(errno, candidate.native());
        (void)::unlink(candidate.c_str());
        return std::unexpected(std::move(error));
    }
    return true;
}

void sync_dir(const fs::path& folder) { file_io::sync_dir(folder); }

// Compares device and inode, so different spellings and links to one file count as the same. If
// either path can't be examined the answer is false, even for two equal paths.
bool same_file(const fs::path& a, const fs::path& b) {
    struct stat sa {}, sb {};
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The temporary file sits in the target's folder because a rename can't cross file systems. On
// success it belongs to the caller, who must rename or remove it; on failure it is removed here.
IoResult<TempFile> write_temp(const fs::path& target, bool sync, const StreamWriter& writer) {
    if (!target.has_filename()) return fail(IoKind::InvalidInput, fmt::format("{} is not a file path", target.native()));
    const fs::path folder = file_io::folder_of(target);
    const auto pid = static_cast<long>(::getpid());
    std::optional<fs::path> path;
    Fd fd;
    for (int i = 0; i < TEMP_NAME_TRIES && !path; ++i) {
        // Process id and counter keep running writers apart. A leftover from an earlier process
        // with the same id can still be in the way, hence the exclusive creation and the next
        // number.
        fs::path candidate = folder / fmt::format(".zorva-{}-{}.tmp", pid, next_temp_number());
        auto created = file_io::create_exclusive(candidate);
        if (created) {
            fd = std::move(*created);
            path = std::move(candidate);
        } else if (created.error().reason() != IoKind::AlreadyExists) {
            // Other errors, such as a missing folder, would come back with each name, so they end
            // the search at once.
            return std::unexpected(std::move(created.error()));
        }
    }
    if (!path) return fail(IoKind::AlreadyExists, fmt::format("no free temp file name in {}", folder.native()));

    file_io::BufferedFile stream(fd.get(), path->native());
    auto written = [&]() -> IoResult<void> {
        if (auto r = writer(stream); !r) return r;
        // The flush has to come before the sync, which can't reach bytes still in the stream's
        // buffer.
        if (auto r = stream.flush(); !r) return r;
        if (sync) return file_io::sync_data(fd.get(), path->native());
        return {};
    }();
    // Closing can report a write that failed late, so its result counts as part of the writing.
    if (written) written = fd.close(path->native());
    if (!written) {
        fd.reset();
        (void)::unlink(path->c_str());
        return std::unexpected(std::move(written.error()));
    }
    return TempFile{std::move(*path), stream.count()};
}

IoResult<std::uint64_t> replace_with(const fs::path& target, bool sync, const StreamWriter& writer) {
    // What is replaced is a regular file, whose permission bits the new one keeps; a pipe,
    // device or folder at the path is left as it is.
    std::optional<mode_t> mode;
    // If nothing is found at the target, mode stays empty and the new file keeps the permissions
    // it was created with.
    if (struct stat st {}; target.has_filename() && ::stat(target.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode))
            return fail(IoKind::InvalidInput, fmt::format("{} is not a regular file", target.native()));
        mode = st.st_mode & 0777;  // never set-user-id onto new contents
    }
    auto temp = write_temp(target, sync, writer);
    if (!temp) return std::unexpected(std::move(temp.error()));
    // Done before the rename, so the new contents don't show up at the target with other
    // permissions.
    if (mode && ::chmod(temp->path.c_str(), *mode) != 0) {
        auto error = IoError::from_errno(errno, target.native());
        (void)::unlink(temp->path.c_str());
        return std::unexpected(std::move(error));
    }
    if (::rename(temp->path.c_str(), target.c_str()) != 0) {
        auto error = IoError::from_errno(errno, target.native());
        (void)::unlink(temp->path.c_str());
        return std::unexpected(std::move(error));
    }
    // The rename is a change to the folder, so the folder needs its own sync for the new entry to
    // last through a power loss.
    if (sync) sync_dir(file_io::folder_of(target));
    return temp->bytes;
}

namespace {
// The writer holds a view, so the bytes must stay alive until it has run.
StreamWriter all_of(std::string_view bytes) {
    return [bytes](OutStream& out) { return out.write(bytes); };
}
}  // namespace

IoResult<void> write_atomic(const fs::path& target, std::string_view bytes) {
    auto r = replace_with(target, true, all_of(bytes));
    if (!r) return std::unexpected(std::move(r.error()));
    return {};
}

IoResult<std::uint64_t> write_atomic_with(const fs::path& target, const StreamWriter& writer) {
    return replace_with(target, true, writer);
}

// Goes through the same temporary file and rename, but without waiting for the disk: a system
// crash soon afterwards can lose the new contents.
IoResult<void> write_atomic_nosync(const fs::path& target, std::string_view bytes) {
    auto r = replace_with(target, false, all_of(bytes));
    if (!r) return std::unexpected(std::move(r.error()));
    return {};
}

PlaceCalls PlaceCalls::system() {
    PlaceCalls calls;
    calls.link = [](const fs::path& from, const fs::path& to) -> IoResult<void> {
        if (::link(from.c_str(), to.c_str()) != 0) return std::unexpected(IoError::from_errno(errno, to.native()));
        return {};
    };
    calls.rename_no_replace = [](const fs::path& from, const fs::path& to) { return fsx::rename_no_replace(from, to); };
    return calls;
}

IoResult<fs::path> write_new_unique(const NameSource& names, std::string_view bytes) {
    return write_new_unique(names, bytes, PlaceCalls::system());
}

// The first name also decides the folder of the temporary file. Link and rename work within one
// file system, so the later names have to stay on it.
IoResult<fs::path> write_new_unique(const NameSource& names, std::string_view bytes, const PlaceCalls& calls) {
    const std::optional<fs::path> first = names();
    if (!first) return fail(IoKind::InvalidInput, "no file name to write");
    auto temp = write_temp(*first, true, all_of(bytes));
    if (!temp) return std::unexpected(std::move(temp.error()));

    // Wrapped in a lambda so that every way out passes the unlink below. After a link that removes
    // the spare name, after a rename it finds nothing, and after a failure it clears the file
    // away.
    auto result = [&]() -> IoResult<fs::path> {
        // Checked before placing, so contents that read back different don't get a final name.
        if (auto r = verify(temp->path, bytes); !r) return std::unexpected(std::move(r.error()));
        std::optional<fs::path> candidate = first;
        for (int tries = 0; candidate; ++tries) {
            auto placed = place_no_replace(temp->path, *candidate, calls);
            if (!placed) return std::unexpected(std::move(placed.error()));
            if (*placed) {
                sync_dir(file_io::folder_of(*candidate));
                return *candidate;
            }
            // The count starts at 0, so the first name and 99999 more are tried, 100000 in all,
            // unless names() runs out earlier.
            if (tries == UNIQUE_NAME_TRIES) break;
            candidate = names();
        }
        return fail(IoKind::AlreadyExists, fmt::format("{}: no free file name", first->native()));
    }();
    (void)::unlink(temp->path.c_str());
    return result;
}

}  // namespace zorva::catalog::safe_file
