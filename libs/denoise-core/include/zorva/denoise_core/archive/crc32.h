#pragma once
// The standard CRC-32 (reflected polynomial 0xEDB88320, initial value and result complemented;
// 0 for no bytes), as zip archives and denoised-picture strips carry it.

#include <cstdint>
#include <span>

namespace zorva::denoise_core::archive {

std::uint32_t crc32(std::span<const std::uint8_t> bytes);

}  // namespace zorva::denoise_core::archive
