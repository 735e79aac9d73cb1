#pragma once
// Folder keys: the one comparable form of a folder or file path in the catalog, and
// the tests built on them. Paths in either separator style are accepted ("\" reads as
// "/"), with drive letters, network shares and the "\\?\" and "\\.\" prefixes.
// All functions are total: any byte string gives an answer.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorva::catalog::query {

struct SplitPath {
    std::string root;                // "", a drive such as "c:", or "//server/share"
    std::vector<std::string> parts;  // components with "." and ".." resolved
    bool absolute = false;
    friend bool operator==(const SplitPath&, const SplitPath&) = default;
};

// `fold_drive` lower-cases a drive letter.
SplitPath split_path(std::string_view path, bool fold_drive);

// "/Users/ann/./Photos/../Trip/" gives "/Users/ann/Trip"; "C:\x\" gives "c:/x".
// Letter case is kept except for a drive letter.
std::string folder_key(std::string_view path);

// Whether `key` is `container` or lies below it (trailing "/" ignored on both);
// never within an empty container.
bool key_within(std::string_view key, std::string_view container);

bool folder_within(std::string_view path, std::string_view folder);

// The components of `path` below `root`, as written in `path`; none when the path is
// not within the root.
std::optional<std::vector<std::string>> folder_rest(std::string_view path, std::string_view root);

// `folder_rest` joined with "/"; empty for the root itself.
std::optional<std::string> relative_within(std::string_view path, std::string_view root);

// The text without trailing separators, keeping a root ("/", "C:\") whole.
std::string trim_folder(std::string_view text);

// Whether the stored file path lies directly in the folder (or anywhere below it with
// `subfolders`), compared byte for byte without making keys.
bool in_folder(std::string_view file_path, std::string_view folder, bool subfolders);

// Whether a photo's file lies under the folder with key `root_key`. A photo of a
// browsed local folder, or one without a file path, never does.
bool photo_in_root(std::optional<std::string_view> source_path, bool local, std::string_view root_key);

}  // namespace zorva::catalog::query
