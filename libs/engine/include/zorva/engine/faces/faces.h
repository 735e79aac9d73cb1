#pragma once
// The session's part of the face features: the face state. The features fill it in; the
// session only holds it in its default state.

#include <memory>
#include <string>

#include "zorva/catalog/model/ids.h"

namespace zorva::engine::cmd::face_detect {
class Detector;
}
namespace zorva::faces::catalog {
struct Catalog;
}

namespace zorva::engine::faces_index {

struct FacesState {
    std::string detector_model = "yunet-2023mar";
    // The face detector the commands use, once its model is loaded; none until then.
    std::shared_ptr<const cmd::face_detect::Detector> detector;

    // The entries and problems of the face-models folder's "catalog.json" as last read; none
    // before the first read.
    std::shared_ptr<const zorva::faces::catalog::Catalog> model_catalog;

    // Forgets the photo's faces after its file content was replaced; nothing is kept per
    // photo until the face index comes.
    void content_replaced(catalog::model::PhotoId) {}
    // Drops what belongs to the library left; nothing is kept per library yet.
    void library_changed() {}
};

}  // namespace zorva::engine::faces_index
