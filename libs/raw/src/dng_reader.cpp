// decode_as: the raw IFD's samples, interleaving undone, linearised, with levels, areas, CFA
// layout, opcode lists, colour, metadata, orientation and pixel aspect.
#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <fmt/format.h>

#include "zorva/meta/exif.h"
#include "zorva/raw/dng.h"

namespace zorva::raw::dng {
namespace {

// Moves stored line i to rows[i] and stored column j to cols[j], keeping the spp samples of a
// pixel together. The size test must come first, since the copies below index data by width,
// height and spp without further checks. data is replaced only once the whole copy is done.
template <class T>
std::expected<void, RawError> deinterleave(std::vector<T>& data, std::size_t width, std::size_t height,
                                           std::size_t spp, std::size_t row_factor, std::size_t col_factor) {
    std::size_t n = 0;
    if (__builtin_mul_overflow(width, height, &n) || __builtin_mul_overflow(n, spp, &n))
        return std::unexpected(RawError::corrupt("image too large"));
    if (n != data.size()) return std::unexpected(RawError::corrupt("mosaic size does not match the image"));
    const auto rows = field_map(height, row_factor);
    const auto cols = field_map(width, col_factor);
    std::vector<T> out(n, T{});
    for (std::size_t i = 0; i < height; ++i)
        for (std::size_t j = 0; j < width; ++j)
            std::copy_n(data.begin() + static_cast<std::ptrdiff_t>((i * width + j) * spp), spp,
                        out.begin() + static_cast<std::ptrdiff_t>((rows[i] * width + cols[j]) * spp));
    data = std::move(out);
    return {};
}

// Values are tested after narrowing to float, and a bad one is stored as 0 rather than skipped, so
// the list keeps its length and every later value its position.
std::vector<float> finite_floats(const std::optional<std::vector<double>>& v) {
    std::vector<float> out;
    if (!v) return out;
    for (const double d : *v) {
        const auto f = static_cast<float>(d);
        out.push_back(std::isfinite(f) ? f : 0.0f);
    }
    return out;
}

// The repeat size falls back to 1 x 1 unless both dimensions lie in 1..16.
BlackLevel black_level(const tiff::Ifd& raw, std::size_t spp) {
    std::size_t rows = 1, cols = 1;
    if (const auto d = raw.u64s(50713); d && d->size() == 2 && (*d)[0] >= 1 && (*d)[0] <= 16 && (*d)[1] >= 1 &&
                                        (*d)[1] <= 16)
        rows = (*d)[0], cols = (*d)[1];
    BlackLevel b;
    b.values = finite_floats(raw.f64s(50714));
    b.repeat_rows = rows;
    b.repeat_cols = cols;
    // The list must hold one value per pattern cell and sample. With a 2 x 2 repeat and one sample
    // per pixel that is 4; a list of 3 is reduced to its first value with a 1 x 1 repeat, and an
    // empty one to 0.
    if (b.values.size() != rows * cols * spp || b.values.size() == 1) {
        b.values = {b.values.empty() ? 0.0f : b.values.front()};
        b.repeat_rows = b.repeat_cols = 1;
    }
    b.delta_h = finite_floats(raw.f64s(50715));
    b.delta_v = finite_floats(raw.f64s(50716));
    return b;
}

// The tag's order is top, left, bottom, right, while Rect takes x, y, width, height: 10, 20, 3010,
// 4020 becomes {20, 10, 4000, 3000}. An area that is empty or reaches outside the image is
// replaced by the whole image.
Rect active_area(const tiff::Ifd& raw, std::size_t width, std::size_t height) {
    if (const auto a = raw.u64s(50829); a && a->size() == 4) {
        const std::uint64_t top = (*a)[0], left = (*a)[1], bottom = (*a)[2], right = (*a)[3];
        if (top < bottom && right <= width && bottom <= height && left < right)
            return {left, top, right - left, bottom - top};
    }
    return {0, 0, width, height};
}

// Converting a double of 2^64 or more to an integer is undefined, so such values saturate.
// Negative numbers and NaN must be kept out by the caller, as the comparisons in default_crop do.
std::size_t round_size(double v) {
    const double r = std::round(v);
    return r >= 1.8446744073709552e19 ? SIZE_MAX : static_cast<std::size_t>(r);
}

// The crop is relative to the active area, not to the full image. In a 4000 x 3000 area, origin 8,
// 8 with size 4000, 2990 gives x 8, y 8, width 3992 and height 2990.
Rect default_crop(const tiff::Ifd& raw, const Rect& area) {
    const auto origin = raw.f64s(50719), size = raw.f64s(50720);
    if (origin && size && origin->size() == 2 && size->size() == 2 && (*size)[0] >= 1 && (*size)[1] >= 1 &&
        (*origin)[0] >= 0 && (*origin)[1] >= 0) {
        Rect c;
        // The origin is limited to the area before the sizes are worked out, so area.width - c.x
        // and area.height - c.y cannot wrap below zero. An origin at or past the edge gives a crop
        // of size 0.
        c.y = std::min(round_size((*origin)[1]), area.height);
        c.x = std::min(round_size((*origin)[0]), area.width);
        c.width = std::min(area.width - c.x, round_size((*size)[0]));
        c.height = std::min(area.height - c.y, round_size((*size)[1]));
        return c;
    }
    return {0, 0, area.width, area.height};
}

std::string trimmed(std::string s) {
    const auto space = [](unsigned char ch) { return std::isspace(ch) != 0; };
    while (!s.empty() && space(static_cast<unsigned char>(s.back()))) s.pop_back();
    std::size_t i = 0;
    while (i < s.size() && space(static_cast<unsigned char>(s[i]))) ++i;
    return s.substr(i);
}

// Builds the colour pattern in image coordinates, with codes 0 to 2 naming positions in the plane
// list. The pattern size is settled first because the default pattern and the length test both
// depend on it.
std::expected<Cfa, RawError> cfa_layout(const tiff::Ifd& ifd0, const tiff::Ifd& raw, RawFormat format,
                                        std::size_t spp, const Rect& area) {
    if (const auto layout = raw.u16(50711); layout && *layout != 1)
        return std::unexpected(RawError::unsupported("non-rectangular CFA layout"));
    std::size_t rows = 2, cols = 2;
    if (raw.contains(33421)) {
        const auto d = raw.u64s(33421);
        if (!d || d->size() != 2 || (*d)[0] < 1 || (*d)[0] > 16 || (*d)[1] < 1 || (*d)[1] > 16)
            return std::unexpected(RawError::corrupt("bad CFARepeatPatternDim"));
        rows = (*d)[0], cols = (*d)[1];
    }
    std::vector<std::uint8_t> codes;
    if (const auto p = raw.bytes(33422)) {
        codes.assign(p->begin(), p->end());
    } else if (format != RawFormat::Dng && rows == 2 && cols == 2) {
        // Only files read as something other than DNG may lack the pattern, and only with a 2 x 2
        // repeat; they get red, green, green, blue.
        codes = {0, 1, 1, 2};
    } else {
        return std::unexpected(RawError::corrupt("missing CFAPattern"));
    }
    if (codes.size() != rows * cols) return std::unexpected(RawError::corrupt("CFAPattern size mismatch"));
    std::vector<std::uint8_t> planes{0, 1, 2};
    if (const auto p = raw.bytes(50710)) planes.assign(p->begin(), p->end());
    // Each code is replaced by its position in planes, so with planes 2, 1, 0 a stored 2 becomes
    // 0. A code not in the list, or one found past the third plane, ends the decode.
    for (auto& code : codes) {
        const auto it = std::ranges::find(planes, code);
        const auto pos = static_cast<std::size_t>(it - planes.begin());
        if (it == planes.end() || pos > 2) return std::unexpected(RawError::unsupported("CFA with more than three colours"));
        code = static_cast<std::uint8_t>(pos);
    }
    if (spp != 1) return std::unexpected(RawError::unsupported("CFA data with several samples per pixel"));
    Cfa cfa{std::move(codes), cols, rows};
    const auto own = [](const tiff::Ifd& ifd) {
        const auto s = ifd.string(305);
        return s && trimmed(*s) == "Kelvara Zorva";
    };
    // When either IFD's tag 305 matches, the pattern is taken as already counted from the image's
    // corner and is not shifted.
    if (own(raw) || own(ifd0)) return cfa;
    // Otherwise the pattern starts at the active area's corner. The shift makes area.x plus the
    // shift a multiple of cols: with cols 2 and area.x 5 it is 1, and with area.x 4 it is 2, a
    // full period.
    return cfa.shifted(cols - area.x % cols, rows - area.y % rows);
}

// A stored infinity becomes its plane's white, NaN and negative infinity 0.
void clean_floats(std::vector<float>& samples, std::size_t spp, const std::vector<float>& white) {
    for (std::size_t i = 0; i < samples.size(); ++i) {
        float& v = samples[i];
        // All exponent bits set means infinity or NaN; every other value is left alone. white must
        // not be empty, because white.front() stands in for planes without a level of their own.
        if ((std::bit_cast<std::uint32_t>(v) & 0x7F800000u) != 0x7F800000u) continue;
        const std::size_t p = i % spp;
        v = (std::isinf(v) && v > 0) ? (p < white.size() ? white[p] : white.front()) : 0.0f;
    }
}

}  // namespace

// Samples are read, put in image order, then linearised, and only after that are levels and areas
// attached. With metadata_only set, de-interleaving and float cleaning are skipped while the tags
// are still read.
std::expected<RawImage, RawError> decode_as(std::span<const std::uint8_t> bytes, bool metadata_only, RawFormat format,
                                            std::uint64_t max_bytes) {
    auto parsed = tiff::Tiff::parse(bytes);
    if (!parsed) return std::unexpected(RawError::from(parsed.error()));
    const tiff::Tiff& t = *parsed;
    const tiff::Ifd* raw = raw_ifd(t);
    if (!raw) return std::unexpected(RawError::corrupt("DNG without a raw image IFD"));
    const tiff::Ifd& ifd0 = t.ifds.front();
    // Metadata can still be read from a file with this compression, so only a full decode is
    // refused here.
    if (const auto c = raw->u16(259); !metadata_only && c && *c == 9)
        return std::unexpected(RawError::unsupported(fmt::format("DNG compression {} (GoPro VC-5) is not decoded yet", *c)));
    const auto info = raw->image();
    if (!info) return std::unexpected(RawError::from(info.error()));
    const std::size_t spp = info->samples;
    if (spp != 1 && spp != 3 && spp != 4)
        return std::unexpected(RawError::unsupported(fmt::format("{} samples per pixel", spp)));
    auto data = tiffraw::read_image_in(metadata_only, bytes, *info, t.order, tiffraw::Packing::Msb, max_bytes);
    if (!data) return std::unexpected(data.error());

    RawImage img;
    img.data = std::move(*data);
    img.width = info->width;
    img.height = info->height;
    img.samples_per_pixel = spp;
    img.bits_per_sample = info->bits.empty() ? 1 : info->bits[0];
    img.format = format;

    if (!metadata_only) {
        // An absent factor counts as 1, meaning no interleaving on that axis. If either exceeds 1,
        // both must lie in 1..16.
        const std::size_t rf = raw->u16(50975).value_or(1), cf = raw->u16(52547).value_or(1);
        if (rf > 1 || cf > 1) {
            if (rf < 1 || rf > 16 || cf < 1 || cf > 16)
                return std::unexpected(RawError::unsupported(fmt::format("interleave factors {} \u00d7 {}", rf, cf)));
            auto r = std::visit([&](auto& v) { return deinterleave(v, img.width, img.height, spp, rf, cf); }, img.data);
            if (!r) return std::unexpected(r.error());
        }
    }

    const bool is_float = info->sample_format == 3;
    if (const auto table = raw->u64s(50712); table && !table->empty() && !is_float) {
        std::vector<std::uint16_t> lut(table->size());
        // Entries are capped at 65535 before narrowing; a plain cast would wrap 65536 to 0.
        std::ranges::transform(*table, lut.begin(),
                               [](std::uint64_t v) { return static_cast<std::uint16_t>(std::min<std::uint64_t>(v, 65535)); });
        // A sample past the end of the table takes the last entry: with 256 entries, 300 reads
        // lut[255]. The table is known not to be empty, so size() - 1 cannot wrap.
        if (auto* s = std::get_if<std::vector<std::uint16_t>>(&img.data))
            for (auto& v : *s) v = lut[std::min<std::size_t>(v, lut.size() - 1)];
        img.linearized = true;
    }

    // Without a usable white level, integers get the largest value of their bit depth, such as
    // 16383 for 14 bits, and floats get 1.
    const float default_white =
        is_float ? 1.0f : static_cast<float>((std::uint32_t{1} << std::min<std::uint32_t>(img.bits_per_sample, 16)) - 1);
    if (const auto levels = raw->f64s(50717))
        for (const double w : *levels)
            if (static_cast<float>(w) > 0) img.white.push_back(static_cast<float>(w));
    if (img.white.empty()) img.white = {default_white};
    // This has to follow the white levels, since infinities are replaced by them and clean_floats
    // needs at least one.
    if (!metadata_only && is_float)
        if (auto* s = std::get_if<std::vector<float>>(&img.data)) clean_floats(*s, spp, img.white);

    img.black = black_level(*raw, spp);
    // The active area comes before the crop and the CFA layout, which both use it.
    img.active_area = active_area(*raw, img.width, img.height);
    img.default_crop = default_crop(*raw, img.active_area);
    if (info->photometric == 32803) {
        auto cfa = cfa_layout(ifd0, *raw, format, spp, img.active_area);
        if (!cfa) return std::unexpected(cfa.error());
        img.cfa = std::move(*cfa);
    }
    const auto list = [&](std::uint16_t tag) {
        const auto b = raw->bytes(tag);
        return b ? opcodes::parse_list(*b) : std::vector<opcodes::Opcode>{};
    };
    img.opcodes1 = list(51008);
    img.opcodes2 = list(51009);
    img.opcodes3 = list(51022);
    img.metadata = meta::exif::from_tiff(t);
    // Set after from_tiff, whose result would otherwise overwrite them, so the reported size is
    // that of the crop.
    img.metadata.width = static_cast<std::uint32_t>(std::min<std::size_t>(img.default_crop.width, UINT32_MAX));
    img.metadata.height = static_cast<std::uint32_t>(std::min<std::size_t>(img.default_crop.height, UINT32_MAX));
    if (const auto o = ifd0.u16(274)) img.orientation = base::from_exif_value(*o).value_or(base::Orientation::Normal);
    img.color = color_data(ifd0, *raw, t.order);
    // Only clearly non-square pixels are recorded: scales 1 and 2 give 2, while a ratio below 1.5
    // or above 4 leaves the field's default.
    if (const auto s = raw->f64s(50718); s && s->size() == 2 && (*s)[0] > 0 && (*s)[1] > 0) {
        const double ratio = (*s)[1] / (*s)[0];
        if (ratio >= 1.5 && ratio <= 4.0) img.pixel_aspect = static_cast<float>(ratio);
    }
    if (auto ok = img.check(!metadata_only); !ok) return std::unexpected(ok.error());
    return img;
}

}  // namespace zorva::raw::dng
