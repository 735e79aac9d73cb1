// Smart-preview files: the bytes written and read back (checked by Python, Pillow, numpy and
// exiftool), validity and staleness, names and both folder layouts, the look marker, the
// folder's write test and moving a folder's files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine_samples.h"
#include "python_ref.h"
#include "python_session.h"
#include "shared_tools.h"
#include "zorva/codecs/jpeg_par.h"
#include "zorva/engine/library/smart.h"
#include "zorva/json/value_dump.h"

namespace {

namespace ze = zorva::engine;
namespace smart = zorva::engine::smart;
namespace zm = zorva::catalog::model;
using zorva::raster::Rgb;
using zorva::raster::RgbImage;
using Tone = zorva::pipeline::tone::CameraTone;

std::string py_script() { return std::string(ZORVA_TEST_DIR) + "/py/smart_file_ref.py"; }

// A string can hold any bytes, zeros included, so a whole file can be searched and cut with string
// functions and turned back by `bytes_of` unchanged.
std::string text_of(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }
std::vector<std::uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

// A smooth picture with a few highlights above 1.
RgbImage gradient(std::size_t w, std::size_t h, float peak) {
    return RgbImage::from_fn(w, h, [&](std::size_t x, std::size_t y) {
        // Dividing by w - 1 makes u run from 0 to exactly 1, so the red of the last column equals
        // `peak`. Both sides must be at least 2 pixels, or this divides by zero.
        const float u = static_cast<float>(x) / static_cast<float>(w - 1);
        const float v = static_cast<float>(y) / static_cast<float>(h - 1);
        return Rgb{peak * u * u, 0.7f * v, 0.25f + 0.5f * u * v};
    });
}

std::optional<Tone> a_tone() {
    // The knots rise in both coordinates, from (1/32, 0) in steps of 1/32 and 1/64. These and the
    // chroma values below are fractions over powers of two, which a float holds exactly, so the
    // round trip test can compare tones for equality.
    Tone::Knots knots{};
    for (std::size_t i = 0; i < knots.size(); ++i)
        knots[i] = {static_cast<float>(i + 1) / 32.0f, static_cast<float>(i) / 64.0f};
    auto tone = Tone::make(knots);
    if (!tone) return std::nullopt;
    zorva::pipeline::tone::Chroma chroma{};
    for (std::size_t i = 0; i < chroma.size(); ++i) chroma[i] = 1.0f + static_cast<float>(i) / 16.0f;
    return tone->with_chroma(chroma);
}

// The file's header text.
std::string header_of(const std::vector<std::uint8_t>& file) {
    const std::string text = text_of(file);
    // The magic "BNSP1" and its newline take 6 bytes; the header is what follows, up to the next
    // newline.
    return text.substr(6, text.find('\n', 6) - 6);
}

// A file made of these parts, for the tests of reading.
void put(const std::filesystem::path& path, const std::string& header, const std::vector<std::uint8_t>& jpeg) {
    std::filesystem::create_directories(path.parent_path());
    // Nothing is checked here on purpose: the validity test needs files with broken headers and
    // shortened pictures, which the encoder would not produce.
    auto bytes = bytes_of("BNSP1\n" + header + "\n");
    bytes.insert(bytes.end(), jpeg.begin(), jpeg.end());
    zorva_test::write_file(path, bytes);
}

// Its 16 by 8 pixels match the `w` and `h` that most headers in the validity test declare.
std::vector<std::uint8_t> small_jpeg() {
    const std::vector<std::uint8_t> px(16 * 8 * 3, 200);
    return *zorva::codecs::jpeg_par::encode(px, 16, 8, 3, 90, 0, {});
}

// The sRGB transfer curve, linear below 0.0031308 and a power above it. Values are clamped first,
// so highlights past 1 compare as 1; 0.5 becomes about 0.735.
float srgb(float v) {
    v = std::clamp(v, 0.0f, 1.0f);
    return v <= 0.0031308f ? 12.92f * v : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
}

TEST(SmartFile, TheBytesAreMagicVersionHeaderAndABaselineJpegWithoutMetadata) {
    const zorva_test::TempDir temp;
    const auto file = smart::encode(gradient(40, 30, 1.0f), std::nullopt);
    ASSERT_TRUE(file) << file.error();
    // Golden: the header's keys in ascending order, the scale in its shortest form.
    const std::string golden = "BNSP1\n{\"enc\":2,\"h\":30,\"look_version\":9,\"scale\":1.0,\"w\":40}\n\xFF\xD8";
    // Only the start is compared: the header and the two bytes that open a JPEG. What comes after
    // them is up to the encoder.
    EXPECT_EQ(text_of(*file).substr(0, golden.size()), golden);
    // The last two bytes must be FF D9, the JPEG end marker, with nothing after it.
    EXPECT_EQ(file->back(), 0xD9);
    EXPECT_EQ((*file)[file->size() - 2], 0xFF);

    const auto path = temp / "a.bnsp";
    // This second file carries a tone, which adds the key `tone` to the header; the golden file
    // above has none.
    auto with_tone = smart::encode(gradient(40, 30, 3.0f), a_tone());
    ASSERT_TRUE(with_tone);
    zorva_test::write_file(path, *with_tone);
    std::string out;
    ASSERT_TRUE(zorva_test::shared_python().run(py_script(), "file " + zorva_test::shell_quote(path), out));
    // The script prints several lines, so the one with the sizes is cut out before its numbers are
    // parsed.
    const auto size_line = out.substr(out.find("size"));
    const auto seen = zorva_test::parse_named(size_line.substr(0, size_line.find('\n')));
    EXPECT_NE(out.find("keys enc h look_version scale tone w\n"), std::string::npos) << out;
    EXPECT_EQ(seen.at("size"), (std::vector<double>{40, 30, 40, 30})) << out;
    EXPECT_NE(out.find("jpeg JPEG RGB 0"), std::string::npos) << out;

    zorva_test::require_tool("exiftool");
    // The test itself does not write this .jpg beside the preview, so the Python run above has to
    // come first.
    const auto tags = zorva_test::run("exiftool -G -a -s " + zorva_test::shell_quote(path.string() + ".jpg"));
    ASSERT_EQ(tags.status, 0) << tags.output;
    for (const char* group : {"[ICC_Profile]", "[EXIF]", "[XMP]", "[APP14]", "[IPTC]", "[Photoshop]"})
        EXPECT_EQ(tags.output.find(group), std::string::npos) << group << "\n" << tags.output;
    // The encoder's JFIF segment gives a pixel aspect, no resolution.
    EXPECT_NE(tags.output.find("ResolutionUnit                  : None"), std::string::npos) << tags.output;
    // Shows that exiftool did read the picture; without it, the missing groups above could just
    // mean that it read nothing.
    EXPECT_NE(tags.output.find("ImageWidth"), std::string::npos) << tags.output;
}

TEST(SmartFile, TheScaleIsTheValueAtThePartitionPointOfTheFinitePeaks) {
    const zorva_test::TempDir temp;
    // A fixed seed, so that a failure can be repeated with the same picture.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> value(0.0f, 6.0f);
    // Of the 41 possible draws, 0 to 3 damage a pixel, so about one pixel in ten gets a NaN or an
    // infinity.
    std::uniform_int_distribution<int> odd(0, 40);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        RgbImage image;
    };
    auto noisy = RgbImage::from_fn(97, 61, [&](std::size_t, std::size_t) {
        // Braces evaluate their values from left to right, so the three draws fall to red, green
        // and blue in a fixed order.
        Rgb p{value(rng), value(rng), value(rng)};
        switch (odd(rng)) {
            case 0: p.r = nan; break;
            case 1: p = {nan, nan, nan}; break;
            case 2: p.g = inf; break;
            case 3: p.b = -inf; break;
            default: break;
        }
        return p;
    });
    // One very bright pixel in 10,000 clips: k = 9,995 of 0..9,999.
    auto one_bright = RgbImage::filled(100, 100, Rgb{0.5f, 0.5f, 0.5f});
    // In ascending order this pixel is last, at 9,999, while the value at 9,995 is still 0.5. The
    // expected scale is nevertheless 1.0, not 0.5: a dark picture is not stretched.
    one_bright(3, 3) = Rgb{50.0f, 0.0f, 0.0f};
    Case cases[] = {
        {"noisy", std::move(noisy)},
        {"within_one", RgbImage::filled(20, 10, Rgb{0.9f, 1.0f, 0.1f})},
        {"one_bright_pixel", std::move(one_bright)},
        {"only_nan_and_inf", RgbImage::from_fn(8, 8, [&](std::size_t x, std::size_t) {
             // No channel is finite, so there is no peak to choose from. Encoding must still
             // succeed and give the same scale as the reference.
             return x % 2 ? Rgb{nan, nan, nan} : Rgb{inf, -inf, nan};
         })},
    };
    for (const Case& c : cases) {
        const auto raw = temp / (std::string(c.name) + ".f32");
        const auto px = c.image.pixels();
        // Writes the pixels as they lie in memory, as raw floats. Such a file has no header, so
        // the script is told the pixel count separately.
        zorva_test::write_file(raw, std::vector<std::uint8_t>(reinterpret_cast<const std::uint8_t*>(px.data()),
                                                              reinterpret_cast<const std::uint8_t*>(px.data() + px.size())));
        std::string out;
        ASSERT_TRUE(zorva_test::shared_python().run(py_script(), "scale " + zorva_test::shell_quote(raw) + " " +
                                                                     std::to_string(px.size()), out));
        // The printed number is parsed as a double and narrowed to float before comparing, because
        // the scale is read from the header as a float and must match exactly.
        const float expected = static_cast<float>(zorva_test::parse_named(out).at("scale").at(0));
        const auto file = smart::encode(c.image, std::nullopt);
        ASSERT_TRUE(file) << c.name;
        const auto header = zorva::json::parse_text(header_of(*file));
        EXPECT_EQ(header.at("scale").get<float>(), expected) << c.name << " " << header_of(*file);
        // Pins these two cases to a known number, so that they do not rest only on the encoder and
        // the script agreeing with each other.
        if (std::string(c.name) == "one_bright_pixel" || std::string(c.name) == "within_one") {
            EXPECT_EQ(expected, 1.0f);
        }
    }
    // NaN channels are stored as 0.
    const auto dark = smart::decode(*smart::encode(RgbImage::filled(8, 8, Rgb{nan, nan, nan}), std::nullopt));
    ASSERT_TRUE(dark);
    // A small bound instead of exact zero leaves room for the JPEG coding on the way.
    EXPECT_LT(dark->first.pixels()[10].r, 0.002f);
}

