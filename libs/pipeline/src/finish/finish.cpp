#include "zorva/pipeline/finish/finish.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

#include "finish/kernel.h"
#include "zorva/base/discard_pages.h"
#include "zorva/pipeline/finish/params.h"
#include "zorva/pipeline/local/log_lum.h"
#include "zorva/pipeline/plan.h"
#include "zorva/pipeline/source.h"
#include "zorva/raster/blur.h"

namespace zorva::pipeline::finish {

namespace {

using detail::Kernel;
using detail::RowKind;
using Vec3 = std::array<float, 3>;

// A prepared plane that does not cover the image is a broken contract (log_l and base may be
// missing only where the finish takes log luminance from the pixels).
void check_planes(const Prepared& pr, std::size_t n, bool log_l_of_pixels = false) {
    const auto short_of = [n](const auto& plane) { return plane && plane->pixel_count() < n; };
    const bool planes = log_l_of_pixels ? !pr.log_l && !pr.base : pr.log_l && pr.base;
    bool bad = !pr.image || !planes || pr.log_l_later || pr.image->pixel_count() < n || short_of(pr.log_l) ||
               short_of(pr.base) || short_of(pr.clarity) || short_of(pr.texture) || short_of(pr.sharpen) ||
               short_of(pr.dark) || short_of(pr.chroma) || pr.sharpen_later;
    for (const auto& m : pr.masks) bad = bad || m.alpha.pixel_count() < n;
    if (bad) throw std::logic_error("finish: a prepared plane is smaller than the image");
}

FinishParams params_for(const Prepared& pr, const DevelopSettings& settings, const Plan& plan,
                        const SourceInfo& source, OutputSpace space, const std::optional<output::Proof>& proof,
                        const lut::LutSet* luts) {
    const std::size_t w = pr.image ? pr.image->width() : 0, h = pr.image ? pr.image->height() : 0;
    FinishParams p = FinishParams::make(settings, plan, source, w, h, space, pr.scale, pr.airlight, luts);
    if (proof) p.proof = proof->params(space);
    return p;
}

}  // namespace

GamutMapped gamut_map_to(const Vec3& rgb, const Vec3& luma, float limit) {
    if (limit < 0.0f) throw std::logic_error("gamut_map_to: negative limit");
    const auto g = detail::gamut_map<float>(rgb, luma, limit);
    return {g.rgb, g.factor};
}

raster::Rgba8Image finish(const Prepared& prepared, const DevelopSettings& settings, const Plan& plan,
                          const SourceInfo& source, OutputSpace space,
                          const std::optional<output::DisplaySpace>& display, const std::optional<output::Proof>& proof,
                          const lut::LutSet* luts) {
    FinishParams p = params_for(prepared, settings, plan, source, space, proof, luts);
    if (display) p.for_display(*display, proof);
    const std::size_t w = p.width, h = p.height;
    if (w == 0) return raster::Rgba8Image::zeroed(w, h);
    // Left unset: the kernel writes every pixel.
    raster::Rgba8Image out(w, h, raster::PixelVec<raster::Rgba8>(w * h));
    check_planes(prepared, w * h);
    const Kernel k = detail::kernel_for(p, prepared, false);
    raster::par_rows(out.pixels(), w,
                     [&](std::size_t y, std::span<raster::Rgba8> row) { detail::finish_row(k, y, row.data(), RowKind::Rgba8); });
    return out;
}

output::DeepImage finish_deep(const Prepared& prepared, const DevelopSettings& settings, const Plan& plan,
                              const SourceInfo& source, OutputSpace space, OutputKind kind,
                              const std::optional<output::Proof>& proof, const lut::LutSet* luts) {
    const FinishParams p = params_for(prepared, settings, plan, source, space, proof, luts);
    const std::size_t w = p.width, h = p.height;
    output::DeepImage out;
    out.width = w;
    out.height = h;
    out.space = space;
    const bool floats = kind == OutputKind::DeepFloat || kind == OutputKind::DeepHdr;
    if (w == 0) {
        if (floats) out.samples = output::SampleBuffer<float>{};
        else out.samples = output::SampleBuffer<std::uint16_t>{};
        return out;
    }
    check_planes(prepared, w * h);
    const Kernel k = detail::kernel_for(p, prepared, true);
    if (floats) {
        auto samples = output::SampleBuffer<float>::unset(w * h * 3);  // every row written below
        const bool hdr_out = kind == OutputKind::DeepHdr;
        raster::par_rows(std::span<float>(samples), w * 3, [&](std::size_t y, std::span<float> row) {
            detail::finish_row(k, y, row.data(), hdr_out ? RowKind::Hdr : RowKind::Float);
        });
        out.samples = std::move(samples);
    } else {
        auto samples = output::SampleBuffer<std::uint16_t>::unset(w * h * 3);  // every row written below
        raster::par_rows(std::span<std::uint16_t>(samples), w * 3,
                         [&](std::size_t y, std::span<std::uint16_t> row) {
                             detail::finish_row(k, y, row.data(), RowKind::Deep16);
                         });
        out.samples = std::move(samples);
    }
    return out;
}

output::DeepImage finish_deep_spending(Prepared prepared, raster::RgbImage& image, const DevelopSettings& settings,
                                       const Plan& plan, const SourceInfo& source, OutputSpace space, OutputKind kind,
                                       const std::optional<output::Proof>& proof, const lut::LutSet* luts) {
    if (prepared.image.get() != &image) throw std::logic_error("finish_deep_spending: not the prepared image");
    const bool floats = kind == OutputKind::DeepFloat || kind == OutputKind::DeepHdr;
    if (floats || image.empty()) return finish_deep(prepared, settings, plan, source, space, kind, proof, luts);
    const FinishParams p = params_for(prepared, settings, plan, source, space, proof, luts);
    const std::size_t w = p.width, h = p.height, row_len = 3 * w;
    const std::optional<float> sharpen_later = prepared.sharpen_later;
    const bool log_l_later = prepared.log_l_later;
    prepared.sharpen_later.reset();
    prepared.log_l_later = false;
    check_planes(prepared, w * h, log_l_later);
    // Row y's samples take half the bytes of its pixels, so they land over pixels of rows
    // below y / 2: rows [a, b) may be written there once every row below (b + 1) / 2 is read.
    auto* samples = reinterpret_cast<std::uint16_t*>(image.pixels().data());
    {
        Kernel k = detail::kernel_for(p, prepared, true);
        const auto rows_to = [&](std::uint16_t* out, std::size_t y0, std::size_t rows) {
            raster::par_rows(std::span<std::uint16_t>(out, rows * row_len), row_len,
                             [&](std::size_t y, std::span<std::uint16_t> row) {
                                 detail::finish_row(k, y0 + y, row.data(), RowKind::Deep16);
                             });
        };
        raster::PixelVec<std::uint16_t> head;  // every value written before it is copied
        if (sharpen_later) {
            // The sharpen blur's tiles come from the top, each written as it comes: a tile
            // [y0, y0 + n) lands over rows below y0 once y0 >= n, so only the first goes aside.
            // Log luminance from the plane, or from pixel rows not yet written over: the rows the
            // blur fills for a tile lie at or below its first row, the tiles before it wrote over
            // rows above half of that.
            const raster::Rgb* pixels = image.pixels().data();
            const float* log_l = log_l_later ? nullptr : prepared.log_l->pixels().data();
            const auto fill = [&](std::size_t y, std::span<float> row) {
                if (log_l) std::copy_n(log_l + y * w, w, row.data());
                else local::log_lum_row(std::span<const raster::Rgb>(pixels + y * w, w), row);
            };
            raster::gaussian_in_tiles(w, h, *sharpen_later, fill,
                                      [&](std::size_t y0, std::size_t rows, const float* blurred) {
                                          k.sharpen = blurred;
                                          k.sharpen_from = y0 * w;
                                          if (y0 >= rows) return rows_to(samples + y0 * row_len, y0, rows);
                                          head = raster::PixelVec<std::uint16_t>(rows * row_len);
                                          rows_to(head.data(), y0, rows);
                                      });
        } else {
            // The first rows go to a side buffer; after them every wave of rows [a, 2a) writes
            // only over rows below a, which are all read by then.
            const std::size_t first = std::min(h, std::max<std::size_t>(1, h / 16));
            head = raster::PixelVec<std::uint16_t>(first * row_len);
            rows_to(head.data(), 0, first);
            for (std::size_t a = first; a < h; a *= 2) rows_to(samples + a * row_len, a, std::min(h, 2 * a) - a);
        }
        std::copy(head.begin(), head.end(), samples);
    }
    // The planes and masks go before the samples take the image's memory over, and so do the
    // pages of the image behind the samples.
    prepared = Prepared{};
    base::discard_pages(samples + h * row_len, image.pixels().size_bytes() - h * row_len * sizeof(std::uint16_t));
    output::DeepImage out;
    out.width = w;
    out.height = h;
    out.space = space;
    out.samples = output::SampleBuffer<std::uint16_t>::over(std::move(image).into_vec(), h * row_len);
    return out;
}

}  // namespace zorva::pipeline::finish
