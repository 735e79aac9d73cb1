/*
 * Demosaics a mosaic of any repeating colour pattern: missing greens become a robust mean of
 * nearby greens, then red and blue are added as weighted differences from the green plane. A table
 * of neighbour offsets for each pattern cell is built once and shared by both passes. Interior
 * pixels use it as plain index steps, while the two-pixel border looks up colours one by one and
 * mirrors the positions. The green pass must finish first, because the colour pass reads green at
 * neighbours in other rows.
 */
#include "zorva/raw/demosaic_xtrans.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

#include "demosaic_detail.h"

namespace zorva::raw::demosaic::xtrans {

using raster::Image;
using raster::PixelVec;
using raster::Rgb;

namespace {

// A 5x5 block without its centre, the most greens one pixel can gather. The gathering loops do not
// check it, so a larger radius needs a larger value.
constexpr std::size_t MAX_GATHERED = 24;

std::uint8_t cell(const Cfa& cfa, std::ptrdiff_t p, std::ptrdiff_t q, int dx, int dy) {
    const auto pw = static_cast<std::ptrdiff_t>(cfa.width), ph = static_cast<std::ptrdiff_t>(cfa.height);
    // The remainder takes the sign of the dividend, hence the second wrap: p = 0, dx = -1 and pw =
    // 6 give -1, then 5.
    const std::ptrdiff_t cx = ((p + dx) % pw + pw) % pw, cy = ((q + dy) % ph + ph) % ph;
    return cfa.pattern[static_cast<std::size_t>(cy * pw + cx)];
}

// Offsets come out row by row, the same order as the border loops below, so both paths add their
// terms in the same sequence.
OffsetList scan(const Cfa& cfa, std::ptrdiff_t p, std::ptrdiff_t q, int r, std::uint8_t colour, bool centre) {
    OffsetList list;
    for (int dy = -r; dy <= r; ++dy) {
        for (int dx = -r; dx <= r; ++dx) {
            if ((dx != 0 || dy != 0 || centre) && cell(cfa, p, q, dx, dy) == colour) list.push_back({dx, dy});
        }
    }
    return list;
}

// Index steps of an offset list on an image of the given width (interior pixels only).
struct Steps {
    // Room for a full 5x5 block, centre included; steps() fills it unchecked, so lists must not
    // reach beyond radius 2.
    std::array<std::ptrdiff_t, 25> step;
    std::array<float, 25> dist2;  // dx^2 + dy^2 as a float
    std::size_t count = 0;
};

Steps steps(const OffsetList& list, std::size_t width) {
    Steps s{};
    for (const Offset o : list) {
        // The step depends on the image width, so it is computed for each image: dx = -1, dy = 2
        // at width 100 gives 199.
        s.step[s.count] = static_cast<std::ptrdiff_t>(o.dy) * static_cast<std::ptrdiff_t>(width) + o.dx;
        s.dist2[s.count] = static_cast<float>(o.dx * o.dx + o.dy * o.dy);
        ++s.count;
    }
    return s;
}

// IEEE total order as a signed integer key: negative zero before positive zero, NaNs outside.
std::int32_t total_order_key(float v) {
    const auto bits = std::bit_cast<std::int32_t>(v);
    // For a negative value the mask is 0x7fffffff, which flips all bits but the sign and so
    // reverses the order among negatives: -2 sorts below -1. Positive values pass unchanged.
    // Unlike a float comparison, the key also gives NaNs a fixed place.
    return bits ^ static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 31) >> 1);
}

bool inner(std::size_t x, std::size_t y, std::size_t w, std::size_t h) {
    // Written as x + 2 < w because w - 2 would wrap for images narrower than two pixels.
    return x >= 2 && y >= 2 && x + 2 < w && y + 2 < h;
}

