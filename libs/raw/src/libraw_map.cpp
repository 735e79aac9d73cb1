// LibRaw's facts as our image: the CFA phased to the image origin, black per pattern position,
// white, multipliers, the D65 matrix, crop, aspect, orientation and our own metadata. The facts
// may come from another process, so every size is checked before it is used.
#include <algorithm>
#include <bit>
#include <cmath>
#include <numeric>

#include <fmt/format.h>

#include "libraw_facts.h"
#include "zorva/meta/exif.h"
#include "zorva/meta/extract.h"
#include "zorva/raw/dng.h"
#include "zorva/tiff/tiff.h"

namespace zorva::raw::libraw {
namespace {

// LibRaw's colour numbers (0 to 3, named by cdesc) as ours; 3 for anything else, which the
// image check then refuses with the pattern's name.
std::uint8_t our_colour(const Facts& f, int index) {
    if (index < 0 || index > 3) return 3;
    switch (f.cdesc[index]) {
        case 'R': return 0;
        case 'G': return 1;
        case 'B': return 2;
        default: return 3;
    }
}

// LibRaw's colour number at (row, column) of the visible area.
int visible_colour(const Facts& f, std::size_t r, std::size_t c) {
    if (f.filters == 9) return f.xtrans[r % 6][c % 6];
    return static_cast<int>(f.filters >> ((((r << 1) & 14) | (c & 1)) << 1) & 3);
}

// The pattern's size in LibRaw's visible coordinates: 6 x 6 for X-Trans, else the shortest
// row period of dcraw's 8 x 2 filter word.
struct Period {
    std::size_t rows = 0, cols = 0;
};
Period pattern_period(const Facts& f) {
    if (f.filters == 9) return {6, 6};
    for (const std::size_t rows : {std::size_t{2}, std::size_t{4}}) {
        bool repeats = true;
        for (std::size_t r = rows; r < 8 && repeats; ++r)
            for (std::size_t c = 0; c < 2; ++c) repeats = repeats && visible_colour(f, r, c) == visible_colour(f, r % rows, c);
        if (repeats) return {rows, 2};
    }
    return {8, 2};
}

// The CFA phased to the image origin: the visible area starts at (left, top).
std::expected<Cfa, RawError> image_cfa(const Facts& f) {
    if (f.filters != 9 && f.filters < 1000)
        return std::unexpected(RawError::unsupported(fmt::format("LibRaw colour filter layout {}", f.filters)));
    const Period p = pattern_period(f);
    Cfa visible{std::vector<std::uint8_t>(p.rows * p.cols), p.cols, p.rows};
    for (std::size_t r = 0; r < p.rows; ++r)
        for (std::size_t c = 0; c < p.cols; ++c) visible.pattern[c + p.cols * r] = our_colour(f, visible_colour(f, r, c));
    return visible.shifted((p.cols - f.left_margin % p.cols) % p.cols, (p.rows - f.top_margin % p.rows) % p.rows);
}

// Black per position of the visible area: LibRaw's common level, its per-colour addition and
// its own repeat pattern, folded into one repeat of BlackLevel (phased to the active area).
std::expected<BlackLevel, RawError> black_level(const Facts& f, std::size_t planes, Period cfa) {
    std::size_t pr = f.cblack[4], pc = f.cblack[5];
    if (pr == 0 || pc == 0) pr = pc = 0;
    if (pr * pc > CBLACK_SIZE - 6)
        return std::unexpected(RawError::corrupt("LibRaw black level pattern too large"));
    const std::size_t rows = std::lcm(std::max<std::size_t>(cfa.rows, 1), std::max<std::size_t>(pr, 1));
    const std::size_t cols = std::lcm(std::max<std::size_t>(cfa.cols, 1), std::max<std::size_t>(pc, 1));
    if (rows > 64 || cols > 64) return std::unexpected(RawError::unsupported("LibRaw black level pattern too large"));
    BlackLevel b;
    b.repeat_rows = rows;
    b.repeat_cols = cols;
    b.values.assign(rows * cols * planes, 0.0f);
    for (std::size_t r = 0; r < rows; ++r)
        for (std::size_t c = 0; c < cols; ++c)
            for (std::size_t p = 0; p < planes; ++p) {
                const int ch = planes == 1 ? visible_colour(f, r, c) : static_cast<int>(p);
                double v = static_cast<double>(f.black) + f.cblack[ch & 3];
                if (pr) v += f.cblack[6 + (r % pr) * pc + c % pc];
                b.values[(c + cols * r) * planes + p] = static_cast<float>(v);
            }
    if (std::ranges::all_of(b.values, [&](float v) { return v == b.values.front(); }))
        return BlackLevel::uniform(b.values.front());
    return b;
}

// XYZ to camera under D65: LibRaw's own table for the camera, else (files with DNG colour tags)
// the file's matrix for illuminant D65.
std::optional<color::Mat3> d65_matrix(const Facts& f) {
    const auto rows = [](const float (*m)[3]) {
        std::vector<double> v;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) v.push_back(m[r][c]);
        return v;
    };
    if (auto m = dng::mat3(rows(f.cam_xyz))) return m;
    for (int i = 0; i < 2; ++i)
        if (f.dng_illuminant[i] == 21)
            if (auto m = dng::mat3(rows(f.dng_matrix[i]))) return m;
    return std::nullopt;
}

// LibRaw's flip code as an orientation.
base::Orientation orientation_of(int flip) {
    static constexpr unsigned exif[8] = {1, 2, 4, 3, 5, 8, 6, 7};
    return flip >= 0 && flip < 8 ? *base::from_exif_value(exif[flip]) : base::Orientation::Normal;
}

// The file's metadata from our own readers: a TIFF-based file is one EXIF structure, the others
// (RAF, CR3) carry theirs in blocks.
meta::Metadata file_metadata(std::span<const std::uint8_t> bytes) {
    if (tiff::Tiff::sniff(bytes)) return meta::exif::read_exif(bytes);
    return meta::extract(bytes);
}

}  // namespace

