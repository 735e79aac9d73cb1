/*
 * Takes a raw's embedded lens data from its parsed info alone; the metadata callback is accepted
 * but never called.
 */
#include "zorva/engine/lens_profiles.h"

#include "zorva/engine/files/embedded_lens.h"

namespace zorva::engine::lens_profiles {

std::optional<develop::settings::EmbeddedLens> for_raw(const raw::RawInfo& info,
                                                       const std::function<meta::Metadata()>&) {
    return files::embedded_lens(info);
}

}  // namespace zorva::engine::lens_profiles
