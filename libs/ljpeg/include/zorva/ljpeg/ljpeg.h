// Lossless JPEG (T.81 process 14, Huffman coded, SOF3) as raw files use it: decoding with
// the seven predictors and restart intervals, the Hasselblad pairwise variant (selection
// value 8), luma/chroma subsampled frames, and an encoder with per-block optimal tables.
// All samples are 16-bit.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "zorva/ljpeg/error.h"

namespace zorva::ljpeg {

struct Frame {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t components = 0;
    std::uint32_t precision = 0;
    friend bool operator==(const Frame&, const Frame&) = default;
};

struct FrameSubsampled {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t v = 1;  // luma vertical sampling factor
    friend bool operator==(const FrameSubsampled&, const FrameSubsampled&) = default;
};

struct LosslessImage {
    std::vector<std::uint16_t> samples;  // rows, pixels, components in frame order
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t components = 0;
    std::uint32_t precision = 0;
    std::uint32_t selection = 0;
    std::uint32_t point_transform = 0;
};

struct SubsampledImage {
    std::array<std::vector<std::uint16_t>, 3> planes;  // luma X x Y, then two chroma X/2 x Y/V
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t v = 1;
};

std::expected<Frame, Error> frame_info(std::span<const std::uint8_t> bytes);
std::expected<FrameSubsampled, Error> frame_info_subsampled(std::span<const std::uint8_t> bytes);

// `max_samples` bounds width x height x components before anything is allocated.
std::expected<LosslessImage, Error> decode(std::span<const std::uint8_t> bytes, std::uint64_t max_samples);
// `running` selects the running-predictor scheme of Canon sRAW; clear for plane prediction.
std::expected<SubsampledImage, Error> decode_subsampled(std::span<const std::uint8_t> bytes,
                                                           std::uint64_t max_samples, bool running);

// A complete stream of the samples (X x Y x components, interleaved). The caller keeps
// 1 <= components <= 4, 2 <= precision <= 16, 1 <= selection <= 7, X and Y below 65536.
std::vector<std::uint8_t> encode(std::span<const std::uint16_t> samples, std::uint32_t width, std::uint32_t height,
                                 std::uint32_t components, std::uint32_t precision, std::uint32_t selection,
                                 std::uint32_t restart_interval);

struct Code {
    std::uint16_t code = 0;
    std::uint8_t length = 0;  // 0: the category has no code
    friend bool operator==(const Code&, const Code&) = default;
};
// The codes of categories 0 to 16 given a table's BITS (16 counts) and HUFFVAL.
std::array<Code, 17> canonical_codes(std::span<const std::uint8_t, 16> bits, std::span<const std::uint8_t> huffval);

}  // namespace zorva::ljpeg
