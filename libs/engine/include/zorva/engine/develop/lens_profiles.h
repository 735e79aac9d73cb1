#pragma once
// The lens correction of a raw photo: the file's own when it carries one, else a profile of
// the lens database (the lensfun XML folder that ZORVA_LENSFUN_DIR names, read once per run)
// matched by the photo's camera and lens and evaluated at its focal length and aperture.

#include <functional>
#include <memory>
#include <optional>

#include "zorva/base/orientation.h"
#include "zorva/develop/settings/embedded_lens.h"
#include "zorva/meta/metadata.h"

namespace zorva::raw {
struct RawInfo;
}
namespace zorva::lensdb {
struct LensDb;
}

namespace zorva::engine::lens_profiles {

// The database, loaded by the first caller; none without the variable, when the folder
// cannot be read or when it holds no lens profile. Problems are logged as warnings.
std::shared_ptr<const lensdb::LensDb> database();

// `metadata` gives the photo's metadata; it is called only when the database is asked.
std::optional<develop::settings::EmbeddedLens> for_raw(const raw::RawInfo& info,
                                                       const std::function<meta::Metadata()>& metadata);

// The database's correction for the photo, turned to its orientation; `width` and `height`
// are the developed size.
std::optional<develop::settings::EmbeddedLens> lookup(const lensdb::LensDb& db, const meta::Metadata& metadata,
                                                      base::Orientation orientation, double width, double height);

}  // namespace zorva::engine::lens_profiles
