#pragma once
// Text helpers shared by the readers: lossy UTF-8 decoding and trimming of Unicode white
// space. Hostile bytes in, valid UTF-8 out.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zorva::meta::detail {

// Bytes as UTF-8, each ill-formed sequence replaced by U+FFFD.
std::string utf8_lossy(std::span<const std::uint8_t> bytes);
std::string utf8_lossy(std::string_view bytes);

// Without Unicode White_Space at either end; ill-formed bytes are never trimmed.
std::string_view trim(std::string_view text);

// Without trailing NUL characters.
std::string_view trim_nul_end(std::string_view text);

inline std::string_view as_text(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace zorva::meta::detail