// One colour difference term of the output step.
struct Accum {
    float contributions = 0.0f;
    float weights = 0.0f;
    void add(float raw, float g_n, float g, float dist2) {
        // Neighbours with a similar green and a short distance count most. At dist2 = 1 an equal
        // green weighs 1000, one that differs by 0.1 about 9.9. The 0.001 avoids a division by
        // zero for equal greens, but dist2 itself must not be 0.
        const float w = 1.0f / ((std::fabs(g_n - g) + 0.001f) * dist2);
        contributions += w * (raw - g_n);
        weights += w;
    }
    // With no neighbour of the colour the difference is taken as zero and the channel equals
    // green.
    float result(float g) const { return weights > 0.0f ? g + contributions / weights : g; }
};

}  // namespace

// Entries are stored at q * width + p, the index the pattern itself uses, so one cell number
// serves both. The far green list covers the near ones too.
Offsets Offsets::make(const Cfa& cfa) {
    Offsets o{{}, {}, cfa.width, cfa.height};
    o.green.reserve(cfa.pattern.size());
    o.colour.reserve(cfa.pattern.size());
    for (std::size_t q = 0; q < cfa.height; ++q) {
        for (std::size_t p = 0; p < cfa.width; ++p) {
            const auto sp = static_cast<std::ptrdiff_t>(p), sq = static_cast<std::ptrdiff_t>(q);
            o.green.push_back({scan(cfa, sp, sq, 1, 1, false), scan(cfa, sp, sq, 2, 1, false)});
            o.colour.push_back({scan(cfa, sp, sq, 2, 0, true), scan(cfa, sp, sq, 2, 2, true)});
        }
    }
    return o;
}

// A mean weighted by closeness to the median, so outliers hardly count: 10, 10 and 50 give about
// 10.0005, where the plain mean is 23.3. Values past MAX_GATHERED are ignored.
float robust_mean(std::span<const float> values) {
    const std::size_t n = std::min(values.size(), MAX_GATHERED);
    if (n == 0) return 0.0f;
    std::array<float, MAX_GATHERED> sorted;
    for (std::size_t i = 0; i < n; ++i) {
        // Insertion sort: the counts are tiny.
        const float v = values[i];
        const std::int32_t key = total_order_key(v);
        std::size_t j = i;
        for (; j > 0 && total_order_key(sorted[j - 1]) > key; --j) sorted[j] = sorted[j - 1];
        sorted[j] = v;
    }
    // For an even count this is the upper of the two middle values: 1, 2, 3, 4 gives 3.
    const float median = sorted[n / 2];
    float sum = 0.0f, weights = 0.0f;
    for (std::size_t i = 0; i < n; ++i) {
        const float w = 1.0f / (std::fabs(values[i] - median) + 0.001f);
        sum += values[i] * w;
        weights += w;
    }
    return sum / weights;
}

PixelVec<float> green(const Mosaic& m, const Offsets& offsets) {
    const std::size_t w = m.width, h = m.height, pw = m.cfa.width, ph = m.cfa.height;
    PixelVec<float> plane(w * h);
    std::vector<Steps> near(offsets.green.size()), far(offsets.green.size());
    for (std::size_t i = 0; i < offsets.green.size(); ++i) {
        near[i] = steps(offsets.green[i].near, w);
        far[i] = steps(offsets.green[i].far, w);
    }
    const float* samples = m.samples.data();
    const std::uint8_t* pattern = m.cfa.pattern.data();

    raster::par_rows(plane, w, [&](std::size_t y, std::span<float> row) {
        std::array<float, MAX_GATHERED> gathered;  // the row's scratch, reused for every pixel
        const auto sy = static_cast<std::ptrdiff_t>(y);
        const std::size_t base = (y % ph) * pw;
        for (std::size_t x = 0; x < w; ++x) {
            const float own = samples[y * w + x];
            std::size_t n = 0;
            if (inner(x, y, w, h)) {
                const std::size_t e = base + x % pw;
                if (pattern[e] == 1) {
                    row[x] = own;
                    continue;
                }
                // Greens in the 3x3 block are preferred; the 5x5 list serves cells that have none
                // there.
                const Steps& list = near[e].count > 0 ? near[e] : far[e];
                const float* centre = samples + y * w + x;
                for (; n < list.count; ++n) gathered[n] = centre[list.step[n]];
            } else {
                const auto sx = static_cast<std::ptrdiff_t>(x);
                if (m.color(sx, sy) == 1) {
                    row[x] = own;
                    continue;
                }
                // The same choice as near and far: radius 2 is tried only when radius 1 found
                // nothing, so no green is gathered twice.
                for (int r = 1; r <= 2 && n == 0; ++r) {
                    for (int dy = -r; dy <= r; ++dy) {
                        for (int dx = -r; dx <= r; ++dx) {
                            if ((dx != 0 || dy != 0) && m.color(sx + dx, sy + dy) == 1) {
                                gathered[n++] = m.sample(sx + dx, sy + dy);
                            }
                        }
                    }
                }
            }
            // With no green within two pixels the pixel's own sample stands in.
            row[x] = n > 0 ? robust_mean(std::span<const float>(gathered.data(), n)) : own;
        }
    }, m.cancel);
    return plane;
}

