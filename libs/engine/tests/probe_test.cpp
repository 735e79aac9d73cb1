// Probing photo files against exiftool's reading of the same files: camera, lens, shutter,
// ISO, capture time and the size as displayed; format names and refusals; raw files that are
// shown from their embedded preview.

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "exiftool_session.h"
#include "shared_tools.h"
#include "zorva/engine/files/probe.h"
#include "zorva/color/cct.h"
#include "zorva/json/value_dump.h"
#include "zorva/preview/hash.h"
#include "zorva/raw/error.h"

namespace {

namespace fs = std::filesystem;
using zorva::engine::files::ext_upper;
using zorva::engine::files::probe_bytes;
using zorva::engine::files::shutter_text;

// Built from the source directory, so the samples are found whatever directory the tests are
// started in.
fs::path probe_data(const std::string& rel) { return fs::path(ZORVA_SOURCE_DIR) / "tests/data" / rel; }

// One exiftool run reads all the files and answers with a JSON array holding an object per file.
// Callers pair the objects with files through SourceFile, and compare the array's size with their
// own list first, so a file left out of the answer can't go unnoticed.
nlohmann::json exiftool(const std::vector<fs::path>& files) {
    zorva_test::require_tool("exiftool");
    std::string args;
    for (const auto& f : files) args += " " + zorva_test::shell_quote(f);
    // With -n the values come as plain numbers: an exposure is 0.004 instead of "1/250" and an
    // orientation is 6 instead of a phrase. ISO is asked of the ExifIFD group alone, so a maker
    // note's value can't take its place; the JSON key is still "ISO".
    const auto out = zorva_test::shared_exiftool().run(
        "-j -n -Make -Model -LensModel -ExposureTime -ExifIFD:ISO -DateTimeOriginal -Orientation -ImageWidth -ImageHeight" +
        args);
    // ASSERT can't be used in a function that returns a value. The empty array returned next makes
    // the caller's size check fail, and empty text never reaches the parser.
    EXPECT_FALSE(out.output.empty()) << "exiftool gave nothing";
    return out.output.empty() ? nlohmann::json::array() : zorva::json::parse_text(out.output);
}

// exiftool's JSON leaves quotes off text that looks like a number, so a model named "5" may arrive
// as the number 5; dumping it gives the digits back. A missing key reads as empty text.
std::string text_or_empty(const nlohmann::json& j, const char* key) {
    if (!j.contains(key)) return {};
    return j[key].is_string() ? j[key].get<std::string>() : zorva::json::dump_text(j[key]);
}

// Only spaces at the two ends go; tabs and inner spaces stay.
std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    while (!s.empty() && s.front() == ' ') s.erase(s.begin());
    return s;
}

