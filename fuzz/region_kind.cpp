// Fuzz builds only (metadata and raw readers): zorva_meta's region.cpp also holds the JSON codec, which does not build with
// clang 16, so the one plain member the EXIF reader needs from it is defined here the same way.
#include "zorva/meta/region.h"

namespace zorva::meta {

RegionKind RegionKind::other(std::string text) {
    RegionKind k(Tag::Other);
    k.other_ = std::move(text);
    return k;
}

}  // namespace zorva::meta
