// LibRaw behind the makers' decoders. LibRaw reports failures as codes, but it is C++ inside
// and can throw (allocation, its own exceptions escaping a call); every call is fenced, sizes
// are checked before any copy, and its allocation limit follows the caller's.
#include "zorva/raw/libraw_adapter.h"

#include <libraw/libraw.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <numeric>
#include <string_view>

#include <fmt/format.h>

#include "zorva/meta/exif.h"
#include "zorva/meta/extract.h"
#include "zorva/raw/dng.h"
#include "zorva/tiff/tiff.h"

namespace zorva::raw::libraw {
namespace {

struct Closer {
    void operator()(libraw_data_t* p) const noexcept { libraw_close(p); }
};
using Handle = std::unique_ptr<libraw_data_t, Closer>;

// LibRaw's default handlers print to the standard error stream.
void quiet_data(void*, const char*, int) {}
void quiet_memory(void*, const char*, const char*) {}

RawError from_code(int code, RawFormat format) {
    const std::string what = libraw_strerror(code);
    switch (code) {
        case LIBRAW_FILE_UNSUPPORTED:
        case LIBRAW_NOT_IMPLEMENTED:
            return RawError::unsupported(
                fmt::format("{} file that LibRaw {} does not read", format_name(format), version()));
        case LIBRAW_UNSUFFICIENT_MEMORY:
        case LIBRAW_TOO_BIG:
        case LIBRAW_MEMPOOL_OVERFLOW: return RawError::limit("LibRaw: " + what);
        default: return RawError::corrupt("LibRaw: " + what);
    }
}

// Runs one LibRaw call; an exception becomes the error it stands for.
template <class F>
std::expected<void, RawError> fenced(F&& call, RawFormat format) {
    try {
        const int code = call();
        if (code != LIBRAW_SUCCESS) return std::unexpected(from_code(code, format));
        return {};
    } catch (const std::bad_alloc&) {
        return std::unexpected(RawError::limit("LibRaw: out of memory"));
    } catch (...) {
        return std::unexpected(RawError::corrupt("LibRaw failed on this file"));
    }
}

// LibRaw's colour numbers (0 to 3, named by cdesc) as ours; 3 for anything else, which the
// image check then refuses with the pattern's name.
std::uint8_t our_colour(const libraw_iparams_t& id, int index) {
    if (index < 0 || index > 3) return 3;
    switch (id.cdesc[index]) {
        case 'R': return 0;
        case 'G': return 1;
        case 'B': return 2;
        default: return 3;
    }
}

// LibRaw's colour number at (row, column) of the visible area.
int visible_colour(const libraw_iparams_t& id, std::size_t r, std::size_t c) {
    if (id.filters == 9) return id.xtrans[r % 6][c % 6];
    return static_cast<int>(id.filters >> ((((r << 1) & 14) | (c & 1)) << 1) & 3);
}

// The pattern's size in LibRaw's visible coordinates: 6 x 6 for X-Trans, else the shortest
// row period of dcraw's 8 x 2 filter word.
struct Period {
    std::size_t rows = 0, cols = 0;
};
Period pattern_period(const libraw_iparams_t& id) {
    if (id.filters == 9) return {6, 6};
    for (const std::size_t rows : {std::size_t{2}, std::size_t{4}}) {
        bool repeats = true;
        for (std::size_t r = rows; r < 8 && repeats; ++r)
            for (std::size_t c = 0; c < 2; ++c) repeats = repeats && visible_colour(id, r, c) == visible_colour(id, r % rows, c);
        if (repeats) return {rows, 2};
    }
    return {8, 2};
}

// The CFA phased to the image origin: the visible area starts at (left, top).
std::expected<Cfa, RawError> image_cfa(const libraw_iparams_t& id, std::size_t left, std::size_t top) {
    if (id.filters != 9 && id.filters < 1000)
        return std::unexpected(RawError::unsupported(fmt::format("LibRaw colour filter layout {}", id.filters)));
    const Period p = pattern_period(id);
    Cfa visible{std::vector<std::uint8_t>(p.rows * p.cols), p.cols, p.rows};
    for (std::size_t r = 0; r < p.rows; ++r)
        for (std::size_t c = 0; c < p.cols; ++c) visible.pattern[c + p.cols * r] = our_colour(id, visible_colour(id, r, c));
    return visible.shifted((p.cols - left % p.cols) % p.cols, (p.rows - top % p.rows) % p.rows);
}

// Black per position of the visible area: LibRaw's common level, its per-colour addition and
// its own repeat pattern, folded into one repeat of BlackLevel (phased to the active area).
std::expected<BlackLevel, RawError> black_level(const libraw_colordata_t& color, const libraw_iparams_t& id,
                                                std::size_t planes, Period cfa) {
    std::size_t pr = color.cblack[4], pc = color.cblack[5];
    if (pr == 0 || pc == 0) pr = pc = 0;
    if (pr * pc > LIBRAW_CBLACK_SIZE - 6) return std::unexpected(RawError::corrupt("LibRaw black level pattern too large"));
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
                const int ch = planes == 1 ? visible_colour(id, r, c) : static_cast<int>(p);
                double v = static_cast<double>(color.black) + color.cblack[ch];
                if (pr) v += color.cblack[6 + (r % pr) * pc + c % pc];
                b.values[(c + cols * r) * planes + p] = static_cast<float>(v);
            }
    if (std::ranges::all_of(b.values, [&](float v) { return v == b.values.front(); }))
        return BlackLevel::uniform(b.values.front());
    return b;
}

// XYZ to camera under D65: LibRaw's own table for the camera, else (files with DNG colour tags)
// the file's matrix for illuminant D65.
std::optional<color::Mat3> d65_matrix(const libraw_colordata_t& color) {
    const auto rows = [](const float (*m)[3]) {
        std::vector<double> v;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) v.push_back(m[r][c]);
        return v;
    };
    if (auto m = dng::mat3(rows(color.cam_xyz))) return m;
    for (const auto& d : color.dng_color)
        if (d.illuminant == 21)
            if (auto m = dng::mat3(rows(d.colormatrix))) return m;
    return std::nullopt;
}