// gp must be the finished green plane of the same mosaic, w * h values, since it is indexed with
// the sample indices.
Image<Rgb> directional(const Mosaic& m, const Offsets& offsets, std::span<const float> gp) {
    const std::size_t w = m.width, h = m.height, pw = m.cfa.width, ph = m.cfa.height;
    PixelVec<Rgb> out(w * h);
    std::vector<Steps> red(offsets.colour.size()), blue(offsets.colour.size());
    for (std::size_t i = 0; i < offsets.colour.size(); ++i) {
        red[i] = steps(offsets.colour[i].red, w);
        blue[i] = steps(offsets.colour[i].blue, w);
    }
    const float* samples = m.samples.data();
    const float* plane = gp.data();
    const std::uint8_t* pattern = m.cfa.pattern.data();

    raster::par_rows(out, w, [&](std::size_t y, std::span<Rgb> row) {
        const auto sy = static_cast<std::ptrdiff_t>(y);
        const std::size_t base = (y % ph) * pw;
        for (std::size_t x = 0; x < w; ++x) {
            const std::size_t i = y * w + x;
            const float own = samples[i], G = plane[i];
            Rgb px{0.0f, G, 0.0f};
            if (inner(x, y, w, h)) {
                const std::size_t e = base + x % pw;
                const std::uint8_t k = pattern[e];
                for (const std::uint8_t c : {std::uint8_t{0}, std::uint8_t{2}}) {
                    // A measured colour is kept as it is. Skipping it also keeps the centre, whose
                    // dist2 is 0, out of the weights.
                    if (c == k) {
                        detail::channel(px, c) = own;
                        continue;
                    }
                    const Steps& list = c == 0 ? red[e] : blue[e];
                    Accum acc;
                    for (std::size_t n = 0; n < list.count; ++n) {
                        acc.add(samples[i + list.step[n]], plane[i + list.step[n]], G, list.dist2[n]);
                    }
                    detail::channel(px, c) = acc.result(G);
                }
            } else {
                const auto sx = static_cast<std::ptrdiff_t>(x);
                const std::uint8_t k = m.color(sx, sy);
                for (const std::uint8_t c : {std::uint8_t{0}, std::uint8_t{2}}) {
                    if (c == k) {
                        detail::channel(px, c) = own;
                        continue;
                    }
                    Accum acc;
                    for (int dy = -2; dy <= 2; ++dy) {
                        for (int dx = -2; dx <= 2; ++dx) {
                            if (m.color(sx + dx, sy + dy) != c) continue;
                            // One mirrored index serves sample and green, so the difference is
                            // taken at a single real pixel.
                            const std::size_t j = mirror(sx + dx, w) + w * mirror(sy + dy, h);
                            acc.add(samples[j], plane[j], G, static_cast<float>(dx * dx + dy * dy));
                        }
                    }
                    detail::channel(px, c) = acc.result(G);
                }
            }
            row[x] = px;
        }
    }, m.cancel);
    return Image<Rgb>(w, h, std::move(out));
}

Image<Rgb> generic(const Mosaic& m) {
    const Offsets offsets = Offsets::make(m.cfa);
    const PixelVec<float> plane = green(m, offsets);
    return directional(m, offsets, plane);
}

}  // namespace zorva::raw::demosaic::xtrans
