/*
 * Carries out the operations on stacks, label names, browsed folders, the keyword list and folder
 * records, and runs batches of operations. The keyed records share one pattern: normalise the key,
 * take out the old entry, store the new one if there is one, and return an inverse holding what
 * was taken out. An absent value therefore means removal, both in an operation and in its inverse.
 * Stacks are validated in full before the indexes and the map are touched.
 */
#include <limits>
#include <unordered_set>

#include "core/access.h"
#include "utf8_scan.h"
#include "zorva/base/unicode.h"
#include "zorva/catalog/folders/paths.h"
#include "zorva/catalog/keywords/paths.h"
#include "zorva/catalog/query/paths.h"

namespace zorva::catalog {
// Duplicates are refused first, so the size check can't be met by naming one photo twice.
std::expected<void, CatalogError> CatalogAccess::validate_stack(StackId id,
                                                                const std::vector<PhotoId>& photos) const {
    if (photos.size() < 2) return refuse(CatalogError::invalid("a stack needs at least two photos"));
    std::unordered_set<PhotoId> seen;
    for (PhotoId p : photos) {
        if (!seen.insert(p).second)
            return refuse(CatalogError::invalid("photo " + model::to_string(p) + " twice in a stack"));
        if (!c.photos_.contains(p)) return refuse(CatalogError::no_such_photo(p));
    }
    for (PhotoId p : photos) {
        // A photo already held by this same stack is fine, which lets SetStack keep members while
        // it adds or drops others.
        auto holder = c.stack_id_of(p);
        if (holder && *holder != id) return refuse(CatalogError::invalid("a photo can be in only one stack"));
    }
    return {};
}

Applied CatalogAccess::on(ops::AddStack& op) {
    const StackId id = op.stack.id;
    if (c.stacks_.contains(id)) return refuse(CatalogError::invalid("stack " + model::to_string(id) + " exists"));
    if (auto r = validate_stack(id, op.stack.photos); !r) return refuse(r.error());
    if (c.next_stack_ <= id.value) c.next_stack_ = id.value == U64_MAX ? U64_MAX : id.value + 1;
    c.indexes().stack_changed(id, {}, op.stack.photos);
    c.stacks_.emplace(id, std::move(op.stack));
    return ops::RemoveStack{id};
}

Applied CatalogAccess::on(ops::RemoveStack& op) {
    auto it = c.stacks_.find(op.id);
    if (it == c.stacks_.end()) return refuse(CatalogError::no_such_stack(op.id));
    // The index reads the member list here, before the next line moves the stack into the inverse.
    c.indexes().stack_changed(op.id, it->second.photos, {});
    ops::AddStack inverse{std::move(it->second)};
    c.stacks_.erase(it);
    return inverse;
}

Applied CatalogAccess::on(ops::SetStack& op) {
    auto it = c.stacks_.find(op.id);
    if (it == c.stacks_.end()) return refuse(CatalogError::no_such_stack(op.id));
    if (auto r = validate_stack(op.id, op.photos); !r) return refuse(r.error());
    model::Stack& stack = it->second;
    c.indexes().stack_changed(op.id, stack.photos, op.photos);
    std::swap(stack.photos, op.photos);
    std::swap(stack.collapsed, op.collapsed);
    return std::move(op);
}

Applied CatalogAccess::on(ops::SetLabelName& op) {
    std::optional<std::string> old = c.custom_label_name(op.label);
    std::optional<std::string> name;
    if (op.name) {
        std::string_view trimmed = detail::trim_white(*op.name);
        // A name of nothing but white space counts as no name, so it clears the custom one.
        if (!trimmed.empty()) name = std::string(trimmed);
    }
    if (name) {
        c.label_names_.insert_or_assign(op.label, std::move(*name));
    } else {
        c.label_names_.erase(op.label);
    }
    return ops::SetLabelName{op.label, std::move(old)};
}

Applied CatalogAccess::on(ops::SetBrowsed& op) {
    std::string key = query::folder_key(op.folder);
    std::optional<std::string> old;
    auto it = c.browsed_.find(key);
    if (it != c.browsed_.end()) {
        old = std::move(it->second);
        c.browsed_.erase(it);
    }
    // The key is passed as a copy because the inverse below still needs it.
    if (op.at) c.browsed_.insert_or_assign(key, std::move(*op.at));
    return ops::SetBrowsed{std::move(key), std::move(old)};
}

Applied CatalogAccess::on(ops::SetKeyword& op) {
    std::string cleaned = keywords::clean(op.path);
    if (cleaned.empty()) return refuse(CatalogError::invalid("keyword names can't be empty"));
    // Entries are found by the lower-case path but keep their spelling. Setting "birds" over a
    // stored "Birds" replaces that entry, and the inverse carries "Birds" with its old info. If
    // nothing was stored, the inverse has no info and so removes the new entry.
    std::string key = base::to_lower(cleaned);
    ops::SetKeyword inverse{cleaned, std::nullopt};
    auto it = c.keyword_list_.find(key);
    if (it != c.keyword_list_.end()) {
        inverse.path = std::move(it->second.path);
        inverse.info = std::move(it->second.info);
        c.keyword_list_.erase(it);
    }
    if (op.info) c.keyword_list_.emplace(std::move(key), keywords::ListedKeyword{std::move(cleaned), *op.info});
    return inverse;
}

Applied CatalogAccess::on(ops::SetFolderRecord& op) {
    auto key = folders::record_key(op.folder);
    if (!key) return refuse(CatalogError::invalid("not a folder: " + op.folder));
    ops::SetFolderRecord inverse{*key, std::nullopt};
    auto it = c.folder_records_.find(*key);
    if (it != c.folder_records_.end()) {
        inverse.record = it->second;
        c.folder_records_.erase(it);
    }
    if (op.record) c.folder_records_.emplace(std::move(*key), *op.record);
    return inverse;
}

Applied CatalogAccess::on(ops::Batch& op) {
    std::vector<ops::Op> inverses;
    inverses.reserve(op.ops.size());
    for (ops::Op& member : op.ops) {
        // Members go through apply_one and not apply, so the whole batch advances the operation
        // count once. Each member sees the changes of those before it, and may be emptied by its
        // handler as it runs.
        auto inverse = c.apply_one(member);
        if (!inverse) {
            // Undo what the earlier members did; a failure here can't be helped.
            for (auto it = inverses.rbegin(); it != inverses.rend(); ++it) (void)c.apply_one(*it);
            return refuse(std::move(inverse.error()));
        }
        inverses.push_back(std::move(*inverse));
    }
    ops::Batch inverse;
    // Inverses run backwards because later members can depend on earlier ones. If a batch adds a
    // folder and then an album inside it, undoing must remove the album first, or RemoveAlbum
    // refuses the folder as not empty.
    inverse.ops.assign(std::make_move_iterator(inverses.rbegin()), std::make_move_iterator(inverses.rend()));
    return inverse;
}

}  // namespace zorva::catalog
