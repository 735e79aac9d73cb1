// The synthetic 24-megapixel DNGs the raw and photo-loading benchmarks read: a 6000 x 4000
// 14-bit RGGB mosaic (two levels, a slow wave, sensor noise), uncompressed in packed strips and
// in lossless JPEG tiles of 256 x 256, written once per run to a temporary folder.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "zorva/ljpeg/ljpeg.h"
#include "zorva/tiff/writer.h"

namespace bench::dng24 {

// Neither side is a multiple of the tile size: 6000 / 256 and 4000 / 256 round up to 24 columns
// and 16 rows, 384 tiles with the last column and row partly filled.
inline constexpr std::uint32_t kDngWidth = 6000, kDngHeight = 4000, kTile = 256;

// Samples are row by row. The fixed seed gives the same mosaic on every run with the same standard
// library.
inline std::vector<std::uint16_t> mosaic14() {
    std::vector<std::uint16_t> s(std::size_t{kDngWidth} * kDngHeight);
    std::mt19937 rng(11);
    std::normal_distribution<double> noise(0.0, 6.0);
    for (std::uint32_t y = 0; y < kDngHeight; ++y)
        for (std::uint32_t x = 0; x < kDngWidth; ++x) {
            // Sites where x and y differ in parity, the two greens of the RGGB pattern, take the
            // higher level. Before noise the values run from about 3224 to 7124.
            const double level = ((x ^ y) & 1 ? 5200.0 : 3100.0) + 900.0 * std::sin(x * 0.013) * std::cos(y * 0.009) + 1024.0;
            // The clamp keeps each sample within 14 bits, which packed14 relies on because it ORs
            // samples in unmasked.
            s[std::size_t{y} * kDngWidth + x] = static_cast<std::uint16_t>(std::clamp(level + noise(rng), 0.0, 16383.0));
        }
    return s;
}

// Tags shared by both DNGs; the callers add tag 259 (compression) and the image data, where the
// two differ.
inline zorva::tiff::IfdBuilder dng_ifd() {
    using zorva::tiff::Value;
    zorva::tiff::IfdBuilder b;
    b.set(50706, Value::Byte{{1, 4, 0, 0}}).set(254, Value::Long{{0}});
    b.set(256, Value::Long{{kDngWidth}}).set(257, Value::Long{{kDngHeight}}).set(258, Value::Short{{14}});
    b.set(262, Value::Short{{32803}}).set(277, Value::Short{{1}});
    b.set(271, Value::Ascii{"Bench"}).set(272, Value::Ascii{"Camera"});
    b.set(33421, Value::Short{{2, 2}}).set(33422, Value::Byte{{0, 1, 1, 2}});
    b.set(50714, Value::Short{{512}}).set(50717, Value::Short{{16383}});
    return b;
}

// Packs samples high bit first with no gap between them: four samples (56 bits) become seven
// bytes.
inline std::vector<std::uint8_t> packed14(const std::vector<std::uint16_t>& s) {
    std::vector<std::uint8_t> out;
    out.reserve(s.size() * 14 / 8 + 1);
    std::uint64_t acc = 0;
    unsigned held = 0;
    for (const auto v : s) {
        // Bits already written stay in acc above the held ones; the cast to a byte drops them.
        // After the first sample held goes 14 to 6, after the second 20 to 4.
        acc = (acc << 14) | v;
        held += 14;
        while (held >= 8) held -= 8, out.push_back(static_cast<std::uint8_t>(acc >> held));
    }
    if (held) out.push_back(static_cast<std::uint8_t>(acc << (8 - held)));
    return out;  // 6000 x 14 bits is a whole number of bytes per row
}

// The DNG's IFD with the mosaic in lossless JPEG tiles.
inline zorva::tiff::IfdBuilder ljpeg_ifd(const std::vector<std::uint16_t>& s) {
    zorva::tiff::TileData tiles{kTile, kTile, {}};
    std::vector<std::uint16_t> t(std::size_t{kTile} * kTile);
    for (std::uint32_t ty = 0; ty < kDngHeight; ty += kTile)
        for (std::uint32_t tx = 0; tx < kDngWidth; tx += kTile) {
            // The buffer is reused, so without this the edge tiles would keep samples of the
            // previous tile: the last column fills only 112 of 256 samples a row.
            std::fill(t.begin(), t.end(), 0);
            for (std::uint32_t y = 0; y < kTile && ty + y < kDngHeight; ++y)
                for (std::uint32_t x = 0; x < kTile && tx + x < kDngWidth; ++x)
                    t[y * kTile + x] = s[std::size_t{ty + y} * kDngWidth + tx + x];
            tiles.tiles.push_back(zorva::ljpeg::encode(t, kTile, kTile, 1, 14, 1, 0));
        }
    auto lj = dng_ifd();
    lj.set(259, zorva::tiff::Value::Short{{7}});
    lj.set_image(std::move(tiles));
    return lj;
}

// Owns the folder and deletes it when destroyed, so pass it by reference: a copy's end would
// delete the files too.
struct DngFiles {
    std::filesystem::path dir;
    std::vector<std::uint8_t> uncompressed, ljpeg;
    std::filesystem::path uncompressed_path() const { return dir / "uncompressed14.dng"; }
    std::filesystem::path ljpeg_path() const { return dir / "ljpeg14.dng"; }
    ~DngFiles() {
        std::error_code ec;
        if (!dir.empty()) std::filesystem::remove_all(dir, ec);
    }
};

inline void save(const std::filesystem::path& p, const std::vector<std::uint8_t>& bytes) {
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline const DngFiles& dng_files() {
    static DngFiles f;  // its folder goes at exit
    // Runs once, on the first call; later calls return the same files.
    static const bool made = [] {
        std::string templ = (std::filesystem::temp_directory_path() / "bench_raw_XXXXXX").string();
        // mkdtemp replaces the X's in place, so the template must be a writable string.
        f.dir = mkdtemp(templ.data());
        const auto s = mosaic14();
        const zorva::tiff::TiffWriter writer{};
        auto plain = dng_ifd();
        plain.set(259, zorva::tiff::Value::Short{{1}});
        plain.set_image(zorva::tiff::StripData{kDngHeight, {packed14(s)}});
        f.uncompressed = writer.write({plain}).value();
        f.ljpeg = writer.write({ljpeg_ifd(s)}).value();
        save(f.uncompressed_path(), f.uncompressed);
        save(f.ljpeg_path(), f.ljpeg);
        return true;
    }();
    (void)made;
    return f;
}

}  // namespace bench::dng24
