// Photos of every kind exported to every format through preparation, the batch runner and
// the placer, each file then opened by the standard tool of its format.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine_samples.h"
#include "exiftool_session.h"
#include "export_photos.h"
#include "export_samples.h"
#include "python_ref.h"
#include "python_session.h"
#include "shared_tools.h"
#include "small_volume.h"
#include "zorva/engine/export/prepare.h"
#include "zorva/engine/render/job.h"
#include "zorva/engine/session.h"
#include "zorva/json/value_dump.h"
#include "zorva/engine/render/jobs.h"

namespace {

namespace fs = std::filesystem;
namespace zm = zorva::catalog::model;
using namespace zorva::engine::export_;
using nlohmann::json;
using zm::PhotoId;

// The photos: a mosaiced DNG, the same with HDR output on, a camera JPEG with GPS, an iPhone
// HEIC and a 16-bit PNG.
constexpr std::uint64_t DNG = 1, DNG_HDR = 2, GPS = 3, HEIC = 4, PNG16 = 5;

// The width and height come from the batch's entry, not from the written file. reference() renders
// at exactly this size, so both sides of a comparison hold the same number of samples.
struct ExportedFile {
    fs::path path;
    std::uint64_t width = 0, height = 0;
};

// One session and one folder serve the whole suite, since the photos are added once and the tests
// only export them. Each export goes to a subfolder of "out" named by the caller, so tests must
// not reuse each other's folder names if they count or compare files.
struct Formats : testing::Test {
    static inline zorva_test::TempDir* tmp = nullptr;
    static inline zorva::engine::Session* session = nullptr;

    static void SetUpTestSuite() {
        // The folder comes first because the session's photos point at files inside it.
        // TearDownTestSuite goes the other way round, session before folder.
        tmp = new zorva_test::TempDir;
        session = new zorva::engine::Session(zorva::engine::Session().with_fs());
        const fs::path in = *tmp / "in";
        fs::create_directories(in);
        const auto dng = export_photos::mosaic_dng();
        zorva_test::write_file(in / "mosaic.dng", dng);
        // The same bytes under a second name make a second photo, so that DNG and DNG_HDR differ
        // in their settings and not in their pixels.
        zorva_test::write_file(in / "mosaic-hdr.dng", dng);
        fs::copy_file(export_photos::LINEAR_PNG, in / "deep.png");
        samples::add(*session, export_photos::photo_of(*session, DNG, in / "mosaic.dng"));
        auto hdr = export_photos::photo_of(*session, DNG_HDR, in / "mosaic-hdr.dng");
        // The settings are copied, changed and wrapped again, so the edit goes to a document of
        // this photo's own. Wrapping comes after the change, and the photo is added last, with HDR
        // already on.
        auto doc = *hdr.develop;
        doc.hdr().enabled = true;
        hdr.develop = zm::SharedSettings(doc);
        samples::add(*session, std::move(hdr));
        samples::add(*session, export_photos::photo_of(*session, GPS, export_photos::GPS_JPEG));
        samples::add(*session, export_photos::photo_of(*session, HEIC, export_photos::HEIC));
        samples::add(*session, export_photos::photo_of(*session, PNG16, in / "deep.png"));
    }
    static void TearDownTestSuite() {
        // The cached renders are static and would otherwise stay in memory until the process ends.
        references.clear();
        delete session;
        delete tmp;
    }

    // Exports the photos into a folder of their own; the written files by photo id.
    static std::map<std::uint64_t, ExportedFile> export_to(const std::string& folder, const ExportOptions& options,
                                                       const std::vector<std::uint64_t>& ids) {
        std::vector<PhotoId> photos;
        for (const auto id : ids) photos.push_back(PhotoId{id});
        const fs::path out = *tmp / "out" / folder;
        // nullopt leaves the destination's second setting unset, and path_exists is how the batch
        // learns which names are already taken in the folder.
        const auto entries = export_batch(*session, photos, options, Destination{out.string(), std::nullopt},
                                          file_writer(), path_exists);
        std::map<std::uint64_t, ExportedFile> paths;
        if (!entries) {
            // gtest's ASSERT macros need a function that returns void, so a failed batch is
            // recorded here and an empty map returned. Callers that go on to use at() check the
            // map's size first.
            ADD_FAILURE() << folder << ": " << entries.error();
            return paths;
        }
        EXPECT_EQ(entries->size(), ids.size()) << zorva::json::dump_text(*entries);
        // Entries carry no photo id that is read here: entry i belongs to ids[i]. The double bound
        // keeps a batch of the wrong length, already reported above, from being read past either
        // end.
        for (std::size_t i = 0; i < entries->size() && i < ids.size(); ++i) {
            const json& e = entries->at(i);
            // A photo that failed has an entry without a path. It is reported and left out of the
            // map, and the other photos are still returned.
            if (!e.contains("path")) {
                ADD_FAILURE() << folder << ": " << zorva::json::dump_text(e);
                continue;
            }
            // Keyed by photo id, so an id given twice would keep only its last file. The disk-full
            // test exports one photo eight times and reads the entries itself for that reason.
            paths[ids[i]] = ExportedFile{e.at("path").get<std::string>(), e.at("width"), e.at("height")};
        }
        return paths;
    }

