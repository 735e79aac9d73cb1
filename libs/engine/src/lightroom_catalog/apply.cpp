/*
 * Turns a read catalog into library ops and commits them as one batch with one undo step.
 * apply_prepared validates the import and feeds its photos to an ApplyRun, masters before virtual
 * copies. For each accepted photo the run finds or makes a library record, lays the XMP packet,
 * the row's fields and the develop settings over it, and queues the ops. The library's photos
 * don't change before the commit, so records that copies need are kept aside until then. The ids
 * gathered on the way serve the albums, the index and the report.
 */
#include "zorva/engine/lightroom_apply.h"

#include <algorithm>
#include <array>
#include <cctype>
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
#include "zorva/engine/crs.h"
#include "zorva/engine/lightroom_catalog.h"
#include "zorva/engine/lightroom_collections.h"
#include "zorva/engine/lightroom_ahead.h"
#include "zorva/engine/lightroom_develop.h"
#include "zorva/engine/lightroom_rows.h"
#include "zorva/engine/session.h"
#include "zorva/engine/sidecar_read.h"

namespace zorva::engine::lightroom_catalog {

namespace zm = catalog::model;
namespace zo = catalog::ops;
using zm::PhotoId;

namespace {

// The last component of a path, or the whole path when it has none.
std::string catalog_file_name(const std::string& path) {
    std::string name = base::to_valid_utf8(std::filesystem::path(path).filename().native());
    return name.empty() ? base::to_valid_utf8(path) : name;
}

// The library photo a duplicate entry names; none for null.
std::optional<PhotoId> duplicate_photo(const nlohmann::json& existing) {
    // The JSON library keeps signed and unsigned integers apart, and a value of 0 or more may be
    // stored as either, hence the two tests. Negative numbers and other types give none.
    if (existing.is_number_unsigned()) return PhotoId{existing.get<std::uint64_t>()};
    if (existing.is_number_integer() && existing.get<std::int64_t>() >= 0)
        return PhotoId{static_cast<std::uint64_t>(existing.get<std::int64_t>())};
    return std::nullopt;
}

zm::Flag catalog_flag(const CatalogRow& row) {
    switch (number_for_job(row, "pick")) {
        case 1: return zm::Flag::Pick;
        case -1: return zm::Flag::Reject;
        default: return zm::Flag::None;
    }
}

// Everything one application works with, alive for the call only.
class ApplyRun {
public:
    // Builds the lookups that photo() relies on. The time is read once, so all records of the run
    // share it.
    ApplyRun(Session& s, const CatalogImport& import, ApplyInput& input)
        : s_(s), library_(s.library.catalog), import_(import), input_(input), clock_(s.now()),
          warnings_(import.warnings) {
        for (const auto& [id, photo] : library_.photos()) {
            // A virtual copy shares its master's file and has the higher id: matching by path
            // must find the master.
            const auto* file = photo->source.as_file();
            if (file && !photo->copy_of) paths_[normalised_path(file->path)] = id;
        }
        // Entries without a text path or a usable photo id are skipped; of two entries for one
        // path the later wins.
        if (input_.report.duplicates->is_array())
            for (const auto& entry : *input_.report.duplicates) {
                const auto path = entry.find("path");
                const auto existing = entry.find("existing");
                if (path == entry.end() || !path->is_string() || existing == entry.end()) continue;
                if (const auto id = duplicate_photo(*existing))
                    duplicates_.insert_or_assign(normalised_path(path->get_ref<const std::string&>()), *id);
            }
        // masters_ holds the source ids that some copy names, refused_ those whose original was
        // refused. Both must be complete before the first photo is handled.
        for (const CatalogPhoto& p : import_.photos) {
            if (const std::int64_t master = p.master(); master != 0) masters_.insert(master);
            if (p.original_access.state == OriginalAccess::State::Refused) refused_.insert(p.id_local);
        }
        // Starts from what the report already lists as imported; add_ops counts on from there.
        imported_ = input_.report.imported.size();
    }

