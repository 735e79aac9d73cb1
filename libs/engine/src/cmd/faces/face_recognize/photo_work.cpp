// One photo's face work: which photos need it and in what order, the job handed to the
// face-scan worker, and its result taken back into the face index, the searched photos and
// the photo's face regions.

#include <algorithm>
#include <tuple>

#include "gallery.h"
#include "zorva/catalog/ops/op.h"
#include "zorva/develop/document.h"
#include "zorva/engine/cmd/faces/face_detect.h"
#include "zorva/engine/cmd/faces/face_recogniser.h"
#include "zorva/engine/files/preview.h"
#include "zorva/engine/render/jobs.h"
#include "zorva/engine/render/keys.h"
#include "zorva/engine/session.h"
#include "zorva/meta/region.h"

namespace zorva::engine::cmd::face_recognize::imp {

namespace {

using catalog::model::PhotoId;
namespace ops = catalog::ops;

// Jobs render the photo fitted into this box.
constexpr std::uint64_t JOB_BOX = 2048;

// Named and unnamed faces both count. prepare and add_found both ask this, so a photo that already
// has a face region is neither searched nor given detected boxes on top.
bool has_face(const catalog::model::Photo& photo) { return std::ranges::any_of(photo.meta.regions, is_face); }

}  // namespace

// Lower numbers go first: 0 for photos in `first`, 1 for lacking embeddings with a named face, 2
// for lacking embeddings only, 3 for not yet searched. Being in `first` only raises a photo that
// has work to do. With first = {9}, where 9 and 7 lack embeddings, 4 does too and has a named
// face, and 2 is unsearched, the order is 9, 4, 7, 2.
std::vector<PhotoId> pending(const Session& s, std::span<const PhotoId> first, bool include_unsearched) {
    const auto& files = s.library.face_files;
    std::vector<std::pair<std::uint8_t, std::uint64_t>> found;
    for (const auto& [id, photo] : s.library.catalog.photos()) {
        if (photo->deleted || photo->local) continue;
        bool needs = false;
        bool named = false;
        bool faces = false;
        for (const auto& region : photo->meta.regions) {
            if (!is_face(region)) continue;
            faces = true;
            needs = needs || files.index.needs(id, region.rect);
            // The flags are gathered separately, so the named face and the one lacking an
            // embedding may be different regions of the photo.
            named = named || region.name.has_value();
        }
        std::uint8_t priority = 2;
        if (!needs) {
            if (!include_unsearched || faces || files.searched.contains(id) || files.unreadable.contains(id.value))
                continue;
            priority = 3;
        }
        if (std::ranges::find(first, id) != first.end())
            priority = 0;
        else if (needs && named)
            priority = 1;
        found.emplace_back(priority, id.value);
    }
    // Pairs compare by priority first and then by id, so photos of equal priority come in
    // ascending id order.
    std::ranges::stable_sort(found);
    std::vector<PhotoId> order;
    order.reserve(found.size());
    for (const auto& [priority, id] : found) order.push_back(PhotoId{id});
    return order;
}

// What the photo needs is worked out again here, because it may have changed since it was queued.
// nullopt means nothing is left to do or no render job could be made, and pump then goes on to the
// next photo.
std::optional<faces_worker::Prepared> prepare(Session& s, PhotoId id, bool search) {
    const auto& files = s.library.face_files;
    // The model travels with the job, as do the generation and the source text, so that ingest can
    // recognise a result that no longer fits the session.
    std::string model = files.index.model();
    const auto* photo = s.library.catalog.find_photo(id);
    if (!photo) return std::nullopt;
    std::vector<geom::Rect> known;
    for (const auto& region : photo->meta.regions)
        if (is_face(region) && files.index.needs(id, region.rect)) known.push_back(region.rect);
    auto detector = face_detect::detector(s);
    // A search is only for photos without a face region, so `known` is empty whenever this is
    // true: a job either looks for faces or embeds those already marked.
    const bool searched = search && detector && !photo->deleted && !photo->local && !has_face(*photo) &&
                          !files.searched.contains(id) && !files.unreadable.contains(id.value);
    if (!searched && known.empty()) return std::nullopt;

    // The job is rendered with default develop settings instead of the photo's own, so its edits
    // do not affect what the worker is given.
    const auto unedited = zorva::develop::settings::DevelopSettings::defaults();
    auto job = RenderJobs{s}.preview(id, JOB_BOX, JOB_BOX, false, unedited);
    if (!job) return std::nullopt;
    // The lookup may have been invalidated by the render job's build.
    photo = s.library.catalog.find_photo(id);
    if (!photo) return std::nullopt;

    std::optional<faces_worker::PreviewSource> preview;
    if (const auto* file = photo->source.as_file();
        file && photo->kind == catalog::model::MediaKind::Raw && s.media.preview_loader)
        preview = faces_worker::PreviewSource{file->path, s.media.preview_loader};

    faces_worker::Prepared prepared{std::move(*job),    std::move(model),   render_keys::source_text(*photo),
                                    std::move(known),   std::move(preview), s.faces.generation,
                                    id,                 nullptr,            searched};
    if (detector) prepared.detector = std::move(*detector);
    return prepared;
}

// Takes one result back if it still fits: the generation, the model and the photo's source text
// must be those the job was made with, and the photo must still exist. Otherwise it is dropped
// with both counts at zero.
Ingested ingest(Session& s, const faces_worker::Done& done) {
    auto& files = s.library.face_files;
    // Done before the checks, so that a dropped result also frees its place. Left in the set, the
    // photo would count as outstanding in pump and hold one of the limited places.
    files.in_flight.erase(done.photo.value);
    const auto* photo = s.library.catalog.find_photo(done.photo);
    if (done.generation != s.faces.generation || done.model != files.index.model() || !photo ||
        done.photo_key != render_keys::source_text(*photo))
        return {};
    if (done.search) {
        // No list at all marks the photo unreadable, whereas an empty list means it was searched
        // and had no faces. Either way pending does not offer it for a search again.
        if (!done.found) {
            files.unreadable.insert(done.photo.value);
        } else {
            files.searched.insert(done.photo);
            add_found(s, done.photo, *done.found);
        }
    }
    Ingested counts;
    for (const auto& face : done.faces) {
        // A vector of the wrong length is treated like a missing one, so the index only receives
        // vectors of its own dimension from here.
        if (!face.embedding || face.embedding->size() != files.index.dim()) {
            files.index.mark_no_embedding(done.photo, face.box);
            ++counts.failed;
        } else {
            files.index.insert_with_view(done.photo, face.box, *face.embedding, face.view);
            ++counts.embedded;
        }
    }
    return counts;
}

// Takes results until the worker has no more to give. Only embedded faces are counted, not failed
// ones, and without a worker the answer is 0.
std::size_t take_finished(Session& s) {
    std::size_t embedded = 0;
    if (s.faces.worker)
        while (auto done = s.faces.worker->take()) embedded += ingest(s, *done).embedded;
    return embedded;
}

void add_found(Session& s, PhotoId id, std::span<const geom::Rect> boxes) {
    const auto* photo = s.library.catalog.find_photo(id);
    // Asked again although prepare checked it, since a face may have been added to the photo while
    // the job was running.
    if (boxes.empty() || !photo || has_face(*photo)) return;
    auto meta = photo->meta;
    for (const auto& box : boxes)
        meta.regions.push_back({box, meta::RegionKind::face(), std::nullopt,
                                std::string(face_detect::DETECTED_BY) + std::string(face_detect::DETECTOR_NAME)});
    // The flag is set only if the change was applied.
    if (s.apply_system(ops::SetMeta{id, std::move(meta)})) s.skip_sidecar = true;
}

}  // namespace zorva::engine::cmd::face_recognize::imp
