/*
 * Tests how export options are read from JSON, written back, filtered and validated. A table of
 * requests goes through from_json, and each result is compared with a default record plus the
 * changes its case names. The writing tests check the key set, the value types and which keys
 * appear only when a field is set. The rest cover the key filter, the parsing of single names, and
 * watermarks, where reading drops unusable values silently but validation reports them as an error
 * of the calling command.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "export_samples.h"
#include "zorva/engine/export/options.h"

namespace {

using namespace zorva::engine::export_;
using samples::params;
using zorva::engine::EngineError;
using zorva::codecs::jxl_encode::JxlEffort;
using zorva::codecs::encode::TiffCompression;

// One request and the record it must give. The name becomes part of the test's name, so it must be
// unique and use only letters, digits and underscores, as GoogleTest requires.
struct ReadCase {
    std::string name;
    std::string params;
    // Stating only the differences keeps a case valid when an unrelated default changes.
    std::function<void(ExportOptions&)> expect;  // applied to the defaults
};

// The default of true is what the reader gives when a request doesn't mention dontEnlarge. Height
// has no default because it depends on the form of the request: an empty resize object gives 2048,
// while a flat key such as longEdge gives 0.
Resize resize_rule(ResizeMode mode, float value, std::uint32_t height, bool dont_enlarge = true) {
    return Resize{mode, value, height, dont_enlarge};
}

// Flat size keys have a fixed priority: width and height together make Dimensions, width beats
// longEdge, and shortEdge beats megapixels. A negative longEdge is passed over, so percent 50
// beside it applies. A resize object hides the flat keys even when its mode is unknown, whereas a
// resize that is plain text is ignored and longEdge 1000 counts. The outer dontEnlarge wins over
// the one inside the object. Flat edges and heights are capped at 65535, but a height of 70000
// inside the object is kept.
std::vector<ReadCase> read_cases() {
    using M = ResizeMode;
    // Stands for two outcomes: a value that is dropped, and one that reads as the default, such as
    // JPG for the format. Numbers show the difference between clamping and dropping. Quality 0
    // becomes 1 and 250 becomes 100, but 85.0, 1e2, -5 and the text "80" all leave the default of
    // 90, since only whole non-negative JSON integers count. A limitKb of 5000000000 is cut to
    // 4294967295, yet one past the unsigned 64-bit range is treated as unset.
    const auto same = [](ExportOptions&) {};
    return {
        {"empty_object", "{}", same},
        {"array", "[1, 2]", same},
        {"null", "null", same},
        {"text", R"("jpeg")", same},
        {"quality_zero_is_one", R"({"quality": 0})", [](auto& o) { o.quality = 1; }},
        {"quality_above_100_is_100", R"({"quality": 250})", [](auto& o) { o.quality = 100; }},
        {"quality_fraction_is_default", R"({"quality": 85.0})", same},
        {"quality_exponent_is_default", R"({"quality": 1e2})", same},
        {"quality_text_is_default", R"({"quality": "80"})", same},
        {"quality_negative_is_default", R"({"quality": -5})", same},
        {"ppi_zero_is_default", R"({"ppi": 0})", same},
        {"ppi_capped", R"({"ppi": 70000})", [](auto& o) { o.ppi = 65535; }},
        {"limit_zero_is_unset", R"({"limitKb": 0})", same},
        {"limit_capped", R"({"limitKb": 5000000000})", [](auto& o) { o.limit_kb = 4294967295u; }},
        {"limit_beyond_u64_is_unset", R"({"limitKb": 18446744073709551616})", same},
        {"start_zero_stays", R"({"startNumber": 0})", [](auto& o) { o.start_number = 0; }},
        {"start_capped", R"({"startNumber": 2000000})", [](auto& o) { o.start_number = 999999; }},
        {"format_upper_jpg", R"({"format": "JPG"})", same},
        {"format_mixed_tif", R"({"format": "Tif"})", [](auto& o) { o.format = ExportFormat::Tiff; }},
        {"format_jpeg_xl", R"({"format": "JPEG-XL"})", [](auto& o) { o.format = ExportFormat::Jxl; }},
        {"format_linear_dng", R"({"format": "LinearDNG"})", [](auto& o) { o.format = ExportFormat::RenderedDng; }},
        {"format_leading_space", R"({"format": " png"})", same},
        {"format_unknown", R"({"format": "heic"})", same},
        {"destination_trimmed_any_case", "{\"destinationMode\": \"\\u3000 SameAsORIGINAL\\t\"}",
         [](auto& o) { o.destination_mode = DestinationMode::SameAsOriginal; }},
        {"tiff_lzw_upper", R"({"tiffCompression": "LZW"})", [](auto& o) { o.tiff_compression = TiffCompression::Lzw; }},
        {"tiff_none", R"({"tiffCompression": "None"})", [](auto& o) { o.tiff_compression = TiffCompression::None; }},
        {"tiff_zip", R"({"tiffCompression": "zip"})", same},
        {"tiff_packbits_is_deflate", R"({"tiffCompression": "packbits"})", same},
        {"tiff_number", R"({"tiffCompression": 7})", same},
        {"dng_lossy", R"({"dngCompression": "lossy"})", [](auto& o) { o.dng_compression = DngCompression::Lossy; }},
        {"dng_case_matters", R"({"dngCompression": "Lossy"})", same},
        {"dng_object_form", R"({"dngCompression": {"uncompressed": null}})",
         [](auto& o) { o.dng_compression = DngCompression::Uncompressed; }},
        {"sharpen_names", R"({"sharpen": "Glossy", "sharpenAmount": "HIGH", "metadata": "AllExceptCamera"})",
         [](auto& o) {
             // These three names are matched in any letter case, as Glossy and HIGH show. That
             // isn't general: dngCompression accepts lossy but ignores Lossy.
             o.sharpen = SharpenFor::Glossy;
             o.sharpen_amount = SharpenAmount::High;
             o.metadata = MetadataPolicy::AllExceptCamera;
         }},
        {"conflict_and_curve", R"({"conflict": "SKIP", "hdrTransfer": "Hlg", "jxlEffort": "FAST"})",
         [](auto& o) {
             // The request spells these as SKIP, Hlg and FAST, so letter case is ignored here as
             // well.
             o.conflict = Conflict::Skip;
             o.hdr_transfer = HdrCurve::Hlg;
             o.jxl_effort = JxlEffort::Fast;
         }},
        {"flags", R"({"hdr": true, "jxlLossless": true, "jxlProgressive": true, "addToPhotos": true, "removeLocation": true})",
         [](auto& o) { o.hdr = o.jxl_lossless = o.jxl_progressive = o.add_to_photos = o.remove_location = true; }},
        {"flag_as_number", R"({"hdr": 1})", same},
        {"resize_empty_object", R"({"resize": {}})", [&](auto& o) { o.resize = resize_rule(M::LongEdge, 2048, 2048); }},
        {"resize_value_zero", R"({"resize": {"mode": "width", "value": 0}})", same},
        {"resize_negative", R"({"resize": {"value": -3}})", same},
        {"resize_unknown_mode_hides_flat_keys", R"({"resize": {"mode": "side"}, "longEdge": 1000})", same},
        {"resize_null_mode", R"({"resize": {"mode": null}, "longEdge": 1000})", same},
        {"resize_beyond_float", R"({"resize": {"value": 1e39}})", same},
        {"resize_text_ignored", R"({"resize": "big", "longEdge": 1000})",
         [](auto& o) { o.resize = resize_rule(M::LongEdge, 1000, 0); }},
        {"resize_full", R"({"resize": {"mode": "dimensions", "value": 300.5, "height": 70000, "dontEnlarge": false}})",
         [](auto& o) { o.resize = resize_rule(M::Dimensions, 300.5f, 70000, false); }},
        {"resize_top_flag_wins", R"({"resize": {"dontEnlarge": true}, "dontEnlarge": false})",
         [](auto& o) { o.resize = resize_rule(M::LongEdge, 2048, 2048, false); }},
        {"width_and_height", R"({"width": 1200, "height": 800})",
         [](auto& o) { o.resize = resize_rule(M::Dimensions, 1200, 800); }},
        {"width_wins_over_long_edge", R"({"width": 1200, "longEdge": 2000})",
         [](auto& o) { o.resize = resize_rule(M::Width, 1200, 0); }},
        {"height_alone", R"({"height": 640.5, "dontEnlarge": false})",
         [](auto& o) { o.resize = resize_rule(M::Height, 640.5f, 0, false); }},
        {"negative_edge_skipped", R"({"longEdge": -5, "percent": 50})",
         [](auto& o) { o.resize = resize_rule(M::Percent, 50, 0); }},
        {"short_edge_before_megapixels", R"({"megapixels": 12, "shortEdge": 1080})",
         [](auto& o) { o.resize = resize_rule(M::ShortEdge, 1080, 0); }},
        {"long_edge_capped", R"({"longEdge": 100000})", [](auto& o) { o.resize = resize_rule(M::LongEdge, 65535, 0); }},
        {"fractional_height", R"({"width": 100, "height": 0.5})",
         [](auto& o) { o.resize = resize_rule(M::Dimensions, 100, 0); }},
        {"height_capped", R"({"width": 100, "height": 1e6})",
         [](auto& o) { o.resize = resize_rule(M::Dimensions, 100, 65535); }},
        {"long_edge_zero", R"({"longEdge": 0})", same},
        {"subfolder_cleaned", R"({"subfolder": "  Trips: 2024\\best/raw \n"})",
         [](auto& o) { o.subfolder = "Trips_ 2024_best/raw"; }},
        {"subfolder_nul", "{\"subfolder\": \"a\\u0000b\"}", [](auto& o) { o.subfolder = "a_b"; }},
        {"naming_empty", R"({"naming": ""})", [](auto& o) { o.naming = ""; }},
        {"naming_kept", R"({"naming": " {name}-{seq:4} "})", [](auto& o) { o.naming = " {name}-{seq:4} "; }},
        {"album_trimmed", R"({"photosAlbum": " Trip "})", [](auto& o) { o.photos_album = "Trip"; }},
        {"watermark_spaces", R"({"watermark": "   "})", same},
        {"watermark_blank_object", R"({"watermark": {"text": " ", "image": "\t"}})", same},
        {"watermark_empty_object", R"({"watermark": {}})", same},
        {"watermark_unreadable", R"({"watermark": {"text": "x", "anchor": "middle"}})", same},
        {"watermark_number", R"({"watermark": 3})", same},
        {"watermark_text", R"({"watermark": "Sample"})", [](auto& o) { o.watermark = Watermark{.text = "Sample"}; }},
        {"watermark_logo", R"({"watermark": {"image": "logo.png", "inset": 0.1}})",
         [](auto& o) { o.watermark = Watermark{.inset_x = 0.1f, .inset_y = 0.1f, .image = "logo.png"}; }},
        {"bit_depth_12", R"({"bitDepth": 12})", same},
        {"bit_depth_fraction", R"({"bitDepth": 16.0})", same},
        {"bit_depth_16", R"({"bitDepth": 16})", [](auto& o) { o.bit_depth = 16; }},
        {"color_space_long_name", R"j({"colorSpace": "Adobe RGB (1998)"})j",
         [](auto& o) { o.color_space = OutputSpace::AdobeRgb; }},
        {"color_space_unknown", R"({"colorSpace": "cmyk"})", same},
        {"request_keys_ignored", R"({"id": 3, "ids": [1], "path": "/x", "dir": "/y", "preset": "DNG", "background": true})",
         same},
    };
}

class Reading : public testing::TestWithParam<ReadCase> {};

TEST_P(Reading, GivesTheExpectedRecord) {
    // Starts from the same defaults the reader starts from, then applies the case's changes.
    ExportOptions expected;
    GetParam().expect(expected);
    // The whole record is compared, so a case also fails when reading its key disturbs some other
    // field.
    EXPECT_EQ(ExportOptions::from_json(params(GetParam().params)), expected);
}

// Each case becomes a test of its own, so one can be run alone by its name and a failure doesn't
// hide the others.
INSTANTIATE_TEST_SUITE_P(Export, Reading, testing::ValuesIn(read_cases()),
                         [](const auto& info) { return info.param.name; });

// The library's default object type keeps its keys sorted, so walking the items gives byte order
// whatever order the writer adds them in. Fields that are unset, such as limitKb, bitDepth and
// watermark, have no key at all.
TEST(ExportWriting, DefaultRecordWritesItsEntriesInByteOrder) {
    const nlohmann::json written = ExportOptions{}.to_json();
    std::vector<std::string> keys;
    for (const auto& [key, _] : written.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"addToPhotos", "colorSpace", "conflict", "destinationMode",
                                              "dngCompression", "format", "hdr", "hdrTransfer", "jxlEffort",
                                              "jxlLossless", "jxlProgressive", "longEdge", "metadata", "naming",
                                              "photosAlbum", "ppi", "quality", "removeLocation", "sharpen",
                                              "sharpenAmount", "startNumber", "subfolder", "tiffCompression"}));
    // With no resize rule the record says longEdge 0, which the reader in turn takes as no rule.
    EXPECT_EQ(written, params(R"({"addToPhotos": false, "colorSpace": "srgb", "conflict": "unique",
        "destinationMode": "specificFolder", "dngCompression": "lossless", "format": "jpeg", "hdr": false,
        "hdrTransfer": "pq", "jxlEffort": "normal", "jxlLossless": false, "jxlProgressive": false, "longEdge": 0,
        "metadata": "all", "naming": "{name}", "photosAlbum": "", "ppi": 240, "quality": 90, "removeLocation": false,
        "sharpen": "none", "sharpenAmount": "standard", "startNumber": 1, "subfolder": "",
        "tiffCompression": "Deflate"})"));
    // Comparing JSON numbers treats 0 and 0.0 as equal, so the comparison above can't tell an
    // integer from a float.
    EXPECT_TRUE(written["longEdge"].is_number_integer());
}

TEST(ExportWriting, RuleAndOptionalFieldsWrittenWhenSet) {
    ExportOptions o;
    o.resize = Resize{ResizeMode::Megapixels, 12.5f, 0, false};
    o.limit_kb = 500;
    o.bit_depth = 16;
    o.watermark = Watermark{.text = "Ana", .rotation = 90};
    // Set directly on the record, because reading the text packbits gives Deflate.
    o.tiff_compression = TiffCompression::PackBits;
    o.format = ExportFormat::RenderedDng;
    const nlohmann::json written = o.to_json();
    // A rule replaces the longEdge 0 of the default record; the two don't appear together.
    EXPECT_FALSE(written.contains("longEdge"));
    EXPECT_EQ(written["resize"], params(R"({"dontEnlarge": false, "height": 0, "mode": "megapixels", "value": 12.5})"));
    EXPECT_TRUE(written["resize"]["value"].is_number_float());
    // The flag is written twice, inside the resize object and beside it. On reading, the outer one
    // decides.
    EXPECT_EQ(written["dontEnlarge"], false);
    EXPECT_EQ(written["limitKb"], 500);
    EXPECT_EQ(written["bitDepth"], 16);
    EXPECT_EQ(written["tiffCompression"], "PackBits");
    EXPECT_EQ(written["format"], "rendereddng");
    EXPECT_EQ(written["watermark"]["text"], "Ana");
    EXPECT_EQ(written["watermark"]["rotation"], 90);
    // The single inset is a short form for reading, where it sets both inset_x and inset_y. It
    // isn't used when writing.
    EXPECT_FALSE(written["watermark"].contains("inset"));
    // The default record has 23 keys. Setting a rule removes longEdge and adds resize and
    // dontEnlarge, then limitKb, bitDepth and watermark bring the count to 27.
    EXPECT_EQ(written.size(), 27u);
}

TEST(ExportWriting, NonFiniteSizeIsWrittenAsNull) {
    // JSON can't express infinity. The value must already be null in the object, not just in its
    // printed text, for this comparison to hold.
    EXPECT_EQ(ExportOptions::resize_json(Resize{ResizeMode::Width, INFINITY, 0, true})["resize"]["value"], nullptr);
    // No rule gives no keys, so the longEdge 0 of a default record doesn't come from this
    // function.
    EXPECT_EQ(ExportOptions::resize_json(std::nullopt), nlohmann::json::object());
}

TEST(ExportFilter, KeepsOptionAndRequestKeys) {
    const auto in = params(R"({"id": 1, "ids": [2], "path": "/a.jpg", "dir": "/out", "preset": "DNG",
        "background": true, "quality": 80, "resize": {"x": 1}, "Quality": 3, "foo": null,
        "watermark": {"text": "t", "inset": 0.1, "font": "Menlo", "Size": 1}})");
    // Keys are matched in exact case, so Quality goes while quality stays. Values aren't checked:
    // resize keeps its odd x. The watermark object is the exception that is filtered inside,
    // losing font and Size.
    const auto out = ExportOptions::known_keys_only(in);
    EXPECT_EQ(out, params(R"({"id": 1, "ids": [2], "path": "/a.jpg", "dir": "/out", "preset": "DNG",
        "background": true, "quality": 80, "resize": {"x": 1}, "watermark": {"text": "t", "inset": 0.1}})"));
    // A watermark given as text passes through unchanged, spaces included, and so does a request
    // that isn't an object.
    EXPECT_EQ(ExportOptions::known_keys_only(params(R"({"watermark": "  text "})")),
              params(R"({"watermark": "  text "})"));
    EXPECT_EQ(ExportOptions::known_keys_only(params("[1, {\"x\": 2}]")), params("[1, {\"x\": 2}]"));
}

TEST(ExportFilter, SizeParameterPresence) {
    // Only the presence of a size key counts, so null or a value of the wrong type is enough. The
    // flag dontEnlarge is no size by itself, and an array holding the word width has no keys.
    EXPECT_TRUE(ExportOptions::has_size_param(params(R"({"percent": null})")));
    EXPECT_TRUE(ExportOptions::has_size_param(params(R"({"resize": "x"})")));
    EXPECT_FALSE(ExportOptions::has_size_param(params(R"({"dontEnlarge": true})")));
    EXPECT_FALSE(ExportOptions::has_size_param(params(R"(["width"])")));
}

TEST(ExportValues, NamesOfFormats) {
    EXPECT_EQ(format_name(ExportFormat::Jpeg), "Jpeg");
    EXPECT_EQ(format_name(ExportFormat::RenderedDng), "RenderedDng");
    // An empty result means the name is unknown and leaves the choice of a default to the caller.
    // Separators such as the underscore here are accepted in format names, but the policy name
    // below is refused when it contains spaces.
    EXPECT_EQ(parse_format("jpeg_xl"), ExportFormat::Jxl);
    EXPECT_EQ(parse_format(""), std::nullopt);
    EXPECT_EQ(parse_destination_mode(" specificfolder "), DestinationMode::SpecificFolder);
    EXPECT_EQ(parse_metadata_policy("all except camera"), std::nullopt);
}

TEST(Watermark, TextFormInOptionsHasEveryDefault) {
    const auto o = ExportOptions::from_json(params(R"({"watermark": "Sample"})"));
    // Must stop the test on failure, since the next line dereferences the optional.
    ASSERT_TRUE(o.watermark);
    const Watermark& w = *o.watermark;
    EXPECT_EQ(w.text, "Sample");
    EXPECT_FALSE(w.vertical);
    // Exact float comparison works because both sides come from the same decimal literal.
    EXPECT_EQ(w.size, 0.035f);
    EXPECT_EQ(w.opacity, 0.7f);
    EXPECT_EQ(w.anchor, Anchor::BottomRight);
    EXPECT_EQ(w.inset_x, 0.025f);
    EXPECT_EQ(w.inset_y, 0.025f);
    EXPECT_EQ(w.rotation, 0);
    EXPECT_EQ(w.color, (std::array<std::uint8_t, 3>{255, 255, 255}));
    EXPECT_TRUE(w.shadow);
    EXPECT_EQ(w.image, "");
    EXPECT_EQ(w.image_width, 0.2f);
    EXPECT_EQ(w.output_space, std::nullopt);
}

TEST(Watermark, EmptyObjectPassesAndIsDroppedAsBlank) {
    // An empty object passes validation and reads as a default watermark. The options drop it all
    // the same, because with neither text nor image there is nothing to draw.
    EXPECT_TRUE(ExportOptions::validate_watermark("export.savePreset", params("{}")));
    auto read = watermark_from_json(params("{}"));
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, Watermark{});
    EXPECT_EQ(ExportOptions::from_json(params(R"({"watermark": {}})")).watermark, std::nullopt);
}

// The record's own checks are zorva_watermark's; a refusal reaches the caller as the
// command's invalid parameters.
TEST(Watermark, ARefusedValueIsTheCommandsInvalidParameters) {
    const std::string message = "`watermark.opacity` must be a number 0..1 (0 = invisible, 1 = solid)";
    // The first argument is the name of the calling command and ends up in the error, so callers
    // can share the check and still report under their own name.
    const auto r = ExportOptions::validate_watermark("slideshow.overlays", params(R"({"opacity": 1.5})"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), EngineError(EngineError::BadParams{"slideshow.overlays", message}));
    // The full text is the command's prefix followed by the watermark check's own message,
    // unchanged.
    EXPECT_EQ(r.error().message(), "invalid parameters for `slideshow.overlays`: " + message);
}

}  // namespace