    // Takes one source photo through to its queued ops. A master must come before its copies,
    // because they look it up in ids_. A refused photo, or a copy of one, is skipped without an
    // error.
    std::expected<void, EngineError> photo(const CatalogPhoto& p) {
        const std::int64_t master = p.master();
        const std::string path = normalised_path(p.original_path);
        // Noted before the refusal test, so a refused original can be listed as missing too.
        // Copies aren't listed, as they share their master's file.
        if (master == 0 && input_.unavailable.contains(path)) missing_.push_back(p.original_path);
        if (refused_.contains(p.id_local) || (master != 0 && refused_.contains(master))) return {};

        const std::string key = identity(import_.catalog_path, p);
        auto found = working_record(p, master, path, key);
        if (!found) return std::unexpected(std::move(found.error()));
        auto& [record, existing] = *found;
        ids_[p.id_local] = record.id;
        // Lets a later import with this index find the same record again by its key.
        input_.index.photos[key] = record.id;

        // Develop settings are kept when the library already had the photo, it carries edits and
        // updating wasn't asked for. Rating, flag, label and the other fields are still taken from
        // the import.
        const bool preserve = existing && record.edited && !input_.update_existing;
        if (preserve) ++preserved_;
        // Copied before the XMP merge, which may change the develop settings, and put back after
        // it if they are to be preserved.
        const zm::SharedSettings kept_develop = record.develop;
        const std::optional<std::string> kept_edited = record.edited;
        const crs::Target target = crs::Target::for_photo(record);
        // What was worked out before for a record of this shape is taken as it is.
        const auto ahead = input_.ahead.find(p.id_local);
        PhotoAhead* worked = ahead != input_.ahead.end() && ahead->second.shape.target == target ? &ahead->second
                                                                                                  : nullptr;
        // The packet goes in first, so that the row's rating, flag and label, and then the
        // catalog's develop settings, are laid over what it says.
        if (!p.xmp.empty()) merge_xmp(record, p, target, worked && worked->sidecar ? &*worked->sidecar : nullptr);
        take_row_fields(record, p);
        if (!p.develop_settings.empty() && !preserve) {
            // The aspect is compared here, after the XMP and the row fields are in, because they
            // may have changed the record the settings were worked out for. If it differs, the
            // conversion is done afresh.
            const bool same = worked && worked->settings && worked->shape.aspect == conversion_aspect(record);
            convert_develop(record, p, target, clock_, warnings_, unmapped_, same ? &*worked->settings : nullptr);
        }
        if (preserve) {
            record.develop = kept_develop;
            record.edited = kept_edited;
        }
        // add_ops needs to know whether the photo was local, and the next line overwrites that.
        const bool was_local = record.local;
        record.local = false;
        // The library doesn't show this run's changes yet, so a master with copies is kept here
        // for them. The copy is taken before the record is moved away below.
        if (masters_.contains(p.id_local)) pending_.insert_or_assign(record.id.value, record);
        // An entry already there stays, so a virtual copy can't displace its master under the
        // shared path.
        paths_.try_emplace(path, record.id);
        add_ops(std::move(record), was_local);
        return {};
    }

    // Has to follow the last photo, since the collections' images are translated through ids_.
    void albums() {
        const CollectionInput collections{import_.catalog_path, import_.collections, import_.collection_images, ids_};
        collections_ = collection_albums(library_, collections, input_.index.collections, ops_, warnings_);
    }

    std::vector<catalog::Op> take_ops() { return std::move(ops_); }

    // archive and library are null when there is no staged archive or no persistent folder. photos
    // counts the source photos that were given a record, so refused ones aren't in it.
    nlohmann::json report() const {
        using nlohmann::json;
        // JSON object keys are strings, hence the conversion of the ids.
        json mapping = json::object();
        for (const auto& [id, photo] : ids_) mapping[std::to_string(id)] = photo.value;
        json unmapped = json::object();
        for (const auto& [id, names] : unmapped_) unmapped[std::to_string(id)] = names;
        const auto* storage = s_.library.storage ? &*s_.library.storage : nullptr;
        const bool on_disk = storage && storage->persistent && !storage->folder.empty();
        return json{
            {"archive", input_.staged_archive ? json(base::to_valid_utf8(input_.staged_archive->native())) : json()},
            {"collections", collections_},
            {"failed", input_.report.failed->is_null() ? json::array() : input_.report.failed.get()},
            {"imported", imported_},
            {"library", on_disk ? json(base::to_valid_utf8(storage->folder.native())) : json()},
            {"mapping", std::move(mapping)},
            {"missing", missing_},
            {"photos", ids_.size()},
            {"preservedExistingEdits", preserved_},
            {"source", import_.catalog_path},
            {"unmapped", std::move(unmapped)},
            {"warnings", warnings_},
        };
    }

private:
    struct Working {
        zm::Photo record;
        bool existing = false;
    };

