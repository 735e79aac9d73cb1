// Taking in finished face-model downloads.

#include "zorva/engine/cmd/faces/face_models.h"

namespace zorva::engine::cmd::face_models {

// Nothing can be downloaded yet, so nothing ever finishes.
void finish_downloads(Session&) {}

}  // namespace zorva::engine::cmd::face_models