    // The render the file was encoded from. Formats of the same target and size share it (a
    // PNG and a JPEG of the same photo, say): its job has no other inputs.
    static const zorva::pipeline::Rendered& reference(std::uint64_t id, const ExportOptions& given, std::uint64_t w,
                                                      std::uint64_t h) {
        ExportOptions options = given;
        // HDR asked for in the options counts only for a photo whose own settings have it on.
        // Without this, a plain photo would be compared with an HDR render its file was not made
        // from. The id must be one added in SetUpTestSuite, as the lookup is not tested for null.
        if (!session->library.catalog.find_photo(PhotoId{id})->develop->hdr().enabled) options.hdr = false;
        const RenderTarget t = render_target(options);
        // The key holds every argument that goes to for_export, so two exports share a render only
        // when their jobs would be equal. An input added to the job must be added here too.
        const auto key = std::tuple{id, w, h, t.space, t.kind};
        if (const auto made = references.find(key); made != references.end()) return made->second;
        auto job = zorva::engine::RenderJobs{*session}.for_export(PhotoId{id}, w, h, t.space, t.kind);
        // There is no render to return a reference to, so a failure is thrown, and gtest reports
        // the exception as a failure of the running test.
        if (!job) throw std::runtime_error(job.error().message());
        auto result = std::move(*job).run();
        if (!result.rendered) throw std::runtime_error(result.rendered.error().message);
        // The returned reference outlives later calls, because inserting into a std::map does not
        // move the elements already in it.
        return references.emplace(key, std::move(*result.rendered)).first->second;
    }
    static inline std::map<std::tuple<std::uint64_t, std::uint64_t, std::uint64_t, zorva::pipeline::output::OutputSpace,
                                      zorva::pipeline::OutputKind>,
                           zorva::pipeline::Rendered>
        references;
};

// One exiftool for the suite's reads (exiftool_session.h).
zorva_test::ExiftoolSession& exiftool() { return zorva_test::shared_exiftool(); }

// Runs a command and returns what it printed. A nonzero exit status is a failure of the test but
// does not stop it, so the text still comes back for the caller's own checks.
std::string tool(const std::string& command) {
    // A command sending exiftool's bytes to a file goes through the shell.
    if (command.starts_with("exiftool ") && command.find('>') == std::string::npos) {
        // The session takes arguments only, so the nine characters of "exiftool " are cut off.
        const auto r = exiftool().run(command.substr(9));
        EXPECT_EQ(r.status, 0) << command << "\n" << r.output << r.errors;
        // Error output is joined on, so a search of the text sees what exiftool said on either
        // stream.
        return r.output + r.errors;
    }
    const auto r = zorva_test::run(command);
    EXPECT_EQ(r.status, 0) << command << "\n" << r.output;
    return r.output;
}

// A plain substring search: case and spacing count. The padding before the colon in the wanted
// exiftool lines is part of the match.
void expect_has(const std::string& text, const std::string& wanted, const fs::path& file) {
    EXPECT_NE(text.find(wanted), std::string::npos) << file.filename() << " lacks \"" << wanted << "\" in\n" << text;
}

// Interleaved RGB samples of a file as ImageMagick reads it (JPEG XL and AVIF decoded by
// their own tools first).
std::vector<std::uint8_t> samples_of(const fs::path& file, int depth) {
    // The result is bare samples without a header, three per pixel, so a 64 x 64 picture gives
    // 12288 bytes at depth 8 and 24576 at depth 16. Intermediate files are written beside the
    // export with a longer name, which leaves the export itself untouched.
    fs::path source = file;
    if (file.extension() == ".jxl") {
        // The two depths get different names, a.jxl.png and a.jxl.16.png, so decoding at one depth
        // does not overwrite the other.
        source = fs::path(file.string() + (depth == 16 ? ".16.png" : ".png"));
        tool("djxl " + zorva_test::shell_quote(file) + " " + zorva_test::shell_quote(source) +
             (depth == 16 ? " --bits_per_sample=16" : " --bits_per_sample=8"));
    } else if (file.extension() == ".avif") {
        source = fs::path(file.string() + ".png");
        tool("avifdec -d " + std::to_string(depth) + " " + zorva_test::shell_quote(file) + " " +
             zorva_test::shell_quote(source));
    }
    // Low byte first for 16-bit samples, the order rgb16_of writes. The two must change together,
    // or every 16-bit comparison fails.
    const fs::path raw = fs::path(file.string() + ".rgb" + std::to_string(depth));
    tool("convert " + zorva_test::shell_quote(source) + " -depth " + std::to_string(depth) + " -endian LSB rgb:" +
         zorva_test::shell_quote(raw));
    return zorva_test::read_file(raw);
}

// Rows from top to bottom, with alpha dropped, to match the three samples per pixel that
// samples_of returns.
std::vector<std::uint8_t> rgb_of(const zorva::raster::Rgba8Image& image) {
    std::vector<std::uint8_t> out;
    for (std::size_t y = 0; y < image.height(); ++y)
        for (std::size_t x = 0; x < image.width(); ++x) {
            const auto& p = image(x, y);
            out.insert(out.end(), {p.r, p.g, p.b});
        }
    return out;
}

// Splits each sample into low byte, then high byte: 0x1234 becomes 0x34, 0x12. std::get throws if
// the image holds another sample type, so this is for renders of 16-bit integers and not for
// floating point ones.
std::vector<std::uint8_t> rgb16_of(const zorva::pipeline::output::DeepImage& image) {
    const auto& s = std::get<zorva::pipeline::output::SampleBuffer<std::uint16_t>>(image.samples);
    std::vector<std::uint8_t> out;
    for (const std::uint16_t v : s) out.insert(out.end(), {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)});
    return out;
}

