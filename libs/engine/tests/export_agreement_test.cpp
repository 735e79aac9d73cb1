// Generated parameter objects over every known key: what the lenient reader makes of an
// object the strict checker accepts is what the generator meant by each value, and the
// reader, writer and filter agree with one another on any object.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "export_samples.h"
#include "zorva/engine/export/options.h"

namespace {

using namespace zorva::engine::export_;
using samples::params;
using zorva::codecs::jxl_encode::JxlEffort;
using zorva::codecs::encode::TiffCompression;
using Set = std::function<void(ExportOptions&)>;

// A value as JSON text and what it names in the record.
struct Choice {
    std::string text;
    Set names;
};

// One top-level key with the values the checker must accept for it, each paired with its effect on
// the record. Keys that act together to set the size are left to valid_size, since no single one
// of them decides the result.
struct KeyChoices {
    std::string key;
    std::vector<Choice> choices;
};

// Stands for a value the checker accepts but that must leave the record as it was, such as a
// limitKb of 0, a blank watermark, or a key like "id" or "path". Because whole records are
// compared, a value that did change a field would fail the test.
const Set NOTHING = [](ExportOptions&) {};

// T is deduced from both the member pointer and the value, and the two must agree exactly. A plain
// literal 85 is an int, so a std::uint8_t or std::optional field needs T spelled out, as in
// sets<std::uint8_t>(&O::quality, 85).
template <class T>
Set sets(T ExportOptions::*field, T value) {
    // Captures by copy, because the returned function is called long after field and value have
    // gone out of scope.
    return [=](ExportOptions& o) { o.*field = value; };
}

// Each key stands here once and writes a field that no other key here writes, so the effects of a
// random subset can be applied in any order. A new row must keep to that, and its text must be
// something ExportOptions::validate accepts, or the even rounds of the test fail.
std::vector<KeyChoices> valid_choices() {
    using O = ExportOptions;
    using F = ExportFormat;
    // Raw strings hold JSON text, so R"("x:y\\z")" is the JSON string x:y\z, which is expected to
    // become x_y_z. "Adobe RGB (1998)" is escaped by hand because its )" would end a raw string
    // early. In the watermark rows "inset" sets both axes and "insetY" then replaces one: 0.1 with
    // an insetY of 0.3 gives 0.1 across and 0.3 down.
    return {
        {"format",
         {{R"("jpeg")", sets(&O::format, F::Jpeg)}, {R"("JPG")", sets(&O::format, F::Jpeg)},
          {R"("Tif")", sets(&O::format, F::Tiff)}, {R"("png")", sets(&O::format, F::Png)},
          {R"("PSD")", sets(&O::format, F::Psd)}, {R"("webp")", sets(&O::format, F::Webp)},
          {R"("Avif")", sets(&O::format, F::Avif)}, {R"("JPEG-XL")", sets(&O::format, F::Jxl)},
          {R"("jpeg_xl")", sets(&O::format, F::Jxl)}, {R"("original")", sets(&O::format, F::Original)},
          {R"("DNG")", sets(&O::format, F::Dng)}, {R"("LinearDNG")", sets(&O::format, F::RenderedDng)},
          {R"("render-dng")", sets(&O::format, F::RenderedDng)}}},
        {"quality",
         {{"1", sets<std::uint8_t>(&O::quality, 1)}, {"85", sets<std::uint8_t>(&O::quality, 85)},
          {"100", sets<std::uint8_t>(&O::quality, 100)}}},
        {"ppi",
         {{"1", sets<std::uint16_t>(&O::ppi, 1)}, {"300", sets<std::uint16_t>(&O::ppi, 300)},
          {"65535", sets<std::uint16_t>(&O::ppi, 65535)}}},
        // 0 is no limit.
        {"limitKb",
         {{"0", NOTHING}, {"1", sets<std::optional<std::uint32_t>>(&O::limit_kb, 1u)},
          {"4294967295", sets<std::optional<std::uint32_t>>(&O::limit_kb, 4294967295u)}}},
        {"sharpen",
         {{R"("none")", sets(&O::sharpen, SharpenFor::None)}, {R"("Screen")", sets(&O::sharpen, SharpenFor::Screen)},
          {R"("MATTE")", sets(&O::sharpen, SharpenFor::Matte)}, {R"("glossy")", sets(&O::sharpen, SharpenFor::Glossy)}}},
        {"sharpenAmount",
         {{R"("low")", sets(&O::sharpen_amount, SharpenAmount::Low)},
          {R"("Standard")", sets(&O::sharpen_amount, SharpenAmount::Standard)},
          {R"("HIGH")", sets(&O::sharpen_amount, SharpenAmount::High)}}},
        {"naming",
         {{R"("")", sets<std::string>(&O::naming, "")}, {R"(" {name}-{seq:4} ")", sets<std::string>(&O::naming, " {name}-{seq:4} ")}}},
        {"startNumber",
         {{"0", sets<std::uint32_t>(&O::start_number, 0)}, {"999999", sets<std::uint32_t>(&O::start_number, 999999)}}},
        {"destinationMode",
         {{R"("specificFolder")", sets(&O::destination_mode, DestinationMode::SpecificFolder)},
          {R"("SAMEASORIGINAL")", sets(&O::destination_mode, DestinationMode::SameAsOriginal)}}},
        {"subfolder",
         {{R"("a/b")", sets<std::string>(&O::subfolder, "a/b")},
          {R"(" Trip 2024 ")", sets<std::string>(&O::subfolder, "Trip 2024")},
          {R"("x:y\\z")", sets<std::string>(&O::subfolder, "x_y_z")}}},
        {"conflict",
         {{R"("unique")", sets(&O::conflict, Conflict::Unique)}, {R"("Overwrite")", sets(&O::conflict, Conflict::Overwrite)},
          {R"("SKIP")", sets(&O::conflict, Conflict::Skip)}}},
        {"tiffCompression",
         {{R"("none")", sets(&O::tiff_compression, TiffCompression::None)},
          {R"("LZW")", sets(&O::tiff_compression, TiffCompression::Lzw)},
          {R"("zip")", sets(&O::tiff_compression, TiffCompression::Deflate)},
          {R"("Deflate")", sets(&O::tiff_compression, TiffCompression::Deflate)}}},
        {"dngCompression",
         {{R"("lossless")", sets(&O::dng_compression, DngCompression::Lossless)},
          {R"("deflate")", sets(&O::dng_compression, DngCompression::Deflate)},
          {R"("uncompressed")", sets(&O::dng_compression, DngCompression::Uncompressed)},
          {R"({"lossy": null})", sets(&O::dng_compression, DngCompression::Lossy)}}},
        {"metadata",
         {{R"("all")", sets(&O::metadata, MetadataPolicy::All)},
          {R"("allExceptCamera")", sets(&O::metadata, MetadataPolicy::AllExceptCamera)},
          {R"("COPYRIGHT")", sets(&O::metadata, MetadataPolicy::Copyright)},
          {R"("none")", sets(&O::metadata, MetadataPolicy::None)}}},
        {"removeLocation", {{"true", sets(&O::remove_location, true)}, {"false", sets(&O::remove_location, false)}}},
        {"watermark",
         {{R"("Sample")", sets<std::optional<Watermark>>(&O::watermark, Watermark{.text = "Sample"})},
          {R"({"text": "© Ana", "inset": 0.1})",
           sets<std::optional<Watermark>>(&O::watermark, Watermark{.text = "© Ana", .inset_x = 0.1f, .inset_y = 0.1f})},
          {R"({"text": "a", "inset": 0.1, "insetY": 0.3, "anchor": "top", "rotation": 180, "color": [0, 128, 255],
               "shadow": false, "vertical": true, "size": 0.5, "opacity": 0})",
           sets<std::optional<Watermark>>(
               &O::watermark, Watermark{.text = "a", .vertical = true, .size = 0.5f, .opacity = 0.0f,
                                        .anchor = Anchor::Top, .inset_x = 0.1f, .inset_y = 0.3f, .rotation = 180,
                                        .color = {0, 128, 255}, .shadow = false})},
          {R"({"image": "logo.png", "imageWidth": 1, "insetX": 0.4})",
           sets<std::optional<Watermark>>(&O::watermark,
                                          Watermark{.inset_x = 0.4f, .image = "logo.png", .image_width = 1.0f})},
          // Blank: no watermark.
          {"{}", NOTHING},
          {R"("  ")", NOTHING}}},
        {"colorSpace",
         {{R"("srgb")", sets(&O::color_space, OutputSpace::Srgb)},
          {R"("Display P3")", sets(&O::color_space, OutputSpace::DisplayP3)},
          {"\"Adobe RGB (1998)\"", sets(&O::color_space, OutputSpace::AdobeRgb)},
          {R"("prophoto")", sets(&O::color_space, OutputSpace::ProPhoto)},
          {R"("REC2020")", sets(&O::color_space, OutputSpace::Rec2020)}}},
        {"bitDepth",
         {{"8", sets<std::optional<std::uint8_t>>(&O::bit_depth, 8)},
          {"10", sets<std::optional<std::uint8_t>>(&O::bit_depth, 10)},
          {"16", sets<std::optional<std::uint8_t>>(&O::bit_depth, 16)},
          {"32", sets<std::optional<std::uint8_t>>(&O::bit_depth, 32)}}},
        {"hdr", {{"true", sets(&O::hdr, true)}, {"false", sets(&O::hdr, false)}}},
        {"jxlLossless", {{"true", sets(&O::jxl_lossless, true)}}},
        {"jxlEffort",
         {{R"("fast")", sets(&O::jxl_effort, JxlEffort::Fast)}, {R"("NORMAL")", sets(&O::jxl_effort, JxlEffort::Normal)}}},
        {"jxlProgressive", {{"true", sets(&O::jxl_progressive, true)}}},
        {"addToPhotos", {{"true", sets(&O::add_to_photos, true)}}},
        {"photosAlbum",
         {{R"("")", sets<std::string>(&O::photos_album, "")}, {R"(" Trip ")", sets<std::string>(&O::photos_album, "Trip")}}},
        {"hdrTransfer",
         {{R"("pq")", sets(&O::hdr_transfer, HdrCurve::Pq)}, {R"("HLG")", sets(&O::hdr_transfer, HdrCurve::Hlg)}}},
        {"id", {{"0", NOTHING}, {"9223372036854775807", NOTHING}}},
        {"ids", {{"[]", NOTHING}, {"[1, 2]", NOTHING}}},
        {"path", {{R"("/out/a.jpg")", NOTHING}}},
        {"dir", {{R"("/out")", NOTHING}}},
        {"preset", {{R"("DNG")", NOTHING}}},
        {"background", {{"true", NOTHING}}},
    };
}

