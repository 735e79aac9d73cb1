// JPEG XL output through libjxl: lossy or lossless, 8- or 16-bit RGB(A), float as Rec. 2020 PQ.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "zorva/codecs/encode.h"
#include "zorva/codecs/error.h"

namespace zorva::codecs::jxl_encode {

enum class JxlEffort : std::uint8_t { Fast = 0, Normal = 1 };

// "fast" or "normal", any ASCII case; anything else gives nothing.
std::optional<JxlEffort> parse_effort(std::string_view text);
// The settings text: "fast" or "normal".
std::string_view effort_name(JxlEffort e);

struct JxlOptions {
    bool lossless = false;  // also the only mode that embeds the ICC profile
    JxlEffort effort = JxlEffort::Normal;
    bool progressive = false;
    // Signalled colour: 0 sRGB, 1 Display P3, 2 Rec. 2020 (BT.709 curve), 3 Rec. 2020 PQ with a
    // 10,000 cd/m² intensity target (the only one float samples may use).
    std::uint8_t encoding = 0;
    std::uint8_t quality = 90;  // 1 to 100; 0 counts as 1, above 100 as 100
};

// Encode errors: those of validate(), "JPEG XL float samples are written as HDR (Rec. 2020 PQ)
// only", "JPEG XL: " and libjxl's complaint, "JPEG XL encoder panicked".
std::expected<std::vector<std::uint8_t>, Error> encode_jxl(const encode::EncodeImage& image, const JxlOptions& options,
                                                           const encode::EncodeMetadata& metadata);

// The Butteraugli distance cjxl gives a quality of 1 to 100, at most 25 (libjxl's limit).
float distance_of(std::uint8_t quality);

}  // namespace zorva::codecs::jxl_encode
