#pragma once
// Finding faces for the engine's commands: the detector they share, why there may be none,
// and the packed RGB picture it reads. The detector is installed on the session's face
// state once its model is loaded; until then the commands answer that it is not installed.

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

    // The command's invalid-parameters error saying so.
    EngineError into_error(std::string_view command) const;
};

inline constexpr std::string_view NOT_INSTALLED =
    "finding faces needs the YuNet face detector (232 KB, MIT): download it in Settings > Faces";

// The detector installed on the session, shared; else why there is none.
std::expected<std::shared_ptr<const Detector>, NoDetector> detector(const Session& session);

// The picture's pixels without their alpha bytes.
std::vector<std::uint8_t> render_rgb(const raster::Image<raster::Rgba8>& picture);

}  // namespace zorva::engine::cmd::face_detect
