#pragma once
// Text helpers shared by the readers: lossy UTF-8 decoding and trimming of Unicode white
// space. Hostile bytes in, valid UTF-8 out.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zorva::meta::detail {

// Bytes as UTF-8, each ill-formed sequence replaced by U+FFFD.
std::string utf8_lossy(std::span<const std::uint8_t> bytes);
std::string utf8_lossy(std::string_view bytes);

// An XMP packet's bytes as UTF-8 text. The XMP format allows UTF-16 and UTF-32 too: those are
// told by a byte-order mark or by the NULs around the packet's first "<", and converted
// (an unpaired surrogate or a value beyond U+10FFFF becomes U+FFFD); anything else is read as
// UTF-8 with ill-formed sequences replaced.
std::string xmp_text(std::span<const std::uint8_t> bytes);
std::string xmp_text(std::string_view bytes);
// The same conversion for UTF-16 and UTF-32 bytes only; none for anything else.
std::optional<std::string> wide_text(std::string_view bytes);

// Without Unicode White_Space at either end; ill-formed bytes are never trimmed.
std::string_view trim(std::string_view text);

// Without trailing NUL characters.
std::string_view trim_nul_end(std::string_view text);

inline std::string_view as_text(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace zorva::meta::detail
