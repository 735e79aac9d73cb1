// LibRaw itself: opened from the bytes in memory, one object per call. LibRaw reports failures
// as codes, but it is C++ inside and can throw (allocation, its own exceptions escaping a call);
// every call is fenced, sizes are checked before any copy, and its allocation limit follows the
// caller's. This runs in the helper program, where a crash costs only that process.
#include <libraw/libraw.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include <fmt/format.h>

#include "libraw_facts.h"
#include "zorva/raw/libraw_adapter.h"

namespace zorva::raw::libraw {
namespace {

static_assert(CBLACK_SIZE == LIBRAW_CBLACK_SIZE);

// LibRaw tells of damaged sample data only through this callback, once per unpack: the byte
// where it noticed, or -1 when the data ran past the end of the file.
struct DataErrors {
    int count = 0;
    int position = 0;
};
void note_data_error(void* data, const char*, int position) {
    auto* e = static_cast<DataErrors*>(data);
    if (e->count++ == 0) e->position = position;
}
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

Facts facts_of(LibRaw& lr) {
    const libraw_data_t& d = lr.imgdata;
    const libraw_image_sizes_t& s = d.sizes;
    Facts f;
    f.raw_width = s.raw_width;
    f.raw_height = s.raw_height;
    f.top_margin = s.top_margin;
    f.left_margin = s.left_margin;
    f.width = s.width;
    f.height = s.height;
    f.crop_left = s.raw_inset_crop.cleft;
    f.crop_top = s.raw_inset_crop.ctop;
    f.crop_width = s.raw_inset_crop.cwidth;
    f.crop_height = s.raw_inset_crop.cheight;
    f.pixel_aspect = s.pixel_aspect;
    f.flip = s.flip;
    f.filters = d.idata.filters;
    f.colors = d.idata.colors;
    std::memcpy(f.cdesc, d.idata.cdesc, sizeof f.cdesc);
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 6; ++c) f.xtrans[r][c] = static_cast<std::int8_t>(d.idata.xtrans[r][c]);
    f.black = d.color.black;
    f.maximum = d.color.maximum;
    std::copy_n(d.color.cblack, CBLACK_SIZE, f.cblack);
    std::copy_n(d.color.cam_mul, 4, f.cam_mul);
    std::memcpy(f.cam_xyz, d.color.cam_xyz, sizeof f.cam_xyz);
    for (int i = 0; i < 2; ++i) {
        f.dng_illuminant[i] = d.color.dng_color[i].illuminant;
        std::memcpy(f.dng_matrix[i], d.color.dng_color[i].colormatrix, sizeof f.dng_matrix[i]);
    }
    return f;
}

// The white level an unpack would set, known already from the headers. LibRaw's CRX decoder
// sets it to the full range of the track's bit depth; until then it holds a placeholder.
void settle_levels_without_unpack(LibRaw& lr, Facts& f) {
    if (std::strcmp(lr.unpack_function_name(), "crxLoadRaw()") != 0) return;
    const auto& u = lr.get_internal_data_pointer()->unpacker_data;
    const int track = u.crx_track_selected;
    if (track < 0 || track >= LIBRAW_CRXTRACKS_MAXCOUNT) return;
    const int bits = u.crx_header[track].nBits;
    if (bits > 0 && bits <= 16) f.maximum = (1u << bits) - 1;
}

// Samples of `planes` 16-bit values per pixel, `pitch` bytes per row, copied row by row.
template <class Pixel>
void copy_rows(const Pixel* base, std::size_t pitch, std::size_t w, std::size_t h, std::size_t planes,
               std::span<std::uint16_t> out) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(base);
    const std::size_t stride = sizeof(Pixel) / sizeof(std::uint16_t);
    for (std::size_t y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const std::uint16_t*>(bytes + y * pitch);
        std::uint16_t* to = out.data() + y * w * planes;
        if (stride == planes) {
            std::memcpy(to, row, w * planes * sizeof(std::uint16_t));
            continue;
        }
        for (std::size_t x = 0; x < w; ++x)
            for (std::size_t p = 0; p < planes; ++p) to[x * planes + p] = row[x * stride + p];
    }
}

