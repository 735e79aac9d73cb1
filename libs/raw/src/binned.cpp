// Binned previews: each output pixel is the mean of each colour over one f x f block of the
// mosaic, or that colour's maximum where it reached the clip level.
#include "zorva/raw/binned.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "zorva/base/parallel.h"
#include "zorva/base/zeroed_vector.h"
#include "zorva/raster/par_rows.h"
#include "zorva/raw/raw_image.h"

namespace zorva::raw {

binned::BlockLayout binned::block_layout(const Cfa& cfa, std::size_t c0, std::size_t r0, std::size_t f) {
    BlockLayout l;
    l.colours.resize(f * f);
    for (std::size_t k = 0; k < f * f; ++k) {
        const std::size_t x = (c0 + k % f) % cfa.width, y = (r0 + k / f) % cfa.height;
        const std::uint8_t c = std::min<std::uint8_t>(cfa.pattern[x + cfa.width * y], 2);
        l.colours[k] = c;
        ++l.counts[c];
    }
    return l;
}

bool RawImage::can_bin(std::size_t factor) const {
    if (!cfa || samples_per_pixel != 1 || factor <= 1) return false;
    if (!(std::fabs(pixel_aspect - 1.0f) < 0.01f)) return false;
    const Cfa& p = *cfa;
    if (p.width < 1 || p.width > 16 || p.height < 1 || p.height > 16 || p.pattern.size() != p.width * p.height)
        return false;
    if (p.is_bayer() && factor % 2 == 1) return false;
    for (std::size_t r0 = 0; r0 < p.height; ++r0)
        for (std::size_t c0 = 0; c0 < p.width; ++c0) {
            const auto l = binned::block_layout(p, c0, r0, factor);
            if (l.counts[0] == 0 || l.counts[1] == 0 || l.counts[2] == 0) return false;
        }
    return true;
}

namespace {

struct Phase {
    binned::BlockLayout layout;
    std::array<float, 3> weight{};
    // Per block row, its two colours when they alternate (even and odd columns), as in
    // Bayer rows; 255 otherwise.
    std::vector<std::array<std::uint8_t, 2>> alternating;
};

// The f x f block of each phase of the pattern, row by row of phases.
std::vector<Phase> block_phases(const Cfa& pattern, std::size_t f) {
    std::vector<Phase> phases;
    for (std::size_t r0 = 0; r0 < pattern.height; ++r0)
        for (std::size_t c0 = 0; c0 < pattern.width; ++c0) {
            Phase ph{binned::block_layout(pattern, c0, r0, f), {}, {}};
            for (int c = 0; c < 3; ++c) ph.weight[c] = 1.0f / static_cast<float>(std::max<std::size_t>(ph.layout.counts[c], 1));
            for (std::size_t a = 0; a < f; ++a) {
                const std::uint8_t* row = ph.layout.colours.data() + a * f;
                bool alternates = f % 2 == 0 && row[0] != row[1];
                for (std::size_t b = 2; b < f && alternates; ++b) alternates = row[b] == row[b % 2];
                ph.alternating.push_back(alternates ? std::array<std::uint8_t, 2>{row[0], row[1]}
                                                    : std::array<std::uint8_t, 2>{255, 255});
            }
            phases.push_back(std::move(ph));
        }
    return phases;
}

// The region's mosaic rows, scaled to 0 at black and 1 at white.
struct ScaledRows {
    const Normalized* n;
    const std::vector<std::uint16_t>* u16;
    const std::vector<float>* f32;
    const BlackLevel& black;
    bool uniform;
    float level, scale;
    std::size_t width, aw, ax, ay;  // of the image and its active area
    Rect region;
    std::size_t J, f;
    std::size_t bcols, brows;  // the black level's repeat

