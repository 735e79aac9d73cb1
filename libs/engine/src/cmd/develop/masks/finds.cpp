// Finding sensor dust and skin blemishes on a render of the active photo, each find covered
// by a heal spot with its own source, all of them one undo step.

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>

#include "handlers.h"
#include "spot_sources.h"
#include "zorva/develop/document.h"
#include "zorva/engine/cmd/faces/face_detect.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/render/job.h"
#include "zorva/engine/session.h"
#include "zorva/engine/render/photo_sources.h"
#include "zorva/pipeline/blemish.h"
#include "zorva/pipeline/dust.h"
#include "zorva/engine/render/jobs.h"

namespace zorva::engine::cmd::masks {
namespace {

using Json = nlohmann::json;
namespace ds = zorva::develop::settings;

constexpr std::string_view FIND_DUST = "spot.findDust", FIND_BLEMISHES = "spot.findBlemishes";
// The render the finders look at fits this box, whatever the photo's size.
constexpr std::uint64_t FIND_BOX = 1600;

// The photo under its current settings, uncropped, fitted into the box.
std::expected<raster::SharedPicture, EngineError> render_for_finding(Session& s, PhotoId photo,
                                                                     std::string_view command) {
    auto job = RenderJobs{s}.build(photo, FIND_BOX, FIND_BOX, false, false, false, 0);
    if (!job) return std::unexpected(bad(command, "no photo"));
    RenderResult result = std::move(*job).run();
    PhotoSources{s}.accept(result);
    if (!result.rendered) return std::unexpected(bad(command, std::move(result.rendered.error())));
    return std::move(result.rendered->image);
}

// True unless "add" is the JSON value false.
bool finds_are_added(const Json& params) {
    const auto* add = param(params, "add");
    return !(add && add->is_boolean() && !add->get<bool>());
}

float sensitivity_of(const Json& params) { return static_cast<float>(number_or(params, "sensitivity", 50.0)); }

// "maxPerFace" as a whole number from 1 to 20, its fraction dropped.
std::size_t per_face_cap(const Json& params) {
    const double v = number_or(params, "maxPerFace", 6.0);
    const std::size_t whole = v >= 20.0 ? 20 : v > 0.0 ? static_cast<std::size_t>(v) : 0;
    return std::max<std::size_t>(whole, 1);
}

ds::Spot heal_spot(double x, double y, double radius) {
    ds::Spot spot;
    spot.mode = ds::SpotMode::Heal;
    spot.points = {{x, y}};
    spot.size = std::clamp(radius, ds::Spot::MIN_SIZE, ds::Spot::MAX_SIZE);
    spot.feather = 50.0;
    spot.opacity = 100.0;
    return spot;
}

struct SpotFind {
    double x, y, radius;
};

// Appends a heal spot with its source for each find while the photo has room, as one step;
// answers how many were appended.
std::expected<std::size_t, EngineError> add_heal_spots(Session& s, PhotoId photo, std::string_view command,
                                                       std::string_view label, const std::vector<SpotFind>& finds) {
    std::size_t added = 0;
    auto stored = edit_document(s, command, label, [&](ds::DevelopSettings& doc) {
        SourceSearch sources(s, photo, doc);
        for (const SpotFind& f : finds) {
            if (doc.spots.size() >= ds::Spot::MAX_PER_PHOTO) break;
            auto spot = heal_spot(f.x, f.y, f.radius);
            spot.source_offset = sources.pick(spot, std::nullopt);
            doc.spots.push_back(std::move(spot));
            ++added;
        }
        return std::expected<void, EngineError>{};
    });
    if (!stored) return std::unexpected(std::move(stored.error()));
    return added;
}

}  // namespace

Outcome find_dust(Session& s, const Json& params) {
    const auto photo = s.active();
    if (!photo) return std::unexpected(bad(FIND_DUST, "no active photo"));
    const auto picture = render_for_finding(s, *photo, FIND_DUST);
    if (!picture) return std::unexpected(picture.error());
    const auto found = pipeline::dust::detect(*picture, sensitivity_of(params));

    Json listed = Json::array();
    std::vector<SpotFind> finds;
    for (const auto& d : found) {
        listed.push_back({{"x", d.x}, {"y", d.y}, {"size", d.radius}});
        finds.push_back({d.x, d.y, d.radius});
    }
    if (!finds_are_added(params) || finds.empty()) return Json{{"spots", std::move(listed)}, {"added", 0}};
    const auto added = add_heal_spots(s, *photo, FIND_DUST, "Find Dust Spots", finds);
    if (!added) return std::unexpected(added.error());
    return Json{{"spots", std::move(listed)}, {"added", *added}};
}

Outcome find_blemishes(Session& s, const Json& params) {
    const auto photo = s.active();
    if (!photo) return std::unexpected(bad(FIND_BLEMISHES, "no active photo"));
    const auto detector = face_detect::detector(s);
    if (!detector) return std::unexpected(detector.error().into_error(FIND_BLEMISHES));
    const auto picture = render_for_finding(s, *photo, FIND_BLEMISHES);
    if (!picture) return std::unexpected(picture.error());

    const auto width = static_cast<std::uint32_t>(picture->width()), height = static_cast<std::uint32_t>(picture->height());
    const auto faces = (*detector)->detect(face_detect::render_rgb(*picture), width, height, face_detect::DetectOptions{});
    if (!faces) return std::unexpected(bad(FIND_BLEMISHES, faces.error()));
    std::vector<pipeline::blemish::FaceBox> boxes;
    boxes.reserve(faces->size());
    for (const auto& face : *faces) {
        pipeline::blemish::FaceBox box;
        box.rect = face.box;
        box.landmarks = face.landmarks;
        boxes.push_back(box);
    }

    const std::size_t cap = per_face_cap(params);
    std::map<std::size_t, std::size_t> per_face;
    Json listed = Json::array();
    std::vector<SpotFind> kept;
    for (const auto& b : pipeline::blemish::detect(*picture, boxes, sensitivity_of(params))) {
        if (++per_face[b.face] > cap) continue;
        listed.push_back({{"x", b.x}, {"y", b.y}, {"size", b.radius}, {"face", b.face}});
        kept.push_back({b.x, b.y, b.radius});
    }
    const std::size_t found_faces = faces->size();
    if (!finds_are_added(params) || kept.empty())
        return Json{{"faces", found_faces}, {"spots", std::move(listed)}, {"added", 0}};
    // Stops at the photo's room for spots, as the dust finder does: what sanitising would
    // drop is neither searched a source for nor counted.
    const auto added = add_heal_spots(s, *photo, FIND_BLEMISHES, "Find Blemishes", kept);
    if (!added) return std::unexpected(added.error());
    return Json{{"faces", found_faces}, {"spots", std::move(listed)}, {"added", *added}};
}

}  // namespace zorva::engine::cmd::masks
