// The templates folder: its stamp, its files read into the list, and the list's lookups.

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/base/unicode.h"
#include "zorva/fsx/calls.h"
#include "zorva/slideshow/template.h"
#include "zorva/fsx/read.h"
#include "../refuse.h"

namespace zorva::slideshow::templates {

namespace {

namespace fs = std::filesystem;

struct Entry {
    std::string name;  // the file name as text
    std::string key;   // lower-cased, the sort order
    fs::path path;
};

// Lets unique_ptr close the directory on each way out of template_files; it isn't called for the
// null pointer of a failed opendir.
struct DirCloser {
    void operator()(DIR* d) const { ::closedir(d); }
};

std::string system_text(int err) { return fsx::IoError::from_errno(err).message(); }

// "a.JSON" passes; ".json" doesn't, as its only dot comes first, nor does "a.json.bak". A match
// ends in a dot and four bytes, which folder_template relies on when it cuts off five.
bool json_extension(std::string_view name) {
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return false;
    const std::string_view ext = name.substr(dot + 1);
    return ext.size() == 4 && base::to_lower(ext) == "json";
}

// The folder's template files in listing order, at most MAX_FILES of them.
std::vector<Entry> template_files(const fs::path& folder, const std::string& shown, Listing& listing) {
    std::vector<Entry> out;
    const std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
    if (!dir) {
        // A folder that doesn't exist is an empty list, not a problem to report.
        if (errno != ENOENT) listing.problems.push_back(fmt::format("{}: {}", shown, system_text(errno)));
        return out;
    }
    std::size_t examined = 0;
    // The cap counts names of every kind except . and .., so a huge folder full of other files
    // can't hold up the listing without end.
    while (examined < MAX_ENTRIES) {
        errno = 0;
        const dirent* e = ::readdir(dir.get());
        if (!e) break;
        const std::string_view raw = e->d_name;
        if (raw == "." || raw == "..") continue;
        ++examined;
        std::string name = base::to_valid_utf8(raw);
        if (!json_extension(name)) continue;
        std::string key = base::to_lower(name);
        // The path is built from the raw bytes, since the text in name may differ from them when
        // the file name isn't valid UTF-8.
        out.push_back({std::move(name), std::move(key), folder / std::string(raw)});
    }
    // Sorted before the cut below, because readdir promises no order and the files kept would
    // otherwise depend on it. Names that differ only in case are ordered by their exact bytes.
    std::ranges::stable_sort(out, [](const Entry& a, const Entry& b) {
        return a.key != b.key ? a.key < b.key : a.name < b.name;
    });
    if (out.size() > MAX_FILES) {
        listing.problems.push_back(
            fmt::format("{}: {} template files; only the first {} are listed", shown, out.size(), MAX_FILES));
        out.resize(MAX_FILES);
    }
    return out;
}

// One file of the folder as a template, or the problem it adds.
std::expected<Template, base::ErrorCause> folder_template(const Entry& entry, const fsx::FileCalls& calls) {
    constexpr std::string_view NOT_REGULAR = "not a regular file (a link or a folder)";
    const std::string stem = entry.name.substr(0, entry.name.size() - 5);
    // The stem must come back from file_stem unchanged, as the template's id is built from it.
    if (file_stem(stem) != stem)
        return failure(base::ErrorKind::Invalid, fmt::format("{}: the file name isn't one Kelvara Zorva makes (letters, "
                                                             "digits, spaces, - _ ( ) only); rename the file",
                                                             entry.name));
    struct stat st {};
    if (calls.stat(entry.path, st, false) != 0)
        return failure(base::kind_of_errno(errno), fmt::format("{}: {}", entry.name, system_text(errno)));
    if (!S_ISREG(st.st_mode)) return failure(base::ErrorKind::Invalid, fmt::format("{}: {}", entry.name, NOT_REGULAR));
    if (static_cast<std::uint64_t>(st.st_size) > MAX_FILE_BYTES)
        return failure(base::ErrorKind::TooLarge,
                       fmt::format("{}: {} bytes is too large for a slideshow template (at most {} KB)", entry.name,
                                   st.st_size, MAX_FILE_BYTES / 1024));
    // Not through a link, nor waiting on a FIFO swapped in since the check.
    auto bytes = fsx::read_regular(entry.path, MAX_FILE_BYTES, fsx::Links::Refuse);
    if (!bytes) {
        // The message text tells this case apart, so a file swapped after the check is reported in
        // the same words and with the same kind as one the check caught.
        const bool swapped = bytes.error().message() == fsx::NOT_REGULAR;
        return failure(swapped ? base::ErrorKind::Invalid : bytes.error().kind(),
                       fmt::format("{}: {}", entry.name, swapped ? NOT_REGULAR : bytes.error().message()));
    }
    auto parsed = parse(*bytes);
    if (!parsed) return std::unexpected(prefixed(entry.name, std::move(parsed.error())));
    return Template{.look = std::move(parsed->look),
                    .id = "user:" + stem,
                    .name = parsed->name.value_or(stem),
                    .description = std::move(parsed->description),
                    .path = entry.path,
                    .builtin = false};
}

}  // namespace

// Three results differ: no folder set, a folder whose stat fails (path but no time), and a folder
// with its time to the nanosecond. That time moves when names in the folder are added, removed or
// renamed, not when a file is written in place.
Stamp stamp(const std::optional<fs::path>& folder, const fsx::FileCalls& calls) {
    if (!folder) return {};
    struct stat st {};
    if (calls.stat(*folder, st, true) != 0) return {folder, std::nullopt};
    return {folder, FolderTime{static_cast<std::int64_t>(st.st_mtim.tv_sec), static_cast<std::int64_t>(st.st_mtim.tv_nsec)}};
}

// Appends to listing without clearing it, so templates and problems already there stay in front. A
// bad file adds a problem and the rest are still read.
void read_dir(const fs::path& folder, Listing& listing, const fsx::FileCalls& calls) {
    const std::string shown = base::to_valid_utf8(folder.native());
    struct Made {
        std::string key;
        Shared t;
    };
    std::vector<Made> made;
    for (const Entry& entry : template_files(folder, shown, listing)) {
        auto t = folder_template(entry, calls);
        if (!t) {
            listing.problems.push_back(std::move(t.error().message));
            continue;
        }
        std::string key = base::to_lower(t->name);
        made.push_back({std::move(key), std::make_shared<const Template>(std::move(*t))});
    }
    // The files came in file-name order; the list goes by the template's own name, ignoring case,
    // with the id to settle equal names.
    std::ranges::stable_sort(made, [](const Made& a, const Made& b) {
        return a.key != b.key ? a.key < b.key : a.t->id < b.t->id;
    });
    for (auto& m : made) listing.templates.push_back(std::move(m.t));
}

nlohmann::json Template::info() const {
    nlohmann::json out{{"id", id}, {"name", name}, {"builtin", builtin}, {"group", builtin ? "builtin" : "user"}};
    if (!description.empty()) out["description"] = description;
    // A path can hold any bytes, and nlohmann::json by default throws when it dumps text that
    // isn't UTF-8.
    if (path) out["path"] = base::to_valid_utf8(path->native());
    return out;
}

Shared Listing::by_name(std::string_view name) const {
    const std::string key = base::to_lower(base::trim_white(name));
    const auto same = [&](const Shared& t) { return base::to_lower(t->name) == key; };
    const auto first = std::ranges::find_if(templates, same);
    if (first == templates.end()) return nullptr;
    // With a built-in "Plain Black" first and one user's "plain black" after it, either spelling
    // gives the user's. Without such a later match the first one stands.
    const auto user = std::find_if(std::next(first), templates.end(),
                                   [&](const Shared& t) { return !t->builtin && same(t); });
    return user != templates.end() ? *user : *first;
}

}  // namespace zorva::slideshow::templates