// LibRaw's flip code as the EXIF orientation minus one.
std::uint8_t orientation_of(int flip) {
    static constexpr std::uint8_t exif[8] = {1, 2, 4, 3, 5, 8, 6, 7};
    return flip >= 0 && flip < 8 ? static_cast<std::uint8_t>(exif[flip] - 1) : 0;
}

// The file's metadata from our own readers: a TIFF-based file is one EXIF structure, the others
// (RAF, CR3) carry theirs in blocks.
meta::Metadata file_metadata(std::span<const std::uint8_t> bytes) {
    if (tiff::Tiff::sniff(bytes)) return meta::exif::read_exif(bytes);
    return meta::extract(bytes);
}

// Samples of `planes` 16-bit values per pixel, `pitch` bytes per row, copied row by row.
template <class Pixel>
std::vector<std::uint16_t> copy_rows(const Pixel* base, std::size_t pitch, std::size_t w, std::size_t h,
                                     std::size_t planes) {
    std::vector<std::uint16_t> out(w * h * planes);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(base);
    for (std::size_t y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const std::uint16_t*>(bytes + y * pitch);
        const std::size_t stride = sizeof(Pixel) / sizeof(std::uint16_t);
        for (std::size_t x = 0; x < w; ++x)
            for (std::size_t p = 0; p < planes; ++p) out[(y * w + x) * planes + p] = row[x * stride + p];
    }
    return out;
}

