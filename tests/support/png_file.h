// Reference pictures of tests as 8-bit RGBA PNG files: written with zlib (no filters), and
// read back when they were written so (anything else is refused with a message).
#pragma once

#include <zlib.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace zorva_test {

struct Rgba8Picture {
    std::size_t width = 0, height = 0;
    std::vector<std::uint8_t> rgba;  // 4 bytes a pixel, rows from the top
};

namespace png_detail {
inline void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
}
inline std::uint32_t get32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
inline void chunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& data) {
    put32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put32(out, static_cast<std::uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
}
constexpr std::array<std::uint8_t, 8> SIGNATURE{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
// The file: its header for the size, bit depth and colour type, then the picture data as packed.
inline bool write_file_of(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height,
                          std::uint8_t depth, std::uint8_t colour_type, const std::vector<std::uint8_t>& packed) {
    std::vector<std::uint8_t> out(SIGNATURE.begin(), SIGNATURE.end());
    std::vector<std::uint8_t> ihdr;
    put32(ihdr, width);
    put32(ihdr, height);
    ihdr.insert(ihdr.end(), {depth, colour_type, 0, 0, 0});
    chunk(out, "IHDR", ihdr);
    chunk(out, "IDAT", packed);
    chunk(out, "IEND", {});
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    return static_cast<bool>(f);
}
}  // namespace png_detail

// Deflated at `level`: 9 (the smallest) for a file kept in the repository; a file only another
// program reads back takes the fastest, 1, the same pixels written several times faster.
inline constexpr int PNG_SMALLEST = 9;
inline constexpr int PNG_FASTEST = 1;
inline bool write_png(const std::filesystem::path& path, const Rgba8Picture& pic, int level = PNG_SMALLEST) {
    using namespace png_detail;
    std::vector<std::uint8_t> raw;
    raw.reserve(pic.height * (1 + pic.width * 4));
    for (std::size_t y = 0; y < pic.height; ++y) {
        raw.push_back(0);
        raw.insert(raw.end(), pic.rgba.begin() + static_cast<std::ptrdiff_t>(y * pic.width * 4),
                   pic.rgba.begin() + static_cast<std::ptrdiff_t>((y + 1) * pic.width * 4));
    }
    uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<std::uint8_t> packed(packed_size);
    if (compress2(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size()), level) != Z_OK) return false;
    packed.resize(packed_size);
    return write_file_of(path, static_cast<std::uint32_t>(pic.width), static_cast<std::uint32_t>(pic.height), 8, 6, packed);
}

// A grey PNG of one bit a pixel whose every row is `row(width)` (packed eight pixels a byte,
// the first in the high bit), of any size: its rows are deflated as they are made, so that a
// 16000 x 16000 file (tens of kilobytes) never holds its raw data. `rows_written` below the
// height cuts the picture data short, for a file whose header claims more than it holds.
template <class Row>
inline bool write_bilevel_png(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height, Row row,
                              std::uint32_t rows_written = UINT32_MAX) {
    using namespace png_detail;
    std::vector<std::uint8_t> line = row(width);
    line.insert(line.begin(), 0);  // no filter
    z_stream z{};
    if (deflateInit(&z, PNG_SMALLEST) != Z_OK) return false;
    std::vector<std::uint8_t> packed, out_chunk(1 << 16);
    const std::uint32_t rows = std::min(height, rows_written);
    for (std::uint32_t y = 0; y <= rows; ++y) {
        const bool last = y == rows;
        z.next_in = last ? nullptr : line.data();
        z.avail_in = last ? 0 : static_cast<uInt>(line.size());
        do {
            z.next_out = out_chunk.data();
            z.avail_out = static_cast<uInt>(out_chunk.size());
            deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            packed.insert(packed.end(), out_chunk.data(), out_chunk.data() + (out_chunk.size() - z.avail_out));
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    return write_file_of(path, width, height, 1, 0, packed);
}

// The picture, or the reason it could not be read.
inline std::optional<Rgba8Picture> read_png(const std::filesystem::path& path, std::string& why) {
    using namespace png_detail;
    std::ifstream f(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(f), {}};
    if (bytes.size() < 8 || !std::equal(SIGNATURE.begin(), SIGNATURE.end(), bytes.begin())) {
        why = "not a PNG file: " + path.string();
        return std::nullopt;
    }
    Rgba8Picture pic;
    std::vector<std::uint8_t> packed;
    for (std::size_t at = 8; at + 12 <= bytes.size();) {
        const std::uint32_t n = get32(&bytes[at]);
        if (at + 12 + n > bytes.size()) break;
        const std::string type(reinterpret_cast<const char*>(&bytes[at + 4]), 4);
        const std::uint8_t* data = &bytes[at + 8];
        if (type == "IHDR") {
            pic.width = get32(data);
            pic.height = get32(data + 4);
            if (data[8] != 8 || data[9] != 6 || data[12] != 0) {
                why = "only 8-bit RGBA without interlacing is read: " + path.string();
                return std::nullopt;
            }
        } else if (type == "IDAT") {
            packed.insert(packed.end(), data, data + n);
        }
        at += 12 + n;
    }
    const std::size_t row = pic.width * 4 + 1;
    std::vector<std::uint8_t> raw(row * pic.height);
    uLongf raw_size = static_cast<uLongf>(raw.size());
    if (raw.empty() || uncompress(raw.data(), &raw_size, packed.data(), static_cast<uLong>(packed.size())) != Z_OK ||
        raw_size != raw.size()) {
        why = "the picture data could not be read: " + path.string();
        return std::nullopt;
    }
    for (std::size_t y = 0; y < pic.height; ++y) {
        if (raw[y * row] != 0) {
            why = "filtered rows are not read (write the file with the tests): " + path.string();
            return std::nullopt;
        }
        pic.rgba.insert(pic.rgba.end(), raw.begin() + static_cast<std::ptrdiff_t>(y * row + 1),
                        raw.begin() + static_cast<std::ptrdiff_t>((y + 1) * row));
    }
    return pic;
}

}  // namespace zorva_test