TEST(SmartFile, ARoundTripKeepsThePictureTheScaleAndTheTone) {
    const RgbImage bright = gradient(256, 160, 4.0f);
    const auto file = smart::encode(bright, a_tone());
    ASSERT_TRUE(file);
    const auto back = smart::decode(*file);
    ASSERT_TRUE(back) << back.error();
    ASSERT_EQ(back->first.width(), 256u);
    ASSERT_EQ(back->first.height(), 160u);
    // The tone travels in the header and not in the picture, so it must come back exactly, unlike
    // the pixels below.
    EXPECT_EQ(back->second, a_tone());

    // PSNR in sRGB coding of the values divided by the scale.
    const float scale = zorva::json::parse_text(header_of(*file)).at("scale").get<float>();
    // The brightest column holds 160 of the 40,960 pixels, too many to be clipped as outliers, so
    // the scale stays close to the peak of 4.
    EXPECT_GT(scale, 3.9f);
    double error = 0;
    const auto a = bright.pixels();
    const auto b = back->first.pixels();
    for (std::size_t i = 0; i < a.size(); ++i)
        for (const auto& [x, y] : {std::pair{a[i].r, b[i].r}, std::pair{a[i].g, b[i].g}, std::pair{a[i].b, b[i].b}}) {
            // Dividing by the scale brings both pictures into the range 0 to 1 that the file
            // stores, and the sRGB curve weighs dark and bright errors more as the eye does.
            const double d = srgb(x / scale) - srgb(y / scale);
            error += d * d;
        }
    // The mean squared error is taken over all three channels, hence the factor 3. The 40 dB asked
    // for below mean an error of at most 0.0001, or a typical difference of 0.01 in the range 0 to
    // 1.
    const double psnr = 10.0 * std::log10(1.0 / (error / static_cast<double>(a.size() * 3)));
    EXPECT_GE(psnr, 40.0);

    // A damaged tone loses only the tone.
    std::string text = text_of(*file);
    // The text searched for is 10 characters long, so `knots + 10` is the first digit of the first
    // knot. Changing one character for another keeps the file's length and leaves the header
    // readable as JSON.
    const auto knots = text.find("\"knots\":[[");
    ASSERT_NE(knots, std::string::npos);
    text.replace(knots + 10, 1, "9");  // the first knot's x: 9.x, above the next one
    const auto damaged = smart::decode(bytes_of(text));
    ASSERT_TRUE(damaged) << damaged.error();
    // The tone comes back empty while the picture is still delivered, so bad tone data does not
    // cost the user the preview.
    EXPECT_FALSE(damaged->second);
    EXPECT_EQ(damaged->first.width(), 256u);
}

