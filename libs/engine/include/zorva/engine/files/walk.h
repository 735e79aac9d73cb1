#pragma once
// The one folder walker: every feature that gathers files from a folder tree uses it.
// Bounded in depth and in the directory entries it reads, it skips hidden entries, follows
// links to folders without looping, can leave one folder out and can hand every folder's
// full listing to a listener. It never fails: what cannot be read is passed over.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorva::engine::walk {

// What every caller passes: folders this deep are not read (the root has depth 0) ...
inline constexpr std::size_t MAX_DEPTH = 32;
// ... and no more directory entries than this are read in all.
inline constexpr std::size_t MAX_ENTRIES = 1'000'000;

// An entry's own type: a symbolic link is Other whatever it points to, as is an entry whose
// type could not be read.
enum class EntryKind : std::uint8_t { File = 0, Dir = 1, Other = 2 };

struct Listed {
    std::string name;  // the entry's name as the system gave it (any bytes)
    EntryKind kind = EntryKind::Other;
    friend bool operator==(const Listed&, const Listed&) = default;
};

// Called once per folder opened, after it was read and before its children are visited:
// the folder as reached, its entries in the system's order (hidden ones included), and
// whether the listing is complete (false when an entry could not be read or the entry
// limit stopped the folder).
using Listener = std::function<void(const std::filesystem::path& folder, std::vector<Listed> listing, bool complete)>;
using FileTest = std::function<bool(const std::filesystem::path&)>;

// How the folders are read: ahead of the walk, side by side on the worker pool, or each one
// as the walk comes to it. The walk is the same either way, its files, counts, listings and
// links; only the time differs.
enum class Reading : std::uint8_t { Parallel, Serial };

struct Walked {
    std::vector<std::filesystem::path> files;  // accepted by the file test, in walk order
    std::size_t entries = 0;                   // directory entries read
    bool truncated = false;                    // a limit left something unread
    // The links to folders outside the root, not followed, as reached, in walk order.
    std::vector<std::string> links_out;
};

// Depth first, each folder's children in ascending name order, a subfolder's content before
// its next sibling. The walk never leaves the root: a link to a folder is followed only when
// its target lies inside the root (both resolved), and then only once per target (the root
// counts as walked), links of one folder taken in name order; files reached through a link
// are reported under the link's path. A broken link is offered to the file test as a file,
// as is a link to a file wherever it points. `skip` leaves out that folder and everything
// below it, also when reached under another spelling or through a link.
Walked walk(const std::filesystem::path& root, const std::optional<std::filesystem::path>& skip,
            std::size_t max_depth, std::size_t max_entries, const Listener& listener, const FileTest& test,
            Reading reading = Reading::Parallel);

// The same walk giving each file as the text of its path, offered to `test` as that text: no
// path object is made for a file (a large tree has hundreds of thousands).
using PathTest = std::function<bool(std::string_view path)>;
struct WalkedPaths {
    std::vector<std::string> files;  // accepted by the test, in walk order
    std::size_t entries = 0;
    bool truncated = false;
    std::vector<std::string> links_out;
};
WalkedPaths walk_paths(const std::filesystem::path& root, const std::optional<std::filesystem::path>& skip,
                       std::size_t max_depth, std::size_t max_entries, const Listener& listener, const PathTest& test,
                       Reading reading = Reading::Parallel);

// The preset files a preset import takes from a folder: extension "xmp", "zip", "lmp",
// "bnpreset", "bneffect", "mplumpack" or "lrtemplate" in any ASCII letter case.
bool is_preset_file(const std::filesystem::path& path);

}  // namespace zorva::engine::walk
