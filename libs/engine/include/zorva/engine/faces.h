#pragma once
// The session's parts of the face features: model downloads and the face state. The
// features fill them in; the session only holds them in their default state.

#include <string>

namespace zorva::engine::face_download {

// Face model downloads under way: none.
struct Downloads {};

}  // namespace zorva::engine::face_download

namespace zorva::engine::faces_index {

struct FacesState {
    std::string detector_model = "yunet-2023mar";
};

}  // namespace zorva::engine::faces_index
