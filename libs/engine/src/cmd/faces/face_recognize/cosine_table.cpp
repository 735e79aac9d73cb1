// Every pair's cosine at once, in blocks of 4 faces by 16 on the shared pool: the lanes of a
// vector hold different pairs, and each lane sums its pair's products in index order, so the
// table is what comparing pair by pair gives, bit for bit, in a small part of the time. Each
// pair is worked out once, in the chunk of the earlier face.

#include "cosine_table.h"

#include <algorithm>
#include <cstring>

#include "zorva/base/parallel.h"
#include "zorva/base/simd.h"

namespace zorva::engine::cmd::face_recognize {

namespace {

using V8 = float __attribute__((vector_size(32)));
constexpr std::size_t LANES = 8;
constexpr std::size_t COLS = 2 * LANES;  // faces a block compares with
constexpr std::size_t ROWS = 4;          // faces a block compares
// Faces of one task: they share each slab of the other faces' values while it is in cache.
constexpr std::size_t CHUNK = 32;

}  // namespace

std::size_t columns(std::size_t faces) { return (faces + COLS - 1) / COLS * COLS; }

std::vector<float> cosine_table(std::span<const std::span<const float>> faces) {
    const std::size_t n = faces.size();
    if (n == 0) return {};
    const std::size_t dim = faces[0].size();
    const std::size_t width = columns(n);
    // Dimension by dimension, every face's value side by side.
    std::vector<float> across(dim * width, 0.0f);
    (void)base::par_chunks(n, CHUNK, [&](std::size_t begin, std::size_t end) {
        for (std::size_t j = begin; j < end; ++j)
            for (std::size_t i = 0; i < dim; ++i) across[i * width + j] = faces[j][i];
    });

    std::vector<float> table(n * width);
    (void)base::par_chunks(n, CHUNK, [&](std::size_t begin, std::size_t end) {
        base::widest([&] {
            const V8 from = {-0.0f, -0.0f, -0.0f, -0.0f, -0.0f, -0.0f, -0.0f, -0.0f};
            // A pair's products are the same either way round: the blocks left of the chunk
            // are copied from the rows that worked them out.
            for (std::size_t j0 = begin / COLS * COLS; j0 < width; j0 += COLS)
                for (std::size_t r0 = begin; r0 < end; r0 += ROWS) {
                    const std::size_t rows = std::min(ROWS, end - r0);
                    const float* a[ROWS];
                    for (std::size_t r = 0; r < ROWS; ++r) a[r] = faces[r0 + std::min(r, rows - 1)].data();
                    V8 sum[ROWS][2];
                    for (auto& row : sum) row[0] = row[1] = from;
                    for (std::size_t i = 0; i < dim; ++i) {
                        const float* b = across.data() + i * width + j0;
                        V8 low, high;
                        std::memcpy(&low, b, sizeof low);
                        std::memcpy(&high, b + LANES, sizeof high);
                        for (std::size_t r = 0; r < ROWS; ++r) {
                            const float x = a[r][i];
                            sum[r][0] += x * low;
                            sum[r][1] += x * high;
                        }
                    }
                    for (std::size_t r = 0; r < rows; ++r) {
                        float* out = table.data() + (r0 + r) * width + j0;
                        std::memcpy(out, &sum[r][0], sizeof(V8));
                        std::memcpy(out + LANES, &sum[r][1], sizeof(V8));
                    }
                }
        });
    });
    (void)base::par_chunks(n, CHUNK, [&](std::size_t begin, std::size_t end) {
        // Row by row of the faces left of the chunk, so that the reads run along a row and the
        // writes stay within the chunk's rows while they are in cache.
        for (std::size_t j = 0; j < begin / COLS * COLS; ++j)
            for (std::size_t r = begin; r < end; ++r) table[r * width + j] = table[j * width + r];
    });
    return table;
}

}  // namespace zorva::engine::cmd::face_recognize
