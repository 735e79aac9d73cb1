#pragma once
// Finding faces for the engine's commands: the detector they share, loaded from the installed
// model of the face-models folder (once per file path, then reused), why there may be none,
// the packed RGB picture it reads, and "faces.detect", which stores the faces found as unnamed
// face regions.

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/engine/error.h"
#include "zorva/geom/point.h"

namespace zorva::raster {
template <class T>
class Image;
struct Rgba8;
}  // namespace zorva::raster

namespace zorva::engine {
class Session;
}

namespace zorva::engine::cmd::face_detect {

// One face found, in fractions (0 … 1) of the picture searched.
struct Face {
    geom::Rect box;  // (x0, y0) top left, (x1, y1) bottom right
    // The two eye centres, the nose tip, the two mouth corners.
    std::array<geom::Point, 5> landmarks;
    float score = 0;
    friend bool operator==(const Face&, const Face&) = default;
};

struct DetectOptions {
    std::size_t max_faces = 200;
    float score_threshold = 0.6f;
    float overlap_threshold = 0.3f;  // of the non-maximum suppression
};

class Detector {
public:
    virtual ~Detector() = default;
    // The faces of a packed RGB picture (3 bytes a pixel, rows without padding), best
    // first; or why it could not search, of its kind (memory it could not get is too large).
    virtual std::expected<std::vector<Face>, base::ErrorCause> detect(std::span<const std::uint8_t> rgb,
                                                                      std::uint32_t width, std::uint32_t height,
                                                                      const DetectOptions& options) const = 0;
};

// Why no detector is at hand.
struct NoDetector {
    enum class Why { NotInstalled, LoadFailed };
    Why why = Why::NotInstalled;
    std::string load_failure;  // the loader's text, for LoadFailed

    // The error a command that needs the detector answers: for a model not installed, a
    // plain message worded as the command's invalid-parameters error; else that error.
    EngineError into_error(std::string_view command) const;
};

inline constexpr std::string_view NOT_INSTALLED =
    "finding faces needs the YuNet face detector (232 KB, MIT): download it in Settings > Faces";
// The detector's name in face descriptions and in the command's answer.
inline constexpr std::string_view DETECTOR_NAME = "YuNet 2023mar";
// Descriptions of detected faces begin so; a region that carries it was found by a detector.
inline constexpr std::string_view DETECTED_BY = "Detected by ";
// The largest detector file read; anything bigger is no YuNet.
inline constexpr std::uint64_t DETECTOR_CAP = 8'388'608;

// The session's stand-in detector when it has one; else the installed model's, built once
// for its file's path and then shared; else why there is none. The model's files are looked
// for on every call, so a removed model is missing at once.
std::expected<std::shared_ptr<const Detector>, NoDetector> detector(const Session& session);

// Intersection over union of a region and a detected face's box (32-bit values), the face's
// area in 32-bit floats; 0 when the union is empty.
double overlap(const geom::Rect& region, const geom::Rect& face);

// The picture's pixels without their alpha bytes.
std::vector<std::uint8_t> render_rgb(const raster::Image<raster::Rgba8>& picture);

// {"rect": {x0, y0, x1, y1}, "score", "landmarks": five [x, y]}, every value as a 32-bit
// float (null when not finite).
nlohmann::json face_json(const Face& face);

// "faces.detect".
std::expected<nlohmann::json, EngineError> detect(Session& session, const nlohmann::json& params);

}  // namespace zorva::engine::cmd::face_detect
