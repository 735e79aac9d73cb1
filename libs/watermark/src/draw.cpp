/*
 * Stamps a text or logo mark onto 8-bit and deep pictures. A public drawing function builds a
 * Frame and a pixel rule, then draw picks the logo or the text path. That path works out size,
 * turn and position in frame pixels and hands the rule a colour and a strength that already
 * includes the opacity. The rule alone knows the sample type and where the frame lies in the
 * picture, so the geometry is shared. A logo that can't be read or a text without a layout leaves
 * the picture as it was.
 */
#include "zorva/watermark/draw.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "zorva/base/log.h"
#include "zorva/base/unicode.h"
#include "zorva/color/matrix.h"
#include "zorva/color/transfer.h"
#include "zorva/fonts/carried.h"
#include "zorva/json/function_ref.h"
#include "zorva/pipeline/output.h"
#include "zorva/raster/resample.h"
#include "zorva/text/text.h"

namespace zorva::watermark {

using pipeline::output::DeepImage;

namespace {

constexpr std::string_view TARGET = "zorva_engine::export";

// Least text size in pixels at scale 1; blend_watermark multiplies it by its scale.
constexpr float MIN_TEXT = 6.0f;

// Halves away from zero.
float round_away(float v) { return std::round(v); }

// Writes colour `c` (8-bit per channel) into frame pixel (x, y) with strength t in 0..1.
using PixelRule = json::FunctionRef<void(std::uint64_t x, std::uint64_t y, const std::array<std::uint8_t, 3>& c,
                                         float t)>;

// The area the mark is laid out in, which draw_watermark_in makes a rectangle of the picture and
// not the whole. The two minimums are floors in pixels for the text size and the shadow's shift.
struct Frame {
    float w = 0, h = 0;
    float min_text = MIN_TEXT;
    float min_shadow = 1.0f;
};

// Clockwise quarter turns, 0 to 3; 1 and 3 swap the box's width and height.
int turn_of(std::uint16_t rotation) {
    switch (rotation) {
        case 90: return 1;
        case 180: return 2;
        case 270: return 3;
        default: return 0;
    }
}

// Top left corner of the turned box in frame pixels; it may be fractional, or negative when the
// box is larger than the frame.
struct Placed {
    float x, y;
};

// Expects the box as it looks after turning. The anchor's number gives the cell, so the order of
// the enum matters: BottomRight is 8, column 2 and row 2. In a 4000 x 3000 frame with insets of
// 0.025 that puts x at 4000 - 75 - bw. An axis whose cell is the middle one ignores its inset.
Placed place(const Watermark& m, const Frame& f, float bw, float bh) {
    const float s = std::min(f.w, f.h);
    const float ix = std::clamp(m.inset_x, 0.0f, 0.4f) * s;
    const float iy = std::clamp(m.inset_y, 0.0f, 0.4f) * s;
    const int column = static_cast<int>(m.anchor) % 3;
    const int row = static_cast<int>(m.anchor) / 3;
    const float x = column == 0 ? ix : column == 1 ? (f.w - bw) * 0.5f : f.w - ix - bw;
    const float y = row == 0 ? iy : row == 1 ? (f.h - bh) * 0.5f : f.h - iy - bh;
    return {x, y};
}

// Red sits in the lowest byte: 0x123456 gives {0x56, 0x34, 0x12}. pack is the exact reverse.
std::array<std::uint8_t, 3> unpack(std::uint32_t rgb) {
    return {static_cast<std::uint8_t>(rgb & 0xFF), static_cast<std::uint8_t>((rgb >> 8) & 0xFF),
            static_cast<std::uint8_t>((rgb >> 16) & 0xFF)};
}
std::uint32_t pack(const std::array<std::uint8_t, 3>& c) {
    return std::uint32_t{c[0]} | (std::uint32_t{c[1]} << 8) | (std::uint32_t{c[2]} << 16);
}

void draw_text(const Watermark& m, std::string_view words, const Frame& f, PixelRule write) {
    const int turn = turn_of(m.rotation);
    const float a = std::clamp(m.opacity, 0.0f, 1.0f);
    const float s = std::min(f.w, f.h);
    // The floor comes after the clamp, so it wins in small frames. A short edge of 3000 at 0.035
    // gives 105 pixels.
    const float px = std::max(std::clamp(m.size, 0.005f, 0.5f) * s, f.min_text);
    const auto layout = text::TextLayout::make(words, m.vertical, fonts::QUARN_FONTS, px);
    if (!layout) return;
    const float lw = layout->width, lh = layout->height;
    const bool swap = turn == 1 || turn == 3;
    // A quarter turn lays the box on its side, so the anchor and insets must see the swapped
    // sides.
    const Placed at = place(m, f, swap ? lh : lw, swap ? lw : lh);

    struct Pass {
        float d;
        std::array<std::uint8_t, 3> colour;
        float strength;
    };
    // Drawn in order: the shadow must come first or it would darken the text.
    std::vector<Pass> passes;
    // At 105 pixels of text the shadow is shifted by 5.25; small text falls back to min_shadow.
    if (m.shadow) passes.push_back({std::max(0.05f * px, f.min_shadow), {0, 0, 0}, 0.45f});
    passes.push_back({0.0f, m.color, 1.0f});

    for (const Pass& pass : passes) {
        auto cover = [&](double fx, double fy, float coverage) {
            // Tested before the casts below, since a negative value has no defined unsigned
            // result. It also keeps the 8-bit rule, which doesn't check its index, inside the
            // picture.
            if (fx < 0 || fy < 0 || fx >= f.w || fy >= f.h) return;
            // Only the size of the coverage counts, not its sign.
            const float t = std::clamp(std::abs(coverage) * pass.strength * a, 0.0f, 1.0f);
            write(static_cast<std::uint64_t>(fx), static_cast<std::uint64_t>(fy), pass.colour, t);
        };
        // Unturned text is placed by the layout itself; turned text takes the layout's own points
        // and is turned and moved here.
        if (turn == 0) {
            layout->draw_in([&](std::uint32_t x, std::uint32_t y,
                                float coverage) { cover(static_cast<double>(x), static_cast<double>(y), coverage); },
                            at.x + pass.d, at.y + pass.d, f.w, f.h);
            continue;
        }
        // The shift d is added after the turn, so the shadow falls down and to the right whichever
        // way the text stands.
        layout->draw_points([&](float gx, float gy, float coverage) {
            float tx = 0, ty = 0;
            switch (turn) {
                // With lw 100 and lh 20, the start of the line (0, 0) goes to (19, 0) and its end
                // (99, 0) to (19, 99), so the text reads downwards.
                case 1: tx = lh - 1 - gy, ty = gx; break;
                case 2: tx = lw - 1 - gx, ty = lh - 1 - gy; break;
                default: tx = gy, ty = lw - 1 - gx; break;
            }
            // Truncated toward zero: a point just left of the frame lands on its first column.
            cover(std::trunc(tx + at.x + pass.d), std::trunc(ty + at.y + pass.d), coverage);
        });
    }
}

void draw_logo(const Watermark& m, const Frame& f, PixelRule write, LogoCache& logos) {
    const std::string path(base::trim_white(m.image));
    // The header's size is enough to fix the drawn size, which the decode below needs as its box.
    // logo_size refuses a zero side, so the division by the width is defined.
    const auto size = logo_size(logos, path);
    if (!size) {
        base::log::warn(TARGET, "watermark: can't read " + m.image);
        return;
    }
    if (f.w <= 0 || f.h <= 0) return;
    const int turn = turn_of(m.rotation);
    const float a = std::clamp(m.opacity, 0.0f, 1.0f);
    // A frame 4000 wide at 0.2 gives 800 pixels, and a 400 x 100 logo is then 200 high. Each side
    // ends up between one pixel and the frame's own side.
    float lw = round_away(std::clamp(m.image_width, 0.01f, 1.0f) * f.w);
    lw = std::min(std::max(lw, 1.0f), f.w);
    float lh = round_away(lw * (static_cast<float>(size->height) / static_cast<float>(size->width)));
    lh = std::min(std::max(lh, 1.0f), f.h);
    const auto cw = static_cast<std::size_t>(lw), ch = static_cast<std::size_t>(lh);
    // Decoded no larger than it is drawn.
    const auto logo = logos.get(path, LogoSize{static_cast<std::uint32_t>(cw), static_cast<std::uint32_t>(ch)});
    // A readable header doesn't mean the pixels can be decoded, so this can still fail.
    if (!logo || logo->width() == 0 || logo->height() == 0) {
        base::log::warn(TARGET, "watermark: can't read " + m.image);
        return;
    }
    // Brings the decoded picture to exactly cw x ch. It is resized with colour multiplied by
    // alpha, so the colour of transparent pixels doesn't bleed into the edges.
    const raster::Image<raster::Rgba> coverage =
        raster::resize(logo_coverage(*logo), cw, ch, raster::ResampleFilter::Mitchell);
    const bool swap = turn == 1 || turn == 3;
    const Placed at = place(m, f, swap ? lh : lw, swap ? lw : lh);
    // The logo starts on a whole pixel, and a negative start is moved to the frame's edge.
    const auto x0 = static_cast<std::uint64_t>(std::max(at.x, 0.0f));
    const auto y0 = static_cast<std::uint64_t>(std::max(at.y, 0.0f));
    const OutputSpace space = m.output_space.value_or(OutputSpace::Srgb);
    const auto fw = static_cast<std::uint64_t>(f.w), fh = static_cast<std::uint64_t>(f.h);
    for (std::size_t r = 0; r < ch; ++r) {
        for (std::size_t c = 0; c < cw; ++c) {
            const raster::Rgba p = coverage.at(c, r);
            const float alpha = std::clamp(p.a, 0.0f, 1.0f);
            // The same turns as for text, in whole pixels: for a 40 x 20 logo turned by 90, (0, 0)
            // goes to (19, 0) and (39, 0) to (19, 39).
            std::uint64_t dx = c, dy = r;
            switch (turn) {
                case 1: dx = ch - 1 - r, dy = c; break;
                case 2: dx = cw - 1 - c, dy = ch - 1 - r; break;
                case 3: dx = r, dy = cw - 1 - c; break;
                default: break;
            }
            const std::uint64_t fx = x0 + dx, fy = y0 + dy;
            // The alpha limit must come before the division in channel, which would otherwise meet
            // zero.
            if (fx >= fw || fy >= fh || alpha <= 0.0001f) continue;
            // Undoes the multiplication by alpha: 100 at alpha 0.5 is 200 again. The filter can
            // overshoot, hence the clamp.
            auto channel = [&](float v) {
                return static_cast<std::uint8_t>(std::clamp(round_away(v / alpha), 0.0f, 255.0f));
            };
            // Logo pixels are sRGB and are converted here, while the text colour is taken as
            // already being in the output space.
            const std::array<std::uint8_t, 3> colour = unpack(srgb8_in(space, pack({channel(p.r), channel(p.g), channel(p.b)})));
            write(fx, fy, colour, a * alpha);
        }
    }
}

// A logo takes precedence over the text, and one that can't be read doesn't fall back to it.
void draw(const Watermark& m, const Frame& f, PixelRule write, LogoCache& logos) {
    if (!base::trim_white(m.image).empty()) return draw_logo(m, f, write, logos);
    const std::string_view words = base::trim_white(m.text);
    if (!words.empty() && f.w > 0 && f.h > 0) draw_text(m, words, f, write);
}

// Strength 0 keeps v and 1 gives c; 100 towards 255 at 0.5 is 177.5, rounded to 178.
std::uint8_t blend8(std::uint8_t v, std::uint8_t c, float t) {
    const float out = round_away(static_cast<float>(v) + t * (static_cast<float>(c) - static_cast<float>(v)));
    return static_cast<std::uint8_t>(std::clamp(out, 0.0f, 255.0f));
}

void draw_rgba8(raster::Rgba8Image& picture, const Watermark& m, float min_text, float min_shadow, LogoCache& logos) {
    const Frame f{static_cast<float>(picture.width()), static_cast<float>(picture.height()), min_text, min_shadow};
    const auto px = picture.pixels();
    const std::uint64_t width = picture.width();
    draw(m, f, [&](std::uint64_t x, std::uint64_t y, const std::array<std::uint8_t, 3>& c, float t) {
        raster::Rgba8& p = px[y * width + x];
        p.r = blend8(p.r, c[0], t);
        p.g = blend8(p.g, c[1], t);
        p.b = blend8(p.b, c[2], t);
    }, logos);
}

}  // namespace

// The scale changes only the floors in pixels; the other sizes are fractions and follow the
// picture.
void blend_watermark(raster::Rgba8Image& picture, const Watermark& mark, float scale, LogoCache& logos) {
    draw_rgba8(picture, mark, MIN_TEXT * scale, scale, logos);
}

void draw_watermark_preview(raster::Rgba8Image& picture, const Watermark& mark, std::uint32_t output_short_edge,
                            LogoCache& logos) {
    if (output_short_edge == 0) return blend_watermark(picture, mark, 1.0f, logos);
    // A preview with a short edge of 600 for an output of 3000 has scale 0.2, so the text floor is
    // 1.2 pixels and the mark keeps the proportions of the export.
    const float shorter = static_cast<float>(std::min(picture.width(), picture.height()));
    blend_watermark(picture, mark, shorter / static_cast<float>(output_short_edge), logos);
}

void draw_watermark_in(raster::Rgba8Image& picture, const Watermark& mark, std::uint32_t x, std::uint32_t y,
                       std::uint32_t w, std::uint32_t h, LogoCache& logos) {
    // Fractions are measured against the rectangle, not the picture around it.
    const Frame f{static_cast<float>(w), static_cast<float>(h), MIN_TEXT, 1.0f};
    const auto px = picture.pixels();
    const std::uint64_t width = picture.width(), height = picture.height();
    draw(mark, f, [&](std::uint64_t fx, std::uint64_t fy, const std::array<std::uint8_t, 3>& c, float t) {
        std::uint64_t px_x = 0, px_y = 0;
        if (__builtin_add_overflow(fx, std::uint64_t{x}, &px_x) || __builtin_add_overflow(fy, std::uint64_t{y}, &px_y))
            return;
        // The column needs its own test: one beyond the width would otherwise land in the next
        // row.
        if (px_x >= width || px_y >= height || px_y * width + px_x >= px.size()) return;
        raster::Rgba8& p = px[px_y * width + px_x];
        p.r = blend8(p.r, c[0], t);
        p.g = blend8(p.g, c[1], t);
        p.b = blend8(p.b, c[2], t);
    }, logos);
}

void draw_watermark_deep(DeepImage& picture, const Watermark& mark, LogoCache& logos) {
    const Frame f{static_cast<float>(picture.width), static_cast<float>(picture.height), MIN_TEXT, 1.0f};
    const std::uint64_t width = picture.width;
    const pipeline::output::OutputTrc trc = pipeline::output::trc_of(picture.space);
    std::visit(
        [&](auto& samples) {
            using S = typename std::remove_reference_t<decltype(samples)>::value_type;
            draw(mark, f, [&](std::uint64_t x, std::uint64_t y, const std::array<std::uint8_t, 3>& c, float t) {
                // Three interleaved samples a pixel, with no alpha.
                const std::uint64_t at = (y * width + x) * 3;
                if (at + 3 > samples.size()) return;
                for (int k = 0; k < 3; ++k) {
                    S& v = samples[at + static_cast<std::uint64_t>(k)];
                    // Float samples hold linear light, so the colour is decoded first with the
                    // curve of the picture's space, in which it is expected to be. The result is
                    // neither rounded nor clamped.
                    if constexpr (std::is_same_v<S, float>) {
                        const float linear = trc.decode(static_cast<float>(c[static_cast<std::size_t>(k)]) / 255.0f);
                        v = v + t * (linear - v);
                    } else {
                        // 257 spreads 8 bits over 16 exactly: 255 becomes 65535 and 128 becomes
                        // 32896.
                        const float target = 257.0f * static_cast<float>(c[static_cast<std::size_t>(k)]);
                        const float out = round_away(static_cast<float>(v) + t * (target - static_cast<float>(v)));
                        v = static_cast<S>(std::clamp(out, 0.0f, 65535.0f));
                    }
                }
            }, logos);
        },
        picture.samples);
}

// Alpha becomes 0..1 and the colours stay on the 0..255 scale times alpha: red 200 at alpha 128 is
// about 100.4. draw_logo divides it out again after resizing.
raster::Image<raster::Rgba> logo_coverage(const raster::Rgba8Image& logo) {
    return raster::Image<raster::Rgba>::from_fn(logo.width(), logo.height(), [&](std::size_t x, std::size_t y) {
        const raster::Rgba8 p = logo.at(x, y);
        const float a = static_cast<float>(p.a) / 255.0f;
        return raster::Rgba{a * static_cast<float>(p.r), a * static_cast<float>(p.g), a * static_cast<float>(p.b), a};
    });
}

// A read error and a zero side both give none, so callers may divide by either side.
std::optional<LogoSize> logo_size(LogoCache& logos, const std::string& path) {
    const auto size = logos.size(path);
    if (!size || size->width == 0 || size->height == 0) return std::nullopt;
    return *size;
}

// Decodes to linear light, changes the primaries with a matrix and encodes with the target's
// curve. sRGB returns at once, so its values stay exact.
std::uint32_t srgb8_in(OutputSpace space, std::uint32_t rgb) {
    if (space == OutputSpace::Srgb) return rgb;
    const auto c = unpack(rgb);
    const auto& lut = color::dec_lut();
    const std::array<float, 3> linear{lut[c[0]], lut[c[1]], lut[c[2]]};
    const color::Mat3f m = color::SRGB.to_space(pipeline::output::rgb_space(space)).to_f32();
    const std::array<float, 3> out = m.apply(linear);
    const pipeline::output::OutputTrc trc = pipeline::output::trc_of(space);
    std::array<std::uint8_t, 3> encoded{};
    // Adding 0.5 makes the cast round; full scale would be 255.5, so it is capped at 255.
    for (std::size_t k = 0; k < 3; ++k)
        encoded[k] = static_cast<std::uint8_t>(std::min(trc.encode(out[k]) * 255.0f + 0.5f, 255.0f));
    return pack(encoded);
}

}  // namespace zorva::watermark
