/*
 * Keeps numbered archives of imported Lightroom catalogs in one folder, without duplicates among
 * the latest ones and within limits on count and total size. store() writes a temporary file,
 * compares it with the newest archives, and either drops it in favour of an equal one or publishes
 * it under the next number. Old archives are first renamed aside and deleted only after the new
 * one is in place, so a failure before that can rename them back. File operations that decide or
 * change something mostly go through StoreCalls, and entries are looked at with lstat so that
 * links are not followed.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <limits>

#include <fmt/format.h>

#include "zorva/base/error.h"
#include "zorva/base/unicode.h"
#include "zorva/engine/migrate/lightroom_archive.h"
#include "zorva/engine/migrate/lightroom_catalog.h"
#include "zorva/fsx/rename.h"

namespace zorva::engine::lightroom_archive {

namespace fs = std::filesystem;
using base::ErrorCause;
using base::ErrorKind;
using fsx::IoKind;

namespace {

constexpr std::string_view MANAGED_PREFIX = "lightroom-import-";
constexpr std::string_view MANAGED_SUFFIX = ".bna";
constexpr std::size_t TEMP_NAMES = 1024;
constexpr std::size_t DESTINATION_TRIES = 1024;
constexpr std::size_t COMPARED_ARCHIVES = 8;
constexpr std::size_t COMPARE_READ = 16'384;
constexpr std::uint64_t U64_MAX = std::numeric_limits<std::uint64_t>::max();

// True only for a plain "not found". Any other lstat failure leaves open whether something is
// there, so callers treat it as an error and not as a free name.
bool absent(const IoResult<EntryFacts>& facts) { return !facts && facts.error().reason() == IoKind::NotFound; }

// Ascending, so the oldest number is first and the newest last; pruning and comparing both rely on
// it. Equal numbers, such as 7 and 007, keep the order they came in.
void sort_by_index(std::vector<Managed>& list) { std::ranges::stable_sort(list, {}, &Managed::index); }

// Reads up to `size` bytes, retrying interrupted reads.
IoResult<std::size_t> read_some(int fd, char* out, std::size_t size, const fs::path& path) {
    while (true) {
        const ssize_t n = ::read(fd, out, size);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) return std::unexpected(IoError::from_errno(errno, path.string()));
    }
}

// Owns one descriptor and closes it. It can be neither copied nor moved, as a second owner would
// close the same number twice.
class ReadFd {
public:
    explicit ReadFd(int fd) : fd_(fd) {}
    ~ReadFd() {
        if (fd_ >= 0) ::close(fd_);
    }
    ReadFd(const ReadFd&) = delete;
    ReadFd& operator=(const ReadFd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

IoResult<ReadFd> open_read(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(IoError::from_errno(errno, path.string()));
    // Built in place inside the result because ReadFd cannot be moved into it.
    return IoResult<ReadFd>(std::in_place, fd);
}

// Same type, same size, and the same bytes read for read.
std::expected<bool, ErrorCause> identical(const fs::path& temporary, const Managed& candidate, const StoreCalls& calls) {
    // Types and sizes are compared first, which settles most unequal pairs without opening a file
    // and keeps links from being followed.
    const auto ours = calls.lstat(temporary);
    if (!ours) return std::unexpected(ErrorCause::of(ours.error()));
    const auto theirs = calls.lstat(candidate.path);
    if (!theirs) return std::unexpected(ErrorCause::of(theirs.error()));
    if (ours->type != EntryFacts::Type::File || theirs->type != EntryFacts::Type::File || ours->size > ARCHIVE_LIMIT ||
        ours->size != theirs->size)
        return false;
    auto a = open_read(temporary);
    if (!a) return std::unexpected(ErrorCause::of(a.error()));
    auto b = open_read(candidate.path);
    if (!b) return std::unexpected(ErrorCause::of(b.error()));
    std::vector<char> left(COMPARE_READ), right(COMPARE_READ);
    while (true) {
        const auto n = read_some(a->get(), left.data(), left.size(), temporary);
        if (!n) return std::unexpected(ErrorCause::of(n.error()));
        const auto m = read_some(b->get(), right.data(), right.size(), candidate.path);
        if (!m) return std::unexpected(ErrorCause::of(m.error()));
        // Both the length and the bytes of each pair of reads must agree. The buffers are used
        // only up to *n, as what lies beyond is left from an earlier read.
        if (*n != *m || !std::equal(left.begin(), left.begin() + static_cast<std::ptrdiff_t>(*n), right.begin()))
            return false;
        // Both reads came back empty, so both files ended together. An empty pair of files also
        // ends here, on the first round.
        if (*n == 0) return true;
    }
}

// The folder itself, made when missing; a link to one is refused.
std::expected<void, ErrorCause> real_directory(const fs::path& dir, const StoreCalls& calls) {
    const auto refused = [&] { return std::unexpected(ErrorCause{ErrorKind::Invalid, "archive directory is not a real directory: " + dir.string()}); };
    auto facts = calls.lstat(dir);
    if (absent(facts)) {
        std::error_code ec;
        fs::create_directories(dir, ec);
        if (ec) return std::unexpected(ErrorCause::of_errno(ec.value(), ec.message()));
        // Looked up again after creating, so the type check below judges what now stands at the
        // path.
        facts = calls.lstat(dir);
    }
    if (!facts) return std::unexpected(ErrorCause::of(facts.error()));
    if (facts->type != EntryFacts::Type::Folder) return refused();
    return {};
}

// Lists the regular files whose names carry a managed number, sorted by it. Folders and links with
// such names are left out, which is why next_destination still has to check that a name is free.
std::expected<std::vector<Managed>, ErrorCause> list_managed(const fs::path& dir, const StoreCalls& calls) {
    std::vector<Managed> managed;
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) return std::unexpected(ErrorCause::of_errno(ec.value(), ec.message()));
    std::size_t entries = 0;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return std::unexpected(ErrorCause::of_errno(ec.value(), ec.message()));
        // Every entry counts, managed or not, so the limit bounds the work done in a folder full
        // of other files.
        if (++entries > ENTRY_LIMIT) return std::unexpected(ErrorCause{ErrorKind::Unsupported, fmt::format("too many entries in archive directory (limit {})", ENTRY_LIMIT)});
        const std::string name = it->path().filename().native();
        if (!base::is_valid_utf8(name)) continue;
        const auto index = managed_index(name);
        if (!index) continue;
        const auto facts = calls.lstat(it->path());
        if (!facts) return std::unexpected(ErrorCause::of(facts.error()));
        if (facts->type == EntryFacts::Type::File) managed.push_back({it->path(), *index, facts->size});
    }
    // A failed increment turns the iterator into the end iterator, so the loop stops before its
    // own check sees the error. Without this test a partial list would pass for a full one.
    if (ec) return std::unexpected(ErrorCause::of_errno(ec.value(), ec.message()));
    sort_by_index(managed);
    return managed;
}

// Finds a free temporary name in the archive folder itself. With process id 41 it tries
// .lightroom-import-41-0.tmp, then -1, and so on; a file left from an earlier run is stepped over.
// The leading dot keeps these names from matching the managed prefix.
std::expected<fs::path, ErrorCause> temporary_name(const fs::path& dir, const StoreCalls& calls) {
    const int pid = calls.process_id();
    for (std::size_t n = 0; n < TEMP_NAMES; ++n) {
        fs::path candidate = dir / fmt::format(".lightroom-import-{}-{}.tmp", pid, n);
        const auto facts = calls.lstat(candidate);
        if (absent(facts)) return candidate;
        if (!facts) return std::unexpected(ErrorCause::of(facts.error()));
    }
    return std::unexpected(ErrorCause{ErrorKind::Io, "no safe temporary archive name available"});
}

// Uses lstat, not stat, so a link is reported as a link and not as its target. An entry that is
// neither file, folder nor link keeps the default type.
IoResult<EntryFacts> system_lstat(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return std::unexpected(IoError::from_errno(errno, path.string()));
    EntryFacts facts;
    facts.size = static_cast<std::uint64_t>(st.st_size);
    if (S_ISREG(st.st_mode)) facts.type = EntryFacts::Type::File;
    else if (S_ISDIR(st.st_mode)) facts.type = EntryFacts::Type::Folder;
    else if (S_ISLNK(st.st_mode)) facts.type = EntryFacts::Type::Link;
    return facts;
}

}  // namespace

// The real system behind each call. The functions in this namespace take a StoreCalls argument, so
// a caller can put others in their place.
StoreCalls StoreCalls::system() {
    StoreCalls calls;
    calls.lstat = system_lstat;
    // POSIX rename silently replaces an existing file, so quarantine() makes sure that its target
    // name is free first.
    calls.rename = [](const fs::path& from, const fs::path& to) -> IoResult<void> {
        if (::rename(from.c_str(), to.c_str()) != 0) return std::unexpected(IoError::from_errno(errno, from.string()));
        return {};
    };
    calls.unlink = [](const fs::path& path) -> IoResult<void> {
        if (::unlink(path.c_str()) != 0) return std::unexpected(IoError::from_errno(errno, path.string()));
        return {};
    };
    calls.write = [](const fs::path& target, const catalog::store::StreamWriter& writer) {
        return fsx::replace_with(target, writer);
    };
    calls.place = fsx::FileCalls::system();
    calls.process_id = [] { return static_cast<int>(::getpid()); };
    return calls;
}

// Reads the number out of a managed name, or gives nothing. lightroom-import-12.bna gives 12;
// lightroom-import-.bna is refused by the length test because it has no digits, and a number
// beyond 64 bits is refused by from_chars.
std::optional<std::uint64_t> managed_index(std::string_view name) {
    if (name.size() <= MANAGED_PREFIX.size() + MANAGED_SUFFIX.size() || !name.starts_with(MANAGED_PREFIX) ||
        !name.ends_with(MANAGED_SUFFIX))
        return std::nullopt;
    const std::string_view digits = name.substr(MANAGED_PREFIX.size(), name.size() - MANAGED_PREFIX.size() - MANAGED_SUFFIX.size());
    // from_chars would also stop quietly at the first other character; this test and the one on
    // `end` make sure that the whole middle part is the number.
    if (!std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    std::uint64_t index = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return index;
}

// Removes a regular file only; a link or folder found at the path is refused. A missing path comes
// back as the lstat error.
IoResult<void> remove_managed_file(const fs::path& path, const StoreCalls& calls) {
    const auto facts = calls.lstat(path);
    if (!facts) return std::unexpected(facts.error());
    if (facts->type != EntryFacts::Type::File)
        return std::unexpected(IoError::make(IoKind::InvalidInput, "refusing to remove non-regular archive path"));
    return calls.unlink(path);
}

// Moves the finished file to its final name without replacing anything there. A name already taken
// arrives as a false result and is turned into EEXIST, so that store() can tell it from other
// failures by the reason.
IoResult<void> publish_new(const fs::path& temporary, const fs::path& destination, const StoreCalls& calls) {
    const auto failed = [](const IoError& e) {
        return std::unexpected(IoError(e.reason(), e.code(), "cannot atomically publish archive: " + e.message()));
    };
    const auto placed = fsx::place_no_replace(calls.place, temporary, destination);
    if (!placed) return failed(placed.error());
    if (!*placed) return failed(IoError::from_errno(EEXIST, destination.string()));
    return {};
}

// Takes the first free name at or above `from`: with 5 and 6 occupied, 5 gives 7. Anything at the
// path blocks it, even a folder or a link.
std::expected<fs::path, ErrorCause> next_destination(const fs::path& dir, std::uint64_t from, const StoreCalls& calls) {
    std::uint64_t index = from;
    for (std::size_t tried = 0; tried < DESTINATION_TRIES; ++tried) {
        fs::path candidate = dir / fmt::format("{}{}{}", MANAGED_PREFIX, index, MANAGED_SUFFIX);
        const auto facts = calls.lstat(candidate);
        if (absent(facts)) return candidate;
        if (!facts) return std::unexpected(ErrorCause::of(facts.error()));
        // Checked before the increment, which would wrap to 0.
        if (index == U64_MAX) return std::unexpected(ErrorCause{ErrorKind::Unsupported, "managed archive index is exhausted"});
        ++index;
    }
    return std::unexpected(ErrorCause{ErrorKind::Io, "no safe managed archive name available"});
}

// Picks the archives to remove, lowest number first, until both the count and the byte total fit.
// The protected path is skipped but still counts towards both limits. With one archive too many
// and the bytes within bounds, exactly the lowest unprotected one is picked.
std::expected<std::vector<Managed>, ErrorCause> retirement_set_protected(std::vector<Managed> archives,
                                                                          const std::optional<fs::path>& protect) {
    sort_by_index(archives);
    std::uint64_t total = 0;
    for (const Managed& m : archives) {
        if (m.size > U64_MAX - total) return std::unexpected(ErrorCause{ErrorKind::Internal, "archive size overflow"});
        total += m.size;
    }
    std::size_t remaining = archives.size();
    const auto fits = [&] { return remaining <= KEPT_ARCHIVES && total <= KEPT_BYTES; };
    std::vector<Managed> retire;
    if (fits()) return retire;
    for (const Managed& m : archives) {
        // Both paths are normalised by text alone, so "a/./b" equals "a/b"; links are not
        // resolved.
        if (protect && m.path.lexically_normal() == protect->lexically_normal()) continue;
        retire.push_back(m);
        --remaining;
        total = total > m.size ? total - m.size : 0;
        if (fits()) return retire;
    }
    // Reached only when everything but protected archives has been picked and the limits are still
    // not met. With nothing protected the count and total reach zero, which fits.
    return std::unexpected(ErrorCause{ErrorKind::Internal, "cannot satisfy archive retention limit"});
}

// Undoes the renames in reverse order. It is a best effort: failures are ignored, since the caller
// is already returning the error that led here.
void rollback_quarantine(const std::vector<Quarantined>& moved, const StoreCalls& calls) {
    for (auto it = moved.rbegin(); it != moved.rend(); ++it) (void)calls.rename(it->temporary, it->original);
}

// Renames the archives aside instead of deleting them, so the step can be undone until the new
// archive is published. The new names are in the same folder, which keeps each rename within it,
// and do not match the managed prefix, so a listing no longer counts them. A failure partway puts
// back those already moved.
std::expected<std::vector<Quarantined>, ErrorCause> quarantine(const std::vector<Managed>& retire, const StoreCalls& calls) {
    std::vector<Quarantined> moved;
    const auto undo = [&](ErrorCause cause) {
        rollback_quarantine(moved, calls);
        return std::unexpected(std::move(cause));
    };
    const int pid = calls.process_id();
    for (std::size_t n = 0; n < retire.size(); ++n) {
        const fs::path& original = retire[n].path;
        fs::path temporary = original.parent_path() / fmt::format(".lightroom-retire-{}-{}.tmp", pid, n);
        const auto there = calls.lstat(temporary);
        if (there) return undo(ErrorCause{ErrorKind::Io, "retention temporary path already exists: " + temporary.string()});
        if (!absent(there)) return undo(ErrorCause::of(there.error()));
        // The listing may be out of date by now, so the type is checked again right before the
        // rename.
        const auto facts = calls.lstat(original);
        if (!facts) return undo(ErrorCause::of(facts.error()));
        if (facts->type != EntryFacts::Type::File) return undo(ErrorCause{ErrorKind::Io, "managed archive changed into non-file: " + original.string()});
        if (auto renamed = calls.rename(original, temporary); !renamed) return undo(ErrorCause::of(renamed.error()));
        moved.push_back({original, std::move(temporary)});
    }
    return moved;
}

// Applies the limits when no new archive is added. `protect` is the archive about to be returned,
// which must still be there afterwards.
std::expected<void, ErrorCause> prune_existing(const fs::path& dir, const std::vector<Managed>& archives,
                                                const fs::path& protect, const StoreCalls& calls) {
    auto retire = retirement_set_protected(archives, protect);
    if (!retire) return std::unexpected(std::move(retire.error()));
    auto moved = quarantine(*retire, calls);
    if (!moved) return std::unexpected(std::move(moved.error()));
    for (const Quarantined& q : *moved)
        if (auto removed = remove_managed_file(q.temporary, calls); !removed)
            return std::unexpected(ErrorCause{removed.error().kind(), "could not retire " + q.original.string() + " from " +
                                                                     dir.string() + ": " + removed.error().message()});
    return {};
}

std::expected<fs::path, ErrorCause> store(const fs::path& dir, const lightroom_catalog::CatalogImport& import,
                                           const StoreCalls& calls) {
    if (auto real = real_directory(dir, calls); !real) return std::unexpected(std::move(real.error()));
    auto listed = list_managed(dir, calls);
    if (!listed) return std::unexpected(std::move(listed.error()));
    const std::vector<Managed>& managed = *listed;
    auto chosen = temporary_name(dir, calls);
    if (!chosen) return std::unexpected(std::move(chosen.error()));
    const fs::path temporary = std::move(*chosen);

    // TOO_LARGE is recognised by its exact text and becomes its own kind, which store_best_effort
    // depends on. The message therefore has to arrive here unchanged from write_archive.
    if (auto written = calls.write(temporary, [&](catalog::store::OutStream& out) { return write_archive(out, import); });
        !written)
        return std::unexpected(ErrorCause{written.error().message() == TOO_LARGE ? ErrorKind::TooLarge : written.error().kind(),
                                          "could not write Lightroom archive: " + written.error().message()});
    // For failures while the temporary file exists and nothing is published. A failed cleanup is
    // ignored so that the first cause is the one returned.
    const auto fail = [&](ErrorCause cause) {
        (void)remove_managed_file(temporary, calls);
        return std::unexpected(std::move(cause));
    };

    // Compares from the newest backwards. With 10 archives, positions 9 down to 2 are compared and
    // the two oldest are not, which bounds the reading.
    const std::size_t compared = std::min(managed.size(), COMPARED_ARCHIVES);
    for (std::size_t k = 0; k < compared; ++k) {
        const Managed& candidate = managed[managed.size() - 1 - k];
        const auto same = identical(temporary, candidate, calls);
        if (!same) return fail(same.error());
        if (!*same) continue;
        // An equal archive is already stored, so the new copy is dropped and the existing path is
        // the result. It may be an old one, hence its protection while pruning.
        if (auto removed = remove_managed_file(temporary, calls); !removed)
            return std::unexpected(ErrorCause::of(removed.error()));
        if (auto pruned = prune_existing(dir, managed, candidate.path, calls); !pruned)
            return std::unexpected(std::move(pruned.error()));
        return candidate.path;
    }

    if (!managed.empty() && managed.back().index == U64_MAX) return fail(ErrorCause{ErrorKind::Unsupported, "managed Lightroom archive index is exhausted"});
    // One above the highest number in use, without filling gaps: archives 0 and 3 give 4. The new
    // archive thus sorts as the newest.
    const std::uint64_t index = managed.empty() ? 0 : managed.back().index + 1;
    auto destination = next_destination(dir, index, calls);
    if (!destination) return fail(std::move(destination.error()));
    const auto facts = calls.lstat(temporary);
    if (!facts) return fail(ErrorCause::of(facts.error()));
    // The limits are worked out as if the new archive were already there, so room is made for it.
    // It sorts last and older ones are picked first.
    std::vector<Managed> after = managed;
    after.push_back({*destination, index, facts->size});
    auto retire = retirement_set_protected(std::move(after), std::nullopt);
    if (!retire) return fail(std::move(retire.error()));
    auto moved = quarantine(*retire, calls);
    if (!moved) return fail(std::move(moved.error()));
    // Another process may take the name between the check and the placing: the next free one.
    for (std::size_t tries = 1;; ++tries) {
        auto published = publish_new(temporary, *destination, calls);
        if (published) break;
        const bool taken = published.error().reason() == IoKind::AlreadyExists;
        // The destination's name was made by next_destination, so managed_index can always read it
        // back. The search goes on one above the name just lost, and the number of tries keeps a
        // busy folder from holding the loop forever.
        if (taken && tries < DESTINATION_TRIES && managed_index(destination->filename().native()) < U64_MAX)
            if (auto next = next_destination(dir, *managed_index(destination->filename().native()) + 1, calls)) {
                *destination = std::move(*next);
                continue;
            }
        // Nothing was published, so the old archives get their names back before the temporary
        // file is removed.
        rollback_quarantine(*moved, calls);
        return fail(ErrorCause::of(published.error()));
    }
    // A rename placed the file itself; only a link leaves the temporary name behind.
    if (auto left = calls.lstat(temporary); !absent(left))
        if (auto removed = remove_managed_file(temporary, calls); !removed)
            return std::unexpected(
                ErrorCause{removed.error().kind(), "archive published but temporary cleanup failed: " + removed.error().message()});
    // The new archive is in place, so the old ones can go. From here on a failure is reported but
    // nothing is rolled back.
    for (const Quarantined& q : *moved)
        if (auto removed = remove_managed_file(q.temporary, calls); !removed)
            return std::unexpected(ErrorCause{removed.error().kind(), "archive published but could not retire " +
                                                                     q.original.string() + ": " + removed.error().message()});
    return *destination;
}

// Treats an archive that is too large as a normal outcome: success with no path. Every other
// failure is still returned as an error.
std::expected<std::optional<fs::path>, ErrorCause> store_best_effort(const fs::path& dir,
                                                                      const lightroom_catalog::CatalogImport& import,
                                                                      const StoreCalls& calls) {
    auto stored = store(dir, import, calls);
    if (stored) return std::optional<fs::path>(std::move(*stored));
    if (stored.error().kind == ErrorKind::TooLarge) return std::optional<fs::path>();
    return std::unexpected(std::move(stored.error()));
}

}  // namespace zorva::engine::lightroom_archive