std::expected<RawImage, RawError> map_image(libraw_data_t& lr, bool metadata_only, RawFormat format,
                                            std::uint64_t max_bytes, std::span<const std::uint8_t> bytes) {
    const libraw_image_sizes_t& s = lr.sizes;
    const libraw_iparams_t& id = lr.idata;
    const std::size_t w = s.raw_width, h = s.raw_height;
    if (w == 0 || h == 0) return std::unexpected(RawError::corrupt("bad dimensions"));
    if (id.colors != 3) return std::unexpected(RawError::unsupported(fmt::format("{} colour sensor", id.colors)));

    RawImage img;
    img.format = format;
    img.width = w;
    img.height = h;
    img.active_area = {s.left_margin, s.top_margin, s.width, s.height};

    const bool mosaic = id.filters != 0;
    img.samples_per_pixel = mosaic ? 1 : 3;
    Period period{1, 1};
    if (mosaic) {
        auto cfa = image_cfa(id, s.left_margin, s.top_margin);
        if (!cfa) return std::unexpected(cfa.error());
        img.cfa = std::move(*cfa);
        period = pattern_period(id);
    }
    if (w * h * img.samples_per_pixel * sizeof(std::uint16_t) > max_bytes)
        return std::unexpected(RawError::limit("the decoded image needs more memory than allowed"));

    if (metadata_only) {
        img.data = std::vector<std::uint16_t>{};
    } else {
        const libraw_rawdata_t& rd = lr.rawdata;
        const std::size_t pitch = s.raw_pitch;
        if (mosaic && rd.raw_image && pitch >= w * 2) {
            img.data = copy_rows(rd.raw_image, pitch, w, h, 1);
        } else if (!mosaic && rd.color4_image && pitch >= w * 8) {
            img.data = copy_rows(rd.color4_image, pitch, w, h, 3);
        } else if (!mosaic && rd.color3_image && pitch >= w * 6) {
            img.data = copy_rows(rd.color3_image, pitch, w, h, 3);
        } else {
            return std::unexpected(RawError::unsupported("LibRaw gave no 16-bit samples for this file"));
        }
    }

    auto black = black_level(lr.color, id, img.samples_per_pixel, period);
    if (!black) return std::unexpected(black.error());
    img.black = std::move(*black);
    const unsigned maximum = lr.color.maximum;
    if (maximum > 0) img.white = {static_cast<float>(maximum)};
    img.bits_per_sample = maximum > 0 ? std::min<std::uint32_t>(std::bit_width(maximum), 16) : 16;

    const float* mul = lr.color.cam_mul;
    if (std::isfinite(mul[0]) && std::isfinite(mul[1]) && std::isfinite(mul[2]) && mul[0] > 0 && mul[1] > 0 &&
        mul[2] > 0)
        img.wb_multipliers = std::array<float, 3>{mul[0] / mul[1], 1.0f, mul[2] / mul[1]};

    if (auto cm = d65_matrix(lr.color)) {
        img.color.color_matrix2 = *cm;
        img.color.calibration_illuminant2 = 21;  // D65
    }

    // LibRaw's crop is in raw coordinates; ours is relative to the active area.
    const libraw_raw_inset_crop_t& crop = s.raw_inset_crop;
    const Rect& a = img.active_area;
    if (crop.cwidth > 0 && crop.cheight > 0 && crop.cwidth != 0xffff && crop.cleft >= a.x && crop.ctop >= a.y &&
        crop.cleft + crop.cwidth <= a.x + a.width && crop.ctop + crop.cheight <= a.y + a.height)
        img.default_crop = {crop.cleft - a.x, crop.ctop - a.y, crop.cwidth, crop.cheight};
    else
        img.default_crop = {0, 0, a.width, a.height};

    // LibRaw's aspect is pixel width over height; ours stretches the height.
    if (const double pa = s.pixel_aspect; std::isfinite(pa) && pa >= 0.25 && pa <= 4.0)
        img.pixel_aspect = static_cast<float>(1.0 / pa);
    img.orientation = orientation_of(s.flip);

    img.metadata = file_metadata(bytes);
    img.metadata.width = static_cast<std::uint32_t>(img.default_crop.width);
    img.metadata.height = static_cast<std::uint32_t>(img.default_crop.height);

    if (auto ok = img.check(!metadata_only); !ok) return std::unexpected(ok.error());
    return img;
}

}  // namespace

std::string version() { return libraw_version(); }

std::expected<RawImage, RawError> decode(std::span<const std::uint8_t> bytes, bool metadata_only, RawFormat format,
                                         std::uint64_t max_bytes) {
    if (bytes.empty()) return std::unexpected(RawError::not_raw());
    Handle lr{libraw_init(0)};
    if (!lr) return std::unexpected(RawError::limit("LibRaw: out of memory"));
    libraw_set_dataerror_handler(lr.get(), quiet_data, nullptr);
    libraw_set_memerror_handler(lr.get(), quiet_memory, nullptr);
    constexpr std::uint64_t mib = std::uint64_t{1} << 20;
    lr->params.max_raw_memory_mb = static_cast<unsigned>(std::clamp<std::uint64_t>((max_bytes + mib - 1) / mib, 1, 1u << 20));
    lr->params.raw_processing_options |= LIBRAW_PROCESSING_DNG_PREFER_LARGEST_IMAGE;

    // LibRaw's buffer stream only reads; its signature predates const.
    void* data = const_cast<std::uint8_t*>(bytes.data());
    if (auto ok = fenced([&] { return libraw_open_buffer(lr.get(), data, bytes.size()); }, format); !ok)
        return std::unexpected(ok.error());
    if (!metadata_only) {
        const std::uint64_t need = std::uint64_t{lr->sizes.raw_width} * lr->sizes.raw_height * sizeof(std::uint16_t) *
                                   (lr->idata.filters ? 1 : 4);
        if (need > max_bytes)
            return std::unexpected(RawError::limit("the decoded image needs more memory than allowed"));
        if (auto ok = fenced([&] { return libraw_unpack(lr.get()); }, format); !ok) return std::unexpected(ok.error());
    }
    try {
        return map_image(*lr, metadata_only, format, max_bytes, bytes);
    } catch (const std::bad_alloc&) {
        return std::unexpected(RawError::limit("out of memory"));
    }
}

}  // namespace zorva::raw::libraw