// A binary PPM: a text header with the size and the largest sample value, then the raw bytes. The
// string serves as a byte buffer, so zero bytes in the picture are kept.
void write_ppm(const fs::path& file, const zorva::raster::Rgba8Image& image) {
    const auto rgb = rgb_of(image);
    std::string text = "P6\n" + std::to_string(image.width()) + " " + std::to_string(image.height()) + "\n255\n";
    text.append(rgb.begin(), rgb.end());
    zorva_test::write_text(file, text);
}

// Peak signal-to-noise ratio in dB over all samples together. If every sample is off by 3, the
// mean square is 9 and the result about 38.6; off by 4 it is about 36.1. Buffers that are empty or
// differ in length score 0, which fails every threshold used here, and equal ones score infinity
// instead of dividing by zero.
double psnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    if (a.size() != b.size() || a.empty()) return 0;
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) sum += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
    if (sum == 0) return INFINITY;
    return 10 * std::log10(255.0 * 255.0 / (sum / static_cast<double>(a.size())));
}

// How a file's samples are held against its render: not at all, byte for byte at 8 or 16 bits, or
// by a noise threshold for formats that lose detail.
enum class Pixels { None, Equal8, Equal16, Psnr };

// One export of the table: its options as JSON, the photos it covers and the checks on each file.
struct Row {
    // Also the name of the output folder, so it must be unique in the table, and warnings_allowed
    // reads it to decide which exiftool warnings pass.
    const char* name;
    const char* params;
    std::vector<std::uint64_t> photos;
    // Each command comes with the texts its output must contain. An empty list still asks for
    // something: tool() fails the test if the command exits with an error.
    std::vector<std::pair<std::string, std::vector<std::string>>> probes;  // "%F" is the file
    Pixels pixels = Pixels::None;
};

// Puts the shell-quoted path in place of each "%F", so the commands in the table must not add
// quotes of their own.
std::string fill(std::string command, const fs::path& file) {
    for (std::size_t at; (at = command.find("%F")) != std::string::npos;)
        command.replace(at, 2, zorva_test::shell_quote(file));
    return command;
}

const std::vector<std::uint64_t> ALL{DNG, DNG_HDR, GPS, HEIC, PNG16};
// Leaves out the HEIC and the HDR photo. Rows that need either one list their photos themselves.
const std::vector<std::uint64_t> SMALL{DNG, GPS, PNG16};

