/*
 * Checks a raw image's dimensions, data length, CFA pattern and active area, and derives values
 * from its description, such as the black level at a position or the size after cropping and
 * aspect correction. The description can be taken out with or without giving up the samples, and
 * the developed size is computed from it alone. The check reports the first problem it meets.
 */
#include "zorva/raw/raw_image.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace zorva::raw {

std::string_view format_name(RawFormat f) noexcept {
    // Indexed by the enum's value, so the order must follow RawFormat.
    static constexpr std::array<std::string_view, 19> names{
        "Dng", "Cr2", "Cr3", "Nef", "Nrw", "Arw", "Raf", "Orf", "Rw2", "Pef",
        "Srw", "Crw", "Mrw", "X3f", "CfaTiff", "KodakDcs", "Erf", "Mef", "OtherTiff"};
    const auto i = static_cast<std::size_t>(f);
    return i < names.size() ? names[i] : std::string_view{};
}

Rect Rect::clipped(std::size_t w, std::size_t h) const noexcept {
    // Clamping the origin first keeps w - nx from wrapping: x 5000 in a width of 4000 gives x 4000
    // and width 0.
    const std::size_t nx = std::min(x, w), ny = std::min(y, h);
    return {nx, ny, std::min(w - nx, width), std::min(h - ny, height)};
}

float BlackLevel::mean() const noexcept {
    if (values.empty()) return 0.0f;
    double sum = 0;
    for (const float v : values) sum += v;
    return static_cast<float>(sum / static_cast<double>(values.size()));
}

float BlackLevel::at(std::size_t c, std::size_t r, std::size_t p, std::size_t spp) const noexcept {
    const std::size_t cols = std::max<std::size_t>(repeat_cols, 1), rows = std::max<std::size_t>(repeat_rows, 1);
    // With a 2x2 repeat and one sample per pixel, column 5 and row 3 give (1 + 2 * 1) * 1 + 0 = 3.
    const std::size_t i = ((c % cols) + cols * (r % rows)) * spp + p;
    const float v = i < values.size() ? values[i] : (values.empty() ? 0.0f : values[0]);
    return v + (c < delta_h.size() ? delta_h[c] : 0.0f) + (r < delta_v.size() ? delta_v[r] : 0.0f);
}

std::expected<void, RawError> RawImage::check(bool with_data) const {
    if (width == 0 || height == 0 || samples_per_pixel == 0 || samples_per_pixel > 4)
        return std::unexpected(RawError::corrupt("bad dimensions"));
    if (samples_per_pixel == 2) return std::unexpected(RawError::unsupported("2 samples per pixel"));
    if (with_data) {
        std::size_t n = 0;
        const std::size_t have = std::visit([](const auto& v) { return v.size(); }, data);
        // Each product is tested for overflow, so a wrapped count cannot match the data by chance.
        if (__builtin_mul_overflow(width, height, &n) || __builtin_mul_overflow(n, samples_per_pixel, &n) || n != have)
            return std::unexpected(RawError::corrupt("data length mismatch"));
    }
    if (cfa) {
        const bool sides = cfa->width >= 1 && cfa->width <= 16 && cfa->height >= 1 && cfa->height <= 16;
        // Testing the sides first keeps this product at 256 or less.
        const bool cells = sides && cfa->pattern.size() == cfa->width * cfa->height &&
                           std::ranges::all_of(cfa->pattern, [](std::uint8_t c) { return c <= 2; });
        if (!cells) return std::unexpected(RawError::unsupported("CFA pattern " + cfa->name()));
    }
    std::size_t right = 0, bottom = 0;
    const Rect& a = active_area;
    if (a.width == 0 || a.height == 0 || __builtin_add_overflow(a.x, a.width, &right) || right > width ||
        __builtin_add_overflow(a.y, a.height, &bottom) || bottom > height)
        return std::unexpected(RawError::corrupt("active area outside image"));
    return {};
}

RawInfo RawImage::info() const { return RawInfo{static_cast<const RawDescription&>(*this)}; }

RawInfo RawImage::into_info() && {
    // Drops the samples before the description moves out, leaving the image without data.
    data = std::vector<std::uint16_t>{};
    return RawInfo{std::move(static_cast<RawDescription&>(*this))};
}

std::pair<std::size_t, std::size_t> RawInfo::developed_size() const noexcept {
    const std::size_t aw = active_area.width, ah = active_area.height;
    const Rect& c = default_crop;
    const std::size_t w = std::min(aw > c.x ? aw - c.x : 0, c.width);
    const std::size_t h = std::min(ah > c.y ? ah - c.y : 0, c.height);
    std::size_t out_w = aw, out_h = ah;
    if (w >= 2 && h >= 2) out_w = w, out_h = h;
    // Written as a negation so that a NaN enters too and ends with a height of 1. An aspect of 0.5
    // turns 3000 rows into 1500.
    if (!(std::fabs(pixel_aspect - 1.0f) < 0.01f)) {
        const double scaled = std::round(static_cast<double>(pixel_aspect) * static_cast<double>(out_h));
        out_h = scaled >= 1.0 ? static_cast<std::size_t>(scaled) : 1;
    }
    return {out_w, out_h};
}

}  // namespace zorva::raw
