/*
 * Turns the chosen sources, files and folders alike, into one flat list of paths to import. One
 * expander serves the whole run and takes the sources in order, since it gathers the paths already
 * seen, the links skipped and whether a limit was hit. Folders are walked for supported files, and
 * those inside application bundles or other programs' libraries are dropped. The totals are read
 * from the expander after the last source.
 */
#include "zorva/engine/import/expand.h"

#include <array>
#include <string_view>

#include <fmt/format.h>

#include "zorva/base/ascii.h"
#include "zorva/base/log.h"
#include "zorva/base/unicode.h"
#include "zorva/engine/import/import.h"

namespace zorva::engine::import {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view TARGET = "zorva_engine::import";

// Libraries of other programs and application bundles are folders to the walk, not photos.
bool is_package_folder(std::string_view name) {
    static constexpr std::array<std::string_view, 4> PACKAGES = {"app", "aplibrary", "lrlibrary", "photoslibrary"};
    const auto dot = name.rfind('.');
    // A leading dot makes a hidden name, not an extension, so ".app" is an ordinary folder, and so
    // is a name that ends in a dot.
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return false;
    const auto lower = base::ascii_lower(name.substr(dot + 1));
    return std::ranges::find(PACKAGES, lower) != PACKAGES.end();
}

// Whether a folder between `folder` and the file (both excluded) is a package. The walk
// gives files below their folder's own spelling, so this is a look at the text between.
bool inside_package(const fs::path& folder, std::string_view path) {
    const std::string_view root = folder.native();
    // Fallback for a path not spelled with the folder's own text: it compares by components,
    // leaving out the last one, the file name. The usual case below avoids building path objects
    // for each file.
    if (!path.starts_with(root)) {
        const fs::path relative = fs::path(path).lexically_relative(folder);
        if (relative.empty()) return false;
        auto last = std::prev(relative.end());
        for (auto it = relative.begin(); it != last; ++it)
            if (is_package_folder(it->native())) return true;
        return false;
    }
    std::string_view between = path.substr(root.size());
    const auto last_slash = between.rfind('/');
    if (last_slash == std::string_view::npos) return false;
    // Cuts off the file name. For the folder "/p" and the file "/p/a.app/x.jpg", between goes from
    // "/a.app/x.jpg" to "/a.app", whose parts are an empty one and "a.app", a match.
    between = between.substr(0, last_slash);
    if (between.find('.') == std::string_view::npos) return false;  // no folder with an extension
    // The last part has no slash after it, so end becomes the size, and at then passes it and ends
    // the loop.
    for (std::size_t at = 0; at <= between.size();) {
        const std::size_t end = std::min(between.find('/', at), between.size());
        if (is_package_folder(between.substr(at, end - at))) return true;
        at = end + 1;
    }
    return false;
}

std::string link_text(const fs::path& link, const fs::path& folder) {
    std::error_code ec;
    const fs::path target = fs::canonical(link, ec);
    // If the target can't be resolved, as with a dangling link, the text stored in the link is
    // shown instead.
    return fmt::format("a link to {}, outside {}: a folder outside the chosen one is not looked in",
                       base::to_valid_utf8(ec ? fs::read_symlink(link, ec).native() : target.native()),
                       base::to_valid_utf8(folder.native()));
}

}  // namespace

SourceExpander::SourceExpander(std::optional<fs::path> skip, std::size_t max_depth, std::size_t max_entries,
                               walk::Listener noting, bool several)
    : skip_(std::move(skip)), max_depth_(max_depth), max_entries_(max_entries), noting_(std::move(noting)),
      several_(several) {}

// Appends the files of one source to out and returns how many were added. Duplicates of earlier
// sources, skipped links and packaged files are not counted.
std::size_t SourceExpander::next(const fs::path& source, std::vector<std::string>& out) {
    const std::size_t before = out.size();
    // One walk never gives a path twice, so only several sources need the set.
    const auto add = [&](std::string text) {
        // insert copies the text, so it is still intact when it is moved into out.
        if (!several_ || seen_.insert(text).second) out.push_back(std::move(text));
    };
    if (skip_ && source == *skip_) return 0;
    std::error_code ec;
    if (!fs::is_directory(source, ec)) {
        // Anything that isn't a folder is passed on without the is_supported_path test that
        // filters walked files, so a path named directly reaches the import even if its type is
        // unsupported or it doesn't exist.
        add(source.native());
        return out.size() - before;
    }
    auto walked = walk::walk_paths(source, skip_, max_depth_, max_entries_, noting_, is_supported_path);
    if (walked.truncated) {
        // Set but not reset here, so one source that hits a limit marks the whole run. The files
        // found before the limit are still added below.
        truncated_ = true;
        base::log::warn(TARGET, fmt::format("import: stopped looking in {} after {} entries (limits: {} entries, {} "
                                            "folder levels)",
                                            base::to_valid_utf8(source.native()), walked.entries, max_entries_,
                                            max_depth_));
    }
    for (const std::string& link : walked.links_out) {
        Skipped skipped{base::to_valid_utf8(link), link_text(fs::path(link), source)};
        base::log::warn(TARGET, fmt::format("import: skipped {}: {}", skipped.path, skipped.reason));
        skipped_.push_back(std::move(skipped));
    }
    const auto packaged = [&](const std::string& file) { return inside_package(source, file); };
    // This shortcut doesn't fill seen_, which is sound only because several_ is false. With more
    // sources to come, a later one could add the same files again.
    if (out.empty() && !several_) {
        // The first source's files need no look at what came before: they become the list.
        out = std::move(walked.files);
        std::erase_if(out, packaged);
        return out.size();
    }
    for (std::string& file : walked.files)
        if (!packaged(file)) add(std::move(file));
    return out.size() - before;
}

// The expander is told whether there is more than one source, which decides if paths are checked
// for duplicates: choosing both a folder and a file inside it lists that file once, provided both
// spell its path the same way.
Expanded expand_noting(std::span<const fs::path> sources, const std::optional<fs::path>& skip, std::size_t max_depth,
                       std::size_t max_entries, const walk::Listener& noting) {
    Expanded out;
    SourceExpander expander(skip, max_depth, max_entries, noting, sources.size() > 1);
    for (const fs::path& source : sources) expander.next(source, out.files);
    out.truncated = expander.truncated();
    // Moves the list out of the expander, so it has to follow the last call to next.
    out.skipped = std::move(expander.skipped());
    return out;
}

}  // namespace zorva::engine::import
