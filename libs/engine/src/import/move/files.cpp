// The file helpers of the import's moves: comparing, hashing, sidecars that travel with a
// photo, whether a name is free.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <span>

#include "parts.h"
#include "zorva/base/unicode.h"
#include "zorva/catalog/query/text.h"
#include "zorva/engine/import/import.h"
#include "zorva/engine/import/move.h"
#include "zorva/engine/files/sidecar_naming.h"
#include "zorva/preview/hash.h"

namespace zorva::engine::import_move {

namespace fs = std::filesystem;

namespace detail {

std::string shown(const fs::path& path) { return base::to_valid_utf8(path.native()); }

fsx::IoError os_error(int err) { return fsx::IoError::from_errno(err); }

std::unique_ptr<std::uint8_t[]> chunk() { return std::make_unique_for_overwrite<std::uint8_t[]>(CHUNK); }

// A bare name such as "a.jpg" has an empty parent path, which can't be opened for a sync; "."
// stands for the same folder.
fs::path folder_of(const fs::path& path) { return path.has_parent_path() ? path.parent_path() : fs::path("."); }

Held::~Held() {
    if (fd_ >= 0) calls_.close(fd_);
}

// The descriptor is given up before the close, even if that fails, so the destructor can't close a
// number the system may have handed out again. A second call, or one on a failed open, returns 0.
int Held::close() {
    const int fd = std::exchange(fd_, -1);
    return fd >= 0 && calls_.close(fd) != 0 ? errno : 0;
}

fsx::IoResult<std::vector<fs::path>> make_folders(const fs::path& folder, const FileCalls& calls) {
    std::vector<fs::path> missing;
    // Climbs until something exists, noting the missing folders innermost first. With only /a
    // there, /a/b/c notes /a/b/c and /a/b, and the second loop makes them in reverse. A relative
    // path ends at its empty parent.
    for (fs::path at = folder; !at.empty(); at = at.parent_path()) {
        struct stat st {};
        if (calls.stat(at, st, true) == 0) {
            if (!S_ISDIR(st.st_mode)) return std::unexpected(os_error(ENOTDIR));
            break;
        }
        // Only ENOENT means missing; with another error, such as EACCES, it is unknown what is
        // there, so nothing is made.
        if (errno != ENOENT) return std::unexpected(os_error(errno));
        missing.push_back(at);
        // The root is its own parent, so without this the climb wouldn't end.
        if (at == at.parent_path()) break;
    }
    std::vector<fs::path> made;
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (calls.make_folder(*it) == 0) {
            made.push_back(*it);
            continue;
        }
        // Saved before the stat below can change it. A trailing separator also leads here: "/a/b/"
        // and its parent "/a/b" are the same folder, so the second mkdir finds it there.
        const int err = errno;
        struct stat st {};
        // Another worker made it meanwhile.
        if (err == EEXIST && calls.stat(*it, st, true) == 0 && S_ISDIR(st.st_mode)) continue;
        return std::unexpected(os_error(err));
    }
    return made;
}

// With /a/b and /a/b/c made for `folder` /a/b/c, this syncs /a/b/c, then /a/b, then /a. The first
// failure ends it, and the callers then take back what they placed.
fsx::IoResult<void> sync_new_entries(const fs::path& folder, const std::vector<fs::path>& made, const FileCalls& calls) {
    if (auto synced = sync_folder(calls, folder); !synced) return synced;
    for (auto it = made.rbegin(); it != made.rend(); ++it)
        if (auto synced = sync_folder(calls, folder_of(*it)); !synced) return synced;
    return {};
}

NameCandidates::NameCandidates(std::string name) : name_(std::move(name)) {
    // Only the last dot splits: "a.b.jpg" gives "a.b" and ".jpg". A name whose only dot leads it,
    // such as ".photo", is all stem, so its number goes at the end.
    const auto dot = name_.rfind('.');
    if (dot != std::string::npos && dot != 0) {
        stem_ = name_.substr(0, dot);
        ext_ = name_.substr(dot);
    } else {
        stem_ = name_;
    }
}

bool NameCandidates::next(std::string& into) {
    // The plain name is candidate 0, so there are MOST_SUFFIX + 1 in all. `into` keeps its last
    // value once they run out.
    if (n_ > MOST_SUFFIX) return false;
    into = n_ == 0 ? name_ : stem_ + "-" + std::to_string(n_) + ext_;
    ++n_;
    return true;
}

}  // namespace detail

