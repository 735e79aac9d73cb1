/*
 * Moves, renames, creates and removes folders on disk while keeping the catalog's photo paths and
 * the view in step. The main path is move_folder: it refuses the library's own folders, notes the
 * intended move, renames on disk, and then commits the relinked paths together with the folder
 * move that reverses it. The disk changes before the catalog does, so a failed commit has to
 * rename the folder back. The view follows only after the commit succeeded. The smaller disk
 * functions take the file system as a parameter and report a cause instead of committing anything,
 * so commands can combine them.
 */
#include "zorva/engine/cmd/view/browse.h"

#include <unistd.h>

#include <system_error>

#include <fmt/format.h>

#include "zorva/catalog/folders/tree.h"
#include "zorva/catalog/query/paths.h"
#include "zorva/engine/import/import.h"
#include "zorva/engine/files/rename.h"
#include "zorva/engine/session.h"
#include "zorva/engine/files/write_checks.h"
#include "zorva/engine/files/file_moves.h"

namespace zorva::engine::cmd::browse {

namespace fs = std::filesystem;

namespace {

// Gives an empty string for a bare name. A trailing slash would count as an empty last name, so
// "/p/trip/" gives "/p/trip"; move_folder cleans its paths with lexical_path first.
std::string parent_of(const std::string& path) { return fs::path(path).parent_path().string(); }

bool inside(const std::string& path, const std::string& folder) {
    // The added "/" keeps a sibling with a longer name out: "/p/trip2" starts with "/p/trip" but
    // not with "/p/trip/".
    return path == folder || path.starts_with(folder + "/") || catalog::query::folder_within(path, folder);
}

// Resolving fails for a path that doesn't exist, among other cases. The path is then used as
// given, so the comparison still has something to work with.
std::string canonical_or_plain(const std::string& path) {
    std::error_code ec;
    auto canonical = fs::canonical(path, ec);
    return ec ? path : canonical.string();
}

// Both directions count: a folder inside the library must not leave it, and moving a folder that
// holds the library would carry the library along.
bool overlap(const std::string& a, const std::string& b) {
    return catalog::query::folder_within(a, b) || catalog::query::folder_within(b, a);
}

// The library's own folders beside "Originals": they hold what the library made.
constexpr std::string_view OWN_FOLDERS[] = {"Originals", "thumbs", "Smart Previews", "denoise", "Interop"};

// A folder of photos that was put inside the library folder where originals don't belong (its
// cache, say): it may leave again. The library's own folders, and "Originals" with what is
// below it, stay where they are.
bool strayed_into(const Session& session, const std::string& library_folder, const std::string& from) {
    if (from == library_folder || !catalog::query::folder_within(from, library_folder)) return false;
    if (catalog::query::folder_within(from, (fs::path(library_folder) / "Originals").string())) return false;
    // Only a direct child of the library folder is compared with the own names. "thumbs" itself
    // stays, while a folder "thumbs/trip" gets past this test and may leave if the catalog has a
    // photo in it.
    if (parent_of(from) == library_folder)
        for (const std::string_view own : OWN_FOLDERS)
            if (fs::path(from).filename() == own) return false;
    // At least one cataloged file must lie below the folder; without one it isn't treated as a
    // folder of photos, and move_folder refuses it.
    for (const auto& [id, photo] : session.library.catalog.photos())
        if (const auto* file = photo->source.as_file(); file && catalog::query::folder_within(file->path, from))
            return true;
    return false;
}

// A request the folder's state refuses (a name taken, a folder not empty).
base::ErrorCause refused(std::string message) { return base::ErrorCause{base::ErrorKind::Invalid, std::move(message)}; }

// `path` named as a folder that isn't one: not found when nothing is there, refused when a
// file is.
base::ErrorCause not_a_folder(rename::MoveFs& disk, const std::string& path, std::string message) {
    return base::ErrorCause{disk.exists(path) ? base::ErrorKind::Invalid : base::ErrorKind::NotFound, std::move(message)};
}

}  // namespace

// Cleans a path by its text alone, without asking the disk, so links are not resolved.
// "/a//b/../c/" becomes "/a/c": empty parts and "." are dropped, and ".." removes the part before
// it.
std::string lexical_path(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    const bool absolute = path.starts_with('/');
    // After a trailing slash `start` equals the size; substr then gives an empty part, which is
    // dropped, and the loop ends.
    while (start <= path.size()) {
        const auto end = path.find('/', start);
        auto part = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (part != "." && !part.empty()) {
            parts.push_back(std::move(part));
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    std::string out = absolute ? "/" : "";
    for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? "/" : "") + parts[i];
    // A relative path with nothing left becomes "."; an absolute one is still "/".
    return out.empty() ? "." : out;
}

fsx::IoResult<void> rename_dir_no_replace(rename::MoveFs& disk, const std::string& from, const std::string& to) {
    auto renamed = disk.rename_dir(from, to);
    // Success and every failure but Unsupported go back as they are. Only when the file system
    // lacks this kind of rename does the existence check plus a plain rename take its place.
    if (renamed || renamed.error().reason() != fsx::IoKind::Unsupported) return renamed;
    if (disk.exists(to)) return std::unexpected(fsx::IoError::make(fsx::IoKind::AlreadyExists, to + " already exists"));
    return disk.rename_plain(from, to);
}

// Renames a folder, creating the parents of the new place when they are missing. Returns nothing
// on success and the cause otherwise. move_folder also calls it with the paths exchanged to undo a
// rename.
std::optional<base::ErrorCause> rename_folder_on_disk(rename::MoveFs& disk, const std::string& from,
                                                      const std::string& to) {
    if (!disk.is_dir(from)) return not_a_folder(disk, from, from + " is not a folder (moved or deleted?)");
    // For a respelling, both names can lead to the same folder, for instance when only upper and
    // lower case differ. The "already exists" and "into itself" checks would then refuse the
    // folder because of itself, so they are skipped.
    const bool respelling = rename::is_respelling(disk, from, to);
    if (!respelling && disk.exists(to)) return refused(to + " already exists");
    if (!respelling && inside(to, from)) return refused("a folder can't move into itself");
    const auto parent = parent_of(to);
    if (!parent.empty())
        if (auto made = disk.make_dirs(parent); !made) return prefixed(parent, base::ErrorCause::of(made.error()));
    const auto failed = [&](const fsx::IoError& e) {
        return prefixed(fmt::format("{} \u2192 {}", from, to), base::ErrorCause::of(e));
    };
    if (!respelling) {
        if (auto moved = rename_dir_no_replace(disk, from, to); !moved) return failed(moved.error());
        return std::nullopt;
    }
    // A respelling goes through a temporary name, because the rename that refuses a taken target
    // could see the old spelling as the target. "/p/Trip" goes to the hidden name and from there
    // to "/p/trip". The temporary sits in the same parent, and the process id keeps two running
    // processes from picking the same name.
    const auto temporary = (fs::path(from).parent_path() / fmt::format(".bn-rename-{}", ::getpid())).string();
    if (auto away = rename_dir_no_replace(disk, from, temporary); !away) return failed(away.error());
    // If the second step fails, the folder is put back under its old name where possible; the
    // error reported is that of the second step, not of the way back.
    if (auto there = rename_dir_no_replace(disk, temporary, to); !there) {
        (void)rename_dir_no_replace(disk, temporary, from);
        return failed(there.error());
    }
    return std::nullopt;
}

std::optional<base::ErrorCause> remove_empty_folder(rename::MoveFs& disk, const std::string& path) {
    if (!disk.is_dir(path)) return not_a_folder(disk, path, path + " is not a folder");
    auto names = disk.list(path);
    if (!names) return prefixed(path, base::ErrorCause::of(names.error()));
    // One entry of the listing is enough to refuse, so a created folder that has been filled since
    // is kept.
    if (!names->empty()) return refused(path + " is not empty");
    if (auto removed = disk.remove_dir(path); !removed) return prefixed(path, base::ErrorCause::of(removed.error()));
    return std::nullopt;
}

// An empty string stands for "no folder": two paths rename, only `from` removes the folder if it
// is empty, only `to` creates it, and two empty ones do nothing.
std::optional<base::ErrorCause> folder_on_disk(rename::MoveFs& disk, const std::string& from, const std::string& to) {
    if (!from.empty() && !to.empty()) return rename_folder_on_disk(disk, from, to);
    if (!from.empty()) return remove_empty_folder(disk, from);
    if (to.empty()) return std::nullopt;
    if (disk.exists(to)) return refused(to + " already exists");
    if (auto made = disk.make_dir(to); !made) return prefixed(to, base::ErrorCause::of(made.error()));
    return std::nullopt;
}

// Rewrites a path below `from` to the same place below `to`, or gives none when it isn't below it.
// With "/p/old" moved to "/q/new", "/p/old/a/x.jpg" leaves the rest "a/x.jpg" and becomes
// "/q/new/a/x.jpg"; the moved folder itself becomes `to`.
std::optional<std::string> moved_path(const std::string& path, const std::string& from, const std::string& to) {
    auto rest = catalog::query::relative_within(path, from);
    if (!rest) return std::nullopt;
    std::string out = to;
    std::size_t start = 0;
    while (start <= rest->size()) {
        const auto end = rest->find('/', start);
        const auto piece = rest->substr(start, end == std::string::npos ? std::string::npos : end - start);
        // Joining an empty piece would add a trailing slash to the path, so empty pieces are
        // skipped.
        if (!piece.empty()) out = (fs::path(out) / piece).string();
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return out;
}

// Changes the folder in place; an unset one or one outside `from` stays as it is.
void follow_library_folder(std::optional<std::string>& folder, const std::string& from, const std::string& to) {
    if (!folder) return;
    auto rest = catalog::query::folder_rest(*folder, from);
    if (!rest) return;
    fs::path out(to);
    for (const auto& part : *rest) out /= part;
    folder = out.string();
}

void follow_folder(Session& session, const std::string& from, const std::string& to) {
    auto& view = session.library.view;
    follow_library_folder(view.library_folder, from, to);
    follow_library_folder(view.filter.library_folder, from, to);
    // The browsed path and the filter's folder change together, so the filter keeps showing the
    // folder that is being browsed.
    if (view.browse)
        if (auto moved = moved_path(view.browse->path, from, to)) {
            view.browse->path = *moved;
            view.filter.folder = *moved;
        }
}

// Only builds the operations; the caller commits them. A moved folder leaves the names of its
// files alone, so each Relink keeps the photo's file name and replaces just its path.
std::vector<catalog::Op> folder_follow_ops(const catalog::Catalog& catalog, const std::string& from,
                                           const std::string& to) {
    std::vector<catalog::Op> out;
    for (const auto& [id, photo] : catalog.photos()) {
        const auto* file = photo->source.as_file();
        if (!file || !catalog::query::folder_within(file->path, from)) continue;
        if (auto moved = moved_path(file->path, from, to))
            out.push_back(catalog::ops::Relink{id, photo->file_name, catalog::model::Source::file(*moved), std::nullopt});
    }
    for (auto& op : catalog::folders::folder_records_follow(catalog, from, to)) out.push_back(std::move(op));
    return out;
}

std::expected<std::size_t, base::ErrorCause> move_folder(Session& session, const std::string& old_path,
                                                        const std::string& new_path) {
    const auto from = lexical_path(old_path), to = lexical_path(new_path);
    auto& disk = *session.files;
    if (!disk.is_dir(from)) return std::unexpected(not_a_folder(disk, from, from + " is not a folder"));
    if (session.library.storage && session.library.storage->persistent) {
        const auto library_folder = lexical_path(session.library.storage->folder.string());
        // The paths are compared as spelled and as resolved, since a link can lead into the
        // library folder from a path that looks unrelated.
        const auto real_library = canonical_or_plain(library_folder), real_from = canonical_or_plain(from);
        const bool strayed = strayed_into(session, library_folder, from) || strayed_into(session, real_library, real_from);
        if (!strayed && (overlap(library_folder, from) || overlap(real_library, real_from)))
            return std::unexpected(refused("the library's own folders can't be moved here"));
    }
    // Where the photos go is a place for originals, by the rule of every writer.
    if (auto refusal = WriteChecks{session}.check_write_folder(to)) return std::unexpected(refused(std::move(*refusal)));
    // This and the checks above come before the rename, so a failure up to here leaves the folder
    // where it is.
    if (auto repaired = SidecarRepairs{session}.repair_sidecars_with(disk); !repaired)
        return std::unexpected(base::ErrorCause::of(repaired.error()));
    // Noted before the disk changes. It is finished with true when the folder is at its old place
    // and with false once the move is committed.
    auto intent = FileMoves{session}.note_folder(disk, from, to);
    if (!intent) return std::unexpected(base::ErrorCause::of(intent.error()));
    if (auto failed = rename_folder_on_disk(disk, from, to)) {
        FileMoves{session}.finish(*intent, true);
        return std::unexpected(std::move(*failed));
    }
    const std::vector<rename::FileMove> folders{{from, to}};
    FileMoves{session}.settle(folders);
    auto follow = folder_follow_ops(session.library.catalog, from, to);
    // The list also holds operations for folder records, so only the Relinks are counted as moved
    // photos.
    const auto relinked = static_cast<std::size_t>(std::count_if(follow.begin(), follow.end(), [](const catalog::Op& op) {
        return std::holds_alternative<catalog::ops::Relink>(op.value);
    }));
    const auto name = fs::path(to).filename().string();
    // The same parent means only the name changed: "/p/a" to "/p/b" is labeled a rename, "/p/a" to
    // "/q/a" a move.
    const auto label = parent_of(from) == parent_of(to) ? fmt::format("Rename Folder to \u201c{}\u201d", name)
                                                        : fmt::format("Move Folder \u201c{}\u201d", name);
    session.file_stage("commit");
    // The FolderMove runs from the new place to the old one, the direction an undo has to take.
    auto committed = session.commit_with_folder(label, catalog::Op(catalog::ops::Batch{std::move(follow)}),
                                                FolderMove{to, from});
    if (!committed) {
        auto cause = base::ErrorCause::of(committed.error());
        // If the way back fails too, the folder is still at its new place while the catalog has
        // the old paths. Both causes are reported, and the intent is deliberately left unfinished
        // here.
        if (auto back = rename_folder_on_disk(disk, to, from)) {
            cause.message += "; moving it back failed too: " + back->message;
        } else {
            FileMoves{session}.finish(*intent, true);
        }
        return std::unexpected(std::move(cause));
    }
    FileMoves{session}.finish(*intent, false);
    follow_folder(session, from, to);
    return relinked;
}

// Lists the supported photo files directly in the folder, without going into subfolders and in no
// particular order. A folder that can't be opened gives an empty list, the same as one without
// photos.
std::vector<fs::path> photo_files_in(const fs::path& folder) {
    std::vector<fs::path> out;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return out;
    // With an error code, increment doesn't throw, so a listing that fails midway returns the
    // files found so far.
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const auto& path = it->path();
        if (path.filename().native().starts_with('.')) continue;
        // A separate code, so that a file whose type can't be read is skipped without ending the
        // loop through `ec`.
        std::error_code kind;
        if (!fs::is_regular_file(path, kind) || !import::is_supported(path)) continue;
        out.push_back(path);
    }
    return out;
}

}  // namespace zorva::engine::cmd::browse
