/*
 * Carries out the operations on single photos and answers each with the operation that restores
 * the previous state. Edits to an existing photo get their record from photo_mut, which notes the
 * change and first copies a record that someone else also holds. Since that call already has
 * effects, checks on the input values come before it. Small values are exchanged and returned in a
 * new operation, while larger ones are swapped into the operation received, which is then returned
 * as the inverse.
 */
#include <cmath>
#include <limits>

#include "core/access.h"
#include "model/text_pool.h"
#include "zorva/catalog/stacks/iso_seconds.h"
#include "utf8_scan.h"

namespace zorva::catalog {
Applied CatalogAccess::on(ops::AddPhoto& op) {
    const PhotoId id = op.photo->id;
    if (c.photos_.contains(id)) return refuse(CatalogError::invalid("photo " + model::to_string(id) + " exists"));
    if (c.next_photo_ <= id.value) c.next_photo_ = id.value == U64_MAX ? U64_MAX : id.value + 1;
    // The record is built as a non-const Photo, which is what allows photo_mut to cast const away
    // later and write in place. Its texts are shared before it enters the map, while it can still
    // be changed freely.
    auto record = std::make_shared<model::Photo>(std::move(*op.photo));
    model::share_texts(*record, c.texts());
    c.photos_.emplace(id, std::move(record));
    c.indexes().photos_added_or_removed();
    c.index_noted(id, nullptr);
    return ops::RemovePhoto{id};
}

Applied CatalogAccess::on(ops::RemovePhoto& op) {
    auto it = c.photos_.find(op.id);
    if (it == c.photos_.end()) return refuse(CatalogError::no_such_photo(op.id));
    // Copied and not moved, because a copy of the catalog or a caller of photo() may hold the same
    // record.
    ops::AddPhoto inverse{ops::Box<model::Photo>(*it->second)};
    // Must come before the erase, which can free the record this pointer leads to.
    c.index_noted(op.id, it->second.get());
    c.photos_.erase(it);
    c.indexes().photos_added_or_removed();
    return inverse;
}

Applied CatalogAccess::on(ops::SetRating& op) {
    if (op.rating > 5) return refuse(CatalogError::invalid("rating must be 0..=5"));
    auto p = c.photo_mut(op.id);
    if (!p) return refuse(p.error());
    return ops::SetRating{op.id, std::exchange((*p)->rating, op.rating)};
}

Applied CatalogAccess::on(ops::SetFlag& op) {
    auto p = c.photo_mut(op.id);
    if (!p) return refuse(p.error());
    return ops::SetFlag{op.id, std::exchange((*p)->flag, op.flag)};
}

Applied CatalogAccess::on(ops::SetLabel& op) {
    auto p = c.photo_mut(op.id);
    if (!p) return refuse(p.error());
    return ops::SetLabel{op.id, std::exchange((*p)->label, op.label)};
}

Applied CatalogAccess::on(ops::SetDevelop& op) {
    auto p = c.photo_mut(op.id);
    if (!p) return refuse(p.error());
    model::Photo& photo = **p;
    std::swap(photo.develop, op.settings);
    // The edited value travels with the settings, so undoing restores both together.
    std::swap(photo.edited, op.edited);
    return std::move(op);
}

Applied CatalogAccess::on(ops::SetMeta& op) {
    auto p = c.photo_mut(op.id);
    if (!p) return refuse(p.error());
    // Only the incoming texts need sharing; after the swap the operation carries the old metadata
    // out as the inverse.
    model::share_texts(*op.meta, c.texts());
    std::swap((*p)->meta, *op.meta);
    return std::move(op);
}

Applied CatalogAccess::on(ops::SetDeleted& op) {
    auto p = c.photo_mut(op.id);
    if (!p) return refuse(p.error());
    return ops::SetDeleted{op.id, std::exchange((*p)->deleted, op.deleted)};
}

Applied CatalogAccess::on(ops::SetLocal& op) {
    auto p = c.photo_mut(op.id);
    if (!p) return refuse(p.error());
    return ops::SetLocal{op.id, std::exchange((*p)->local, op.local)};
}

Applied CatalogAccess::on(ops::SetVersions& op) {
    auto p = c.photo_mut(op.id);
    if (!p) return refuse(p.error());
    std::swap((*p)->versions, op.versions);
    return std::move(op);
}

Applied CatalogAccess::on(ops::SetHistory& op) {
    auto p = c.photo_mut(op.id);
    if (!p) return refuse(p.error());
    std::swap((*p)->history, op.history);
    return std::move(op);
}

Applied CatalogAccess::on(ops::PushHistory& op) {
    auto p = c.photo_mut(op.id);
    if (!p) return refuse(p.error());
    model::Photo& photo = **p;
    // A full copy, because the steps cut off below, at the end or at the front, can't be rebuilt
    // from what remains.
    std::vector<model::HistoryStep> old_history = photo.history;
    const std::optional<std::uint64_t> old_cursor = std::exchange(photo.history_cursor, std::nullopt);
    if (old_cursor) {
        // The cursor is the index of the last step to keep. With five steps and the cursor at 2,
        // three are kept and the new one becomes the fourth. At U64_MAX, adding one would wrap to
        // 0 and drop the whole history.
        const std::uint64_t keep = *old_cursor == U64_MAX ? U64_MAX : *old_cursor + 1;
        // Without this test, a cursor past the end would make resize grow the history with blank
        // steps.
        if (keep < photo.history.size()) photo.history.resize(static_cast<std::size_t>(keep));
    }
    photo.history.push_back(std::move(op.step));
    // Over the limit, the oldest steps go first, from the front.
    if (photo.history.size() > Catalog::HISTORY_LIMIT)
        photo.history.erase(photo.history.begin(),
                            photo.history.begin() + static_cast<std::ptrdiff_t>(photo.history.size() -
                                                                                 Catalog::HISTORY_LIMIT));
    if (!old_cursor) return ops::SetHistory{op.id, std::move(old_history)};
    ops::Batch inverse;
    // SetHistory doesn't touch the cursor, so restoring a cursor that was set takes a second
    // operation.
    inverse.ops.emplace_back(ops::SetHistory{op.id, std::move(old_history)});
    inverse.ops.emplace_back(ops::SetHistoryCursor{op.id, old_cursor});
    return inverse;
}

Applied CatalogAccess::on(ops::SetHistoryCursor& op) {
    auto p = c.photo_mut(op.id);
    if (!p) return refuse(p.error());
    return ops::SetHistoryCursor{op.id, std::exchange((*p)->history_cursor, op.cursor)};
}

Applied CatalogAccess::on(ops::SetCaptured& op) {
    // No date at all is accepted and clears the field; only a text that can't be read as a date is
    // refused.
    if (op.captured && !stacks::iso_seconds(*op.captured))
        return refuse(CatalogError::invalid("not a date: " + *op.captured));
    auto p = c.photo_mut(op.id);
    if (!p) return refuse(p.error());
    std::swap((*p)->captured, op.captured);
    return std::move(op);
}

Applied CatalogAccess::on(ops::SetAnalysis& op) {
    auto p = c.photo_mut(op.id);
    if (!p) return refuse(p.error());
    swap((*p)->analysis, op.analysis);  // the record holds it out of line
    return std::move(op);
}

Applied CatalogAccess::on(ops::SetFile& op) {
    // The trimmed name serves only this test; the name is stored as it was given.
    if (detail::trim_white(op.file_name).empty()) return refuse(CatalogError::invalid("empty file name"));
    auto p = c.photo_mut(op.id);
    if (!p) return refuse(p.error());
    std::swap((*p)->file_name, op.file_name);
    std::swap((*p)->source, op.source);
    return std::move(op);
}

Applied CatalogAccess::on(ops::Relink& op) {
    auto p = c.photo_mut(op.id);
    if (!p) return refuse(p.error());
    model::Photo& photo = **p;
    std::swap(photo.file_name, op.file_name);
    // The name and the source change together, so the record doesn't pair a new name with the old
    // source.
    std::swap(photo.source, op.source);
    // Without a format the photo keeps its own, and the inverse leaves it alone too.
    if (op.format) swap(photo.format, *op.format);
    return std::move(op);
}

Applied CatalogAccess::on(ops::SetContent& op) {
    auto p = c.photo_mut(op.id);
    if (!p) return refuse(p.error());
    model::Photo& photo = **p;
    std::swap(photo.width, op.width);
    std::swap(photo.height, op.height);
    std::swap(photo.file_size, op.file_size);
    std::swap(photo.content_hash, op.content_hash);
    swap(photo.preview_only, op.preview_only);  // the record holds it out of line
    swap(photo.preview_checked, op.preview_checked);  // a compact text in the record
    return std::move(op);
}

Applied CatalogAccess::on(ops::SetEmbeddedLens& op) {
    auto p = c.photo_mut(op.id);
    if (!p) return refuse(p.error());
    model::Photo& photo = **p;
    std::optional<model::Shared<model::EmbeddedLens>> old = std::move(photo.embedded_lens);
    // Moving from an optional leaves it engaged with a moved-from value, so it is emptied
    // explicitly; otherwise an operation without a lens would leave that husk in the record.
    photo.embedded_lens.reset();
    if (op.lens) photo.embedded_lens = std::move(**op.lens);
    ops::SetEmbeddedLens inverse{op.id, std::nullopt};
    if (old) inverse.lens = ops::Box<model::EmbeddedLens>(**old);
    return inverse;
}

Applied CatalogAccess::on(ops::SetAsShotWb& op) {
    std::optional<model::FinitePair> wb;
    if (op.wb) {
        // Both numbers have to be finite. The pair is converted before photo_mut, so a refused
        // value neither logs a change nor copies the record.
        auto pair = model::finite_pair(op.wb->first, op.wb->second, "as-shot white balance");
        if (!pair) return refuse(CatalogError::invalid("as-shot white balance is not a number"));
        wb = *pair;
    }
    auto p = c.photo_mut(op.id);
    if (!p) return refuse(p.error());
    const std::optional<model::FinitePair> old = std::exchange((*p)->as_shot_wb, wb);
    ops::SetAsShotWb inverse{op.id, std::nullopt};
    // The record holds checked numbers and the operation plain ones, so the old pair is unwrapped
    // for the inverse.
    if (old) inverse.wb = std::pair{old->first.get(), old->second.get()};
    return inverse;
}

}  // namespace zorva::catalog
