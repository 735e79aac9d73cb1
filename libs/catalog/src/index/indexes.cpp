/*
 * Builds lookups over the catalog's photos, albums and stacks on first request, then keeps them in
 * step with changes. The const getters build under a once flag or a mutex, so concurrent readers
 * share one build; the change methods take no lock and need to run while no reader is active.
 * Updating a lookup that isn't built yet does nothing, since the later build reads the maps as
 * they then stand.
 */
#include "zorva/catalog/index/indexes.h"

#include <algorithm>

#include "zorva/catalog/keywords/used.h"

namespace zorva::catalog::index {

struct Indexes::Used {
    std::mutex mutex;
    std::optional<keywords::UsedKeywords> built;
};

Indexes::Indexes() : used_(std::make_unique<Used>()) {}

// A copy takes nothing from its source: it starts unbuilt and fills from the maps passed to it.
Indexes::Indexes(const Indexes&) : Indexes() {}

Indexes::~Indexes() = default;

const PhotoList& Indexes::photo_list(
    const std::map<model::PhotoId, std::shared_ptr<const model::Photo>>& photos) const {
    Photos& p = *photos_;
    std::call_once(p.once, [&] {
        p.list.reserve(photos.size());
        // Map iteration leaves the list sorted by id, which the binary search in photo_replaced
        // relies on.
        for (const auto& [id, record] : photos) p.list.emplace_back(id, record.get());
        p.built = true;
    });
    return p.list;
}

void Indexes::photos_added_or_removed() {
    photo_written();
    // A once flag can't be rearmed, so the whole holder is replaced; references to the old list
    // end here.
    if (photos_->built) photos_ = std::make_unique<Photos>();
}

void Indexes::photo_replaced(model::PhotoId id, const model::Photo* record) {
    if (!photos_->built) return;
    auto& list = photos_->list;
    auto it = std::lower_bound(list.begin(), list.end(), id, [](const auto& e, model::PhotoId v) { return e.first < v; });
    if (it != list.end() && it->first == id) it->second = record;
}

const keywords::UsedKeywords& Indexes::used_keywords(
    const std::map<model::PhotoId, std::shared_ptr<const model::Photo>>& photos) const {
    std::lock_guard lock(used_->mutex);
    if (!used_->built) {
        const PhotoList& list = photo_list(photos);
        used_->built = keywords::used_keywords([&](PhotoVisit visit) {
            for (const auto& [id, p] : list) visit(*p);
        });
    }
    return *used_->built;
}

void Indexes::photo_written() { used_->built.reset(); }

const AlbumLists& Indexes::album_lists(const std::map<model::AlbumId, model::Album>& albums) const {
    std::call_once(albums_once_, [&] {
        for (const auto& [id, album] : albums) albums_[id] = {album.photos.begin(), album.photos.end()};
        albums_built_ = true;
    });
    return albums_;
}

const StackCache& Indexes::stack_cache(const std::map<model::StackId, model::Stack>& stacks) const {
    std::call_once(stacks_once_, [&] {
        std::unordered_map<model::PhotoId, model::StackId> map;
        bool usable = true;
        for (const auto& [id, stack] : stacks) {
            for (model::PhotoId p : stack.photos) {
                auto [it, inserted] = map.try_emplace(p, id);
                // One photo can't map to two stacks: if stack 1 holds 5 and 6 and stack 2 holds 6
                // and 7, photo 6 clashes and stacks_ is left unset.
                if (!inserted && it->second != id) usable = false;
            }
            if (!usable) break;
        }
        if (usable) stacks_ = std::move(map);
        stacks_built_ = true;
    });
    return stacks_;
}

void Indexes::album_changed(model::AlbumId id, const std::vector<model::PhotoId>* photos) {
    if (!albums_built_) return;
    if (photos) {
        albums_[id] = {photos->begin(), photos->end()};
    } else {
        albums_.erase(id);
    }
}

void Indexes::stack_changed(model::StackId id, std::span<const model::PhotoId> old_photos,
                            std::span<const model::PhotoId> new_photos) {
    if (!stacks_built_ || !stacks_) return;
    for (model::PhotoId p : old_photos) {
        auto it = stacks_->find(p);
        // A photo already reassigned to another stack keeps that entry.
        if (it != stacks_->end() && it->second == id) stacks_->erase(it);
    }
    for (model::PhotoId p : new_photos) (*stacks_)[p] = id;
}

}  // namespace zorva::catalog::index
