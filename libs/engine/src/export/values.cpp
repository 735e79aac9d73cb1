/*
 * Turns option texts into enum values and export formats back into names. Each parser has a small
 * constant table and passes it to `by_folded_name`, which lower-cases the text and scans for an
 * equal name; no match gives `nullopt`, and wording the error is left to the caller. No state
 * changes between calls, so their order doesn't matter. `key_problem` uses several of these
 * parsers to check the same texts.
 */
#include "zorva/engine/export/values.h"

#include <span>
#include <string>
#include <utility>

#include "zorva/base/ascii.h"
#include "zorva/base/unicode.h"

namespace zorva::engine::export_ {
namespace {

template <class E>
using Names = std::span<const std::pair<std::string_view, E>>;

// The value whose name equals the text after ASCII lower-casing.
template <class E>
std::optional<E> by_folded_name(std::string_view text, Names<E> names) {
    const std::string folded = base::ascii_lower(text);
    // The names aren't folded, so a table entry must be written in lower case or it can never
    // match: `RenderedDNG` is looked up as `rendereddng`.
    for (const auto& [name, value] : names)
        if (folded == name) return value;
    return std::nullopt;
}

}  // namespace

std::optional<ExportFormat> parse_format(std::string_view text) {
    using F = ExportFormat;
    // Several spellings may share a value, but `dng` and `rendereddng` are different formats. Text
    // with a space around it matches nothing, since it isn't trimmed here.
    static constexpr std::pair<std::string_view, F> names[] = {
        {"jpeg", F::Jpeg},       {"jpg", F::Jpeg},       {"png", F::Png},
        {"tiff", F::Tiff},       {"tif", F::Tiff},       {"psd", F::Psd},
        {"webp", F::Webp},       {"avif", F::Avif},      {"jxl", F::Jxl},
        {"jpegxl", F::Jxl},      {"jpeg-xl", F::Jxl},    {"jpeg_xl", F::Jxl},
        {"original", F::Original}, {"dng", F::Dng},      {"rendereddng", F::RenderedDng},
        {"renderdng", F::RenderedDng}, {"render-dng", F::RenderedDng}, {"lineardng", F::RenderedDng}};
    // The type is spelled out because it can't be deduced from an array passed where a span is
    // expected.
    return by_folded_name<F>(text, names);
}

std::optional<DestinationMode> parse_destination_mode(std::string_view text) {
    static constexpr std::pair<std::string_view, DestinationMode> names[] = {
        {"specificfolder", DestinationMode::SpecificFolder}, {"sameasoriginal", DestinationMode::SameAsOriginal}};
    // The text is trimmed before the lookup, unlike in the other parsers and in the check
    // `key_problem` makes of this option.
    return by_folded_name<DestinationMode>(base::trim_white(text), names);
}

std::optional<Conflict> parse_conflict(std::string_view text) {
    static constexpr std::pair<std::string_view, Conflict> names[] = {
        {"unique", Conflict::Unique}, {"overwrite", Conflict::Overwrite}, {"skip", Conflict::Skip}};
    return by_folded_name<Conflict>(text, names);
}

std::optional<SharpenFor> parse_sharpen_for(std::string_view text) {
    static constexpr std::pair<std::string_view, SharpenFor> names[] = {{"none", SharpenFor::None},
                                                                        {"screen", SharpenFor::Screen},
                                                                        {"matte", SharpenFor::Matte},
                                                                        {"glossy", SharpenFor::Glossy}};
    return by_folded_name<SharpenFor>(text, names);
}

std::optional<SharpenAmount> parse_sharpen_amount(std::string_view text) {
    static constexpr std::pair<std::string_view, SharpenAmount> names[] = {
        {"low", SharpenAmount::Low}, {"standard", SharpenAmount::Standard}, {"high", SharpenAmount::High}};
    return by_folded_name<SharpenAmount>(text, names);
}

std::optional<MetadataPolicy> parse_metadata_policy(std::string_view text) {
    static constexpr std::pair<std::string_view, MetadataPolicy> names[] = {
        {"all", MetadataPolicy::All},
        {"allexceptcamera", MetadataPolicy::AllExceptCamera},
        {"copyright", MetadataPolicy::Copyright},
        {"none", MetadataPolicy::None}};
    return by_folded_name<MetadataPolicy>(text, names);
}

std::optional<HdrCurve> parse_hdr_curve(std::string_view text) {
    static constexpr std::pair<std::string_view, HdrCurve> names[] = {{"pq", HdrCurve::Pq}, {"hlg", HdrCurve::Hlg}};
    return by_folded_name<HdrCurve>(text, names);
}

std::string_view format_name(ExportFormat format) {
    // Indexed by the enumerator's number: the names must stand in the order of `ExportFormat`,
    // which must count from 0 without gaps. A new format needs its name added here too. The views
    // point to static text and stay valid.
    static constexpr std::string_view names[] = {"Jpeg", "Png",      "Tiff", "Psd", "Webp",
                                                 "Avif", "Jxl", "Original", "Dng", "RenderedDng"};
    return names[static_cast<std::size_t>(format)];
}

}  // namespace zorva::engine::export_
