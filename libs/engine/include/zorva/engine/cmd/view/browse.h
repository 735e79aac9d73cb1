#pragma once
// Disk folders: renaming, moving and creating them and moving photo files into one, each one
// undo step that changes the disk back; and listing a folder's photo files.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "zorva/catalog/ops/op.h"
#include "zorva/engine/cmd/spec.h"
#include "zorva/engine/files/rename/move_fs.h"

namespace zorva::catalog {
class Catalog;
}
namespace zorva::engine {
class Session;
}

namespace zorva::engine::cmd::browse {

// "folder.rename", "folder.move", "folder.create", "photo.moveToFolder", then the browsing
// entries, whose handlers come with their feature.
std::vector<CommandSpec> specs();

// The path with "." parts dropped and each ".." taking the part before it; the disk is not
// asked.
std::string lexical_path(const std::string& path);

// Renames or moves the folder on disk and relinks the catalog's photos in it, one undo step;
// the number of photos relinked. A folder that is not there is not found; a name taken or a
// place refused is invalid; the disk's and the catalog's failures keep their kinds.
std::expected<std::size_t, base::ErrorCause> move_folder(Session& session, const std::string& from, const std::string& to);

// The folder renamed or moved on disk without replacing anything; a respelling of its name
// goes through a hidden sibling.
std::optional<base::ErrorCause> rename_folder_on_disk(rename::MoveFs& disk, const std::string& from,
                                                      const std::string& to);
fsx::IoResult<void> rename_dir_no_replace(rename::MoveFs& disk, const std::string& from, const std::string& to);

// Both set: renames or moves the folder; `to` empty: removes the empty folder `from`;
// `from` empty: creates `to`, refused when anything is there.
std::optional<base::ErrorCause> folder_on_disk(rename::MoveFs& disk, const std::string& from, const std::string& to);
std::optional<base::ErrorCause> remove_empty_folder(rename::MoveFs& disk, const std::string& path);

// The relinks of the catalog's photos within `from` and the moves of its folder records.
std::vector<catalog::Op> folder_follow_ops(const catalog::Catalog& catalog, const std::string& from,
                                           const std::string& to);

// Where a path within `from` lies after the folder moved to `to`; none when it is not within.
std::optional<std::string> moved_path(const std::string& path, const std::string& from, const std::string& to);
// A stored folder within `from`, moved along.
void follow_library_folder(std::optional<std::string>& folder, const std::string& from, const std::string& to);
// The view's library folder, the filter's library folder and the browsed folder follow.
void follow_folder(Session& session, const std::string& from, const std::string& to);

// The photo files directly in a folder, in listing order: regular files (links followed) of
// a supported type whose names do not begin with a dot. Unreadable entries are skipped.
std::vector<std::filesystem::path> photo_files_in(const std::filesystem::path& folder);

}  // namespace zorva::engine::cmd::browse