TEST(SmartFile, DecodingRefusesWhatOurWriterNeverMakes) {
    const zorva_test::TempDir temp;
    // A stored picture wider than 8192 pixels is not one of ours.
    const std::vector<std::uint8_t> px(std::size_t{8200} * 8 * 3, 90);
    const auto wide = *zorva::codecs::jpeg_par::encode(px, 8200, 8, 3, 50, 2, {});
    // The header states the true size of the picture, so a mismatch between the two cannot be what
    // gets it refused.
    auto file = bytes_of("BNSP1\n{\"h\":8,\"w\":8200}\n");
    file.insert(file.end(), wide.begin(), wide.end());
    using zorva::base::ErrorCause;
    using zorva::base::ErrorKind;
    EXPECT_EQ(smart::decode(file).error(), (ErrorCause{ErrorKind::Malformed, "bad smart preview"}));

    // Another version in the magic and a file that ends before the newline get the same answer:
    // not a smart preview.
    EXPECT_EQ(smart::decode(bytes_of("BNSP2\n{}\n")).error(), (ErrorCause{ErrorKind::Malformed, "not a smart preview"}));
    EXPECT_EQ(smart::decode(bytes_of("BNSP1")).error(), (ErrorCause{ErrorKind::Malformed, "not a smart preview"}));
    // The magic is right but the JSON breaks off, so the refusal has to come from reading the
    // header.
    const auto broken_header = smart::decode(bytes_of("BNSP1\n{\"w\":\n\xFF\xD8"));
    ASSERT_FALSE(broken_header);
    EXPECT_EQ(broken_header.error().kind, ErrorKind::Malformed);

    // Only regular files are read: a folder or a pipe is refused without blocking.
    const auto folder = temp / "folder.bnsp";
    std::filesystem::create_directory(folder);
    EXPECT_EQ(smart::load(folder).error(),
              (zorva::base::ErrorCause{zorva::base::ErrorKind::Unsupported, folder.string() + ": not a regular file"}));
    const auto pipe = temp / "pipe.bnsp";
    // Opening a pipe for reading normally waits until someone opens it for writing. Nobody does
    // here, so a plain open would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_EQ(smart::load(pipe).error().message, pipe.string() + ": not a regular file");
    EXPECT_FALSE(smart::is_valid(pipe));
    // A missing file has its own error kind, so callers can tell it from one that exists but
    // cannot be used.
    EXPECT_EQ(smart::load(temp / "none.bnsp").error(),
              (zorva::base::ErrorCause{zorva::base::ErrorKind::NotFound,
                                       (temp / "none.bnsp").string() + ": No such file or directory"}));
}

