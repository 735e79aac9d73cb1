// apply_list: dispatch by variant, and the radial vignette gain.
#include <cmath>

#include "opcode_buffer.h"
#include "zorva/raster/par_rows.h"
#include "zorva/raw/opcode_apply.h"

namespace zorva::raw::opcodes {

namespace detail {

// Multiplies each pixel by a gain that depends only on its distance from the optical centre. cx
// and cy are fractions of the image size: cx = 0.5 at width 100 puts the centre at 50.
void fix_vignette_radial(const Buffer& b, const FixVignetteRadial& v) {
    if (b.width == 0 || b.height == 0 || b.channels == 0) return;
    const double W = static_cast<double>(b.width);
    const double H = static_cast<double>(b.height);
    const double px = v.cx * W;
    const double py = v.cy * H;
    const double R = max_radius(px, py, W, H);
    // R is the unit of distance, so r2 below is 1 for a pixel R away from the centre.
    const double R2 = R * R;
    const std::size_t c = b.channels;
    const auto& k = v.k;
    raster::par_rows(b.samples, b.width * c, [&](std::size_t y, std::span<float> row) {
        // The half measures from pixel centres: with px = 50, columns 49 and 50 lie at -0.5 and
        // +0.5 and get equal gains.
        const double ry = static_cast<double>(y) + 0.5 - py;
        for (std::size_t x = 0; x < b.width; ++x) {
            const double rx = static_cast<double>(x) + 0.5 - px;
            const double r2 = (rx * rx + ry * ry) / R2;
            // Even powers of the radius, nested to save multiplications. With k = {0.2, 0.4, 0, 0,
            // 0} and r2 = 0.5 the gain is 1 + 0.5 * (0.2 + 0.5 * 0.4) = 1.2.
            const double g = 1.0 + r2 * (k[0] + r2 * (k[1] + r2 * (k[2] + r2 * (k[3] + r2 * k[4]))));
            const float gain = static_cast<float>(g);
            for (std::size_t p = 0; p < c; ++p) row[x * c + p] *= gain;
        }
    });
}

}  // namespace detail

namespace {

// An exact overload wins over the template. An opcode type without its own overload therefore
// still compiles and leaves the samples alone.
struct Apply {
    const detail::Buffer& b;

    void operator()(const FixVignetteRadial& v) const { detail::fix_vignette_radial(b, v); }
    void operator()(const FixBadPixelsConstant& f) const { detail::fix_bad_pixels_constant(b, f); }
    void operator()(const FixBadPixelsList& f) const { detail::fix_bad_pixels_list(b, f); }
    void operator()(const MapTable& m) const { detail::map_table(b, m); }
    void operator()(const MapPolynomial& m) const { detail::map_polynomial(b, m); }
    void operator()(const GainMap& g) const { detail::gain_map(b, g); }
    void operator()(const DeltaPerRow& d) const { detail::delta_per_row(b, d); }
    void operator()(const DeltaPerColumn& d) const { detail::delta_per_column(b, d); }
    void operator()(const ScalePerRow& s) const { detail::scale_per_row(b, s); }
    void operator()(const ScalePerColumn& s) const { detail::scale_per_column(b, s); }
    // Warps, TrimBounds and Other: nothing to do on samples.
    template <class T>
    void operator()(const T&) const {}
};

}  // namespace

// Runs the opcodes in list order on the same samples, each seeing the result of the one before, so
// the order matters.
void apply_list(std::span<const Opcode> ops, std::span<float> samples, std::size_t width, std::size_t height,
                std::size_t channels, const Cfa* cfa, float scale) {
    std::size_t n = 0;
    // An overflowing size or a short buffer leaves the samples untouched, with no report to the
    // caller.
    if (__builtin_mul_overflow(width, height, &n) || __builtin_mul_overflow(n, channels, &n) || samples.size() < n) return;
    const detail::Buffer b{samples.first(n), width, height, channels, cfa, scale};
    for (const Opcode& op : ops) std::visit(Apply{b}, op.op);
}

}  // namespace zorva::raw::opcodes