    // Looks for the record in a fixed order: the index of earlier imports, the master for a
    // virtual copy, a library photo with the same path, a known duplicate, and last a new photo.
    // existing is true when the library's own record is returned, and false when a new id was
    // given out.
    std::expected<Working, EngineError> working_record(const CatalogPhoto& p, std::int64_t master,
                                                       const std::string& path, const std::string& key) {
        // An index entry counts only if the photo is still in the library and still has this path;
        // otherwise the search goes on.
        if (const auto known = input_.index.photos.find(key); known != input_.index.photos.end())
            if (const auto* held = library_.find_photo(known->second))
                if (const auto* file = held->source.as_file(); file && normalised_path(file->path) == path)
                    return Working{*held, true};

        if (master != 0) {
            const auto master_id = ids_.find(master);
            if (master_id == ids_.end()) return std::unexpected(error(fmt::format("virtual copy {}: missing master", p.id_local)));
            zm::Photo copy;
            // The kept record comes first because it holds what this run has made of the master;
            // the library may have an older state or no such photo yet.
            if (const auto pending = pending_.find(master_id->second.value); pending != pending_.end())
                copy = pending->second;
            else if (const auto* held = library_.find_photo(master_id->second))
                copy = *held;
            else
                return std::unexpected(error("virtual copy master is unavailable"));
            // Everything else, develop settings included, is inherited from the master until the
            // copy's own data is laid over it.
            copy.id = library_.alloc_photo_id();
            copy.copy_of = master_id->second;
            copy.copy_name = std::string(text(p.image, "copyName"));
            return Working{std::move(copy), false};
        }

        if (const auto by_path = paths_.find(path); by_path != paths_.end())
            if (const auto* held = library_.find_photo(by_path->second)) return Working{*held, true};
        if (const auto dup = duplicates_.find(path); dup != duplicates_.end())
            if (const auto* held = library_.find_photo(dup->second)) {
                // The duplicate starts from the library photo's record but gets its own id, path
                // and file name, so the held photo isn't changed.
                zm::Photo record = *held;
                record.id = library_.alloc_photo_id();
                record.source = zm::Source::file(p.original_path);
                record.file_name = catalog_file_name(p.original_path);
                return Working{std::move(record), false};
            }
        const std::string format(text(p.image, "fileFormat"));
        zm::Photo record = zm::Photo::create(library_.alloc_photo_id(), zm::Source::file(p.original_path),
                                             catalog_file_name(p.original_path), format,
                                             catalog_size(p.image, "fileWidth"), catalog_size(p.image, "fileHeight"),
                                             clock_);
        if (catalog_raw_format(format)) record.kind = zm::MediaKind::Raw;
        return Working{std::move(record), false};
    }

    // An unreadable packet gives a warning and leaves the record as it was; the photo is still
    // imported. A result worked out before is moved from, so it serves one merge.
    void merge_xmp(zm::Photo& record, const CatalogPhoto& p, const crs::Target& target,
                   std::expected<sidecar::SidecarData, std::string>* read) {
        const auto data = read ? std::move(*read) : read_packet(p.xmp, target);
        if (!data) {
            warnings_.push_back(fmt::format("image {} XMP: {}", p.id_local, data.error()));
            return;
        }
        sidecar::merge_into(record, *data, clock_);
    }

    void take_row_fields(zm::Photo& record, const CatalogPhoto& p) const {
        const CatalogRow& row = p.image;
        // Clamped before it is narrowed: 7 becomes 5 and -1 becomes 0, where a bare cast would
        // turn -1 into 255.
        record.rating = static_cast<std::uint8_t>(std::clamp<std::int64_t>(number_for_job(row, "rating"), 0, 5));
        record.flag = catalog_flag(row);
        record.label = library_.label_from_name(text(row, "colorLabels"));
        // An empty capture time leaves the record's own in place, and so does an empty keyword
        // list below. Rating, flag and label are overwritten in every case.
        if (const std::string_view captured = text(row, "captureTime"); !captured.empty())
            record.captured = std::string(captured);
        if (!p.keywords.empty()) record.meta.keywords = p.keywords;
    }

