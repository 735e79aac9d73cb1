/*
 * Turns a read catalog into library changes, batch by batch, and commits them as one undo step
 * where it can. BatchedApply::start validates the import and copies the library; next has ApplyRun
 * work out a batch against that copy, and commit puts the batch into the live session. The two
 * must alternate, because commit reserves the ids the following next hands out. The copy does not
 * receive the changes, so ApplyRun itself remembers the records that later photos need. finish
 * builds the report from what was committed, and apply_prepared runs the whole sequence with a
 * single batch.
 */
#include "zorva/engine/migrate/lightroom_apply.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <iterator>
#include <memory>
#include <filesystem>
#include <map>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/base/unicode.h"
#include "zorva/catalog/catalog.h"
#include "zorva/catalog/model/photo.h"
#include "zorva/catalog/ops/op.h"
#include "zorva/foreign/crs.h"
#include "zorva/engine/migrate/lightroom_catalog.h"
#include "zorva/engine/migrate/lightroom_collections.h"
#include "zorva/engine/migrate/lightroom_ahead.h"
#include "zorva/engine/migrate/lightroom_develop.h"
#include "zorva/foreign/catalog_rows.h"
#include "zorva/engine/session.h"
#include "zorva/engine/files/sidecar_read.h"
#include "zorva/engine/undo.h"

namespace zorva::engine::lightroom_catalog {

namespace catalog_rows = foreign::catalog_rows;

namespace zm = catalog::model;
namespace zo = catalog::ops;
using zm::PhotoId;

namespace {

// The last component of a path, or the whole path when it has none.
std::string catalog_file_name(const std::string& path) {
    // A path that ends in a separator has an empty filename, as "/photos/" does, and the whole
    // path is used instead.
    std::string name = base::to_valid_utf8(std::filesystem::path(path).filename().native());
    return name.empty() ? base::to_valid_utf8(path) : name;
}

// The library photo a duplicate entry names; none for null.
std::optional<PhotoId> duplicate_photo(const nlohmann::json& existing) {
    // A non-negative number may be held as signed or unsigned, depending on how the JSON was
    // built, so both forms are taken. A negative number names no photo.
    if (existing.is_number_unsigned()) return PhotoId{existing.get<std::uint64_t>()};
    if (existing.is_number_integer() && existing.get<std::int64_t>() >= 0)
        return PhotoId{static_cast<std::uint64_t>(existing.get<std::int64_t>())};
    return std::nullopt;
}

zm::Flag catalog_flag(const catalog_rows::CatalogRow& row) {
    switch (catalog_rows::number_for_job(row, "pick")) {
        case 1: return zm::Flag::Pick;
        case -1: return zm::Flag::Reject;
        default: return zm::Flag::None;
    }
}

}  // namespace

// What works the changes out, against a library that does not change meanwhile; each photo's
// changes go to the batch being filled.
class ApplyRun {
public:
    // Builds the lookups once for the whole run: library photos by path, duplicates by path, and
    // the catalog ids that are masters or were refused. Paths are normalised on both sides, so
    // "a\b.dng" and "a/b.dng" meet.
    ApplyRun(catalog::Catalog& library, const CatalogImport& import, ApplyInput& input, std::string clock)
        : library_(library), import_(import), input_(input), clock_(std::move(clock)) {
        for (const auto& [id, photo] : library_.photos()) {
            // A virtual copy shares its master's file and has the higher id: matching by path
            // must find the master.
            const auto* file = photo->source.as_file();
            if (file && !photo->copy_of) paths_[normalised_path(file->path)] = id;
        }
        if (input_.report.duplicates->is_array())
            for (const auto& entry : *input_.report.duplicates) {
                const auto path = entry.find("path");
                const auto existing = entry.find("existing");
                // Entries without a string path or an "existing" value are passed over; the report
                // is not required to be well formed.
                if (path == entry.end() || !path->is_string() || existing == entry.end()) continue;
                if (const auto id = duplicate_photo(*existing))
                    duplicates_.insert_or_assign(normalised_path(path->get_ref<const std::string&>()), *id);
            }
        for (const CatalogPhoto& p : import_.photos) {
            // Noted ahead of the work so that photo() knows which finished records a later copy
            // will ask for.
            if (const std::int64_t master = p.master(); master != 0) masters_.insert(master);
            if (p.original_access.state == OriginalAccess::State::Refused) refused_.insert(p.id_local);
        }
    }

