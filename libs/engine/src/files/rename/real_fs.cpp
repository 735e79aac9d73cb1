#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <vector>

#include <fmt/format.h>

#include "zorva/base/unicode.h"
#include "zorva/engine/import/move.h"
#include "zorva/engine/files/rename/move_fs.h"
#include "zorva/engine/files/sidecar_naming.h"
#include "zorva/fsx/copy.h"
#include "zorva/fsx/rename.h"
#include "zorva/fsx/temp_file.h"
#include "zorva/preview/hash.h"

namespace zorva::engine::rename {

namespace fs = std::filesystem;
using fsx::IoError;
using fsx::IoKind;
using fsx::IoResult;

namespace {

std::string shown(const fs::path& path) { return base::to_valid_utf8(path.native()); }

IoResult<void> fail(IoError error) { return std::unexpected(std::move(error)); }

// The copier's failure with the two files named.
IoError copy_error(const IoError& error, const fs::path& from, const fs::path& to) {
    return IoError(error.reason(), error.code(), fmt::format("copy {} to {}: {}", shown(from), shown(to), error.message()));
}

// The folder that holds an entry's name.
fs::path folder_of(const fs::path& path) { return path.has_parent_path() ? path.parent_path() : fs::path("."); }

// Closes a descriptor of the table once.
class Held {
public:
    Held(const FileCalls& calls, int fd) : calls_(calls), fd_(fd) {}
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() {
        if (fd_ >= 0) calls_.close(fd_);
    }
    int get() const { return fd_; }
    int close() {
        const int fd = std::exchange(fd_, -1);
        return fd >= 0 && calls_.close(fd) != 0 ? errno : 0;
    }

private:
    const FileCalls& calls_;
    int fd_;
};

// Reads up to `size` bytes, short only at the end of the file.
ssize_t read_full(const FileCalls& calls, int fd, std::uint8_t* into, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const auto n = calls.read(fd, into + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

}  // namespace

namespace {

// Whether the text may name one path in another spelling: an empty, "." or doubled or
// trailing separator part.
bool loosely_spelled(std::string_view text) {
    return text.empty() || text.back() == '/' || text.find("//") != std::string_view::npos ||
           text.find("/./") != std::string_view::npos || text.starts_with("./") || text.ends_with("/.") ||
           text == ".";
}

}  // namespace

bool same_path(const fs::path& a, const fs::path& b) {
    // Most paths are spelled plainly: their texts decide without splitting them.
    if (a.native() == b.native()) return true;
    if (!loosely_spelled(a.native()) && !loosely_spelled(b.native())) return false;
    const auto parts = [](const fs::path& p) {
        std::vector<fs::path> out;
        for (auto it = p.begin(); it != p.end(); ++it) {
            if (it->empty()) continue;
            if (*it == "." && !(it == p.begin())) continue;
            out.push_back(*it);
        }
        return out;
    };
    return parts(a) == parts(b);
}

IoResult<bool> same_contents(const fs::path& a, const fs::path& b) { return same_contents(a, b, FileCalls::system()); }

IoResult<bool> same_contents(const fs::path& a, const fs::path& b, const FileCalls& calls) {
    Held left(calls, calls.open_read(a));
    if (left.get() < 0) return std::unexpected(call_error(errno, a, "open"));
    Held right(calls, calls.open_read(b));
    if (right.get() < 0) return std::unexpected(call_error(errno, b, "open"));
    struct stat sa {}, sb {};
    if (calls.stat(a, sa, true) != 0) return std::unexpected(call_error(errno, a, "stat"));
    if (calls.stat(b, sb, true) != 0) return std::unexpected(call_error(errno, b, "stat"));
    if (sa.st_size != sb.st_size) return false;
    // Pieces of at most the file's size, not zeroed first (the reads fill them): most files
    // compared are sidecars of a few KiB, and two zeroed MiB for each cost more than the reads.
    const std::size_t piece = std::clamp<std::size_t>(static_cast<std::size_t>(sa.st_size), 1, 1 << 20);
    const auto x = std::make_unique_for_overwrite<std::uint8_t[]>(piece);
    const auto y = std::make_unique_for_overwrite<std::uint8_t[]>(piece);
    while (true) {
        const auto n = read_full(calls, left.get(), x.get(), piece);
        if (n < 0) return std::unexpected(call_error(errno, a, "read"));
        const auto m = read_full(calls, right.get(), y.get(), piece);
        if (m < 0) return std::unexpected(call_error(errno, b, "read"));
        if (n != m || !std::equal(x.get(), x.get() + n, y.get())) return false;
        if (n == 0) return true;
    }
}

bool RealFs::exists(const fs::path& path) {
    struct stat st {};
    return calls_.stat(path, st, false) == 0;
}

bool RealFs::is_file(const fs::path& path) {
    struct stat st {};
    return calls_.stat(path, st, true) == 0 && S_ISREG(st.st_mode);
}

bool RealFs::same_file(const fs::path& a, const fs::path& b) {
    if (same_path(a, b)) return true;
    struct stat sa {}, sb {};
    return calls_.stat(a, sa, true) == 0 && calls_.stat(b, sb, true) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// A copy through the one copier, which keeps the original's time and mode: a moved photo is
// the same file to the user wherever it went.
IoResult<void> RealFs::copy_bytes(const fs::path& from, const fs::path& to) {
    Held target(calls_, calls_.create_new(to));
    if (target.get() < 0) return fail(call_error(errno, to, "create"));
    if (auto copied = fsx::copy_into(calls_, from, target.get()); !copied) {
        target.close();
        calls_.unlink(to);
        return fail(copy_error(copied.error(), from, to));
    }
    if (const int err = target.close(); err != 0) {
        calls_.unlink(to);
        return fail(call_error(err, to, "close"));
    }
    return {};
}

IoResult<void> RealFs::finish_move(const fs::path& from, const fs::path& to) {
    // The new name reaches the disk before the old one goes: a power cut in between leaves
    // the file under both names, never under neither.
    if (auto synced = sync_folder(calls_, folder_of(to)); !synced) {
        calls_.unlink(to);
        return fail(std::move(synced.error()));
    }
    if (calls_.unlink(from) != 0) {
        const auto error = call_error(errno, from, "remove");
        calls_.unlink(to);
        return fail(error);
    }
    (void)sync_folder(calls_, folder_of(from));  // the move is done; a late sync failure changes nothing
    return {};
}

IoResult<void> RealFs::rename_no_replace(const fs::path& from, const fs::path& to) {
    auto renamed = rename_now(from, to);
    if (renamed) batch_changed(&from, &to);
    return renamed;
}

IoResult<void> RealFs::rename_now(const fs::path& from, const fs::path& to) {
    for (const auto* p : {&from, &to})
        if (auto checked = fsx::c_path(*p); !checked) return fail(std::move(checked.error()));
    const auto taken = [&] { return fail(IoError::make(IoKind::AlreadyExists, fmt::format("{} already exists", shown(to)))); };
    // In a batch the exclusive rename answers for the target itself; a look first would only
    // double the calls of a large rename.
    if (batch_) {
        if (auto renamed = calls_.rename_no_replace(from, to); renamed) {
            return {};
        } else if (renamed.error().reason() == IoKind::AlreadyExists) {
            return taken();
        } else if (renamed.error().reason() != IoKind::Unsupported && renamed.error().reason() != IoKind::CrossesDevices) {
            return renamed;
        }
    }
    if (exists(to)) return taken();

    if (calls_.link(from, to) == 0) return finish_move(from, to);
    const int link_err = errno;
    if (link_err == EEXIST) return fail(call_error(link_err, to, "link"));

    auto renamed = calls_.rename_no_replace(from, to);
    if (renamed) {
        (void)sync_folder(calls_, folder_of(to));
        (void)sync_folder(calls_, folder_of(from));
        return {};
    }
    if (renamed.error().reason() == IoKind::Unsupported) {
        // No hard links and no exclusive rename (a card's file system): a verified copy in place.
        if (auto copied = copy_bytes(from, to); !copied) return copied;
        const auto equal = same_contents(from, to, calls_);
        if (!equal || !*equal) {
            calls_.unlink(to);
            return fail(IoError::make(
                IoKind::Other, fmt::format("the copy {} reads back different (failing drive or connection?)", shown(to))));
        }
        return finish_move(from, to);
    }
    if (renamed.error().reason() == IoKind::CrossesDevices) {
        if (auto copied = copy_no_replace(from, to); !copied) return copied;
        const auto equal = same_contents(from, to, calls_);
        if (!equal || !*equal) {
            calls_.unlink(to);
            return fail(IoError::make(
                IoKind::Other, fmt::format("the copy at {} did not match the original; the original was kept", shown(to))));
        }
        // copy_no_replace put `to` and its folder on the disk already.
        if (calls_.unlink(from) != 0) {
            const auto error = call_error(errno, from, "remove");
            calls_.unlink(to);
            return fail(error);
        }
        (void)sync_folder(calls_, folder_of(from));
        return {};
    }
    return renamed;
}

IoResult<void> RealFs::copy_no_replace(const fs::path& from, const fs::path& to) {
    const auto taken = [&] { return fail(IoError::make(IoKind::AlreadyExists, fmt::format("{} already exists", shown(to)))); };
    if (exists(to)) return taken();
    auto temp = fsx::TempFile::create(to, calls_);
    if (!temp) {
        if (temp.error().reason() == IoKind::AlreadyExists)
            return fail(IoError::make(IoKind::AlreadyExists, fmt::format("no free temporary name beside {}", shown(to))));
        return fail(std::move(temp.error()));
    }
    if (auto copied = fsx::copy_into(calls_, from, temp->fd()); !copied)
        return fail(copy_error(copied.error(), from, to));
    if (auto closed = temp->close(fsx::Sync::No); !closed) return fail(std::move(closed.error()));
    // The new name and its folder reach the disk before the caller removes the original.
    auto placed = temp->place_new(to, fsx::Sync::Yes);
    if (!placed) return fail(std::move(placed.error()));
    if (!*placed) return taken();
    batch_changed(nullptr, &to);
    return {};
}

IoResult<void> RealFs::remove_file(const fs::path& path) {
    if (calls_.unlink(path) != 0) return fail(call_error(errno, path, "remove"));
    batch_changed(&path, nullptr);
    return {};
}

std::optional<std::string> RealFs::stem_sibling(const fs::path& sidecar) {
    if (batch_) return batch_sibling(sidecar);
    return import_move::sibling_photo(sidecar, calls_);
}

bool RealFs::stem_claimed(const fs::path& photo) {
    // A sibling that could claim the stem is a photo of the same folded stem: the batch's
    // index of the folder rules most photos out without a look at the disk.
    if (batch_ && batch_alone(photo)) return false;
    return sidecar::stem_claimed_by_sibling(shown(photo));
}

bool RealFs::same_content(const fs::path& a, const fs::path& b) {
    const auto equal = same_contents(a, b, calls_);
    return equal && *equal;
}

bool RealFs::listed(const fs::path& path) {
    if (!path.has_filename()) return true;
    const auto names = calls_.list(path.parent_path());
    if (!names) return true;
    for (const auto& name : *names)
        if (name == path.filename().native()) return true;
    return false;
}

IoResult<PacketVersion> RealFs::packet_version(const fs::path& path) {
    Held file(calls_, calls_.open_read(path));
    if (file.get() < 0) return std::unexpected(call_error(errno, path));
    preview::hash::Hasher128 hasher;
    std::array<std::uint8_t, 16384> piece;
    std::uint64_t total = 0;
    while (true) {
        const auto n = calls_.read(file.get(), piece.data(), piece.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected(call_error(errno, path, "read"));
        if (n == 0) break;
        if (static_cast<std::size_t>(n) > piece.size())
            return std::unexpected(IoError::make(IoKind::Other, "invalid sidecar read length"));
        if (total > std::numeric_limits<std::uint64_t>::max() - static_cast<std::uint64_t>(n))
            return std::unexpected(IoError::make(IoKind::Other, "sidecar is too large"));
        total += static_cast<std::uint64_t>(n);
        hasher.update(std::span(piece.data(), static_cast<std::size_t>(n)));
    }
    return PacketVersion{hasher.finish(), total};
}

}  // namespace zorva::engine::rename
