// RawImage: decoded raw sensor data with everything needed to develop it, and RawInfo, the
// same description without samples. Decoders fill the record field by field and validate it
// with check() before handing it on.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "zorva/base/orientation.h"
#include "zorva/base/parallel.h"
#include "zorva/meta/metadata.h"
#include "zorva/raster/image.h"
#include "zorva/raw/cfa.h"
#include "zorva/raw/color_data.h"
#include "zorva/raw/error.h"
#include "zorva/raw/normalized.h"
#include "zorva/raw/opcode.h"

namespace zorva::raw {

enum class RawFormat : std::uint8_t {
    Dng, Cr2, Cr3, Nef, Nrw, Arw, Raf, Orf, Rw2, Pef, Srw, Crw, Mrw, X3f, CfaTiff, KodakDcs, Erf, Mef, OtherTiff
};

// The variant's name exactly as written ("Dng", "CfaTiff", ...).
std::string_view format_name(RawFormat f) noexcept;

// An unsigned pixel rectangle.
struct Rect {
    std::size_t x = 0, y = 0, width = 0, height = 0;

    // Cut to a w x h picture: the origin limited to it, the size to what is left.
    Rect clipped(std::size_t w, std::size_t h) const noexcept;

    friend bool operator==(const Rect&, const Rect&) = default;
};

// The DNG black level model in raw sample scale. Cell (0, 0) of the repeat belongs to the
// active area's top-left pixel; the value of cell (r, c) and plane p is at
// (c + repeat_cols * r) * samples_per_pixel + p.
struct BlackLevel {
    std::vector<float> values{0.0f};
    std::vector<float> delta_h;  // one per active-area column
    std::vector<float> delta_v;  // one per active-area row
    std::size_t repeat_rows = 1;
    std::size_t repeat_cols = 1;

    static BlackLevel uniform(float v) { return BlackLevel{{v}, {}, {}, 1, 1}; }

    // The arithmetic mean of `values`, 0 when there are none.
    float mean() const noexcept;

    // The black of active-area column c, row r and plane p of spp: an index past `values`
    // takes the first value (none gives 0), plus the column and row deltas where there are some.
    float at(std::size_t c, std::size_t r, std::size_t p = 0, std::size_t spp = 1) const noexcept;

    friend bool operator==(const BlackLevel&, const BlackLevel&) = default;
};

// Samples interleaved pixel by pixel, rows top to bottom; empty after a metadata-only decode.
using RawData = std::variant<std::vector<std::uint16_t>, std::vector<float>>;

// What RawImage and RawInfo share: the description of the samples, without them.
struct RawDescription {
    ColorData color;
    meta::Metadata metadata;
    std::vector<opcodes::Opcode> opcodes1, opcodes2, opcodes3;
    std::optional<Cfa> cfa;  // absent for data that is already RGB
    std::optional<std::array<float, 3>> wb_multipliers;
    std::size_t width = 0;
    std::size_t height = 0;
    std::size_t samples_per_pixel = 1;
    Rect active_area;
    Rect default_crop;  // relative to the active area's top-left corner
    std::uint32_t bits_per_sample = 16;
    float pixel_aspect = 1.0f;
    base::Orientation orientation = base::Orientation::Normal;
    RawFormat format = RawFormat::Dng;
};

struct RawInfo : RawDescription {
    // The developed picture's width and height (crop, then pixel aspect), without decoding.
    std::pair<std::size_t, std::size_t> developed_size() const noexcept;
};

struct RawImage : RawDescription {
    RawData data;
    BlackLevel black;
    std::vector<float> white;  // per plane; empty: 65535; a plane past the list uses the first
    bool linearized = false;

    // The one validation gate of every decoder; with_data also checks the sample count.
    std::expected<void, RawError> check(bool with_data) const;

    RawInfo info() const;
    RawInfo into_info() &&;

    opcodes::OpcodeLists opcode_lists() const { return {opcodes1, opcodes2, opcodes3}; }

    // Per colour (red, green, blue) the level at which it clips earlier than the white level.
    std::array<std::optional<std::uint16_t>, 3> saturation_points() const;
    // Raises samples at or above their colour's saturation point to the white level; the count.
    std::size_t lift_clipped_samples();

    // The active area scaled to 0 at black and 1 at white, with opcode lists 1 and 2 applied.
    // Once `cancel` is set the passes stop and the answer is cancelled.
    std::expected<Normalized, RawError> normalized(const base::CancelFlag* cancel = nullptr) const;
    // Demosaiced with `quality` (0 bilinear, 1 PPG, 2+ AHD), then finish_demosaiced; stopped
    // as normalized() is.
    std::expected<raster::Image<raster::Rgb>, RawError> develop(std::uint8_t quality,
                                                              const base::CancelFlag* cancel = nullptr) const;
    // The same for a caller done with the mosaic: `data` goes once it is normalised, before the
    // demosaic (empty afterwards, whatever the answer), so the two are never held together with
    // the picture.
    std::expected<raster::Image<raster::Rgb>, RawError> develop_releasing(std::uint8_t quality,
                                                                        const base::CancelFlag* cancel = nullptr);
    // Opcode list 3, the default crop and the pixel aspect on a demosaiced active area.
    raster::Image<raster::Rgb> finish_demosaiced(raster::Image<raster::Rgb> image) const;
    // The default crop clipped to a w x h picture, or all of it when that is empty.
    Rect develop_crop(std::size_t w, std::size_t h) const noexcept;

    // Binned development: whole CFA blocks of factor x factor averaged into one pixel.
    bool can_bin(std::size_t factor) const;
    std::expected<std::optional<raster::Image<raster::Rgb>>, RawError> develop_binned(std::size_t factor,
                                                                                      float clip) const;
    using Masked = std::pair<raster::Image<raster::Rgb>, std::vector<std::uint8_t>>;
    std::expected<std::optional<Masked>, RawError> develop_binned_masked(std::size_t factor, float clip) const;
    // Clip flags per output pixel: 1 red, 2 green, 4 blue.
    std::expected<std::optional<Masked>, RawError> bin(std::size_t factor, bool keep_clipped_maximum,
                                                       float clip) const;
};

// lift_clipped_samples on the image, which is handed back.
RawImage lift_clipped(RawImage image);

}  // namespace zorva::raw