    // Must be called before photo() or albums(), which write through this pointer. The batch has
    // to outlive those calls.
    void fill(ApplyBatch& batch) { out_ = &batch; }

    // Works out one photo: finds or makes its record, then lays the XMP, the row's fields and the
    // develop settings over it in that order, so the later source wins where two set the same
    // field. The result goes out as ops; the library itself is not changed.
    std::expected<void, EngineError> photo(const CatalogPhoto& p) {
        const std::int64_t master = p.master();
        const std::string path = normalised_path(p.original_path);
        // Listed for masters and not for copies, so a file shared by a master and its copies is
        // reported once. This stands before the refusal check, so a refused photo can still be
        // listed.
        if (master == 0 && input_.unavailable.contains(path)) out_->missing.push_back(p.original_path);
        // A copy goes with its refused master. Without this it would find no record for the
        // master, and the whole batch would end in an error.
        if (refused_.contains(p.id_local) || (master != 0 && refused_.contains(master))) return {};

        const std::string key = identity(import_.catalog_path, p);
        auto found = working_record(p, master, path, key);
        if (!found) return std::unexpected(std::move(found.error()));
        auto& [record, existing] = *found;
        // Later copies find their master here, and albums() turns catalog photo ids into library
        // ids with the same map.
        ids_[p.id_local] = record.id;
        input_.index.photos[key] = record.id;
        out_->mapped.emplace_back(p.id_local, record.id);
        out_->indexed.emplace_back(key, record.id);

        // Edits are kept when the record was already in the library, has been edited, and the
        // caller did not ask for existing photos to be updated. A new record has nothing to keep,
        // even when it starts as a copy of an edited one.
        const bool preserve = existing && record.edited && !input_.update_existing;
        if (preserve) ++out_->preserved;
        // Taken before merge_xmp, which works on the same record and may change its develop
        // settings.
        const zm::SharedSettings kept_develop = record.develop;
        const std::optional<std::string> kept_edited = record.edited;
        const foreign::crs::Target target = foreign::crs::Target::for_photo(record);
        // What was worked out before for a record of this shape is taken as it is.
        const auto ahead = input_.ahead.find(p.id_local);
        // A result worked out for another target is ignored and the conversion is done here
        // instead, so a wrong forecast costs time but does not change the outcome.
        PhotoAhead* worked = ahead != input_.ahead.end() && ahead->second.shape.target == target ? &ahead->second
                                                                                                  : nullptr;
        if (!p.xmp.empty()) merge_xmp(record, p, target, worked && worked->sidecar ? &*worked->sidecar : nullptr);
        take_row_fields(record, p);
        if (!p.develop_settings.empty() && !preserve) {
            // The aspect is compared at this point, after the XMP and the row's fields are in,
            // because the settings are converted for the record as it now stands.
            const bool same = worked && worked->settings && worked->shape.aspect == conversion_aspect(record);
            convert_develop(record, p, target, clock_, out_->warnings, out_->unmapped,
                            same ? &*worked->settings : nullptr);
        }
        // Puts back the develop settings and the edit mark alone. Rating, flag, label, capture
        // time and metadata still come from the catalog.
        if (preserve) {
            record.develop = kept_develop;
            record.edited = kept_edited;
        }
        // Read before it is cleared, since add_ops needs to know whether the photo becomes part of
        // the library through this import.
        const bool was_local = record.local;
        record.local = false;
        // The library copy does not hold this result, so the finished record is kept for the
        // copies that will start from it. Masters without copies are not stored.
        if (masters_.contains(p.id_local)) pending_.insert_or_assign(record.id.value, record);
        paths_.try_emplace(path, record.id);
        add_ops(std::move(record), was_local);
        return {};
    }

