#pragma once
// Raws for the starting-colour tests: the proxy fixture's DNG with its preview, optionally
// with a Sony maker note saying whether the dynamic range optimiser was on, decoded and then
// made to look like a maker raw (another format, its matrices gone or put where the raw
// library puts its own).

#include "camera_proxy_fixture.h"
#include "zorva/looks/pairs.h"
#include "zorva/looks/tone_fit.h"
#include "zorva/raw/probe.h"

namespace camera_look_fixture {

using camera_proxy_fixture::Blob;
namespace cpf = camera_proxy_fixture;

inline std::uint16_t u16_at(const Blob& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

// IFD 0 moved to the end of the little-endian TIFF with one more entry: an EXIF IFD holding a
// Sony maker note whose tag 0xB025 is `dro`.
inline Blob with_sony_note(Blob tiff, std::uint32_t dro) {
    if (tiff.size() % 2) tiff.push_back(0);
    const auto exif_at = static_cast<std::uint32_t>(tiff.size());
    Blob note = {'S', 'O', 'N', 'Y', ' ', 'D', 'S', 'C', ' ', 0, 0, 0};
    cpf::put_u16(note, 1);
    cpf::put_u16(note, 0xB025);
    cpf::put_u16(note, 4);
    cpf::put_u32(note, 1);
    cpf::put_u32(note, dro);
    cpf::put_u32(note, 0);
    cpf::put_u16(tiff, 1);
    cpf::put_u16(tiff, 37500);
    cpf::put_u16(tiff, 7);  // UNDEFINED
    cpf::put_u32(tiff, static_cast<std::uint32_t>(note.size()));
    cpf::put_u32(tiff, exif_at + 2 + 12 + 4);
    cpf::put_u32(tiff, 0);
    tiff.insert(tiff.end(), note.begin(), note.end());
    if (tiff.size() % 2) tiff.push_back(0);

    const std::uint32_t ifd0 = cpf::u32_at(tiff, 4);
    const std::size_t count = u16_at(tiff, ifd0);
    std::vector<Blob> entries;
    for (std::size_t i = 0; i < count; ++i)
        entries.emplace_back(tiff.begin() + static_cast<std::ptrdiff_t>(ifd0 + 2 + 12 * i),
                             tiff.begin() + static_cast<std::ptrdiff_t>(ifd0 + 2 + 12 * i + 12));
    const std::uint32_t next = cpf::u32_at(tiff, ifd0 + 2 + 12 * count);
    Blob exif_entry;
    cpf::put_u16(exif_entry, 34665);
    cpf::put_u16(exif_entry, 4);  // LONG
    cpf::put_u32(exif_entry, 1);
    cpf::put_u32(exif_entry, exif_at);
    entries.push_back(exif_entry);
    std::ranges::sort(entries, [](const Blob& a, const Blob& b) { return u16_at(a, 0) < u16_at(b, 0); });
    const auto moved = static_cast<std::uint32_t>(tiff.size());
    cpf::put_u16(tiff, static_cast<std::uint16_t>(entries.size()));
    for (const Blob& e : entries) tiff.insert(tiff.end(), e.begin(), e.end());
    cpf::put_u32(tiff, next);
    for (int i = 0; i < 4; ++i) tiff[4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(moved >> (8 * i));
    return tiff;
}

struct Camera {
    std::string make = "Kelvara";
    std::string model = "Proxy Test";
    std::optional<std::uint32_t> dro;  // a Sony maker note with this optimiser value
};

// The sensor as our writer's DNG with the preview, named after the camera.
inline Blob look_file(const cpf::Sensor& s, const Blob& jpeg, const Camera& camera) {
    auto raw = cpf::raw_of(s);
    raw.metadata.make = camera.make;
    raw.metadata.model = camera.model;
    zorva::raw::dngwrite::DngWriteOptions options;
    options.kind = static_cast<std::uint32_t>(zorva::raw::dngwrite::StorageKind::Uncompressed);
    auto dng = zorva::raw::dngwrite::write_dng(raw, options);
    EXPECT_TRUE(dng) << (dng ? "" : dng.error().message());
    if (!dng) return {};
    Blob file = cpf::with_preview(std::move(*dng), jpeg);
    if (camera.dro) file = with_sony_note(std::move(file), *camera.dro);
    return file;
}

enum class Matrix { kept, removed, borrowed };

// The file decoded as a raw of `format`; its matrix kept, removed, or moved to where the raw
// library puts its camera table's (ColorMatrix2 under D65 alone).
inline zorva::raw::RawImage decoded_as(const Blob& file, zorva::raw::RawFormat format, Matrix matrix) {
    auto raw = zorva::raw::decode(file);
    EXPECT_TRUE(raw) << (raw ? "" : raw.error().message());
    if (!raw) return {};
    raw->format = format;
    auto& c = raw->color;
    if (matrix != Matrix::kept) {
        const auto own = c.color_matrix1;
        c = zorva::raw::ColorData{};
        c.as_shot_neutral = std::array<double, 3>{1.0, 1.0, 1.0};
        if (matrix == Matrix::borrowed) {
            c.color_matrix2 = own;
            c.calibration_illuminant2 = 21;
        }
    }
    return std::move(*raw);
}

// Each pixel's display colour through the colour model and the tone map.
inline zorva::raster::RgbImage rendered(const zorva::raster::RgbImage& raw,
                                        const zorva::looks::ColourModel& model,
                                        const zorva::pipeline::tone::ToneMap& map) {
    using zorva::raster::Rgb;
    zorva::raster::RgbImage out(raw.width(), raw.height(), zorva::raster::PixelVec<Rgb>(raw.width() * raw.height()));
    for (std::size_t y = 0; y < raw.height(); ++y)
        for (std::size_t x = 0; x < raw.width(); ++x) {
            const Rgb& p = raw(x, y);
            const auto d = zorva::looks::displayed(model({p.r, p.g, p.b}), map);
            out(x, y) = {static_cast<float>(d[0]), static_cast<float>(d[1]), static_cast<float>(d[2])};
        }
    return out;
}

}  // namespace camera_look_fixture
