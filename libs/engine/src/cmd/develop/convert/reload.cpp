// Records brought back in step with their files after another program changed them: only
// the facts that differ are written, what the user set is kept, and a virtual copy follows
// its master's file but keeps its own metadata.

#include <cmath>
#include <utility>

#include <nlohmann/json.hpp>

#include "zorva/catalog/catalog.h"
#include "zorva/engine/cmd/develop/convert.h"
#include "zorva/engine/import/probe.h"
#include "zorva/engine/session.h"

namespace zorva::engine::cmd::convert {
namespace {

using Json = nlohmann::json;
namespace ops = catalog::ops;
namespace model = catalog::model;

constexpr std::string_view RELOAD_LABEL = "Reload Changed Files";

// The photo's metadata with what it lacks taken from the file.
model::Meta filled_meta(const model::Meta& had, const model::Meta& file) {
    // Starts from what the record holds and touches only the eight fields below, so a value
    // already there wins over the file's. A record with a camera but no lens keeps its camera and
    // takes the file's lens.
    model::Meta out = had;
    if (out.camera.empty()) out.camera = file.camera;
    if (out.lens.empty()) out.lens = file.lens;
    if (out.shutter.empty()) out.shutter = file.shutter;
    if (!out.focal_mm) out.focal_mm = file.focal_mm;
    if (!out.aperture) out.aperture = file.aperture;
    if (!out.iso) out.iso = file.iso;
    if (!out.gps) out.gps = file.gps;
    if (!out.focus) out.focus = file.focus;
    return out;
}

// Answers nothing unless the file carries a usable white balance that the photo can take and
// doesn't already hold.
std::optional<ops::Op> as_shot_op(model::PhotoId id, const model::Photo& photo, const ProbeInfo& probe) {
    if (!probe.as_shot_wb) return std::nullopt;
    const auto [kelvin, tint] = *probe.as_shot_wb;
    // Checked ahead of the comparison below: a NaN equals nothing, so it would count as a change
    // on every reload.
    if (!std::isfinite(kelvin) || !std::isfinite(tint)) return std::nullopt;
    // As-shot white is written only for a raw that isn't limited to its preview and whose white
    // balance isn't relative.
    if (photo.kind != model::MediaKind::Raw || photo.preview_only || photo.relative_wb()) return std::nullopt;
    // An exact comparison, so even the smallest difference in either number writes the pair again.
    if (photo.as_shot_wb && photo.as_shot_wb->first.get() == kelvin && photo.as_shot_wb->second.get() == tint)
        return std::nullopt;
    return ops::Op(ops::SetAsShotWb{id, std::pair{kelvin, tint}});
}

// The file's own operations for a photo or a copy: content, lens and as-shot white.
void file_ops_of(model::PhotoId id, const model::Photo& photo, const ProbeInfo& probe, std::vector<ops::Op>& out) {
    if (auto content = content_op(id, photo, probe)) out.push_back(std::move(*content));
    for (auto& lens : lens_ops(id, photo, probe)) out.push_back(std::move(lens));
    if (auto wb = as_shot_op(id, photo, probe)) out.push_back(std::move(*wb));
}

}  // namespace

// All the content facts travel in one operation, so a single difference, say a new file size with
// the same pixels, writes the whole set. Nothing is answered when every one matches.
std::optional<ops::Op> content_op(model::PhotoId id, const model::Photo& photo, const ProbeInfo& probe) {
    // The stamp is derived from the probe's preview reason and compared too, so a record whose
    // stamp is out of date is written even when its other facts agree.
    const std::string stamp = model::preview_stamp(probe.preview_reason);
    if (probe.content_hash == photo.content_hash && probe.file_size == photo.file_size &&
        probe.width == photo.width && probe.height == photo.height && probe.preview_reason == photo.preview_only &&
        stamp == photo.preview_checked)
        return std::nullopt;
    return ops::Op(ops::SetContent{id, probe.width, probe.height, probe.file_size, probe.content_hash,
                                   probe.preview_reason, stamp});
}

// Compares the lens data in the file with the record's. None on either side, or equal data on
// both, gives no operation; data that is new, changed or gone gives one, and the first lens data
// on an untouched photo also turns its lens correction on.
std::vector<ops::Op> lens_ops(model::PhotoId id, const model::Photo& photo, const ProbeInfo& probe) {
    std::vector<ops::Op> out;
    const bool had = photo.embedded_lens.has_value();
    if (!probe.embedded_lens && !had) return out;
    if (probe.embedded_lens && had && **probe.embedded_lens == **photo.embedded_lens) return out;
    // Stays empty when the file no longer carries lens data, and the operation then clears the
    // record's.
    std::optional<ops::Box<model::EmbeddedLens>> lens;
    if (probe.embedded_lens) lens = ops::Box<model::EmbeddedLens>(**probe.embedded_lens);
    out.emplace_back(ops::SetEmbeddedLens{id, std::move(lens)});
    // All of these must hold: the record had no lens data, no import look was given, the photo is
    // unedited and the correction is still off. A lens that merely changed leaves the settings
    // alone.
    if (probe.embedded_lens && !had && !photo.import_look && !photo.is_edited() && !photo.develop->optics().lens_profile) {
        auto settings = *photo.develop;
        settings.optics().lens_profile = true;
        // The photo's own `edited` value is passed on as it was, so switching the correction on
        // doesn't count as the user's edit.
        out.emplace_back(ops::SetDevelop{id, model::SharedSettings(std::move(settings)), "Lens Corrections", photo.edited});
    }
    return out;
}

// Appends to both lists and commits nothing, so one call per file can build up a single batch. An
// unknown id leaves both lists untouched.
void reload_ops(const catalog::Catalog& catalog, model::PhotoId id, const ProbeInfo& probe, std::vector<ops::Op>& ops,
                std::vector<model::PhotoId>& reloaded) {
    const auto* photo = catalog.find_photo(id);
    if (!photo) return;
    std::vector<ops::Op> mine;
    if (auto meta = filled_meta(photo->meta, probe.meta); !(meta == photo->meta))
        mine.emplace_back(ops::SetMeta{id, std::move(meta)});
    // A capture time already in the record is kept, even when the file now gives another.
    if (!photo->captured && probe.captured) mine.emplace_back(ops::SetCaptured{id, probe.captured});
    file_ops_of(id, *photo, probe, mine);
    if (!mine.empty()) {
        for (auto& op : mine) ops.push_back(std::move(op));
        reloaded.push_back(id);
    }
    // Copies are looked for even when the master needed nothing, since a copy can lag behind on
    // its own. They get the file's operations but no metadata or capture time.
    for (const auto& [copy_id, copy] : catalog.photos()) {
        if (copy->copy_of != id) continue;
        std::vector<ops::Op> theirs;
        file_ops_of(copy_id, *copy, probe, theirs);
        if (theirs.empty()) continue;
        for (auto& op : theirs) ops.push_back(std::move(op));
        reloaded.push_back(copy_id);
    }
}

// Probes the files, gathers the operations for all of them and commits them as one batch; with
// nothing changed there is no commit and the answer is an empty list.
Outcome reload(Session& s, const Json& params) {
    auto targets = s.targets(params);
    if (!targets) return std::unexpected(std::move(targets.error()));
    const auto files = reload_file_targets(*targets, s.library.catalog);
    std::vector<ops::Op> ops;
    std::vector<model::PhotoId> reloaded;
    // Without file access a probe is only a placeholder, which would wipe what the records know.
    if (s.media.prober && !files.empty()) {
        const auto probes = import::probe_paths(s, reload_probe_paths(files));
        // Files and probes are matched by index, so the loop stops at the shorter list, and an
        // empty probe skips only its own file.
        for (std::size_t i = 0; i < files.size() && i < probes.size(); ++i) {
            if (!probes[i]) continue;
            // The list's length before the call tells whether this file changed anything, for its
            // master or for a copy.
            const std::size_t before = reloaded.size();
            reload_ops(s.library.catalog, files[i].first, *probes[i], ops, reloaded);
            // A file that failed to load is tried again, since what reads it may have changed.
            if (reloaded.size() > before) s.media.failed_files->forget(files[i].second);
        }
    }
    for (const auto id : reloaded) s.library.sources.forget(id);
    if (!ops.empty())
        if (auto done = s.commit(RELOAD_LABEL, ops::Op(ops::Batch{std::move(ops)})); !done)
            return std::unexpected(std::move(done.error()));
    Json ids = Json::array();
    for (const auto id : reloaded) ids.push_back(id.value);
    return Json{{"reloaded", std::move(ids)}};
}

}  // namespace zorva::engine::cmd::convert
