#pragma once
// The metadata an exported file carries, built from the photo's catalog record alone (never
// read from its file), as much of it as the options' policy keeps.

#include <optional>
#include <string>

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
//
// `file_time` is the source file's modification time as an import records it for a file
// that names no capture time (`capture_time_of`); a capture time equal to it is the file's,
// not the photo's, and no capture date is written.
std::optional<meta::Metadata> export_metadata(const catalog::model::Photo& photo, const catalog::Catalog& catalog,
                                              const ExportOptions& options,
                                              const std::optional<std::string>& file_time = std::nullopt);

// The photo's capture time, none when it has none of its own: when the catalog holds the
// file's modification time in its place.
std::optional<std::string> capture_time_of(const catalog::model::Photo& photo,
                                           const std::optional<std::string>& file_time);

}  // namespace zorva::engine::export_
