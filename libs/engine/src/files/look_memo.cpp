/*
 * Keeps looks in a short list, newest first, under a key of path, file stamp, lens and profiles,
 * so that a changed file no longer matches. recall_for builds such a key from the file as it is
 * now; find and keep share the list under one mutex.
 */
#include "zorva/engine/files/look_memo.h"

#include <algorithm>

#include "zorva/engine/develop/camera_profiles.h"

namespace zorva::engine::files {

std::optional<RememberedLook> LookMemo::find(const LookKey& key) const {
    std::shared_ptr<const RememberedLook> found;
    {
        const std::lock_guard lock(mutex_);
        const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.first == key; });
        if (it == entries_.end()) return std::nullopt;
        found = it->second;
    }
    // Copied outside the lock: a colour with a gain table map is large.
    return *found;
}

void LookMemo::keep(LookKey key, RememberedLook look) {
    auto entry = std::make_shared<const RememberedLook>(std::move(look));
    const std::lock_guard lock(mutex_);
    // Of one path, only entries for another lens with the same stamp and profiles survive, so
    // looks of an older state of the file go at once.
    std::erase_if(entries_, [&](const auto& e) {
        const LookKey& k = e.first;
        return k.path == key.path && (k.lens == key.lens || !(k.stamp == key.stamp) || k.profiles != key.profiles);
    });
    entries_.emplace_front(std::move(key), std::move(entry));
    if (entries_.size() > LIMIT) entries_.pop_back();
}

std::optional<LookRecall> recall_for(const std::string& path, LookMemo& looks) {
    const auto stamp = FileStamp::of(path);
    if (!stamp) return std::nullopt;
    return LookRecall{&looks, LookKey{path, *stamp, camera_profiles::cache_key()}};
}

std::size_t LookMemo::size() const {
    const std::lock_guard lock(mutex_);
    return entries_.size();
}

}  // namespace zorva::engine::files