// Each row is exported, its files are probed with the format's own tools and, where the row asks,
// their samples are compared with the render. The files of all rows are then validated by exiftool
// together at the end.
TEST_F(Formats, EveryFormatOpensInItsStandardTool) {
    for (const char* t : {"djpeg", "pngcheck", "tiffinfo", "identify", "convert", "dwebp", "avifdec", "jxlinfo",
                          "djxl", "raw-identify", "dcraw_emu", "exiftool"})
        zorva_test::require_tool(t);
    const std::string TIFF = "tiffinfo %F";
    // A key left out of the parameters tests its default. A TIFF without bitDepth must come out at
    // 16 bits, and one without tiffCompression as AdobeDeflate. Some rows expect something other
    // than what they ask for: avif8 asks for adobeRgb yet must be tagged with primaries 1 and
    // transfer 13, and avif16 asks for 16 bits and must report 10.
    const Row rows[] = {
        {"jpeg", R"({"format":"jpeg","longEdge":480})", ALL,
         {{"djpeg -outfile /dev/null %F", {}}, {"exiftool -s -ColorSpace %F", {"ColorSpace                      : sRGB"}}},
         Pixels::Psnr},
        {"jpeg_wide", R"({"format":"jpeg","longEdge":480,"colorSpace":"adobeRgb"})", SMALL,
         {{"exiftool -s -ColorSpace %F", {"ColorSpace                      : Uncalibrated"}}}},
        {"png8", R"({"format":"png","longEdge":480})", ALL, {{"pngcheck -v %F", {"No errors"}}}, Pixels::Equal8},
        {"png16", R"({"format":"png","bitDepth":16,"longEdge":480})", SMALL,
         {{"pngcheck -v %F", {"48-bit RGB", "No errors"}}}, Pixels::Equal16},
        {"tiff8_none", R"({"format":"tiff","bitDepth":8,"tiffCompression":"None"})", SMALL,
         {{TIFF, {"Bits/Sample: 8", "Compression Scheme: None"}}}, Pixels::Equal8},
        {"tiff8_lzw", R"({"format":"tiff","bitDepth":8,"tiffCompression":"Lzw"})", SMALL,
         {{TIFF, {"Bits/Sample: 8", "Compression Scheme: LZW", "Predictor: horizontal differencing"}}},
         Pixels::Equal8},
        {"tiff8_deflate", R"({"format":"tiff","bitDepth":8})", SMALL,
         {{TIFF, {"Bits/Sample: 8", "Compression Scheme: AdobeDeflate", "Predictor: horizontal differencing"}}}},
        {"tiff16_none", R"({"format":"tiff","tiffCompression":"None"})", SMALL,
         {{TIFF, {"Bits/Sample: 16", "Compression Scheme: None"}}}, Pixels::Equal16},
        {"tiff16_lzw", R"({"format":"tiff","tiffCompression":"Lzw"})", SMALL,
         {{TIFF, {"Bits/Sample: 16", "Compression Scheme: LZW", "Predictor: horizontal differencing"}}}},
        {"tiff16_deflate", R"({"format":"tiff"})", {DNG, GPS, HEIC, PNG16},
         {{TIFF, {"Bits/Sample: 16", "Compression Scheme: AdobeDeflate", "Predictor: horizontal differencing"}}},
         Pixels::Equal16},
        {"tiff_float_none", R"({"format":"tiff","bitDepth":32,"tiffCompression":"None"})", SMALL,
         {{TIFF, {"Bits/Sample: 32", "Sample Format: IEEE floating point", "Compression Scheme: None"}}}},
        {"tiff_float_lzw", R"({"format":"tiff","bitDepth":32,"tiffCompression":"Lzw"})", SMALL,
         {{TIFF, {"Bits/Sample: 32", "Sample Format: IEEE floating point", "Compression Scheme: LZW"}}}},
        {"tiff_float_deflate", R"({"format":"tiff","bitDepth":32})", SMALL,
         {{TIFF, {"Bits/Sample: 32", "Sample Format: IEEE floating point", "Compression Scheme: AdobeDeflate"}}}},
        {"psd8", R"({"format":"psd","bitDepth":8,"longEdge":480})", SMALL,
         {{"identify -verbose %F", {"Format: PSD", "Depth: 8-bit"}}}},
        {"psd16", R"({"format":"psd","longEdge":480})", SMALL,
         {{"identify -verbose %F", {"Format: PSD", "Depth: 16-bit"}}}},
        {"webp", R"({"format":"webp","longEdge":480})", SMALL, {{"dwebp %F -o /dev/null", {}}}, Pixels::Equal8},
        {"avif8", R"({"format":"avif","longEdge":480,"colorSpace":"adobeRgb"})", {DNG, GPS, HEIC, PNG16},
         {{"avifdec --info %F", {"Bit Depth      : 8", "Color Primaries: 1", "Transfer Char. : 13", "XMP Metadata   : Present"}}},
         Pixels::Psnr},
        {"avif16", R"({"format":"avif","bitDepth":16,"longEdge":480})", SMALL, {{"avifdec --info %F", {": 10"}}}},
        {"avif_pq", R"({"format":"avif","hdr":true,"longEdge":480})", {DNG_HDR},
         {{"avifdec --info %F", {"Color Primaries: 9", "Transfer Char. : 16", "Matrix Coeffs. : 9"}}}},
        {"avif_hlg", R"({"format":"avif","hdr":true,"hdrTransfer":"hlg","longEdge":480})", {DNG_HDR},
         {{"avifdec --info %F", {"Color Primaries: 9", "Transfer Char. : 18", "Matrix Coeffs. : 9"}}}},
        {"jxl_lossy", R"({"format":"jxl","longEdge":480,"colorSpace":"adobeRgb"})", {DNG, GPS, HEIC, PNG16},
         {{"jxlinfo %F", {"lossy", "Rec.2100"}}}, Pixels::Psnr},
        {"jxl_lossless", R"({"format":"jxl","jxlLossless":true,"longEdge":480})", SMALL,
         {{"jxlinfo %F", {"(possibly) lossless"}}}, Pixels::Equal8},
        {"jxl16", R"({"format":"jxl","bitDepth":16,"jxlLossless":true,"longEdge":480})", SMALL,
         {{"jxlinfo %F", {"16-bit"}}}},
        {"jxl_pq", R"({"format":"jxl","hdr":true,"longEdge":480})", {DNG_HDR}, {{"jxlinfo %F", {"PQ"}}}},
        {"original", R"({"format":"original"})", ALL, {}},
        {"dng_lossless", R"({"format":"dng"})", {DNG, DNG_HDR},
         {{"raw-identify -v %F", {"Image size:    64 x 64"}}, {"dcraw_emu -T %F", {}}}},
        {"dng_deflate", R"({"format":"dng","dngCompression":"deflate"})", {DNG},
         {{"raw-identify -v %F", {"Image size:    64 x 64"}}, {"dcraw_emu -T %F", {}}}},
        {"dng_uncompressed", R"({"format":"dng","dngCompression":"uncompressed"})", {DNG},
         {{"raw-identify -v %F", {"Image size:    64 x 64"}}, {"dcraw_emu -T %F", {}}}},
        {"dng_lossy", R"({"format":"dng","dngCompression":"lossy"})", {DNG},
         {{"raw-identify -v %F", {"Image size:    64 x 64"}}, {"dcraw_emu -T %F", {}}}},
        {"rendereddng", R"({"format":"rendereddng","longEdge":480})", {DNG, DNG_HDR, GPS},
         {{"raw-identify -v %F", {"Image size:"}}, {"dcraw_emu -T %F", {}}}},
    };
    // exiftool validates TIFF against baseline 6.0, whose compressions lack Adobe's Deflate
    // (8); every TIFF reader here opens those files. An original is the user's own bytes.
    const auto warnings_allowed = [](const Row& row) -> std::optional<std::string> {
        // Three answers: nullopt means warnings are not looked at, an empty string means none may
        // appear, and any other text is the one line that may. Errors are checked in all three
        // cases.
        if (std::string_view(row.name) == "original") return std::nullopt;
        // Both ends of the name are needed: tiff8_deflate gets the exception, while dng_deflate
        // and tiff8_none do not.
        const bool deflate = std::string_view(row.name).starts_with("tiff") && std::string_view(row.name).ends_with("deflate");
        return deflate ? "Warning                         : Invalid value for IFD0 tag 0x0103 Compression" : "";
    };
    std::vector<std::pair<fs::path, std::optional<std::string>>> validated;
    zorva_test::PythonSession python;  // for the JPEGs' scores, one start instead of one a file
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const ExportOptions options = ExportOptions::from_json(samples::params(row.params));
        const auto paths = export_to(row.name, options, row.photos);
        for (const auto& [id, written] : paths) {
            const fs::path& file = written.path;
            SCOPED_TRACE(file.filename().string());
            // An ASSERT here leaves the whole test, so later rows and the closing exiftool run are
            // skipped. The EXPECT checks below let the other files go on.
            ASSERT_TRUE(fs::is_regular_file(file));
            for (const auto& [command, wanted] : row.probes) {
                const std::string out = tool(fill(command, file));
                for (const std::string& w : wanted) expect_has(out, w, file);
            }
            // Recorded before the pixel check can skip ahead, so rows without a comparison are
            // validated too.
            validated.emplace_back(file, warnings_allowed(row));
            if (row.pixels == Pixels::None) continue;
            const auto& rendered = reference(id, options, written.width, written.height);
            if (row.pixels == Pixels::Equal16) {
                // The 16-bit samples are optional in a render and are dereferenced on the next
                // line.
                ASSERT_TRUE(rendered.deep);
                EXPECT_EQ(samples_of(file, 16), rgb16_of(*rendered.deep)) << "16-bit samples differ";
            } else if (row.pixels == Pixels::Equal8) {
                EXPECT_EQ(samples_of(file, 8), rgb_of(rendered.image)) << "8-bit samples differ";
            } else if (file.extension() == ".jpg") {
                // 38 dB at quality 90, unless the picture is so detailed that libjpeg itself
                // stays below (the small pictures here): then as close as libjpeg.
                const fs::path ppm = fs::path(file.string() + ".ppm");
                // The script works on files, so the render is written out as its lossless
                // reference. It also gets the export's quality setting, for libjpeg's own score.
                write_ppm(ppm, rendered.image);
                std::string out;
                ASSERT_TRUE(python.run(std::string(zorva_test_dir) + "/py/jpeg_psnr.py",
                                       zorva_test::shell_quote(ppm) + " " + zorva_test::shell_quote(file) + " " +
                                           std::to_string(options.quality),
                                       out));
                // The script prints two numbers, the export's score and then libjpeg's. Anything
                // else fails the test with its output shown.
                double ours = 0, libjpeg = 0;
                ASSERT_EQ(std::sscanf(out.c_str(), "%lf %lf", &ours, &libjpeg), 2) << out;
                // If libjpeg scores 41, the limit is 38; if it manages only 35, the limit falls to
                // 34.9.
                EXPECT_GE(ours, std::min(38.0, libjpeg - 0.1)) << "libjpeg: " << libjpeg;
                // The HEIC photo gets no such allowance and must reach 38 dB whatever libjpeg
                // does.
                if (id == HEIC) {
                    EXPECT_GE(ours, 38.0);
                }
            } else {
                // The photo at its own detail; the small, detailed pictures only sanely close.
                EXPECT_GE(psnr(samples_of(file, 8), rgb_of(rendered.image)), id == HEIC ? 38.0 : 30.0);
            }
        }
    }
    // One exiftool run for every file (its start-up costs more than a file's checks);
    // "======== path" opens each file's lines.
    std::string command = "exiftool -validate -warning -a";
    // -a keeps repeated tags, so a file with several warnings has each of them listed and not just
    // one.
    for (const auto& [file, _] : validated) command += " " + zorva_test::shell_quote(file);
    std::map<fs::path, std::string> said;
    // Null until the first header, so lines before it are dropped. It points into the map, which
    // is fine while more files are added, as std::map elements stay where they are.
    std::string* current = nullptr;
    std::istringstream lines(tool(command));
    for (std::string line; std::getline(lines, line);) {
        // Nine characters are the eight equals signs and the space; the rest is the path as it was
        // given on the command line, which is what the lookup below relies on.
        if (line.starts_with("======== ")) current = &said[fs::path(line.substr(9))];
        else if (current) *current += line + "\n";
    }
    for (const auto& [file, allowed] : validated) {
        const auto it = said.find(file);
        // A file without a section of its own counts as a failure; otherwise one that exiftool
        // passed over would look like one without complaints.
        if (it == said.end()) {
            ADD_FAILURE() << "exiftool did not validate " << file;
            continue;
        }
        // Comes before the test for allowed warnings, so originals must be free of errors as well.
        EXPECT_EQ(it->second.find("Error"), std::string::npos) << file << "\n" << it->second;
        if (!allowed) continue;
        std::istringstream said_lines(it->second);
        // Whole lines are compared, so a permitted warning with any extra text is still reported.
        for (std::string line; std::getline(said_lines, line);)
            if (line.starts_with("Warning") && line != *allowed) ADD_FAILURE() << file << ": " << line;
    }
}

