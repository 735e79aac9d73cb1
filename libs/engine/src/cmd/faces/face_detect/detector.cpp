// The face detector as the commands reach it: the installed YuNet model loaded once per file
// path, and the picture it reads.

#include <fmt/format.h>

#include "zorva/engine/cmd/faces/face_detect.h"
#include "zorva/engine/cmd/faces/face_gpu.h"
#include "zorva/engine/cmd/faces/face_models.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/session.h"
#include "zorva/faces/yunet/yunet.h"
#include "zorva/fsx/read.h"
#include "zorva/raster/image.h"

namespace zorva::engine::cmd::face_detect {

namespace fs = std::filesystem;
namespace yunet = zorva::faces::yunet;

namespace {

// The installed network behind the commands' interface.
class YunetFaces final : public Detector {
public:
    explicit YunetFaces(std::shared_ptr<const yunet::Detector> network) : network_(std::move(network)) {}

    std::expected<std::vector<Face>, base::ErrorCause> detect(std::span<const std::uint8_t> rgb, std::uint32_t width,
                                                              std::uint32_t height,
                                                              const DetectOptions& options) const override {
        // Filled by position: the count, the score and the overlap threshold must stay in the
        // order in which `yunet::DetectParams` declares them.
        const yunet::DetectParams params{options.max_faces, options.score_threshold, options.overlap_threshold};
        auto found = network_->detect(rgb, width, height, params);
        if (!found) return std::unexpected(base::ErrorCause::of(found.error()));
        std::vector<Face> out;
        out.reserve(found->size());
        for (const auto& f : *found) {
            Face face;
            face.box = {f.rect.x0, f.rect.y0, f.rect.x1, f.rect.y1};
            // The bound comes from `Face`, so the network's faces must have at least as many
            // landmarks, in the same order.
            for (std::size_t i = 0; i < face.landmarks.size(); ++i)
                face.landmarks[i] = {f.landmarks[i].x, f.landmarks[i].y};
            face.score = f.score;
            out.push_back(face);
        }
        return out;
    }

private:
    // The same object as `slot.network`, so a GPU accepted or detached through its `GpuNetwork`
    // handle takes effect for detections made here.
    std::shared_ptr<const yunet::Detector> network_;
};

// Marks the failure as `LoadFailed`, which makes `into_error` show this text. A default
// `NoDetector` stands for a model that is not installed.
std::unexpected<NoDetector> refused(std::string text) {
    return std::unexpected(NoDetector{NoDetector::Why::LoadFailed, std::move(text)});
}

std::string unreadable(std::string_view system_text) {
    return fmt::format("could not read the detector: {}", system_text);
}

}  // namespace

EngineError NoDetector::into_error(std::string_view command) const {
    if (why == Why::LoadFailed) return bad(command, load_failure);
    return EngineError::Message{bad(command, std::string(NOT_INSTALLED)).message()};
}

// A detector set on the session wins over everything and skips the files, the slot and the GPU
// offer. Otherwise the installed model is taken from the slot or loaded into it.
std::expected<std::shared_ptr<const Detector>, NoDetector> detector(const Session& session) {
    if (session.faces.detector) return session.faces.detector;
    if (!session.face_models_dir) return refused(std::string(face_models::NO_FOLDER));
    const fs::path folder = *session.face_models_dir / session.faces.detector_model;
    const fs::path model = folder / "model.onnx";
    std::error_code ec;
    // Both files must be present. With the error code passed in, a path that cannot be examined
    // counts as not installed and does not throw.
    if (!fs::is_regular_file(model, ec) || !fs::is_regular_file(folder / "face-model.json", ec))
        return std::unexpected(NoDetector{});

    auto& slot = *session.faces.loaded;
    // Held through the whole load, so a second caller waits and then finds the finished detector.
    // The GPU offer below is made under it too, so `offer_gpu` must not take this lock again.
    std::lock_guard hold(slot.lock);
    // A session switched to another `detector_model` has a different path and loads afresh.
    if (slot.detector && slot.model == model) return slot.detector;

    // The size first: a wrong file of many megabytes is refused unread.
    const auto size = fs::file_size(model, ec);
    if (ec) return refused(unreadable(ec.message()));
    if (size > DETECTOR_CAP)
        return refused(
            "the detector's file is far bigger than YuNet: remove it in Settings > Faces and download it again");
    // The cap is passed again because the file can grow between the size check and the read.
    auto bytes = fsx::read_regular_bytes(model, DETECTOR_CAP);
    if (!bytes) return refused(unreadable(bytes.error().message()));
    auto built = yunet::Detector::make(*bytes);
    if (!built)
        return refused(built.error().message() + ": remove the detector in Settings > Faces and download it again");

    // The slot is filled only once the network has been built, so a failed load leaves it as it
    // was and the next call tries again.
    slot.network = std::make_shared<const yunet::Detector>(std::move(*built));
    slot.detector = std::make_shared<const YunetFaces>(slot.network);
    slot.model = model;
    // Each freshly loaded network is offered the GPU; it runs on the CPU meanwhile.
    offer_gpu(session, DETECTION, gpu_network(slot.network));
    return slot.detector;
}

// Three bytes per pixel in the picture's own order, alpha dropped: a 2 by 1 picture gives 6 bytes.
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
