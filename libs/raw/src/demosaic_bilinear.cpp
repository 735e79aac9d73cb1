/*
 * Fills in each pixel's missing channels with the plain mean of the nearest photosites of that
 * colour, searched in the 3 x 3 block and, if it has none, in the 5 x 5 block. Pixels at least two
 * away from every edge use a table of index steps worked out once per pattern position; the others
 * look up each neighbour by coordinates through the mosaic. Rows are computed in parallel, sharing
 * only read-only data. The pattern must hold width x height cells, both at least 1, as demosaic_of
 * checks beforehand.
 */
#include "zorva/raw/demosaic_bilinear.h"

#include <array>
#include <vector>

namespace zorva::raw::demosaic::bilinear {

using raster::Image;
using raster::PixelVec;
using raster::Rgb;

namespace {

// The neighbours of one pattern position, per colour, as index steps from the centre sample.
struct Entry {
    // 25 is the whole 5 x 5 block, the most one colour can fill.
    std::array<std::array<std::ptrdiff_t, 25>, 3> step;
    std::array<std::uint8_t, 3> count;
};

// The steps contain the row stride, so a table fits only images of this width. For a red cell of a
// 2 x 2 RGGB pattern and width 6000, green gets -6000, -1, 1 and 6000.
std::vector<Entry> make_table(const Cfa& cfa, std::size_t image_width) {
    const auto pw = static_cast<std::ptrdiff_t>(cfa.width), ph = static_cast<std::ptrdiff_t>(cfa.height);
    const auto stride = static_cast<std::ptrdiff_t>(image_width);
    std::vector<Entry> table(cfa.pattern.size());
    for (std::ptrdiff_t q = 0; q < ph; ++q) {
        for (std::ptrdiff_t p = 0; p < pw; ++p) {
            Entry& e = table[static_cast<std::size_t>(q * pw + p)];
            for (std::uint8_t c = 0; c < 3; ++c) {
                std::uint8_t n = 0;
                // The wider block is searched only if the first found nothing, so no neighbour is
                // counted twice.
                for (std::ptrdiff_t r = 1; r <= 2 && n == 0; ++r) {
                    for (std::ptrdiff_t dy = -r; dy <= r; ++dy) {
                        for (std::ptrdiff_t dx = -r; dx <= r; ++dx) {
                            // The second modulo brings negative positions back into the pattern:
                            // for p = 0, dx = -1 and pw = 2, -1 becomes 1.
                            const std::ptrdiff_t cx = ((p + dx) % pw + pw) % pw, cy = ((q + dy) % ph + ph) % ph;
                            if (cfa.pattern[static_cast<std::size_t>(cy * pw + cx)] == c) e.step[c][n++] = dy * stride + dx;
                        }
                    }
                }
                e.count[c] = n;
            }
        }
    }
    return table;
}

Rgb with_channel(Rgb px, int c, float v) {
    (c == 0 ? px.r : c == 1 ? px.g : px.b) = v;
    return px;
}

// Reads up to two rows and columns away without a bounds check, so the centre must be that far
// inside. A colour with no neighbour in reach keeps the centre's own value.
Rgb interior(const float* centre, std::uint8_t k, const Entry& e) {
    const float own = *centre;
    Rgb px{own, own, own};
    for (int c = 0; c < 3; ++c) {
        if (c == k || e.count[c] == 0) continue;
        float sum = 0.0f;
        for (std::uint8_t i = 0; i < e.count[c]; ++i) sum += centre[e.step[c][i]];
        px = with_channel(px, c, sum / static_cast<float>(e.count[c]));
    }
    return px;
}

// The same search and mean as the table route, but safe to ask for positions off the image, which
// the mosaic's accessors resolve.
Rgb border(const Mosaic& m, std::ptrdiff_t x, std::ptrdiff_t y) {
    const float own = m.sample(x, y);
    const std::uint8_t k = m.color(x, y);
    Rgb px{own, own, own};
    for (int c = 0; c < 3; ++c) {
        if (c == k) continue;
        for (std::ptrdiff_t r = 1; r <= 2; ++r) {
            float sum = 0.0f;
            unsigned count = 0;
            for (std::ptrdiff_t dy = -r; dy <= r; ++dy) {
                for (std::ptrdiff_t dx = -r; dx <= r; ++dx) {
                    if (m.color(x + dx, y + dy) != c) continue;
                    sum += m.sample(x + dx, y + dy);
                    ++count;
                }
            }
            if (count > 0) {
                px = with_channel(px, c, sum / static_cast<float>(count));
                break;
            }
        }
    }
    return px;
}

}  // namespace

Image<Rgb> bilinear(const Mosaic& m) {
    const std::size_t w = m.width, h = m.height, pw = m.cfa.width, ph = m.cfa.height;
    PixelVec<Rgb> out(w * h);  // every pixel is written by its row
    if (out.empty()) return Image<Rgb>(w, h, std::move(out));
    const std::vector<Entry> table = make_table(m.cfa, w);
    const float* samples = m.samples.data();
    const std::uint8_t* pattern = m.cfa.pattern.data();

    raster::par_rows(out, w, [&](std::size_t y, std::span<Rgb> row) {
        const auto sy = static_cast<std::ptrdiff_t>(y);
        const bool inner_row = y >= 2 && y + 2 < h;
        // For w = 6, x_end is 4: columns 2 and 3 are interior, and 0, 1, 4 and 5 go through
        // border. Otherwise x_begin = w sends the whole row there.
        const std::size_t x_end = inner_row && w > 4 ? w - 2 : 0;  // interior columns [2, x_end, m.cancel)
        const std::size_t x_begin = x_end > 0 ? 2 : w;
        for (std::size_t x = 0; x < std::min(x_begin, w); ++x) row[x] = border(m, static_cast<std::ptrdiff_t>(x), sy);
        if (x_end > 0) {
            const std::size_t base = (y % ph) * pw;
            std::size_t p = x_begin % pw;
            const float* centre = samples + y * w + x_begin;
            for (std::size_t x = x_begin; x < x_end; ++x, ++centre) {
                row[x] = interior(centre, pattern[base + p], table[base + p]);
                // p follows x modulo the pattern width without a division per pixel.
                if (++p == pw) p = 0;
            }
            for (std::size_t x = x_end; x < w; ++x) row[x] = border(m, static_cast<std::ptrdiff_t>(x), sy);
        }
    });
    return Image<Rgb>(w, h, std::move(out));
}

}  // namespace zorva::raw::demosaic::bilinear
