// Bad-pixel repair: finding pixels by a marker value or by a list of points and rectangles,
// and replacing each by the mean of its same-colour neighbours that are not bad themselves.
#include <algorithm>
#include <cstdint>
#include <unordered_set>

#include "opcode_buffer.h"
#include "zorva/base/parallel.h"
#include "zorva/raw/opcode_apply.h"

namespace zorva::raw::opcodes {

namespace detail {

// Treats every sample equal to the marker as bad. Only single-channel buffers are handled; others
// return unchanged.
void fix_bad_pixels_constant(const Buffer& b, const FixBadPixelsConstant& f) {
    if (b.channels != 1 || b.width == 0 || b.height == 0) return;
    // The marker is brought to the buffer's scale and compared exactly, so an earlier opcode that
    // altered the samples can keep it from matching.
    const float marker = static_cast<float>((f.constant / 65535.0) * static_cast<double>(b.scale));
    // Count per row in parallel, then collect in row order up to the cap.
    std::vector<std::uint32_t> hits(b.height);
    const std::span<const float> samples = b.samples;
    // Each row writes only its own slot in hits, so the parallel calls need no lock.
    base::par_for(b.height, [&](std::size_t y) {
        const auto row = samples.subspan(y * b.width, b.width);
        hits[y] = static_cast<std::uint32_t>(std::count(row.begin(), row.end(), marker));
    });
    std::vector<PixelPos> positions;
    for (std::size_t y = 0; y < b.height && positions.size() < MAX_BAD_PIXELS; ++y) {
        // Rows without a hit are not scanned again, and going in row order makes the capped
        // selection the same on each run.
        if (hits[y] == 0) continue;
        const auto row = samples.subspan(y * b.width, b.width);
        for (std::size_t x = 0; x < b.width && positions.size() < MAX_BAD_PIXELS; ++x) {
            if (row[x] == marker) positions.push_back({x, y});
        }
    }
    fix_pixels(b.samples, b.width, b.height, b.channels, b.cfa, positions);
}

// Points are taken before rectangles, and both share one cap, so a long point list can leave no
// room for rectangles.
void fix_bad_pixels_list(const Buffer& b, const FixBadPixelsList& f) {
    std::vector<PixelPos> positions;
    for (const BadPoint& p : f.points) {
        if (positions.size() >= MAX_BAD_PIXELS) break;
        if (p.column < b.width && p.row < b.height) positions.push_back({p.column, p.row});
    }
    for (const BadRect& r : f.rects) {
        // Rectangles are clipped to the image with bottom and right exclusive; one starting past
        // the clipped edge adds nothing.
        const std::size_t bottom = std::min<std::size_t>(r.bottom, b.height);
        const std::size_t right = std::min<std::size_t>(r.right, b.width);
        for (std::size_t y = r.top; y < bottom && positions.size() < MAX_BAD_PIXELS; ++y) {
            for (std::size_t x = r.left; x < right && positions.size() < MAX_BAD_PIXELS; ++x) positions.push_back({x, y});
        }
    }
    fix_pixels(b.samples, b.width, b.height, b.channels, b.cfa, positions);
}

}  // namespace detail

// Works in two passes: all bad positions are gathered first, then repaired. Only pixels outside
// that set are read and only those inside it are written, so neither order nor duplicates change
// the result.
void fix_pixels(std::span<float> samples, std::size_t width, std::size_t height, std::size_t channels, const Cfa* cfa,
                std::span<const PixelPos> positions) {
    std::size_t n = 0;
    if (__builtin_mul_overflow(width, height, &n) || __builtin_mul_overflow(n, channels, &n) || samples.size() < n) return;
    positions = positions.first(std::min(positions.size(), MAX_BAD_PIXELS));
    const auto inside = [&](const PixelPos& p) { return p.x < width && p.y < height; };

    // Stepping by the pattern size lands on the same colour: a 2x2 pattern looks 2 pixels away,
    // while no pattern means direct neighbours.
    const std::int64_t g = cfa ? static_cast<std::int64_t>(std::max(cfa->width, cfa->height)) : 1;
    std::unordered_set<std::uint64_t> bad;
    bad.reserve(positions.size());
    for (const PixelPos& p : positions) {
        if (inside(p)) bad.insert(std::uint64_t{p.y} * width + p.x);
    }

    const std::int64_t w = static_cast<std::int64_t>(width), h = static_cast<std::int64_t>(height);
    const std::int64_t steps[8][2] = {{-g, 0}, {g, 0}, {0, -g}, {0, g}, {-g, -g}, {g, g}, {-g, g}, {g, -g}};
    std::size_t good[8];
    for (const PixelPos& p : positions) {
        if (!inside(p)) continue;
        std::size_t count = 0;
        for (const auto& [sx, sy] : steps) {
            // Signed arithmetic lets a step off the left or top edge go negative and be rejected.
            // At (0, 0) only three of the eight neighbours remain.
            const std::int64_t nx = static_cast<std::int64_t>(p.x) + sx;
            const std::int64_t ny = static_cast<std::int64_t>(p.y) + sy;
            if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
            // The key is also the pixel index: (3, 2) at width 100 is 203, so its samples start at
            // 609 with 3 channels.
            const std::uint64_t key = static_cast<std::uint64_t>(ny) * width + static_cast<std::uint64_t>(nx);
            if (!bad.contains(key)) good[count++] = static_cast<std::size_t>(key);
        }
        // With no usable neighbour the pixel keeps its value, and the mean below never divides by
        // zero.
        if (count == 0) continue;
        const std::size_t at = (p.y * width + p.x) * channels;
        for (std::size_t c = 0; c < channels; ++c) {
            float sum = 0.0f;
            for (std::size_t i = 0; i < count; ++i) sum += samples[good[i] * channels + c];
            samples[at + c] = sum / static_cast<float>(count);
        }
    }
}

}  // namespace zorva::raw::opcodes
