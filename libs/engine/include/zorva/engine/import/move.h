#pragma once
// Putting one photo file into a destination folder for an import, safely: a copy counts only
// once it was read back from the disk and matched the original; a move first places a second
// name (or a verified copy) and removes the original only after the library was saved with
// the new path; sidecars travel with a moved photo and never replace a different one. No
// failure touches an original, and no half-written file ever carries a visible name.
//
// Every function reaches the disk through a FileCalls table (the real one by default), so
// that tests can fail or record single calls.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zorva/base/error.h"
#include "zorva/base/siphash.h"
#include "zorva/engine/file_calls.h"
#include "zorva/fsx/io_error.h"

namespace zorva::engine::import_move {

// Content comparisons and hashing read files in pieces of this size.
inline constexpr std::size_t CHUNK = std::size_t{1} << 20;
// Name candidates after the name itself: "{stem}-{n}{ext}" for n up to this.
inline constexpr std::uint32_t MOST_SUFFIX = 99'999;

struct PlacedSidecar {
    std::filesystem::path from;
    std::filesystem::path to;
    bool created = false;  // false: an identical sidecar already lay at `to`
    bool by_stem = false;  // name.xmp rather than name.ext.xmp
    friend bool operator==(const PlacedSidecar&, const PlacedSidecar&) = default;
};

// A moved photo before and after finishing.
struct Placed {
    std::filesystem::path from;
    std::filesystem::path to;  // a second hard link to `from`, or a verified copy
    std::vector<PlacedSidecar> sidecars;  // in the order of their original paths
    friend bool operator==(const Placed&, const Placed&) = default;
};

// A sidecar left where it was by finish, and why.
using KeptSidecar = std::pair<std::string, std::string>;

// A verified copy of `source` under the first free name in `folder` (made with its parents);
// `expected` is the original's content hash as read while probing. The message names the
// file and says that the original is untouched; the kind is the file system's (i/o when
// every name tried is taken).
std::expected<std::filesystem::path, base::ErrorCause> copy_new(const std::filesystem::path& source,
                                                                const std::filesystem::path& folder,
                                                                std::string_view name,
                                                                const std::optional<base::Hash128>& expected,
                                                                const FileCalls& calls = FileCalls::system());

// The photo and its sidecars placed under the first free name in `folder`; the originals stay.
// The kind is the file system's (i/o when every name is taken or a different sidecar is there).
std::expected<Placed, base::ErrorCause> place(const std::filesystem::path& source, const std::filesystem::path& folder,
                                              std::string_view name, const FileCalls& calls = FileCalls::system());

// Once the library holds the new path: removes the original and the sidecars that moved. The
// sidecars that stay, with why; or why the original stays (then nothing was removed): not
// found when either file is gone, corrupt when the new one no longer matches, else the
// file system's kind.
std::expected<std::vector<KeptSidecar>, base::ErrorCause> finish(const Placed& placed,
                                                                 const FileCalls& calls = FileCalls::system());

// The sidecar part of finish, for a photo whose original is gone already: each sidecar that
// arrived unchanged leaves the old place. Those that stay, with why.
std::vector<KeptSidecar> finish_sidecars(const Placed& placed, const FileCalls& calls = FileCalls::system());

// Where a sidecar goes beside a moved photo: the photo's stem or its whole name, then the
// sidecar's own extension as written.
std::filesystem::path sidecar_beside(const std::filesystem::path& photo, const std::filesystem::path& sidecar,
                                     bool by_stem);

// Removes what the placement made, but never the last name of a file whose original is gone
// or changed (that one is kept and logged). Never fails.
void rollback(const Placed& placed, const FileCalls& calls = FileCalls::system());

// A verified copy at `target`, which must not exist: written and synced under a hidden name
// beside it, read back from the disk, then renamed without replacing (a volume that can't do
// that gets the copy written in place, created exclusively). Removes what it made on failure.
fsx::IoResult<void> copy_verified(const std::filesystem::path& source, const std::filesystem::path& target,
                                  const std::optional<base::Hash128>& expected,
                                  const FileCalls& calls = FileCalls::system());

// A hard link when `source` is no symbolic link and the volume has them, else a verified copy.
fsx::IoResult<void> link_or_copy(const std::filesystem::path& source, const std::filesystem::path& target,
                                 const FileCalls& calls = FileCalls::system());

// Equal sizes, then equal bytes piece by piece.
fsx::IoResult<bool> same_bytes(const std::filesystem::path& a, const std::filesystem::path& b,
                               const FileCalls& calls = FileCalls::system());

// The content hash of a file's bytes (the one recorded while probing).
fsx::IoResult<base::Hash128> hash_file(const std::filesystem::path& path);
fsx::IoResult<base::Hash128> hash_file(const std::filesystem::path& path, const FileCalls& calls);
// The same from the current offset of a file open for reading; `path` names it in errors.
fsx::IoResult<base::Hash128> hash_open(int fd, const std::filesystem::path& path, const FileCalls& calls);

// Reads into `into` until it is full or the file ends; the count read.
fsx::IoResult<std::size_t> fill(int fd, std::span<std::uint8_t> into, const FileCalls& calls = FileCalls::system());

// Whether none of the candidate's four sidecar names is taken, other than by a file with the
// bytes of one of `own` (none given: any taken name counts).
bool sidecar_names_free(const std::filesystem::path& candidate, std::span<const std::filesystem::path> own,
                        const FileCalls& calls = FileCalls::system());

// The sidecars that travel with a moved photo, by path, and whether each is named by stem.
std::vector<std::pair<std::filesystem::path, bool>> sidecars_of(const std::filesystem::path& source,
                                                                const FileCalls& calls = FileCalls::system());

// The file name of the first photo in the sidecar's folder whose stem, folded, is the
// sidecar's folded stem; none when there is none or the folder can't be listed.
std::optional<std::string> sibling_photo(const std::filesystem::path& sidecar);
std::optional<std::string> sibling_photo(const std::filesystem::path& sidecar, const FileCalls& calls);

// Whether `path` lies in `folder`, by components, else after resolving both.
bool inside(const std::filesystem::path& path, const std::filesystem::path& folder);

}  // namespace zorva::engine::import_move
