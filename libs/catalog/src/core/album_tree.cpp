/*
 * Sorts the albums of the folder tree and follows the links that smart album rules make between
 * albums. Both child listings collect pointers into albums_ and pass them through one shared sort,
 * so they agree on order. The reachability walk reads rules instead of parents, and
 * album_filter_problem relies on it to find a filter that would close a circle.
 */
#include <algorithm>
#include <unordered_set>

#include "core/filter_seam.h"
#include "zorva/base/unicode.h"
#include "zorva/catalog/catalog.h"

namespace zorva::catalog {
namespace {

struct SiblingKey {
    const model::Album* album;
    std::string lower_name;
};

bool sibling_before(const SiblingKey& a, const SiblingKey& b) {
    const model::Album& x = *a.album;
    const model::Album& y = *b.album;
    if (x.folder != y.folder) return x.folder;
    // Tested before the numbers, because value_or(0) below would otherwise make an album without
    // an order equal to one with order 0.
    if (x.order.has_value() != y.order.has_value()) return x.order.has_value();
    const std::uint32_t ox = x.order.value_or(0);
    const std::uint32_t oy = y.order.value_or(0);
    if (ox != oy) return ox < oy;
    if (a.lower_name != b.lower_name) return a.lower_name < b.lower_name;
    // The id settles equal names, such as "Trip" and "trip", so the result doesn't depend on the
    // order in which the map is walked.
    return x.id < y.id;
}

std::vector<const model::Album*> in_sibling_order(std::vector<const model::Album*> albums) {
    std::vector<SiblingKey> keys;
    keys.reserve(albums.size());
    for (const model::Album* a : albums) keys.push_back({a, base::to_lower(a->name)});
    std::sort(keys.begin(), keys.end(), sibling_before);
    for (std::size_t i = 0; i < keys.size(); ++i) albums[i] = keys[i].album;
    return albums;
}

}  // namespace

std::vector<const model::Album*> Catalog::album_children(std::optional<AlbumId> parent) const {
    std::vector<const model::Album*> children;
    for (const auto& [id, a] : albums_)
        if (a.parent == parent) children.push_back(&a);
    return in_sibling_order(std::move(children));
}

std::unordered_map<std::optional<AlbumId>, std::vector<const model::Album*>> Catalog::album_children_by_parent()
    const {
    // A parent without children gets no entry, so look keys up with find.
    std::unordered_map<std::optional<AlbumId>, std::vector<const model::Album*>> tree;
    for (const auto& [id, a] : albums_) tree[a.parent].push_back(&a);
    for (auto& [parent, children] : tree) children = in_sibling_order(std::move(children));
    return tree;
}

bool Catalog::album_children_are_ordered(std::optional<AlbumId> parent) const {
    return std::any_of(albums_.begin(), albums_.end(),
                       [&](const auto& e) { return e.second.parent == parent && e.second.order.has_value(); });
}

std::optional<AlbumId> Catalog::quick_collection() const {
    for (const auto& [id, a] : albums_)
        if (a.quick) return id;
    return std::nullopt;
}

bool Catalog::album_reaches(AlbumId from, AlbumId target) const {
    std::vector<AlbumId> pending{from};
    std::unordered_set<AlbumId> visited;
    while (!pending.empty()) {
        const AlbumId id = pending.back();
        pending.pop_back();
        // Rules may refer to each other in a circle; skipping albums already seen is what ends the
        // walk.
        if (!visited.insert(id).second) continue;
        const model::Album* a = album(id);
        if (!a || !a->smart) continue;
        const std::vector<AlbumId> tested = seam::albums_tested(*a->smart);
        if (std::find(tested.begin(), tested.end(), target) != tested.end()) return true;
        pending.insert(pending.end(), tested.begin(), tested.end());
    }
    return false;
}

}  // namespace zorva::catalog
