// The face detector as the commands reach it, and the picture it reads.

#include "zorva/engine/cmd/faces/face_detect.h"

#include "zorva/engine/cmd/params.h"
#include "zorva/engine/session.h"
#include "zorva/raster/image.h"

namespace zorva::engine::cmd::face_detect {

EngineError NoDetector::into_error(std::string_view command) const {
    if (why == Why::LoadFailed) return bad(command, load_failure);
    return bad(command, std::string(NOT_INSTALLED));
}

std::expected<std::shared_ptr<const Detector>, NoDetector> detector(const Session& session) {
    if (session.faces.detector) return session.faces.detector;
    return std::unexpected(NoDetector{});
}

std::vector<std::uint8_t> render_rgb(const raster::Rgba8Image& picture) {
    std::vector<std::uint8_t> out;
    out.reserve(picture.pixel_count() * 3);
    for (const auto& p : picture.pixels()) {
        out.push_back(p.r);
        out.push_back(p.g);
        out.push_back(p.b);
    }
    return out;
}

}  // namespace zorva::engine::cmd::face_detect