// The camera name from exiftool's make and model: a model that already starts with the make
// ("Canon" and "Canon EOS 40D") names the camera alone.
std::string camera_of(const nlohmann::json& tool) {
    const std::string make = trimmed(text_or_empty(tool, "Make")), model = trimmed(text_or_empty(tool, "Model"));
    // Make and head are compared in lower case, so "CANON" matches "Canon PowerShot G7 X". A model
    // shorter than the make gives a shorter head, which can't match. The model itself keeps its
    // case for the result.
    std::string head = model.substr(0, make.size()), lower_make = make;
    for (auto* s : {&head, &lower_make})
        for (char& c : *s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The make has to end where a word ends. For "Canon", "Canon EOS R5" has a space at index 5
    // and stands alone, while "CanonEOS" has an E there and becomes "Canon CanonEOS". A model
    // equal to the make also stands alone.
    const bool repeated = !make.empty() && head == lower_make && (model.size() == make.size() || model[make.size()] == ' ');
    // Trimming drops the joining space when the make or the model is empty.
    return repeated ? model : trimmed(make + " " + model);
}

// Every fact the catalog keeps, against what exiftool reads in the same file.
void expect_like_exiftool(const fs::path& file, const nlohmann::json& tool) {
    const auto bytes = zorva_test::read_file(file);
    const auto p = probe_bytes(file.string(), bytes);
    // A failed ASSERT leaves only this function, so the caller's loop still goes on to the next
    // file.
    ASSERT_TRUE(p) << file << ": " << p.error();
    SCOPED_TRACE(file.string());
    EXPECT_EQ(p->meta.camera, camera_of(tool));
    // A lens, ISO, date or size that exiftool doesn't report is not compared at all. The shutter
    // is stricter: without an ExposureTime it has to be empty.
    if (tool.contains("LensModel")) {
        EXPECT_EQ(p->meta.lens, trimmed(text_or_empty(tool, "LensModel")));
    }
    if (tool.contains("ExposureTime")) {
        EXPECT_EQ(p->meta.shutter, shutter_text(tool["ExposureTime"].get<double>()));
    } else {
        EXPECT_EQ(p->meta.shutter, "");
    }
    if (tool.contains("ISO")) {
        EXPECT_EQ(p->meta.iso, tool["ISO"].get<std::uint32_t>());
    }
    if (tool.contains("DateTimeOriginal")) {
        std::string want = tool["DateTimeOriginal"].get<std::string>();
        // EXIF dates use colons and a space: "2008:05:30 15:56:01" becomes "2008-05-30T15:56:01".
        // Just these 19 characters are compared, so a fraction or time zone after the seconds
        // doesn't matter.
        want[4] = want[7] = '-';
        want[10] = 'T';
        ASSERT_TRUE(p->captured);
        EXPECT_EQ(p->captured->substr(0, 19), want.substr(0, 19));
    }
    if (tool.contains("ImageWidth")) {
        std::uint32_t w = tool["ImageWidth"].get<std::uint32_t>(), h = tool["ImageHeight"].get<std::uint32_t>();
        // Orientations 5 to 8 include a quarter turn, so a file stored as 4000 x 3000 with
        // orientation 6 is expected as 3000 x 4000. A file without the tag counts as 1, not
        // turned.
        const int o = tool.value("Orientation", 1);
        if (o >= 5 && o <= 8) std::swap(w, h);
        EXPECT_EQ(p->width, w);
        EXPECT_EQ(p->height, h);
    }
    EXPECT_EQ(p->file_size, bytes.size());
    EXPECT_EQ(p->content_hash, zorva::preview::hash::hash_bytes(bytes).to_hex());
    EXPECT_FALSE(p->file_date);
}

TEST(Probe, RenderedFilesAgreeWithExiftool) {
    std::vector<fs::path> files;
    for (const char* dir : {"exif-samples/jpg", "exif-samples/jpg/orientation", "exif-samples/jpg/gps"})
        for (const auto& e : fs::directory_iterator(probe_data(dir)))
            if (e.path().extension() == ".jpg") files.push_back(e.path());
    for (const char* f : {"exif-samples/heic/IMG_5195.HEIC", "oiio-images/heif/sewing-threads.heic",
                          "exif-samples/tiff/Arbitro.tiff",
                          "oiio-images/libtiffpic/quad-lzw.tif"})
        files.push_back(probe_data(f));
    // Directory iteration has no fixed order; sorting gives exiftool the same list on each run.
    std::sort(files.begin(), files.end());
    const auto tool = exiftool(files);
    ASSERT_EQ(tool.size(), files.size());
    for (const auto& t : tool) expect_like_exiftool(t["SourceFile"].get<std::string>(), t);
}

TEST(Probe, DngsAgreeWithExiftoolAndCarryTheirWhiteBalance) {
    const zorva_test::TempDir dir;
    const auto made = zorva_test::run("/usr/bin/python3 " +
                                      zorva_test::shell_quote(fs::path(ZORVA_SOURCE_DIR) / "libs/raw/tests/py/make_dngs.py") +
                                      " " + zorva_test::shell_quote(dir / ""));
    ASSERT_EQ(made.status, 0) << "make_dngs.py failed: install python3-tifffile (scripts/install-deps)";
    std::vector<fs::path> files;
    for (const char* name : {"cfa16", "cfa8", "cfa16_tiles", "cfa16_area", "linear_rgb"}) files.push_back(dir / (std::string(name) + ".dng"));
    const auto tool = exiftool(files);
    ASSERT_EQ(tool.size(), files.size());
    for (const auto& t : tool) {
        const fs::path file = t["SourceFile"].get<std::string>();
        const auto bytes = zorva_test::read_file(file);
        const auto p = probe_bytes(file.string(), bytes);
        ASSERT_TRUE(p) << file << ": " << p.error();
        EXPECT_EQ(p->meta.camera, camera_of(t)) << file;
        EXPECT_TRUE(p->raw);
        EXPECT_EQ(p->format, "DNG");
        EXPECT_FALSE(p->preview_reason);
        // No as-shot white and no multipliers: the temperature and tint of D65.
        ASSERT_TRUE(p->as_shot_wb);
        const auto d65 = zorva::color::xy_to_temp_tint(zorva::color::D65);
        // The expected temperature and tint are rounded, so the exact comparison also requires the
        // probe to give whole numbers.
        EXPECT_EQ(*p->as_shot_wb, std::pair(std::round(d65.temp), std::round(d65.tint))) << file;
        EXPECT_GT(p->width, 0u);
    }
}

// These paths need not exist, since the contents are passed in. The same JPEG bytes show that
// "jpg" and "Jpeg" both become "JPEG" and that a name without an extension takes its format from
// the contents. "a.b.tif" stays "TIF", not "TIFF".
TEST(Probe, FormatNamesComeFromTheExtension) {
    const auto jpeg = zorva_test::read_file(probe_data("exif-samples/jpg/Canon_40D.jpg"));
    EXPECT_EQ(probe_bytes("/x/photo.jpg", jpeg)->format, "JPEG");
    EXPECT_EQ(probe_bytes("/x/photo.Jpeg", jpeg)->format, "JPEG");
    EXPECT_EQ(probe_bytes("/x/photo", jpeg)->format, "JPEG");
    const auto png = zorva_test::read_file(probe_data("kimageformats/avif__unrotated_top-to-bottom.png"));
    // An empty read skips the PNG check instead of failing it.
    if (!png.empty()) {
        EXPECT_EQ(probe_bytes("/x/noext", png)->format, "PNG");
    }
    EXPECT_EQ(probe_bytes("/x/a.b.tif", zorva_test::read_file(probe_data("oiio-images/libtiffpic/quad-lzw.tif")))->format, "TIF");
}

TEST(Probe, AvifAndUnknownBytesAreRefused) {
    const auto avif = probe_bytes("a.avif", zorva_test::read_file(probe_data("kimageformats/avif__rgb.avif")));
    ASSERT_FALSE(avif);
    EXPECT_EQ(avif.error().message, "Avif files can't be opened: no AV1 decoder is available to decode AVIF images yet");
    EXPECT_EQ(avif.error().kind, zorva::base::ErrorKind::Unsupported);
    // The name says .jpg but the bytes match no format, so this shows that an extension alone
    // doesn't get a file accepted.
    const std::vector<std::uint8_t> junk(300, 0x42);
    const auto unknown = probe_bytes("a.jpg", junk);
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().message, "unrecognized file format");
    EXPECT_EQ(unknown.error().kind, zorva::base::ErrorKind::Unsupported);
}