    // A photo the library doesn't hold is added whole with a single op; one it holds gets an op
    // for each group of fields.
    void add_ops(zm::Photo record, bool was_local) {
        const PhotoId id = record.id;
        if (!library_.find_photo(id)) {
            ops_.emplace_back(zo::AddPhoto{std::move(record)});
            ++imported_;
            return;
        }
        // Two source rows can lead to the same library photo; the set keeps it from being counted
        // and switched twice.
        if (was_local && made_library_.insert(id.value).second) {
            ops_.emplace_back(zo::SetLocal{id, false});
            ++imported_;
        }
        ops_.emplace_back(zo::SetRating{id, record.rating});
        ops_.emplace_back(zo::SetFlag{id, record.flag});
        ops_.emplace_back(zo::SetLabel{id, record.label});
        ops_.emplace_back(zo::SetMeta{id, std::move(record.meta)});
        ops_.emplace_back(zo::SetCaptured{id, std::move(record.captured)});
        ops_.emplace_back(zo::SetDevelop{id, std::move(record.develop), std::string(DEVELOP_LABEL), std::move(record.edited)});
    }

    Session& s_;
    catalog::Catalog& library_;
    // Held by reference, like the input below, so both must outlive the run.
    const CatalogImport& import_;
    ApplyInput& input_;
    const std::string clock_;
    // Keyed by normalised path, as duplicates_ is; lookups have to normalise in the same way.
    std::unordered_map<std::string, PhotoId> paths_;
    std::unordered_map<std::string, PhotoId> duplicates_;
    std::unordered_set<std::int64_t> masters_;
    std::unordered_set<std::int64_t> refused_;
    // From source photo id to library photo id. The map below is keyed by the library id instead.
    std::map<std::int64_t, PhotoId> ids_;
    std::unordered_map<std::uint64_t, zm::Photo> pending_;
    std::vector<catalog::Op> ops_;
    std::unordered_set<std::uint64_t> made_library_;  // photos given their "setLocal"
    std::vector<std::string> missing_;
    std::vector<std::string> warnings_;
    UnmappedMap unmapped_;
    std::size_t imported_ = 0;
    std::size_t preserved_ = 0;
    std::size_t collections_ = 0;
};

}  // namespace

std::expected<AppliedImport, EngineError> apply_prepared(Session& session, CatalogImport import, ApplyInput input) {
    // Comes before the run is built, because the constructor reads each photo's access state just
    // once.
    refuse_non_media(import);
    if (auto valid = validate(import); !valid) return std::unexpected(error(std::move(valid.error())));

    ApplyRun run(session, import, input);
    // Masters first, so that every virtual copy finds the record its master became.
    std::vector<const CatalogPhoto*> order;
    // Two passes are enough, since validate refuses a copy of a copy. The pointers refer into
    // import, which isn't changed after this.
    order.reserve(import.photos.size());
    for (const CatalogPhoto& p : import.photos)
        if (p.master() == 0) order.push_back(&p);
    for (const CatalogPhoto& p : import.photos)
        if (p.master() != 0) order.push_back(&p);
    // The first error ends the import before the commit, so none of the queued ops reach the
    // library.
    for (const CatalogPhoto* p : order)
        if (auto done = run.photo(*p); !done) return std::unexpected(std::move(done.error()));
    run.albums();

    std::vector<catalog::Op> ops = run.take_ops();
    // An import that leads to no ops makes no commit of its own.
    if (!ops.empty())
        if (auto done = session.commit(APPLY_LABEL, catalog::Op(zo::Batch{std::move(ops)})); !done)
            return std::unexpected(std::move(done.error()));
    const std::size_t steps = session.library.stacks.undo.size();
    // Joins the steps made since the mark into one: 8 steps with a mark of 5 merge the last 3. A
    // stack shorter than the mark gives 0, where the unsigned subtraction would wrap round.
    session.merge_undo(steps >= input.undo_mark ? steps - input.undo_mark : 0, APPLY_LABEL);
    return AppliedImport{run.report(), std::move(input.index)};
}

}  // namespace zorva::engine::lightroom_catalog
