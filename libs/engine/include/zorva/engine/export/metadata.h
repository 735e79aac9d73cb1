#pragma once
// The metadata an exported file carries, built from the photo's catalog record alone (never
// read from its file), as much of it as the options' policy keeps.

#include <optional>

#include "zorva/engine/export/options.h"
#include "zorva/meta/metadata.h"

namespace zorva::catalog {
class Catalog;
}
namespace zorva::catalog::model {
struct Photo;
}

namespace zorva::engine::export_ {

// None for policy "none"; otherwise the rights group and the software name, then by policy
// the description, location (unless removeLocation) and camera groups. Orientation is
// always normal: the exported pixels are upright.
std::optional<meta::Metadata> export_metadata(const catalog::model::Photo& photo, const catalog::Catalog& catalog,
                                              const ExportOptions& options);

}  // namespace zorva::engine::export_
