// The entries the command table itself defines, with their labels, menu places, help texts,
// record flags and enabled tests; the handlers come with their features. Without a run
// handler the table reports an entry as not implemented yet.

#include "zorva/engine/cmd/faces/face_detect.h"
#include "zorva/engine/cmd/faces/face_gpu.h"
#include "zorva/engine/cmd/library/groups.h"

namespace zorva::engine::cmd {
namespace {

constexpr std::string_view PHOTO_MENU_PATH[] = {"Photo"};
constexpr std::span<const std::string_view> PHOTO_MENU = PHOTO_MENU_PATH;

}  // namespace

namespace face_detect {

std::vector<CommandSpec> specs() {
    return {
        {std::nullopt, "faces.detect", "Detect Faces", PHOTO_MENU,
         "{ids?, apply?: bool (default true), score?: 0.6, nmsIou?: 0.3, maxFaces?} \u2192 {photos: [{id, faces: "
         "[{rect, score, landmarks}]}]}. Finds faces with the YuNet detector (download it first: "
         "`faces.models.download {id: \"yunet-2023mar\"}`) and, unless `apply` is false, adds them as unnamed "
         "face regions (one undo step), replacing earlier detections but never regions from XMP or ones you "
         "named; the sidecar is not touched",
         has_selection, detect, true, false, "apply id ids maxFaces nmsIou score"},
        {std::nullopt, "faces.gpu", "Face Models on the GPU", {},
         "{cpuOnly?: bool} \u2192 {cpuOnly, detection, recognition}: where the face models run, each as "
         "{checking, device, why} (null until it is loaded). The GPU is used only after a background check shows "
         "it gives the CPU's results faster; `cpuOnly: true` keeps every face model on the CPU (Settings \u25b8 "
         "Faces), `false` checks the GPU again",
         always, gpu, false, false, "cpuOnly"},
    };
}

}  // namespace face_detect

}  // namespace zorva::engine::cmd
