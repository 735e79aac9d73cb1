// The folder commands: rename, move and create folders on disk, move photos into a folder.

#include <set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/base/unicode.h"
#include "zorva/engine/cmd/view/browse.h"
#include "zorva/engine/cmd/view/browse_local.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/naming/tokens.h"
#include "zorva/engine/session.h"
#include "zorva/engine/files/write_checks.h"
#include "zorva/json/value_dump.h"
#include "zorva/engine/files/file_moves.h"

namespace zorva::engine::cmd::browse {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr std::string_view RENAME = "folder.rename";
constexpr std::string_view MOVE = "folder.move";
constexpr std::string_view CREATE = "folder.create";
constexpr std::string_view MOVE_PHOTOS = "photo.moveToFolder";

// A trailing slash would make the path's last name empty: renaming "/p/trip/" to "x" would then
// aim at "/p/trip/x" instead of "/p/x". A path of slashes alone becomes empty, which the commands
// that create a folder or move photos report as missing.
std::string without_trailing_separators(std::string_view text) {
    while (!text.empty() && (text.back() == '/' || text.back() == '\\')) text.remove_suffix(1);
    return std::string(text);
}

std::string plural(std::size_t n) { return n == 1 ? "" : "s"; }

// Shared end of the rename and move commands. It adds the command's id to the cause from
// move_folder and answers with the number of relinked photos, which is 0 for a folder without
// cataloged ones.
Outcome moved_answer(std::string_view command, Session& s, const std::string& from, const std::string& to) {
    auto relinked = move_folder(s, from, to);
    if (!relinked) return std::unexpected(bad(command, std::move(relinked.error())));
    return json{{"path", to}, {"relinked", *relinked}};
}

Outcome rename_folder(Session& s, const json& params) {
    const auto path = str_param(params, "path");
    if (!path) return std::unexpected(bad(RENAME, "missing path"));
    const auto from = without_trailing_separators(*path);
    const auto given = str_param(params, "name");
    if (!given) return std::unexpected(bad(RENAME, "give a folder name"));
    // Trimmed before the check, so the name that is checked is the name that reaches the disk.
    const std::string name(base::trim_white(*given));
    if (auto why = naming::file_name_error(name))
        return std::unexpected(bad(RENAME, fmt::format("{} can't be a folder name: {}", zorva::json::dump_text(json(name)), *why)));
    // The new name is joined to the old parent, so move_folder sees equal parents and labels the
    // step as a rename.
    const auto to = (fs::path(from).parent_path() / name).string();
    return moved_answer(RENAME, s, from, to);
}

Outcome move_folder_into(Session& s, const json& params) {
    const auto path = str_param(params, "path");
    if (!path) return std::unexpected(bad(MOVE, "missing path"));
    const auto into = str_param(params, "into");
    if (!into) return std::unexpected(bad(MOVE, "missing into"));
    const auto from = without_trailing_separators(*path);
    const auto name = fs::path(from).filename();
    // "." and ".." name no folder of their own. With "..", the target "/q/.." would be cleaned to
    // the parent of the destination. An empty name is what is left of "/".
    if (name.empty() || name == "." || name == "..") return std::unexpected(bad(MOVE, "bad path"));
    return moved_answer(MOVE, s, from, (fs::path(std::string(*into)) / name).string());
}

// Creates one folder below an existing parent and commits a step for it. The disk comes first, as
// in move_folder, and is taken back if the commit fails.
Outcome create_folder(Session& s, const json& params) {
    const auto given_parent = str_param(params, "parent");
    const auto parent = given_parent ? without_trailing_separators(*given_parent) : std::string();
    if (parent.empty()) return std::unexpected(bad(CREATE, "missing parent"));
    const auto given = str_param(params, "name");
    const std::string name = given ? std::string(base::trim_white(*given)) : std::string();
    // A slash in the name would place the folder somewhere other than directly in `parent`. A
    // missing name has become an empty one above and is refused here too.
    if (name.empty() || name.find_first_of("/\\") != std::string::npos || name == "." || name == "..")
        return std::unexpected(bad(CREATE, "give a folder name (no slashes)"));
    auto& disk = *s.files;
    if (!disk.is_dir(parent))
        return std::unexpected(bad(CREATE, fmt::format("{} is not a folder (offline, moved or deleted?)", parent)));
    const auto path = (fs::path(parent) / name).string();
    if (auto refused = WriteChecks{s}.check_write_folder(path)) return std::unexpected(bad(CREATE, std::move(*refused)));
    // folder_on_disk checks this again just before it creates the folder; asking here lets the
    // message tell the user to choose another name.
    if (disk.exists(path)) return std::unexpected(bad(CREATE, fmt::format("{} already exists: choose another name", path)));
    if (auto failed = folder_on_disk(disk, "", path)) return std::unexpected(bad(CREATE, std::move(*failed)));
    // The batch is empty because a new folder changes no photo; the commit is there to record the
    // step. In the FolderMove the empty second path means removal, as in folder_on_disk, so
    // undoing removes the folder.
    auto committed = s.commit_with_folder(fmt::format("Create Folder \u201c{}\u201d", name),
                                          catalog::Op(catalog::ops::Batch{}), FolderMove{path, ""});
    // Without a recorded step nothing could undo the new folder, so it is removed again, though
    // only while it is still empty.
    if (!committed) {
        (void)remove_empty_folder(disk, path);
        return std::unexpected(std::move(committed.error()));
    }
    return json{{"path", path}};
}

// Plans every move before the first file is touched. A photo that can't move, or a name already
// taken, refuses the whole command, so the checks never leave half of the photos moved.
Outcome move_to_folder(Session& s, const json& params) {
    const auto given = str_param(params, "folder");
    const auto folder = given ? without_trailing_separators(*given) : std::string();
    if (folder.empty()) return std::unexpected(bad(MOVE_PHOTOS, "missing folder"));
    auto& disk = *s.files;
    if (!disk.is_dir(folder))
        return std::unexpected(
            bad(MOVE_PHOTOS, fmt::format("{} is not a folder (create it first with folder.create)", folder)));
    if (auto refused = WriteChecks{s}.check_write_folder(folder)) return std::unexpected(bad(MOVE_PHOTOS, std::move(*refused)));
    auto ids = s.targets(params);
    if (!ids) return std::unexpected(std::move(ids.error()));
    if (ids->empty()) return std::unexpected(bad(MOVE_PHOTOS, "no photos to move: select some or give ids"));

    std::vector<rename::RenamePlan> plans;
    // planned_from holds the files already in a plan, planned_to the lowercased targets promised
    // to them.
    std::set<std::string> planned_from, planned_to;
    std::vector<std::string> clashes;
    for (const auto id : *ids) {
        const auto* photo = s.library.catalog.find_photo(id);
        if (!photo) return std::unexpected(bad(MOVE_PHOTOS, fmt::format("no photo {}", id.value)));
        if (photo->local)
            return std::unexpected(
                bad(MOVE_PHOTOS, fmt::format("{} is not in the library (Local): add it first", photo->file_name)));
        const auto* file = photo->source.as_file();
        if (!file) return std::unexpected(bad(MOVE_PHOTOS, fmt::format("{} has no file on disk", photo->file_name)));
        // Several photos can share one file, as virtual copies do with their master. The file is
        // planned once, for the first of them, and counts once in `moved`.
        if (planned_from.contains(file->path)) continue;
        if (!disk.exists(file->path))
            return std::unexpected(bad(
                MOVE_PHOTOS, fmt::format("{} is missing or offline: find it first (Find Missing Photos)", file->path)));
        const fs::path from(file->path);
        if (!from.has_filename()) return std::unexpected(bad(MOVE_PHOTOS, fmt::format("{}: no file name", file->path)));
        // A file already in the folder is left out without an error. This has to come before the
        // clash check, where the file would be found as its own obstacle.
        if (rename::same_path(from.parent_path(), folder)) continue;
        const auto name = from.filename().string();
        const auto to = (fs::path(folder) / name).string();
        // A target is taken when it is on disk or promised to an earlier photo of this move.
        // Comparing in lower case makes "IMG_1.jpg" from one folder and "img_1.JPG" from another
        // clash, since on a disk that ignores case the second would land on the first.
        if (disk.exists(to) || !planned_to.insert(base::to_lower(to)).second) {
            // Collected instead of returned at once, so that one message can name all the clashing
            // files.
            clashes.push_back(name);
            continue;
        }
        planned_from.insert(file->path);
        // The file name is passed twice because the move changes the folder and keeps the name.
        plans.push_back({id, photo->file_name, photo->file_name, file->path, to});
    }
    if (!clashes.empty()) {
        std::string names;
        for (const auto& n : clashes) names += (names.empty() ? "" : ", ") + n;
        return std::unexpected(bad(MOVE_PHOTOS, fmt::format("{} already in {}: nothing was moved. Rename the photo{} "
                                                            "first or choose another folder",
                                                            names, folder, clashes.size() > 1 ? "s" : "")));
    }
    // Reached when all the photos are in the folder already: a success with 0 moved, and no
    // activity or undo step is started.
    if (plans.empty()) return json{{"folder", folder}, {"moved", 0}};
    auto task = s.activity.start("move", fmt::format("Moving {} photo{}", plans.size(), plural(plans.size())));
    auto shown = fs::path(folder).filename().string();
    if (shown.empty()) shown = folder;
    // The label is built from the count that apply_plans passes in, not from the number of plans
    // made here.
    auto moved = FileMoves{s}.apply_plans(disk, plans, [&](std::size_t n) {
        return fmt::format("Move {} Photo{} to \u201c{}\u201d", n, plural(n), shown);
    });
    if (!moved) return std::unexpected(std::move(moved.error()));
    return json{{"folder", folder}, {"moved", plans.size()}};
}

// An array can't have zero elements, so it holds one unused entry, and specs takes a span of
// length 0 over it for commands without a menu.
constexpr std::string_view NO_MENU[] = {""};
constexpr std::string_view PHOTO_MENU_PATH[] = {"Photo"};
constexpr std::span<const std::string_view> PHOTO_MENU = PHOTO_MENU_PATH;

}  // namespace

