/*
 * Loads a display's ICC profile and fits finished pictures to that display. load_opt, load and
 * from_bytes lead into each other, from an optional path through the file's bytes to a checked
 * profile, and they return their failures to the caller. finish_render corrects a picture rendered
 * for the display, and present converts an sRGB picture that hasn't been converted yet. Both work
 * on a copy, so a failed conversion is logged and the picture stays as it was.
 */
#include "zorva/engine/render/display.h"

#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/base/log.h"
#include "zorva/engine/files/read.h"

namespace zorva::engine::display {
namespace {

constexpr std::string_view TARGET = "zorva_engine::display";

void warn(const codecs::Error& e) { base::log::warn(TARGET, "display profile: " + e.message()); }

// The result points into the given text and lives no longer than it does.
std::string_view trimmed(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

double four_places(double v) { return std::round(v * 10000.0) / 10000.0; }

}  // namespace

std::expected<Display, base::ErrorCause> Display::from_bytes(std::string_view name,
                                                            std::span<const std::uint8_t> bytes) {
    auto profile = codecs::display::DisplayProfile::from_icc(bytes);
    if (!profile)
        return std::unexpected(
            base::ErrorCause{profile.error().kind(), fmt::format("{}: {}", name, profile.error().message())});
    // A profile can parse and still have a matrix no display space can be made from; that is
    // reported as malformed too.
    auto space = pipeline::output::DisplaySpace::make(profile->to_rec2020, profile->hash);
    if (!space)
        return std::unexpected(
            base::ErrorCause{base::ErrorKind::Malformed, fmt::format("{}: the profile's primaries are degenerate", name)});
    return Display{std::move(*profile), std::string(name), *space};
}

std::expected<Display, base::ErrorCause> Display::load(std::string_view raw_path) {
    const std::string path(trimmed(raw_path));
    // Only a regular file: a FIFO or device named in the settings would hang the reader.
    auto file = files::OpenFile::open(path);
    if (!file) return std::unexpected(std::move(file.error()));
    // Checked before reading, so an oversized file is refused without its bytes being loaded.
    if (file->size() > MAX_FILE_BYTES)
        return std::unexpected(
            base::ErrorCause{base::ErrorKind::TooLarge, fmt::format("{}: too large for an ICC profile", path)});
    auto bytes = file->read_all(path);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    return from_bytes(path, *bytes);
}

// A blank path is no error: it gives a null pointer as a success, which callers must tell apart
// from a failure.
std::expected<std::shared_ptr<const Display>, base::ErrorCause> Display::load_opt(std::string_view path) {
    if (trimmed(path).empty()) return std::shared_ptr<const Display>{};
    auto d = load(path);
    if (!d) return std::unexpected(std::move(d.error()));
    return std::make_shared<const Display>(std::move(*d));
}

nlohmann::json describe(const Display& display) {
    // Going from the display to Rec. 2020 and on to XYZ makes each column of m the XYZ of one
    // primary.
    const color::Mat3 m = color::REC2020.to_xyz().mul(display.profile.to_rec2020);
    nlohmann::json primaries = nlohmann::json::object();
    const char* names[3] = {"red", "green", "blue"};
    for (int c = 0; c < 3; ++c) {
        const double X = m.at(0, c), Y = m.at(1, c), Z = m.at(2, c);
        const double s = X + Y + Z;
        // Chromaticity is X and Y over the sum: 0.4, 0.2, 0.0 gives 0.6667, 0.3333. A sum near
        // zero has none and is written as 0, 0 instead of dividing by it.
        primaries[names[c]] = std::abs(s) < 1e-12 ? nlohmann::json::array({0.0, 0.0})
                                                  : nlohmann::json::array({four_places(X / s), four_places(Y / s)});
    }
    return nlohmann::json{{"path", display.path},
                          {"description", display.profile.description},
                          {"kind", display.profile.lut_based ? "lut" : "matrix"},
                          {"primaries", std::move(primaries)}};
}

// Takes every m-th pixel both ways to stay near a million. For 6000 by 4000, the root of 24 is
// 4.9, so m is 5 and the sample is 1200 by 800.
raster::Rgba8Image histogram_sample(const raster::Rgba8Image& picture) {
    const double n = static_cast<double>(picture.pixel_count());
    const auto m = static_cast<std::size_t>(std::ceil(std::sqrt(n / 1'000'000.0)));
    if (m <= 1) return picture;
    // Rounded up so that a partial last step still counts, without reading past the edge: width 11
    // with m at 5 gives columns 0, 5 and 10.
    const std::size_t w = (picture.width() + m - 1) / m;
    const std::size_t h = (picture.height() + m - 1) / m;
    return raster::Rgba8Image::from_fn(w, h, [&](std::size_t x, std::size_t y) { return picture.at(x * m, y * m); });
}

// The sRGB pixels are taken first, because correct then changes the picture they are made from.
// With keep_srgb the whole picture is converted and handed back; otherwise a small sample is
// enough for the histogram.
Finished finish_render(raster::Rgba8Image& picture, const Display& display, bool keep_srgb) {
    Finished out;
    if (keep_srgb) {
        if (auto copy = display.profile.to_srgb(picture)) {
            out.histogram = raster::Histogram::of_srgb8(*copy);
            out.srgb = std::move(*copy);
        } else {
            warn(copy.error());
        }
    } else if (auto sample = display.profile.to_srgb(histogram_sample(picture))) {
        out.histogram = raster::Histogram::of_srgb8(*sample);
    } else {
        warn(sample.error());
    }
    // Converted on a copy: a failure part way must leave the picture as it was.
    raster::Rgba8Image screen = picture;
    if (auto done = display.profile.correct(screen); done) picture = std::move(screen);
    else warn(done.error());
    return out;
}

// A set displayed means the pixels are already converted, and a second conversion would shift the
// colours again. It is set only on success, so a failed picture can be tried again.
void present(raster::Rgba8Image& picture, std::optional<std::uint64_t>& displayed, const Display& display) {
    if (displayed) return;
    raster::Rgba8Image screen = picture;
    if (auto done = display.profile.from_srgb(screen); !done) {
        warn(done.error());
        return;
    }
    picture = std::move(screen);
    displayed = display.id();
}

}  // namespace zorva::engine::display