std::expected<RawImage, RawError> map_image(const Facts& f, std::vector<std::uint16_t> samples, bool metadata_only,
                                            RawFormat format, std::uint64_t max_bytes,
                                            std::span<const std::uint8_t> bytes) {
    const std::size_t w = f.raw_width, h = f.raw_height;
    if (w == 0 || h == 0) return std::unexpected(RawError::corrupt("bad dimensions"));
    if (f.colors != 3) return std::unexpected(RawError::unsupported(fmt::format("{} colour sensor", f.colors)));

    RawImage img;
    img.format = format;
    img.width = w;
    img.height = h;
    img.active_area = {f.left_margin, f.top_margin, f.width, f.height};

    const bool mosaic = f.filters != 0;
    img.samples_per_pixel = mosaic ? 1 : 3;
    Period period{1, 1};
    if (mosaic) {
        auto cfa = image_cfa(f);
        if (!cfa) return std::unexpected(cfa.error());
        img.cfa = std::move(*cfa);
        period = pattern_period(f);
    }
    if (w * h * img.samples_per_pixel * sizeof(std::uint16_t) > max_bytes)
        return std::unexpected(RawError::limit("the decoded image needs more memory than allowed"));
    if (!metadata_only && (f.planes != img.samples_per_pixel || samples.size() != w * h * img.samples_per_pixel))
        return std::unexpected(RawError::corrupt("LibRaw's samples do not fill the image"));
    img.data = metadata_only ? std::vector<std::uint16_t>{} : std::move(samples);

    auto black = black_level(f, img.samples_per_pixel, period);
    if (!black) return std::unexpected(black.error());
    img.black = std::move(*black);
    const unsigned maximum = f.maximum;
    if (maximum > 0) img.white = {static_cast<float>(maximum)};
    img.bits_per_sample = maximum > 0 ? std::min<std::uint32_t>(std::bit_width(maximum), 16) : 16;

    const float* mul = f.cam_mul;
    if (std::isfinite(mul[0]) && std::isfinite(mul[1]) && std::isfinite(mul[2]) && mul[0] > 0 && mul[1] > 0 &&
        mul[2] > 0)
        img.wb_multipliers = std::array<float, 3>{mul[0] / mul[1], 1.0f, mul[2] / mul[1]};

    if (auto cm = d65_matrix(f)) {
        img.color.color_matrix2 = *cm;
        img.color.calibration_illuminant2 = 21;  // D65
    }

    // LibRaw's crop is in raw coordinates; ours is relative to the active area.
    const Rect& a = img.active_area;
    if (f.crop_width > 0 && f.crop_height > 0 && f.crop_width != 0xffff && f.crop_left >= a.x && f.crop_top >= a.y &&
        f.crop_left + f.crop_width <= a.x + a.width && f.crop_top + f.crop_height <= a.y + a.height)
        img.default_crop = {f.crop_left - a.x, f.crop_top - a.y, f.crop_width, f.crop_height};
    else
        img.default_crop = {0, 0, a.width, a.height};

    // LibRaw's aspect is pixel width over height; ours stretches the height.
    if (const double pa = f.pixel_aspect; std::isfinite(pa) && pa >= 0.25 && pa <= 4.0)
        img.pixel_aspect = static_cast<float>(1.0 / pa);
    img.orientation = orientation_of(f.flip);

    img.metadata = file_metadata(bytes);
    img.metadata.width = static_cast<std::uint32_t>(img.default_crop.width);
    img.metadata.height = static_cast<std::uint32_t>(img.default_crop.height);

    if (auto ok = img.check(!metadata_only); !ok) return std::unexpected(ok.error());
    return img;
}

}  // namespace zorva::raw::libraw
