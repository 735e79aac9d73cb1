// Resampling: weight tables, separable filtered resize, fit, half.
//
// All arithmetic of the weight tables is in 32-bit floats; every output sample is a sum of
// taps in tap order starting from 0, so results are bit-reproducible whatever the number of
// threads. Rows of each pass run in parallel through par_rows.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "zorva/raster/image.h"

namespace zorva::raster {

// Codes are fixed: they index the table of support radii.
enum class ResampleFilter : std::uint8_t { Box = 0, Triangle = 1, Mitchell = 2, Lanczos3 = 3 };

// Support radius R0 at unit scale, by filter code.
inline constexpr std::array<float, 4> FILTER_SUPPORT{0.5f, 1.0f, 2.0f, 3.0f};

// The filter of a code, or none for a code other than 0..3.
std::optional<ResampleFilter> filter_from_code(std::uint8_t code) noexcept;

// The kernel k(x) for x >= 0 (single precision, as specified). RasterFailure for an unknown code.
float filter_kernel(ResampleFilter f, float x);

// One destination index: taps[k] weighs source index first + k. Zero taps at the window ends
// are kept; the taps are normalised to sum 1 (1/count each when their sum is ~0).
struct WeightEntry {
    std::size_t first = 0;
    std::vector<float> taps;
    friend bool operator==(const WeightEntry&, const WeightEntry&) = default;
};

// The weight table of one axis: one entry per destination index (empty for dst_len 0; entries
// without taps when src_len is 0). RasterFailure for an unknown filter code.
std::vector<WeightEntry> weights(std::size_t src_len, std::size_t dst_len, ResampleFilter filter);

// Separable resize, horizontal pass first, to max(width,1) x max(height,1). The same size
// returns a copy. A source with a zero side gives an all-zero image. Sizes beyond MAX_PIXELS
// throw RasterFailure. Instances: float, Rgb, Rgba.
template <FloatPixel P>
Image<P> resize(const Image<P>& src, std::size_t width, std::size_t height, ResampleFilter filter);

// Scale down into max_width x max_height keeping the aspect ratio (rounded, each side >= 1),
// never enlarging; then exactly resize. Instances: float, Rgb, Rgba.
template <FloatPixel P>
Image<P> fit(const Image<P>& src, std::size_t max_width, std::size_t max_height, ResampleFilter filter);

// resize and fit with a size beyond MAX_PIXELS as a too-large error, and the rows of each pass
// read against `cancel`: once it is set no further row starts and the answer is cancelled.
template <FloatPixel P>
std::expected<Image<P>, RasterError> try_resize(const Image<P>& src, std::size_t width, std::size_t height,
                                                ResampleFilter filter, const CancelFlag* cancel = nullptr);
template <FloatPixel P>
std::expected<Image<P>, RasterError> try_fit(const Image<P>& src, std::size_t max_width, std::size_t max_height,
                                             ResampleFilter filter, const CancelFlag* cancel = nullptr);

// The size fit() would produce.
std::pair<std::size_t, std::size_t> fit_size(std::size_t src_width, std::size_t src_height, std::size_t max_width,
                                             std::size_t max_height) noexcept;

// 2x2 averaging of a float plane to max(ceil(w/2),1) x max(ceil(h/2),1); odd edges read the
// edge pixel twice. A source with a zero side gives a 1x1 (or 1xN / Nx1) all-zero plane
// without reading anything.
Image<float> half(const Image<float>& src);

extern template Image<float> resize(const Image<float>&, std::size_t, std::size_t, ResampleFilter);
extern template Image<Rgb> resize(const Image<Rgb>&, std::size_t, std::size_t, ResampleFilter);
extern template Image<Rgba> resize(const Image<Rgba>&, std::size_t, std::size_t, ResampleFilter);
extern template std::expected<Image<float>, RasterError> try_resize(const Image<float>&, std::size_t, std::size_t,
                                                                    ResampleFilter, const CancelFlag*);
extern template std::expected<Image<Rgb>, RasterError> try_resize(const Image<Rgb>&, std::size_t, std::size_t,
                                                                  ResampleFilter, const CancelFlag*);
extern template std::expected<Image<Rgba>, RasterError> try_resize(const Image<Rgba>&, std::size_t, std::size_t,
                                                                   ResampleFilter, const CancelFlag*);
extern template std::expected<Image<float>, RasterError> try_fit(const Image<float>&, std::size_t, std::size_t,
                                                                 ResampleFilter, const CancelFlag*);
extern template std::expected<Image<Rgb>, RasterError> try_fit(const Image<Rgb>&, std::size_t, std::size_t,
                                                               ResampleFilter, const CancelFlag*);
extern template std::expected<Image<Rgba>, RasterError> try_fit(const Image<Rgba>&, std::size_t, std::size_t,
                                                                ResampleFilter, const CancelFlag*);
extern template Image<float> fit(const Image<float>&, std::size_t, std::size_t, ResampleFilter);
extern template Image<Rgb> fit(const Image<Rgb>&, std::size_t, std::size_t, ResampleFilter);
extern template Image<Rgba> fit(const Image<Rgba>&, std::size_t, std::size_t, ResampleFilter);

}  // namespace zorva::raster
