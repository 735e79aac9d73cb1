/*
 * Builds the tree of volumes and folders with their photo counts, and works out the ops for the
 * records kept about folders. folder_tree first gathers flat levels by key, each with only the
 * photos directly in it. build then nests them from the leaves up, sort orders siblings, and
 * mark_selectable sets its flag last, once the roots are known. The functions that return ops
 * leave applying them to the caller.
 */
#include "zorva/catalog/folders/tree.h"

#include <algorithm>
#include <map>

#include "zorva/base/unicode.h"
#include "zorva/catalog/folders/paths.h"
#include "zorva/catalog/query/paths.h"

namespace zorva::catalog::folders {

std::optional<FolderNode> build(const std::string& key, const Levels& levels,
                                const std::map<std::string, FolderRecord>& records) {
    const auto it = levels.find(key);
    if (it == levels.end()) return std::nullopt;
    const Level& level = it->second;
    // Both numbers start as the folder's own photos. The children arrive with finished totals, so
    // own 2 with children of 3 and 4 ends as a count of 9.
    FolderNode node{level.name, level.path, {}, level.own, level.own, level.volume, true, std::nullopt};
    for (const auto& child : level.children)
        if (auto built = build(child, levels, records)) node.children.push_back(std::move(*built));
    sort(node.children);
    for (const auto& child : node.children) node.count += child.count;
    if (const auto r = records.find(key); r != records.end()) node.label = r->second.label;
    return node;
}

void sort(std::vector<FolderNode>& nodes) {
    std::vector<std::pair<std::string, std::size_t>> keys;
    // Each name is lowered once and paired with its index. The nodes stay in place until the order
    // is settled, because the comparison still reads their names.
    for (std::size_t i = 0; i < nodes.size(); ++i) keys.emplace_back(base::to_lower(nodes[i].name), i);
    std::stable_sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first < b.first;
        // Names that differ only in case get a fixed order, and identical names keep the order
        // they came in.
        return nodes[a.second].name < nodes[b.second].name;
    });
    std::vector<FolderNode> sorted;
    sorted.reserve(nodes.size());
    for (const auto& k : keys) sorted.push_back(std::move(nodes[k.second]));
    nodes = std::move(sorted);
}

// Any volume but "/" can be selected. A folder cannot if another root lies within it: with
// /Volumes/Card as a root, the folder /Volumes under "/" is not selectable.
void mark_selectable(std::vector<FolderNode>& nodes, std::span<const std::string> other_roots) {
    for (auto& node : nodes) {
        if (node.volume) {
            node.selectable = node.path != "/";
        } else {
            node.selectable = std::none_of(other_roots.begin(), other_roots.end(), [&](const std::string& root) {
                return query::folder_within(root, node.path);
            });
        }
        mark_selectable(node.children, other_roots);
    }
}

std::vector<FolderNode> folder_tree(const Catalog& catalog) {
    // Counting per folder text first means each folder is placed once rather than once per photo.
    std::map<std::string, std::uint64_t> per_folder;
    for (const auto& [id, p] : catalog.photos()) {
        if (p->deleted || p->local) continue;
        const auto* file = p->source.as_file();
        if (file == nullptr) continue;
        if (const auto folder = folder_of_path(file->path)) ++per_folder[std::string(*folder)];
    }
    Levels levels;
    std::vector<std::string> roots;
    for (const auto& [folder, count] : per_folder) {
        const auto placed = place(folder);
        if (!placed) continue;
        const std::string root_key = query::folder_key(placed->root);
        // Paths that share a key share a level, and the first one met gives it its name and path.
        // roots takes the key only on that first insertion.
        if (levels.try_emplace(root_key, Level{placed->name, placed->root, {}, 0, true}).second)
            roots.push_back(root_key);
        // Starting from empty text for "/" makes the first component "/home" and not "//home".
        std::string current = placed->root == "/" ? std::string() : placed->root;
        std::string parent = root_key;
        for (const auto& component : placed->rest) {
            current += "/";
            current += component;
            std::string key = query::folder_key(current);
            // The child is linked only when its level is new. Linking it again would build it
            // twice and double its count.
            if (levels.try_emplace(key, Level{component, current, {}, 0, false}).second)
                levels[parent].children.push_back(key);
            parent = std::move(key);
        }
        // parent is now the deepest level reached. Only it takes the photos, and its ancestors
        // gain them in build.
        levels[parent].own += count;
    }
    std::vector<FolderNode> nodes;
    for (const auto& key : roots)
        if (auto node = build(key, levels, catalog.folder_records())) nodes.push_back(std::move(*node));
    sort(nodes);
    std::vector<std::string> other_roots;
    for (const auto& node : nodes)
        if (node.path != "/") other_roots.push_back(node.path);
    mark_selectable(nodes, other_roots);
    return nodes;
}

std::optional<FolderRecord> folder_record(const Catalog& catalog, std::string_view folder) {
    const auto key = record_key(folder);
    if (!key) return std::nullopt;
    const auto it = catalog.folder_records().find(*key);
    if (it == catalog.folder_records().end()) return std::nullopt;
    return it->second;
}

// A null label still makes a record, one with no label in it, unlike the nullopt that
// folder_records_follow passes in place of a record.
Op folder_label_op(std::string_view folder, std::optional<model::ColorLabel> label) {
    return ops::SetFolderRecord{std::string(folder), FolderRecord{label}};
}

// Carries records along when a folder moves. From /a/x to /b, the record at /a/x goes to /b and
// the one at /a/x/y to /b/y, while those already at or under /b are cleared. Nothing is returned
// when either folder has no key or both have the same one.
std::vector<Op> folder_records_follow(const Catalog& catalog, std::string_view from, std::string_view to) {
    const auto old_key = record_key(from);
    const auto new_key = record_key(to);
    if (!old_key || !new_key || *old_key == *new_key) return {};
    std::string base = *new_key;
    // With "/" as the new key the base becomes empty, so a component x joins as "/x".
    if (base.ends_with('/')) base.pop_back();
    std::vector<std::pair<std::string, FolderRecord>> moved;
    std::vector<Op> out;
    for (const auto& [key, record] : catalog.folder_records()) {
        const bool in_old = query::key_within(key, *old_key);
        if (in_old || query::key_within(key, *new_key)) out.push_back(ops::SetFolderRecord{key, std::nullopt});
        if (!in_old) continue;
        if (key == *old_key) {
            // The folder's own record takes the new key itself, as base may have lost its slash.
            moved.emplace_back(*new_key, record);
            continue;
        }
        std::string target = base;
        for (const auto& component : query::folder_rest(key, *old_key).value_or(std::vector<std::string>{}))
            target += "/" + component;
        moved.emplace_back(query::folder_key(target), record);
    }
    // The new records must follow all the clearing ops. Moving /a to /a/b with records at both
    // clears /a/b and then sets it from /a; the other way round, the moved record would be lost.
    for (auto& [key, record] : moved) out.push_back(ops::SetFolderRecord{std::move(key), std::move(record)});
    return out;
}

}  // namespace zorva::catalog::folders
