#pragma once
// The XMP packet a photo's sidecar holds, built from its catalog record alone: its
// descriptive metadata, rating, label and capture date, and the develop settings and flag in
// our own namespace. Exports carry it beside or inside their files.

#include <string>

namespace zorva::catalog {
class Catalog;
}
namespace zorva::catalog::model {
struct Photo;
}

namespace zorva::engine::sidecar {

// Never fails. With `leave_out_location`, no place names, position or bn:location.
std::string sidecar_packet_with(const catalog::model::Photo& photo, const catalog::Catalog& catalog,
                                bool leave_out_location);

}  // namespace zorva::engine::sidecar