TEST(SmartFile, ValidityAndStaleness) {
    const zorva_test::TempDir temp;
    const auto jpeg = small_jpeg();
    auto cut = jpeg;
    // Takes off the end marker and a few bytes before it, like a file whose writing was
    // interrupted.
    cut.resize(cut.size() - 7);
    struct Case {
        const char* name;
        std::string header;
        std::vector<std::uint8_t> body;
        bool valid;
        bool stale;
    };
    // The header without padding is 21 characters, so 4,066 times "x" brings it to exactly 4,087
    // bytes. The case past the limit adds one more "x" and reaches 4,088.
    const std::string pad(4087 - std::string(R"({"h":8,"w":16,"p":""})").size(), 'x');
    // A file is stale when it is valid but its `look_version` is below 9 or its `enc` below 2. A
    // missing number counts as old and so does 9.0, which is not an integer; higher numbers are
    // accepted. Invalid files are reported as not stale, so the two answers must be read together.
    const Case cases[] = {
        {"current", R"({"enc":2,"h":8,"look_version":9,"scale":1.0,"w":16})", jpeg, true, false},
        {"newer", R"({"enc":3,"h":8,"look_version":12,"w":16})", jpeg, true, false},
        {"no_look_version", R"({"enc":2,"h":8,"w":16})", jpeg, true, true},
        {"look_version_8", R"({"enc":2,"h":8,"look_version":8,"w":16})", jpeg, true, true},
        {"no_enc", R"({"h":8,"look_version":9,"w":16})", jpeg, true, true},
        {"enc_1", R"({"enc":1,"h":8,"look_version":9,"w":16})", jpeg, true, true},
        {"float_look_version", R"({"enc":2,"h":8,"look_version":9.0,"w":16})", jpeg, true, true},
        {"float_width", R"({"enc":1,"h":8,"w":100.0})", jpeg, false, false},
        {"negative_height", R"({"enc":1,"h":-8,"w":16})", jpeg, false, false},
        {"cut_short", R"({"enc":1,"h":8,"w":16})", cut, false, false},
        {"header_up_to_4087_bytes", R"({"h":8,"w":16,"p":")" + pad + "\"}", jpeg, true, true},
        {"header_past_4087_bytes", R"({"h":8,"w":16,"p":"x)" + pad + "\"}", jpeg, false, false},
        {"not_json", R"({"h":8,"w":16)", jpeg, false, false},
        {"not_an_object", R"([8,16])", jpeg, false, false},
    };
    for (const Case& c : cases) {
        const auto path = temp / (std::string(c.name) + ".bnsp");
        put(path, c.header, c.body);
        EXPECT_EQ(smart::is_valid(path), c.valid) << c.name;
        EXPECT_EQ(smart::is_stale(path), c.stale) << c.name;
    }
    // A file that is not there is neither valid nor stale, and asking is not an error.
    EXPECT_FALSE(smart::is_valid(temp / "missing.bnsp"));
    EXPECT_FALSE(smart::is_stale(temp / "missing.bnsp"));
}