using detail::Held;

// A single read may return less than asked, so this goes on until the buffer is full or the file
// ends. A result shorter than `into` therefore means the end of the file, which same_bytes relies
// on.
fsx::IoResult<std::size_t> fill(int fd, std::span<std::uint8_t> into, const FileCalls& calls) {
    std::size_t done = 0;
    while (done < into.size()) {
        const auto n = calls.read(fd, into.data() + done, into.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected(detail::os_error(errno));
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

// False means that both files could be read and differ; a file that can't be opened or read is an
// error instead. Links are followed, so contents are compared and not the links.
fsx::IoResult<bool> same_bytes(const fs::path& a, const fs::path& b, const FileCalls& calls) {
    struct stat sa {}, sb {};
    if (calls.stat(a, sa, true) != 0) return std::unexpected(call_error(errno, a));
    if (calls.stat(b, sb, true) != 0) return std::unexpected(call_error(errno, b));
    if (sa.st_size != sb.st_size) return false;
    Held left(calls, calls.open_read(a));
    if (left.get() < 0) return std::unexpected(call_error(errno, a));
    Held right(calls, calls.open_read(b));
    if (right.get() < 0) return std::unexpected(call_error(errno, b));
    const auto x = detail::chunk(), y = detail::chunk();
    while (true) {
        const auto n = fill(left.get(), {x.get(), CHUNK}, calls);
        if (!n) return std::unexpected(call_error(n.error().code(), a));
        const auto m = fill(right.get(), {y.get(), CHUNK}, calls);
        if (!m) return std::unexpected(call_error(m.error().code(), b));
        // Both fills ask for the same length, so unequal counts mean that one file ended first,
        // even if it changed size after the stat. Two files of CHUNK + 5 bytes take three rounds:
        // CHUNK, 5, then 0, which ends it as equal.
        if (*n != *m || !std::equal(x.get(), x.get() + *n, y.get())) return false;
        if (*n == 0) return true;
    }
}

fsx::IoResult<base::Hash128> hash_file(const fs::path& path) { return hash_file(path, FileCalls::system()); }

fsx::IoResult<base::Hash128> hash_file(const fs::path& path, const FileCalls& calls) {
    Held file(calls, calls.open_read(path));
    if (file.get() < 0) return std::unexpected(call_error(errno, path));
    return hash_open(file.get(), path, calls);
}

// Reads from the descriptor's current position and leaves closing it to the caller; `path` serves
// the error text only. An empty file gives the hash of no bytes.
fsx::IoResult<base::Hash128> hash_open(int fd, const fs::path& path, const FileCalls& calls) {
    preview::hash::Hasher128 hasher;
    const auto piece = detail::chunk();
    while (true) {
        const auto n = fill(fd, {piece.get(), CHUNK}, calls);
        if (!n) return std::unexpected(call_error(n.error().code(), path));
        if (*n == 0) break;
        hasher.update(std::span(piece.get(), *n));
    }
    return hasher.finish();
}

std::optional<std::string> sibling_photo(const fs::path& sidecar) { return sibling_photo(sidecar, FileCalls::system()); }

// Looks in the sidecar's folder for a supported photo with the same stem, ignoring spelling
// differences that fold_text removes, and returns the first in listing order. "IMG_1.xmp" has the
// stem "IMG_1"; "IMG_1.jpg.xmp" has "IMG_1.jpg", so this question suits sidecars named by stem.
std::optional<std::string> sibling_photo(const fs::path& sidecar, const FileCalls& calls) {
    if (!sidecar.has_parent_path() || sidecar.stem().empty()) return std::nullopt;
    const auto names = calls.list(sidecar.parent_path());
    if (!names) return std::nullopt;
    const auto stem = catalog::query::fold_text(base::to_valid_utf8(sidecar.stem().native()));
    for (const auto& name : *names) {
        const fs::path entry(name);
        if (!import::is_supported(entry)) continue;
        if (catalog::query::fold_text(base::to_valid_utf8(entry.stem().native())) == stem)
            return base::to_valid_utf8(name);
    }
    return std::nullopt;
}

// Finds both namings of a sidecar: for IMG_1.jpg, "IMG_1.jpg.xmp" by the full name (false in the
// result) and "IMG_1.xmp" by the stem (true). The flag goes along because sidecar_beside needs it
// to keep the same naming at the new place.
std::vector<std::pair<fs::path, bool>> sidecars_of(const fs::path& source, const FileCalls& calls) {
    if (!source.has_parent_path() || !source.has_filename()) return {};
    const std::string name = base::to_valid_utf8(source.filename().native());
    const std::string stem = base::to_valid_utf8(source.stem().native());
    const std::string folded_name = catalog::query::fold_text(name);
    const std::string folded_stem = catalog::query::fold_text(stem);
    const auto listed = calls.list(source.parent_path());
    if (!listed) return {};

    struct Found {
        fs::path path;
        bool by_stem;
        bool exact;
    };
    std::vector<Found> found;
    for (const auto& entry : *listed) {
        // The extension is matched by hand on the last four bytes, in either case, so that names
        // of other files cost no stat.
        if (entry.size() < 4 || entry[entry.size() - 4] != '.') continue;
        const std::string_view ending = std::string_view(entry).substr(entry.size() - 3);
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(ending[0]) != 'x' || lower(ending[1]) != 'm' || lower(ending[2]) != 'p') continue;
        const fs::path path = source.parent_path() / entry;
        struct stat st {};
        if (calls.stat(path, st, true) != 0 || !S_ISREG(st.st_mode)) continue;
        const std::string base = base::to_valid_utf8(std::string_view(entry).substr(0, entry.size() - 4));
        const std::string folded = catalog::query::fold_text(base);
        // The full name is tested first: for a photo without an extension, name and stem are the
        // same, and its sidecar then counts as named in full.
        if (folded == folded_name)
            found.push_back({path, false, base == name});
        else if (folded == folded_stem)
            found.push_back({path, true, base == stem});
    }
    // An exactly spelled sidecar shuts out those that match only after folding, separately for
    // each naming. Beside IMG_1.jpg, "IMG_1.xmp" drops "img_1.xmp"; if no exact one exists, the
    // folded matches are all kept.
    const auto exact_of = [&](bool by_stem) {
        return std::any_of(found.begin(), found.end(), [&](const Found& f) { return f.by_stem == by_stem && f.exact; });
    };
    const bool exact_full = exact_of(false), exact_stem = exact_of(true);
    // The question to the sibling files is asked only if a stem sidecar was found. If a sibling
    // claims the stem, those sidecars stay behind, while the ones with the full name still travel.
    const bool stem_taken = std::any_of(found.begin(), found.end(), [](const Found& f) { return f.by_stem; }) &&
                            sidecar::stem_claimed_by_sibling(source.native());
    std::vector<std::pair<fs::path, bool>> out;
    for (const auto& f : found) {
        if (!f.exact && (f.by_stem ? exact_stem : exact_full)) continue;
        if (f.by_stem && stem_taken) continue;
        out.emplace_back(f.path, f.by_stem);
    }
    // Sorted, so the order doesn't depend on how the folder happens to be listed.
    std::sort(out.begin(), out.end());
    return out;
}

// A sidecar already there is accepted if it holds the same bytes as one in `own`. A comparison
// that fails counts as different, so the name is given up rather than shared with an unknown
// sidecar.
bool sidecar_names_free(const fs::path& candidate, std::span<const fs::path> own, const FileCalls& calls) {
    for (const fs::path& name : sidecar::sidecar_names(candidate)) {
        struct stat st {};
        if (calls.stat(name, st, false) != 0) continue;
        const bool ours = std::any_of(own.begin(), own.end(), [&](const fs::path& sidecar) {
            const auto equal = same_bytes(sidecar, name, calls);
            return equal && *equal;
        });
        if (!ours) return false;
    }
    return true;
}

// Compares whole components, so "/a/bc" isn't inside "/a/b", and a folder counts as inside itself.
// If the paths as written don't match, both are resolved through their symlinks and compared
// again; that needs both to exist, and a failure gives false.
bool inside(const fs::path& path, const fs::path& folder) {
    const auto starts = [](const fs::path& p, const fs::path& f) {
        auto a = p.begin();
        for (auto b = f.begin(); b != f.end(); ++b, ++a) {
            if (b->empty()) continue;  // a trailing separator
            if (a == p.end() || *a != *b) return false;
        }
        return true;
    };
    if (starts(path, folder)) return true;
    std::error_code e1, e2;
    const auto p = fs::canonical(path, e1);
    const auto f = fs::canonical(folder, e2);
    return !e1 && !e2 && starts(p, f);
}

}  // namespace zorva::engine::import_move