    // Must follow the last photo, because ids_ has to hold every photo the collections may refer
    // to. The batch gets the collection index as a whole, not just what changed.
    void albums() {
        const CollectionInput collections{import_.catalog_path, import_.collections, import_.collection_images, ids_};
        out_->collections = collection_albums(library_, collections, input_.index.collections, out_->ops, out_->warnings);
        out_->albums = input_.index.collections;
    }

private:
    struct Working {
        zm::Photo record;
        // True when the record is a library photo under its own id, false when a new id was
        // allocated for it.
        bool existing = false;
    };

    // Tries the sources from the most certain to the least: the index of earlier imports, the
    // master for a copy, a library photo with the same path, a known duplicate, and last a new
    // record.
    std::expected<Working, EngineError> working_record(const CatalogPhoto& p, std::int64_t master,
                                                       const std::string& path, const std::string& key) {
        if (const auto known = input_.index.photos.find(key); known != input_.index.photos.end())
            if (const auto* held = library_.find_photo(known->second))
                if (const auto* file = held->source.as_file(); file && normalised_path(file->path) == path)
                    return Working{*held, true};

        if (master != 0) {
            const auto master_id = ids_.find(master);
            if (master_id == ids_.end()) return std::unexpected(error(fmt::format("virtual copy {}: missing master", p.id_local)));
            zm::Photo copy;
            // The pending record comes first because it has this import's changes; the library
            // copy still shows the master as it was before them.
            if (const auto pending = pending_.find(master_id->second.value); pending != pending_.end())
                copy = pending->second;
            else if (const auto* held = library_.find_photo(master_id->second))
                copy = *held;
            else
                return std::unexpected(error("virtual copy master is unavailable"));
            // The copy takes over everything its master has and then gets its own id, link and
            // name. Its own XMP and row fields are laid over that afterwards by photo().
            copy.id = library_.alloc_photo_id();
            copy.copy_of = master_id->second;
            copy.copy_name = std::string(catalog_rows::text(p.image, "copyName"));
            return Working{std::move(copy), false};
        }

        if (const auto by_path = paths_.find(path); by_path != paths_.end())
            if (const auto* held = library_.find_photo(by_path->second)) return Working{*held, true};
        if (const auto dup = duplicates_.find(path); dup != duplicates_.end())
            if (const auto* held = library_.find_photo(dup->second)) {
                // A duplicate keeps its own entry in the library: it starts with the data of the
                // photo it matches, but under a new id and with its own file. It is not marked as
                // existing, so the catalog's develop settings are applied to it.
                zm::Photo record = *held;
                record.id = library_.alloc_photo_id();
                record.source = zm::Source::file(p.original_path);
                record.file_name = catalog_file_name(p.original_path);
                return Working{std::move(record), false};
            }
        const std::string format(catalog_rows::text(p.image, "fileFormat"));
        zm::Photo record = zm::Photo::create(library_.alloc_photo_id(), zm::Source::file(p.original_path),
                                             catalog_file_name(p.original_path), format,
                                             catalog_size(p.image, "fileWidth"), catalog_size(p.image, "fileHeight"),
                                             clock_);
        // Set by the catalog's format name, whatever kind create() gave the record.
        if (catalog_raw_format(format)) record.kind = zm::MediaKind::Raw;
        return Working{std::move(record), false};
    }

    void merge_xmp(zm::Photo& record, const CatalogPhoto& p, const foreign::crs::Target& target,
                   std::expected<sidecar::SidecarData, base::ErrorCause>* read) {
        // Moves the prepared result out, so it can be used once. That is enough because validate
        // refuses duplicate photo ids.
        const auto data = read ? std::move(*read) : read_packet(p.xmp, target);
        // XMP that cannot be read costs a warning and leaves the record as it was; the import goes
        // on.
        if (!data) {
            out_->warnings.push_back(fmt::format("image {} XMP: {}", p.id_local, data.error().message));
            return;
        }
        sidecar::merge_into(record, *data, clock_);
    }