// Makes and models as exiftool writes them into a JPEG; the camera name says the make once.
TEST(Probe, CameraNamesFromExiftoolWrittenExif) {
    zorva_test::require_tool("exiftool");
    // In the Nikon row the model doesn't begin with the whole make "NIKON CORPORATION", so both
    // are kept and NIKON appears twice. Padded texts are trimmed before the comparison.
    const struct {
        const char* make;
        const char* model;
        const char* camera;
    } cases[] = {
        {"Canon", "Canon EOS R5", "Canon EOS R5"},
        {"Canon", "EOS R5", "Canon EOS R5"},
        {"CANON", "Canon PowerShot G7 X", "Canon PowerShot G7 X"},
        {"Leica", "LEICA", "LEICA"},
        {"Canon", "CanonEOS", "Canon CanonEOS"},
        {"NIKON CORPORATION", "NIKON Z 6", "NIKON CORPORATION NIKON Z 6"},
        {"Apple", "iPhone 15 Pro", "Apple iPhone 15 Pro"},
        {"  Canon ", " Canon EOS R5  ", "Canon EOS R5"},
        {"", "Canon EOS R5", "Canon EOS R5"},
        {"Canon", "", "Canon"},
    };
    const zorva_test::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("{} / {}", c.make, c.model));
        const fs::path file = dir / "camera.jpg";
        // Each case starts from a fresh copy, so tags written for the case before can't leak into
        // it.
        fs::copy_file(probe_data("exif-samples/jpg/Fujifilm_FinePix_E500.jpg"), file,
                      fs::copy_options::overwrite_existing);
        // An empty value after "-Make=" or "-Model=" deletes the tag, so the rows with empty text
        // test a missing tag. -overwrite_original keeps exiftool from leaving a backup copy in the
        // folder.
        const auto wrote = zorva_test::exiftool_run("-q -q -m -overwrite_original -Make=" + zorva_test::shell_quote(c.make) +
                                                    " -Model=" + zorva_test::shell_quote(c.model) + " " +
                                                    zorva_test::shell_quote(file));
        ASSERT_EQ(wrote.status, 0) << wrote.output;
        const auto p = probe_bytes(file.string(), zorva_test::read_file(file));
        ASSERT_TRUE(p) << p.error();
        EXPECT_EQ(p->meta.camera, c.camera);
    }
}