// An original export must copy the source bytes unchanged; what the application adds goes into an
// XMP file beside it.
TEST_F(Formats, OriginalIsByteIdenticalWithItsSidecar) {
    const auto paths = export_to("original-check", ExportOptions::from_json(samples::params(R"({"format":"original"})")),
                                 {GPS, HEIC});
    for (const auto& [id, written] : paths) {
        const fs::path& file = written.path;
        const auto* photo = session->library.catalog.find_photo(PhotoId{id});
        EXPECT_EQ(zorva_test::read_file(file), zorva_test::read_file(photo->source.as_file()->path));
        // replace_extension changes the path it is called on, hence the copy. The sidecar swaps
        // the extension and does not append to it: a.jpg goes with a.xmp.
        const fs::path xmp = fs::path(file).replace_extension("xmp");
        ASSERT_TRUE(fs::exists(xmp)) << xmp;
        const std::string tags = tool("exiftool -a -s -XMP:CreatorTool -XMP-bn:all " + zorva_test::shell_quote(xmp));
        expect_has(tags, "Kelvara Zorva", xmp);
    }
}

// Both photos are exported with the same options, HDR on. Only the one whose settings also have
// HDR output may get a second image and gain map tags.
TEST_F(Formats, GainMapJpegOfAnHdrPhotoAndPlainJpegOfAnSdrOne) {
    const auto options = ExportOptions::from_json(samples::params(R"({"format":"jpeg","hdr":true,"longEdge":47})"));
    const auto paths = export_to("gain-map", options, {DNG_HDR, DNG});
    // Checked first because at() throws for a photo that is missing from the map.
    ASSERT_EQ(paths.size(), 2u);
    const fs::path hdr = paths.at(DNG_HDR).path;
    const std::string mpf = tool("exiftool -a -G1 -s -NumberOfImages -XMP-hdrgm:all " + zorva_test::shell_quote(hdr));
    expect_has(mpf, "NumberOfImages                  : 2", hdr);
    expect_has(mpf, "[XMP-hdrgm]", hdr);
    const fs::path second = *tmp / "second.jpg";
    // The redirection makes tool() use the shell, so the embedded image reaches the file as raw
    // bytes.
    tool("exiftool -b -MPImage2 " + zorva_test::shell_quote(hdr) + " > " + zorva_test::shell_quote(second));
    const std::string info = tool("identify -format '%w %h %[colorspace]' " + zorva_test::shell_quote(second));
    // The 64 x 64 photo is exported at 47 x 47. Half of that is 23.5, so 24 shows that an odd side
    // is rounded up in the gain map. The format string prints no newline, which is why the whole
    // output can be compared.
    EXPECT_EQ(info, "24 24 Gray");
    // Its settings have no HDR output: a plain JPEG.
    const fs::path sdr = paths.at(DNG).path;
    const std::string plain = tool("exiftool -a -G1 -s -NumberOfImages -XMP-hdrgm:all " + zorva_test::shell_quote(sdr));
    EXPECT_EQ(plain.find("NumberOfImages"), std::string::npos) << plain;
    EXPECT_EQ(plain.find("hdrgm"), std::string::npos) << plain;
}

