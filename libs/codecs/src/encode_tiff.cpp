// TIFF output through libtiff, into a growing buffer in memory, with the errors kept per handle.
#include "zorva/codecs/encode_tiff.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include <libdeflate.h>
#include <tiffio.h>

#include <oneapi/tbb/enumerable_thread_specific.h>

#include "encode_detail.h"
#include "tiff_memory.h"
#include "zorva/base/discard_pages.h"
#include "zorva/base/guard.h"
#include "zorva/base/large_pages.h"
#include "zorva/base/parallel.h"

namespace zorva::codecs::encode {

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::array<std::string_view, 4> NAMES = {"None", "Lzw", "Deflate", "PackBits"};

struct Sink {
    Bytes bytes;
    std::uint64_t pos = 0;
    std::string error;  // the first one libtiff reported
};

Sink& sink(thandle_t h) { return *static_cast<Sink*>(h); }

tmsize_t read_proc(thandle_t h, void* buf, tmsize_t size) { return tiff_codec::read_at(sink(h).bytes, sink(h).pos, buf, size); }

// libtiff is C: a failed allocation must come back as a short write, not as an exception.
tmsize_t write_proc(thandle_t h, void* buf, tmsize_t size) noexcept {
    Sink& s = sink(h);
    if (size < 0) return -1;
    const std::uint64_t end = s.pos + static_cast<std::uint64_t>(size);
    try {
        if (end > s.bytes.size()) {
            if (end > s.bytes.capacity()) s.bytes.reserve(std::max<std::uint64_t>(end, s.bytes.capacity() * 2));
            s.bytes.resize(end);
        }
    } catch (...) {
        return -1;
    }
    std::memcpy(s.bytes.data() + s.pos, buf, static_cast<std::size_t>(size));
    s.pos = end;
    return size;
}

toff_t seek_proc(thandle_t h, toff_t off, int whence) {
    return tiff_codec::seek_within(sink(h).pos, sink(h).bytes.size(), off, whence);
}

int close_proc(thandle_t) { return 0; }
toff_t size_proc(thandle_t h) { return sink(h).bytes.size(); }
int map_proc(thandle_t, void**, toff_t*) { return 0; }
void unmap_proc(thandle_t, void*, toff_t) {}

int on_error(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
    return tiff_codec::keep_first_error(static_cast<Sink*>(user)->error, module, fmt, ap);
}

struct TiffClose {
    void operator()(TIFF* t) const noexcept { TIFFClose(t); }
};

std::unexpected<Error> failure(const Sink& s, const char* what) {
    return std::unexpected(Error::encode(s.error.empty() ? std::string(what) : s.error));
}

// Grey-and-alpha pixels as RGBA: (g, a) to (g, g, g, a).
template <class T>
std::vector<T> expand_grey_alpha(std::span<const T> px, std::size_t pixels) {
    std::vector<T> out(pixels * 4);
    for (std::size_t i = 0; i < pixels; ++i) {
        out[4 * i] = out[4 * i + 1] = out[4 * i + 2] = px[2 * i];
        out[4 * i + 3] = px[2 * i + 1];
    }
    return out;
}

struct CompressorFree {
    void operator()(libdeflate_compressor* c) const noexcept { libdeflate_free_compressor(c); }
};
using Compressor = std::unique_ptr<libdeflate_compressor, CompressorFree>;

// The strips a batch of Deflate strips holds at once, compressed.
constexpr std::uint32_t DEFLATE_BATCH = 32;

// libtiff's own encoding of one strip, done outside it: horizontal differencing of each row
// (each sample minus the one a pixel before, wrapping) for integer samples, then the zlib
// stream libdeflate makes at the level libtiff asks of it (ZIPQUALITY 1).
template <class T>
Bytes deflate_strip(const std::uint8_t* strip, std::size_t rows, std::size_t row_bytes, std::uint16_t channels,
                    bool predict, libdeflate_compressor* compressor) {
    const std::size_t size = rows * row_bytes;
    std::vector<T> differenced;
    const void* input = strip;
    if (predict) {
        const std::size_t n = row_bytes / sizeof(T);
        const T* from = reinterpret_cast<const T*>(strip);
        differenced.resize(rows * n);
        for (std::size_t y = 0; y < rows; ++y) {
            const T* s = from + y * n;
            T* d = differenced.data() + y * n;
            for (std::size_t i = 0; i < n; ++i) d[i] = i < channels ? s[i] : static_cast<T>(s[i] - s[i - channels]);
        }
        input = differenced.data();
    }
    Bytes out(libdeflate_zlib_compress_bound(compressor, size));
    out.resize(libdeflate_zlib_compress(compressor, input, size, out.data(), out.size()));
    return out;
}

// Deflate strips compressed on the worker pool, a batch at a time, and handed to libtiff in
// order as they are: the file is the one libtiff (with libdeflate) writes strip by strip on
// one thread, to the byte.
bool write_deflate_strips(TIFF* t, const std::uint8_t* data, std::uint32_t height, std::uint32_t rows_per_strip,
                          std::size_t row_bytes, std::uint16_t channels, std::uint16_t bits, bool predict,
                          const std::function<void(std::uint32_t, std::uint32_t)>& spent) {
    constexpr int LEVEL = 1;
    oneapi::tbb::enumerable_thread_specific<Compressor> compressors;
    const std::uint32_t strips = (height + rows_per_strip - 1) / rows_per_strip;
    std::vector<Bytes> batch(DEFLATE_BATCH);
    for (std::uint32_t first = 0; first < strips; first += DEFLATE_BATCH) {
        const std::uint32_t count = std::min(DEFLATE_BATCH, strips - first);
        std::atomic<bool> made = true;
        base::par_for(count, [&](std::size_t i) {
            const std::uint32_t k = first + static_cast<std::uint32_t>(i);
            const std::size_t rows = std::min(rows_per_strip, height - k * rows_per_strip);
            Compressor& c = compressors.local();
            if (!c) c.reset(libdeflate_alloc_compressor(LEVEL));
            if (!c) {
                made = false;
                return;
            }
            const std::uint8_t* strip = data + std::size_t{k} * rows_per_strip * row_bytes;
            batch[i] = bits == 16 ? deflate_strip<std::uint16_t>(strip, rows, row_bytes, channels, predict, c.get())
                                  : deflate_strip<std::uint8_t>(strip, rows, row_bytes, channels, predict, c.get());
            if (batch[i].empty()) made = false;
        });
        if (!made) return false;
        spent(first, count);
        for (std::uint32_t i = 0; i < count; ++i) {
            if (TIFFWriteRawStrip(t, first + i, batch[i].data(), static_cast<tmsize_t>(batch[i].size())) < 0) return false;
            batch[i] = {};
        }
    }
    return true;
}

std::expected<Bytes, Error> tiff_unguarded(const EncodeImage& image, TiffCompression compression,
                                           const EncodeMetadata& metadata, bool spend) {
    if (auto ok = image.validate(); !ok) return std::unexpected(ok.error());
    const std::size_t pixels = std::size_t{image.width} * image.height;
    const bool is_float = std::holds_alternative<F32>(image.samples);
    const std::uint16_t bits = std::visit([](const auto& s) { return static_cast<std::uint16_t>(8 * sizeof(s[0])); }, image.samples);
    const std::uint16_t channels = image.channels == 2 ? 4 : image.channels;

    // The samples as libtiff takes them: borrowed, or expanded for grey with alpha.
    std::vector<std::uint8_t> expanded8;
    std::vector<std::uint16_t> expanded16;
    std::vector<float> expanded32;
    const std::uint8_t* data = nullptr;
    std::visit(
        [&](const auto& s) {
            using T = std::remove_cvref_t<decltype(s[0])>;
            if (image.channels != 2) {
                data = reinterpret_cast<const std::uint8_t*>(s.data());
                return;
            }
            auto e = expand_grey_alpha<T>(s, pixels);
            data = reinterpret_cast<const std::uint8_t*>(e.data());
            if constexpr (std::is_same_v<T, std::uint8_t>) expanded8 = std::move(e);
            else if constexpr (std::is_same_v<T, std::uint16_t>) expanded16 = std::move(e);
            else expanded32 = std::move(e);
        },
        image.samples);

    Sink s;
    // The whole file at once (the samples, the tags and their values): growing it by doubling
    // would copy it several times and hold up to twice its size.
    const std::size_t tags = std::size_t{64} << 10;
    const std::size_t extra = tags + (metadata.icc ? metadata.icc->size() : 0) + (metadata.xmp ? metadata.xmp->size() : 0);
    s.bytes.reserve(pixels * channels * (bits / 8) + extra);
    // Written front to back by one thread: large pages make that a fault per 2 MiB.
    base::advise_huge_pages(s.bytes.data(), s.bytes.capacity());
    TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
    if (!opts) throw std::bad_alloc();
    TIFFOpenOptionsSetErrorHandlerExtR(opts, on_error, &s);
    TIFFOpenOptionsSetWarningHandlerExtR(opts, tiff_codec::ignore_warning, &s);
    std::unique_ptr<TIFF, TiffClose> tif(
        TIFFClientOpenExt("memory", "wl", &s, read_proc, write_proc, seek_proc, close_proc, size_proc, map_proc, unmap_proc, opts));
    TIFFOpenOptionsFree(opts);
    if (!tif) return failure(s, "cannot start the TIFF file");
    TIFF* t = tif.get();

    static constexpr std::uint16_t COMPRESSION[] = {COMPRESSION_NONE, COMPRESSION_LZW, COMPRESSION_ADOBE_DEFLATE,
                                                    COMPRESSION_PACKBITS};
    const auto c = static_cast<std::size_t>(compression);
    const std::size_t row_bytes = std::size_t{image.width} * channels * (bits / 8);
    const std::uint32_t rows_per_strip =
        compression == TiffCompression::PackBits
            ? 1
            : static_cast<std::uint32_t>(std::min<std::size_t>((1000000 + row_bytes - 1) / row_bytes, image.height));
    bool ok = c < 4 && TIFFSetField(t, TIFFTAG_IMAGEWIDTH, image.width) && TIFFSetField(t, TIFFTAG_IMAGELENGTH, image.height) &&
              TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bits) && TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, channels) &&
              TIFFSetField(t, TIFFTAG_PHOTOMETRIC, channels == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB) &&
              TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, is_float ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT) &&
              TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) && TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION[c]) &&
              TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rows_per_strip);
    if (ok && (compression == TiffCompression::Lzw || compression == TiffCompression::Deflate)) {
        ok = TIFFSetField(t, TIFFTAG_PREDICTOR, is_float ? PREDICTOR_NONE : PREDICTOR_HORIZONTAL);
    }
    if (ok && compression == TiffCompression::Deflate) ok = TIFFSetField(t, TIFFTAG_ZIPQUALITY, 1);
    // Without a density, the neutral 1/1 with no unit.
    const bool dpi = metadata.dpi && *metadata.dpi != 0;
    const float resolution = dpi ? static_cast<float>(*metadata.dpi) : 1.0f;
    ok = ok && TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, dpi ? RESUNIT_INCH : RESUNIT_NONE) &&
         TIFFSetField(t, TIFFTAG_XRESOLUTION, resolution) && TIFFSetField(t, TIFFTAG_YRESOLUTION, resolution);
    if (ok && metadata.icc) ok = TIFFSetField(t, TIFFTAG_ICCPROFILE, static_cast<std::uint32_t>(metadata.icc->size()), metadata.icc->data());
    if (ok && metadata.xmp) ok = TIFFSetField(t, TIFFTAG_XMLPACKET, static_cast<std::uint32_t>(metadata.xmp->size()), metadata.xmp->data());
    if (ok && channels == 4) {
        const std::uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
        ok = TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    if (!ok) return failure(s, "cannot set the TIFF tags");

    // The file is little-endian: on such a machine uncompressed strips are the samples as they
    // lie, written without libtiff's copy, and Deflate strips are compressed on several threads.
    constexpr bool native = std::endian::native == std::endian::little;
    const std::uint32_t strips = (image.height + rows_per_strip - 1) / rows_per_strip;
    // Strips up to [first, first + count) are in the file: when the samples are given up, their
    // whole pages go, from the page where the last call stopped (a strip may be under a page).
    const bool borrowed = image.channels != 2;
    std::size_t kept_from = 0;
    const auto spent = [&](std::uint32_t first, std::uint32_t count) {
        if (!spend || !borrowed) return;
        const std::size_t end =
            std::min<std::size_t>(std::size_t{first + count} * rows_per_strip, image.height) * row_bytes;
        base::discard_pages(const_cast<std::uint8_t*>(data + kept_from), end - kept_from);
        const auto at = reinterpret_cast<std::uintptr_t>(data), page = (at + end) & ~std::uintptr_t{4095};
        kept_from = page > at ? page - at : 0;
    };
    if (native && compression == TiffCompression::Deflate) {
        if (!write_deflate_strips(t, data, image.height, rows_per_strip, row_bytes, channels, bits, !is_float, spent))
            return failure(s, "cannot write the TIFF image data");
    } else {
        for (std::uint32_t k = 0; k < strips; ++k) {
            const std::uint32_t rows = std::min(rows_per_strip, image.height - k * rows_per_strip);
            // libtiff encodes in a buffer of its own; it does not write into ours.
            void* strip = const_cast<std::uint8_t*>(data + std::size_t{k} * rows_per_strip * row_bytes);
            const auto size = static_cast<tmsize_t>(std::size_t{rows} * row_bytes);
            const bool raw = native && compression == TiffCompression::None;
            if ((raw ? TIFFWriteRawStrip(t, k, strip, size) : TIFFWriteEncodedStrip(t, k, strip, size)) < 0)
                return failure(s, "cannot write the TIFF image data");
            spent(k, 1);
        }
    }
    if (!TIFFWriteDirectory(t)) return failure(s, "cannot write the TIFF directory");
    tif.reset();
    if (!s.error.empty()) return failure(s, "");
    return std::move(s.bytes);
}

}  // namespace

