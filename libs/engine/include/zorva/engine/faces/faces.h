#pragma once
// The session's part of the face features: the face state. The features fill it in; the
// session only holds it in its default state.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "zorva/catalog/model/ids.h"
#include "zorva/engine/faces/index.h"
#include "zorva/engine/faces/scanned.h"

namespace zorva::engine::cmd::face_detect {
class Detector;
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
};

struct FacesState {
    std::string detector_model = "yunet-2023mar";
    // The face detector the commands use, once its model is loaded; none until then.
    std::shared_ptr<const cmd::face_detect::Detector> detector;

    // ---- the library's face files ----
    // Grows each time a library is opened, so that results of work begun for the old one are
    // told stale.
    std::uint64_t generation = 0;
    // The photo's file content was replaced: its faces' embeddings go at the next save, and it
    // counts as not searched.
    void content_replaced(LibraryFaces& library, catalog::model::PhotoId photo);
    // A library is being opened; its face files come with it (the old ones save themselves).
    void library_changed() { ++generation; }
};

}  // namespace zorva::engine::faces_index
