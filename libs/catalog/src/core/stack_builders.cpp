/*
 * Works out changes to stacks as operations for the caller to apply, and lays out a photo list
 * with its stacks drawn together. The builders read the current stacks and never edit them; the
 * two that may need a new stack take an id for it. They share two rules: the first photo of a
 * stack is its top, and a stack that would fall below two photos is removed instead of stored. An
 * empty optional or list means there is nothing to do.
 */
#include <algorithm>
#include <unordered_set>

#include "zorva/catalog/catalog.h"

namespace zorva::catalog {
namespace {

bool holds(const std::vector<PhotoId>& list, PhotoId p) { return std::find(list.begin(), list.end(), p) != list.end(); }

// The list without the photos of `drop`, in order.
std::vector<PhotoId> without(const std::vector<PhotoId>& list, const std::unordered_set<PhotoId>& drop) {
    std::vector<PhotoId> rest;
    for (PhotoId p : list)
        if (!drop.contains(p)) rest.push_back(p);
    return rest;
}

}  // namespace

// Maps each stacked photo to its stack and its position there, 0 being the top. It is built from
// scratch on every call, so it should be fetched once and not inside a loop.
std::unordered_map<PhotoId, std::pair<StackId, std::size_t>> Catalog::stack_index() const {
    std::unordered_map<PhotoId, std::pair<StackId, std::size_t>> index;
    for (const auto& [id, s] : stacks_)
        for (std::size_t i = 0; i < s.photos.size(); ++i) index[s.photos[i]] = {id, i};
    return index;
}

// Each stack goes where its first listed photo stands. For the list 1, 2, 3, 4 and a stack of 3
// and 1, the result is 3, 1, 2, 4 when expanded and 3, 2, 4 when collapsed.
std::vector<PhotoId> Catalog::arrange_stacks(const std::vector<PhotoId>& photos) const {
    if (stacks_.empty()) return photos;
    const auto index = stack_index();
    const std::unordered_set<PhotoId> present(photos.begin(), photos.end());
    std::unordered_set<StackId> placed;
    std::vector<PhotoId> out;
    out.reserve(photos.size());
    for (PhotoId p : photos) {
        auto it = index.find(p);
        if (it == index.end()) {
            out.push_back(p);
            continue;
        }
        const StackId sid = it->second.first;
        // The whole stack was written out when its first photo was met, so later members are
        // dropped here.
        if (!placed.insert(sid).second) continue;
        const model::Stack* s = stack(sid);
        if (!s) {
            out.push_back(p);
            continue;
        }
        for (PhotoId member : s->photos) {
            if (!present.contains(member)) continue;
            out.push_back(member);
            // Reached only after a listed member was written: a collapsed stack whose top is not
            // in the list is shown by its next member that is.
            if (s->collapsed) break;
        }
    }
    return out;
}

// Puts the top first, then the given photos, then whatever else was in the stacks they came from.
// With top 1, photo 2 and stack 7 holding 5 and 2, stack 7 becomes 1, 2, 5. Unknown and repeated
// photos are passed over.
std::optional<ops::Op> Catalog::group_ops(PhotoId top, std::span<const PhotoId> photos, bool collapsed) {
    std::vector<PhotoId> members;
    const auto add = [&](PhotoId p) {
        if (photos_.contains(p) && !holds(members, p)) members.push_back(p);
    };
    add(top);
    for (PhotoId p : photos) add(p);
    // The stacks are collected before their photos are added, because adding to the members while
    // looping over them would invalidate the loop.
    std::vector<StackId> merged;
    for (PhotoId p : members) {
        auto sid = stack_id_of(p);
        if (sid && stack(*sid) && std::find(merged.begin(), merged.end(), *sid) == merged.end()) merged.push_back(*sid);
    }
    for (StackId sid : merged)
        for (PhotoId p : stack(sid)->photos) add(p);
    // If the top is not in the catalog it was never added, and some other photo would lead the
    // stack.
    if (members.size() < 2 || members.front() != top) return std::nullopt;

    ops::Batch batch;
    // The first stack found is reused under its own id. The others are removed ahead of it in the
    // batch, so their photos are free by the time it takes them in.
    for (std::size_t i = 1; i < merged.size(); ++i) batch.ops.emplace_back(ops::RemoveStack{merged[i]});
    if (!merged.empty()) {
        batch.ops.emplace_back(ops::SetStack{merged.front(), std::move(members), collapsed});
    } else {
        // An id is allocated only on this path, after the checks, so a refused grouping uses none
        // up.
        batch.ops.emplace_back(ops::AddStack{model::Stack{alloc_stack_id(), std::move(members), collapsed}});
    }
    return batch;
}

std::optional<ops::Op> Catalog::stack_with_ops(PhotoId result, std::span<const PhotoId> sources) {
    return group_ops(result, sources, true);
}

// Cuts the stack in front of the photo, which becomes the top of the rest. Splitting 1, 2, 3, 4 at
// 3 gives 1, 2 and a new stack 3, 4. At 2 the old stack is removed, as 1 would be alone, and at 4
// the photo ends up in no stack.
std::optional<ops::Op> Catalog::split_stack_ops(PhotoId photo) {
    auto held = stack_of(photo);
    if (!held) return std::nullopt;
    const auto [sid, s] = *held;
    const std::size_t p = *s->position(photo);
    if (p == 0) return std::nullopt;
    ops::Batch batch;
    if (p == 1) {
        batch.ops.emplace_back(ops::RemoveStack{sid});
    } else {
        batch.ops.emplace_back(ops::SetStack{sid, {s->photos.begin(), s->photos.begin() + static_cast<std::ptrdiff_t>(p)},
                                             s->collapsed});
    }
    if (s->photos.size() - p >= 2) {
        std::vector<PhotoId> tail(s->photos.begin() + static_cast<std::ptrdiff_t>(p), s->photos.end());
        const bool collapsed = s->collapsed;
        batch.ops.emplace_back(ops::AddStack{model::Stack{alloc_stack_id(), std::move(tail), collapsed}});
    }
    return batch;
}

std::optional<ops::Op> Catalog::set_top_ops(PhotoId photo) const {
    auto held = stack_of(photo);
    if (!held) return std::nullopt;
    const auto [sid, s] = *held;
    if (s->photos.front() == photo) return std::nullopt;
    // The others keep their order: making 3 the top of 1, 2, 3 gives 3, 1, 2.
    std::vector<PhotoId> order{photo};
    for (PhotoId p : s->photos)
        if (p != photo) order.push_back(p);
    return ops::SetStack{sid, std::move(order), s->collapsed};
}

std::optional<ops::Op> Catalog::move_in_stack_ops(PhotoId photo, std::int64_t offset) const {
    auto held = stack_of(photo);
    if (!held) return std::nullopt;
    const auto [sid, s] = *held;
    // Signed, since the offset may be negative and is compared with -n.
    const auto n = static_cast<std::int64_t>(s->photos.size());
    const auto p = static_cast<std::int64_t>(*s->position(photo));
    // Saturating, so that no offset can overflow.
    const std::int64_t target = offset > n ? n - 1 : offset < -n ? 0 : std::clamp(p + offset, std::int64_t{0}, n - 1);
    if (target == p) return std::nullopt;
    std::vector<PhotoId> order = s->photos;
    // The target is the position after the move, so the photo is taken out first and no correction
    // is needed. Moving b by 2 in a, b, c, d leaves a, c, d and inserts at 3, the end.
    order.erase(order.begin() + p);
    order.insert(order.begin() + target, photo);
    return ops::SetStack{sid, std::move(order), s->collapsed};
}

// One given photo is enough to dissolve its whole stack, and several from the same stack still
// give a single operation.
std::vector<ops::Op> Catalog::ungroup_ops(std::span<const PhotoId> photos) const {
    const std::unordered_set<PhotoId> given(photos.begin(), photos.end());
    std::vector<ops::Op> out;
    for (const auto& [id, s] : stacks_)
        if (std::any_of(s.photos.begin(), s.photos.end(), [&](PhotoId p) { return given.contains(p); }))
            out.emplace_back(ops::RemoveStack{id});
    return out;
}

// Unknown stacks and those already in the wanted state are skipped.
std::vector<ops::Op> Catalog::set_collapsed_ops(std::span<const StackId> ids, bool collapsed) const {
    std::vector<ops::Op> out;
    for (StackId id : ids) {
        const model::Stack* s = stack(id);
        if (s && s->collapsed != collapsed) out.emplace_back(ops::SetStack{id, s->photos, collapsed});
    }
    return out;
}

// Takes out just the given photos, where ungroup_ops dissolves the stack. If the top goes, the
// next photo left takes its place.
std::vector<ops::Op> Catalog::remove_from_stacks_ops(std::span<const PhotoId> photos) const {
    const std::unordered_set<PhotoId> given(photos.begin(), photos.end());
    std::vector<ops::Op> out;
    for (const auto& [id, s] : stacks_) {
        std::vector<PhotoId> rest = without(s.photos, given);
        if (rest.size() == s.photos.size()) continue;
        if (rest.size() >= 2) {
            out.emplace_back(ops::SetStack{id, std::move(rest), s.collapsed});
        } else {
            out.emplace_back(ops::RemoveStack{id});
        }
    }
    return out;
}

}  // namespace zorva::catalog
