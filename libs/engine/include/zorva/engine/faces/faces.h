#pragma once
// The session's part of the face features: the face state. The features fill it in; the
// session only holds it in its default state.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zorva/base/error.h"
#include "zorva/catalog/model/ids.h"
#include "zorva/engine/faces/index.h"
#include "zorva/engine/faces/scanned.h"
#include "zorva/engine/session/activity.h"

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
namespace zorva::faces::runtime {
class Embedder;
}
namespace zorva::engine::faces_worker {
class Worker;
}

namespace zorva::engine::faces_index {

// The searched-photos file of faces: a photo counts as searched for this detector, whatever
// recogniser is chosen.
inline constexpr std::string_view SEARCHED_ID = "yunet-2023mar";

// The open library's face files: the embeddings of the chosen recogniser and the photos
// searched for faces. They belong to the library, so opening another one replaces them; each
// saves itself when dropped. Both are without a file until the recogniser work gives them one.
struct LibraryFaces {
    Index index;
    Scanned searched{{'B', 'N', 'F', 'S'}, std::string(SEARCHED_ID)};
    // Photos whose search could not run; not searched again in this library.
    std::set<std::uint64_t> unreadable;
    // The photos the background work still has to hand out, the next one last, and the
    // catalog's stamp (generation, counter) when the list was made.
    std::vector<catalog::model::PhotoId> pending;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> pending_built;
    // Photos handed to the worker and not yet taken back.
    std::set<std::uint64_t> in_flight;
};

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

    // ---- recognition ----
    using Clock = std::chrono::steady_clock;
    // The loaded recogniser under its key (model id "@" sha256), and when it was last compared
    // with the user's choice.
    std::optional<std::pair<std::string, std::shared_ptr<const zorva::faces::runtime::Embedder>>> recogniser;
    std::optional<Clock::time_point> recogniser_checked_at;
    // The face settings' switch as last read, and when.
    std::optional<Clock::time_point> settings_checked_at;
    bool enabled = false;
    // A recogniser failed to load: the background work rests until then.
    std::optional<Clock::time_point> retry_after;
    std::optional<Clock::time_point> last_save;
    // The face-scan worker, started by the first background work; kept for the session.
    std::shared_ptr<faces_worker::Worker> worker;
    // The pace last given to the face networks' GPU turns.
    std::optional<std::uint8_t> gpu_pace;
    // The "Finding faces" row while background work is outstanding, and the most photos
    // outstanding since it last ran dry.
    std::optional<TaskGuard> activity;
    std::size_t peak = 0;

    // ---- the library's face files ----
    // Grows each time a library is opened, so that results of work begun for the old one are
    // told stale.
    std::uint64_t generation = 0;
    // The photo's file content was replaced: its faces' embeddings go at the next save, and it
    // counts as not searched.
    void content_replaced(LibraryFaces& library, catalog::model::PhotoId photo);
    // A library is being opened; its face files come with it (the old ones save themselves).
    // The recogniser is loaded anew for it, which gives its index a file.
    void library_changed() {
        ++generation;
        recogniser.reset();
        recogniser_checked_at.reset();
    }
};

}  // namespace zorva::engine::faces_index
