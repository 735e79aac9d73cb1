/*
 * Brings a catalog's stored maps back into agreement with each other, and plans the permanent
 * removal of photos. The repair edits the maps in place and works in passes that build on one
 * another: record ids first, then the contents of stacks, then album folders, and last the id
 * counters, which are measured on what the earlier passes left. Its messages also decide whether
 * the indexes are made anew, so no pass may change a record silently. The deletion planner changes
 * nothing itself and returns a batch of operations.
 */
#include <limits>
#include <set>
#include <unordered_set>

#include "zorva/catalog/catalog.h"

#include "core/access.h"
#include "core/live_index.h"
#include "zorva/base/parallel.h"

namespace zorva::catalog {
namespace {


// The lowest value the next-id counter may have for this map, read from its last key, so the map
// must be ordered by id. Ids 3 and 7 give 8, an empty map gives 1, and the highest possible id
// stays as it is instead of wrapping round to 0.
template <class Map>
std::uint64_t needed(const Map& map) {
    if (map.empty()) return 1;
    const std::uint64_t top = map.rbegin()->first.value;
    return top == U64_MAX ? U64_MAX : top + 1;
}

std::string num(std::uint64_t n) { return std::to_string(n); }

constexpr std::size_t MISFILED_CHUNK = 4096;
constexpr std::size_t STACK_CHUNK = 256;

}  // namespace

// The map key is taken as the truth throughout: a record whose own id differs gets the key as its
// id, and is never filed elsewhere. An empty result means nothing was changed.
std::vector<std::string> Catalog::repair() {
    std::vector<std::string> messages;

    // Each record's own id is a miss in the cache at a large library: looked at on the pool,
    // what is misfiled then put right in order.
    std::vector<std::pair<const PhotoId, PhotoPtr>*> filed;
    filed.reserve(photos_.size());
    for (auto& entry : photos_) filed.push_back(&entry);
    // One char for each photo, not vector<bool>: the chunks write their flags from several
    // threads, and packed bits would make neighbours share a byte.
    std::vector<char> misfiled(filed.size(), 0);
    const auto check = [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) misfiled[i] = filed[i]->second->id != filed[i]->first;
    };
    // A loop cut short by a cancelled caller must not pass a record unchecked.
    if (base::par_chunks(filed.size(), MISFILED_CHUNK, check) != base::Completion::Done) check(0, filed.size());
    for (std::size_t i = 0; i < filed.size(); ++i) {
        if (!misfiled[i]) continue;
        auto& [key, photo] = *filed[i];
        messages.push_back("photo " + num(photo->id.value) + " was filed as " + num(key.value));
        // The record is copied and the pointer swapped, so whoever still shares the old record
        // sees no change in it.
        auto fixed = std::make_shared<model::Photo>(*photo);
        fixed->id = key;
        photo = std::move(fixed);
    }

    for (auto& [key, album] : albums_) {
        if (album.id == key) continue;
        messages.push_back("album " + num(album.id.value) + " was filed as " + num(key.value));
        album.id = key;
    }

