#pragma once
// The lens correction a raw file carries in its post-demosaic opcodes (rectilinear warps of
// both generations and the radial vignette), normalised to the default crop and turned into
// the photo's orientation.

#include <optional>

#include "zorva/develop/settings/embedded_lens.h"

namespace zorva::raw {
struct RawInfo;
}

namespace zorva::engine::files {

// None when the file carries no such correction (the lens database may answer instead) or
// is less than 2 pixels on a side.
std::optional<develop::settings::EmbeddedLens> embedded_lens(const raw::RawInfo& info);

}  // namespace zorva::engine::files
