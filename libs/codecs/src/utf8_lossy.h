// Text from metadata blocks: bytes decoded as UTF-8 with each ill-formed sequence replaced
// by U+FFFD, and the NUL padding some writers leave at the end removed.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace zorva::codecs::detail {

std::string utf8_lossy(std::span<const std::uint8_t> bytes);

// utf8_lossy without the trailing NUL characters.
std::string packet_text(std::span<const std::uint8_t> bytes);

}  // namespace zorva::codecs::detail
