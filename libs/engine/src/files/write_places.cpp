/*
 * Decides whether a place may be written to and words the refusal when it may not. resolve_target
 * follows links to where a write would land, and ProtectedFolders compares such a path with the
 * system, settings and library folders. Its checks take `resolved` as already resolved and use the
 * other argument only in messages; an empty result means no objection. For a file, check adds a
 * comparison by device and inode, which finds a protected file under another name.
 */
#include "zorva/engine/files/write_places.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>

#include <fmt/format.h>

namespace zorva::engine::originals {
namespace fs = std::filesystem;

namespace {

// Linux's own limit on links followed in one lookup.
constexpr int MAX_LINK_HOPS = 40;
// These two subfolders of the library are exceptions to its protection: the first in check_folder,
// the second in check_previews_folder.
constexpr std::string_view ORIGINALS = "Originals";
constexpr std::string_view SMART_PREVIEWS = "Smart Previews";
constexpr std::string_view SHARED_MEMORY = "/dev/shm";
constexpr std::array<std::string_view, 8> SYSTEM_TREES = {"/etc", "/usr", "/proc", "/sys",
                                                          "/dev", "/boot", "/var/lib", "/run"};

// Protected folders go through the same resolution as targets, so that the two can be compared
// component by component.
fs::path resolved_folder(const fs::path& folder) { return resolve_target(folder.string()); }

}  // namespace

fs::path resolve_target(std::string_view text) {
    std::error_code ec;
    fs::path path = fs::absolute(fs::path(std::string(text)), ec);
    if (ec) path = fs::path(std::string(text));
    // The last component is not followed by weakly_canonical when it points at nothing yet,
    // but a write through it lands where it points.
    for (int hop = 0; hop < MAX_LINK_HOPS; ++hop) {
        struct stat st {};
        // Ends at the first path that isn't a link, or where nothing exists yet.
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
        const fs::path to = fs::read_symlink(path, ec);
        if (ec) break;
        // A relative link counts from its own folder: "/a/l" pointing to "../b/f" becomes
        // "/a/../b/f", and the dots are settled below.
        path = to.is_absolute() ? to : path.parent_path() / to;
    }
    // Resolves the part that exists and keeps the rest, so a file still to be created gets a full
    // path too.
    fs::path out = fs::weakly_canonical(path, ec);
    // This fallback tidies the text only; links in it stay unresolved.
    if (ec) return path.lexically_normal();
    return out;
}

// Compares whole components, so "/usr2" isn't within "/usr", while a folder is within itself. Dots
// aren't interpreted: both paths must already be normalized.
bool within(const fs::path& inner, const fs::path& outer) {
    auto i = inner.begin();
    for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
        if (o->empty()) continue;  // a trailing separator
        if (i == inner.end() || *i != *o) return false;
    }
    return true;
}

// Escapes control characters so that a path can't break up a message: byte 0x1b becomes the four
// characters \x1b. Bytes from 0x80 up pass unchanged, which keeps UTF-8 names readable; the
// unsigned cast is what keeps them from comparing below 0x20.
std::string shown(std::string_view path) {
    std::string out;
    out.reserve(path.size());
    for (const char c : path) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\n') out += "\\n";
        else if (c == '\t') out += "\\t";
        else if (u < 0x20 || u == 0x7f) out += fmt::format("\\x{:02x}", u);
        else out += c;
    }
    return out;
}

bool running_as_root() { return ::geteuid() == 0; }

std::optional<fs::path> system_folder_holding(const fs::path& place, bool folder) {
    // A file is judged by the folder it goes into: "/x" as a file falls in the root and is
    // reported, while "/x" as a folder is not.
    const fs::path at = folder ? place : place.parent_path();
    if (!at.is_absolute()) return std::nullopt;
    if (at == at.root_path()) return at;
    // The shared-memory scratch space holds no devices: files go there like into /tmp.
    if (within(at, fs::path(SHARED_MEMORY))) return std::nullopt;
    for (const std::string_view tree : SYSTEM_TREES)
        if (within(at, fs::path(tree))) return fs::path(tree);
    return std::nullopt;
}

