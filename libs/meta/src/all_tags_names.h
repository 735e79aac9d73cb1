#pragma once
// The fixed name tables of the all-tags display: tag names, enumerated values and the
// NEF compression names of Nikon maker notes.

#include <cstdint>
#include <optional>
#include <string_view>

namespace zorva::meta::tags::detail {

std::optional<std::string_view> tag_name(std::string_view group, std::uint16_t tag);
std::optional<std::string_view> enumerated_name(std::uint16_t tag, std::uint64_t value);
std::optional<std::string_view> nef_compression_name(std::uint64_t value);

}  // namespace zorva::meta::tags::detail