TEST(SmartFile, NamesFollowTheContentHashElseThePathAndSize) {
    auto photo = samples::photo(5);
    photo.file_size = 1000;
    const auto name = smart::file_name(photo);
    // 32 hexadecimal digits and the 5 characters of ".bnsp".
    EXPECT_EQ(name.size(), 37u);
    EXPECT_TRUE(name.ends_with(".bnsp"));
    auto moved = photo;
    // Without a content hash, the path and the size both go into the name, so changing either one
    // gives another name.
    moved.source = zm::Source::file("/elsewhere/5.jpg");
    EXPECT_NE(smart::file_name(moved), name);
    auto resized = photo;
    resized.file_size = 1001;
    EXPECT_NE(smart::file_name(resized), name);
    // The two photos still have different paths. With equal content hashes they share one name, so
    // a preview is found again after its photo has moved.
    photo.content_hash = "c0ffee";
    moved.content_hash = "c0ffee";
    EXPECT_EQ(smart::file_name(photo), smart::file_name(moved));
    // The shard folder is named after the first two characters of the file name.
    EXPECT_EQ(smart::sharded_file_path("/lib/SP", photo),
              std::filesystem::path("/lib/SP") / smart::file_name(photo).substr(0, 2) / smart::file_name(photo));
    // Leading zeros of the hash are kept: every name of many photos is 37 characters.
    for (std::uint64_t id = 1; id < 400; ++id) {
        // About one hash in 16 starts with a zero digit, so among 399 photos a dropped zero would
        // almost surely show up as a shorter name.
        auto p = samples::photo(id);
        ASSERT_EQ(smart::file_name(p).size(), 37u) << id;
    }
}