TEST(Probe, ShutterTexts) {
    EXPECT_EQ(shutter_text(1.0), "1");
    EXPECT_EQ(shutter_text(30.0), "30");
    EXPECT_EQ(shutter_text(0.5), "1/2");
    // A third has no exact binary form, so the denominator has to come from rounding.
    EXPECT_EQ(shutter_text(1.0 / 3.0), "1/3");
    EXPECT_EQ(shutter_text(0.004), "1/250");
}

TEST(Probe, CameraTextsTrimTheMissingMake) {
    // One Metadata is filled step by step, and each check relies on the fields set before it.
    zorva::meta::Metadata m;
    EXPECT_EQ(zorva::engine::files::meta_of(m).camera, "");
    m.model = "EOS R5";
    EXPECT_EQ(zorva::engine::files::meta_of(m).camera, "EOS R5");
    m.make = "Canon";
    EXPECT_EQ(zorva::engine::files::meta_of(m).camera, "Canon EOS R5");
    m.lens_spec = std::array<double, 4>{24, 70, 2.8, 2.8};
    EXPECT_FALSE(zorva::engine::files::meta_of(m).lens.empty());
    // The lens specification is still set here, so this also shows that a lens name wins over it.
    m.lens_model = "  RF24-70mm F2.8 L IS USM ";
    EXPECT_EQ(zorva::engine::files::meta_of(m).lens, "RF24-70mm F2.8 L IS USM");
    m.copyright_status = false;
    EXPECT_EQ(zorva::engine::files::meta_of(m).copyright_status, zorva::catalog::model::CopyrightStatus::PublicDomain);
}

// Dots count only in the last path component: the one in "/a.dir/photo" starts no extension.
TEST(Probe, ExtensionsUpperCaseTheLastOnly) {
    EXPECT_EQ(ext_upper("/a/b/photo.final.cr3"), "CR3");
    EXPECT_EQ(ext_upper("/a/b/photo"), "");
    EXPECT_EQ(ext_upper("/a.dir/photo"), "");
    EXPECT_EQ(ext_upper("x.nef"), "NEF");
}

}  // namespace