// A size choice: its entries and the rule they name.
struct SizeChoice {
    // Key and JSON text of each top-level entry, ready for object_text.
    std::vector<std::pair<std::string, std::string>> entries;
    // Empty when the entries amount to no resizing, which is also what the record is expected to
    // hold then.
    std::optional<Resize> rule;
};

// Draws one of four forms with equal odds: no size key, one flat key, width with height, or a
// "resize" object. Each branch builds the text and the expected rule side by side, so a change to
// one needs the matching change to the other.
SizeChoice valid_size(std::mt19937& rng) {
    // The list is taken by reference so that an array keeps its length for std::size, and the
    // chosen element is returned as a copy.
    const auto pick = [&](const auto& list) { return list[rng() % std::size(list)]; };
    // Flat values as text with what they become (0 and below: no rule).
    static const std::pair<const char*, float> flat_values[] = {
        {"0", 0}, {"1", 1}, {"0.5", 0.5f}, {"65535", 65535}, {"65536", 65535}, {"1000000000", 65535},
        {"2048", 2048}, {"12.5", 12.5f}};
    static const std::pair<const char*, ResizeMode> flat_keys[] = {
        {"longEdge", ResizeMode::LongEdge}, {"shortEdge", ResizeMode::ShortEdge}, {"width", ResizeMode::Width},
        {"height", ResizeMode::Height},     {"megapixels", ResizeMode::Megapixels}, {"percent", ResizeMode::Percent}};
    // The order must match the enumerators of ResizeMode, because the index drawn below is cast
    // straight to that type.
    static const char* const modes[] = {"longEdge", "shortEdge", "width", "height", "dimensions", "megapixels",
                                        "percent"};
    SizeChoice out;
    std::optional<bool> top_flag;
    // Three states: absent in half of the draws, otherwise true or false. Absent has to differ
    // from false, since only a flag that is present overrides the rule.
    if (rng() % 2) top_flag = rng() % 2 == 0;
    switch (rng() % 4) {
        case 0: break;
        case 1: {
            const auto [key, mode] = pick(flat_keys);
            const auto [text, value] = pick(flat_values);
            out.entries.emplace_back(key, text);
            // A value of 0 is still sent as an entry but leaves the rule empty. The final true is
            // the dontEnlarge expected when no entry mentions it.
            if (value > 0) out.rule = Resize{mode, value, 0, true};
            break;
        }
        // Width and height together make a single Dimensions rule, not two. Width is a float and
        // height an integer, so "0.5" stays 0.5 as a width but becomes 0 as a height, while
        // "70000" is held to 65535 in both.
        case 2: {
            static const std::pair<const char*, float> widths[] = {{"1200", 1200}, {"0.5", 0.5f}, {"70000", 65535}};
            static const std::pair<const char*, std::uint32_t> heights[] = {{"800", 800}, {"0.5", 0}, {"70000", 65535}};
            const auto [w, wv] = pick(widths);
            const auto [h, hv] = pick(heights);
            out.entries.emplace_back("width", w);
            out.entries.emplace_back("height", h);
            out.rule = Resize{ResizeMode::Dimensions, wv, hv, true};
            break;
        }
        // Unlike the flat keys, the numbers inside the object are expected unclamped: 1000000
        // stays 1e6 here, where a flat 1000000000 becomes 65535.
        default: {
            static const std::pair<const char*, float> values[] = {
                {"0", 0}, {"-3", -3}, {"1.5", 1.5f}, {"4096", 4096}, {"1000000", 1e6f}, {"1e30", 1e30f}};
            static const std::pair<const char*, std::uint32_t> heights[] = {{"0", 0}, {"10", 10}, {"4294967295", 4294967295u}};
            // Starts from the defaults of Resize, so a member left out of the text is expected to
            // read as its default.
            Resize r;
            std::string text = "{";
            // The text is just "{" before the first entry, so a length above 1 means that a comma
            // is due.
            const auto add = [&](const std::string& entry) { text += (text.size() > 1 ? ", " : "") + entry; };
            if (rng() % 2) {
                const std::size_t m = rng() % std::size(modes);
                add(std::string(R"("mode": ")") + modes[m] + "\"");
                r.mode = static_cast<ResizeMode>(m);
            }
            // Present in two draws out of three, so objects without a value are covered as well.
            if (rng() % 3) {
                const auto [t, v] = pick(values);
                add(std::string(R"("value": )") + t);
                r.value = v;
            }
            if (rng() % 2) {
                const auto [t, v] = pick(heights);
                add(std::string(R"("height": )") + t);
                r.height = v;
            }
            if (rng() % 2) {
                r.dont_enlarge = rng() % 2 == 0;
                add(std::string(R"("dontEnlarge": )") + (r.dont_enlarge ? "true" : "false"));
            }
            // With no member drawn this is "{}", which must pass the checker too.
            out.entries.emplace_back("resize", text + "}");
            // Decided by the value alone: {"mode": "width", "value": -3} is accepted yet names no
            // rule, whatever its other members say.
            if (r.value > 0) out.rule = r;
        }
    }
    // Comes after the switch because the top-level flag wins over the one inside "resize": true
    // inside and false outside gives false. Without a rule the entry is still sent, but there is
    // nothing for it to change.
    if (top_flag) {
        out.entries.emplace_back("dontEnlarge", *top_flag ? "true" : "false");
        if (out.rule) out.rule->dont_enlarge = *top_flag;
    }
    return out;
}