TEST_F(Formats, JpegUnderASizeLimitAndMetadataOfTheCameraJpeg) {
    const auto options = ExportOptions::from_json(samples::params(R"({"format":"jpeg","limitKb":30})"));
    const auto paths = export_to("limit", options, {GPS});
    ASSERT_EQ(paths.size(), 1u);
    const fs::path file = paths.at(GPS).path;
    // The limit is 30720 bytes for the complete file. The tags read below come from this same
    // file, so they have to fit within it along with the picture.
    EXPECT_LE(fs::file_size(file), 30u * 1024);
    const std::string tags =
        tool("exiftool -a -s -EXIF:Model -EXIF:Software -EXIF:GPSLatitude -XMP:CreatorTool " + zorva_test::shell_quote(file));
    expect_has(tags, "COOLPIX P6000", file);
    expect_has(tags, "Kelvara Zorva", file);
    expect_has(tags, "GPSLatitude", file);
    // removeLocation drops the position.
    const auto away = export_to("limit-nogps", ExportOptions::from_json(samples::params(R"({"format":"jpeg","removeLocation":true})")),
                                {GPS});
    ASSERT_EQ(away.size(), 1u);
    const std::string none = tool("exiftool -a -s -GPS:all " + zorva_test::shell_quote(away.at(GPS).path));
    // A substring search, so it would also catch GPSLatitudeRef.
    EXPECT_EQ(none.find("GPSLatitude"), std::string::npos) << none;
}

