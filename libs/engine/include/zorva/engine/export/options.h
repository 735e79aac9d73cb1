#pragma once
// The settings of one export and their JSON parameter object: the lenient reader that
// turns any JSON value into options (never failing: a bad value gives its field's
// default), the writer, the filter to known keys, and the strict checker that refuses the
// first bad key (in byte order) for parameters that are to be stored.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include <nlohmann/json_fwd.hpp>

#include "zorva/codecs/encode_tiff.h"
#include "zorva/codecs/jxl_encode.h"
#include "zorva/engine/error.h"
#include "zorva/engine/export/values.h"
#include "zorva/json/describe.h"
#include "zorva/pipeline/output.h"
#include "zorva/watermark/watermark.h"

namespace zorva::engine::export_ {

using codecs::jxl_encode::JxlEffort;
using codecs::encode::TiffCompression;
using pipeline::output::OutputSpace;
// The watermark record is zorva_watermark's; the export's names for it are kept.
using watermark::Anchor;
using watermark::Watermark;
using watermark::WATERMARK_KEYS;
using watermark::watermark_from_json;

// The size rule; the size itself is computed when the photo's size is known. `value` is
// pixels (edge, width, height and the width of dimensions), megapixels or a percentage;
// `height` is the box height of dimensions.
struct Resize {
    ResizeMode mode = ResizeMode::LongEdge;
    float value = 2048.0f;
    std::uint32_t height = 2048;
    bool dont_enlarge = true;  // never larger than the photo's own developed size

    friend bool operator==(const Resize&, const Resize&) = default;
};

// A size value read from JSON must be finite as a 32-bit float, else "value is out of range".
struct FiniteSize {
    static void write(json::Writer& w, float v);
    static json::Result<void> read(json::Source& s, float& out);
};

constexpr auto json_record(std::type_identity<Resize>) {
    using json::field;
    return json::record("Resize", field("mode", &Resize::mode), field("value", &Resize::value).via<FiniteSize>(),
                        field("height", &Resize::height), field("dontEnlarge", &Resize::dont_enlarge));
}

// The record's keys with the flat size keys after "resize", in the order of messages.
inline constexpr std::array<std::string_view, 33> OPTION_KEYS{
    "format",          "quality",         "resize",         "longEdge",       "shortEdge",    "width",
    "height",          "megapixels",      "percent",        "dontEnlarge",    "ppi",          "limitKb",
    "sharpen",         "sharpenAmount",   "naming",         "startNumber",    "destinationMode", "subfolder",
    "conflict",        "tiffCompression", "dngCompression", "metadata",       "removeLocation", "watermark",
    "colorSpace",      "bitDepth",        "hdr",            "jxlLossless",    "jxlEffort",    "jxlProgressive",
    "addToPhotos",     "photosAlbum",     "hdrTransfer"};
// Keys export requests carry beside the options: the reader ignores them, the filter keeps them.
inline constexpr std::array<std::string_view, 6> REQUEST_KEYS{"id", "ids", "path", "dir", "preset", "background"};

struct ExportOptions {
    ExportFormat format = ExportFormat::Jpeg;
    std::uint8_t quality = 90;  // 1..100
    std::optional<Resize> resize;  // none: full size
    std::uint16_t ppi = 240;
    std::optional<std::uint32_t> limit_kb;  // upper bound of a JPEG file's size
    SharpenFor sharpen = SharpenFor::None;
    SharpenAmount sharpen_amount = SharpenAmount::Standard;
    std::string naming = "{name}";
    std::uint32_t start_number = 1;  // 0..999999
    DestinationMode destination_mode = DestinationMode::SpecificFolder;
    std::string subfolder;
    Conflict conflict = Conflict::Unique;
    TiffCompression tiff_compression = TiffCompression::Deflate;
    DngCompression dng_compression = DngCompression::Lossless;
    MetadataPolicy metadata = MetadataPolicy::All;
    bool remove_location = false;
    std::optional<Watermark> watermark;
    OutputSpace color_space = OutputSpace::Srgb;
    std::optional<std::uint8_t> bit_depth;  // 8, 10, 16 or 32; none: the format and `hdr` decide
    bool hdr = false;
    bool jxl_lossless = false;
    JxlEffort jxl_effort = JxlEffort::Normal;
    bool jxl_progressive = false;
    // Read and written with the other options, so that presets and the last export keep
    // them; an export that asks for Apple Photos is refused (there is none on this system).
    bool add_to_photos = false;
    std::string photos_album;  // empty: no album
    HdrCurve hdr_transfer = HdrCurve::Pq;

    friend bool operator==(const ExportOptions&, const ExportOptions&) = default;

    // Any value; one that is not an object gives the defaults.
    static ExportOptions from_json(const nlohmann::json& params);
    // Keys in byte order; no size rule is written as "longEdge" 0, and unset optional
    // fields are left out. Reads back to an equal record.
    nlohmann::json to_json() const;
    // {"dontEnlarge", "resize"} for a rule, an empty object for none.
    static nlohmann::json resize_json(const std::optional<Resize>& rule);
    // A copy without the keys that are neither option nor request keys, and without
    // unknown keys inside a watermark object; a value that is not an object is copied as it is.
    static nlohmann::json known_keys_only(const nlohmann::json& params);
    // Whether params is an object holding any size key, whatever its value.
    static bool has_size_param(const nlohmann::json& params);

    // The invalid-parameters error of `cmd` naming the first bad key, else success.
    static std::expected<void, EngineError> validate(std::string_view cmd, const nlohmann::json& params);
    // The same for a watermark value alone (the text form or the object form).
    static std::expected<void, EngineError> validate_watermark(std::string_view cmd, const nlohmann::json& value);
};

}  // namespace zorva::engine::export_