std::string system_folder_refusal(std::string_view shown_path, const fs::path& system) {
    return fmt::format("{} is in the system folder {}, which Kelvara Zorva keeps out of when it runs as root; "
                       "choose a folder of your own",
                       shown(shown_path), system.string());
}

ProtectedFolders::ProtectedFolders(std::optional<fs::path> library, std::optional<fs::path> settings,
                                   bool system_folders)
    : system_(system_folders) {
    // Resolved once, here; a folder not given leaves its member empty and its checks are passed
    // over.
    if (library) library_ = resolved_folder(*library);
    if (settings) settings_ = resolved_folder(*settings);
}

std::optional<std::string> ProtectedFolders::check_previews_folder(std::string_view folder,
                                                                   const fs::path& resolved) const {
    if (system_)
        if (const auto system = system_folder_holding(resolved, true)) return system_folder_refusal(folder, *system);
    // Settings come before the library and have no exception here, so a previews folder inside the
    // settings folder is refused even below "Smart Previews".
    if (settings_ && within(resolved, *settings_))
        return fmt::format("{} is inside the settings folder {}; choose another folder", shown(folder),
                           settings_->string());
    // With the library at /p/lib, /p/lib/x is refused and /p/lib/Smart Previews/x is not.
    if (library_ && within(resolved, *library_) && !within(resolved, *library_ / SMART_PREVIEWS))
        return fmt::format("{} is inside the library folder {}; choose another folder (or the library's own "
                           "\"{}\")",
                           shown(folder), library_->string(), SMART_PREVIEWS);
    return std::nullopt;
}

std::optional<std::string> ProtectedFolders::check_folder(std::string_view folder, const fs::path& resolved) const {
    if (system_)
        if (const auto system = system_folder_holding(resolved, true)) return system_folder_refusal(folder, *system);
    if (library_ && within(resolved, *library_) && !within(resolved, *library_ / ORIGINALS))
        return fmt::format("{} is inside the library folder {}; choose another folder", shown(folder),
                           library_->string());
    // "Originals" is exempt here as well, which matters when the settings folder is the library or
    // holds it.
    if (settings_ && within(resolved, *settings_) && !(library_ && within(resolved, *library_ / ORIGINALS)))
        return fmt::format("{} is inside the settings folder {}; choose another folder", shown(folder),
                           settings_->string());
    return std::nullopt;
}

std::optional<std::string> ProtectedFolders::check(std::string_view target, const fs::path& resolved) const {
    if (system_)
        if (const auto system = system_folder_holding(resolved, false)) return system_folder_refusal(target, *system);
    if (auto refused = check_folder(target, resolved)) return refused;
    struct stat st {};
    // Where no regular file exists yet, there is no inode to share with a protected one.
    if (::stat(resolved.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    for (const OwnFile& own : own_files())
        if (own.device == st.st_dev && own.inode == st.st_ino)
            return fmt::format("{} is the same file as {}, which the library keeps for itself; choose another "
                               "folder or file name",
                               shown(target), own.path);
    return std::nullopt;
}

const std::vector<ProtectedFolders::OwnFile>& ProtectedFolders::own_files() const {
    // The lock covers the first filling, which concurrent checks may reach together. The list
    // isn't changed here afterwards, so the returned reference can be used without the lock.
    std::lock_guard lock(own_lock_);
    if (!own_) {
        own_.emplace();
        for (const auto& folder : {library_, settings_}) {
            if (!folder) continue;
            std::error_code ec;
            // Lists only the folder's own level, not its subfolders; an error ends that folder's
            // listing and keeps what was found.
            for (fs::directory_iterator it(*folder, ec), end; !ec && it != end; it.increment(ec)) {
                struct stat st {};
                // lstat doesn't follow links, so a link in the folder doesn't make its target
                // count as the library's own file.
                if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
                own_->push_back({static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                                 it->path().string()});
            }
        }
    }
    return *own_;
}

}  // namespace zorva::engine::originals
