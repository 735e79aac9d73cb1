// A photo's AI Denoise state. The denoise queue and its model look-up are not built yet, so
// an eligible photo is idle: the engine has not looked for installed models.

#include "zorva/engine/develop/edits.h"
#include "zorva/engine/session.h"

namespace zorva::engine {

denoise::PhotoState DevelopReads::denoise_photo_state(PhotoId photo) const {
    const auto* record = session_.library.catalog.find_photo(photo);
    if (!record || record->kind != catalog::model::MediaKind::Raw) return {denoise::PhotoState::Kind::notApplicable};
    return {denoise::PhotoState::Kind::idle};
}

}  // namespace zorva::engine