    [[gnu::always_inline]] void row(std::size_t I, float* g) const {
        if (n) {
            std::copy_n(n->samples.data() + I * aw + region.x, J * f, g);
            return;
        }
        const std::size_t first = (ay + I) * width + ax + region.x;
        if (u16 && uniform && first + J * f <= u16->size()) {
            const std::uint16_t* src = u16->data() + first;
            for (std::size_t j = 0; j < J * f; ++j) g[j] = (static_cast<float>(src[j]) - level) * scale;
            return;
        }
        for (std::size_t j = 0; j < J * f; ++j) {
            const std::size_t col = region.x + j;
            const std::size_t idx = first + j;
            const std::size_t size = u16 ? u16->size() : f32->size();
            const float v = idx < size ? (u16 ? static_cast<float>((*u16)[idx]) : (*f32)[idx]) : 0.0f;
            if (u16 && uniform) {
                g[j] = (v - level) * scale;
            } else {
                const std::size_t bi = (col % bcols) + bcols * (I % brows);
                const float b = (bi < black.values.size() ? black.values[bi]
                                                           : (black.values.empty() ? 0.0f : black.values[0])) +
                                (col < black.delta_h.size() ? black.delta_h[col] : 0.0f) +
                                (I < black.delta_v.size() ? black.delta_v[I] : 0.0f);
                g[j] = (v - b) * scale;
            }
        }
    }
};

// One row of a block whose f samples alternate colours ce and co, into their sums and maxima.
[[gnu::always_inline]] inline void add_alternating(const float* v, std::size_t f, std::uint8_t ce, std::uint8_t co,
                                                   std::array<float, 3>& s, std::array<float, 3>& m) {
    float se = s[ce], so = s[co], me = m[ce], mo = m[co];
    for (std::size_t b = 0; b < f; b += 2) {
        se += v[b];
        if (v[b] > me) me = v[b];
        so += v[b + 1];
        if (v[b + 1] > mo) mo = v[b + 1];
    }
    s[ce] = se, s[co] = so, m[ce] = me, m[co] = mo;
}

// A block's mean, or its maxima where they reached `clip` and those are kept; its clipped
// colours as flags.
[[gnu::always_inline]] inline std::uint8_t block_value(const std::array<float, 3>& sum, const std::array<float, 3>& max,
                                                       const std::array<float, 3>& weight, float clip,
                                                       bool keep_clipped_maximum, raster::Rgb& out) {
    std::array<float, 3> value{};
    std::uint8_t flag = 0;
    for (int c = 0; c < 3; ++c) {
        if (max[c] >= clip) {
            flag |= static_cast<std::uint8_t>(1u << c);
            value[c] = keep_clipped_maximum ? max[c] : sum[c] * weight[c];
        } else {
            value[c] = sum[c] * weight[c];
        }
    }
    out = raster::Rgb{value[0], value[1], value[2]};
    return flag;
}

// One output row's blocks: their sums and maxima gather mosaic row by mosaic row, so every
// colour adds its samples in the same order as over the whole block, and one mosaic row is
// held at a time.
struct BlockRow {
    std::size_t J, f;
    std::vector<float> row;
    std::vector<std::array<float, 3>> sum;
    std::vector<std::array<float, 3>> max;
    std::vector<const Phase*> phase_of;

    BlockRow(const std::vector<Phase>& phases, const Cfa& pattern, const Rect& region, std::size_t j, std::size_t fac,
             std::size_t k)
        : J(j), f(fac), row(J * f), sum(J, {0, 0, 0}), max(J), phase_of(J) {
        for (auto& m : max) m.fill(std::numeric_limits<float>::lowest());
        const std::size_t phase_row = pattern.width * ((region.y + k * f) % pattern.height);
        for (std::size_t q = 0; q < J; ++q) phase_of[q] = &phases[((region.x + q * f) % pattern.width) + phase_row];
    }

    // Block q's row a: two running values where the row alternates two colours, else one
    // per colour looked up each sample.
    [[gnu::always_inline]] void one(std::size_t q, std::size_t a) {
        const Phase& ph = *phase_of[q];
        const std::uint8_t* colours = ph.layout.colours.data() + a * f;
        const float* v = row.data() + q * f;
        auto& s = sum[q];
        auto& m = max[q];
        if (const auto [ce, co] = ph.alternating[a]; ce != 255) {
            add_alternating(v, f, ce, co, s, m);
            return;
        }
        for (std::size_t b = 0; b < f; ++b) {
            const std::uint8_t c = colours[b];
            s[c] += v[b];
            if (v[b] > m[c]) m[c] = v[b];
        }
    }

    // Alternating blocks side by side, so that their running values are independent
    // work instead of one chain of additions; each still adds its samples in order.
    static constexpr std::size_t SIDE = 2;
    [[gnu::always_inline]] void side_by_side(std::size_t q, std::size_t a) {
        std::array<std::uint8_t, SIDE> ce{}, co{};
        std::array<float, SIDE> se{}, so{}, me{}, mo{};
        std::array<const float*, SIDE> v{};
        for (std::size_t i = 0; i < SIDE; ++i) {
            ce[i] = phase_of[q + i]->alternating[a][0], co[i] = phase_of[q + i]->alternating[a][1];
            se[i] = sum[q + i][ce[i]], so[i] = sum[q + i][co[i]], me[i] = max[q + i][ce[i]], mo[i] = max[q + i][co[i]];
            v[i] = row.data() + (q + i) * f;
        }
        for (std::size_t b = 0; b < f; b += 2)
            for (std::size_t i = 0; i < SIDE; ++i) {
                se[i] += v[i][b];
                if (v[i][b] > me[i]) me[i] = v[i][b];
                so[i] += v[i][b + 1];
                if (v[i][b + 1] > mo[i]) mo[i] = v[i][b + 1];
            }
        for (std::size_t i = 0; i < SIDE; ++i) {
            sum[q + i][ce[i]] = se[i], sum[q + i][co[i]] = so[i], max[q + i][ce[i]] = me[i], max[q + i][co[i]] = mo[i];
        }
    }

