#pragma once
// A photo file's whole metadata in one record: EXIF first, IPTC filling what EXIF left
// empty, by the fixed precedence of the sources.

#include <cstdint>
#include <span>

#include "zorva/meta/metadata.h"

namespace zorva::meta {

// Never fails: a file with no readable metadata gives the empty record.
Metadata extract(std::span<const std::uint8_t> file);

}  // namespace zorva::meta
