/*
 * Tests the colour side of printing, from settings to finished PDF. Settings are read from JSON,
 * written back and range-checked, then PrintColorJob::create turns them into a job that holds a
 * colour transform and, for a printer profile given as a file, an output intent. The job converts
 * 16-bit RGB pages into samples in the printer's space, and those images, once deflated, go into
 * pdf(), which uses the job up. Results are checked against fixed values, rounding arithmetic, and
 * the outside tools tificc, convert and qpdf. Pages come from seeded random numbers, so a failure
 * can be repeated.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "print_output_samples.h"
#include "zorva/codecs/icc_write.h"
#include "zorva/json/read.h"
#include "zorva/json/value_dump.h"
#include "zorva/json/write.h"
#include "zorva/print/print_color.h"
#include "zorva/print/print_color_job.h"
#include "zorva/print/print_json.h"

namespace {

namespace fs = std::filesystem;
namespace pc = zorva::print::print_color;
namespace ps = print_output_samples;
using nlohmann::json;
using pc::PrintColorJob;
using pc::PrintColorSettings;
using ps::Bytes;

// Leaves the other settings at their defaults. The path is only stored here; a missing or bad file
// shows up when the job is created.
PrintColorSettings icc_settings(const std::string& path) {
    PrintColorSettings s;
    s.profile = pc::PrintProfile::icc(path);
    return s;
}

// Success gives the text "built", so a case that was expected to fail but did not shows up as a
// plain string mismatch against the wanted message.
std::string job_error(const PrintColorSettings& s) {
    auto job = PrintColorJob::create(s);
    return job ? std::string("built") : job.error().message();
}

PrintColorJob job_of(const PrintColorSettings& s) {
    auto job = PrintColorJob::create(s);
    if (!job) ADD_FAILURE() << job.error().message();
    // The expression *job is an lvalue, so without std::move the return would ask for a copy of
    // the job.
    return std::move(*job);
}

// Three samples per pixel. The standard fixes the sequence of mt19937 for a given seed, so the
// same seed gives the same page on each run and platform; the cast keeps the low 16 bits of each
// number.
std::vector<std::uint16_t> test_page(std::size_t pixels, std::uint32_t seed) {
    std::vector<std::uint16_t> page(pixels * 3);
    std::mt19937 gen(seed);
    for (auto& v : page) v = static_cast<std::uint16_t>(gen());
    return page;
}

// Puts byte pairs back together with the high byte first, whatever the byte order of the machine:
// 0x12, 0x34 becomes 0x1234. An odd last byte would be dropped by the division.
std::vector<std::uint16_t> big_endian_16(const Bytes& b) {
    std::vector<std::uint16_t> out(b.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint16_t>((b[2 * i] << 8) | b[2 * i + 1]);
    return out;
}

// Absent keys take their defaults, unknown keys are ignored at the top and inside the profile, and
// the order of keys is free, so "path" may come before "kind". An array is read by position, and
// one that stops early leaves the rest at defaults: the seven-element case omits the 16-bit flag.
// An empty path still reads; validate() is what refuses it.
TEST(PrintColorSettings, ReadAndWritten) {
    PrintColorSettings adobe_matte;
    adobe_matte.profile = pc::PrintProfile::managed(pc::ManagedSpace::AdobeRgb);
    adobe_matte.media = pc::PrintMedia::Matte;
    PrintColorSettings icc_relative = icc_settings("/profiles/My Printer.icc");
    icc_relative.intent = pc::PrintIntent::Relative;
    icc_relative.black_point_compensation = false;
    icc_relative.brightness = -12.5f;
    icc_relative.sharpen = pc::PrintSharpen::Off;
    icc_relative.sixteen_bit = false;
    const struct {
        const char* text;
        PrintColorSettings want;
    } cases[] = {
        {"{}", {}},
        {R"({"profile": {"kind": "managed", "space": "adobeRgb"}, "media": "matte"})", adobe_matte},
        {R"({"profile": {"path": "/profiles/My Printer.icc", "kind": "icc"}, "intent": "relative",
            "blackPointCompensation": false, "brightness": -12.5, "sharpen": "off", "sixteenBit": false})",
         icc_relative},
        {R"({"contrast": 3, "somethingNew": [1, 2], "profile": {"kind": "managed", "space": "srgb", "note": 1}})",
         [] {
             PrintColorSettings s;
             // The JSON has the integer 3 here, so whole numbers must be accepted for the float
             // fields.
             s.contrast = 3;
             return s;
         }()},
        {R"({"profile": {"kind": "icc", "path": ""}})", icc_settings("")},
        {R"([{"kind": "managed", "space": "adobeRgb"}, "perceptual", true, 0, 0, "standard", "matte"])", adobe_matte},
        {"[]", {}},
    };
    for (const auto& c : cases) {
        const auto got = zorva::json::from_text<PrintColorSettings>(c.text);
        ASSERT_TRUE(got) << c.text << ": " << got.error().message();
        EXPECT_EQ(*got, c.want) << c.text;
        // Written with every key, read back the same.
        const json value = zorva::json::to_value(*got);
        // Eight keys even for "{}": defaults are written out too, not left out.
        EXPECT_EQ(value.size(), 8u);
        EXPECT_EQ(zorva::json::from_value<PrintColorSettings>(value), *got);
    }
    // Pins the exact text: keys in alphabetical order, which differs from the positional order of
    // the array form, and a whole float written as 0.0.
    EXPECT_EQ(zorva::json::dump_text(zorva::json::to_value(icc_relative)),
              R"({"blackPointCompensation":false,"brightness":-12.5,"contrast":0.0,"intent":"relative",)"
              R"("media":"glossy","profile":{"kind":"icc","path":"/profiles/My Printer.icc"},"sharpen":"off",)"
              R"("sixteenBit":false})");
}

// Each case is refused outright instead of falling back to a default. There is no conversion
// between types: "3" is not a number and 1 is not a boolean. The array case has nine elements for
// eight fields, so extra positions are an error although extra keys are not.
TEST(PrintColorSettings, RefusedReads) {
    const struct {
        const char* text;
        // Just a piece of the message, since the rest of the text may differ with where the error
        // was met.
        const char* in_message;
    } cases[] = {
        {R"({"profile": {"kind": "icc"}})", "missing field `path`"},
        {R"({"profile": {"kind": "managed"}})", "missing field `space`"},
        {R"({"profile": {"space": "srgb"}})", "missing field `kind`"},
        {R"({"profile": {"kind": "printer", "path": "x"}})", "unknown variant `printer`"},
        {R"({"profile": {"kind": "managed", "kind": "icc", "path": "x"}})", "duplicate field `kind`"},
        {R"({"profile": {"kind": "managed", "space": "displayP3"}})", "unknown variant `displayP3`"},
        {R"({"profile": "srgb"})", "internally tagged enum PrintProfile"},
        {R"({"intent": "saturation"})", "unknown variant `saturation`"},
        {R"({"media": "canvas"})", "unknown variant `canvas`"},
        {R"({"sharpen": true})", "invalid type"},
        {R"({"brightness": "3"})", "invalid type"},
        {R"({"sixteenBit": 1})", "invalid type"},
        {R"({"intent": "relative", "intent": "perceptual"})", "duplicate field `intent`"},
        {R"([{"kind": "managed", "space": "srgb"}, "perceptual", true, 0, 0, "standard", "matte", true, 1])",
         "invalid length"},
        {"5", "struct PrintColorSettings"},
    };
    // As "print.set" reads them (a JSON value); from the text of a file they fail the same.
    for (const auto& c : cases) {
        EXPECT_FALSE(zorva::json::from_text<PrintColorSettings>(c.text)) << c.text;
        // The parsed content has to keep repeated keys, because the duplicate field errors are
        // expected from this step. A plain json object holds one value per key and would hide
        // them.
        const auto got = zorva::json::from_content<PrintColorSettings>(*zorva::json::parse_content(c.text));
        ASSERT_FALSE(got) << c.text;
        EXPECT_NE(got.error().message().find(c.in_message), std::string::npos) << c.text << ": " << got.error().message();
    }
}

// Both limits are inclusive. The order of the checks is visible in the messages: with 101 and 101
// brightness is reported, and with brightness 200 and an empty path it is brightness again. NaN
// compares false with everything, so the range test must be one that a number passes by being
// inside, not one that it fails by being outside.
TEST(PrintColorSettings, Validation) {
    // The default path keeps the path check out of the cases about numbers. No such file is
    // created here, as validation asks for a path and not for a readable profile.
    const auto with = [](float brightness, float contrast, std::string path = "x.icc") {
        PrintColorSettings s = icc_settings(path);
        s.brightness = brightness;
        s.contrast = contrast;
        return s;
    };
    const struct {
        PrintColorSettings s;
        const char* message;  // empty: valid
    } cases[] = {
        {with(100, -100), ""},
        {with(-100, 100), ""},
        {with(100.5f, 0), "brightness must be a number from -100 to 100"},
        {with(0, -100.5f), "contrast must be a number from -100 to 100"},
        {with(101, 101), "brightness must be a number from -100 to 100"},
        {with(NAN, 0), "brightness must be a number from -100 to 100"},
        {with(0, INFINITY), "contrast must be a number from -100 to 100"},
        {with(0, 0, ""), "the printer profile needs a path"},
        {with(200, 0, ""), "brightness must be a number from -100 to 100"},
        {PrintColorSettings{}, ""},
    };
    for (const auto& c : cases) {
        const auto r = c.s.validate();
        EXPECT_EQ(r ? std::string() : r.error().message(), c.message);
    }
}

TEST(PrintColorJob, ManagedSpacesAndPrinterProfiles) {
    const auto gs_cmyk = ps::profile(ps::CMYK_ICC);
    const struct {
        const char* name;
        PrintColorSettings settings;
        std::size_t channels;
        // Also tells whether a profile path is expected, because the job has both for a profile
        // file and neither for a managed space.
        std::optional<std::string> intent_name;  // none: a managed space has no output intent
    } cases[] = {
        {"managed sRGB", PrintColorSettings{}, 3, std::nullopt},
        {"managed Adobe RGB", [] {
             PrintColorSettings s;
             s.profile = pc::PrintProfile::managed(pc::ManagedSpace::AdobeRgb);
             return s;
         }(),
         3, std::nullopt},
        {"wide-gamut RGB", icc_settings(ps::WIDE_GAMUT_ICC), 3, "Wide Gamut RGB"},
        {"Adobe RGB (1998) file", icc_settings(ps::ADOBE_RGB_ICC), 3, "Compatible with Adobe RGB (1998)"},
        {"grey", icc_settings(ps::GRAY_ICC), 1, "Gray"},
        {"CMYK", icc_settings(ps::CMYK_ICC), 4, "Artifex CMYK SWOP Profile"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PrintColorJob job = job_of(c.settings);
        EXPECT_EQ(job.transform().channels(), c.channels);
        // ASSERT, since the lines below dereference the intent when a name is expected.
        ASSERT_EQ(job.output_intent().has_value(), c.intent_name.has_value());
        EXPECT_EQ(job.profile_path().has_value(), c.intent_name.has_value());
        if (c.intent_name) {
            EXPECT_EQ(job.output_intent()->name, *c.intent_name);
            EXPECT_EQ(job.output_intent()->components, c.channels);
            // One buffer for the transform, the images and the output intent.
            EXPECT_EQ(job.output_intent()->profile.get(), job.transform().profile().get());
            // The embedded profile is the file byte for byte, not a rewritten one.
            EXPECT_EQ(*job.output_intent()->profile, zorva_test::read_file(c.settings.profile.as_icc()->path));
        }
        // Two pixels side by side, black and then white.
        const auto image = job.page_image(2, 1, std::vector<std::uint16_t>{0, 0, 0, 65535, 65535, 65535});
        ASSERT_TRUE(image) << image.error().message();
        EXPECT_EQ(image->kind, zorva::print::print_pdf::PdfImage::Kind::Samples);
        EXPECT_EQ(image->bits, 16);
        EXPECT_EQ(image->components, c.channels);
        // Two pixels of two bytes per channel: 16 bytes for CMYK, 12 for RGB, 4 for grey.
        EXPECT_EQ(image->data.size(), 2 * 2 * c.channels);
        EXPECT_EQ(image->profile.get(), job.transform().profile().get());
        EXPECT_TRUE(image->check());
        // Paper white puts no ink down: no cyan, magenta, yellow or black; full light.
        const std::uint8_t none = c.channels == 4 ? 0x00 : 0xFF;
        // The white pixel is the second one, so it starts at byte 2 * channels: bytes 8 to 15 for
        // CMYK, 2 and 3 for grey.
        EXPECT_EQ(std::vector<std::uint8_t>(image->data.begin() + 2 * c.channels, image->data.end()),
                  std::vector<std::uint8_t>(2 * c.channels, none));
    }
    // The managed spaces carry the profiles made for them.
    PrintColorSettings adobe;
    adobe.profile = pc::PrintProfile::managed(pc::ManagedSpace::AdobeRgb);
    // Contents are compared here, not pointers, because write_named is called afresh for the
    // expected side.
    EXPECT_EQ(*job_of(adobe).transform().profile(),
              *zorva::codecs::icc::write_named(zorva::codecs::space::NamedSpace::AdobeRgb));
    EXPECT_EQ(*job_of({}).transform().profile(), *zorva::codecs::icc::write_named(zorva::codecs::space::NamedSpace::Srgb));
}

// Every setting is given a value other than its default, so one that was not carried over would
// show.
TEST(PrintColorJob, SettingsAreCopiedIntoTheJob) {
    PrintColorSettings s = icc_settings(ps::CMYK_ICC);
    s.brightness = 20;
    s.contrast = -10;
    s.intent = pc::PrintIntent::Relative;
    s.black_point_compensation = false;
    s.media = pc::PrintMedia::Matte;
    s.sixteen_bit = false;
    s.sharpen = pc::PrintSharpen::High;
    const PrintColorJob job = job_of(s);
    EXPECT_EQ(job.profile_path(), ps::CMYK_ICC);
    EXPECT_EQ(job.brightness(), 20);
    EXPECT_EQ(job.contrast(), -10);
    EXPECT_EQ(job.intent(), pc::PrintIntent::Relative);
    EXPECT_FALSE(job.black_point_compensation());
    EXPECT_EQ(job.media(), pc::PrintMedia::Matte);
    EXPECT_FALSE(job.sixteen_bit());
    EXPECT_EQ(job.sharpen(), pc::PrintSharpen::High);
}

// Messages about reading or size give the full file name, as in "nothere.icc"; those about the
// contents give the stem, as in "junk". The last case is a readable profile, refused for its
// colour space.
TEST(PrintColorJob, ProfileFilesThatCannotBePrintedTo) {
    const zorva_test::TempDir dir;
    fs::create_directory(dir / "folder.icc");
    // Opening a pipe for reading normally blocks until something writes to it, so the kind of file
    // has to be checked before a plain open.
    ASSERT_EQ(::mkfifo((dir / "pipe.icc").c_str(), 0600), 0);
    zorva_test::write_file(dir / "junk.icc", Bytes(200, 7));
    // Sparse: the size is what counts, nothing is read.
    { std::ofstream(dir / "huge.icc"); }
    // One byte over the limit. The stream above is closed at the end of its block, before the file
    // is resized.
    fs::resize_file(dir / "huge.icc", pc::MAX_PRINTER_PROFILE_BYTES + 1);
    { std::ofstream(dir / "limit.icc"); }
    // Exactly at the limit is still allowed, so this one passes the size check and fails on its
    // contents, which are all zeros.
    fs::resize_file(dir / "limit.icc", pc::MAX_PRINTER_PROFILE_BYTES);
    const struct {
        std::string path;
        std::string message;
    } cases[] = {
        {(dir / "nothere.icc").string(), "can't read the printer profile nothere.icc: No such file or directory"},
        {(dir / "folder.icc").string(), "can't read the printer profile folder.icc: not a regular file"},
        {(dir / "pipe.icc").string(), "can't read the printer profile pipe.icc: not a regular file"},
        {"/dev/zero", "can't read the printer profile zero: not a regular file"},
        {(dir / "huge.icc").string(), "the printer profile huge.icc is too large"},
        {(dir / "limit.icc").string(), "the printer profile limit: not a valid ICC profile"},
        {(dir / "junk.icc").string(), "the printer profile junk: not a valid ICC profile"},
        {ps::SRGB_ICC.substr(0, ps::SRGB_ICC.rfind('/')) + "/../ITULab.icc",
         "the printer profile ITULab: only RGB, CMYK and grey printer profiles can be printed to"},
    };
    for (const auto& c : cases) {
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(job_error(icc_settings(c.path)), c.message) << c.path;
        // A refusal must come promptly; reading /dev/zero to its end would never finish.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10)) << c.path;
    }
}

TEST(PrintColorJob, TheOutputIntentIsNamedAfterTheDescriptionElseTheStem) {
    const zorva_test::TempDir dir;
    zorva_test::write_file(dir / "Studio Glossy.v2.icc", ps::without_description(ps::CMYK_ICC));
    const PrintColorJob unnamed = job_of(icc_settings((dir / "Studio Glossy.v2.icc").string()));
    ASSERT_TRUE(unnamed.output_intent());
    // Only the last extension is cut off: "Studio Glossy.v2.icc" keeps its ".v2".
    EXPECT_EQ(unnamed.output_intent()->name, "Studio Glossy.v2");
    EXPECT_EQ(job_of(icc_settings(ps::GRAY_ICC)).output_intent()->name, "Gray");
}

// A page needs width * height * 3 samples, exactly: 12 for 2 by 2, so 11 and 13 both fail. A side
// of 0 is refused even when the count agrees, as with 0 by 10 and no samples. The largest sides
// guard against overflow: in 32 bits 4294967295 * 4294967295 wraps to 1, and times 3 gives 3, just
// the count passed in.
TEST(PrintColorJob, PageImageRefusesPagesThatDoNotAddUp) {
    const PrintColorJob job = job_of({});
    const struct {
        std::uint32_t w, h;
        std::size_t count;
        const char* message;
    } cases[] = {
        {0, 10, 0, "a page of 0 \u00d7 10 pixels can't be made from 0 samples"},
        {10, 0, 30, "a page of 10 \u00d7 0 pixels can't be made from 30 samples"},
        {2, 2, 11, "a page of 2 \u00d7 2 pixels can't be made from 11 samples"},
        {2, 2, 13, "a page of 2 \u00d7 2 pixels can't be made from 13 samples"},
        {4294967295u, 4294967295u, 3, "a page of 4294967295 \u00d7 4294967295 pixels can't be made from 3 samples"},
    };
    for (const auto& c : cases) {
        const auto image = job.page_image(c.w, c.h, std::vector<std::uint16_t>(c.count));
        ASSERT_FALSE(image) << c.message;
        EXPECT_EQ(image.error().message(), c.message);
    }
}

// 65535 / 255 is 257, so the result is the value divided by 257 and rounded to nearest. 32896
// gives exactly 128, and 32767 falls just under the half and gives 127. As 257 is odd, an exact
// half can't occur.
TEST(PrintColorJob, EightBitSamplesRoundTheSixteenBitValues) {
    EXPECT_EQ(pc::eight_bit(65535), 255);
    EXPECT_EQ(pc::eight_bit(0), 0);
    EXPECT_EQ(pc::eight_bit(32896), 128);
    EXPECT_EQ(pc::eight_bit(32895), 128);  // 127.998...
    EXPECT_EQ(pc::eight_bit(32767), 127);  // 127.498...
    EXPECT_EQ(pc::eight_bit(257), 1);
    for (const std::string& path : {ps::CMYK_ICC, ps::GRAY_ICC}) {
        PrintColorSettings s = icc_settings(path);
        // 500 pixels, to match the 25 by 20 page below.
        const auto page = test_page(500, 3);
        const auto deep = job_of(s).page_image(25, 20, page);
        s.sixteen_bit = false;
        // The same page and settings apart from the depth, so the 8-bit samples must be the
        // rounded 16-bit ones and not the outcome of a different conversion.
        const auto shallow = job_of(s).page_image(25, 20, page);
        ASSERT_TRUE(deep && shallow);
        EXPECT_EQ(shallow->bits, 8);
        const auto wide = big_endian_16(deep->data);
        ASSERT_EQ(shallow->data.size(), wide.size());
        for (std::size_t i = 0; i < wide.size(); ++i)
            ASSERT_EQ(shallow->data[i], std::lround(wide[i] * 255.0 / 65535.0)) << path << " " << i;
        EXPECT_TRUE(shallow->check());
    }
}

// The page as tificc sees it: a 16-bit TIFF in the Rec. 2020 profile with the Rec. 709 curve,
// converted into the printer profile without precalculated tables.
TEST(PrintColorJob, PageImagesAgreeWithTificc) {
    zorva_test::require_tool("tificc");
    zorva_test::require_tool("convert");
    const zorva_test::TempDir dir;
    // The size is repeated as text in the convert command below; change both together.
    const std::size_t w = 48, h = 40;
    auto page = test_page(w * h, 11);
    // The bits of k choose the channels: k = 5 is binary 101, so red and blue are full and green
    // is 0. This puts black, white and the pure colours among the random pixels, where clipping to
    // the printer's gamut matters most.
    for (std::size_t k = 0; k < 8; ++k)  // the cube's corners
        for (std::size_t c = 0; c < 3; ++c) page[3 * k + c] = (k >> c) & 1 ? 65535 : 0;
    Bytes raw;
    // High byte first, as "-endian MSB" tells convert to read it.
    for (std::uint16_t v : page) {
        raw.push_back(static_cast<std::uint8_t>(v >> 8));
        raw.push_back(static_cast<std::uint8_t>(v));
    }
    zorva_test::write_file(dir / "page.raw", raw);
    zorva_test::write_file(dir / "rec2020.icc", *zorva::codecs::icc::write_named(zorva::codecs::space::NamedSpace::Rec2020));
    const std::string d = dir.path().string() + "/";
    auto r = zorva_test::run("convert -size 48x40 -depth 16 -endian MSB rgb:" + d + "page.raw -compress none " + d +
                             "page.tif");
    ASSERT_EQ(r.status, 0) << r.output;
    const struct {
        std::string profile;
        // The name convert uses for the raw output layout. It must fit the profile's channels, or
        // the sample counts compared below differ.
        const char* raw_kind;
    } printers[] = {{ps::CMYK_ICC, "cmyk"}, {ps::WIDE_GAMUT_ICC, "rgb"}, {ps::GRAY_ICC, "gray"}};
    for (const auto& p : printers) {
        for (auto intent : {pc::PrintIntent::Perceptual, pc::PrintIntent::Relative}) {
            // ICC numbers the rendering intents: 0 is perceptual, 1 is relative colorimetric.
            const std::string t = intent == pc::PrintIntent::Perceptual ? "0" : "1";
            SCOPED_TRACE(p.profile + " intent " + t);
            r = zorva_test::run("tificc -n -w16 -c0 -t" + t + " -i" + d + "rec2020.icc -o" + p.profile + " " + d +
                                "page.tif " + d + "out.tif");
            // out.tif and out.raw are reused in each round, so a failed command must stop the test
            // before a file from the round before is compared.
            ASSERT_EQ(r.status, 0) << r.output;
            r = zorva_test::run("convert " + d + "out.tif -depth 16 -endian MSB " + p.raw_kind + ":" + d + "out.raw");
            ASSERT_EQ(r.status, 0) << r.output;
            const auto want = big_endian_16(zorva_test::read_file(dir / "out.raw"));
            PrintColorSettings s = icc_settings(p.profile);
            s.intent = intent;
            // tificc is run without its black point option, so the job must leave compensation off
            // too; otherwise dark colours would differ.
            s.black_point_compensation = false;
            const auto image = job_of(s).page_image(w, h, page);
            ASSERT_TRUE(image) << image.error().message();
            const auto got = big_endian_16(image->data);
            ASSERT_EQ(got.size(), want.size());
            int worst = 0;
            for (std::size_t i = 0; i < want.size(); ++i) worst = std::max(worst, std::abs(int(got[i]) - int(want[i])));
            // tificc runs the engine's 16-bit pipeline: a few codes in 65,535 apart.
            EXPECT_LE(worst, 48);
        }
    }
}

// A title of nothing but spaces counts as no title, while spaces around real text are kept as they
// are. Only the job with a printer profile file writes an output intent.
TEST(PrintColorJob, PdfOfPagesWithTitleAndOutputIntent) {
    const struct {
        const char* name;
        PrintColorSettings settings;
        std::string title;
        std::string info;  // the information dictionary
        bool intent;
    } cases[] = {
        {"managed, spaces only", PrintColorSettings{}, "   ", "<< /Producer (Kelvara Zorva) >>", false},
        {"CMYK, spaces kept", icc_settings(ps::CMYK_ICC), " Proof 1 ", "<< /Producer (Kelvara Zorva) /Title ( Proof 1 ) >>",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Not const: pdf() is called on the moved job, so the images have to be made before it.
        PrintColorJob job = job_of(c.settings);
        std::vector<pc::PageOut> pages;
        // Different seeds make the two pages differ in content.
        for (std::uint32_t seed : {1u, 2u}) {
            auto image = job.page_image(24, 30, test_page(24 * 30, seed));
            ASSERT_TRUE(image);
            auto packed = std::move(*image).deflated();
            ASSERT_TRUE(packed);
            // The page size is in points, 72 to the inch: 8 by 10 inches, the same shape as 24 by
            // 30 pixels.
            pages.emplace_back(std::pair{576.0, 720.0}, std::move(*packed));
        }
        const auto pdf = std::move(job).pdf(std::move(pages), c.title);
        ASSERT_TRUE(pdf) << pdf.error().message();
        const zorva_test::TempDir dir;
        const auto read = ps::read_back(ps::save(dir, "print.pdf", *pdf));
        EXPECT_EQ(read.xref, "xref ok");
        EXPECT_EQ(read.dict.at(3), c.info);
        // Object numbers in the order the objects lie in the file, which is not numeric order.
        // With an intent, object 4 is the output profile and the first page is 5; without one, the
        // first page is 4. Object 6 is an image in both, and the information dictionary, 3, comes
        // last.
        const std::vector<int> order = c.intent ? std::vector<int>{4, 6, 7, 5, 9, 10, 8, 2, 1, 3}
                                                : std::vector<int>{5, 6, 7, 4, 9, 10, 8, 2, 1, 3};
        EXPECT_EQ(read.order, order);
        // Compared with the flag, so this also checks that the managed job has no such entry.
        EXPECT_EQ(read.dict.at(1).find("/Info (Artifex CMYK SWOP Profile) /DestOutputProfile 4 0 R") != std::string::npos,
                  c.intent)
            << read.dict.at(1);
        // Deflating must keep the samples at 16 bits.
        EXPECT_NE(read.dict.at(6).find("/BitsPerComponent 16 /Filter /FlateDecode"), std::string::npos);
        EXPECT_NE(read.dict.at(c.intent ? 5 : 4).find("/MediaBox [0 0 576 720]"), std::string::npos);
        zorva_test::require_tool("qpdf");
        const auto r = zorva_test::run("qpdf --check " + zorva_test::shell_quote(dir / "print.pdf"));
        // qpdf exits with a status other than 0 for warnings as well as for errors, so both fail
        // the test.
        EXPECT_EQ(r.status, 0) << r.output;
    }
}

}  // namespace
