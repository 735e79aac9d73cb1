#pragma once
// What the people commands share: which regions are faces, which photos are the library's,
// and the named faces that have an embedding.

#include <string>
#include <string_view>
#include <vector>

#include "zorva/base/unicode.h"
#include "zorva/catalog/model/photo.h"
#include "zorva/engine/faces/index.h"
#include "zorva/faces/matching/matching.h"
#include "zorva/meta/region.h"

namespace zorva::engine {
class Session;
}

namespace zorva::engine::cmd::face_recognize {

inline bool is_face(const meta::Region& region) { return region.kind.tag() == meta::RegionKind::Tag::Face; }

// The person a name stands for: trimmed and lower-cased; empty for no person.
inline std::string person_key(std::string_view name) { return base::to_lower(base::trim_white(name)); }

inline bool in_library(const catalog::model::Photo& photo) { return !photo.deleted && !photo.local; }

// The named faces of the in-library photos that the index has an embedding for, in photo and
// region order, names as stored. The references borrow the embeddings kept here and the names
// of the catalog's photos, which the session keeps while a command runs.
struct Gallery {
    std::vector<faces_index::Embedding> kept;
    std::vector<zorva::faces::matching::Reference> references;
};
Gallery gallery_of(const Session& session);

}  // namespace zorva::engine::cmd::face_recognize
