#pragma once
// The folders that hold the library's photos, as a tree under their disk roots, with
// counts and folder labels; and the operations that change folder records.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "zorva/catalog/catalog.h"
#include "zorva/catalog/folders/folder_record.h"
#include "zorva/json/describe.h"

namespace zorva::catalog::folders {

struct FolderNode {
    std::string name;  // the component, or a disk root's display name
    std::string path;  // the root's path, then "/" and each component down to here
    std::vector<FolderNode> children;
    std::uint64_t count = 0;  // photos here and below
    std::uint64_t own = 0;    // photos directly here
    bool volume = false;      // a disk root
    bool selectable = true;   // false when choosing it would cover more than one disk
    std::optional<model::ColorLabel> label;
    friend bool operator==(const FolderNode&, const FolderNode&) = default;
};

constexpr auto json_record(std::type_identity<FolderNode>) {
    using N = FolderNode;
    using json::field;
    return json::record("FolderNode", field("name", &N::name), field("path", &N::path), field("count", &N::count),
                        field("own", &N::own), field("volume", &N::volume), field("selectable", &N::selectable),
                        field("label", &N::label).omit_if_none(), field("children", &N::children));
}

// One folder while the tree is built, by folder key.
struct Level {
    std::string name;
    std::string path;
    std::vector<std::string> children;  // folder keys, in the order first met
    std::uint64_t own = 0;
    bool volume = false;
};

using Levels = std::unordered_map<std::string, Level>;

// The node of a folder key with its subtree, or none when the key has no level.
std::optional<FolderNode> build(const std::string& key, const Levels& levels,
                                const std::map<std::string, FolderRecord>& records);
// Lower-cased name bytes, then exact bytes; stable.
void sort(std::vector<FolderNode>& nodes);
// Marks every node of the tree; `other_roots` are the paths of the disk roots besides "/".
void mark_selectable(std::vector<FolderNode>& nodes, std::span<const std::string> other_roots);

// The library's folders (photos neither deleted nor local), top-level nodes sorted.
std::vector<FolderNode> folder_tree(const Catalog& catalog);
// The record filed under the path's record key.
std::optional<FolderRecord> folder_record(const Catalog& catalog, std::string_view folder);
// Sets a folder's label; no label keeps an empty record.
Op folder_label_op(std::string_view folder, std::optional<model::ColorLabel> label);
// Moves the records of a folder and its subfolders to a new place, replacing what was
// filed there.
std::vector<Op> folder_records_follow(const Catalog& catalog, std::string_view from, std::string_view to);

}  // namespace zorva::catalog::folders
