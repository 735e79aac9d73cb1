// Writing a picture: strips converted and deflated in parallel, then one file made complete
// under a temporary name, synced, and renamed over the target.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "deflate.h"
#include "front.h"
#include "zorva/base/parallel.h"
#include "zorva/denoise_core/archive/crc32.h"
#include "zorva/denoise_core/product/f16.h"
#include "zorva/denoise_core/product/product.h"
#include "zorva/fsx/calls.h"
#include "zorva/fsx/temp_file.h"

namespace zorva::denoise_core::product {

namespace {

namespace fs = std::filesystem;

using detail::Bytes;

// Six planes of width × rows bytes: the low and high bytes of red, green and blue.
Result<Bytes> strip_planes(const raster::RgbImage& picture, std::size_t first, std::size_t rows) {
    const std::size_t width = picture.width();
    const std::size_t plane = width * rows;
    auto raw = reserve_for_overwrite<Bytes>(6 * plane, &ProductError::no_memory);
    if (!raw) return std::unexpected(raw.error());
    std::uint8_t* out = raw->data();
    for (std::size_t r = 0; r < rows; ++r) {
        static_assert(sizeof(raster::Rgb) == 3 * sizeof(float));
        const auto* row = reinterpret_cast<const float*>(picture.row(first + r).data());
        const std::size_t at = r * width;
        // One channel at a time, so that each pass is a plain loop the compiler vectorises.
        for (std::size_t k = 0; k < 3; ++k) {
            std::uint8_t* low = out + 2 * k * plane + at;
            std::uint8_t* high = out + (2 * k + 1) * plane + at;
            const float* channel = row + k;
            for (std::size_t x = 0; x < width; ++x) {
                const std::uint16_t c = to_f16(channel[3 * x]);
                low[x] = static_cast<std::uint8_t>(c);
                high[x] = static_cast<std::uint8_t>(c >> 8);
            }
        }
    }
    return raw;
}

// The temporary sibling: the target with its extension replaced by "tmp".
fs::path temporary_of(const fs::path& target) {
    fs::path temp = target;
    temp.replace_extension("tmp");
    return temp;
}

std::unexpected<ProductError> system_failure(int err, std::string_view step, const fs::path& path) {
    const auto e = fsx::call_error(err, path, step);
    return std::unexpected(ProductError::io(e.message(), e.kind()));
}

// A deflated strip and the CRC-32 of its bytes.
struct Packed {
    Bytes bytes;
    std::uint32_t crc = 0;
};

Result<void> write_file(const fs::path& target, const fs::path& temp, const std::string& header,
                        const std::vector<Packed>& strips) {
    std::error_code ec;
    const fs::path folder = fsx::folder_of(target);
    fs::create_directories(folder, ec);
    if (ec) return std::unexpected(ProductError::io(ec.message(), base::kind_of_errno(ec.value())));
    // A temporary file left by a killed writer goes first; the new one is made afresh, never
    // through a link planted in its place.
    if (::unlink(temp.c_str()) != 0 && errno != ENOENT) return system_failure(errno, "unlink", temp);
    const int fd = fsx::FileCalls::system().create_new(temp);
    if (fd < 0) return system_failure(errno, "create", temp);
    const auto put = [&](std::string_view bytes) -> Result<void> {
        auto r = fsx::write_all(fsx::FileCalls::system(), fd, bytes, temp);
        if (!r) return std::unexpected(ProductError::io(r.error().message(), r.error().kind()));
        return {};
    };
    const auto written = [&]() -> Result<void> {
        // The fixed part, the header and the strip table are small: one write; each strip its own.
        std::string front(12 + header.size() + 8 * strips.size(), '\0');
        auto* at = reinterpret_cast<std::uint8_t*>(front.data());
        std::copy_n("BNDN", 4, front.data());
        detail::put_u32(at + 4, 1);
        detail::put_u32(at + 8, static_cast<std::uint32_t>(header.size()));
        std::copy(header.begin(), header.end(), front.begin() + 12);
        at += 12 + header.size();
        for (const Packed& strip : strips) {
            detail::put_u32(at, static_cast<std::uint32_t>(strip.bytes.size()));
            detail::put_u32(at + 4, strip.crc);
            at += 8;
        }
        if (auto r = put(front); !r) return r;
        for (const Packed& strip : strips)
            if (auto r = put(std::string_view(reinterpret_cast<const char*>(strip.bytes.data()), strip.bytes.size())); !r)
                return r;
        // Synced before the rename: unsynced, a crash could leave a file of the right length
        // whose strips never reached the disk, which would pass for current ever after.
        if (::fsync(fd) != 0) return system_failure(errno, "fsync", temp);
        return {};
    }();
    const int closed = ::close(fd);
    if (!written) return written;
    if (closed != 0) return system_failure(errno, "close", temp);
    if (::rename(temp.c_str(), target.c_str()) != 0) return system_failure(errno, "rename", target);
    // Once renamed the picture is there; a folder that can't be synced is no failure.
    (void)fsx::sync_folder(folder);
    return {};
}

}  // namespace

Result<void> write(const fs::path& path, std::string_view key, const raster::RgbImage& picture) {
    const std::uint64_t width = picture.width(), height = picture.height();
    if (!detail::usable_size(width, height) || width * height != picture.pixel_count())
        return std::unexpected(ProductError::invalid("the picture has no usable size", base::ErrorKind::Invalid));
    const std::size_t n = detail::strip_count(height);
    std::vector<Packed> strips(n);
    std::vector<std::optional<ProductError>> failures(n);
    (void)base::par_for(n, [&](std::size_t s) {
        const std::size_t first = s * STRIP_ROWS;
        auto raw = strip_planes(picture, first, std::min<std::size_t>(STRIP_ROWS, height - first));
        auto packed = raw ? detail::deflate(*raw, detail::STRIP_LEVEL) : std::unexpected(raw.error());
        if (packed) {
            strips[s].crc = archive::crc32(*packed);
            strips[s].bytes = std::move(*packed);
        } else {
            failures[s] = std::move(packed.error());
        }
    });
    for (auto& failure : failures)
        if (failure) return std::unexpected(std::move(*failure));
    Header header{width, height, STRIP_ROWS, std::string(key)};
    const std::string text = detail::header_text(header);
    // A header the readers would refuse is never written.
    if (text.size() > MAX_HEADER) return std::unexpected(ProductError::invalid("the header is too large", base::ErrorKind::Invalid));
    const fs::path temp = temporary_of(path);
    auto r = write_file(path, temp, text, strips);
    if (!r) ::unlink(temp.c_str());
    return r;
}

}  // namespace zorva::denoise_core::product
