// The decorations of a composed page: crop marks around the photos, the page number and the
// page-info line in the bottom margin.
#include <algorithm>
#include <cmath>

#include "vocabulary.h"
#include "zorva/engine/print/prepared.h"
#include "zorva/text/text.h"
#include "zorva/fonts/carried.h"

namespace zorva::engine::print_job {

namespace {

// The right and bottom edges are exclusive, so the pixel just past a photo counts as outside it.
bool inside_any(std::span<const PixelRect> rects, std::int64_t x, std::int64_t y) {
    return std::ranges::any_of(rects, [&](const PixelRect& r) {
        return x >= static_cast<std::int64_t>(r.x) && x < static_cast<std::int64_t>(r.x + r.width) &&
               y >= static_cast<std::int64_t>(r.y) && y < static_cast<std::int64_t>(r.y + r.height);
    });
}

// Coverage 0 keeps the old sample and 1 gives the ink; 0.5 with ink 0 over 65535 gives 32767.5,
// rounded to 32768. The clamp keeps the float within what the cast can hold, as an out-of-range
// conversion is undefined.
std::uint16_t blended(float coverage, std::uint16_t ink, std::uint16_t old) {
    const float v = std::round(coverage * (static_cast<float>(ink) - static_cast<float>(old)) + static_cast<float>(old));
    return static_cast<std::uint16_t>(std::clamp(v, 0.0f, 65535.0f));
}

void draw_page_text(Image16& page, const std::string& text, float size, bool right_aligned, const PixelRect& area,
               const PageRgb16& ink) {
    // Text that can't be laid out is left off the page, and the caller isn't told.
    const auto layout = text::TextLayout::make(text, false, fonts::QUARN_FONTS, size);
    if (!layout) return;
    const auto W = static_cast<float>(page.width), H = static_cast<float>(page.height);
    const auto bottom = static_cast<float>(area.y + area.height);
    // Centers the line in the strip under the area: with H 3000, bottom 2900 and a text height of
    // 40, y is 2900 + 30 = 2930. If the strip is lower than the text, the min lifts the line until
    // it ends at the page's edge, though never above 0.
    const float y = std::min(std::max(H - layout->height, 0.0f), std::max(bottom + (H - bottom - layout->height) * 0.5f, 0.0f));
    const float x = right_aligned ? std::max(static_cast<float>(area.x + area.width) - layout->width, 0.0f)
                                  : static_cast<float>(area.x);
    layout->draw_in(
        [&](std::uint32_t px, std::uint32_t py, float coverage) {
            if (px >= page.width || py >= page.height) return;
            std::uint16_t* p = page.at(px, py);
            for (int c = 0; c < 3; ++c) p[c] = blended(coverage, ink[c], p[c]);
        },
        x, y, W, H);
}

}  // namespace

void draw_crop_marks(Image16& page, std::span<const PixelRect> drawn, const Marks& marks) {
    if (!marks.crop_marks) return;
    // Signed arithmetic, since a bar may start off the page: x 10, gap 20 and length 50 put it at
    // -60.
    const auto L = static_cast<std::int64_t>(marks.mark_length), G = static_cast<std::int64_t>(marks.mark_gap);
    const auto W = static_cast<std::int64_t>(page.width), H = static_cast<std::int64_t>(page.height);
    for (const PixelRect& r : drawn) {
        const auto x = static_cast<std::int64_t>(r.x), y = static_cast<std::int64_t>(r.y);
        const auto w = static_cast<std::int64_t>(r.width), h = static_cast<std::int64_t>(r.height);
        // A bar thicker than the photo would stick out past the photo's opposite edge, so the
        // weight stops at the shorter side.
        const std::int64_t t = std::min({static_cast<std::int64_t>(marks.mark_weight), w, h});
        // Left, top, width and height of each bar: four horizontal ones beside the photo, then
        // four vertical ones above and below it. Their outer sides line up with the photo's edges,
        // which is where to cut.
        const std::int64_t bars[8][4] = {
            {x - G - L, y, L, t},         {x + w + G, y, L, t},         {x - G - L, y + h - t, L, t},
            {x + w + G, y + h - t, L, t}, {x, y - G - L, t, L},         {x, y + h + G, t, L},
            {x + w - t, y - G - L, t, L}, {x + w - t, y + h + G, t, L},
        };
        for (const auto& bar : bars) {
            // Clips the bar to the page. For one that lies wholly outside, an end falls at or
            // before its start and the loops don't run.
            const std::int64_t left = std::max<std::int64_t>(bar[0], 0), top = std::max<std::int64_t>(bar[1], 0);
            const std::int64_t right = std::min(bar[0] + bar[2], W), bottom = std::min(bar[1] + bar[3], H);
            for (std::int64_t py = top; py < bottom; ++py)
                for (std::int64_t px = left; px < right; ++px) {
                    // A mark would otherwise run over a neighboring photo when the gap between
                    // photos is shorter than gap plus length.
                    if (inside_any(drawn, px, py)) continue;
                    std::uint16_t* p = page.at(static_cast<std::size_t>(px), static_cast<std::size_t>(py));
                    std::copy(marks.ink.begin(), marks.ink.end(), p);
                }
        }
    }
}

void draw_page_texts(Image16& page, std::size_t page_index, const Marks& marks) {
    // Without a printable area the whole page is used; no strip is left below it, so
    // draw_page_text puts the line at the page's lower edge.
    const PixelRect area = marks.printable.value_or(PixelRect{0, 0, page.width, page.height});
    // The index starts at 0, so the first page prints as 1. The number ends at the area's right
    // side and the info line starts at its left.
    if (marks.page_numbers)
        draw_page_text(page, std::to_string(page_index + 1), marks.text_size, true, area, marks.ink);
    if (marks.page_info) draw_page_text(page, *marks.page_info, marks.text_size, false, area, marks.ink);
}

}  // namespace zorva::engine::print_job
