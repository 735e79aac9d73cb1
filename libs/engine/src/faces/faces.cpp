/*
 * Drops a photo's embeddings and its searched and unreadable marks, since they describe the old
 * content.
 */
#include "zorva/engine/faces/faces.h"

namespace zorva::engine::faces_index {

void FacesState::content_replaced(LibraryFaces& library, catalog::model::PhotoId photo) {
    library.index.forget_photo(photo);
    library.searched.remove(photo);
    library.unreadable.erase(photo.value);
}

}  // namespace zorva::engine::faces_index