    void take_row_fields(zm::Photo& record, const CatalogPhoto& p) const {
        const catalog_rows::CatalogRow& row = p.image;
        // Held to 0 to 5 before narrowing to eight bits: 7 becomes 5 and -1 becomes 0, where a
        // bare cast would give 255.
        record.rating = static_cast<std::uint8_t>(std::clamp<std::int64_t>(catalog_rows::number_for_job(row, "rating"), 0, 5));
        record.flag = catalog_flag(row);
        record.label = library_.label_from_name(catalog_rows::text(row, "colorLabels"));
        // An empty capture time or keyword list leaves the record's own value, which may come from
        // the XMP. Rating, flag and label have no such exception and are overwritten.
        if (const std::string_view captured = catalog_rows::text(row, "captureTime"); !captured.empty())
            record.captured = std::string(captured);
        if (!p.keywords.empty()) record.meta.keywords = p.keywords;
    }

    void add_ops(zm::Photo record, bool was_local) {
        const PhotoId id = record.id;
        auto& ops = out_->ops;
        // A photo the library lacks is added whole, in one op. For one it has, each part is set by
        // its own op, so the fields not named below stay as they are.
        if (!library_.find_photo(id)) {
            ops.emplace_back(zo::AddPhoto{std::move(record)});
            ++out_->imported;
            return;
        }
        // Two catalog photos can lead to the same library record, and the unchanged copy reports
        // it as local both times. The set lets the first one through, so the photo is made a
        // library photo and counted once.
        if (was_local && made_library_.insert(id.value).second) {
            ops.emplace_back(zo::SetLocal{id, false});
            ++out_->imported;
        }
        ops.emplace_back(zo::SetRating{id, record.rating});
        ops.emplace_back(zo::SetFlag{id, record.flag});
        ops.emplace_back(zo::SetLabel{id, record.label});
        ops.emplace_back(zo::SetMeta{id, std::move(record.meta)});
        ops.emplace_back(zo::SetCaptured{id, std::move(record.captured)});
        ops.emplace_back(zo::SetDevelop{id, std::move(record.develop), std::string(DEVELOP_LABEL), std::move(record.edited)});
    }

    catalog::Catalog& library_;
    const CatalogImport& import_;
    ApplyInput& input_;
    const std::string clock_;
    ApplyBatch* out_ = nullptr;
    std::unordered_map<std::string, PhotoId> paths_;
    std::unordered_map<std::string, PhotoId> duplicates_;
    std::unordered_set<std::int64_t> masters_;
    std::unordered_set<std::int64_t> refused_;
    std::map<std::int64_t, PhotoId> ids_;
    // Finished masters by library id, filled for those that have copies.
    std::unordered_map<std::uint64_t, zm::Photo> pending_;
    std::unordered_set<std::uint64_t> made_library_;  // photos given their "setLocal"
};

// Split by thread: next() uses the first part and commit() the second, so a batch can be worked
// out while the session goes on. The run holds references into this object, which therefore lives
// on the heap and stays put when BatchedApply is moved.
struct BatchedApply::State {
    // ---- what the batches are worked out from (the working thread's) ----
    CatalogImport import;
    ApplyInput input;          // its index takes each photo as it is worked out
    catalog::Catalog library;  // the copy worked against
    // Points into import.photos, so that vector must not change once this is filled.
    std::vector<const CatalogPhoto*> order;
    std::size_t per_batch = 0;
    std::size_t next = 0;
    bool albums_done = false;
    std::string clock;               // the session's, read once at the start
    std::unique_ptr<ApplyRun> run;  // made by the first batch, off the session's thread
    // The ids the library keeps for the batch being worked out: from, to.
    std::pair<std::uint64_t, std::uint64_t> photo_ids, album_ids;

