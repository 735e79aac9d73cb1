/*
 * Feeds a table of JSON parameter texts to `ExportOptions::validate` and compares each outcome
 * with the exact wording a user would read. cases() builds the rows, gtest runs one test per row,
 * and the row's `message` decides which way the test goes: empty expects acceptance, anything else
 * expects a refusal. A refusal is checked both as the structured `BadParams` error and as the full
 * displayed sentence. Changing a key, a range or a message in the checker therefore means changing
 * rows here too.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export_samples.h"
#include "zorva/engine/export/options.h"

namespace {

using namespace zorva::engine::export_;
using samples::params;
using zorva::engine::EngineError;

// One row of the table. `name` becomes part of the gtest name, so it must be unique and may hold
// only letters, digits and underscores. A `message` that ends in ": " is compared as a prefix
// only; any other non-empty one must match to the last character.
struct CheckCase {
    std::string name;
    std::string params;
    std::string message;  // empty: accepted
};

// The key list exactly as a refusal quotes it when no known key is close enough to suggest. Order
// and spacing count, since two rows compare the whole sentence, so a key added to the checker has
// to be added here at the same position.
const std::string ALL_KEYS =
    "format, quality, resize, longEdge, shortEdge, width, height, megapixels, percent, dontEnlarge, ppi, limitKb, "
    "sharpen, sharpenAmount, naming, startNumber, destinationMode, subfolder, conflict, tiffCompression, "
    "dngCompression, metadata, removeLocation, watermark, colorSpace, bitDepth, hdr, jxlLossless, jxlEffort, "
    "jxlProgressive, addToPhotos, photosAlbum, hdrTransfer, id, ids, path, dir, preset, background";

// Most rows hold a single key, so that just one rule can answer. Rows with two bad keys pin the
// order of checking: keys are taken by byte value, not as written. `{"quality": 0, "bitDepth":
// 12}` reports `bitDepth` because "b" sorts before "q", and `Zzz` is reported before `quality`
// because capitals sort before small letters.
std::vector<CheckCase> cases() {
    // Integer keys look at the JSON type as well as the range: 85.0 is refused although it is a
    // whole number, and so is the string "90". The ends 1 and 100 belong to the range; 0 and 101
    // are the nearest values outside.
    const std::string quality = "`quality` must be an integer 1..100";
    // Number keys take fractions, unlike the integer keys, but the upper end is still exact:
    // 1000000000 passes and 1000000000.5 does not.
    const std::string width = "`width` must be a number 0..1000000000";
    // A closed set rather than a range: 12 lies between two accepted values and is refused, as is
    // 16.0, which is not a JSON integer.
    const std::string bit_depth = "`bitDepth` must be 8, 10, 16 or 32";
    // Null counts as absent, even under an unknown key such as `folder`. Names mostly match in any
    // case ("ZIP", "SAMEASORIGINAL"), but `dngCompression` does not: "Lossy" is refused, while the
    // object form `{"deflate": null}` is accepted. `hd` is one edit from both `hdr` and `id`, and
    // the lower bytes win, giving `hdr`. The value 1e39 is valid JSON but exceeds the largest
    // float, about 3.4e38. The Adobe RGB row needs the `j` raw-string delimiter because its text
    // contains `)"`, which would otherwise end the literal.
    return {
        {"empty", "{}", ""},
        {"all_null", R"({"quality": null, "folder": null, "Format": null, "watermark": null})", ""},
        {"array", "[]", "params must be an object"},
        {"text", R"("jpeg")", "params must be an object"},
        {"null_params", "null", "params must be an object"},
        {"bit_depth_before_quality", R"({"quality": 0, "bitDepth": 12})", bit_depth},
        {"quality_fraction", R"({"quality": 85.0})", quality},
        {"quality_zero", R"({"quality": 0})", quality},
        {"quality_101", R"({"quality": 101})", quality},
        {"quality_negative", R"({"quality": -1})", quality},
        {"quality_ends", R"({"quality": 1, "ppi": 65535, "startNumber": 999999, "limitKb": 0})", ""},
        {"quality_text", R"({"quality": "90"})", quality},
        {"ppi_zero", R"({"ppi": 0})", "`ppi` must be an integer 1..65535"},
        {"limit_above", R"({"limitKb": 4294967296})", "`limitKb` must be an integer 0..4294967295"},
        {"start_above", R"({"startNumber": 1000000})", "`startNumber` must be an integer 0..999999"},
        {"id_largest", R"({"id": 9223372036854775807})", ""},
        {"id_above", R"({"id": 9223372036854775808})", "`id` must be an integer 0..9223372036854775807"},
        {"id_negative", R"({"id": -1})", "`id` must be an integer 0..9223372036854775807"},
        {"ids_fine", R"({"ids": [0, 18446744073709551615]})", ""},
        {"ids_empty", R"({"ids": []})", ""},
        {"ids_negative", R"({"ids": [1, -2]})", "`ids` must be an array of photo ids"},
        {"ids_fraction", R"({"ids": [1.0]})", "`ids` must be an array of photo ids"},
        {"ids_text", R"({"ids": "1,2"})", "`ids` must be an array of photo ids"},
        {"width_ends", R"({"width": 0, "height": 1000000000})", ""},
        {"width_fraction_above", R"({"width": 1000000000.5})", width},
        {"width_negative", R"({"width": -1})", width},
        {"percent_text", R"({"percent": "50"})", "`percent` must be a number 0..1000000000"},
        {"mega_fraction", R"({"megapixels": 2.5, "longEdge": 1e3})", ""},
        {"bit_depth_12", R"({"bitDepth": 12})", bit_depth},
        {"bit_depth_fraction", R"({"bitDepth": 16.0})", bit_depth},
        {"bit_depth_32", R"({"bitDepth": 32})", ""},
        {"tiff_zip_upper", R"({"tiffCompression": "ZIP"})", ""},
        {"tiff_packbits", R"({"tiffCompression": "packbits"})",
         "`tiffCompression` must be one of none|lzw|zip|deflate"},
        {"tiff_number", R"({"tiffCompression": 1})", "`tiffCompression` must be a string"},
        {"destination_space", R"({"destinationMode": " specificFolder"})",
         "`destinationMode` must be one of specificFolder|sameAsOriginal"},
        {"destination_case", R"({"destinationMode": "SAMEASORIGINAL"})", ""},
        {"dng_lossy", R"({"dngCompression": "lossy"})", ""},
        {"dng_object", R"({"dngCompression": {"deflate": null}})", ""},
        {"dng_capital", R"({"dngCompression": "Lossy"})",
         "`dngCompression` must be one of lossless|deflate|uncompressed|lossy"},
        {"dng_number", R"({"dngCompression": 2})",
         "`dngCompression` must be one of lossless|deflate|uncompressed|lossy"},
        {"color_space_long", R"j({"colorSpace": "Adobe RGB (1998)"})j", ""},
        {"color_space_cmyk", R"({"colorSpace": "cmyk"})",
         "`colorSpace` must be one of srgb|displayP3|adobeRgb|proPhoto|rec2020"},
        {"color_space_number", R"({"colorSpace": 2020})", "`colorSpace` must be a string"},
        {"format_jpeg_xl", R"({"format": "jpeg-xl"})", ""},
        {"format_rendered", R"({"format": "rendereddng"})", ""},
        {"format_heic", R"({"format": "heic"})", "`format` must be one of jpeg|png|tiff|webp|avif|jxl|dng|original"},
        {"format_number", R"({"format": 1})", "`format` must be a string"},
        {"sharpen_unknown", R"({"sharpen": "soft"})", "`sharpen` must be one of none|screen|matte|glossy"},
        {"amount_unknown", R"({"sharpenAmount": "max"})", "`sharpenAmount` must be one of low|standard|high"},
        {"conflict_unknown", R"({"conflict": "replace"})", "`conflict` must be one of unique|overwrite|skip"},
        {"metadata_unknown", R"({"metadata": "some"})",
         "`metadata` must be one of all|allExceptCamera|copyright|none"},
        {"curve_unknown", R"({"hdrTransfer": "sdr"})", "`hdrTransfer` must be one of pq|hlg"},
        {"effort_unknown", R"({"jxlEffort": "slow"})", "`jxlEffort` must be one of fast|normal"},
        {"names_any_case", R"({"sharpen": "MATTE", "hdrTransfer": "HLG", "jxlEffort": "Fast", "metadata": "NONE"})", ""},
        {"album_nul", "{\"photosAlbum\": \"Trip\\u0000\"}", "`photosAlbum` can't contain a NUL character"},
        {"album_number", R"({"photosAlbum": 1})", "`photosAlbum` must be a string"},
        {"path_number", R"({"path": 1})", "`path` must be a string"},
        {"naming_bool", R"({"naming": false})", "`naming` must be a string"},
        {"background_text", R"({"background": "yes"})", "`background` must be true or false"},
        {"dont_enlarge_number", R"({"dontEnlarge": 0})", "`dontEnlarge` must be true or false"},
        {"typo_suggests", R"({"qualty": 90})", "unknown parameter `qualty` (did you mean `quality`?)"},
        {"capital_suggests", R"({"Quality": 90})", "unknown parameter `Quality` (did you mean `quality`?)"},
        {"dpi_suggests_ppi", R"({"dpi": 300})", "unknown parameter `dpi` (did you mean `ppi`?)"},
        {"tie_broken_by_bytes", R"({"hd": true})", "unknown parameter `hd` (did you mean `hdr`?)"},
        {"far_key_lists_all", R"({"folder": "x"})", "unknown parameter `folder` (one of " + ALL_KEYS + ")"},
        {"unknown_before_bad", R"({"Zzz": 1, "quality": 0})", "unknown parameter `Zzz` (one of " + ALL_KEYS + ")"},
        {"resize_empty", R"({"resize": {}})", ""},
        {"resize_full", R"({"resize": {"mode": "percent", "value": -5, "height": 10, "dontEnlarge": false}})", ""},
        {"resize_text", R"({"resize": "2048"})", "`resize` must be an object {mode, value, height?, dontEnlarge?}"},
        {"resize_typo", R"({"resize": {"valu": 1}})", "unknown resize key `valu` (did you mean `value`?)"},
        {"resize_far_key", R"({"resize": {"size": 1}})",
         "unknown resize key `size` (one of mode, value, height, dontEnlarge)"},
        {"resize_value_text", R"({"resize": {"value": "x"}})", R"(`resize`: invalid type: string "x", expected f32)"},
        {"resize_mode_unknown", R"({"resize": {"mode": "side"}})",
         "`resize`: unknown variant `side`, expected one of `longEdge`, `shortEdge`, `width`, `height`, "
         "`dimensions`, `megapixels`, `percent`"},
        {"resize_mode_null", R"({"resize": {"mode": null}})", "`resize`: "},
        {"resize_height_negative", R"({"resize": {"height": -1}})", "`resize`: "},
        {"resize_value_beyond_float", R"({"resize": {"value": 1e39}})", "`resize`: value is out of range"},
        {"watermark_bad", R"({"watermark": {"rotation": 1}})",
         "`watermark.rotation` must be 0, 90, 180 or 270 (degrees clockwise)"},
        {"watermark_text", R"({"watermark": "© Ana"})", ""},
    };
}

class Checking : public testing::TestWithParam<CheckCase> {};

TEST_P(Checking, RefusesTheFirstBadKeyInByteOrder) {
    // The command id does not select any rule in this table; it is passed so that the error can
    // name the command, which is checked below.
    const auto r = ExportOptions::validate("export.savePreset", params(GetParam().params));
    const std::string& message = GetParam().message;
    if (message.empty()) {
        // The streamed text is evaluated only if the expectation fails, so error() is not called
        // on an accepted result.
        EXPECT_TRUE(r) << r.error().message();
        return;
    }
    // Must stop the test here: the lines below read the error, which exists only on a refusal.
    ASSERT_FALSE(r);
    // Null if the error is of another kind than bad parameters, hence the assertion before the
    // pointer is used.
    const auto* bad = r.error().get_if<EngineError::BadParams>();
    ASSERT_NE(bad, nullptr);
    EXPECT_EQ(bad->id, "export.savePreset");
    if (message.ends_with(": ")) {
        // The record reader's own wording follows the key.
        EXPECT_TRUE(bad->message.starts_with(message)) << bad->message;
        // Strictly longer, so a bare "`resize`: " with no reason after it would fail.
        EXPECT_GT(bad->message.size(), message.size());
    } else {
        EXPECT_EQ(bad->message, message);
        // `bad->message` holds the reason alone; message() puts the command id in front of it.
        // Checking both catches a prefix that is lost or added twice.
        EXPECT_EQ(r.error().message(), "invalid parameters for `export.savePreset`: " + message);
    }
}

// Uses the row's name instead of an index, so a failure reads `.../quality_zero` and a single row
// can be picked with a test filter.
INSTANTIATE_TEST_SUITE_P(Export, Checking, testing::ValuesIn(cases()), [](const auto& info) { return info.param.name; });

}  // namespace