TEST(SmartFolder, ExistingPathsPreferTheShardThenTheFlatFile) {
    const zorva_test::TempDir temp;
    const auto photo = samples::photo(9);
    const auto sharded = smart::sharded_file_path(temp.path(), photo);
    const auto flat = smart::flat_file_path(temp.path(), photo);
    // With neither file present the answer is the shard path, although nothing exists there.
    EXPECT_EQ(smart::existing_file_path(temp.path(), sharded), sharded);
    zorva_test::write_text(flat, "x");
    EXPECT_EQ(smart::existing_file_path(temp.path(), sharded), flat);
    std::filesystem::create_directories(sharded.parent_path());
    zorva_test::write_text(sharded, "y");
    // Both files exist now, and the one in the shard wins over the flat one.
    EXPECT_EQ(smart::existing_file_path(temp.path(), sharded), sharded);
}

TEST(SmartFolder, ListingTakesWellNamedShardFilesAndFlatFiles) {
    const zorva_test::TempDir temp;
    // Starts with "3f", so this name belongs in the shard folder 3f. The variants below each break
    // one rule and keep the rest.
    const std::string hex32 = "3f0123456789abcdef0123456789abcd";
    // The three files to be listed get sizes of 10, 20 and 30 bytes, so the total below also shows
    // which files were counted.
    auto touch = [&](const std::string& rel, std::size_t bytes = 3) {
        const auto path = temp / rel;
        std::filesystem::create_directories(path.parent_path());
        zorva_test::write_text(path, std::string(bytes, 'z'));
    };
    touch("3f/" + hex32 + ".bnsp", 10);                   // listed
    touch("3f/40" + hex32.substr(2) + ".bnsp");           // wrong shard
    touch("3f/" + hex32.substr(0, 31) + ".bnsp");         // 36 characters
    touch("3f/" + hex32.substr(0, 31) + "G.bnsp");        // not lower-case hex
    touch("3f/" + hex32 + ".jpeg");                       // other extension
    touch("AB/ab" + hex32.substr(2) + ".bnsp");           // upper-case shard
    touch("abc/abc" + hex32.substr(3) + ".bnsp");         // three-letter folder
    touch("old.bnsp", 20);                                // flat: listed
    touch("odd name.bnsp", 30);                           // flat: listed
    touch("look-version");
    // The folder and the link have the right extension but are not regular files. Following the
    // link would count old.bnsp twice.
    std::filesystem::create_directory(temp / "dir.bnsp");
    std::filesystem::create_symlink(temp / "old.bnsp", temp / "link.bnsp");
    std::filesystem::create_symlink(temp / "3f", temp / "4a");

    auto listed = smart::files(temp.path());
    // The order in which a folder's entries are read is not defined, so both lists are sorted
    // before they are compared.
    std::sort(listed.begin(), listed.end());
    std::vector<std::filesystem::path> expected{temp / ("3f/" + hex32 + ".bnsp"), temp / "odd name.bnsp",
                                                temp / "old.bnsp"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected);
    // The pair is the number of files and their bytes: 10 + 20 + 30 = 60.
    EXPECT_EQ(smart::stats(temp.path()), (std::pair<std::uint64_t, std::uint64_t>{3, 60}));
    EXPECT_TRUE(smart::files(temp / "missing").empty());
    EXPECT_EQ(smart::stats(temp / "missing"), (std::pair<std::uint64_t, std::uint64_t>{0, 0}));
}

