// The lenient reader of export parameters: every key on its own, a missing key, a value of
// another type or an unknown name giving the field's default, numbers clamped.
#include <algorithm>
#include <cmath>
#include <string>

#include "zorva/base/ascii.h"
#include "zorva/base/unicode.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/export/json_codecs.h"
#include "zorva/engine/export/options.h"
#include "zorva/json/read.h"
#include "zorva/json/whole_number.h"

namespace zorva::engine::export_ {
namespace {

using json::whole_number;
using json::number;

// The text at the key, parsed; none when absent, not a string or not a name.
template <class T, class Parse>
std::optional<T> named(const nlohmann::json& params, std::string_view key, Parse parse) {
    const auto text = cmd::str_param(params, key);
    if (!text) return std::nullopt;
    return parse(*text);
}

// None for a missing key or a value whole_number does not accept, so the caller's default stays.
std::optional<std::uint64_t> integer_at(const nlohmann::json& params, std::string_view key) {
    const auto* v = cmd::param(params, key);
    return v ? whole_number(*v) : std::nullopt;
}

// Only a JSON boolean counts: 1 or "true" gives `otherwise`.
bool flag_at(const nlohmann::json& params, std::string_view key, bool otherwise) {
    const auto* v = cmd::param(params, key);
    return v && v->is_boolean() ? v->get<bool>() : otherwise;
}

// A flat size key counts when it holds a number above 0.
std::optional<double> size_at(const nlohmann::json& params, std::string_view key) {
    const auto* v = cmd::param(params, key);
    if (!v) return std::nullopt;
    const auto n = number(*v);
    return n && *n > 0 ? n : std::nullopt;
}

// Reads a resize from top-level keys. Width and height win over the other keys, so {"width": 800,
// "longEdge": 2000} gives Width 800, and both sides together give Dimensions.
std::optional<Resize> flat_rule(const nlohmann::json& params) {
    const auto width = size_at(params, "width");
    const auto height = size_at(params, "height");
    Resize rule;
    // height is used by Dimensions alone and stays 0 in the other modes.
    rule.height = 0;
    double value = 0;
    if (width && height) {
        rule.mode = ResizeMode::Dimensions;
        value = *width;
        // Capped before the cast, as a double beyond the integer's range has no defined result.
        // The fraction is cut: 1080.9 becomes 1080.
        rule.height = static_cast<std::uint32_t>(std::min(*height, 65535.0));
    } else if (width) {
        rule.mode = ResizeMode::Width;
        value = *width;
    } else if (height) {
        rule.mode = ResizeMode::Height;
        value = *height;
    } else {
        static constexpr std::pair<std::string_view, ResizeMode> keys[] = {{"longEdge", ResizeMode::LongEdge},
                                                                           {"shortEdge", ResizeMode::ShortEdge},
                                                                           {"megapixels", ResizeMode::Megapixels},
                                                                           {"percent", ResizeMode::Percent}};
        // The order of the table is the order of precedence, and a key whose value is not above 0
        // is passed over: {"longEdge": 0, "percent": 50} gives Percent 50.
        const auto found = std::ranges::find_if(keys, [&](const auto& k) { return size_at(params, k.first).has_value(); });
        if (found == std::end(keys)) return std::nullopt;
        rule.mode = found->second;
        // The dereference holds because find_if stopped at a key for which size_at had a value.
        value = *size_at(params, found->first);
    }
    rule.value = static_cast<float>(std::min(value, 65535.0));
    rule.dont_enlarge = flag_at(params, "dontEnlarge", true);
    return rule;
}

// A "resize" object decides alone: if it can't be read or its value is not above 0, the result is
// no resize, without a second look at the flat keys. Those count only when "resize" is missing or
// not an object.
std::optional<Resize> size_rule(const nlohmann::json& params) {
    const auto* nested = cmd::param(params, "resize");
    if (!nested || !nested->is_object()) return flat_rule(params);
    auto rule = json::from_value<Resize>(*nested);
    if (!rule) return std::nullopt;
    // A top-level dontEnlarge overrides the one inside the object; the writer puts it at the top
    // level as well.
    rule->dont_enlarge = flag_at(params, "dontEnlarge", rule->dont_enlarge);
    // Written as a negated comparison so that NaN is turned down along with zero and negative
    // values.
    if (!(rule->value > 0)) return std::nullopt;
    return *rule;
}

// Accepts a full object or a bare string. An unreadable object, or a value of another type, gives
// no watermark.
std::optional<Watermark> watermark_of(const nlohmann::json& params) {
    const auto* v = cmd::param(params, "watermark");
    if (!v) return std::nullopt;
    std::optional<Watermark> mark;
    if (v->is_object()) {
        if (auto read = watermark_from_json(*v)) mark = std::move(*read);
    } else if (v->is_string()) {
        // A bare string is short for a text watermark with every other setting at its default.
        mark = Watermark{};
        mark->text = v->get<std::string>();
    }
    // A mark with neither text nor image has nothing to draw, so it counts as none.
    if (mark && base::trim_white(mark->text).empty() && base::trim_white(mark->image).empty()) return std::nullopt;
    return mark;
}

// '/' is kept, so "web/small" names a folder within a folder, while "web:small" becomes
// "web_small".
std::string folder_name(std::string_view text) {
    std::string out(base::trim_white(text));
    for (char& c : out)
        if (c == '\0' || c == ':' || c == '\\') c = '_';
    return out;
}

// Any other text, a misspelt one included, gives Deflate.
TiffCompression read_tiff_compression(std::string_view text) {
    if (base::ascii_iequals(text, "none")) return TiffCompression::None;
    if (base::ascii_iequals(text, "lzw")) return TiffCompression::Lzw;
    return TiffCompression::Deflate;
}

}  // namespace

// Starts from the default options and overwrites a field only when its key reads well, so
// parameters that are not an object give the plain defaults. No input makes this report an error.
ExportOptions ExportOptions::from_json(const nlohmann::json& params) {
    ExportOptions o;
    if (!params.is_object()) return o;
    o.format = named<ExportFormat>(params, "format", parse_format).value_or(o.format);
    // Out-of-range numbers are pulled in, not ignored: 0 becomes 1 and 250 becomes 100. The clamp
    // runs on 64 bits, before the cast could wrap.
    if (const auto q = integer_at(params, "quality"))
        o.quality = static_cast<std::uint8_t>(std::clamp<std::uint64_t>(*q, 1, 100));
    // Here 0 is ignored and the default stays, unlike quality, where it is raised to 1.
    if (const auto ppi = integer_at(params, "ppi"); ppi && *ppi > 0)
        o.ppi = static_cast<std::uint16_t>(std::min<std::uint64_t>(*ppi, 65535));
    if (const auto kb = integer_at(params, "limitKb"); kb && *kb > 0)
        o.limit_kb = static_cast<std::uint32_t>(std::min<std::uint64_t>(*kb, 4294967295u));
    o.sharpen = named<SharpenFor>(params, "sharpen", parse_sharpen_for).value_or(o.sharpen);
    o.sharpen_amount = named<SharpenAmount>(params, "sharpenAmount", parse_sharpen_amount).value_or(o.sharpen_amount);
    if (const auto naming = cmd::str_param(params, "naming")) o.naming = std::string(*naming);
    // 0 is let through; file_name_for counts from 1 in that case.
    if (const auto start = integer_at(params, "startNumber"))
        o.start_number = static_cast<std::uint32_t>(std::min<std::uint64_t>(*start, 999999));
    o.destination_mode =
        named<DestinationMode>(params, "destinationMode", parse_destination_mode).value_or(o.destination_mode);
    if (const auto folder = cmd::str_param(params, "subfolder")) o.subfolder = folder_name(*folder);
    o.conflict = named<Conflict>(params, "conflict", parse_conflict).value_or(o.conflict);
    if (const auto tiff = cmd::str_param(params, "tiffCompression")) o.tiff_compression = read_tiff_compression(*tiff);
    if (const auto* dng = cmd::param(params, "dngCompression")) {
        if (auto read = json::from_value<DngCompression>(*dng)) o.dng_compression = *read;
    }
    o.metadata = named<MetadataPolicy>(params, "metadata", parse_metadata_policy).value_or(o.metadata);
    o.remove_location = flag_at(params, "removeLocation", false);
    o.color_space = named<OutputSpace>(params, "colorSpace", pipeline::output::parse_space).value_or(o.color_space);
    // Depths are matched, not clamped: 12 leaves bit_depth as it was instead of moving to a
    // neighbour.
    if (const auto depth = integer_at(params, "bitDepth"); depth && (*depth == 8 || *depth == 10 || *depth == 16 || *depth == 32))
        o.bit_depth = static_cast<std::uint8_t>(*depth);
    o.hdr = flag_at(params, "hdr", false);
    o.jxl_lossless = flag_at(params, "jxlLossless", false);
    o.jxl_effort = named<JxlEffort>(params, "jxlEffort", codecs::jxl_encode::parse_effort).value_or(o.jxl_effort);
    o.jxl_progressive = flag_at(params, "jxlProgressive", false);
    o.add_to_photos = flag_at(params, "addToPhotos", false);
    if (const auto album = cmd::str_param(params, "photosAlbum")) o.photos_album = std::string(base::trim_white(*album));
    o.hdr_transfer = named<HdrCurve>(params, "hdrTransfer", parse_hdr_curve).value_or(o.hdr_transfer);
    // Assigned without a fallback: parameters that hold no usable size mean no resize.
    o.resize = size_rule(params);
    o.watermark = watermark_of(params);
    return o;
}

// Asks whether a size key is present, not whether it yields a size. {"longEdge": 0} counts here
// though from_json makes no resize of it, which lets a caller tell "full size" from "nothing
// said".
bool ExportOptions::has_size_param(const nlohmann::json& params) {
    static constexpr std::string_view keys[] = {"resize",  "longEdge",   "shortEdge", "width",
                                                "height",  "megapixels", "percent"};
    return std::ranges::any_of(keys, [&](std::string_view k) { return cmd::param(params, k) != nullptr; });
}

}  // namespace zorva::engine::export_