    // Mosaic row a of every block, from `row`.
    [[gnu::always_inline]] void gather(std::size_t a) {
        std::size_t q = 0;
        for (; q + SIDE <= J; q += SIDE) {
            bool alternating = true;
            for (std::size_t i = 0; i < SIDE; ++i) alternating = alternating && phase_of[q + i]->alternating[a][0] != 255;
            if (alternating) {
                side_by_side(q, a);
            } else {
                for (std::size_t i = 0; i < SIDE; ++i) one(q + i, a);
            }
        }
        for (; q < J; ++q) one(q, a);
    }

    // The blocks' values and their clipped colours' flags.
    void put(std::span<raster::Rgb> out, std::uint8_t* flags, float clip, bool keep_clipped_maximum) const {
        for (std::size_t q = 0; q < J; ++q)
            flags[q] = block_value(sum[q], max[q], phase_of[q]->weight, clip, keep_clipped_maximum, out[q]);
    }
};

// Where every block has one phase (the factor a multiple of the pattern's repeat) whose rows
// each alternate two colours, as with Bayer: the block row's f mosaic rows are scaled into
// `rows` first and each block is then summed whole, its colours adding their samples in the
// same order as BlockRow's. Rows [k0, k1) of blocks.
// A row of 2 x 2 Bayer blocks whose cells have colours C00, C01 (upper row) and C10, C11: the
// same sums in the same order, with the colours known to the compiler.
template <int C00, int C01, int C10, int C11>
void bayer_blocks(const float* upper, const float* lower, std::size_t J, const Phase& ph, float clip,
                  bool keep_clipped_maximum, raster::Rgb* out, std::uint8_t* flags) {
    for (std::size_t q = 0; q < J; ++q) {
        std::array<float, 3> s{0, 0, 0};
        std::array<float, 3> m;
        m.fill(std::numeric_limits<float>::lowest());
        const auto add = [&](int c, float v) {
            s[c] += v;
            if (v > m[c]) m[c] = v;
        };
        add(C00, upper[2 * q]), add(C01, upper[2 * q + 1]), add(C10, lower[2 * q]), add(C11, lower[2 * q + 1]);
        flags[q] = block_value(s, m, ph.weight, clip, keep_clipped_maximum, out[q]);
    }
}

using BayerBlocks = void (*)(const float*, const float*, std::size_t, const Phase&, float, bool, raster::Rgb*,
                             std::uint8_t*);

// The kernel for a 2 x 2 block of one of the four Bayer layouts; null for any other.
BayerBlocks bayer_blocks_for(const Phase& ph) {
    const auto& c = ph.layout.colours;
    if (c.size() != 4) return nullptr;
    const auto is = [&](int a, int b, int d, int e) { return c[0] == a && c[1] == b && c[2] == d && c[3] == e; };
    if (is(0, 1, 1, 2)) return bayer_blocks<0, 1, 1, 2>;
    if (is(1, 0, 2, 1)) return bayer_blocks<1, 0, 2, 1>;
    if (is(1, 2, 0, 1)) return bayer_blocks<1, 2, 0, 1>;
    if (is(2, 1, 1, 0)) return bayer_blocks<2, 1, 1, 0>;
    return nullptr;
}

void bin_one_phase(const ScaledRows& mosaic, const Phase& ph, std::size_t k0, std::size_t k1, float clip,
                   bool keep_clipped_maximum, raster::Rgb* pixels, std::uint8_t* flags) {
    const std::size_t J = mosaic.J, f = mosaic.f, width = J * f;
    std::vector<float> rows(f * width);
    const BayerBlocks bayer = bayer_blocks_for(ph);
    for (std::size_t k = k0; k < k1; ++k) {
        for (std::size_t a = 0; a < f; ++a) mosaic.row(mosaic.region.y + k * f + a, rows.data() + a * width);
        if (bayer) {
            bayer(rows.data(), rows.data() + width, J, ph, clip, keep_clipped_maximum, pixels + k * J, flags + k * J);
            continue;
        }
        for (std::size_t q = 0; q < J; ++q) {
            std::array<float, 3> s{0, 0, 0};
            std::array<float, 3> m;
            m.fill(std::numeric_limits<float>::lowest());
            for (std::size_t a = 0; a < f; ++a) {
                const auto [ce, co] = ph.alternating[a];
                add_alternating(rows.data() + a * width + q * f, f, ce, co, s, m);
            }
            flags[k * J + q] = block_value(s, m, ph.weight, clip, keep_clipped_maximum, pixels[k * J + q]);
        }
    }
}

}  // namespace

std::expected<std::optional<RawImage::Masked>, RawError> RawImage::bin(std::size_t f, bool keep_clipped_maximum,
                                                                       float clip) const {
    if (auto ok = check(true); !ok) return std::unexpected(ok.error());
    if (!can_bin(f) || !opcodes3.empty() || !cfa) return std::optional<Masked>{};
    const std::size_t aw = active_area.width, ah = active_area.height;
    const std::size_t ax = active_area.x, ay = active_area.y;
    Rect region = default_crop.clipped(aw, ah);
    if (region.width < f || region.height < f) region = {0, 0, aw, ah};
    if (region.width < f || region.height < f) return std::optional<Masked>{};

    std::optional<Normalized> n;
    if (!opcodes1.empty() || !opcodes2.empty()) {
        auto r = normalized();
        if (!r) return std::unexpected(r.error());
        n = std::move(*r);
    }
    const Cfa pattern = cfa->shifted(ax, ay);
    const float white0 = white.empty() ? 65535.0f : white[0];
    const float mean = black.mean();
    const float scale = white0 - mean > 0 ? 1.0f / (white0 - mean) : 1.0f;
    const bool uniform = black.delta_h.empty() && black.delta_v.empty() &&
                         std::ranges::all_of(black.values, [&](float v) { return v == black.values.front(); });
    const float level = black.values.empty() ? 0.0f : black.values.front();
    const std::vector<Phase> phases = block_phases(pattern, f);

    const std::size_t J = region.width / f, K = region.height / f;
    // Every pixel and flag is written by its row below, which also touches the pixels' pages
    // first, in parallel; the flags' are touched from the worker pool.
    raster::PixelVec<raster::Rgb> pixels(J * K);
    std::vector<std::uint8_t> flags = base::zeroed_vector<std::uint8_t>(J * K);
    const ScaledRows rows{n ? &*n : nullptr, std::get_if<std::vector<std::uint16_t>>(&data), std::get_if<std::vector<float>>(&data),
                          black, uniform, level, scale, width, aw, ax, ay, region, J, f,
                          std::max<std::size_t>(black.repeat_cols, 1), std::max<std::size_t>(black.repeat_rows, 1)};
    if (f % pattern.width == 0 && f % pattern.height == 0) {
        const Phase& ph = phases[region.x % pattern.width + pattern.width * (region.y % pattern.height)];
        if (std::ranges::all_of(ph.alternating, [](const auto& a) { return a[0] != 255; })) {
            base::par_chunks(K, 8, [&](std::size_t k0, std::size_t k1) {
                bin_one_phase(rows, ph, k0, k1, clip, keep_clipped_maximum, pixels.data(), flags.data());
            });
            return std::optional<Masked>{Masked{raster::Image<raster::Rgb>(J, K, std::move(pixels)), std::move(flags)}};
        }
    }
    raster::par_rows(std::span(pixels), J, [&](std::size_t k, std::span<raster::Rgb> out) {
        BlockRow blocks(phases, pattern, region, J, f, k);
        for (std::size_t a = 0; a < f; ++a) {
            rows.row(region.y + k * f + a, blocks.row.data());
            blocks.gather(a);
        }
        blocks.put(out, flags.data() + k * J, clip, keep_clipped_maximum);
    });
    return std::optional<Masked>{Masked{raster::Image<raster::Rgb>(J, K, std::move(pixels)), std::move(flags)}};
}

std::expected<std::optional<raster::Image<raster::Rgb>>, RawError> RawImage::develop_binned(std::size_t factor,
                                                                                            float clip) const {
    auto r = bin(factor, true, clip);
    if (!r) return std::unexpected(r.error());
    if (!*r) return std::optional<raster::Image<raster::Rgb>>{};
    return std::optional<raster::Image<raster::Rgb>>{std::move((*r)->first)};
}

std::expected<std::optional<RawImage::Masked>, RawError> RawImage::develop_binned_masked(std::size_t factor,
                                                                                         float clip) const {
    return bin(factor, false, clip);
}

}  // namespace zorva::raw
