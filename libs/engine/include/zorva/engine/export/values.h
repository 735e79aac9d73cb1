/*
 * Gives each export choice a one-byte enum and a compile-time table that pairs its enumerators
 * with JSON spellings. Text comes in through the parse functions, where an empty optional means
 * the name was not recognised, so the caller has to choose the fallback. ResizeMode and
 * DngCompression have no such reader here, only their tables. A new enumerator needs its table row
 * as well, and one that is also read leniently needs its parse function to know it.
 */
#pragma once
// The small value types of export options with their written JSON names and their lenient
// readers. Unless said otherwise a reader compares after lower-casing ASCII letters, trims
// nothing, and answers none for an unknown or empty name.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>

#include "zorva/json/describe.h"

namespace zorva::engine::export_ {

// No values are assigned, so they count up from 0 in this order: Jpeg is 0 and RenderedDng 9.
// Reordering changes the numbers but not the JSON names, which are tied to the enumerators.
enum class ExportFormat : std::uint8_t { Jpeg, Png, Tiff, Psd, Webp, Avif, Jxl, Original, Dng, RenderedDng };
// Read by name exactly, inside a size rule only.
enum class ResizeMode : std::uint8_t { LongEdge, ShortEdge, Width, Height, Dimensions, Megapixels, Percent };
enum class DestinationMode : std::uint8_t { SpecificFolder, SameAsOriginal };
enum class Conflict : std::uint8_t { Unique, Overwrite, Skip };
enum class SharpenFor : std::uint8_t { None, Screen, Matte, Glossy };
enum class SharpenAmount : std::uint8_t { Low, Standard, High };
enum class MetadataPolicy : std::uint8_t { All, AllExceptCamera, Copyright, None };
// Read by name exactly.
enum class DngCompression : std::uint8_t { Lossless, Deflate, Uncompressed, Lossy };
enum class HdrCurve : std::uint8_t { Pq, Hlg };

// Also "jpg", "tif", "jpegxl", "jpeg-xl", "jpeg_xl", "renderdng", "render-dng", "lineardng".
std::optional<ExportFormat> parse_format(std::string_view text);
// Unicode white space around the name is trimmed first.
std::optional<DestinationMode> parse_destination_mode(std::string_view text);
std::optional<Conflict> parse_conflict(std::string_view text);
// "none" is a known name and gives an optional that holds SharpenFor::None; an unknown name gives
// an empty optional. Test has_value() before comparing, or the two cases run together.
std::optional<SharpenFor> parse_sharpen_for(std::string_view text);
std::optional<SharpenAmount> parse_sharpen_amount(std::string_view text);
// As with sharpening, a held MetadataPolicy::None is a valid choice and differs from an empty
// optional. A value-initialised MetadataPolicy is All, not None, because All comes first.
std::optional<MetadataPolicy> parse_metadata_policy(std::string_view text);
std::optional<HdrCurve> parse_hdr_curve(std::string_view text);

// The name messages and logs show: "Jpeg", "Png", ..., "RenderedDng".
std::string_view format_name(ExportFormat format);

// The std::type_identity parameter carries no data and only selects the overload. Its template
// argument makes this namespace an associated one, so an unqualified json_enum call from another
// namespace can find it by argument-dependent lookup.
constexpr auto json_enum(std::type_identity<ExportFormat>) {
    using F = ExportFormat;
    // The array's length is deduced from the rows, so a forgotten enumerator still compiles and
    // merely leaves the table one short.
    return std::array{json::name(F::Jpeg, "jpeg"), json::name(F::Png, "png"),
                      json::name(F::Tiff, "tiff"), json::name(F::Psd, "psd"),
                      json::name(F::Webp, "webp"), json::name(F::Avif, "avif"),
                      json::name(F::Jxl, "jxl"),   json::name(F::Original, "original"),
                      json::name(F::Dng, "dng"),   json::name(F::RenderedDng, "rendereddng")};
}
constexpr auto json_enum(std::type_identity<ResizeMode>) {
    using M = ResizeMode;
    // Case matters in these spellings: "longEdge" matches, "longedge" does not.
    return std::array{json::name(M::LongEdge, "longEdge"), json::name(M::ShortEdge, "shortEdge"),
                      json::name(M::Width, "width"),       json::name(M::Height, "height"),
                      json::name(M::Dimensions, "dimensions"), json::name(M::Megapixels, "megapixels"),
                      json::name(M::Percent, "percent")};
}
constexpr auto json_enum(std::type_identity<DestinationMode>) {
    return std::array{json::name(DestinationMode::SpecificFolder, "specificFolder"),
                      json::name(DestinationMode::SameAsOriginal, "sameAsOriginal")};
}
constexpr auto json_enum(std::type_identity<Conflict>) {
    return std::array{json::name(Conflict::Unique, "unique"), json::name(Conflict::Overwrite, "overwrite"),
                      json::name(Conflict::Skip, "skip")};
}
constexpr auto json_enum(std::type_identity<SharpenFor>) {
    return std::array{json::name(SharpenFor::None, "none"), json::name(SharpenFor::Screen, "screen"),
                      json::name(SharpenFor::Matte, "matte"), json::name(SharpenFor::Glossy, "glossy")};
}
constexpr auto json_enum(std::type_identity<SharpenAmount>) {
    return std::array{json::name(SharpenAmount::Low, "low"), json::name(SharpenAmount::Standard, "standard"),
                      json::name(SharpenAmount::High, "high")};
}
constexpr auto json_enum(std::type_identity<MetadataPolicy>) {
    // Lower-cased input such as "allexceptcamera" never equals the mixed-case spelling here, so a
    // lenient comparison must lower-case both sides.
    return std::array{json::name(MetadataPolicy::All, "all"),
                      json::name(MetadataPolicy::AllExceptCamera, "allExceptCamera"),
                      json::name(MetadataPolicy::Copyright, "copyright"), json::name(MetadataPolicy::None, "none")};
}
constexpr auto json_enum(std::type_identity<DngCompression>) {
    using D = DngCompression;
    return std::array{json::name(D::Lossless, "lossless"), json::name(D::Deflate, "deflate"),
                      json::name(D::Uncompressed, "uncompressed"), json::name(D::Lossy, "lossy")};
}
constexpr auto json_enum(std::type_identity<HdrCurve>) {
    return std::array{json::name(HdrCurve::Pq, "pq"), json::name(HdrCurve::Hlg, "hlg")};
}

}  // namespace zorva::engine::export_