TEST_F(Formats, HdrPngCarriesItsCurveAndLightLevels) {
    const auto paths = export_to("png-pq", ExportOptions::from_json(samples::params(R"({"format":"png","hdr":true})")),
                                 {DNG_HDR});
    ASSERT_EQ(paths.size(), 1u);
    const fs::path file = paths.at(DNG_HDR).path;
    // This pngcheck predates cICP: it names that chunk unknown, and nothing else.
    const auto check = zorva_test::run("pngcheck -v " + zorva_test::shell_quote(file));
    expect_has(check.output, "48-bit RGB", file);
    expect_has(check.output, "chunk cICP at offset", file);
    // The first "illegal" must be the start of the message about an unknown chunk. If another
    // complaint came before it, the two positions would differ. With no complaint at all both are
    // npos and the check passes.
    EXPECT_EQ(check.output.find("illegal"), check.output.find("illegal (unless recently approved) unknown, public chunk"));
    std::string chunks;
    ASSERT_TRUE(zorva_test::run_python(std::string(zorva_test_dir) + "/py/png_chunks.py", zorva_test::shell_quote(file),
                                       chunks));
    // Primaries 9 and transfer 16 are the same codes the avif_pq row expects. The 0 is the matrix
    // for plain RGB, and the 1 means full range.
    expect_has(chunks, "cICP 9 16 0 1", file);
    expect_has(chunks, "cLLI", file);
    // No longEdge was given, so the picture keeps the DNG's own 64 x 64.
    expect_has(chunks, "decoded 64 64", file);
}

