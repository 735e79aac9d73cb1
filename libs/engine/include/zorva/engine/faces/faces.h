#pragma once
// The session's part of the face features: the face state. The features fill it in; the
// session only holds it in its default state.

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "zorva/base/error.h"
#include "zorva/catalog/model/ids.h"

namespace zorva::engine::cmd::face_detect {
class Detector;
class GpuNetwork;
}
namespace zorva::faces::net {
class Accelerator;
}
namespace zorva::faces::yunet {
class Detector;
}
namespace zorva::faces::catalog {
struct Catalog;
}

namespace zorva::engine::faces_index {

struct FacesState {
    std::string detector_model = "yunet-2023mar";
    // A detector standing in for the installed model's (tests script faces through it); none:
    // the installed model is loaded.
    std::shared_ptr<const cmd::face_detect::Detector> detector;

    // The detector built from the installed model, kept while its file's path stays the same,
    // whatever happens to the file later. Shared by the copies of the state.
    struct LoadedDetector {
        std::mutex lock;  // held for the look-up and for the whole of a load
        std::filesystem::path model;
        std::shared_ptr<const zorva::faces::yunet::Detector> network;  // for the GPU offer
        std::shared_ptr<const cmd::face_detect::Detector> detector;
    };
    std::shared_ptr<LoadedDetector> loaded = std::make_shared<LoadedDetector>();
    // The entries and problems of the face-models folder's "catalog.json" as last read; none
    // before the first read.
    std::shared_ptr<const zorva::faces::catalog::Catalog> model_catalog;

    // Where the face networks run (cmd/faces/face_gpu.h). The GPU offer's way to the face
    // accelerator and to its thread; none: the GPU layer's and a thread quit waits for (tests
    // put stand-ins here).
    std::function<std::expected<std::shared_ptr<zorva::faces::net::Accelerator>, base::ErrorCause>()> gpu_accelerator;
    std::function<std::expected<void, base::ErrorCause>(std::string, std::move_only_function<void()>)> gpu_thread;
    // The loaded recogniser as the GPU offer sees it, for "faces.gpu"; none while none is loaded.
    std::shared_ptr<const cmd::face_detect::GpuNetwork> recogniser_gpu;

    // Forgets the photo's faces after its file content was replaced; nothing is kept per
    // photo until the face index comes.
    void content_replaced(catalog::model::PhotoId) {}
    // Drops what belongs to the library left; nothing is kept per library yet.
    void library_changed() {}
};

}  // namespace zorva::engine::faces_index
