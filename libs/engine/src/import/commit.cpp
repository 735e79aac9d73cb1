// The commit of a prepared import: every item turned into its operation or its line of the
// report, all operations one undo step; a move import saves the library before it removes any
// original, so that the catalog durably points at the new files first.
#include "zorva/engine/import/commit.h"

#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <unordered_map>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/base/ascii.h"
#include "zorva/base/log.h"
#include "zorva/base/unicode.h"
#include "zorva/catalog/keywords/paths.h"
#include "zorva/catalog/model/photo.h"
#include "zorva/engine/cmd/library/metadata.h"
#include "zorva/engine/cmd/files/missing.h"
#include "zorva/engine/import/job.h"
#include "zorva/engine/import/prepare.h"
#include "zorva/engine/import/record/record.h"
#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"
#include "zorva/json/write.h"

namespace zorva::engine::import {

namespace fs = std::filesystem;
namespace ops = catalog::ops;
using catalog::model::Photo;
using catalog::model::PhotoId;
using Json = nlohmann::json;

namespace {

constexpr std::string_view COMMIT_LOG = "zorva_engine::import";

// For records, reports and messages. A name that is not valid UTF-8 comes out different from the
// bytes on disk, so file work on a placed file uses its fs::path instead.
std::string text_of(const fs::path& path) { return base::to_valid_utf8(path.native()); }

// A sidecar that sets nothing counts as none.
bool says_nothing(const sidecar::SidecarData& d) {
    // Warnings count as content: a sidecar that has nothing but warnings still goes through the
    // merge, and so its warnings reach the report. A field added to SidecarData must be added here
    // too, or a sidecar that sets only that field is ignored.
    return d.warnings.empty() && !d.label_name && !d.title && !d.caption && !d.copyright && !d.usage_terms &&
           !d.copyright_url && !d.creator && !d.location && !d.city && !d.state && !d.country && !d.alt_text &&
           !d.extended_description && !d.keywords && !d.regions && !d.captured && !d.develop && !d.rating &&
           !d.copyright_mark && !d.flag && !d.label;
}

// The record of a new photo from its probe, before defaults, sidecar and options.
Photo photo_of(PhotoId id, const ReadyFile& ready, std::string_view import_time) {
    const std::string path = text_of(ready.path);
    std::string name = text_of(ready.path.filename());
    // A path without a last component, such as one ending in a slash, gives an empty name; the
    // source text stands in for it.
    if (name.empty()) name = ready.source;
    const ProbeInfo& probe = ready.probe;
    Photo photo = Photo::create(id, catalog::model::Source::file(path), std::move(name), probe.format, probe.width,
                                probe.height, std::string(import_time));
    photo.kind = probe.raw ? catalog::model::MediaKind::Raw : catalog::model::MediaKind::Image;
    photo.file_size = probe.file_size;
    photo.captured = probe.captured;
    photo.meta = probe.meta;
    if (probe.as_shot_wb)
        if (auto wb = catalog::model::finite_pair(probe.as_shot_wb->first, probe.as_shot_wb->second, "white balance"))
            photo.as_shot_wb = *wb;
    photo.content_hash = probe.content_hash;
    if (probe.embedded_lens) photo.embedded_lens = *probe.embedded_lens;
    photo.set_preview_only(probe.preview_reason);
    return photo;
}

bool unreadable(const FileCalls& calls, const std::string& path) {
    struct stat st {};
    // Any failure of stat counts, so a file behind a folder without access is treated like one
    // that is gone.
    return calls.stat(path, st, true) != 0;
}

std::string undo_label(std::size_t imported, std::size_t restored) {
    // Imports decide the wording when both happened: 3 imported and 2 restored give "Add 3
    // Photos", 0 and 1 give "Restore 1 Photo". The count is never shown below 1.
    const bool restoring = imported == 0 && restored > 0;
    const std::size_t n = std::max<std::size_t>(restoring ? restored : imported, 1);
    return fmt::format("{} {} Photo{}", restoring ? "Restore" : "Add", n, n == 1 ? "" : "s");
}

// What one commit gathers while it goes through the items.
struct Gathered {
    std::vector<PhotoId> imported, restored;
    std::vector<Duplicate> duplicates;
    std::vector<Moved> moved;
    std::vector<Kept> kept;
    std::vector<std::pair<std::string, std::string>> failed;
    std::vector<ImportWarning> warnings;
    std::vector<ops::Op> ops;
    // Files the preparation has already put in their new place. A failed commit rolls them back; a
    // successful one finishes them by removing the originals.
    std::vector<import_move::Placed> placements;
    std::vector<PhotoId> purge;
    // Mirrors `purge` to keep ids unique, since one deleted photo can be hit by its hash and by
    // its path. The vector keeps the order in which they were found.
    std::set<PhotoId> purging;
    // Photos added by this commit, which the catalog does not hold until the batch is applied; a
    // later duplicate in the same batch finds its photo here.
    std::unordered_map<std::string, PhotoId> added_by_content;
    std::unordered_map<std::string, PhotoId> deleted_by_hash, deleted_by_path;  // fresh imports only
    std::uint64_t sidecars = 0;