// ---- a disk that fills up during a batch of real JPEG exports ----

std::set<std::string> files_in(const fs::path& dir) {
    // Looks at the folder itself and not below it. The names are full paths starting with the
    // given folder, so they compare equal to an entry's path only if the export was given the same
    // spelling of it.
    std::set<std::string> found;
    for (const auto& e : fs::directory_iterator(dir)) found.insert(e.path().string());
    return found;
}

// Eight exports of about 400 KiB each into 2 MiB. Recording failures, the batch stops at the
// first photo that does not fit, with a "stopped" entry; stopping on the first failure, it
// ends with the full disk's text. Either way nothing of that photo or a later one is left.
void export_until_full(zorva::engine::Session& session, const fs::path& dir) {
    // At about 400 KiB each, some five of the eight fit. Without dontEnlarge set to false, a photo
    // with a long edge under 1000 would keep its size and its smaller file could leave the disk
    // short of full.
    const auto options = ExportOptions::from_json(
        samples::params(R"({"format":"jpeg","quality":95,"longEdge":1000,"dontEnlarge":false})"));
    const std::vector<PhotoId> ids(8, PhotoId{GPS});
    auto batch = prepare_batch(session, ids, options);
    ASSERT_TRUE(batch) << batch.error();
    // The prepared batch is moved from and cannot be run again, so the second half of the test
    // goes through export_batch, which starts from the ids.
    const auto entries = run_batch(std::move(*batch), options, Destination{dir.string(), std::nullopt},
                                   file_writer(), path_exists, false,
                                   [](std::uint64_t, const std::string&) { return true; });
    ASSERT_TRUE(entries) << entries.error();
    // k becomes the number of files written before the first entry without a path. With k = 5,
    // entry 5 is the photo that did not fit, entry 6 the "stopped" one with 8 - 5 - 1 = 2
    // remaining, and there are 7 entries in all.
    std::size_t k = 0;
    while (k < entries->size() && entries->at(k).contains("path")) ++k;
    ASSERT_GE(k, 1u) << zorva::json::dump_text(*entries);
    // At least one photo must be left after the one that failed, or the test would not show that
    // the batch stopped early.
    ASSERT_LT(k + 1, ids.size()) << zorva::json::dump_text(*entries);
    ASSERT_EQ(entries->size(), k + 2) << zorva::json::dump_text(*entries);
    EXPECT_EQ(entries->at(k).at("diskFull"), true) << zorva::json::dump_text(*entries);
    EXPECT_EQ(entries->at(k + 1), (json{{"stopped", "diskFull"}, {"remaining", ids.size() - k - 1}}));
    std::set<std::string> written;
    for (std::size_t i = 0; i < k; ++i) written.insert(entries->at(i).at("path").get<std::string>());
    EXPECT_EQ(files_in(dir), written) << "a partial or later file was left";
    // Decodes each file to its end, since a JPEG cut short makes djpeg exit with a nonzero status.
    for (const std::string& path : written) tool("djpeg -outfile /dev/null '" + path + "'");

    // Empties the volume, so the second run has the same room as the first and again fits k files.
    // The last check depends on it.
    for (const std::string& path : written) fs::remove(path);
    const auto stopped =
        export_batch(session, ids, options, Destination{dir.string(), std::nullopt}, file_writer(), path_exists);
    ASSERT_FALSE(stopped);
    // 28 is ENOSPC on Linux, no space left on device. Only the end of the message is compared, so
    // the text before it may change.
    EXPECT_TRUE(stopped.error().message.ends_with("(os error 28)")) << stopped.error();
    EXPECT_EQ(stopped.error().kind, zorva::base::ErrorKind::Io);
    // The files finished before the failure stay, and the one that did not fit leaves nothing
    // behind.
    EXPECT_EQ(files_in(dir).size(), k);
}

TEST_F(Formats, DiskFullMidBatchStopsAfterThePhotoThatDidNotFit) {
    // The test body has two roles. Started normally it finds no small volume and runs itself again
    // on one; in that second run inside() gives the folder and the real checks take place.
    if (const char* dir = small_volume::inside()) return export_until_full(*session, dir);
    // The string must be this test's full name and has to change along with it, or the second run
    // would not select this test.
    small_volume::rerun_on_small_volume("Formats.DiskFullMidBatchStopsAfterThePhotoThatDidNotFit", *tmp / "small");
}

}  // namespace
