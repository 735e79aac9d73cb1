#pragma once
// The lens correction of a raw photo: the file's own, else one from the lens database.
// For now the file's own only.

#include <functional>
#include <optional>

#include "zorva/develop/settings/embedded_lens.h"
#include "zorva/meta/metadata.h"

namespace zorva::raw {
struct RawInfo;
}

namespace zorva::engine::lens_profiles {

// `metadata` reads the file's metadata when the lookup needs it.
std::optional<develop::settings::EmbeddedLens> for_raw(const raw::RawInfo& info,
                                                       const std::function<meta::Metadata()>& metadata);

}  // namespace zorva::engine::lens_profiles
