#pragma once
// One file taken out of a zip archive held whole in memory.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "zorva/geocode/error.h"

namespace zorva::geocode::unzip {

// The bytes of the first entry (in directory order) whose name ends with `name`, stored or
// deflated, at most `limit` of them. Every failure is Invalid: "{name} is not in the
// archive", "{name} is larger than {limit} bytes", or "not a readable ZIP archive ({reason})"
// with the reasons "no directory", "directory entry", "entry", "entry name", "local header",
// "truncated", "deflate: {decoder's words}" and "compression method {n}". Neither the CRC nor
// the declared size of deflated data is checked: the limit is the only guard.
std::expected<std::string, GeocodeError> extract(std::string_view archive, std::string_view name, std::uint64_t limit);

}  // namespace zorva::geocode::unzip
