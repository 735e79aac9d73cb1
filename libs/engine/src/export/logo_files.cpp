// The watermark logos of the whole process and how their files are read.
#include "zorva/engine/export/logo_files.h"

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <vector>

#include "../files/picture.h"
#include "zorva/base/log.h"
#include "zorva/codecs/decode.h"
#include "zorva/engine/error.h"
#include "zorva/engine/files/load.h"
#include "zorva/engine/files/read.h"
#include "zorva/engine/session/memory.h"

namespace zorva::engine::export_ {

using pipeline::output::DeepImage;

namespace {

constexpr std::string_view TARGET = "zorva_engine::export";

// Never destroyed: an export thread may still draw while the program ends.
LogoCache& process_logos() {
    static LogoCache* const cache = new LogoCache(
        LOGO_CACHE_BUDGET, [](const std::string& path, std::optional<LogoSize> fit) { return read_graphic(path, fit); },
        [](const std::string& path) {
            // Told once per file and modification time: the size is asked at every frame.
            auto size = graphic_size(path);
            if (!size) base::log::warn(TARGET, size.error().message);
            return size;
        });
    return *cache;
}

}  // namespace

LogoCache& logos() { return process_logos(); }

void blend_watermark(raster::Rgba8Image& picture, const Watermark& mark, float scale) {
    watermark::blend_watermark(picture, mark, scale, logos());
}

void draw_watermark_in(raster::Rgba8Image& picture, const Watermark& mark, std::uint32_t x, std::uint32_t y,
                       std::uint32_t w, std::uint32_t h) {
    watermark::draw_watermark_in(picture, mark, x, y, w, h, logos());
}

void draw_watermark_deep(DeepImage& picture, const Watermark& mark) {
    watermark::draw_watermark_deep(picture, mark, logos());
}

void draw_watermark_preview(raster::Rgba8Image& picture, const Watermark& mark, std::uint32_t output_short_edge) {
    watermark::draw_watermark_preview(picture, mark, output_short_edge, logos());
}

std::shared_ptr<const raster::Rgba8Image> watermark_logo(const std::string& path, std::optional<LogoSize> fit) {
    return logos().get(path, fit);
}

std::optional<LogoSize> logo_size(const std::string& path) { return watermark::logo_size(logos(), path); }

namespace {

// What a decode of a w x h picture takes at the least a pixel: its float RGB and the colour
// engine's samples, its own samples and the 8-bit result.
constexpr std::uint64_t DECODE_BYTES_PER_PIXEL = 32;

std::string os_error(int err) {
    return std::generic_category().message(err) + " (os error " + std::to_string(err) + ")";
}

// The file opened and its first bytes admitted as a photo's are, with its header's size
// within a photo's limits.
struct Admitted {
    files::OpenFile file;
    std::vector<std::uint8_t> head;
    std::optional<LogoSize> size;  // none where the header lies past the first bytes
};

std::expected<Admitted, base::ErrorCause> admit(const std::string& path) {
    errno = 0;
    auto file = files::OpenFile::open(path);
    if (!file) {
        const int err = errno != 0 ? errno : EIO;
        if (file.error().kind == base::ErrorKind::Unsupported)
            return failure(base::ErrorKind::Unsupported, "can't read " + path + ": not a regular file");
        return failure(base::kind_of_errno(err), "can't read " + path + ": " + os_error(err));
    }
    auto head = files::admit_photo(*file, path);
    if (!head) {
        std::string_view why = head.error().message;
        if (why.starts_with(path + ": ")) why.remove_prefix(path.size() + 2);
        return failure(head.error().kind, "can't decode " + path + ": " + std::string(why));
    }
    std::optional<LogoSize> size;
    if (const auto header = codecs::read_header(*head)) {
        if (std::uint64_t{header->width} * header->height > files::DECODE_PIXEL_LIMIT)
            return failure(base::ErrorKind::TooLarge, "can't decode " + path + ": " +
                                                          codecs::Error::too_large(header->width, header->height).message());
        size = LogoSize{header->width, header->height};
    }
    return Admitted{std::move(*file), std::move(*head), size};
}

}  // namespace

std::expected<LogoSize, base::ErrorCause> graphic_size(const std::string& path) {
    auto admitted = admit(path);
    if (!admitted) return std::unexpected(std::move(admitted.error()));
    if (admitted->size) return *admitted->size;
    // A header past the first bytes: the picture itself tells.
    auto read = read_graphic(path);
    if (!read) return std::unexpected(std::move(read.error()));
    return LogoSize{static_cast<std::uint32_t>(read->width()), static_cast<std::uint32_t>(read->height())};
}

std::expected<raster::Rgba8Image, base::ErrorCause> read_graphic(const std::string& path, std::optional<LogoSize> fit) {
    auto admitted = admit(path);
    if (!admitted) return std::unexpected(std::move(admitted.error()));
    // The decode's share of the memory gate, at the size it keeps.
    std::uint64_t pixels = admitted->size ? std::uint64_t{admitted->size->width} * admitted->size->height
                                          : admitted->file.size() * 4;
    if (fit && admitted->size && fit->width > 0 && fit->height > 0) {
        const std::uint64_t shrink = std::max<std::uint64_t>(
            1, std::min(admitted->size->width / fit->width, admitted->size->height / fit->height));
        pixels /= shrink * shrink;
    }
    const memory::Permit permit = files::detail::gate_permit(pixels * DECODE_BYTES_PER_PIXEL);
    auto bytes = files::read_rest(admitted->file, path, std::move(admitted->head));
    if (!bytes) return failure(bytes.error().kind, "can't read " + path + ": " + bytes.error().message);
    codecs::DecodeOptions options;
    options.max_pixels = files::DECODE_PIXEL_LIMIT;
    if (fit && fit->width > 0 && fit->height > 0) options.fit_within = std::pair{fit->width, fit->height};
    const auto decoded = codecs::decode(*bytes, options);
    if (!decoded) return failure(decoded.error().kind(), "can't decode " + path + ": " + decoded.error().message());
    bytes->clear();
    bytes->shrink_to_fit();
    auto picture = decoded->to_srgb8();
    memory::release();
    return picture;
}

}  // namespace zorva::engine::export_
