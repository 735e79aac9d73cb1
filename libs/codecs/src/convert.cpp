/*
 * Takes a decoder's raw samples to the finished Decoded image. finish checks the buffer size and
 * the memory need, then build separates alpha, resolves the colour to linear RGB and divides out
 * premultiplied alpha, and assemble shrinks the result if asked and moves the metadata in. The
 * order matters: alpha must be undone while both images still have the same size. The size, memory
 * and buffer helpers let decoders refuse a picture before allocating for it.
 */
#include "zorva/codecs/convert.h"

#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>

#include "assemble.h"
#include "resolve.h"
#include "samples.h"
#include "zorva/base/memory_allowance.h"
#include "zorva/codecs/exif.h"
#include "zorva/base/parallel.h"
#include "zorva/base/zeroed_vector.h"
#include "zorva/raster/par_rows.h"
#include "zorva/raster/resample.h"

namespace zorva::codecs::convert {

namespace {

using raster::Rgb;

// Pixels per task of the flat per-pixel passes.
constexpr std::size_t PASS_CHUNK = 16384;

std::size_t sample_count(const Buf& buf) {
    return std::visit([](const auto& v) { return v.size(); }, buf);
}

// What building a Decoded image takes a pixel besides the decoder's samples: the linear RGB
// floats (12 bytes) and, through the colour engine, up to four floats of device samples.
constexpr std::uint64_t CONVERSION_BYTES = 12 + 16;
constexpr std::uint64_t ALPHA_BYTES = 4;

std::size_t sample_bytes(const Buf& buf) {
    return std::visit([](const auto& v) { return v.size() * sizeof(v[0]); }, buf);
}

// Alpha is the last channel of each pixel, scaled to 0 to 1. It gets no colour curve, since it is
// coverage and not light.
raster::Image<float> extract_alpha(const Raw& raw, std::size_t channels) {
    const std::size_t n = raw.width * raw.height;
    raster::PixelVec<float> a(n);
    std::visit(
        [&](const auto& s) {
            base::par_chunks(std::span<float>(a), PASS_CHUNK, [&](std::size_t first, std::span<float> part) {
                for (std::size_t k = 0; k < part.size(); ++k) {
                    part[k] = detail::clamp01(detail::unit(s[(first + k) * channels + channels - 1]));
                }
            });
        },
        raw.buf);
    return raster::Image<float>(raw.width, raw.height, std::move(a));
}

void unpremultiply(raster::Image<Rgb>& rgb, const raster::Image<float>& alpha) {
    const float* a = alpha.pixels().data();
    const std::size_t w = rgb.width();
    raster::par_rows(rgb.pixels(), w, [&](std::size_t y, std::span<Rgb> row) {
        const float* ar = a + y * w;
        for (std::size_t x = 0; x < row.size(); ++x) {
            const float v = ar[x];
            // Where alpha is 0 the colour cannot be recovered, so it is left as it is rather than
            // divided by zero.
            if (v > 0.0f) row[x] = Rgb{row[x].r / v, row[x].g / v, row[x].b / v};
        }
    });
}

base::Orientation orientation_of(const SourceInfo& info) {
    // An orientation set by the container wins over the one in EXIF; with neither, the picture
    // counts as Normal.
    std::optional<base::Orientation> o = info.orientation;
    if (!o && info.exif) o = exif::summarize(*info.exif).orientation;
    return o.value_or(base::Orientation::Normal);
}

std::expected<Decoded, Error> build(Format format, Raw raw, SourceInfo info, std::uint32_t source_width,
                                    std::uint32_t source_height, const DecodeOptions& options) {
    const std::size_t channels = raw.channels();
    std::optional<raster::Image<float>> alpha;
    if (raw.alpha) alpha = extract_alpha(raw, channels);

    std::optional<icc::IccInfo> profile;
    if (info.icc) profile = icc::parse(*info.icc);

    // Checked on both sides of the colour step, so a cancel is noticed before that work starts and
    // before its result is used.
    if (base::is_cancelled(options.cancel)) return std::unexpected(Error::cancelled());
    auto [rgb, space] = detail::resolve_colour(raw, channels, info, profile);
    if (base::is_cancelled(options.cancel)) return std::unexpected(Error::cancelled());
    if (alpha && raw.premultiplied) unpremultiply(rgb, *alpha);

    const SampleKind kind{raw.layout, raw.bit_depth, std::holds_alternative<std::vector<float>>(raw.buf)};
    return detail::assemble(format, std::move(rgb), std::move(space), std::move(alpha), std::move(info), kind,
                            source_width, source_height, options);
}

}  // namespace

namespace detail {

std::expected<Decoded, Error> assemble(Format format, raster::Image<Rgb> rgb, space::SourceSpace space,
                                       std::optional<raster::Image<float>> alpha, SourceInfo info, SampleKind kind,
                                       std::uint32_t source_width, std::uint32_t source_height,
                                       const DecodeOptions& options) {
    // Must come before `info` is moved from below, because it may have to read the EXIF block.
    const base::Orientation orientation = orientation_of(info);

    if (options.fit_within) {
        const auto [W, H] = *options.fit_within;
        // Only ever shrinks: a picture already inside the box keeps its size, and a zero in either
        // limit turns fitting off.
        if (W > 0 && H > 0 && (rgb.width() > W || rgb.height() > H)) {
            // The tighter side decides. 4000 x 3000 into 1000 x 1000 gives a ratio of 4 and the
            // box filter; 1500 x 1000 gives 1.5 and Lanczos.
            const double ratio = std::fmax(static_cast<double>(rgb.width()) / W, static_cast<double>(rgb.height()) / H);
            const auto filter = ratio >= 2.0 ? raster::ResampleFilter::Box : raster::ResampleFilter::Lanczos3;
            auto fitted = raster::try_fit(rgb, W, H, filter, options.cancel);
            // Cancellation is an ordinary result for the caller, so it is returned; other
            // resampling failures are thrown.
            if (!fitted && fitted.error().kind() == base::ErrorKind::Cancelled)
                return std::unexpected(Error::cancelled());
            if (!fitted) throw raster::RasterFailure(fitted.error());
            rgb = std::move(*fitted);
            // Uses the same limits and filter as the colour, so that the two images still match
            // pixel for pixel.
            if (alpha) alpha = raster::fit(*alpha, W, H, filter);
        }
    }

    Decoded d;
    // The size after fitting; source_width and source_height keep what the decoder passed in.
    d.width = static_cast<std::uint32_t>(rgb.width());
    d.height = static_cast<std::uint32_t>(rgb.height());
    d.rgb = std::move(rgb);
    d.alpha = std::move(alpha);
    d.has_alpha = d.alpha.has_value();
    d.exif = std::move(info.exif);
    d.xmp = std::move(info.xmp);
    d.icc = std::move(info.icc);
    d.space = std::move(space);
    d.source_width = source_width;
    d.source_height = source_height;
    // Recorded only: the pixels are not rotated here, and width and height are those of the
    // unrotated picture.
    d.orientation = orientation;
    d.float_samples = kind.float_samples;
    d.grey = kind.layout == SampleLayout::Grey;
    d.cmyk = kind.layout == SampleLayout::Cmyk;
    d.format = format;
    d.bit_depth = kind.bit_depth;
    return d;
}

}  // namespace detail

std::expected<Decoded, Error> finish(Format format, Raw raw, SourceInfo info, std::uint32_t source_width,
                                     std::uint32_t source_height, const DecodeOptions& options) {
    const std::size_t channels = raw.channels();
    std::size_t n = 0, needed = 0;
    // The order of the tests matters: each product is used only after its overflow check. An empty
    // picture is refused too, while a buffer longer than needed is accepted.
    if (__builtin_mul_overflow(raw.width, raw.height, &n) || n == 0 || __builtin_mul_overflow(n, channels, &needed) ||
        sample_count(raw.buf) < needed) {
        return std::unexpected(Error::malformed(format, "sample buffer too short"));
    }
    // Copied because `raw` is moved into build, and the out-of-memory message still needs the
    // size.
    const std::size_t width = raw.width, height = raw.height;
    if (n > raster::MAX_PIXELS) return std::unexpected(Error::too_large(width, height));
    if (auto m = check_memory(width, height, sample_bytes(raw.buf), raw.alpha); !m) return std::unexpected(m.error());
    try {
        return build(format, std::move(raw), std::move(info), source_width, source_height, options);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    return std::unexpected(Error::out_of_memory(format, "not enough memory to decode a " + std::to_string(width) +
                                                        "\u00D7" + std::to_string(height) + " image"));
}

std::expected<void, Error> check_size(Format format, std::size_t width, std::size_t height, std::uint64_t limit) {
    if (width == 0 || height == 0) return std::unexpected(Error::malformed(format, "zero dimension"));
    std::uint64_t n = 0;
    // A product that overflows counts as the largest possible number, so it fails the limit test
    // instead of wrapping to a small value.
    if (__builtin_mul_overflow(std::uint64_t{width}, std::uint64_t{height}, &n)) n = std::numeric_limits<std::uint64_t>::max();
    if (n > limit) return std::unexpected(Error::too_large(width, height));
    return {};
}

// `decoder_bytes` is what the decoder's own buffers take. For 1000 x 1000 RGB at 8 bits that is 3
// million bytes, plus 28 million for conversion, 31 million in all. Any overflow on the way is
// refused like a sum over the allowance.
std::expected<void, Error> check_memory(std::size_t width, std::size_t height, std::uint64_t decoder_bytes, bool alpha) {
    const std::uint64_t per_pixel = CONVERSION_BYTES + (alpha ? ALPHA_BYTES : 0);
    std::uint64_t pixels = 0, need = 0;
    if (__builtin_mul_overflow(std::uint64_t{width}, std::uint64_t{height}, &pixels) ||
        __builtin_mul_overflow(pixels, per_pixel, &need) || __builtin_add_overflow(need, decoder_bytes, &need) ||
        need > base::decode_allowance()) {
        return std::unexpected(Error::too_large(width, height));
    }
    return {};
}

std::expected<std::vector<std::uint8_t>, Error> zeroed_bytes(Format format, std::size_t n) {
    std::vector<std::uint8_t> out;
    if (n == 0) return out;
    const auto refuse = [&] {
        return std::unexpected(
            Error::out_of_memory(format, "not enough memory for a " + std::to_string(n) + "-byte image buffer"));
    };
    // Refuses more than the machine's physical memory up front, because a system that overcommits
    // could grant the request and fail only when the pages are touched.
    if (n > out.max_size() || n > base::physical_memory()) return refuse();
    try {
        // Fresh pages faulted in on the pool: the decoder's thread finds them in place.
        out = base::zeroed_vector<std::uint8_t>(n);
    } catch (const std::bad_alloc&) {
        return refuse();
    } catch (const std::length_error&) {
        return refuse();
    }
    return out;
}

// Gives `n` floats per pixel whatever the source's channel count. Extra source channels are
// dropped, so RGBA with n = 3 loses its alpha; missing channels and pixels beyond the end of the
// buffer stay 0.
std::vector<float> device_samples(const Raw& raw, std::size_t channels, std::size_t n) {
    const std::size_t pixels = raw.width * raw.height;
    std::vector<float> out(pixels * n, 0.0f);
    if (n == 0) return out;
    std::visit(
        [&](const auto& s) {
            const std::size_t covered = channels == 0 ? 0 : s.size() / channels;
            // Splits by pixel index rather than by float, so a chunk border cannot fall inside a
            // pixel.
            base::par_chunks(out.size() / n, PASS_CHUNK, [&](std::size_t first, std::size_t end) {
                float* part = out.data() + first * n;
                for (std::size_t k = 0; k < end - first; ++k) {
                    if (first + k >= covered) break;
                    const auto* p = s.data() + (first + k) * channels;
                    for (std::size_t c = 0; c < n && c < channels; ++c) {
                        part[k * n + c] = detail::clamp01(detail::unit(p[c]));
                    }
                }
            });
        },
        raw.buf);
    return out;
}

// A plain conversion without a profile: each ink and black reduce the light by multiplication, and
// the result is read as an sRGB signal. With half magenta and no black, green is 0.5, which
// decodes to about 0.214; full black gives 0 in all channels. Expects four values from 0 to 1 per
// pixel.
raster::PixelVec<Rgb> cmyk(std::span<const float> samples) {
    const std::size_t pixels = samples.size() / 4;
    raster::PixelVec<Rgb> out(pixels);  // every pixel is written below
    const auto decode = [](float v) { return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f); };
    base::par_chunks(std::span<Rgb>(out), PASS_CHUNK, [&](std::size_t first, std::span<Rgb> part) {
        const float* s = samples.data() + first * 4;
        for (std::size_t k = 0; k < part.size(); ++k) {
            const float c = s[4 * k], m = s[4 * k + 1], y = s[4 * k + 2], kk = s[4 * k + 3];
            const float ik = 1.0f - kk;
            part[k] = Rgb{decode((1.0f - c) * ik), decode((1.0f - m) * ik), decode((1.0f - y) * ik)};
        }
    });
    return out;
}

}  // namespace zorva::codecs::convert