// Describes each command with its id, title, menu, help text and handler. The last string lists
// the parameter names the command takes, so it has to change together with what the handler reads.
std::vector<CommandSpec> specs() {
    const std::span<const std::string_view> none(NO_MENU, 0);
    std::vector<CommandSpec> out = {
        {std::nullopt, RENAME, "Rename Folder", none,
         "{path, name} \u2014 rename a folder on disk (its files and sidecars go along) and relink the photos in it; "
         "one undo step (undo renames it back, refused if the old name is taken) \u2192 {path, relinked}",
         always, rename_folder, true, false, "name path"},
        {std::nullopt, MOVE, "Move Folder", none,
         "{path, into: destination folder} \u2014 move a folder on disk into another and relink the photos in it; "
         "one undo step (undo moves it back, refused if the old place is taken) \u2192 {path, relinked}",
         always, move_folder_into, true, false, "into path"},
        {std::nullopt, CREATE, "New Folder on Disk", none,
         "{parent, name} \u2014 create a folder on disk inside `parent` (refused if the name is taken); one undo "
         "step (undo removes it again while it is empty) \u2192 {path}",
         always, create_folder, true, false, "name parent"},
        {std::nullopt, MOVE_PHOTOS, "Move to Folder", none,
         "{folder, ids?} \u2014 move the photos' files (default: the selection) with their XMP sidecars into "
         "`folder` on disk and relink them; virtual copies follow their master; across volumes the file is copied, "
         "verified and only then removed; never overwrites (a name taken in `folder` refuses the whole move); "
         "missing/offline and Local photos are refused; one undo step (undo moves them back) \u2192 {moved, folder}",
         always, move_to_folder, true, false, "folder id ids"},
    };
    out.push_back({std::nullopt, "library.browse", "Browse Folder", none,
                   "{path, subfolders?: bool} \u2014 show a folder's photos without adding them to the library "
                   "(they're read in place; edits go to XMP sidecars) \u2192 {path, photos, new}",
                   always, browse_folder, true, false, "path subfolders"});
    out.push_back({std::nullopt, "library.forgetLocal", "Forget Unchanged Local Photos", none,
                   "{dryRun?: bool, days?: n (default: the library preference, 0 = never)} \u2014 remove Local "
                   "(browsed, not added) photos nobody changed, of folders not browsed for `days`, from the catalog; "
                   "files and sidecars stay, browsing the folder again brings them back; not an undo step \u2192 "
                   "{local, forgotten, keptRecent, keptTouched, keptInUse, foldersStamped, days, dryRun}",
                   always, forget_local, true, false, "days dryRun"});
    // The only command of this list with a menu place; the others are given the empty menu.
    out.push_back({std::nullopt, "photo.addToLibrary", "Add to My Photos", PHOTO_MENU,
                   "{ids?} \u2014 browsed (Local) photos join the library", always, add_to_library, true, false, "id ids"});
    return out;
}

}  // namespace zorva::engine::cmd::browse
