/*
 * Paints clipped triangle meshes into an RGBA image on the CPU, blending premultiplied colours
 * over a background. paint() brings each primitive to pixel coordinates, cuts the image into bands
 * of rows and hands the bands to workers; each band goes through the meshes in order, and
 * paint_triangle tests pixel centres, samples the texture and blends. Textures come through a
 * TextureSource: TextureStore keeps them from one delta to the next, and Layered puts its own
 * entries in front of another source. The prepared meshes point into the primitives and the
 * textures, so both must stay unchanged while paint() runs.
 */
#include "zorva/ui/paint/softpaint.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "zorva/base/crew.h"
#include "zorva/base/processors.h"
#include "zorva/base/simd.h"

namespace zorva::ui::softpaint {
namespace {

// Bands share no pixels, so workers write to the one image without locking.
constexpr std::size_t BAND_ROWS = 32;
// Caps the crew even when the caller asks for more threads.
constexpr unsigned MAX_THREADS = 16;

// A premultiplied colour in floats; sums may leave 0 ... 1 and are clamped on the way back to
// bytes.
struct Rgba {
    float r, g, b, a;
};
// Leaves a vertex colour unchanged when multiplied in, so it stands for "no texture".
constexpr Rgba WHITE{1, 1, 1, 1};

// Byte to unit value, the same division as computed per pixel, taken from a table.
constexpr std::array<float, 256> UNIT = [] {
    std::array<float, 256> t{};
    for (int i = 0; i < 256; ++i) t[static_cast<std::size_t>(i)] = static_cast<float>(i) / 255.0f;
    return t;
}();

Rgba to_rgba(Color32 c) { return {UNIT[c.r], UNIT[c.g], UNIT[c.b], UNIT[c.a]}; }
Rgba operator*(Rgba x, Rgba y) { return {x.r * y.r, x.g * y.g, x.b * y.b, x.a * y.a}; }
Rgba operator*(float s, Rgba x) { return {s * x.r, s * x.g, s * x.b, s * x.a}; }
Rgba operator+(Rgba x, Rgba y) { return {x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a}; }
Rgba operator-(Rgba x, Rgba y) { return {x.r - y.r, x.g - y.g, x.b - y.b, x.a - y.a}; }

// A vertex in pixels. The position is in doubles because coverage hangs on the exact sign of the
// edge functions.
struct PVert {
    Rgba color;
    double x, y;
    float u, v;
};

// A mesh ready to paint. Its clip box includes left and top and excludes right and bottom; the
// indices and the texture are borrowed, and a null texture means plain vertex colours.
struct Prepared {
    std::vector<PVert> verts;
    const std::vector<std::uint32_t>* indices;
    std::size_t left, top, right, bottom;
    const CpuTexture* texture;
};

// Rounds half away from zero, then keeps within 0 ... limit.
std::size_t clip_edge(float points, float ppp, std::size_t limit) {
    const double px = std::round(static_cast<double>(points) * ppp);
    // Written as a negation so that a NaN gives 0 as well.
    if (!(px > 0)) return 0;
    // Compared as doubles before the cast, since casting a value too large for the integer type is
    // undefined.
    return px >= static_cast<double>(limit) ? limit : static_cast<std::size_t>(px);
}

// Gives nothing for a primitive that cannot mark a pixel: one without a mesh or indices, or one
// whose clip box is empty once rounded and cut to the image.
std::optional<Prepared> prepare(const ClippedPrimitive& prim, const TextureSource& textures, std::size_t width,
                                std::size_t height, float ppp) {
    if (!prim.mesh || prim.mesh->indices.empty()) return std::nullopt;
    Prepared p;
    p.left = clip_edge(prim.min_x, ppp, width);
    p.top = clip_edge(prim.min_y, ppp, height);
    p.right = clip_edge(prim.max_x, ppp, width);
    p.bottom = clip_edge(prim.max_y, ppp, height);
    if (!(p.left < p.right && p.top < p.bottom)) return std::nullopt;
    p.verts.reserve(prim.mesh->vertices.size());
    // All vertices are converted, used or not, so the mesh's indices stay valid. The product of
    // two floats is exact in a double, so scaling adds no rounding.
    for (const auto& v : prim.mesh->vertices)
        p.verts.push_back({to_rgba(v.color), static_cast<double>(v.x) * ppp, static_cast<double>(v.y) * ppp, v.u, v.v});
    p.indices = &prim.mesh->indices;
    p.texture = textures.texture(prim.mesh->texture);
    return p;
}

// Reads a texel, repeating the border outside the picture. The picture must not be empty: the
// upper bound would be -1, below the lower one.
Rgba fetch(const ImageRgba& img, std::int64_t x, std::int64_t y) {
    x = std::clamp<std::int64_t>(x, 0, static_cast<std::int64_t>(img.width) - 1);
    y = std::clamp<std::int64_t>(y, 0, static_cast<std::int64_t>(img.height) - 1);
    return to_rgba(img.pixels[static_cast<std::size_t>(y) * img.width + static_cast<std::size_t>(x)]);
}

// `filter` none: no sampling.
[[gnu::always_inline]] inline Rgba sample(const CpuTexture* tex, std::optional<Filter> filter, float u, float v) {
    if (!tex || !filter) return WHITE;
    const ImageRgba& img = *tex->image;
    if (img.width == 0 || img.height == 0) return {0, 0, 0, 0};
    const float w = static_cast<float>(img.width), h = static_cast<float>(img.height);
    if (*filter == Filter::nearest)
        return fetch(img, static_cast<std::int64_t>(std::floor(u * w)), static_cast<std::int64_t>(std::floor(v * h)));
    // Texel centres lie at halves, hence the shift: at width 4, u = 0.5 gives a = 1.5, an equal
    // mix of texels 1 and 2. At u = 0, a = -0.5 and both neighbours clamp to texel 0.
    const float a = u * w - 0.5f, b = v * h - 0.5f;
    const float x0 = std::floor(a), y0 = std::floor(b);
    const float fx = a - x0, fy = b - y0;
    const auto ix = static_cast<std::int64_t>(x0), iy = static_cast<std::int64_t>(y0);
    const Rgba t00 = fetch(img, ix, iy), t10 = fetch(img, ix + 1, iy);
    const Rgba t01 = fetch(img, ix, iy + 1), t11 = fetch(img, ix + 1, iy + 1);
    const Rgba top = t00 + fx * (t10 - t00);
    const Rgba bottom = t01 + fx * (t11 - t01);
    return top + fy * (bottom - top);
}

// The same arithmetic on the four channels at once: every lane sees the IEEE operations of
// the scalar code above in the same order (no contraction), so the bytes are the same.
using F4 = float __attribute__((vector_size(16)));
using I4 = std::int32_t __attribute__((vector_size(16)));

[[gnu::always_inline]] inline F4 lanes(Rgba c) { return F4{c.r, c.g, c.b, c.a}; }

// Byte to unit value, from the table: dividing in the lanes would queue four more divisions a
// texel behind the weights' on the processor's one divider.
[[gnu::always_inline]] inline F4 unit_lanes(Color32 c) { return F4{UNIT[c.r], UNIT[c.g], UNIT[c.b], UNIT[c.a]}; }

// sample() with a linear filter; inside the picture its four texels are read unclamped.
[[gnu::always_inline]] inline F4 linear_lanes(const ImageRgba& img, float u, float v) {
    const float w = static_cast<float>(img.width), h = static_cast<float>(img.height);
    const float a = u * w - 0.5f, b = v * h - 0.5f;
    const float x0 = std::floor(a), y0 = std::floor(b);
    const float fx = a - x0, fy = b - y0;
    const auto ix = static_cast<std::int64_t>(x0), iy = static_cast<std::int64_t>(y0);
    F4 t00, t10, t01, t11;
    // The right and lower neighbours must be inside too, so a picture one texel wide or high takes
    // the clamped path throughout.
    if (ix >= 0 && iy >= 0 && ix + 1 < static_cast<std::int64_t>(img.width) &&
        iy + 1 < static_cast<std::int64_t>(img.height)) {
        const Color32* p = img.pixels.data() + static_cast<std::size_t>(iy) * img.width + static_cast<std::size_t>(ix);
        t00 = unit_lanes(p[0]);
        t10 = unit_lanes(p[1]);
        t01 = unit_lanes(p[img.width]);
        t11 = unit_lanes(p[img.width + 1]);
    } else {
        t00 = lanes(fetch(img, ix, iy));
        t10 = lanes(fetch(img, ix + 1, iy));
        t01 = lanes(fetch(img, ix, iy + 1));
        t11 = lanes(fetch(img, ix + 1, iy + 1));
    }
    const F4 top = t00 + fx * (t10 - t00);
    const F4 bottom = t01 + fx * (t11 - t01);
    return top + fy * (bottom - top);
}

// to_byte() of each lane, a NaN included (255).
[[gnu::always_inline]] inline Color32 to_bytes(F4 c) {
    const F4 zero{}, one = zero + 1.0f;
    // Comparisons with a NaN are false, so it passes through here and is caught by the v != v test
    // below.
    const F4 kept = c < zero ? zero : (one < c ? one : c);
    const F4 v = kept * 255.0f + 0.5f;
    // A NaN lane has no meaningful integer value; the selection below replaces it with 255.
    const I4 whole = __builtin_convertvector(v, I4);
    const I4 most{255, 255, 255, 255};
    const I4 bytes = v != v ? most : (whole < most ? whole : most);
    return {static_cast<std::uint8_t>(bytes[0]), static_cast<std::uint8_t>(bytes[1]), static_cast<std::uint8_t>(bytes[2]),
            static_cast<std::uint8_t>(bytes[3])};
}

// Rounds to nearest: 0.5 gives 127.5 + 0.5 = 128, and 1 gives 255.5, cut to 255.
[[gnu::always_inline]] inline std::uint8_t to_byte(float c) {
    const float v = std::clamp(c, 0.0f, 1.0f) * 255.0f + 0.5f;
    // The order of min's arguments matters: with 255 first, a NaN yields 255 and does not reach
    // the cast.
    return static_cast<std::uint8_t>(std::min(255.0f, std::trunc(v)));
}

// Whether an edge owns the pixel centres lying exactly on it.
bool owns(double gx, double gy) { return gx > 0 || (gx == 0 && gy > 0); }

// Two triangles on either side of a shared edge see it with opposite gradients, so owns() holds
// for just one of them. A pixel centre on the edge is then blended once, which keeps translucent
// shapes free of seams.
bool covered(double e, bool own) { return e > 0 || (e == 0 && own); }

// Paints the part of a triangle within the clip box and rows row0 up to, not including, row1.
// `band` points at the first pixel of row band_first_row, so row numbers are reduced by that
// before indexing. The corners are taken by value because they may be swapped.
ZORVA_AVX2_CLONES void paint_triangle(const Prepared& m, PVert A, PVert B, PVert C, std::size_t row0, std::size_t row1,
                    std::size_t width, Color32* band, std::size_t band_first_row) {
    // Twice the signed area, and also the sum of the three edge functions at any point, which is
    // why dividing by it gives weights that add up to 1.
    double det = (B.x - A.x) * (C.y - A.y) - (B.y - A.y) * (C.x - A.x);
    // Drops triangles without area, whose weights would divide by zero, and those with infinite or
    // NaN corners.
    if (det == 0 || !std::isfinite(det)) return;
    // Either winding is painted: swapping two corners makes the inside positive for all three
    // edges.
    if (det < 0) {
        std::swap(B, C);
        det = -det;
    }
    const double min_x = std::min({A.x, B.x, C.x}), max_x = std::max({A.x, B.x, C.x});
    const double min_y = std::min({A.y, B.y, C.y}), max_y = std::max({A.y, B.y, C.y});
    // First pixel whose centre is at or past v: 2.5 gives 2 (centre 2.5), 2.6 gives 3.
    const auto lo = [](double v, std::size_t bound) {
        const double c = std::ceil(v - 0.5);
        const double m = std::max(c, static_cast<double>(bound));
        return m <= 0 ? std::size_t{0} : static_cast<std::size_t>(m);
    };
    // One past the last pixel whose centre is at or before v: 4.5 gives 5, 4.4 gives 4.
    const auto hi = [](double v, std::size_t bound) {
        const double f = std::floor(v - 0.5) + 1;
        const double m = std::min(f, static_cast<double>(bound));
        return m <= 0 ? std::size_t{0} : static_cast<std::size_t>(m);
    };
    const std::size_t x0 = lo(min_x, m.left), x1 = hi(max_x, m.right);
    const std::size_t y0 = lo(min_y, row0), y1 = hi(max_y, row1);
    if (x0 >= x1 || y0 >= y1) return;

    // Edge functions and their gradients.
    const double aGx = B.y - C.y, aGy = C.x - B.x;
    const double bGx = C.y - A.y, bGy = A.x - C.x;
    const double cGx = A.y - B.y, cGy = B.x - A.x;
    const bool ownA = owns(aGx, aGy), ownB = owns(bGx, bGy), ownC = owns(cGx, cGy);

    const bool uniform_color = A.color.r == B.color.r && A.color.r == C.color.r && A.color.g == B.color.g &&
                               A.color.g == C.color.g && A.color.b == B.color.b && A.color.b == C.color.b &&
                               A.color.a == B.color.a && A.color.a == C.color.a;
    // Solid fills usually point all three corners at one white texel, so a single sample can serve
    // the whole triangle.
    const bool uniform_uv = A.u == B.u && A.u == C.u && A.v == B.v && A.v == C.v;
    std::optional<Filter> filter;
    if (m.texture) {
        const auto& opts = m.texture->options;
        if (opts.magnification == opts.minification) {
            filter = opts.magnification;
        } else {
            const float du1 = B.u - A.u, dv2 = C.v - A.v, du2 = C.u - A.u, dv1 = B.v - A.v;
            // Twice the triangle's area in texels, to match det, which is twice its area in
            // pixels. Half of a 32 by 32 texel square drawn over 16 by 16 pixels gives 1024
            // against 256, so the minification filter is chosen.
            const double texel_area = std::abs(static_cast<double>(du1 * dv2 - du2 * dv1)) *
                                      static_cast<double>(m.texture->image->width) *
                                      static_cast<double>(m.texture->image->height);
            filter = texel_area > det ? opts.minification : opts.magnification;
        }
    }
    std::optional<Rgba> fixed_texel;
    if (uniform_uv) {
        fixed_texel = sample(m.texture, filter, A.u, A.v);
        if (uniform_color) {
            const Rgba s = A.color * *fixed_texel;
            // All four channels must be zero to skip: with premultiplied colours, zero alpha and a
            // non-zero red still adds light to the ground.
            if (s.r == 0 && s.g == 0 && s.b == 0 && s.a == 0) return;
        }
    }

    // A fill of one colour over many pixels: its blend with each byte value of the ground,
    // computed once per channel, gives the same bytes as blending pixel by pixel.
    std::array<std::array<std::uint8_t, 256>, 4> blend{};
    const bool constant = uniform_color && fixed_texel;
    // The table costs 1024 blends, so it is built only when the bounding box, cut to this band,
    // has more than 4096 pixels; a box of 64 by 64 is still painted pixel by pixel.
    const bool by_table = constant && (x1 - x0) * (y1 - y0) > 4096;
    if (by_table) {
        const Rgba src = A.color * *fixed_texel;
        // Clamped just as in the pixel loop; otherwise the table's bytes could differ from it.
        const float keep = 1 - std::clamp(src.a, 0.0f, 1.0f);
        for (std::size_t d = 0; d < 256; ++d) {
            blend[0][d] = to_byte(src.r + keep * UNIT[d]);
            blend[1][d] = to_byte(src.g + keep * UNIT[d]);
            blend[2][d] = to_byte(src.b + keep * UNIT[d]);
            blend[3][d] = to_byte(src.a + keep * UNIT[d]);
        }
    }

    // A picture or glyphs sampled linearly: the loop below in four lanes, the ground read only
    // where the source lets it through (an opaque source leaves src + 0 · ground = src).
    if (!fixed_texel && filter == Filter::linear && m.texture->image->width > 0 && m.texture->image->height > 0) {
        // A filter is set only along with a texture, so the texture pointer is not null here.
        const ImageRgba& img = *m.texture->image;
        const F4 a_color = lanes(A.color), b_color = lanes(B.color), c_color = lanes(C.color);
        for (std::size_t py = y0; py < y1; ++py) {
            const double cy = static_cast<double>(py) + 0.5;
            const double cx = static_cast<double>(x0) + 0.5;
            // Computed afresh for each row from the row's own number, so a row gets the same
            // values whichever band holds it, and rounding from the additions along x does not
            // build up from row to row. eA is zero on the edge opposite A and equals det at A.
            double eA = (C.x - B.x) * (cy - B.y) - (C.y - B.y) * (cx - B.x);
            double eB = (A.x - C.x) * (cy - C.y) - (A.y - C.y) * (cx - C.x);
            double eC = (B.x - A.x) * (cy - A.y) - (B.y - A.y) * (cx - A.x);
            Color32* row = band + (py - band_first_row) * width;
            for (std::size_t px = x0; px < x1; ++px, eA += aGx, eB += bGx, eC += cGx) {
                if (!(covered(eA, ownA) && covered(eB, ownB) && covered(eC, ownC))) continue;
                // The division is done only for covered pixels; the edge functions themselves stay
                // undivided so that the coverage test sees their sign directly.
                const float wA = static_cast<float>(eA / det), wB = static_cast<float>(eB / det),
                            wC = static_cast<float>(eC / det);
                const F4 color = uniform_color ? a_color : wA * a_color + wB * b_color + wC * c_color;
                const F4 src = color * linear_lanes(img, wA * A.u + wB * B.u + wC * C.u, wA * A.v + wB * B.v + wC * C.v);
                const float a = std::clamp(src[3], 0.0f, 1.0f);
                // The sum is left unclamped, since to_bytes limits each lane.
                row[px] = to_bytes(a == 1 ? src : src + (1 - a) * unit_lanes(row[px]));
            }
        }
        // The loop below would otherwise blend the same triangle a second time.
        return;
    }

    // Takes the remaining cases: a single fixed texel, a nearest filter, no texture, or an empty
    // picture, which samples as transparent.
    for (std::size_t py = y0; py < y1; ++py) {
        const double cy = static_cast<double>(py) + 0.5;
        const double cx = static_cast<double>(x0) + 0.5;
        double eA = (C.x - B.x) * (cy - B.y) - (C.y - B.y) * (cx - B.x);
        double eB = (A.x - C.x) * (cy - C.y) - (A.y - C.y) * (cx - C.x);
        double eC = (B.x - A.x) * (cy - A.y) - (B.y - A.y) * (cx - A.x);
        Color32* row = band + (py - band_first_row) * width;
        for (std::size_t px = x0; px < x1; ++px, eA += aGx, eB += bGx, eC += cGx) {
            if (!(covered(eA, ownA) && covered(eB, ownB) && covered(eC, ownC))) continue;
            if (by_table) {
                Color32& d = row[px];
                // Each channel of the ground picks its own entry, the source's share being already
                // in the table.
                d = {blend[0][d.r], blend[1][d.g], blend[2][d.b], blend[3][d.a]};
                continue;
            }
            Rgba src;
            if (constant) {
                // A constant source needs no weights, so the three divisions are skipped for small
                // fills.
                src = A.color * *fixed_texel;
            } else {
                const float wA = static_cast<float>(eA / det), wB = static_cast<float>(eB / det),
                            wC = static_cast<float>(eC / det);
                const Rgba color = uniform_color ? A.color : wA * A.color + wB * B.color + wC * C.color;
                const Rgba texel = fixed_texel ? *fixed_texel
                                               : sample(m.texture, filter, wA * A.u + wB * B.u + wC * C.u,
                                                        wA * A.v + wB * B.v + wC * C.v);
                // Both factors are premultiplied, so their product is too, and the blend below
                // needs no further multiplication by alpha.
                src = color * texel;
            }
            const Rgba dst = to_rgba(row[px]);
            const float a = std::clamp(src.a, 0.0f, 1.0f);
            // Source over ground: {0.5, 0, 0, 0.5} on opaque white gives {1, 0.5, 0.5, 1}, stored
            // as 255, 128, 128, 255.
            const Rgba out = src + (1 - a) * dst;
            row[px] = {to_byte(out.r), to_byte(out.g), to_byte(out.b), to_byte(out.a)};
        }
    }
}

// Paints the rows of one band from all meshes, in the order given, as later meshes must blend over
// earlier ones.
void paint_band(const std::vector<Prepared>& meshes, std::size_t first_row, std::size_t rows, std::size_t width,
                Color32* band) {
    const std::size_t r0 = first_row, r1 = first_row + rows;
    for (const auto& m : meshes) {
        // Cuts the band to the mesh's clip box; the sides are cut in paint_triangle.
        const std::size_t row0 = std::max(r0, m.top), row1 = std::min(r1, m.bottom);
        if (row0 >= row1 || m.indices->size() < 3) continue;
        const auto& idx = *m.indices;
        // One or two indices left over at the end form no triangle and are ignored.
        for (std::size_t t = 0; t + 2 < idx.size(); t += 3) {
            // An index beyond the vertices drops its own triangle only; the rest of the mesh is
            // still painted.
            if (idx[t] >= m.verts.size() || idx[t + 1] >= m.verts.size() || idx[t + 2] >= m.verts.size()) continue;
            paint_triangle(m, m.verts[idx[t]], m.verts[idx[t + 1]], m.verts[idx[t + 2]], row0, row1, width, band,
                           first_row);
        }
    }
}

}  // namespace

// Brings the store up to date with a delta. Textures it frees stay readable until the next call,
// so the primitives that came with the delta can still be painted with them.
void TextureStore::apply(TexturesDelta delta) {
    // Carried out before the new images are set, so an id freed last time and set again now keeps
    // its new image.
    for (const auto& id : pending_free_) map_.erase(id);
    pending_free_.clear();
    for (auto& [id, update] : delta.set) {
        if (!update.image) continue;
        if (!update.pos) {
            // Without a position the image is the whole texture: it creates the entry or replaces
            // it, sharing the delta's pixels without copying them.
            map_[id] = CpuTexture{std::move(update.image), update.options};
            continue;
        }
        const auto it = map_.find(id);
        // A patch for an id that is not in the store has nothing to change and is dropped.
        if (it == map_.end()) continue;
        auto& tex = it->second;
        // Another holder of this image must not see it change, so a shared one is copied before it
        // is patched.
        if (tex.image.use_count() > 1) tex.image = std::make_shared<ImageRgba>(*tex.image);
        ImageRgba& dst = *tex.image;
        const ImageRgba& src = *update.image;
        const auto [x, y] = *update.pos;
        // The patch is cut to the texture: 20 columns placed at x = 90 in a width of 100 copy 10.
        // The test comes first because the unsigned subtractions below would wrap for a position
        // outside.
        if (x < dst.width && y < dst.height) {
            const std::size_t rows = std::min(src.height, dst.height - y);
            const std::size_t cols = std::min(src.width, dst.width - x);
            for (std::size_t r = 0; r < rows; ++r)
                std::copy_n(src.pixels.begin() + static_cast<std::ptrdiff_t>(r * src.width), cols,
                            dst.pixels.begin() + static_cast<std::ptrdiff_t>((y + r) * dst.width + x));
        }
        tex.options = update.options;
    }
    // Kept for the next call and not erased now, even when the same delta also sets the id.
    pending_free_.insert(pending_free_.end(), delta.free.begin(), delta.free.end());
}

// The pointer leads into the store's own map, so it must not be held across an apply() that may
// erase the entry.
const CpuTexture* TextureStore::texture(const TextureId& id) const {
    const auto it = map_.find(id);
    return it == map_.end() ? nullptr : &it->second;
}

// An entry in the upper map hides one with the same id below.
const CpuTexture* Layered::texture(const TextureId& id) const {
    if (const auto it = upper_.find(id); it != upper_.end()) return &it->second;
    return lower_.texture(id);
}

// Returns an image of no size when the density or the dimensions are out of range. `threads` of 0
// means as many as there are usable processors.
ImageRgba paint(std::span<const ClippedPrimitive> primitives, const TextureSource& textures, std::size_t width,
                std::size_t height, Color32 background, float pixels_per_point, unsigned threads) {
    // The negated test also turns away a NaN density, and each side is checked before the two are
    // multiplied.
    if (!(std::isfinite(pixels_per_point) && pixels_per_point > 0) || width < 1 || width > MAX_SIDE || height < 1 ||
        height > MAX_SIDE || width * height > MAX_PIXELS)
        return {};
    std::vector<Prepared> meshes;
    // Primitives that cannot be seen fall out here; the others keep their drawing order.
    for (const auto& prim : primitives)
        if (auto p = prepare(prim, textures, width, height, pixels_per_point)) meshes.push_back(std::move(*p));

    ImageRgba image{width, height, std::vector<Color32>(width * height, background)};
    // Rounded up, so a height of 100 gives 4 bands, the last with 4 rows.
    const std::size_t bands = (height + BAND_ROWS - 1) / BAND_ROWS;
    const auto band_at = [&](std::size_t i) {
        const std::size_t first = i * BAND_ROWS;
        paint_band(meshes, first, std::min(BAND_ROWS, height - first), width, image.pixels.data() + first * width);
    };
    const unsigned available = threads ? threads : base::usable_processors();
    // More workers than bands would have nothing to do; an image of up to 32 rows is one band and
    // is painted on the calling thread.
    const std::size_t n = std::min<std::size_t>(available, bands);
    if (n < 2) {
        for (std::size_t i = 0; i < bands; ++i) band_at(i);
        return image;
    }
    // Every band paints all meshes in drawing order, so the image does not depend on which
    // worker paints which band.
    (void)base::crew_for(bands, base::Crew{std::min<std::size_t>(n, MAX_THREADS)}, band_at);
    return image;
}

}  // namespace zorva::ui::softpaint