    // Each stack's photos looked up among thousands of records are misses in the cache too:
    // what each keeps is found on the pool, the stacks then put right in order.
    std::vector<std::pair<const StackId, model::Stack>*> stacks;
    stacks.reserve(stacks_.size());
    for (auto& entry : stacks_) stacks.push_back(&entry);
    std::vector<std::vector<PhotoId>> kept(stacks.size());
    const auto keep = [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            // A cut-short run may have filled some lists already, and the second run covers them
            // all again: without this their photos would be listed twice.
            kept[i].clear();
            std::unordered_set<PhotoId> seen;
            for (PhotoId p : stacks[i]->second.photos)
                if (photos_.contains(p) && seen.insert(p).second) kept[i].push_back(p);
        }
    };
    if (base::par_chunks(stacks.size(), STACK_CHUNK, keep) != base::Completion::Done) keep(0, stacks.size());
    for (std::size_t i = 0; i < stacks.size(); ++i) {
        // A copy of the key, as the entry it comes from may be erased at the end of this turn.
        const StackId key = stacks[i]->first;
        model::Stack& stack = stacks[i]->second;
        if (stack.id != key) {
            messages.push_back("stack " + num(stack.id.value) + " was filed as " + num(key.value));
            stack.id = key;
        }
        // With photos 5, 9, 5 stored and 9 gone from the catalog, 5 alone is kept: two are
        // reported as left out, and the stack is then removed for being too small. The count must
        // be taken before the kept list is moved away.
        if (const std::size_t n = stack.photos.size() - kept[i].size(); n > 0)
            messages.push_back("stack " + num(key.value) + ": " + num(n) + " missing or repeated photo(s) left out");
        stack.photos = std::move(kept[i]);
        if (stack.photos.size() < 2) {
            messages.push_back("stack " + num(key.value) + " had fewer than two photos: removed");
            stacks_.erase(key);
        }
    }

    // A photo may be in one stack only, and the first stack in id order to name it keeps it. With
    // stack 1 holding 4 and 5 and stack 2 holding 5 and 6, stack 2 loses 5, is left with 6 alone
    // and is erased.
    std::unordered_set<PhotoId> claimed;
    for (auto it = stacks_.begin(); it != stacks_.end();) {
        model::Stack& stack = it->second;
        std::vector<PhotoId> kept;
        for (PhotoId p : stack.photos)
            if (claimed.insert(p).second) kept.push_back(p);
        if (const std::size_t n = stack.photos.size() - kept.size(); n > 0)
            messages.push_back("stack " + num(it->first.value) + ": " + num(n) +
                               " photo(s) already in another stack left out");
        stack.photos = std::move(kept);
        // Stacks reach this loop with at least two photos, so one that is too small here has lost
        // some and been reported above. The index reset at the end relies on that message.
        it = stack.photos.size() < 2 ? stacks_.erase(it) : std::next(it);
    }

    // Follows the chain of folders up from each album until one has no parent. Mending takes
    // effect at once for the albums after it: if folders 1 and 2 lie in each other, 1 is moved to
    // the top level, and 2 then finds a sound chain through 1 and stays.
    for (auto& [id, album] : albums_) {
        if (!album.parent) continue;
        const AlbumId parent = *album.parent;
        bool bad = false;
        std::size_t steps = 0;
        AlbumId at = parent;
        while (true) {
            // The loop variable hides the member function of the same name, hence the explicit
            // this.
            const model::Album* here = this->album(at);
            // Meeting the album itself shows a loop through it. The step limit catches a loop
            // further up that never comes back to this album, as a chain without repeats can't be
            // longer than the number of albums.
            if (at == id || steps > albums_.size() || !here || !here->folder) {
                bad = true;
                break;
            }
            ++steps;
            if (!here->parent) break;
            at = *here->parent;
        }
        if (!bad) continue;
        messages.push_back("album " + num(id.value) + ": its folder " + num(parent.value) +
                           " is missing, not a folder or inside it: moved to the top level");
        album.parent.reset();
    }

    // Counted after the stack passes, so the ids of stacks just erased don't hold the counter up.
    const std::uint64_t photo_need = needed(photos_);
    const std::uint64_t album_need = needed(albums_);
    const std::uint64_t stack_need = needed(stacks_);
    if (next_photo_ < photo_need || next_album_ < album_need || next_stack_ < stack_need) {
        messages.push_back("id counters behind the ids in use: moved past them");
        // Taking the larger value means a counter is never lowered, even when only one of the
        // three was behind.
        next_photo_ = std::max(next_photo_, photo_need);
        next_album_ = std::max(next_album_, album_need);
        next_stack_ = std::max(next_stack_, stack_need);
    }

    if (!messages.empty()) {
        indexes_ = std::make_unique<index::Indexes>();
        const bool indexed = query_index_ready();
        raise_floor();
        op_count_ = next_counter();
        changes_sync_ = op_count_;
        // Records were replaced behind the index's back: made again from them, as of the
        // state just stamped.
        if (indexed) index::rebuild(*this, *live_index_);
    }
    return messages;
}

// Albums and stacks are only given an operation when they lose a photo. Repeated ids collapse in
// the sets, so each photo is removed, or reported as skipped, once.
Catalog::PermanentDeletion Catalog::delete_photos_permanently_ops(std::span<const PhotoId> ids) const {
    // A photo already gone must not sink the deletion of the others: it is left out
    // and reported.
    std::set<PhotoId> doomed;
    std::set<PhotoId> skipped;
    for (PhotoId id : ids) (photos_.contains(id) ? doomed : skipped).insert(id);

    ops::Batch batch;
    for (const auto& [id, album] : albums_) {
        std::vector<PhotoId> rest;
        for (PhotoId p : album.photos)
            if (!doomed.contains(p)) rest.push_back(p);
        if (rest.size() != album.photos.size()) batch.ops.emplace_back(ops::SetAlbumPhotos{id, std::move(rest)});
    }
    for (const auto& [id, stack] : stacks_) {
        std::vector<PhotoId> rest;
        for (PhotoId p : stack.photos)
            if (!doomed.contains(p)) rest.push_back(p);
        if (rest.size() == stack.photos.size()) continue;
        // A stack needs two photos. Deleting 3 from 1, 2, 3 leaves a stack of 1 and 2; deleting 2
        // and 3 removes the stack, and photo 1 stays in the catalog unstacked.
        if (rest.size() >= 2) {
            batch.ops.emplace_back(ops::SetStack{id, std::move(rest), stack.collapsed});
        } else {
            batch.ops.emplace_back(ops::RemoveStack{id});
        }
    }
    // The photos come last in the batch, after every album and stack operation that drops them, so
    // that going through it in order never leaves a list naming a removed photo.
    for (PhotoId id : doomed) batch.ops.emplace_back(ops::RemovePhoto{id});
    return PermanentDeletion{std::move(batch), {skipped.begin(), skipped.end()}};
}

}  // namespace zorva::catalog