    void join_purge(PhotoId id) {
        if (purging.insert(id).second) purge.push_back(id);
    }
};

// Turns the prepared items into operations and report lines without changing the catalog's photos.
// It is good for one run, as run() moves the gathered result out, and it holds references and a
// view, so the session, job and time text must outlive it.
class Committer {
public:
    Committer(Session& s, const ImportJob& job, std::string_view import_time)
        : s_(s), job_(job), options_(job.options), time_(import_time) {}

    Gathered run(Prepared& prepared) {
        // Indexes the deleted photos once, so that each added file is matched by lookup instead of
        // by another walk through the catalog. If several share a hash or path, the last one
        // visited is kept.
        if (options_.on_deleted == OnDeleted::Fresh)
            for (const auto& [id, photo] : s_.library.catalog.photos()) {
                if (!photo->deleted) continue;
                if (photo->content_hash) g_.deleted_by_hash[*photo->content_hash] = id;
                if (const auto* file = photo->source.as_file()) g_.deleted_by_path[file->path] = id;
            }
        // Items are taken in their order, which matters for duplicates: the AddItem with the same
        // content must have come first to be found. Their strings are moved out, so the items are
        // spent afterwards, while the batch, record and scan count stay usable.
        for (auto& item : prepared.items) std::visit([&](auto& one) { take(one); }, item);
        return std::move(g_);
    }

private:
    void take(AdoptItem& adopt) {
        // A photo known only as a local one becomes a full library photo by clearing the mark. It
        // is listed as imported even when there is nothing to clear.
        if (const auto* photo = s_.library.catalog.find_photo(adopt.photo); photo && photo->local)
            g_.ops.push_back(ops::SetLocal{adopt.photo, false});
        g_.imported.push_back(adopt.photo);
    }
    void take(FailedItem& failed) { g_.failed.emplace_back(std::move(failed.path), std::move(failed.message)); }
    void take(KeptItem& kept) { g_.kept.push_back({std::move(kept.path), std::move(kept.reason)}); }

    void take(DuplicateItem& d) {
        const auto& catalog = s_.library.catalog;
        std::optional<PhotoId> id = d.existing;
        // Without a known photo the content key is tried, first among the photos this batch adds,
        // then through the whole catalog.
        if (!id && d.key) {
            if (const auto added = g_.added_by_content.find(*d.key); added != g_.added_by_content.end()) {
                id = added->second;
            } else {
                for (const auto& [pid, photo] : catalog.photos())
                    if (photo->content_hash == d.key) {
                        id = pid;
                        break;
                    }
            }
        }
        // Still a duplicate, but the photo it repeats is not known; the report shows null for it.
        if (!id) {
            g_.duplicates.push_back({std::move(d.path), std::nullopt, std::move(d.reason), false});
            return;
        }
        // Null for a photo added by this same batch, as it is not in the catalog yet. Such an item
        // skips the restore and is reported as a duplicate that is not deleted.
        const Photo* photo = catalog.find_photo(*id);
        // A local import never brings back a deleted photo; it reports the duplicate instead.
        if (photo && photo->deleted && options_.on_deleted == OnDeleted::Restore && !options_.local) {
            // Two files can match the same deleted photo. The second adds no operation and no
            // report line.
            if (std::find(g_.restored.begin(), g_.restored.end(), *id) != g_.restored.end()) return;
            g_.ops.push_back(ops::SetDeleted{*id, false});
            // Found by content while its own file is gone: the imported file takes its place.
            if (d.reason == "content")
                if (const auto* file = photo->source.as_file(); file && unreadable(job_.calls, file->path))
                    g_.ops.push_back(cmd::missing::relink_op(*id, d.path));
            g_.restored.push_back(*id);
            return;
        }
        g_.duplicates.push_back({std::move(d.path), *id, std::move(d.reason), photo && photo->deleted});
    }

