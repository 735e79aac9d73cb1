// Camera-like files for the preview and partial-read tests: real JPEGs made by cjpeg, TIFF
// structures whose JPEG offsets are patched in after writing, and maker notes laid out by hand.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "dng_fixture.h"
#include "zorva/tiff/tiff.h"
#include "zorva/tiff/writer.h"

namespace zorva_raw_test {

using Blob = std::vector<std::uint8_t>;

inline void add(Blob& b, const Blob& more) { b.insert(b.end(), more.begin(), more.end()); }
inline void add(Blob& b, std::string_view s) { b.insert(b.end(), s.begin(), s.end()); }

// Standard output of a program that must exist (standard error dropped).
inline Blob tool_stdout(const std::string& program, const std::string& args) {
    const std::string path = "/usr/bin/" + program;
    if (!std::filesystem::exists(path)) {
        ADD_FAILURE() << path << " is missing: run scripts/install-deps";
        return {};
    }
    Blob out;
    if (FILE* p = popen((path + " " + args + " 2>/dev/null").c_str(), "r")) {
        char buf[65536];
        std::size_t n = 0;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.insert(out.end(), buf, buf + n);
        pclose(p);
    }
    return out;
}

// A w x h JPEG of a smooth picture (grey when components is 1) made by cjpeg with `options`.
inline Blob make_jpeg(std::uint32_t w, std::uint32_t h, int components = 3, const std::string& options = "") {
    TempDir dir;
    const auto in = dir / "in.pnm";
    std::string head = (components == 1 ? "P5\n" : "P6\n") + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    Blob pnm(head.begin(), head.end());
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            for (int c = 0; c < components; ++c)
                pnm.push_back(static_cast<std::uint8_t>((x * 255 / w + y * 97 / h + c * 60) & 0xFF));
    write_file(in, pnm);
    Blob jpeg = tool_stdout("cjpeg", "-quality 85 " + options + " '" + in.string() + "'");
    EXPECT_GE(jpeg.size(), 4u) << "cjpeg made no JPEG";
    return jpeg;
}

// Value positions of `tag` in every IFD of the parsed file (maker notes aside).
inline std::vector<std::uint64_t> value_positions(const Blob& file, std::uint16_t tag) {
    std::vector<std::uint64_t> out;
    const auto t = zorva::tiff::Tiff::parse(file);
    if (!t) return out;
    for (const auto* ifd : t->all_ifds())
        if (const auto* e = ifd->get(tag)) out.push_back(e->offset);
    return out;
}

inline void put32_at(Blob& b, std::uint64_t pos, std::uint32_t v, ByteOrder order = ByteOrder::Little) {
    for (int i = 0; i < 4; ++i)
        b[pos + static_cast<std::uint64_t>(i)] =
            static_cast<std::uint8_t>(order == ByteOrder::Little ? v >> (8 * i) : v >> (8 * (3 - i)));
}

// Appends `jpeg` at an even position and points the k-th JPEGInterchangeFormat pair (in the
// order the reader lists the IFDs) at it. The builders carry 513 and 514 as LONG placeholders.
inline void attach_jpeg(Blob& file, std::size_t k, const Blob& jpeg, ByteOrder order = ByteOrder::Little) {
    if (file.size() % 2) file.push_back(0);
    const auto starts = value_positions(file, 513), lengths = value_positions(file, 514);
    ASSERT_GT(starts.size(), k);
    put32_at(file, starts[k], static_cast<std::uint32_t>(file.size()), order);
    put32_at(file, lengths[k], static_cast<std::uint32_t>(jpeg.size()), order);
    file.insert(file.end(), jpeg.begin(), jpeg.end());
}

inline IfdBuilder& jpeg_placeholder(IfdBuilder& b) {
    b.set(513, longs({0})).set(514, longs({0}));
    return b;
}

// A hand-laid IFD: entries with inline or out-of-line values, written at `at` (relative to the
// offset origin), values following the IFD.
struct HandEntry {
    std::uint16_t tag, type;
    std::uint32_t count;
    Blob value;  // in the target byte order; up to 4 bytes stay inline
};
inline Blob hand_ifd(std::uint32_t at, const std::vector<HandEntry>& entries, ByteOrder order, std::uint32_t next = 0) {
    using zorva::tiff::put_u16;
    using zorva::tiff::put_u32;
    Blob ifd, values;
    const std::uint32_t values_at = at + 2 + 12 * static_cast<std::uint32_t>(entries.size()) + 4;
    put_u16(order, ifd, static_cast<std::uint16_t>(entries.size()));
    for (const auto& e : entries) {
        put_u16(order, ifd, e.tag);
        put_u16(order, ifd, e.type);
        put_u32(order, ifd, e.count);
        if (e.value.size() <= 4) {
            Blob v = e.value;
            v.resize(4, 0);
            ifd.insert(ifd.end(), v.begin(), v.end());
        } else {
            put_u32(order, ifd, values_at + static_cast<std::uint32_t>(values.size()));
            values.insert(values.end(), e.value.begin(), e.value.end());
            if (values.size() % 2) values.push_back(0);
        }
    }
    put_u32(order, ifd, next);
    ifd.insert(ifd.end(), values.begin(), values.end());
    return ifd;
}
inline Blob u16v(std::uint16_t v, ByteOrder order) {
    Blob b;
    zorva::tiff::put_u16(order, b, v);
    return b;
}
inline Blob u32v(std::uint32_t v, ByteOrder order) {
    Blob b;
    zorva::tiff::put_u32(order, b, v);
    return b;
}

// A Nikon type-3 maker note (its own big-endian TIFF header) whose PreviewIFD (tag 0x11) holds
// `preview` as JPEGInterchangeFormat, and whose tag 30 holds `color_space` when non-zero.
inline Blob nikon_maker_note(const Blob& preview, std::uint16_t color_space = 0) {
    const ByteOrder be = ByteOrder::Big;
    Blob note = {'N', 'i', 'k', 'o', 'n', 0, 2, 0x10, 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8};
    std::vector<HandEntry> main;
    if (color_space) main.push_back({30, 3, 1, u16v(color_space, be)});
    main.push_back({0x11, 13, 1, {}});
    const std::uint32_t main_size = 2 + 12 * static_cast<std::uint32_t>(main.size()) + 4;
    const std::uint32_t preview_ifd_at = 8 + main_size;
    main.back().value = u32v(preview_ifd_at, be);
    const std::uint32_t preview_ifd_size = 2 + 3 * 12 + 4;
    const std::uint32_t jpeg_at = preview_ifd_at + preview_ifd_size;
    Blob m = hand_ifd(8, main, be);
    Blob p = hand_ifd(preview_ifd_at,
                      {{0x103, 3, 1, u16v(6, be)}, {0x201, 4, 1, u32v(jpeg_at, be)},
                       {0x202, 4, 1, u32v(static_cast<std::uint32_t>(preview.size()), be)}},
                      be);
    note.insert(note.end(), m.begin(), m.end());
    note.insert(note.end(), p.begin(), p.end());
    note.insert(note.end(), preview.begin(), preview.end());
    return note;
}

// A 16-bit CFA strip image without DNG tags.
inline IfdBuilder raw_cfa(std::uint32_t w = 64, std::uint32_t h = 64) {
    IfdBuilder b = cfa_dng(w, h, 16, ramp(std::size_t{w} * h, 16));
    b.entries.erase(50706);
    b.entries.erase(271);
    b.entries.erase(272);
    return b;
}

inline IfdBuilder rgb_thumb(std::uint32_t w, std::uint32_t h, std::uint8_t fill) {
    IfdBuilder b;
    b.set(254, longs({1})).set(256, longs({w})).set(257, longs({h})).set(258, shorts({8, 8, 8}));
    b.set(259, shorts({1})).set(262, shorts({2})).set(277, shorts({3})).set(284, shorts({1}));
    Blob px(std::size_t{w} * h * 3);
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = static_cast<std::uint8_t>(fill + i);
    // Two strips, to check that they are joined.
    const std::size_t half = std::size_t{w} * 3 * (h / 2);
    b.set_image(StripData{h / 2, {Blob(px.begin(), px.begin() + static_cast<std::ptrdiff_t>(half)),
                                  Blob(px.begin() + static_cast<std::ptrdiff_t>(half), px.end())}});
    return b;
}

}  // namespace zorva_raw_test
