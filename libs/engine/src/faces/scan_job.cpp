// One photo's face job: its picture (the file's own preview when it is large enough, else the
// render), the faces found in it, a crop per face, and the crops' embeddings in one batch.
#include <algorithm>
#include <cmath>
#include <span>

#include "zorva/engine/cmd/faces/face_detect.h"
#include "zorva/engine/faces/scan_pool.h"
#include "zorva/engine/faces/worker.h"
#include "zorva/engine/files/hooks.h"
#include "zorva/faces/align/align.h"
#include "zorva/faces/runtime/runtime.h"

namespace zorva::engine::faces_worker {

namespace {

namespace align = ::zorva::faces::align;

// Least overlap at which a detection lends its landmarks to a known box; below it the known box
// itself is cropped.
constexpr float KNOWN_OVERLAP = 0.3f;
// Applies only to faces reported as new; weaker detections can still be matched to known boxes.
constexpr float FOUND_SCORE = 0.6f;
// A fraction of the picture's width or height: on a side of 4000 pixels a box must span more than
// 20.
constexpr double LEAST_SIDE = 0.005;
constexpr float CROP_MARGIN = 1.5f;
constexpr cmd::face_detect::DetectOptions SEARCH{200, 0.5f, 0.3f};

// A detected face as the detector's own records hold it: 32-bit fractions of the picture,
// its landmarks turned into pixels.
struct Seen {
    float x0, y0, x1, y1;
    float score;
    std::array<align::Point, 5> landmarks;
};

std::vector<Seen> seen(const std::vector<cmd::face_detect::Face>& faces, std::size_t width, std::size_t height) {
    const double w = static_cast<double>(width), h = static_cast<double>(height);
    std::vector<Seen> out;
    out.reserve(faces.size());
    for (const auto& f : faces) {
        Seen s{static_cast<float>(f.box.x0), static_cast<float>(f.box.y0), static_cast<float>(f.box.x1),
               static_cast<float>(f.box.y1), f.score, {}};
        // The box stays in fractions for comparison with known boxes, while the landmarks become
        // pixels because the alignment samples the picture with them.
        for (std::size_t k = 0; k < 5; ++k)
            s.landmarks[k] = {static_cast<float>(f.landmarks[k].x * w), static_cast<float>(f.landmarks[k].y * h)};
        out.push_back(s);
    }
    return out;
}

// The face's box within 0 … 1 when it is finite and more than a sliver; else none.
std::optional<geom::Rect> usable_box(const Seen& s) {
    // This has to come before the clamping, which would turn an infinite edge into a plausible 0
    // or 1.
    if (!std::isfinite(s.x0) || !std::isfinite(s.y0) || !std::isfinite(s.x1) || !std::isfinite(s.y1))
        return std::nullopt;
    const geom::Rect r{std::clamp<double>(s.x0, 0, 1), std::clamp<double>(s.y0, 0, 1), std::clamp<double>(s.x1, 0, 1),
                       std::clamp<double>(s.y1, 0, 1)};
    // A reversed box has a negative side and is dropped here too.
    if (!(r.x1 - r.x0 > LEAST_SIDE) || !(r.y1 - r.y0 > LEAST_SIDE)) return std::nullopt;
    return r;
}

struct Entry {
    // One face on its way to the result: box is what it is reported under, view is the detector's
    // box when there is a usable one, and crop owns the bytes that the embedding batch reads.
    geom::Rect box;
    std::optional<std::vector<std::uint8_t>> crop;
    geom::Rect view;
};

std::shared_ptr<const raster::Rgba8Image> picture_of(const Prepared& job) {
    if (job.preview && job.preview->loader && job.preview->loader->call)
        if (auto preview = job.preview->loader->call(job.preview->path, PREVIEW_ASK))
            if (std::max(preview->width(), preview->height()) >= PREVIEW_LEAST)
                return std::make_shared<const raster::Rgba8Image>(std::move(*preview));
    // Works on a copy, because run consumes the render job while the caller's job stays const.
    RenderJob render = job.job;
    auto result = std::move(render).run();
    // Null tells process that there is no picture to look at.
    if (!result.rendered || result.rendered->image.empty()) return nullptr;
    if (auto shared = result.rendered->image.share()) return shared;
    return std::make_shared<const raster::Rgba8Image>(result.rendered->image.get());
}

}  // namespace

// Faces come out in a fixed order: the known boxes as given in the job, then the newly found ones.
// The found list stays absent when no search was asked for or detection gave no answer, and is
// present but empty when a search turned up nothing.
Done process(const Prepared& job, const Recogniser& recogniser) {
    Done done{job.model, job.photo_key, job.generation, job.photo, job.search, {}, std::nullopt};
    const auto picture = picture_of(job);
    if (!picture) {
        for (const geom::Rect& box : job.known) done.faces.push_back({box, std::nullopt, box});
        return done;
    }
    const std::vector<std::uint8_t> rgb = cmd::face_detect::render_rgb(*picture);
    const std::size_t W = picture->width(), H = picture->height();
    const align::Picture source{rgb, W, H};
    // Without a recogniser no crops are made, yet detection still runs and the boxes are still
    // reported.
    const std::size_t in_w = recogniser ? recogniser->width() : 0, in_h = recogniser ? recogniser->height() : 0;

    // Absent means that there was no detector or that it failed; an empty list means that it ran
    // and saw no face.
    std::optional<std::vector<Seen>> detected;
    if (job.detector) {
        auto faces = job.detector->detect(rgb, static_cast<std::uint32_t>(W), static_cast<std::uint32_t>(H), SEARCH);
        if (faces) detected = seen(*faces, W, H);
    }
    const auto aligned = [&](const Seen& s) -> std::optional<std::vector<std::uint8_t>> {
        if (!recogniser) return std::nullopt;
        return align::align_to_template(source, s.landmarks, in_w, in_h);
    };

    std::vector<Entry> entries;
    for (const geom::Rect& known : job.known) {
        const Seen* best = nullptr;
        float best_iou = 0;
        if (detected)
            for (const Seen& s : *detected) {
                const auto iou = static_cast<float>(cmd::face_detect::overlap(known, {s.x0, s.y0, s.x1, s.y1}));
                // On equal overlaps the later detection wins: with 0.35, 0.5 and 0.5 the third is
                // taken. Detections are not used up, so two known boxes may share one.
                if (iou >= KNOWN_OVERLAP && (!best || iou >= best_iou)) {
                    best = &s;
                    best_iou = iou;
                }
            }
        if (best) {
            // The known box stays the face's identity in the result; only the view follows the
            // detection, and falls back to the known box when the detected one is unusable.
            entries.push_back({known, aligned(*best), usable_box(*best).value_or(known)});
        } else {
            std::optional<std::vector<std::uint8_t>> crop;
            if (recogniser)
                crop = align::crop_box(source, in_w, in_h, static_cast<float>(known.x0 * static_cast<double>(W)),
                                       static_cast<float>(known.y0 * static_cast<double>(H)),
                                       static_cast<float>(known.x1 * static_cast<double>(W)),
                                       static_cast<float>(known.y1 * static_cast<double>(H)), CROP_MARGIN);
            entries.push_back({known, std::move(crop), known});
        }
    }
    if (job.search && detected) {
        done.found.emplace();
        for (const Seen& s : *detected) {
            // Written as a negation so that a NaN score is skipped as well.
            if (!(s.score >= FOUND_SCORE)) continue;
            const auto box = usable_box(s);
            if (!box) continue;
            entries.push_back({*box, aligned(s), *box});
            done.found->push_back(*box);
        }
    }

    // The spans point into the entries' crops, so entries must not grow or change until
    // embed_batch has returned.
    std::vector<std::span<const std::uint8_t>> crops;
    for (const Entry& e : entries)
        if (e.crop) crops.emplace_back(*e.crop);
    std::vector<::zorva::faces::runtime::EmbedResult> embedded;
    if (recogniser && !crops.empty()) embedded = recogniser->embed_batch(crops);
    // Counts crops, not entries: if the second of three entries has no crop, the first takes
    // result 0 and the third result 1. A failed result still uses up its place, and a batch that
    // came back short leaves the remaining faces without an embedding.
    std::size_t next = 0;
    for (Entry& e : entries) {
        std::optional<std::vector<float>> embedding;
        if (e.crop) {
            if (next < embedded.size() && embedded[next]) embedding = std::move(*embedded[next]);
            ++next;
        }
        done.faces.push_back({e.box, std::move(embedding), e.view});
    }
    return done;
}

// Blocks until the job is done, in the pool for this pace or, when that pool could not be built,
// on the calling thread. The pool runs the work before it returns true, so done is filled by the
// time it is read.
Done process_in_background(const Prepared& job, const Recogniser& recogniser, std::uint8_t pace) {
    std::optional<Done> done;
    if (!scan_pool::run(pool_class(pace), [&] { done = process(job, recogniser); })) return process(job, recogniser);
    return std::move(*done);
}

}  // namespace zorva::engine::faces_worker
