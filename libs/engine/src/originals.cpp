/*
 * Refuses to let a photo original or its XMP sidecar be overwritten. The constructor indexes each
 * file-backed photo of a catalog by lower-cased file name; check() looks the target up there and
 * lets same_file decide on the few candidates found. Library paths that are symbolic links are
 * tried afterwards, from a list built on first need. add() drops that list, so the next use
 * rebuilds it from the full index.
 */
#include "zorva/engine/originals.h"

#include <filesystem>
#include <sys/stat.h>

#include <fmt/format.h>

#include "zorva/base/unicode.h"
#include "zorva/catalog/catalog.h"
#include "zorva/catalog/safe_file/safe_file.h"

namespace zorva::engine::originals {
namespace fs = std::filesystem;

namespace {

// lstat does not follow links, so a dangling symbolic link still counts as existing.
bool exists_no_follow(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

bool is_link(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::string lower_name(const fs::path& path) { return base::to_lower(path.filename().string()); }

}  // namespace

OriginalGuard::OriginalGuard(const catalog::Catalog& catalog) {
    for (const auto& [id, photo] : catalog.photos())
        if (const auto* file = photo->source.as_file()) add(file->path, photo->file_name);
}

void OriginalGuard::add(std::string_view photo_path, std::string_view file_name) {
    const fs::path path{std::string(photo_path)};
    if (!path.has_filename()) return;
    const std::string original = fmt::format("the original of {}", file_name);
    const std::string sidecar = fmt::format("the XMP sidecar of {}", file_name);
    fs::path stem_sidecar = path;
    stem_sidecar.replace_extension("xmp");
    const std::string full_sidecar = std::string(photo_path) + ".xmp";
    // For /p/A.CR2 the keys are a.cr2, a.xmp and a.cr2.xmp, which covers both ways of naming a
    // sidecar. The original goes in first, so for a photo that itself ends in .xmp the refusal
    // speaks of the original.
    by_name_[lower_name(path)].push_back({path.string(), original});
    by_name_[lower_name(stem_sidecar)].push_back({stem_sidecar.string(), sidecar});
    by_name_[lower_name(fs::path(full_sidecar))].push_back({full_sidecar, sidecar});
    std::lock_guard lock(links_lock_);
    links_.reset();
}

const std::vector<OriginalGuard::Entry>& OriginalGuard::link_entries() const {
    std::lock_guard lock(links_lock_);
    if (!links_) {
        links_.emplace();
        for (const auto& [name, entries] : by_name_)
            for (const Entry& e : entries)
                if (is_link(e.path)) links_->push_back(e);
    }
    return *links_;
}

std::optional<std::string> OriginalGuard::check(std::string_view target_text) const {
    const std::string target(target_text);
    if (!exists_no_follow(target)) return std::nullopt;
    auto refuse = [&](const Entry& e) {
        return fmt::format(
            "{} is {} in the library: Kelvara Zorva never writes over an original (choose another folder or file "
            "name)",
            target, e.label);
    };
    std::vector<std::string> names{lower_name(fs::path(target))};
    std::error_code ec;
    // A target out.jpg may be a link to a.cr2, so the resolved name is looked up too. If resolving
    // fails, ec is set instead of an exception being thrown, and the target's own name is used
    // alone.
    const fs::path canonical = fs::canonical(fs::path(target), ec);
    if (!ec) names.push_back(lower_name(canonical));
    for (const std::string& name : names) {
        const auto found = by_name_.find(name);
        if (found == by_name_.end()) continue;
        for (const Entry& e : found->second)
            if (catalog::safe_file::same_file(e.path, target)) return refuse(e);
    }
    // Here the library's path is the link: its name can differ from that of the file it points to,
    // so the lookup by name can miss it.
    for (const Entry& e : link_entries())
        if (catalog::safe_file::same_file(e.path, target)) return refuse(e);
    return std::nullopt;
}

}  // namespace zorva::engine::originals
