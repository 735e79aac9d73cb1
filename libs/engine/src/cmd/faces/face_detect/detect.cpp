// "faces.detect": the installed detector run over each target photo's preview, its faces
// stored as unnamed face regions in one undo step, in place of earlier detections and beside
// every region from elsewhere. The sidecars are left alone.

#include <chrono>
#include <cmath>

#include <nlohmann/json.hpp>

#include "zorva/catalog/ops/op.h"
#include "zorva/develop/document.h"
#include "zorva/engine/cmd/faces/face_detect.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/render/job.h"
#include "zorva/engine/render/jobs.h"
#include "zorva/engine/render/photo_sources.h"
#include "zorva/engine/session.h"
#include "zorva/meta/region.h"

namespace zorva::engine::cmd::face_detect {

namespace {

using Json = nlohmann::json;
namespace ops = catalog::ops;

constexpr std::string_view DETECT = "faces.detect";
// The detector sees the photo fitted into this box, never the full-size photo.
constexpr std::uint64_t PREVIEW_BOX = 1280;
// A detection overlapping a region kept this much or more is not added.
constexpr double KEPT_OVERLAP = 0.3;

// True unless "apply" is the JSON value false.
bool applies(const Json& params) {
    const auto* apply = param(params, "apply");
    return !(apply && apply->is_boolean() && !apply->get<bool>());
}

float number_at(const Json& params, std::string_view key, float otherwise) {
    const auto* value = param(params, key);
    return value && value->is_number() ? static_cast<float>(value->get<double>()) : otherwise;
}

DetectOptions options_of(const Json& params) {
    DetectOptions options;
    if (const auto* most = param(params, "maxFaces"))
        if (const auto n = whole_number(*most)) options.max_faces = static_cast<std::size_t>(*n);
    options.score_threshold = number_at(params, "score", options.score_threshold);
    options.overlap_threshold = number_at(params, "nmsIou", options.overlap_threshold);
    return options;
}

Json number(float v) { return std::isfinite(v) ? Json(v) : Json(nullptr); }

// The face as the detector gives it: 32-bit values.
struct Box {
    float x0, y0, x1, y1;
};

Box box_of(const Face& face) {
    return {static_cast<float>(face.box.x0), static_cast<float>(face.box.y0), static_cast<float>(face.box.x1),
            static_cast<float>(face.box.y1)};
}

bool detected_earlier(const meta::Region& region) {
    return region.description && region.description->starts_with(DETECTED_BY);
}

// The regions with earlier detections replaced by the faces that overlap none of the rest.
std::vector<meta::Region> with_faces(std::vector<meta::Region> regions, const std::vector<Face>& faces) {
    std::erase_if(regions, detected_earlier);
    const std::size_t kept = regions.size();
    for (const auto& face : faces) {
        const Box box = box_of(face);
        const bool covered = std::any_of(regions.begin(), regions.begin() + static_cast<std::ptrdiff_t>(kept),
                                         [&](const meta::Region& r) {
                                             return overlap(r.rect, {box.x0, box.y0, box.x1, box.y1}) >= KEPT_OVERLAP;
                                         });
        if (covered) continue;
        regions.push_back({{box.x0, box.y0, box.x1, box.y1},
                           meta::RegionKind::face(),
                           std::nullopt,
                           std::string(DETECTED_BY) + std::string(DETECTOR_NAME)});
    }
    return regions;
}

// The faces of one photo's preview, or the text of why there are none.
std::expected<std::vector<Face>, std::string> faces_in(Session& s, PhotoId id, const Detector& detector,
                                                       const DetectOptions& options) {
    // The default settings: no crop, orientation or edit changes what the detector sees.
    const auto unedited = zorva::develop::settings::DevelopSettings::defaults();
    auto job = RenderJobs{s}.preview(id, PREVIEW_BOX, PREVIEW_BOX, false, unedited);
    if (!job) return std::unexpected("no such photo");
    RenderResult result = std::move(*job).run();
    PhotoSources{s}.accept(result);
    if (!result.rendered) return std::unexpected(std::move(result.rendered.error().message));
    const auto& picture = result.rendered->image.get();
    auto found = detector.detect(render_rgb(picture), static_cast<std::uint32_t>(picture.width()),
                                 static_cast<std::uint32_t>(picture.height()), options);
    if (!found) return std::unexpected(std::move(found.error().message));
    return std::move(*found);
}

}  // namespace

// The face's values are 32-bit floats: their differences, taken exactly and then rounded, are
// the detector's own 32-bit differences.
double overlap(const geom::Rect& region, const geom::Rect& face) {
    const double iw = std::max(0.0, std::min(region.x1, face.x1) - std::max(region.x0, face.x0));
    const double ih = std::max(0.0, std::min(region.y1, face.y1) - std::max(region.y0, face.y0));
    const double inter = iw * ih;
    const float face_area = static_cast<float>(face.x1 - face.x0) * static_cast<float>(face.y1 - face.y0);
    const double uni = (region.x1 - region.x0) * (region.y1 - region.y0) + face_area - inter;
    return uni > 0 ? inter / uni : 0.0;
}

Json face_json(const Face& face) {
    const Box box = box_of(face);
    Json landmarks = Json::array();
    for (const auto& p : face.landmarks)
        landmarks.push_back({number(static_cast<float>(p.x)), number(static_cast<float>(p.y))});
    return {{"rect", {{"x0", number(box.x0)}, {"y0", number(box.y0)}, {"x1", number(box.x1)}, {"y1", number(box.y1)}}},
            {"score", number(face.score)},
            {"landmarks", std::move(landmarks)}};
}

std::expected<Json, EngineError> detect(Session& s, const Json& params) {
    const bool apply = applies(params);
    const DetectOptions options = options_of(params);
    const auto found = detector(s);
    if (!found) return std::unexpected(found.error().into_error(DETECT));
    const auto began = std::chrono::steady_clock::now();
    const auto targets = s.targets(params);
    if (!targets) return std::unexpected(targets.error());

    Json photos = Json::array();
    std::vector<catalog::Op> changes;
    for (const PhotoId id : *targets) {
        auto faces = faces_in(s, id, **found, options);
        if (!faces) {
            photos.push_back({{"id", id.value}, {"error", std::move(faces.error())}});
            continue;
        }
        if (const auto* photo = apply ? s.library.catalog.find_photo(id) : nullptr) {
            auto meta = photo->meta;
            meta.regions = with_faces(std::move(meta.regions), *faces);
            changes.emplace_back(ops::SetMeta{id, std::move(meta)});
        }
        Json listed = Json::array();
        for (const auto& face : *faces) listed.push_back(face_json(face));
        photos.push_back({{"id", id.value}, {"faces", std::move(listed)}});
    }

    const bool applied = !changes.empty();
    if (applied) {
        if (auto done = s.commit("Detect Faces", ops::Batch{std::move(changes)}); !done)
            return std::unexpected(std::move(done.error()));
        s.skip_sidecar = true;
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
    return Json{{"detector", DETECTOR_NAME}, {"applied", applied}, {"photos", std::move(photos)}, {"ms", ms}};
}

}  // namespace zorva::engine::cmd::face_detect
