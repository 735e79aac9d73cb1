// Thumbnail notes: whether a photo's thumbnail is current or on its way, so that the grid asks
// again only when the photo record or the size bucket changed.
#include <iterator>

#include "zorva/ui/render/renderer.h"

namespace zorva::ui::render {

// The full thumbnail wins over the quick one, which is shown only until the full one is there.
const Tex* Renderer::thumb(PhotoId photo) const {
    if (const auto it = textures.find(Slot::thumb(photo)); it != textures.end()) return &it->second;
    if (const auto it = textures.find(Slot::thumb_quick(photo)); it != textures.end()) return &it->second;
    return nullptr;
}

void Renderer::remember_thumb(const catalog::Catalog& catalog, const PhotoPtr& photo, std::uint64_t bucket,
                              std::uint64_t key, bool quick) {
    if (!photo) return;
    const PhotoId id = photo->id;
    // Room is needed only for a new photo; a known one overwrites its own note.
    if (thumbs.size() >= MAX_THUMB_NOTES && !thumbs.contains(id)) {
        // Notes of records the catalog no longer holds go first, else any one.
        std::erase_if(thumbs, [&](const auto& entry) { return catalog.photo(entry.first) != entry.second.record; });
        if (thumbs.size() >= MAX_THUMB_NOTES) thumbs.erase(thumbs.begin());
    }
    thumbs[id] = ThumbNote{photo, bucket, key, quick};
}

// Kept in a second map as well, because a later note for the full thumbnail overwrites the first
// one.
void Renderer::remember_embedded_thumb(const catalog::Catalog& catalog, const PhotoPtr& photo, std::uint64_t bucket,
                                       std::uint64_t key) {
    if (!photo) return;
    remember_thumb(catalog, photo, bucket, key, true);
    embedded[photo->id] = EmbeddedNote{photo, bucket, key};
}

// A note counts only for the very same record and bucket, so an edited photo or another grid size
// makes it stale.
const ThumbNote* Renderer::note_of(const PhotoPtr& photo, std::uint64_t bucket) const {
    if (!photo) return nullptr;
    const auto it = thumbs.find(photo->id);
    if (it == thumbs.end() || it->second.record != photo || it->second.bucket != bucket) return nullptr;
    return &it->second;
}

bool Renderer::thumb_current(const PhotoPtr& photo, std::uint64_t bucket, std::uint32_t priority) const {
    const ThumbNote* note = note_of(photo, bucket);
    if (!note) return false;
    const Slot full = Slot::thumb(photo->id);
    // Once the full thumbnail is noted or held, its slot alone decides.
    if (!note->quick || textures.contains(full)) return !request_needed(full, note->key, priority);
    // The quick picture is still on its way, which is enough for now: the full one isn't asked for
    // beside it.
    if (const auto it = requested.find(Slot::thumb_quick(photo->id)); it != requested.end() && it->second.key == note->key)
        return true;
    // The quick request is over, so the full slot decides. The fixed priority matters only if that
    // slot is already requested, when any other would count as a change.
    return !request_needed(full, note->key, 3);
}

bool Renderer::thumb_quick_pending(const PhotoPtr& photo, std::uint64_t bucket) const {
    const ThumbNote* note = note_of(photo, bucket);
    return note && note->quick && requested.contains(Slot::thumb_quick(photo->id));
}

// True while the embedded picture for this record and bucket is held, on its way or failed, so
// that asking again would change nothing.
bool Renderer::thumb_quick_is_final(const PhotoPtr& photo, std::uint64_t bucket, std::uint32_t priority) const {
    if (!photo) return false;
    const auto it = embedded.find(photo->id);
    if (it == embedded.end() || it->second.record != photo || it->second.bucket != bucket) return false;
    return !request_needed(Slot::thumb_quick(photo->id), it->second.key, priority);
}

std::optional<std::string> Renderer::failure_of(const Slot& slot, PhotoId photo) const {
    const auto it = failures.find(slot);
    // The photo is checked too, since a slot can serve different photos in turn.
    if (it == failures.end() || it->second.photo != photo) return std::nullopt;
    return it->second.message;
}

std::optional<std::string> Renderer::thumb_failure(PhotoId photo) const {
    if (auto full = failure_of(Slot::thumb(photo), photo)) return full;
    // While the full thumbnail is being made, a failure of the quick one isn't reported, as the
    // full one may still succeed.
    if (requested.contains(Slot::thumb(photo))) return std::nullopt;
    return failure_of(Slot::thumb_quick(photo), photo);
}

// True only when the outstanding request has the key that failed, not when the slot has moved on
// to another picture.
bool Renderer::retrying(const Slot& slot) const {
    const auto f = failures.find(slot);
    const auto r = requested.find(slot);
    return f != failures.end() && r != requested.end() && r->second.key == f->second.key;
}

}  // namespace zorva::ui::render