    void take(AddItem& add) {
        ReadyFile& ready = add.file;
        // Noted before anything else, so that a failed commit can put this file back too.
        if (ready.placed) g_.placements.push_back(*ready.placed);
        const PhotoId id = s_.library.catalog.alloc_photo_id();
        const bool fresh = options_.on_deleted == OnDeleted::Fresh;
        if (ready.probe.content_hash) {
            // Lets a later DuplicateItem with the same content resolve to this photo.
            g_.added_by_content[*ready.probe.content_hash] = id;
            if (fresh)
                if (const auto hit = g_.deleted_by_hash.find(*ready.probe.content_hash); hit != g_.deleted_by_hash.end())
                    g_.join_purge(hit->second);
        }
        // The path is checked besides the hash, because the deleted photo may have had other
        // content, or no hash, at the same place. join_purge() takes care of a photo that matches
        // both ways.
        if (fresh)
            if (const auto hit = g_.deleted_by_path.find(text_of(ready.path)); hit != g_.deleted_by_path.end())
                g_.join_purge(hit->second);

        std::optional<sidecar::SidecarData> data;
        if (ready.sidecar) {
            // Labels are resolved against the catalog as it is at the commit, not as it was during
            // the preparation.
            auto resolved = ready.sidecar->resolve_label(s_.library.catalog);
            if (!says_nothing(resolved)) data = std::move(resolved);
        }
        Photo photo = photo_of(id, ready, time_);
        // The order decides who wins: import defaults first, then the sidecar, the metadata
        // preset, the keywords and last the develop preset, each working on what the earlier ones
        // left.
        apply_import_defaults(s_, photo);
        if (data) {
            sidecar::merge_into(photo, *data, time_);
            ++g_.sidecars;
            for (auto warning : data->warnings) {
                // The warning names the file the user chose, not the place it was copied to.
                warning.path = ready.source;
                g_.warnings.push_back(std::move(warning));
            }
        }
        // A preset that is no longer there is passed over, and the import goes on without it.
        if (options_.metadata_preset)
            if (const auto* preset = cmd::metadata::find_preset(s_.library.prefs.metadata_presets, *options_.metadata_preset))
                cmd::metadata::apply_to(photo.meta, preset->fields.get());
        for (const auto& given : options_.keywords) {
            std::string keyword = catalog::keywords::clean(given);
            if (keyword.empty()) continue;
            auto& keywords = photo.meta.keywords;
            // Compared without regard to ASCII case: with "Sea" already present, "sea" is not
            // added, and the spelling that came first stays.
            if (std::none_of(keywords.begin(), keywords.end(),
                             [&](const std::string& k) { return base::ascii_iequals(k, keyword); }))
                keywords.push_back(std::move(keyword));
        }
        if (options_.preset) apply_option_preset(photo);
        g_.imported.push_back(id);
        photo.local = options_.local;
        // Set after every import setting is in the record, so the baseline already includes them
        // and they do not look like later changes.
        if (photo.local) photo.set_local_baseline();
        g_.ops.push_back(ops::AddPhoto{std::move(photo)});
    }

    void apply_option_preset(Photo& photo) {
        const auto& presets = s_.library.presets.presets;
        const auto preset =
            std::find_if(presets.begin(), presets.end(), [&](const auto& p) { return p.id == *options_.preset; });
        // A missing preset, or one that cannot be applied, leaves the photo's settings, history
        // and edit time as they were.
        if (preset == presets.end()) return;
        auto applied = preset->apply(*photo.develop, 1.0);
        if (!applied) return;
        photo.develop = catalog::model::SharedSettings(std::move(*applied));
        photo.history.push_back({"Preset: " + preset->name, photo.develop});
        photo.edited = std::string(time_);
    }