// Values of every JSON type, boundary numbers and names in odd spellings, for any key.
const char* const ANY_VALUES[] = {
    "null", "true", "false", "0", "1", "-1", "65535", "65536", "4294967296", "18446744073709551615",
    "18446744073709551616", "0.5", "85.0", "1e2", "-0.0", "1e39", R"("")", R"(" jpeg")", R"("JPEG")", R"("Zip")",
    R"("packbits")", R"("Lossy")", R"("x")", "[]", "[1, 2, 3]", "{}", R"({"lossy": null})",
    R"({"text": "t", "inset": 0.2, "font": "x"})", R"({"inset": "wide"})", R"({"mode": "width", "value": 300})",
    R"({"mode": "side"})", R"({"value": 1e39})", R"({"valu": 1})", R"([255, 0, 0])", R"("\u3000sameAsOriginal ")"};
// Near misses of key names in case, spacing and spelling. No particular reading is expected of
// them, only that the reader and the filter treat them alike.
const char* const ODD_KEYS[] = {"Quality", " format", "qualty", "FORMAT", "folder", "resize ", "Width"};

// Keys are put between quotes unescaped, so they must not contain a quote or a backslash; values
// must already be JSON. {quality, 85} and {hdr, true} give {"quality": 85, "hdr": true}.
std::string object_text(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string text = "{";
    for (const auto& [key, value] : entries) text += (text.size() > 1 ? ", \"" : "\"") + key + "\": " + value;
    return text + "}";
}

