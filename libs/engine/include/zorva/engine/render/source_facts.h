#pragma once
// The source facts a photo's catalog record gives before its file is loaded: the ones every
// render job starts from, replaced by a loaded source's own.

#include "zorva/catalog/model/photo.h"
#include "zorva/pipeline/source.h"

namespace zorva::engine::media {

// No photo: a rendered picture's facts (6500 K, tint 0, nothing else).
pipeline::SourceInfo prefilled_info(const catalog::model::Photo* photo);

}  // namespace zorva::engine::media
