// From the heads' outputs to faces: candidates per cell above the score, sorted best first,
// then greedy suppression of overlapping boxes.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include <fmt/format.h>

#include "zorva/faces/yunet/yunet.h"

namespace zorva::faces::yunet {
namespace decoding {

constexpr std::array<std::size_t, 3> STRIDES{8, 16, 32};

// The pointer refers into `outputs` and is valid only as long as that is. Null means no output has
// the name.
const net::Tensor* find(const net::Outputs& outputs, std::string_view name) {
    for (const auto& [n, t] : outputs)
        if (n == name) return &t;
    return nullptr;
}

// The total order of floats as integers (−0 before +0).
std::int32_t total_order(float v) {
    // Positive floats already order correctly as integers. Negative ones run backwards, so their
    // magnitude bits are flipped: −0 becomes −1, just below +0 at 0. NaN gets a fixed place too,
    // which keeps a sort's comparison consistent.
    const auto bits = std::bit_cast<std::int32_t>(v);
    return bits < 0 ? std::int32_t(0x80000000u ^ ~static_cast<std::uint32_t>(bits)) : bits;
}

Rect clamped(const Rect& r) {
    // std::clamp hands NaN back unchanged, so a NaN corner survives this and has to be caught by
    // the size test in decode().
    const auto c = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
    return {c(r.x0), c(r.y0), c(r.x1), c(r.y1)};
}

// Overlap area over joint area. The unit square against its right half gives 0.5 / (1 + 0.5 − 0.5)
// = 0.5; boxes that do not touch give 0, as negative extents are cut to 0.
float iou(const Rect& a, const Rect& b) {
    const float inter = std::max(0.0f, std::min(a.x1, b.x1) - std::max(a.x0, b.x0)) *
                        std::max(0.0f, std::min(a.y1, b.y1) - std::max(a.y0, b.y0));
    const float uni = (a.x1 - a.x0) * (a.y1 - a.y0) + (b.x1 - b.x0) * (b.y1 - b.y0) - inter;
    return uni > 0.0f ? inter / uni : 0.0f;
}

}  // namespace decoding

std::expected<std::vector<Face>, DetectError> decode(const net::Outputs& outputs, std::size_t side, float f,
                                                     std::size_t width, std::size_t height, DetectParams params) {
    // NaN and infinite settings fall back to defaults, since clamping would let NaN through and
    // every comparison with it would be false.
    params.score = std::isfinite(params.score) ? std::clamp(params.score, 0.0f, 1.0f) : 0.6f;
    params.nms_iou = std::isfinite(params.nms_iou) ? std::clamp(params.nms_iou, 0.0f, 1.0f) : 0.3f;
    params.max_faces = std::min(params.max_faces, MAX_FACES);
    const float fw = static_cast<float>(width), fh = static_cast<float>(height);

    std::vector<Face> candidates;
    for (const std::size_t s : decoding::STRIDES) {
        // A side of 640 gives 80, 40 and 20 cells per edge for the three strides.
        const std::size_t g = side / s;
        const std::size_t cells = g * g;
        const net::Tensor* heads[4];
        const std::size_t sizes[4] = {cells, cells, 4 * cells, 10 * cells};
        const char* names[4] = {"cls", "obj", "bbox", "kps"};
        bool sizes_ok = true;
        for (int h = 0; h < 4; ++h) {
            const std::string name = fmt::format("{}_{}", names[h], s);
            heads[h] = decoding::find(outputs, name);
            if (!heads[h]) return std::unexpected(DetectError::model(fmt::format("the model has no output `{}`", name)));
            // Sizes are only noted here, so a missing head is reported ahead of a wrong size. The
            // raw pointers taken below depend on both checks having passed.
            sizes_ok = sizes_ok && heads[h]->data().size() == sizes[h];
        }
        if (!sizes_ok) return std::unexpected(DetectError::model(fmt::format("the outputs for stride {} have the wrong size", s)));
        const float* cls = heads[0]->data().data();
        const float* obj = heads[1]->data().data();
        const float* box = heads[2]->data().data();
        const float* kps = heads[3]->data().data();
        const float sf = static_cast<float>(s);
        for (std::size_t k = 0; k < cells; ++k) {
            const float p = std::clamp(cls[k], 0.0f, 1.0f) * std::clamp(obj[k], 0.0f, 1.0f);
            // Written as a negation so that NaN, which fails every comparison, is dropped.
            if (!(p >= 0.0f)) continue;
            // The geometric mean of the two heads: 0.9 and 0.4 give sqrt(0.36) = 0.6.
            const float score = std::sqrt(p);
            if (score < params.score) continue;
            const float row = static_cast<float>(k / g), col = static_cast<float>(k % g);
            const float* d = box + 4 * k;
            // Offsets are in cells from the cell's corner: with stride 8, k = 81 on an 80-wide
            // grid is row 1, column 1, and an offset of 0.5 puts the centre at 12 canvas pixels.
            const float cx = (d[0] + col) * sf, cy = (d[1] + row) * sf;
            // The size is predicted as a logarithm in strides; limiting the exponent to ±10 keeps
            // the result finite.
            const float w = std::exp(std::clamp(d[2], -10.0f, 10.0f)) * sf;
            const float h = std::exp(std::clamp(d[3], -10.0f, 10.0f)) * sf;
            Face face;
            // Dividing by f goes back from canvas to picture pixels, and by the picture's size to
            // fractions: 12 at f = 0.5 is pixel 24, or 0.01875 of a width of 1280. No offset is
            // needed because the picture sits in the top-left corner.
            face.rect = {(cx - w / 2.0f) / f / fw, (cy - h / 2.0f) / f / fh, (cx + w / 2.0f) / f / fw,
                         (cy + h / 2.0f) / f / fh};
            face.score = score;
            for (std::size_t j = 0; j < 5; ++j)
                face.landmarks[j] = {(kps[10 * k + 2 * j] + col) * sf / f / fw, (kps[10 * k + 2 * j + 1] + row) * sf / f / fh};
            candidates.push_back(face);
        }
    }
    // Being stable, it leaves equal scores in stride and cell order, so the result is repeatable.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Face& a, const Face& b) {
        return decoding::total_order(a.score) > decoding::total_order(b.score);
    });
    // Cut only after sorting, so the weakest go. It also bounds the pairwise comparisons below.
    if (candidates.size() > MAX_CANDIDATES) candidates.resize(MAX_CANDIDATES);

    std::vector<Face> kept;
    for (Face& c : candidates) {
        if (kept.size() >= params.max_faces) break;
        // Clamped before the overlap test, so boxes are compared by the part inside the picture.
        // Landmarks are left as they are and may lie outside 0 to 1.
        c.rect = decoding::clamped(c.rect);
        // Drops boxes left with almost no area by clamping, and NaN ones as well.
        if (!(c.rect.x1 - c.rect.x0 > 0.0001f && c.rect.y1 - c.rect.y0 > 0.0001f)) continue;
        // Compared only with boxes already kept, which score at least as high; a suppressed box
        // suppresses nothing itself.
        const bool suppressed = std::any_of(kept.begin(), kept.end(),
                                            [&](const Face& k) { return decoding::iou(c.rect, k.rect) > params.nms_iou; });
        if (!suppressed) kept.push_back(c);
    }
    return kept;
}

}  // namespace zorva::faces::yunet