// Even rounds hold only valid entries and are compared with the expected record. Odd rounds mix in
// values of any kind and are checked only for agreement between reader, writer and filter.
TEST(ExportAgreement, CheckedParametersReadAsTheyNameAndEveryObjectRoundTrips) {
    const auto keys = valid_choices();
    // The fixed seed makes a failure repeat from run to run, and the assertions print the object
    // that caused it.
    std::mt19937 rng(20261218);
    int agreed = 0;
    for (int round = 0; round < 6000; ++round) {
        const bool valid = round % 2 == 0;
        std::vector<std::pair<std::string, std::string>> entries;
        ExportOptions expected;
        for (const auto& k : keys) {
            // Each key is kept with a chance of 35 in 100, so objects differ in which keys they
            // combine, and the fields of absent keys are checked against their defaults.
            if (rng() % 100 >= 35) continue;
            // In odd rounds about half of the kept keys still get a good value, so that good and
            // bad entries meet in one object.
            if (valid || rng() % 2) {
                const auto& c = k.choices[rng() % k.choices.size()];
                entries.emplace_back(k.key, c.text);
                c.names(expected);
            } else {
                entries.emplace_back(k.key, ANY_VALUES[rng() % std::size(ANY_VALUES)]);
            }
        }
        if (valid) {
            auto size = valid_size(rng);
            entries.insert(entries.end(), size.entries.begin(), size.entries.end());
            expected.resize = size.rule;
        } else {
            // Drawn independently, so odd rounds can hold size keys that compete, such as "resize"
            // beside "longEdge".
            for (const char* key : {"resize", "longEdge", "shortEdge", "width", "height", "megapixels", "percent",
                                    "dontEnlarge"})
                if (rng() % 4 == 0) entries.emplace_back(key, ANY_VALUES[rng() % std::size(ANY_VALUES)]);
            if (rng() % 4 == 0) entries.emplace_back(ODD_KEYS[rng() % std::size(ODD_KEYS)], "1");
        }
        // The expected record is already settled, so the order of entries in the text must make no
        // difference.
        std::shuffle(entries.begin(), entries.end(), rng);
        const std::string text = object_text(entries);
        const nlohmann::json p = params(text);
        const ExportOptions read = ExportOptions::from_json(p);

        if (valid) {
            // Acceptance is asserted first, as the comparison below is only promised for objects
            // the checker lets through.
            const auto checked = ExportOptions::validate("export.savePreset", p);
            ASSERT_TRUE(checked) << text << "\n" << checked.error().message();
            ASSERT_EQ(read, expected) << text;
            ++agreed;
        }
        // Holds for bad input too: whatever the reader made of the object, writing that record and
        // reading it again must change nothing.
        ASSERT_EQ(ExportOptions::from_json(read.to_json()), read) << text;
        // Filtering twice must equal filtering once, and the filtered object must read as the full
        // one did. A filter that dropped a key the reader uses would fail the second of these.
        const nlohmann::json known = ExportOptions::known_keys_only(p);
        ASSERT_EQ(ExportOptions::known_keys_only(known), known) << text;
        ASSERT_EQ(ExportOptions::from_json(known), read) << text;
    }
    // Half of the 6000 rounds; a change to the number of rounds or to the even and odd split must
    // change this too.
    EXPECT_EQ(agreed, 3000);
}

}  // namespace