TEST(SmartFolder, TheMarkerNamesTheCurrentVersions) {
    const zorva_test::TempDir temp;
    struct Case {
        const char* name;
        std::string text;
        bool checked;
    };
    // The marker holds the look version and the encoding, and both must be at least the current 9
    // and 2: "10 1" fails on its second number alone. With 63 spaces in front, the 9 is byte 64
    // and the 2 lies beyond the part that is read. The last case has good numbers but ends in half
    // a UTF-8 character, which voids the whole text.
    const Case cases[] = {
        {"current", "9 2\n", true},
        {"plus_signs", "+9 +2", true},
        {"newer_and_more_words", "  10\t3 later\n", true},
        {"only_the_look", "9", false},
        {"older_encoding", "10 1", false},
        {"a_word_first", "nine 2", false},
        {"negative", "-9 2", false},
        {"empty", "", false},
        {"numbers_past_64_bytes", std::string(63, ' ') + "9 2", false},
        {"not_utf8", "9 2 \xC3", false},
    };
    for (const Case& c : cases) {
        zorva_test::write_text(temp / "look-version", c.text);
        EXPECT_EQ(smart::look_checked(temp.path()), c.checked) << c.name;
    }
    EXPECT_FALSE(smart::look_checked(temp / "missing"));
    // Removes the last case's marker, so that the one checked below can only come from
    // `mark_look_checked`.
    std::filesystem::remove(temp / "look-version");
    ASSERT_TRUE(smart::mark_look_checked(temp.path()));
    EXPECT_EQ(zorva_test::read_text(temp / "look-version"), "9 2\n");
    EXPECT_TRUE(smart::look_checked(temp.path()));
    const auto missing = temp / "missing";
    // Marking does not create the folder; a missing one is reported under the marker's path.
    EXPECT_EQ(smart::mark_look_checked(missing).error(),
              (zorva::base::ErrorCause{zorva::base::ErrorKind::NotFound,
                                       (missing / "look-version").string() + ": No such file or directory"}));
}

TEST(SmartFolder, TheWriteTestMakesOneLevelAndNamesWhatFailed) {
    const zorva_test::TempDir temp;
    EXPECT_TRUE(smart::check_writable(temp.path()));
    // A missing last level is created, as long as its parent exists.
    EXPECT_TRUE(smart::check_writable(temp / "new"));
    EXPECT_TRUE(std::filesystem::is_directory(temp / "new"));
    EXPECT_TRUE(std::filesystem::is_empty(temp / "new"));  // the test file is gone

    // A drive not connected is not found, which the location command tells apart from a
    // folder the system refuses.
    using zorva::base::ErrorKind;
    // The parent is missing too. Creating both levels could put a new folder where a disconnected
    // drive belongs, so this is refused as not available.
    const auto deep = temp / "gone" / "deeper";
    zorva_test::write_text(temp / "a file", "x");
    // Kind and message are both compared. A relative path is treated like a drive that is not
    // there, while a plain file standing at the path is an Io error from trying to create the
    // folder.
    const struct {
        std::filesystem::path folder;
        std::string message;
        ErrorKind kind;
    } refusals[] = {
        {deep, deep.string() + " is not available \u2014 reconnect the drive or choose another folder",
         ErrorKind::NotFound},
        {"relative", "relative is not available \u2014 reconnect the drive or choose another folder", ErrorKind::NotFound},
        {temp / "a file", "can't create " + (temp / "a file").string() + ": File exists", ErrorKind::Io},
        // A folder that takes no new files, whoever asks.
        {"/proc/self", "/proc/self is not writable (is the drive full or read-only?): No such file or directory",
         ErrorKind::NotFound},
    };
    for (const auto& r : refusals) {
        const auto checked = smart::check_writable(r.folder);
        ASSERT_FALSE(checked) << r.folder;
        EXPECT_EQ(checked.error(), (zorva::base::ErrorCause{r.kind, r.message}));
    }
}

// Starts each test with three files in the old folder, two in their shards and one flat with an
// odd name, and with an empty new folder. The two tidy names match the shards they are put in:
// "aa" for `a` and "0b" for `b`.
struct Migrating : testing::Test {
    zorva_test::TempDir temp;
    std::filesystem::path from = temp / "old";
    std::filesystem::path to = temp / "new";
    std::string a = std::string(32, 'a') + ".bnsp";
    std::string b = "0b" + std::string(30, '1') + ".bnsp";

    // A black 4 by 4 picture. Encoding it again gives the same bytes, which the copy test relies
    // on when it compares a moved file with a fresh one.
    std::vector<std::uint8_t> valid_file() const { return *smart::encode(RgbImage::filled(4, 4, Rgb{}), std::nullopt); }

    void SetUp() override {
        put_file(from / "aa" / a, valid_file());
        put_file(from / "0b" / b, valid_file());
        // Not a valid preview inside, yet it has the extension, so it counts as one of the
        // folder's files and is migrated with them.
        put_file(from / "odd.bnsp", bytes_of("odd"));
        std::filesystem::create_directories(to);
    }
    static void put_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
        std::filesystem::create_directories(path.parent_path());
        zorva_test::write_file(path, bytes);
    }
};

