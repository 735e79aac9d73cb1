// Placing and drawing a slide's overlays: the identity plate (text or logo), the rating
// stars, the text overlays with their soft shadows and the export watermark.
#include "zorva/slideshow/overlay/draw.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>

#include "zorva/base/siphash.h"
#include "zorva/base/unicode.h"
#include "zorva/catalog/model/photo.h"
#include "zorva/fonts/carried.h"
#include "zorva/raster/blur.h"
#include "zorva/raster/resample.h"
#include "zorva/slideshow/overlay_tokens.h"
#include "zorva/watermark/draw.h"

namespace zorva::slideshow::overlay {

namespace {

using raster::Rgba8;
using raster::Rgba8Image;

constexpr double DEGREES = std::numbers::pi / 180.0;

struct Frame {
    double w = 0, h = 0;  // the slide
    double s1 = 1;        // its shorter side, at least 1

    // The members initialise in declaration order, so `w` and `h` must stay ahead of `s1`, which
    // is computed from them. The slide's far corner serves as its size because layouts start it at
    // 0, 0.
    explicit Frame(const Layout& L) : w(L.slide.x1), h(L.slide.y1), s1(std::max(std::min(w, h), 1.0)) {}
};

struct Spot {
    double x = 0, y = 0;
};

// The item's top-left corner: at its anchor of the reference rectangle, moved by the
// offsets, kept on the slide.
Spot place_item(const Placement& p, double w, double h, const Layout& L) {
    const Rect& r = p.relative_to == RelativeTo::Photo ? L.photo : L.slide;
    const Frame f(L);
    // Offsets are fractions of the slide's shorter side, even for an item anchored to the photo.
    const double s = std::min(f.w, f.h);
    // Anchors are numbered row by row over a 3 × 3 grid, so value 5 is column 2, row 1: the middle
    // of the right edge. Reordering the enum would move the items.
    const int column = static_cast<int>(p.anchor) % 3, row = static_cast<int>(p.anchor) / 3;
    double x = column == 0 ? r.x0 : column == 1 ? (r.x0 + r.x1 - w) / 2 : r.x1 - w;
    double y = row == 0 ? r.y0 : row == 1 ? (r.y0 + r.y1 - h) / 2 : r.y1 - h;
    // An item 200 wide on a slide of 1000 can't start past 800. The max comes last, so an item
    // larger than the slide starts at 0 and is cut at its far side.
    x = std::max(std::min(x + s * p.offset_x, f.w - w), 0.0);
    y = std::max(std::min(y + s * p.offset_y, f.h - h), 0.0);
    return {std::isfinite(x) ? x : 0.0, std::isfinite(y) ? y : 0.0};
}

// Red, green and blue moved toward `c` by weight a (at most 1); alpha kept.
void blend_pixel(Rgba8Image& img, std::int64_t x, std::int64_t y, const Rgb& c, float a) {
    // Coordinates are signed so that a shadow or star reaching past the left or top edge is
    // dropped here instead of wrapping.
    if (x < 0 || y < 0 || static_cast<std::uint64_t>(x) >= img.width() || static_cast<std::uint64_t>(y) >= img.height())
        return;
    Rgba8& p = img(static_cast<std::size_t>(x), static_cast<std::size_t>(y));
    // Only the upper end is capped, so callers pass no negative weight. A channel of 200 moved
    // toward 0 by 0.25 becomes 150.
    const float t = std::min(a, 1.0f);
    const auto mix = [t](std::uint8_t old, std::uint8_t to) {
        const float o = old;
        return static_cast<std::uint8_t>(std::clamp(std::round(o + (static_cast<float>(to) - o) * t), 0.0f, 255.0f));
    };
    p.r = mix(p.r, c[0]);
    p.g = mix(p.g, c[1]);
    p.b = mix(p.b, c[2]);
}

// Drawing and boxes() both lay text out here, so a reported box has the size of the drawn words.
// They take an empty result as nothing to draw.
std::optional<text::TextLayout> lay_out(std::string_view words, double pixels) {
    return text::TextLayout::make(base::trim_white(words), false, fonts::QUARN_FONTS, static_cast<float>(pixels));
}

void draw_words(Rgba8Image& img, const text::TextLayout& layout, Spot at, const Rgb& color, double opacity) {
    const float o = static_cast<float>(opacity);
    layout.draw_in(
        [&](std::uint32_t x, std::uint32_t y, float coverage) {
            // A glyph's coverage times the opacity is the blend weight, so soft edges fade with
            // the text.
            const float a = coverage * o;
            if (a > 0) blend_pixel(img, x, y, color, a);
        },
        static_cast<float>(at.x), static_cast<float>(at.y), static_cast<float>(img.width()),
        static_cast<float>(img.height()));
}

// The words are drawn into a coverage mask of their own, blurred there and then blended in as
// black, so the slide's pixels are never blurred.
void draw_text_shadow(Rgba8Image& img, const text::TextLayout& layout, Spot at, const TextOverlay& t, const Frame& f) {
    const double d = f.s1 * t.shadow.offset, theta = t.shadow.angle * DEGREES;
    const double sx = at.x + d * std::cos(theta), sy = at.y - d * std::sin(theta);
    // Half the radius. The padding of three sigmas leaves room for the blur's tails: a radius of
    // 0.02 on a shorter side of 1000 gives a sigma of 10 and a pad of 30.
    const double sigma = f.s1 * t.shadow.radius / 2;
    const double pad = std::clamp(std::ceil(3 * sigma), 0.0, 512.0);
    const double w = layout.width, h = layout.height;
    // The mask reaches past the slide by no more than the pad: text further out can't blur into
    // view, and the mask's size stays bounded however long the text is. All four edges are whole
    // numbers, so the casts below lose nothing.
    const double bx0 = std::max(std::floor(sx - pad), -pad), bx1 = std::min(std::ceil(sx + w + pad), f.w + pad);
    const double by0 = std::max(std::floor(sy - pad), -pad), by1 = std::min(std::ceil(sy + h + pad), f.h + pad);
    if (!std::isfinite(bx0) || !std::isfinite(bx1) || !std::isfinite(by0) || !std::isfinite(by1) || bx1 <= bx0 ||
        by1 <= by0)
        return;
    const auto bw = static_cast<std::size_t>(bx1 - bx0), bh = static_cast<std::size_t>(by1 - by0);
    raster::Plane mask = raster::Plane::zeroed(bw, bh);
    layout.draw_in(
        [&](std::uint32_t x, std::uint32_t y, float coverage) {
            if (x >= bw || y >= bh) return;
            float& m = mask(x, y);
            // Where glyphs overlap, their coverage adds up to full and no further.
            m = std::min(m + coverage, 1.0f);
        },
        static_cast<float>(sx - bx0), static_cast<float>(sy - by0), static_cast<float>(bw), static_cast<float>(bh));
    // A smaller sigma would hardly change the mask, so the shadow stays sharp.
    if (sigma > 0.3) mask = raster::gaussian(mask, static_cast<float>(sigma));
    // The text's opacity also fades its shadow.
    const float strength = static_cast<float>(t.shadow.opacity * t.opacity);
    const auto left = static_cast<std::int64_t>(bx0), top = static_cast<std::int64_t>(by0);
    const Rgb black{0, 0, 0};
    for (std::size_t row = 0; row < bh; ++row)
        for (std::size_t col = 0; col < bw; ++col) {
            const float c = mask(col, row);
            if (c > 0.001f)
                blend_pixel(img, left + static_cast<std::int64_t>(col), top + static_cast<std::int64_t>(row), black,
                            c * strength);
        }
}

struct StarRow {
    std::size_t n = 0;
    double s = 0;  // a star's square
    // Five stars of 10 pixels take 50 plus four gaps of 2, so 58. `n` must be at least 1, since n
    // - 1 is unsigned; the callers check for stars first.
    double width() const { return static_cast<double>(n) * s + static_cast<double>(n - 1) * 0.2 * s; }
};

StarRow star_row(const SlideOverlays& o, const Frame& f) {
    return {std::min<std::size_t>(o.stars, 5), std::max(o.settings.rating_stars.size * f.s1, 2.0)};
}

// One ten-point star in the square of side s at (left, top), by four scan lines a pixel row.
void draw_star(Rgba8Image& img, double left, double top, double s, const Rgb& color, std::vector<float>& cells) {
    const double R = s / 2, inner = 0.382 * R;
    // The star reaches R above its centre but only cos 36° of R below it. Moving the centre down
    // by half the difference leaves equal space above and below: about 4.8 pixels each for a
    // square of 100.
    const double cx = left + R, cy = top + R + (1 - std::cos(36 * DEGREES)) * R / 2;
    std::array<Spot, 10> v{};
    for (std::size_t j = 0; j < 10; ++j) {
        // The first point is straight up, and each next one is 36° further round, alternating
        // between the outer and inner radius.
        const double theta = (90.0 + 36.0 * static_cast<double>(j)) * DEGREES;
        const double d = j % 2 == 0 ? R : inner;
        v[j] = {cx + d * std::cos(theta), cy - d * std::sin(theta)};
    }
    // Two cells more than the side, because a star starting at a fractional position touches an
    // extra pixel.
    const auto span = static_cast<std::size_t>(std::ceil(s)) + 2;
    const double x0 = std::floor(left), y0 = std::floor(top);
    cells.assign(span, 0.0f);
    std::array<double, 10> crossings{};
    for (std::size_t i = 0; i < span; ++i) {
        std::fill(cells.begin(), cells.end(), 0.0f);
        const double r = y0 + static_cast<double>(i);
        // Four evenly spaced lines through the pixel row, each worth a quarter of its coverage.
        for (double line : {r + 0.125, r + 0.375, r + 0.625, r + 0.875}) {
            std::size_t n = 0;
            for (std::size_t j = 0; j < 10; ++j) {
                const Spot a = v[j], b = v[(j + 1) % 10];
                // An edge counts only when its ends lie on different sides of the line. A corner
                // exactly on the line is therefore not counted twice, the crossings come in pairs,
                // and a level edge never reaches the division.
                if ((a.y > line) != (b.y > line)) crossings[n++] = a.x + (line - a.y) * (b.x - a.x) / (b.y - a.y);
            }
            std::sort(crossings.begin(), crossings.begin() + static_cast<std::ptrdiff_t>(n));
            // Sorted crossings pair up into the stretches inside the star; a line through two arms
            // gives two of them.
            for (std::size_t k = 0; k + 1 < n; k += 2) {
                const double from = crossings[k] - x0, to = crossings[k + 1] - x0;
                const auto first = static_cast<std::size_t>(std::clamp(std::floor(from), 0.0, double(span)));
                const auto last = static_cast<std::size_t>(std::clamp(std::ceil(to), 0.0, double(span)));
                for (std::size_t c = first; c < last; ++c) {
                    // Partly covered cells get their exact share: a stretch from 2.3 to 4.5 adds
                    // 0.7, 1 and 0.5 to cells 2, 3 and 4, each times a quarter.
                    const double inside = std::min(to, double(c) + 1) - std::max(from, double(c));
                    if (inside > 0) cells[c] += static_cast<float>(inside * 0.25);
                }
            }
        }
        for (std::size_t c = 0; c < span; ++c)
            if (cells[c] > 0)
                blend_pixel(img, static_cast<std::int64_t>(x0) + static_cast<std::int64_t>(c),
                            static_cast<std::int64_t>(r), color, std::min(cells[c], 1.0f));
    }
}

void draw_stars(Rgba8Image& img, const SlideOverlays& o, const Layout& L) {
    const Frame f(L);
    const StarRow row = star_row(o, f);
    const Spot at = place_item(o.settings.rating_stars.placement, row.width(), row.s, L);
    std::vector<float> cells;
    // The step of 1.2 squares is the star plus the gap of 0.2 that StarRow::width() counts; the
    // two must agree for the row to sit at its anchor.
    for (std::size_t k = 0; k < row.n; ++k)
        draw_star(img, at.x + 1.2 * row.s * static_cast<double>(k), at.y, row.s, o.settings.rating_stars.color, cells);
}

// The last plate logo scaled, for the whole process: a slideshow draws one plate on every
// slide. Keyed by the logo's own shared pointer, which no newer logo can reuse.
std::shared_ptr<const raster::RgbaImage> scaled_logo(const std::string& path, const PlateImage& plate,
                                                     const std::shared_ptr<const Rgba8Image>& logo) {
    struct Slot {
        std::string path;
        std::uint32_t width = 0, height = 0;
        std::shared_ptr<const Rgba8Image> logo;
        std::shared_ptr<const raster::RgbaImage> scaled;
    };
    static std::mutex lock;
    static Slot slot;
    // Held while scaling too, so threads wanting the same plate wait for one result instead of
    // each making their own.
    std::lock_guard hold(lock);
    if (slot.scaled && slot.path == path && slot.width == plate.width && slot.height == plate.height && slot.logo == logo)
        return slot.scaled;
    auto scaled = std::make_shared<const raster::RgbaImage>(
        raster::resize(watermark::logo_coverage(*logo), plate.width, plate.height, raster::ResampleFilter::Mitchell));
    // Replacing the slot doesn't disturb a thread still drawing the former image, which its shared
    // pointer keeps alive.
    slot = {path, plate.width, plate.height, logo, scaled};
    return scaled;
}

void draw_logo(Rgba8Image& img, const PlateImage& plate, const std::string& path, Spot at, double opacity,
               watermark::LogoCache& logos) {
    // Decoded here, on the render's thread, no larger than the plate.
    const auto logo = logos.get(path, watermark::LogoSize{plate.width, plate.height});
    if (!logo || logo->width() == 0 || logo->height() == 0) return;
    const auto scaled = scaled_logo(path, plate, logo);
    // A logo lands on whole pixels, so the scaled image is not resampled again.
    const auto x0 = static_cast<std::int64_t>(std::round(at.x)), y0 = static_cast<std::int64_t>(std::round(at.y));
    for (std::size_t j = 0; j < scaled->height(); ++j)
        for (std::size_t i = 0; i < scaled->width(); ++i) {
            const raster::Rgba& p = (*scaled)(i, j);
            const float a = std::clamp(p.a, 0.0f, 1.0f);
            // Skips pixels with next to no alpha, which also keeps the division below away from
            // zero.
            if (!(a > 0.0001f)) continue;
            const auto channel = [a](float premultiplied) {
                // The scaled colours carry their alpha, so it is divided out before blending: 60
                // at alpha 0.5 is a colour of 120. Without this, soft edges would come out dark.
                return static_cast<std::uint8_t>(std::clamp(std::round(premultiplied / a), 0.0f, 255.0f));
            };
            const float weight = a * static_cast<float>(opacity);
            if (weight > 0)
                blend_pixel(img, x0 + static_cast<std::int64_t>(i), y0 + static_cast<std::int64_t>(j),
                            {channel(p.r), channel(p.g), channel(p.b)}, weight);
        }
}

struct Sized {
    double w = 0, h = 0;
};

// An empty plate has size zero; callers test for it before placing.
Sized size_of(const PlateContent& content) {
    if (const auto* t = std::get_if<text::TextLayout>(&content)) return {t->width, t->height};
    if (const auto* i = std::get_if<PlateImage>(&content)) return {double(i->width), double(i->height)};
    return {};
}

}  // namespace

SlideOverlays SlideOverlays::resolve(const OverlaySettings& settings, const catalog::model::Photo* photo,
                                     watermark::LogoCache& logos) {
    SlideOverlays o;
    // Only the pointer is kept, so the cache must outlive these overlays and their copies.
    o.logos = &logos;
    o.settings = settings.sanitized();
    // One entry for each text setting, in the same order, as drawing pairs them by index. Without
    // a photo the tokens stay unexpanded, and the rating below counts as 0.
    for (const TextOverlay& t : o.settings.texts) o.texts.push_back(photo ? ::zorva::slideshow::tokens::expand(t.text, *photo) : t.text);
    o.stars = photo ? std::min<std::uint8_t>(photo->rating, 5) : 0;
    return o;
}

// Hashes the settings together with what resolve() took from the photo. Anything new that
// resolve() takes from the photo and that changes the picture has to be written here too.
std::uint64_t SlideOverlays::key() const {
    base::SipHasher<1, 3, 64> h(base::SipKey{});
    h.write_u64(settings.pixel_key());
    h.write_u64(texts.size());
    const std::uint8_t end = 0xFF;
    for (const std::string& t : texts) {
        h.write(std::span(reinterpret_cast<const std::uint8_t*>(t.data()), t.size()));
        // The end byte can't occur in UTF-8, so the texts "ab", "c" and "a", "bc" hash
        // differently.
        h.write(std::span(&end, 1));
    }
    h.write(std::span(&stars, 1));
    return h.finish()[0];
}

// Works out what the plate shows and how large, for both drawing and boxes(). An image path takes
// precedence over the text, and a logo whose size can't be read gives no plate instead of falling
// back to the text.
PlateContent SlideOverlays::plate(const Layout& L) const {
    const IdentityPlate& p = settings.identity_plate;
    if (!p.enabled || !(p.opacity > 0)) return {};
    const Frame f(L);
    const double h = std::max(p.size * f.s1, 1.0);
    const std::string_view image = base::trim_white(p.image);
    if (!image.empty()) {
        // Its header alone sizes the plate: placing it never decodes it.
        const auto logo = watermark::logo_size(*logos, std::string(image));
        if (!logo) return {};
        // The plate's size sets the height and the logo's proportions the width: a 400 × 200 logo
        // at height 100 is 200 wide.
        const double ph = std::clamp(std::round(h), 1.0, std::max(f.h, 1.0));
        const double pw = std::clamp(
            std::round(ph * static_cast<double>(logo->width) / static_cast<double>(logo->height)), 1.0,
            std::max(f.w, 1.0));
        return PlateImage{logo->width, logo->height, static_cast<std::uint32_t>(pw), static_cast<std::uint32_t>(ph)};
    }
    if (auto layout = lay_out(p.text, h)) return std::move(*layout);
    return {};
}

void SlideOverlays::draw_plate(Rgba8Image& slide, const Layout& L) const {
    const PlateContent content = plate(L);
    if (std::holds_alternative<std::monostate>(content)) return;
    const IdentityPlate& p = settings.identity_plate;
    const Sized size = size_of(content);
    const Spot at = place_item(p.placement, size.w, size.h, L);
    if (const auto* t = std::get_if<text::TextLayout>(&content)) {
        draw_words(slide, *t, at, p.color, p.opacity);
    } else if (const auto* i = std::get_if<PlateImage>(&content)) {
        draw_logo(slide, *i, std::string(base::trim_white(p.image)), at, p.opacity, *logos);
    }
}

// Later items cover earlier ones: watermark, plate, stars, then the texts in their order.
void SlideOverlays::draw_front(Rgba8Image& slide, const Layout& L) const {
    if (settings.show_watermark) {
        const auto side = [](double v, std::size_t limit) {
            return static_cast<std::uint32_t>(std::clamp(std::round(v), 0.0, static_cast<double>(limit)));
        };
        const Rect& r = L.photo;
        // A near edge that isn't finite falls back to 0, while a far one leaves no area to draw
        // in. Far edges are held at or past the near ones, so the unsigned sizes can't wrap.
        if (std::isfinite(r.x1) && std::isfinite(r.y1)) {
            const std::uint32_t left = std::isfinite(r.x0) ? side(r.x0, slide.width()) : 0;
            const std::uint32_t top = std::isfinite(r.y0) ? side(r.y0, slide.height()) : 0;
            const std::uint32_t right = std::max(side(r.x1, slide.width()), left);
            const std::uint32_t bottom = std::max(side(r.y1, slide.height()), top);
            if (right > left && bottom > top)
                watermark::draw_watermark_in(slide, settings.watermark, left, top, right - left, bottom - top, *logos);
        }
    }
    // A plate set behind is left out here; the caller has to draw it with draw_plate() before the
    // photo goes on.
    if (!settings.identity_plate.behind) draw_plate(slide, L);
    if (stars > 0 && settings.rating_stars.enabled) draw_stars(slide, *this, L);
    const Frame f(L);
    for (std::size_t i = 0; i < settings.texts.size() && i < texts.size(); ++i) {
        const TextOverlay& t = settings.texts[i];
        if (!(t.opacity > 0)) continue;
        const auto layout = lay_out(texts[i], std::max(t.size * f.s1, 1.0));
        if (!layout) continue;
        const Spot at = place_item(t.placement, layout->width, layout->height, L);
        // The shadow goes first, so the words cover it.
        if (t.shadow.on && t.shadow.opacity > 0) draw_text_shadow(slide, *layout, at, t, f);
        draw_words(slide, *layout, at, t.color, t.opacity);
    }
}

// Repeats the tests, sizes and placement used for drawing, so a change to one has to be made in
// the other. The plate is listed whether or not it is behind, and text shadows add nothing to a
// box.
std::vector<OverlayBox> SlideOverlays::boxes(const Layout& L) const {
    std::vector<OverlayBox> out;
    const PlateContent content = plate(L);
    if (!std::holds_alternative<std::monostate>(content)) {
        const Sized size = size_of(content);
        const Spot at = place_item(settings.identity_plate.placement, size.w, size.h, L);
        out.push_back({{Kind::Item::IdentityPlate, 0}, {at.x, at.y, at.x + size.w, at.y + size.h}});
    }
    const Frame f(L);
    if (stars > 0 && settings.rating_stars.enabled) {
        const StarRow row = star_row(*this, f);
        const Spot at = place_item(settings.rating_stars.placement, row.width(), row.s, L);
        out.push_back({{Kind::Item::RatingStars, 0}, {at.x, at.y, at.x + row.width(), at.y + row.s}});
    }
    for (std::size_t i = 0; i < settings.texts.size() && i < texts.size(); ++i) {
        const TextOverlay& t = settings.texts[i];
        if (!(t.opacity > 0)) continue;
        const auto layout = lay_out(texts[i], std::max(t.size * f.s1, 1.0));
        if (!layout) continue;
        const Spot at = place_item(t.placement, layout->width, layout->height, L);
        // The index is that of the setting, so it stays right when earlier texts were skipped.
        out.push_back({{Kind::Item::Text, i}, {at.x, at.y, at.x + layout->width, at.y + layout->height}});
    }
    const watermark::Watermark& w = settings.watermark;
    // The watermark's box is the whole photo, which is the area it is drawn within, and it is
    // listed only when there is text or an image to show.
    if (settings.show_watermark && (!base::trim_white(w.text).empty() || !base::trim_white(w.image).empty()))
        out.push_back({{Kind::Item::Watermark, 0}, L.photo});
    return out;
}

}  // namespace zorva::slideshow::overlay
