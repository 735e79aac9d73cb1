// Display histogram.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "zorva/raster/image.h"

namespace zorva::raster {

struct HdrBins {
    std::size_t from = 128;  // first bin above SDR white
    float stops = 0;         // headroom spanned by bins from..255, as the caller passed it
    friend bool operator==(const HdrBins&, const HdrBins&) = default;
};

struct Histogram {
    using Bins = std::array<std::uint32_t, 256>;
    Bins r{};
    Bins g{};
    Bins b{};
    Bins luma{};
    std::uint32_t total = 0;
    std::optional<HdrBins> hdr;

    // All bins and total zero, hdr as given.
    static Histogram empty(std::optional<HdrBins> hdr = std::nullopt);

    // Ordinary histogram of an 8-bit RGBA image, sampling about one million pixels at most
    // (a grid of step ceil(sqrt(n / 1e6))); luma bin (54R + 183G + 19B) >> 8.
    static Histogram of_srgb8(const Image<Rgba8>& img);
    // The same of a width x height picture given row by row: row(y, buffer) returns row y's
    // pixels, made in `buffer` (width pixels) or held elsewhere. Only the sampled rows are asked for.
    static Histogram of_srgb8_rows(std::size_t width, std::size_t height,
                                   const std::function<const Rgba8*(std::size_t, std::span<Rgba8>)>& row);

    // HDR histogram of linear RGB pixels: bins 0..127 SDR in display encoding, 128..255 up to
    // `stops` stops above white; hdr = {128, stops}.
    static Histogram of_hdr(std::span<const Rgb> pixels, float stops);

    // (shadows, highlights): max over r, g, b of bin 0 (bin 255) divided by total; (0, 0)
    // when total is 0.
    std::pair<float, float> clipping() const noexcept;

    // The JSON form as compact text with the keys sorted, as the control channel prints it:
    // "b", "g", "hdr" (only when present: {"from", "stops"}), "luma", "r", "total".
    std::string to_json() const;

    friend bool operator==(const Histogram&, const Histogram&) = default;
};

// The HDR bin of one linear value, d the sanitised headroom in stops (>= 0.001).
std::size_t hdr_bin(float v, float d) noexcept;

}  // namespace zorva::raster
