// ISO base media file boxes, shared by the MP4 writer and the AVIF (HEIF) writer.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string_view>
#include <vector>

#include "zorva/codecs/error.h"

namespace zorva::codecs::video {

// The codec error of this module: "video: <message>".
Error bad(std::string_view message);
// An input/output failure of the output: "video: <its description>".
Error io(std::string_view description);

// The unity transformation matrix of "mvhd" and "tkhd" (36 bytes).
std::vector<std::uint8_t> matrix();

// 32-bit size, four-character type, payload; "box too large" from 0xFFFFFFF8 payload bytes on.
std::expected<std::vector<std::uint8_t>, Error> mp4_box(std::string_view type, std::span<const std::uint8_t> payload);

// A box whose payload starts with a version byte and 24 bits of flags.
std::expected<std::vector<std::uint8_t>, Error> full_box(std::string_view type, std::uint8_t version, std::uint32_t flags,
                                                         std::span<const std::uint8_t> payload);

}  // namespace zorva::codecs::video