    Session& s_;
    const ImportJob& job_;
    const ImportOptions& options_;
    std::string_view time_;
    Gathered g_;
};

// Saves the library, then removes the originals of the moves; or keeps every one.
void finish_moves(Session& s, const ImportJob& job, Gathered& g) {
    // Runs after the commit, so the saved catalog already holds the new photos. A failed save does
    // not undo the import: it only changes what happens to the originals below.
    const auto saved = LibraryFiles{s}.persist();
    std::string why;
    if (!saved) {
        const auto* not_saved = saved.error().get_if<EngineError::NotSaved>();
        why = not_saved ? not_saved->message : saved.error().message();
    }
    for (const auto& placed : g.placements) {
        const std::string from = text_of(placed.from);
        // The saved catalog may still name the original, so removing it could leave that catalog
        // without its file. Each original is kept and reported with the reason.
        if (!saved) {
            g.kept.push_back({from, fmt::format("the library could not be saved ({}): the original stays; the photo "
                                                "uses the copy at {}",
                                                why, text_of(placed.to))});
            continue;
        }
        auto finished = import_move::finish(placed, job.calls);
        if (!finished) {
            base::log::warn(COMMIT_LOG, fmt::format("import: move {}: {}", from, finished.error().message));
            // One move that cannot be finished keeps its original and does not stop the others.
            g.kept.push_back({from, std::move(finished.error().message)});
            continue;
        }
        Moved moved{from, text_of(placed.to), {}};
        for (const auto& sidecar : placed.sidecars) moved.sidecars.push_back(text_of(sidecar.to));
        g.moved.push_back(std::move(moved));
        // A finished move can still have left paths behind; each is reported with its reason.
        for (auto& [path, reason] : *finished) g.kept.push_back({std::move(path), std::move(reason)});
    }
}

// Moves the imported and restored ids out of `g`, so this must be the last use of it. The lists
// become JSON arrays even when they are empty.
ImportReport report_of(Gathered& g, std::uint64_t scanned) {
    ImportReport report;
    report.imported = std::move(g.imported);
    report.restored = std::move(g.restored);
    Json duplicates = Json::array(), moved = Json::array(), kept = Json::array(), failed = Json::array(),
         warnings = Json::array();
    for (const auto& d : g.duplicates) duplicates.push_back(d.to_json());
    for (const auto& m : g.moved) moved.push_back(m.to_json());
    for (const auto& k : g.kept) kept.push_back(k.to_json());
    // Each failure is a [path, message] pair, the shape auto_import_failed() reads: it looks up
    // the first element among the scan's files.
    for (const auto& [path, message] : g.failed) failed.push_back(Json::array({path, message}));
    for (const auto& w : g.warnings) warnings.push_back(json::to_value(w));
    report.duplicates = std::move(duplicates);
    report.moved = std::move(moved);
    report.kept = std::move(kept);
    report.failed = std::move(failed);
    report.warnings = std::move(warnings);
    report.scanned = scanned;
    report.sidecars = g.sidecars;
    return report;
}

}  // namespace

Json Duplicate::to_json() const {
    Json out{{"path", path}, {"existing", existing ? Json(existing->value) : Json(nullptr)}, {"reason", reason}};
    // Written only when true, so a reader must take a missing key as false.
    if (existing_deleted) out["existingDeleted"] = true;
    return out;
}

Json Moved::to_json() const {
    Json out{{"from", from}, {"to", to}};
    if (!sidecars.empty()) out["sidecars"] = sidecars;
    return out;
}

Json Kept::to_json() const { return Json{{"path", path}, {"reason", reason}}; }

// Commits in a fixed order: gather the operations, put purges in front, apply them all as one
// step, and only then finish the moves and settle the record. An error comes back only from the
// catalog commit, after the placed files are rolled back; later trouble with single files goes
// into the report.
std::expected<ImportReport, EngineError> commit_prepared(Session& s, const ImportJob& job, std::string_view import_time,
                                                         Prepared prepared) {
    Gathered g = Committer(s, job, import_time).run(prepared);
    // The batch leaves the import's record once the catalog holding its photos is written.
    const auto settled_later = [&] {
        if (!prepared.record) return;
        prepared.record->committed(prepared.batch);
        if (auto& storage = s.library.storage) {
            auto& kept = storage->import_records;
            // Batches of one import can share a record, so it is added to the storage's list only
            // once.
            if (std::find(kept.begin(), kept.end(), prepared.record) == kept.end()) kept.push_back(prepared.record);
        }
    };
    if (!g.purge.empty()) {
        // The photos an import replaces go in the same step, before the new ones come.
        auto deletion = s.library.catalog.delete_photos_permanently_ops(g.purge);
        std::vector<ops::Op> front;
        // The deletion may be a batch or a single operation. A batch is unpacked, so that its
        // parts stand in the same flat list as the additions.
        if (auto* batch = std::get_if<ops::Batch>(&deletion.batch.value))
            front = std::move(batch->ops);
        else
            front.push_back(std::move(deletion.batch));
        g.ops.insert(g.ops.begin(), std::make_move_iterator(front.begin()), std::make_move_iterator(front.end()));
    }
    // With nothing but duplicates, failures or kept files there are no operations, and no empty
    // undo step is made.
    if (!g.ops.empty()) {
        if (auto done = s.commit(undo_label(g.imported.size(), g.restored.size()), ops::Op(ops::Batch{std::move(g.ops)}));
            !done) {
            // No photo came to use the placed files, so they go back, and the record drops the
            // batch before the error is returned.
            for (const auto& placed : g.placements) import_move::rollback(placed, job.calls);
            if (prepared.record) prepared.record->dropped(prepared.batch);
            return std::unexpected(std::move(done.error()));
        }
    }
    if (!g.placements.empty()) finish_moves(s, job, g);
    settled_later();
    return report_of(g, prepared.scanned);
}

// Checks the items once more against a catalog that may have changed since the preparation. An
// AddItem whose path or content is now known becomes a DuplicateItem, which keeps the commit from
// adding the same photo twice. It must run before commit_prepared(), which spends the items.
void Prepared::revalidate_add(const catalog::Catalog& catalog, const FileCalls& calls) {
    std::unordered_map<std::string, PhotoId> by_path, by_hash;
    for (const auto& [id, photo] : catalog.photos()) {
        if (const auto* file = photo->source.as_file()) {
            std::string key = file->path;
            // Both sides of the comparison use forward slashes, so "a\b.jpg" and "a/b.jpg" count
            // as the same path.
            std::replace(key.begin(), key.end(), '\\', '/');
            by_path[key] = id;
        }
        if (photo->content_hash) by_hash[*photo->content_hash] = id;
    }
    const auto path_key = [](std::string text) {
        std::replace(text.begin(), text.end(), '\\', '/');
        return text;
    };
    for (auto& item : items) {
        auto* add = std::get_if<AddItem>(&item);
        if (!add) continue;
        ReadyFile& ready = add->file;
        std::optional<PhotoId> found;
        std::string reason = "path";
        // The place the file was put is tried first, then the place it came from. Content is tried
        // only when neither path is known, so a file that matches both ways is reported as "path".
        for (const auto& key : {path_key(text_of(ready.path)), path_key(ready.source)})
            if (!found)
                if (const auto hit = by_path.find(key); hit != by_path.end()) found = hit->second;
        if (!found && ready.probe.content_hash)
            if (const auto hit = by_hash.find(*ready.probe.content_hash); hit != by_hash.end()) {
                found = hit->second;
                reason = "content";
            }
        if (!found) continue;
        // Must come before the assignment below: `ready` points into the item, and replacing the
        // item destroys the AddItem it belongs to.
        if (ready.placed) import_move::rollback(*ready.placed, calls);
        item = DuplicateItem{found, ready.source, ready.probe.content_hash, std::move(reason)};
    }
}

// Gives up a preparation that will not be committed. After a successful commit it must not be
// called, because the catalog then uses the placed files.
void Prepared::rollback(const FileCalls& calls) {
    for (const auto& item : items)
        if (const auto* add = std::get_if<AddItem>(&item); add && add->file.placed)
            import_move::rollback(*add->file.placed, calls);
    if (record) record->dropped(batch);
}

// Does a whole import in one call: expand the paths, prepare the files, commit them.
std::expected<ImportReport, EngineError> import_files(Session& s, std::span<const std::string> paths,
                                                      const ImportOptions& options) {
    auto job = ImportJob::create(s, options);
    if (!job) return std::unexpected(std::move(job.error()));
    const auto expanded = job->expand(paths);
    // Nothing sets this flag, so the preparation here is not cancelled midway.
    const base::CancelFlag cancel{false};
    Prepared prepared = job->prepare_files(expanded.files, cancel);
    // What the preparation did not reuse goes back, beside what the session learnt meanwhile.
    for (auto& [path, cached] : job->probe_cache) s.probe_cache.insert_or_assign(path, std::move(cached));
    // The entries' values were just moved into the session's cache; clearing keeps the job from
    // reading the emptied ones.
    job->probe_cache.clear();
    const std::string import_time = job->import_time;
    auto report = commit_prepared(s, *job, import_time, std::move(prepared));
    // Paths skipped while expanding are added only to a successful report, and only if there are
    // any.
    if (report && !expanded.skipped.empty()) {
        nlohmann::json skipped = nlohmann::json::array();
        for (const auto& [path, reason] : expanded.skipped) skipped.push_back({{"path", path}, {"reason", reason}});
        report->skipped = std::move(skipped);
    }
    return report;
}

}  // namespace zorva::engine::import
