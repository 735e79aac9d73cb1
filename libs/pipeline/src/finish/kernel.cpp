/*
 * Prepares what one finish render shares between its pixels and runs its rows at the lane width
 * the processor offers. kernel_for gathers parameters, planes and tables into a Kernel, and
 * finish_row passes it to a row function chosen on the first call. For plain display bytes the
 * Kernel also points at a table, built here once by bisection, that replaces curve interpolation.
 */
#include "finish/kernel_rows.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace zorva::pipeline::finish::detail {

const Bytes8& bytes8() {
    static const Bytes8 table = [] {
        Bytes8 b{};
        const float* lut = srgb_lut().data();
        const auto byte_at = [&](float f) { return byte_of<float>(table_curve<float>(lut, f)); };
        for (std::uint32_t j = 0; j < 4096; ++j) {
            const float start = static_cast<float>(j);
            // The segment stops just below j + 1, which belongs to the next one. The last also
            // takes 4096: light 1.0 lands there while the index is capped at 4095.
            const float end = j == 4095 ? 4096.0f : std::nextafter(static_cast<float>(j + 1), 0.0f);
            const std::int32_t base = byte_at(start);
            std::uint32_t step = Bytes8::NEVER;
            if (byte_at(end) != base) {
                // Non-negative floats sort like their bit patterns, so halving the integer gap
                // ends on neighbouring floats, hi being the first with the higher byte.
                std::int32_t lo = lanes::bits(start), hi = lanes::bits(end);  // byte(lo) = base < byte(hi)
                while (hi - lo > 1) {
                    const std::int32_t mid = lo + (hi - lo) / 2;
                    (byte_at(lanes::from_bits<float>(mid)) == base ? lo : hi) = mid;
                }
                // Segment 0 starts at bit pattern 0, so its distance can outgrow the 24 bits an
                // entry has; direct_byte compares against this value there.
                if (j == 0) b.first_step = lanes::from_bits<float>(hi);
                step = static_cast<std::uint32_t>(hi - lanes::bits(start));
                // direct_byte adds at most 1 to the base, so a larger rise could not be stored.
                if (byte_at(end) != base + 1) throw std::logic_error("sRGB table: more than a code per segment");
            }
            b.entry[j] = std::bit_cast<float>((step << 8) | static_cast<std::uint32_t>(base));
        }
        return b;
    }();
    return table;
}

namespace {

using RowFn = void(const Kernel&, std::size_t, void*, RowKind);

[[gnu::flatten]] void row4(const Kernel& k, std::size_t y, void* out, RowKind kind) { row<lanes::F4>(k, y, out, kind); }

RowFn* pick_row() {
#if defined(__x86_64__)
    return lanes::by_width(row16, row8, row4);
#else
    return lanes::by_width<RowFn>(nullptr, nullptr, row4);
#endif
}

}  // namespace

Vec3 Kernel::scene(std::size_t i) const { return scene_one<LaneMath>(*this, i); }

Vec3 Kernel::output(std::size_t x, std::size_t y, Vec3 d) const { return detail::output<float>(*this, x, y, d); }

void finish_row(const Kernel& k, std::size_t y, void* out, RowKind kind) {
    static RowFn* const fn = pick_row();
    fn(k, y, out, kind);
}

void finish_row_lanes(int lanes, const Kernel& k, std::size_t y, void* out, RowKind kind) {
    // Checked before dispatch, since running a wider row would execute instructions the processor
    // lacks.
    if (lanes > lanes::simd_level()) throw std::logic_error("finish_row_lanes: the processor has no such lanes");
#if defined(__x86_64__)
    if (lanes == 16) return row16(k, y, out, kind);
    if (lanes == 8) return row8(k, y, out, kind);
#endif
    if (lanes != 4) throw std::logic_error("finish_row_lanes: no such lanes here");
    row4(k, y, out, kind);
}

std::uint8_t direct_byte(float g) { return static_cast<std::uint8_t>(direct_byte<float>(bytes8(), g)); }

std::uint8_t table_byte(float g) {
    return static_cast<std::uint8_t>(byte_of<float>(table_curve<float>(srgb_lut().data(), clampv(g, 0.0f, 1.0f) * 4096.0f)));
}

void reference_row(const Kernel& k, std::size_t y, float* out) {
    const std::size_t w = k.p.width;
    for (std::size_t x = 0; x < w; ++x) {
        // Prepared pixels lie row by row: with w = 100, pixel (5, 2) is index 205.
        const Vec3 e = detail::output<float>(k, x, y, scene_one<LibMath>(k, y * w + x));
        for (int c = 0; c < 3; ++c) out[3 * x + static_cast<std::size_t>(c)] = e[c];
    }
}

Kernel kernel_for(const FinishParams& p, const Prepared& pr, bool exact) {
    // The Kernel refers to p and pr and points into a plane of pr, so both must outlive it.
    Kernel k{p, pr, {}};
    k.terms.reserve(pr.masks.size());
    for (const auto& m : pr.masks) k.terms.push_back(mask_terms(m.adjust));
    k.aspect = p.vig_view[2] / p.vig_view[3];
    k.long_side = static_cast<float>(std::max(p.source_w, p.source_h));
    k.hdr = p.peak > 1.0f;
    k.exact = exact;
    k.table = &srgb_lut();
    // Display bytes of the sRGB curve with nothing between the curve and the byte.
    if (!exact && !k.hdr && p.out_trc == 0 && !p.curves && p.grain != 1 && !p.lut && !p.proof) k.bytes8 = &bytes8();
    k.ok = &color::mats();
    if (const auto& plane = pr.sharpen ? pr.sharpen : pr.texture) k.sharpen = plane->pixels().data();
    k.log_l_of_pixels = !pr.log_l;
    // The operations of a document without colour adjustments hand every pixel back as it
    // is (without local changes): those renders skip the call.
    static const colorops::ColorOps plain = colorops::ColorOps::make(DevelopSettings{});
    const Vec3 probe{0.3f, 0.2f, 0.1f};
    // Equal settings are not enough: the probe must also come back exactly, or skipping the call
    // would change pixels.
    k.ops_leave = p.ops == plain && plain.apply(probe, 0.0f, 0.0f) == probe;
    const auto& ch = p.tone.chroma;
    k.local = !k.terms.empty();
    // With one value throughout, chroma_scale returns entry 0 without a lookup.
    k.chroma_flat = std::all_of(ch.begin(), ch.end(), [&](float v) { return v == ch[0]; });
    return k;
}

}  // namespace zorva::pipeline::finish::detail