std::expected<void, RawError> copy_samples(LibRaw& lr, Facts& f, std::uint64_t max_bytes, const SampleSink& sink) {
    const libraw_rawdata_t& rd = lr.imgdata.rawdata;
    const std::size_t w = f.raw_width, h = f.raw_height, pitch = lr.imgdata.sizes.raw_pitch;
    const bool mosaic = f.filters != 0;
    const std::size_t planes = mosaic ? 1 : 3;
    if (w * h * planes * sizeof(std::uint16_t) > max_bytes)
        return std::unexpected(RawError::limit("the decoded image needs more memory than allowed"));
    const auto room = [&] { return sink(w * h * planes); };
    if (mosaic && rd.raw_image && pitch >= w * 2) {
        const auto out = room();
        if (out.size() < w * h) return std::unexpected(RawError::limit("out of memory"));
        copy_rows(rd.raw_image, pitch, w, h, 1, out);
    } else if (!mosaic && rd.color4_image && pitch >= w * 8) {
        const auto out = room();
        if (out.size() < w * h * 3) return std::unexpected(RawError::limit("out of memory"));
        copy_rows(rd.color4_image, pitch, w, h, 3, out);
    } else if (!mosaic && rd.color3_image && pitch >= w * 6) {
        const auto out = room();
        if (out.size() < w * h * 3) return std::unexpected(RawError::limit("out of memory"));
        copy_rows(rd.color3_image, pitch, w, h, 3, out);
    } else {
        return std::unexpected(RawError::unsupported("LibRaw gave no 16-bit samples for this file"));
    }
    f.planes = static_cast<std::uint32_t>(planes);
    return {};
}

}  // namespace

std::expected<Facts, RawError> read(std::span<const std::uint8_t> bytes, bool metadata_only, RawFormat format,
                                    std::uint64_t max_bytes, const SampleSink& sink) {
    if (bytes.empty()) return std::unexpected(RawError::not_raw());
    std::unique_ptr<LibRaw> lr;
    try {
        lr = std::make_unique<LibRaw>(0);
    } catch (const std::bad_alloc&) {
        return std::unexpected(RawError::limit("LibRaw: out of memory"));
    }
    DataErrors errors;
    lr->set_dataerror_handler(note_data_error, &errors);
    lr->set_memerror_handler(quiet_memory, nullptr);
    constexpr std::uint64_t mib = std::uint64_t{1} << 20;
    lr->imgdata.params.max_raw_memory_mb =
        static_cast<unsigned>(std::clamp<std::uint64_t>((max_bytes + mib - 1) / mib, 1, 1u << 20));
    lr->imgdata.params.raw_processing_options |= LIBRAW_PROCESSING_DNG_PREFER_LARGEST_IMAGE;

    // LibRaw's buffer stream only reads; its signature predates const.
    void* data = const_cast<std::uint8_t*>(bytes.data());
    if (auto ok = fenced([&] { return lr->open_buffer(data, bytes.size()); }, format); !ok)
        return std::unexpected(ok.error());
    if (lr->imgdata.sizes.raw_width == 0 || lr->imgdata.sizes.raw_height == 0)
        return std::unexpected(RawError::corrupt("bad dimensions"));
    if (metadata_only) {
        Facts f = facts_of(*lr);
        settle_levels_without_unpack(*lr, f);
        return f;
    }
    const std::uint64_t need = std::uint64_t{lr->imgdata.sizes.raw_width} * lr->imgdata.sizes.raw_height *
                               sizeof(std::uint16_t) * (lr->imgdata.idata.filters ? 1 : 4);
    if (need > max_bytes) return std::unexpected(RawError::limit("the decoded image needs more memory than allowed"));
    const auto unpacked = fenced([&] { return lr->unpack(); }, format);
    // Damage LibRaw noticed decides over its code: the samples it gave are not the file's.
    if (errors.count > 0)
        return std::unexpected(RawError::corrupt(
            errors.position < 0 ? std::string("LibRaw: the file ends inside its raw data")
                                : fmt::format("LibRaw: damaged raw data near byte {}", errors.position)));
    if (!unpacked) return std::unexpected(unpacked.error());
    Facts f = facts_of(*lr);
    try {
        if (auto ok = copy_samples(*lr, f, max_bytes, sink); !ok) return std::unexpected(ok.error());
    } catch (const std::bad_alloc&) {
        return std::unexpected(RawError::limit("out of memory"));
    }
    return f;
}

}  // namespace zorva::raw::libraw