std::string_view tiff_compression_name(TiffCompression c) { return NAMES.at(static_cast<std::size_t>(c)); }

std::optional<TiffCompression> parse_tiff_compression(std::string_view name) {
    const auto it = std::find(NAMES.begin(), NAMES.end(), name);
    if (it == NAMES.end()) return std::nullopt;
    return static_cast<TiffCompression>(it - NAMES.begin());
}

namespace {

std::expected<std::vector<std::uint8_t>, Error> tiff_guarded(const EncodeImage& image, TiffCompression compression,
                                                             const EncodeMetadata& metadata, bool spend) {
    return base::guarded([&] { return tiff_unguarded(image, compression, metadata, spend); },
                         [&](base::ErrorKind kind, std::string_view what) {
                             return detail::encode_failure("TIFF", image.width, image.height, kind, what);
                         });
}

}  // namespace

std::expected<std::vector<std::uint8_t>, Error> encode_tiff(const EncodeImage& image, TiffCompression compression,
                                                            const EncodeMetadata& metadata) {
    return tiff_guarded(image, compression, metadata, false);
}

std::expected<std::vector<std::uint8_t>, Error> encode_tiff_spending(const EncodeImage& image,
                                                                     TiffCompression compression,
                                                                     const EncodeMetadata& metadata) {
    return tiff_guarded(image, compression, metadata, true);
}

}  // namespace zorva::codecs::encode