TEST_F(Migrating, MovingShardsWellNamedFilesAndKeepsOddNamesFlat) {
    const auto moved = smart::migrate(from, to, smart::Existing::Move);
    EXPECT_EQ(moved.handled, 3u);
    EXPECT_TRUE(moved.errors.empty());
    EXPECT_TRUE(smart::is_valid(to / "aa" / a));
    EXPECT_TRUE(smart::is_valid(to / "0b" / b));
    // The odd file is moved byte for byte and stays at the top level, since its name gives no
    // shard.
    EXPECT_EQ(zorva_test::read_text(to / "odd.bnsp"), "odd");
    EXPECT_TRUE(smart::files(from).empty());
}

TEST_F(Migrating, LeaveAndTheSameFolderTouchNothing) {
    // With Discard, a target that is really the old folder would mean deleting the files in use.
    // The third path leads through "new" and back to "old", so comparing the paths as text would
    // not notice that they are the same.
    for (const auto& [name, target, existing] :
         {std::tuple{"leave", to, smart::Existing::Leave}, std::tuple{"same", from, smart::Existing::Discard},
          std::tuple{"same_spelled_otherwise", temp / "new" / ".." / "old", smart::Existing::Discard}}) {
        const auto result = smart::migrate(from, target, existing);
        EXPECT_EQ(result.handled, 0u) << name;
        EXPECT_TRUE(result.errors.empty()) << name;
        // The three cases share one folder, so a file lost in an earlier one also shows in those
        // after it.
        EXPECT_EQ(smart::files(from).size(), 3u) << name;
    }
}

TEST_F(Migrating, DiscardingRemovesTheOldFiles) {
    const auto discarded = smart::migrate(from, to, smart::Existing::Discard);
    // Handled here means deleted: the old folder ends up without previews and the new one receives
    // none.
    EXPECT_EQ(discarded.handled, 3u);
    EXPECT_TRUE(smart::files(from).empty());
    EXPECT_TRUE(smart::files(to).empty());
}

TEST_F(Migrating, AFailingRenameCopiesThenRemoves) {
    int renames = 0;
    // Replaces the system's rename with one that fails the way a move between two file systems
    // does. `migrate` must then copy each file and remove the original.
    const auto moved = smart::migrate(from, to, smart::Existing::Move, [&](const auto&, const auto&) {
        ++renames;
        return std::make_error_code(std::errc::cross_device_link);
    });
    // Rename is tried once for each file, so one failure does not switch the remaining files
    // straight to copying.
    EXPECT_EQ(renames, 3);
    EXPECT_EQ(moved.handled, 3u);
    // Compares the bytes and not just the validity, since this file came by the copying route.
    EXPECT_EQ(zorva_test::read_file(to / "aa" / a), valid_file());
    EXPECT_TRUE(smart::files(from).empty());
}

TEST_F(Migrating, AValidCopyAtTheTargetWinsAndAFailedFileIsNamed) {
    // The preview is already valid at the target, so the old one only has to be deleted and no
    // rename is needed.
    put_file(to / "aa" / a, valid_file());
    // The target's shard folder cannot be made: a file stands in its place.
    zorva_test::write_text(to / "0b", "in the way");
    int renames = 0;
    // Counts the calls but still does the real rename, so the odd file actually moves.
    const auto moved = smart::migrate(from, to, smart::Existing::Move, [&](const auto& f, const auto& t) {
        ++renames;
        return smart::system_rename(f, t);
    });
    EXPECT_EQ(renames, 1);  // only the odd file: the valid copy at the target wins
    // The two are `a`, settled by the copy at the target, and the odd file. The failure of `b`
    // does not stop the others.
    EXPECT_EQ(moved.handled, 2u);
    ASSERT_EQ(moved.errors.size(), 1u);
    // The error names the file in the old folder, where it still is, followed by the system's
    // reason.
    EXPECT_EQ(moved.errors[0], (from / "0b" / b).string() + ": File exists");
    EXPECT_FALSE(std::filesystem::exists(from / "aa" / a));
    // A file that could not be moved stays where it was, so a failed migration does not lose it.
    EXPECT_TRUE(std::filesystem::exists(from / "0b" / b));
}

}  // namespace
