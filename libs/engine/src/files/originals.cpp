/*
 * Refuses to write over originals and their XMP sidecars, or into folders that must stay apart
 * from them. Each photo enters a list of protected paths, indexed by lower-case file name for
 * quick lookup and, on first need, by device and inode to catch other names of the same file. The
 * checks return a message when they refuse and nothing when the target may be used.
 */
#include "zorva/engine/files/originals.h"

#include <sys/stat.h>

#include <fmt/format.h>

#include "zorva/base/unicode.h"
#include "zorva/catalog/catalog.h"
#include "zorva/fsx/safe_write.h"
#include "zorva/engine/files/sidecar_naming.h"

namespace zorva::engine::originals {
namespace fs = std::filesystem;

namespace {

std::string lower_name(const fs::path& path) { return base::to_lower(path.filename().string()); }

bool has_control_character(std::string_view text) {
    // Compared as unsigned: where char is signed, a UTF-8 byte such as 0xC3 would be negative and
    // count as a control character.
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
    return false;
}

}  // namespace

OriginalGuard::OriginalGuard(const catalog::Catalog& catalog) : OriginalGuard(catalog, std::nullopt, std::nullopt) {}

OriginalGuard::OriginalGuard(const catalog::Catalog& catalog, std::optional<fs::path> library,
                             std::optional<fs::path> settings)
    : folders_(std::move(library), std::move(settings)) {
    // Photos without a file have nothing on disk to protect and are left out.
    for (const auto& [id, photo] : catalog.photos())
        if (const auto* file = photo->source.as_file()) add(file->path, photo->file_name);
}

// Protects the photo's path and each sidecar name that could belong to it, whether or not the
// files exist yet.
void OriginalGuard::add(std::string_view photo_path, std::string_view file_name) {
    const fs::path path{std::string(photo_path)};
    if (!path.has_filename()) return;
    const std::string original = fmt::format("the original of {}", file_name);
    const std::string sidecar = fmt::format("the XMP sidecar of {}", file_name);
    auto enter = [&](std::string at, const std::string& label) {
        // The index is taken before the entry is appended, so it is the place the entry is about
        // to get; the two lines can't be swapped.
        by_name_[lower_name(fs::path(at))].push_back(entries_.size());
        entries_.push_back({std::move(at), label});
    };
    enter(path.string(), original);
    // Every spelling: on a case-sensitive disk "IMG_1.XMP" is another file, and a sidecar too.
    for (const fs::path& name : sidecar::sidecar_names(path)) enter(name.string(), sidecar);
    std::lock_guard lock(identities_lock_);
    // The identity map was built from the shorter list, so it is dropped and the next identities
    // call builds it anew.
    identities_.reset();
}

// Built once and kept, because it costs a stat per entry. The reference is used after the lock is
// released and holds only until the next add drops the map.
const std::map<std::pair<std::uint64_t, std::uint64_t>, std::size_t>& OriginalGuard::identities() const {
    std::lock_guard lock(identities_lock_);
    if (!identities_) {
        identities_.emplace();
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            struct stat st {};
            // Files that can't be reached have no identity; they are still found by name.
            if (::stat(entries_[i].path.c_str(), &st) != 0) continue;
            // When two entries are the same file the first one keeps the place, and its label is
            // the one shown.
            identities_->try_emplace({static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)},
                                     i);
        }
    }
    return *identities_;
}

std::optional<std::string> OriginalGuard::check_folder(std::string_view folder) const {
    return folders_.check_folder(folder, resolve_target(folder));
}

std::optional<std::string> OriginalGuard::check_previews_folder(std::string_view folder) const {
    const fs::path resolved = resolve_target(folder);
    // Checked both as given and resolved, since a photo may be recorded under the link's path or
    // under the folder it leads to.
    if (auto refused = folders_.check_previews_folder(folder, resolved)) return refused;
    const fs::path given = fs::path(std::string(folder)).lexically_normal();
    // A file the previews' shards could sit beside, or a discard could meet.
    for (const Entry& e : entries_) {
        // Sidecars are passed over by their label, so this text must stay in step with the wording
        // in add.
        if (!e.label.starts_with("the original of")) continue;
        const fs::path original(e.path);
        if (within(original, resolved) || within(original, given))
            return fmt::format("{} holds {}; smart previews need a folder without originals (choose another folder)",
                               shown(folder), e.label);
    }
    return std::nullopt;
}

std::optional<std::string> OriginalGuard::check(std::string_view target) const {
    // A name with control characters skips the folder rules and gets its refusal from check_file,
    // which words it for display.
    if (!has_control_character(target))
        if (auto refused = folders_.check(target, resolve_target(target))) return refused;
    return check_file(target);
}

std::optional<std::string> OriginalGuard::check_file(std::string_view target_text) const {
    const std::string target(target_text);
    if (has_control_character(target))
        return fmt::format("{}: a file name with a control character (such as a line break) is refused; choose "
                           "another name",
                           shown(target));
    // Links are resolved first, so a link is judged by the file that writing through it would
    // change.
    const fs::path resolved = resolve_target(target);
    struct stat st {};
    const bool exists = ::stat(resolved.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode))
        return fmt::format("{} is not a regular file (a folder, pipe or device); choose another file name",
                           shown(target));
    // The target can be printed as it is, because names with control characters were turned away
    // above.
    auto refuse = [&](const Entry& e) {
        return fmt::format(
            "{} is {} in the library: Kelvara Zorva never writes over an original (choose another folder or file "
            "name)",
            target, e.label);
    };
    // By name: the same file, or the place a sidecar not written yet would take.
    for (const std::string& name : {lower_name(fs::path(target)), lower_name(resolved)}) {
        const auto found = by_name_.find(name);
        if (found == by_name_.end()) continue;
        for (const std::size_t i : found->second) {
            const Entry& e = entries_[i];
            // The shared name only narrows the search: IMG_1.JPG in another folder passes. The
            // path comparison covers a sidecar that doesn't exist yet and so can't be the same
            // file as anything.
            if (fsx::same_file(e.path, resolved) || resolve_target(e.path) == resolved)
                return refuse(e);
        }
    }
    // Another name of the same file: a hard link, a link to it, a link recorded as a photo's path.
    if (exists) {
        const auto& known = identities();
        const auto found =
            known.find({static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)});
        if (found != known.end()) return refuse(entries_[found->second]);
    }
    return std::nullopt;
}

}  // namespace zorva::engine::originals