    // ---- what was committed (the session's thread's) ----
    ImportIndex index;
    // Holds committed photos alone, whereas the run's own ids_ is already ahead by the batch being
    // worked out.
    std::map<std::int64_t, PhotoId> mapping;
    std::vector<std::string> missing;
    std::vector<std::string> warnings;
    UnmappedMap unmapped;
    std::size_t imported = 0;
    std::size_t preserved = 0;
    std::size_t collections = 0;
    std::size_t committed = 0;
    nlohmann::json failed;
    std::optional<std::string> library_folder;
    // The import's undo step is the newest one, and the library is as the last commit left it.
    bool own_step = false;
    bool folded = false;  // that step's inverse is the batch of its parts' inverses
    // The undo stack's size and the op count after the last commit. If either differs at the next
    // one, something else has changed the library in between.
    std::size_t undo_after = 0;
    std::uint64_t ops_after = 0;
};

namespace {

// Folding carries over a step's inverse and nothing else, so a step with a folder, sidecars or
// follow-up ops would lose them.
bool moves_files(const UndoEntry& step) { return step.folder || !step.sidecars.empty() || !step.follow_ops.empty(); }

// The newest undo step folded into the one below it, which is the import's: undone, the
// newest part goes back first.
bool fold_newest(std::vector<UndoEntry>& undo, bool folded) {
    if (undo.size() < 2 || moves_files(undo.back()) || moves_files(undo[undo.size() - 2])) return false;
    UndoEntry newest = std::move(undo.back());
    undo.pop_back();
    UndoEntry& ours = undo.back();
    // After batches 1, 2 and 3 the inverse holds undo 3, undo 2, undo 1. The first fold wraps the
    // two inverses in a new batch; later folds insert at the front of it, so the nesting does not
    // grow with each commit.
    if (auto* parts = folded ? std::get_if<zo::Batch>(&ours.inverse.value) : nullptr) {
        parts->ops.insert(parts->ops.begin(), std::move(newest.inverse));
    } else {
        zo::Batch merged;
        merged.ops.push_back(std::move(newest.inverse));
        merged.ops.push_back(std::move(ours.inverse));
        ours.inverse = catalog::Op(std::move(merged));
    }
    ours.label = std::string(APPLY_LABEL);
    return true;
}

}  // namespace

// The library keeps as many ids as the next batch can take (one per photo, one per collection
// with the albums), and the copy hands out those: nothing the library hands out meanwhile can
// be taken twice.
void BatchedApply::reserve(catalog::Catalog& live) {
    State& st = *state_;
    // With two photos left and a batch size of 50, two ids are kept. If the next id is 100, those
    // are 100 and 101, and the pair holds 100 and 102: the end is one past the last.
    const std::size_t left = st.order.size() - st.next;
    const std::size_t photos = std::min(left, st.per_batch);
    const auto keep = [&](std::size_t n, auto take) {
        std::pair<std::uint64_t, std::uint64_t> ids;
        ids.first = take(false);
        for (std::size_t i = 0; i < n; ++i) take(true);
        ids.second = take(false);
        return ids;
    };
    st.photo_ids = keep(photos, [&](bool alloc) { return alloc ? live.alloc_photo_id().value : live.next_photo(); });
    // Album ids are needed just for the batch that takes the last photos, since next() adds the
    // albums there. An import without photos meets this condition at once.
    const std::size_t albums = photos == left && !st.albums_done ? st.import.collections.size() : 0;
    // The loops below move the copy's counters up to the start of the kept range, so both sides
    // agree on the ids from there.
    st.album_ids = keep(albums, [&](bool alloc) { return alloc ? live.alloc_album_id().value : live.next_album(); });
    while (st.library.next_photo() < st.photo_ids.first) st.library.alloc_photo_id();
    while (st.library.next_album() < st.album_ids.first) st.library.alloc_album_id();
}

// What the batch did not take goes back, unless the library handed out ids after them.
void BatchedApply::give_back(catalog::Catalog& live) {
    State& st = *state_;
    // If 100 to 102 were kept and the batch used 100 and 101, the copy now stands at 102 and that
    // one id goes back. The maximum keeps the start from falling below the range.
    live.give_back_photo_ids(std::max(st.library.next_photo(), st.photo_ids.first), st.photo_ids.second);
    live.give_back_album_ids(std::max(st.library.next_album(), st.album_ids.first), st.album_ids.second);
}

// The special members are defined here because State is complete in this file, which its
// unique_ptr needs in order to destroy it.
BatchedApply::BatchedApply(std::unique_ptr<State> state) : state_(std::move(state)) {}
BatchedApply::BatchedApply(BatchedApply&&) noexcept = default;
BatchedApply& BatchedApply::operator=(BatchedApply&&) noexcept = default;
BatchedApply::~BatchedApply() = default;

std::expected<BatchedApply, EngineError> BatchedApply::start(Session& session, CatalogImport import, ApplyInput input,
                                                            std::size_t per_batch) {
    // Runs before validate and before the order is built, so both see the import as this leaves
    // it.
    refuse_non_media(import);
    if (auto valid = validate(import); !valid) return std::unexpected(error(std::move(valid.error())));

    auto st = std::make_unique<State>();
    st->import = std::move(import);
    st->input = std::move(input);
    // A copy of its own, so that next() does not read the live catalog while the session may be
    // changing it.
    st->library = session.library.catalog;
    // Two indexes from here on: the one in input runs ahead with next(), and this one follows the
    // commits.
    st->index = st->input.index;
    st->warnings = st->import.warnings;
    st->imported = st->input.report.imported.size();
    st->failed = st->input.report.failed->is_null() ? nlohmann::json::array() : st->input.report.failed.get();
    if (const auto& storage = session.library.storage; storage && storage->persistent && !storage->folder.empty())
        st->library_folder = base::to_valid_utf8(storage->folder.native());
    // Masters first, so that every virtual copy finds the record its master became.
    st->order.reserve(st->import.photos.size());
    for (const CatalogPhoto& p : st->import.photos)
        if (p.master() == 0) st->order.push_back(&p);
    for (const CatalogPhoto& p : st->import.photos)
        if (p.master() != 0) st->order.push_back(&p);
    // A size of 0 would keep next() from ever taking a photo.
    st->per_batch = std::max<std::size_t>(per_batch, 1);
    st->clock = session.now();

    // The photo import's steps are the start of the import's own.
    const std::size_t steps = session.library.stacks.undo.size();
    // With a mark of 4 and 6 steps on the stack, the newest 2 are merged into one. A stack shorter
    // than the mark gives 0, because the unsigned subtraction would wrap.
    const std::size_t since = steps >= st->input.undo_mark ? steps - st->input.undo_mark : 0;
    UndoSteps{session}.merge(since, APPLY_LABEL);
    // If no step was merged, the first commit's step has nothing of the import's below it and
    // stands by itself.
    st->own_step = since > 0;
    st->undo_after = session.library.stacks.undo.size();
    st->ops_after = session.library.catalog.op_count();
    BatchedApply out(std::move(st));
    out.reserve(session.library.catalog);
    return out;
}

// Works out the next batch without touching the session. On an error the batch is dropped, so none
// of its ops reach the library, and the position stays at the photo that failed.
std::expected<ApplyBatch, EngineError> BatchedApply::next() {
    State& st = *state_;
    if (!st.run) st.run = std::make_unique<ApplyRun>(st.library, st.import, st.input, st.clock);
    ApplyBatch batch;
    st.run->fill(batch);
    const std::size_t end = std::min(st.order.size(), st.next + st.per_batch);
    for (; st.next < end; ++st.next, ++batch.photos)
        if (auto done = st.run->photo(*st.order[st.next]); !done) return std::unexpected(std::move(done.error()));
    // The albums go with the batch that takes the last photo. With no photos at all the first call
    // still gets here, so the collections are handled.
    if (st.next == st.order.size() && !st.albums_done) {
        st.run->albums();
        st.albums_done = true;
    }
    return batch;
}

// Says that all batches have been worked out; the last one may still wait for its commit.
bool BatchedApply::worked_out() const { return state_->next == state_->order.size() && state_->albums_done; }

std::size_t BatchedApply::total() const { return state_->order.size(); }

std::size_t BatchedApply::committed() const { return state_->committed; }

// Puts one batch into the session, folds its undo step into the import's, adds its counts, and
// reserves ids for the following batch. If the session refuses the ops, it returns before any
// count or mapping is taken over.
std::expected<void, EngineError> BatchedApply::commit(Session& session, ApplyBatch batch) {
    State& st = *state_;
    give_back(session.library.catalog);
    if (!batch.ops.empty()) {
        auto& undo = session.library.stacks.undo;
        // Must be read before the commit, which itself changes both values.
        const bool untouched = undo.size() == st.undo_after && session.library.catalog.op_count() == st.ops_after;
        if (auto done = session.commit(APPLY_LABEL, catalog::Op(zo::Batch{std::move(batch.ops)})); !done)
            return std::unexpected(std::move(done.error()));
        const bool folded = st.own_step && untouched && fold_newest(undo, st.folded);
        // When folding was not possible, the step just added becomes the one the next batch folds
        // into. An edit made between batches 2 and 3 thus keeps its place, and batch 4 joins batch
        // 3 above it.
        st.folded = folded;
        st.own_step = true;
        st.undo_after = undo.size();
        st.ops_after = session.library.catalog.op_count();
    }
    for (auto& [key, id] : batch.indexed) st.index.photos[std::move(key)] = id;
    for (const auto& [local, id] : batch.mapped) st.mapping[local] = id;
    std::ranges::move(batch.missing, std::back_inserter(st.missing));
    std::ranges::move(batch.warnings, std::back_inserter(st.warnings));
    // Names are appended to those already held for the photo, not put in their place.
    for (auto& [local, names] : batch.unmapped) {
        auto& kept = st.unmapped[local];
        kept.insert(kept.end(), std::make_move_iterator(names.begin()), std::make_move_iterator(names.end()));
    }
    st.imported += batch.imported;
    st.preserved += batch.preserved;
    // Set by the batch that carried the albums; the others leave the count and the collection
    // index alone.
    if (batch.collections) {
        st.collections = *batch.collections;
        st.index.collections = std::move(batch.albums);
    }
    st.committed += batch.photos;
    // worked_out() looks at what next() has taken, so nothing is reserved after the last batch and
    // no ids are left held.
    if (!worked_out()) reserve(session.library.catalog);
    return {};
}

// Reports what has been committed up to now and changes nothing. Photo ids become strings because
// JSON object keys must be.
AppliedImport BatchedApply::finish() const {
    using nlohmann::json;
    const State& st = *state_;
    json mapping = json::object();
    for (const auto& [id, photo] : st.mapping) mapping[std::to_string(id)] = photo.value;
    json unmapped = json::object();
    for (const auto& [id, names] : st.unmapped) unmapped[std::to_string(id)] = names;
    const auto& archive = st.input.staged_archive;
    json report{
        {"archive", archive ? json(base::to_valid_utf8(archive->native())) : json()},
        {"collections", st.collections},
        {"failed", st.failed},
        {"imported", st.imported},
        {"library", st.library_folder ? json(*st.library_folder) : json()},
        {"mapping", std::move(mapping)},
        {"missing", st.missing},
        {"photos", st.mapping.size()},
        {"preservedExistingEdits", st.preserved},
        {"source", st.import.catalog_path},
        {"unmapped", std::move(unmapped)},
        {"warnings", st.warnings},
    };
    return AppliedImport{std::move(report), st.index};
}

std::expected<AppliedImport, EngineError> apply_prepared(Session& session, CatalogImport import, ApplyInput input) {
    // Read before the import is moved away. With all photos in one batch, a single next() also
    // covers the albums, and one commit completes the import.
    const std::size_t photos = import.photos.size();
    auto run = BatchedApply::start(session, std::move(import), std::move(input), photos);
    if (!run) return std::unexpected(std::move(run.error()));
    auto batch = run->next();
    if (!batch) return std::unexpected(std::move(batch.error()));
    if (auto done = run->commit(session, std::move(*batch)); !done) return std::unexpected(std::move(done.error()));
    return run->finish();
}

}  // namespace zorva::engine::lightroom_catalog
