// Exported files of every format as other programs read them: exiftool validates each one and
// ImageMagick opens it, and the metadata is compared with its source's, field by field. The
// sources are imported as a user imports them, so a file that names no capture time enters
// the catalog with its modification time in place of one.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine_samples.h"
#include "exiftool_session.h"
#include "export_photos.h"
#include "export_samples.h"
#include "shared_tools.h"
#include "zorva/engine/export/place.h"
#include "zorva/engine/export/prepare.h"
#include "zorva/engine/session.h"
#include "zorva/json/value_dump.h"

namespace export_interchange {
namespace {

namespace fs = std::filesystem;
namespace zm = zorva::catalog::model;
namespace zo = zorva::catalog::ops;
using namespace zorva::engine::export_;
using nlohmann::json;

// The modification time of the files that name no capture time: no field of an export may
// show it as one.
constexpr std::int64_t FILE_TIME = 1'614'834'367;  // 2021-03-04 05:06:07 UTC
constexpr std::string_view FILE_DAY_EXIF = "2021:03:04", FILE_DAY_ISO = "2021-03-04";

enum From { CAMERA, UNDATED, RAW, RAW_UNDATED, RAW_HDR, SOURCES };
constexpr const char* SOURCE_NAMES[SOURCES] = {"camera", "undated", "raw", "raw-undated", "raw-hdr"};

// Families of files as their metadata is made: rendered (from the catalog record alone), the
// raw data kept in a DNG, or the original's own bytes with a sidecar beside them.
enum class Kind { Rendered, Dng, Original };

// What an export carries of a source field.
enum class Carried {
    Same,    // the source's value, or nothing where the source has none
    Joined,  // the catalog's camera: the make and the model in one text
    Ours,    // the program's name
    Left,    // not written into this kind of file
};

struct Field {
    const char* name;
    std::vector<std::string> source_tags;  // the first present one is the source's value
    std::vector<std::string> tags;         // where an export may hold it, EXIF and XMP
    Carried rendered, dng, sidecar;        // by kind of file; an original's own bytes are the source's
};

using enum Carried;

// A rendered file never holds the make. A DNG keeps its raw's make and model and writes no
// EXIF directory: its metadata travels in the packet an original's sidecar holds too, which
// names no camera or exposure.
const Field FIELDS[] = {
    {"Make", {"IFD0:Make"}, {"IFD0:Make", "XMP-tiff:Make"}, Left, Same, Left},
    {"Model", {"IFD0:Model"}, {"IFD0:Model", "XMP-tiff:Model"}, Joined, Same, Left},
    {"DateTimeOriginal",
     {"ExifIFD:DateTimeOriginal", "XMP-exif:DateTimeOriginal"},
     {"ExifIFD:DateTimeOriginal", "IFD0:ModifyDate", "XMP-exif:DateTimeOriginal", "XMP-photoshop:DateCreated"},
     Same, Same, Same},
    {"ExposureTime", {"ExifIFD:ExposureTime"}, {"ExifIFD:ExposureTime", "XMP-exif:ExposureTime"}, Same, Left, Left},
    {"FNumber", {"ExifIFD:FNumber"}, {"ExifIFD:FNumber", "XMP-exif:FNumber"}, Same, Left, Left},
    {"ISO", {"ExifIFD:ISO"}, {"ExifIFD:ISO", "XMP-exif:ISO"}, Same, Left, Left},
    {"FocalLength", {"ExifIFD:FocalLength"}, {"ExifIFD:FocalLength", "XMP-exif:FocalLength"}, Same, Left, Left},
    {"GPSLatitude", {"GPS:GPSLatitude"}, {"GPS:GPSLatitude", "XMP-exif:GPSLatitude"}, Same, Same, Same},
    {"GPSLongitude", {"GPS:GPSLongitude"}, {"GPS:GPSLongitude", "XMP-exif:GPSLongitude"}, Same, Same, Same},
    {"Software", {"IFD0:Software"}, {"IFD0:Software", "XMP-xmp:CreatorTool"}, Ours, Ours, Ours},
};

// What ImageMagick 6.9.11 says of a file it can't read whole, whoever wrote it; checked
// against files of other programs below.
enum class Magick {
    Clean,
    WebpXmp,      // it hands an empty packet to its XMP check, for any WebP with XMP
    ContainerXmp, // its own XML reader stops inside the gain map's container description
    NoJxl,        // no JPEG XL reader
    NoDng,        // its DNG reader is a program Debian no longer has
};

struct Row {
    const char* name;
    const char* params;
    std::vector<From> sources;
    Kind kind;
    Magick magick;
    std::vector<std::string> warnings;  // exiftool -validate's, besides the source's own for an original
};

// exiftool's view of a file: "Group:Tag" → value, numbers as numbers.
std::map<std::string, json> tags_of(const fs::path& file) {
    const auto run = zorva_test::shared_exiftool().run("-j -n -a -G1 " + zorva_test::shell_quote(file));
    EXPECT_EQ(run.status, 0) << file << ": " << run.output << run.errors;
    std::map<std::string, json> out;
    const auto all = zorva::json::parse_text_or_discarded(run.output);
    if (all.is_array() && !all.empty() && all[0].is_object())
        for (const auto& [key, value] : all[0].items()) out[key] = value;
    return out;
}

std::string validation_of(const fs::path& file) {
    const auto run = zorva_test::shared_exiftool().run("-validate -warning -a " + zorva_test::shell_quote(file));
    EXPECT_EQ(run.status, 0) << file << ": " << run.errors;
    return run.output;
}

// exiftool's warnings of a validation, one a line without its label.
std::vector<std::string> warnings_in(const std::string& validation) {
    std::vector<std::string> out;
    std::istringstream lines(validation);
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with("Warning")) out.push_back(line.substr(line.find(": ") + 2));
    return out;
}

std::string text_of(const json& v) { return v.is_string() ? v.get<std::string>() : zorva::json::dump_text(v); }

bool same_value(const json& a, const json& b) {
    if (a.is_number() && b.is_number()) {
        const double x = a.get<double>(), y = b.get<double>();
        return std::abs(x - y) <= 1e-4 * std::max(1.0, std::abs(x));
    }
    return text_of(a) == text_of(b);
}

// What identify says on its error stream.
std::string magick_errors(const fs::path& file) {
    return zorva_test::run("{ identify -verbose " + zorva_test::shell_quote(file) + " 2>&1 >/dev/null; }").output;
}

struct Interchange : testing::Test {
    static inline zorva_test::TempDir* tmp = nullptr;
    static inline zorva::engine::Session* session = nullptr;
    static inline std::map<From, fs::path> files;
    static inline std::map<From, zm::PhotoId> photos;

    static void set_file_time(const fs::path& p) {
        const struct timespec times[2] = {{FILE_TIME, 0}, {FILE_TIME, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0) << p;
    }

    static void SetUpTestSuite() {
        tmp = new zorva_test::TempDir;
        session = new zorva::engine::Session(zorva::engine::Session().with_fs());
        const fs::path in = *tmp / "in";
        fs::create_directories(in);
        files[CAMERA] = in / "camera.jpg";
        fs::copy_file(export_photos::GPS_JPEG, files[CAMERA]);
        files[UNDATED] = in / "undated.png";
        const auto made = zorva_test::run("convert -size 96x64 gradient:orange-navy -define "
                                          "png:exclude-chunks=date,time PNG24:" +
                                          zorva_test::shell_quote(files[UNDATED]));
        ASSERT_EQ(made.status, 0) << "ImageMagick (scripts/install-deps): " << made.output;
        files[RAW_UNDATED] = in / "raw-undated.dng";
        zorva_test::write_file(files[RAW_UNDATED], export_photos::mosaic_dng());
        // A raw whose camera wrote its exposure and time into an EXIF directory.
        files[RAW] = in / "raw.dng";
        fs::copy_file(files[RAW_UNDATED], files[RAW]);
        const auto dated = zorva_test::shared_exiftool().run(
            "-overwrite_original -DateTimeOriginal=2019:05:06\\ 07:08:09 -ExposureTime=1/125 -FNumber=4 -ISO=200 "
            "-FocalLength=35 " +
            zorva_test::shell_quote(files[RAW]));
        ASSERT_EQ(dated.status, 0) << dated.errors;
        // Another file (an import takes a copy for a duplicate), with HDR output on.
        files[RAW_HDR] = in / "raw-hdr.dng";
        fs::copy_file(files[RAW], files[RAW_HDR]);
        ASSERT_EQ(zorva_test::shared_exiftool().run("-overwrite_original -ISO=400 " +
                                                    zorva_test::shell_quote(files[RAW_HDR])).status,
                  0);
        set_file_time(files[UNDATED]);
        set_file_time(files[RAW_UNDATED]);

        std::vector<std::string> paths;
        for (int s = 0; s < SOURCES; ++s) paths.push_back(files[From(s)].string());
        const auto imported = session->execute("library.import", {{"paths", paths}});
        ASSERT_TRUE(imported) << imported.error().message();
        ASSERT_EQ(imported->at("imported").size(), paths.size()) << zorva::json::dump_text(*imported);
        for (const auto& [id, photo] : session->library.catalog.photos())
            for (int s = 0; s < SOURCES; ++s)
                if (photo->source.as_file() && photo->source.as_file()->path == paths[s]) photos[From(s)] = id;
        ASSERT_EQ(photos.size(), std::size_t{SOURCES});
        // As the import records them: the undated files' modification time stands in.
        ASSERT_EQ(session->library.catalog.photo(photos[UNDATED])->captured, "2021-03-04T05:06:07");
        ASSERT_EQ(session->library.catalog.photo(photos[RAW])->captured, "2019-05-06T07:08:09");

        auto doc = *session->library.catalog.photo(photos[RAW_HDR])->develop;
        doc.hdr().enabled = true;
        ASSERT_TRUE(session->library.catalog.apply(zo::SetDevelop{photos[RAW_HDR], zm::SharedSettings(doc), "HDR"}));
    }
    static void TearDownTestSuite() {
        delete session;
        delete tmp;
        files.clear();
        photos.clear();
    }

    static fs::path export_one(const std::string& folder, const ExportOptions& options, From source) {
        const fs::path out = *tmp / "out" / folder;
        const zm::PhotoId ids[] = {photos[source]};
        const auto entries =
            export_batch(*session, ids, options, Destination{out.string(), std::nullopt}, file_writer(), path_exists);
        if (!entries || entries->size() != 1 || !entries->at(0).contains("path")) {
            ADD_FAILURE() << folder << ": " << (entries ? zorva::json::dump_text(*entries) : entries.error().message);
            return {};
        }
        return entries->at(0).at("path").get<std::string>();
    }
};

const Row ROWS[] = {
    {"jpeg", R"({"format":"jpeg"})", {CAMERA, UNDATED}, Kind::Rendered, Magick::Clean, {}},
    // The two APP2 blocks of the gain map's ISO metadata are newer than this exiftool.
    {"jpeg_hdr", R"({"format":"jpeg","hdr":true})", {RAW_HDR}, Kind::Rendered, Magick::ContainerXmp,
     {"[minor] Unknown APP2 segment"}},
    {"png", R"({"format":"png"})", {CAMERA, UNDATED}, Kind::Rendered, Magick::Clean, {}},
    // Adobe's Deflate (8), the default, is not among the compressions of baseline TIFF 6.0,
    // against which exiftool validates; LZW is.
    {"tiff", R"({"format":"tiff"})", {CAMERA, UNDATED}, Kind::Rendered, Magick::Clean,
     {"Invalid value for IFD0 tag 0x0103 Compression"}},
    {"tiff_lzw", R"({"format":"tiff","tiffCompression":"lzw"})", {CAMERA}, Kind::Rendered, Magick::Clean, {}},
    {"psd", R"({"format":"psd"})", {CAMERA, UNDATED}, Kind::Rendered, Magick::Clean, {}},
    {"webp", R"({"format":"webp"})", {CAMERA, UNDATED}, Kind::Rendered, Magick::WebpXmp, {}},
    {"avif", R"({"format":"avif"})", {CAMERA, UNDATED}, Kind::Rendered, Magick::Clean, {}},
    {"jxl", R"({"format":"jxl"})", {CAMERA, UNDATED}, Kind::Rendered, Magick::NoJxl, {}},
    {"rendereddng", R"({"format":"rendereddng"})", {CAMERA, UNDATED}, Kind::Rendered, Magick::NoDng, {}},
    {"dng", R"({"format":"dng"})", {RAW, RAW_UNDATED}, Kind::Dng, Magick::NoDng, {}},
    {"original", R"({"format":"original"})", {CAMERA, UNDATED}, Kind::Original, Magick::Clean, {}},
};

// What ImageMagick says of what other programs wrote in the same forms: its complaints are
// its own.
TEST_F(Interchange, ImageMagicksComplaintsAreItsOwn) {
    zorva_test::require_tool("identify");
    zorva_test::require_tool("cwebp");
    zorva_test::require_tool("xmllint");
    const fs::path dir = *tmp / "foreign";
    fs::create_directories(dir);

    // A WebP from libwebp's own encoder, given XMP by exiftool.
    const fs::path webp = dir / "foreign.webp";
    ASSERT_EQ(zorva_test::run("cwebp -quiet " + zorva_test::shell_quote(files[UNDATED]) + " -o " +
                              zorva_test::shell_quote(webp))
                  .status,
              0);
    ASSERT_EQ(zorva_test::shared_exiftool().run("-overwrite_original -XMP-dc:Title=Harbour " +
                                                zorva_test::shell_quote(webp)).status,
              0);
    EXPECT_NE(magick_errors(webp).find("CorruptImageProfile"), std::string::npos) << magick_errors(webp);

    // The gain map's container description, well-formed XML, in a JPEG that ImageMagick
    // wrote and exiftool gave the packet.
    const auto hdr = ExportOptions::from_json(samples::params(R"({"format":"jpeg","hdr":true})"));
    const fs::path ours = export_one("foreign-source", hdr, RAW_HDR);
    ASSERT_FALSE(ours.empty());
    const fs::path packet = dir / "container.xmp";
    ASSERT_EQ(zorva_test::run("exiftool -b -XMP " + zorva_test::shell_quote(ours) + " > " +
                              zorva_test::shell_quote(packet))
                  .status,
              0);
    const auto wellformed = zorva_test::run("xmllint --noout " + zorva_test::shell_quote(packet));
    EXPECT_EQ(wellformed.status, 0) << wellformed.output;
    const fs::path jpeg = dir / "foreign.jpg";
    ASSERT_EQ(zorva_test::run("convert " + zorva_test::shell_quote(files[UNDATED]) + " " + zorva_test::shell_quote(jpeg))
                  .status,
              0);
    ASSERT_EQ(zorva_test::shared_exiftool().run("-overwrite_original \"-XMP<=" + packet.string() + "\" " +
                                                zorva_test::shell_quote(jpeg)).status,
              0);
    EXPECT_NE(magick_errors(jpeg).find("ParseError missing >"), std::string::npos) << magick_errors(jpeg);
}

// Every format from every kind of source: exiftool's validation, ImageMagick's reading, and
// the fields against the source's. The table is printed for reading.
TEST_F(Interchange, EveryFormatAgainstItsSource) {
    zorva_test::require_tool("exiftool");
    zorva_test::require_tool("identify");
    zorva_test::require_tool("raw-identify");
    zorva_test::require_tool("jxlinfo");
    std::string table = "format/source | field: source -> export\n";
    for (const Row& row : ROWS) {
        const ExportOptions options = ExportOptions::from_json(samples::params(row.params));
        for (const From source : row.sources) {
            const std::string label = std::string(row.name) + "/" + SOURCE_NAMES[source];
            SCOPED_TRACE(label);
            const fs::path file = export_one(label, options, source);
            ASSERT_FALSE(file.empty());

            // exiftool: valid, with only the warnings named (an original: the source's own).
            std::vector<std::string> allowed = row.warnings;
            if (row.kind == Kind::Original) allowed = warnings_in(validation_of(files[source]));
            const std::string validation = validation_of(file);
            EXPECT_EQ(warnings_in(validation), allowed) << validation;

            // ImageMagick: clean, or what it says of any such file.
            const std::string magick = magick_errors(file);
            switch (row.magick) {
                case Magick::Clean: EXPECT_EQ(magick, "") << magick; break;
                case Magick::WebpXmp:
                    EXPECT_EQ(magick, "identify-im6.q16: CorruptImageProfile `" + file.string() +
                                          "' (XMP) @ warning/profile.c/ValidateXMPProfile/1728.\n");
                    break;
                case Magick::ContainerXmp:
                    EXPECT_EQ(magick, "identify-im6.q16: ParseError missing > @ warning/xml-tree.c/NewXMLTree/2224.\n");
                    break;
                case Magick::NoJxl: {
                    EXPECT_NE(magick.find("no decode delegate for this image format `JXL'"), std::string::npos) << magick;
                    const auto info = zorva_test::run("jxlinfo " + zorva_test::shell_quote(file));
                    EXPECT_EQ(info.status, 0) << info.output;
                    break;
                }
                case Magick::NoDng: {
                    EXPECT_NE(magick.find("ufraw-batch"), std::string::npos) << magick;
                    const auto raw = zorva_test::run("raw-identify -v " + zorva_test::shell_quote(file));
                    EXPECT_EQ(raw.status, 0) << raw.output;
                    EXPECT_NE(raw.output.find("Image size:"), std::string::npos) << raw.output;
                    break;
                }
            }

            // Field by field. An original is the source's bytes; what is ours is its sidecar.
            const auto theirs = tags_of(files[source]);
            fs::path read = file;
            if (row.kind == Kind::Original) {
                EXPECT_EQ(zorva_test::read_file(file), zorva_test::read_file(files[source]));
                read = fs::path(file).replace_extension(".xmp");
            }
            const auto ours = tags_of(read);
            for (const Field& field : FIELDS) {
                std::optional<json> source_value;
                for (const auto& tag : field.source_tags)
                    if (const auto it = theirs.find(tag); it != theirs.end() && !source_value) source_value = it->second;
                const Carried carried = row.kind == Kind::Original ? field.sidecar
                                        : row.kind == Kind::Dng    ? field.dng
                                                                   : field.rendered;
                std::optional<json> wanted;
                switch (carried) {
                    case Carried::Same: wanted = source_value; break;
                    case Carried::Joined:
                        if (source_value) wanted = text_of(theirs.at("IFD0:Make")) + " " + text_of(*source_value);
                        break;
                    case Carried::Ours: wanted = "Kelvara Zorva"; break;
                    case Carried::Left: break;
                }
                std::string seen;
                for (const auto& tag : field.tags) {
                    const auto it = ours.find(tag);
                    if (it == ours.end()) continue;
                    seen += (seen.empty() ? "" : ", ") + tag + "=" + text_of(it->second);
                    if (!wanted) {
                        ADD_FAILURE() << field.name << ": " << tag << " holds " << text_of(it->second)
                                      << " where nothing was expected";
                    } else if (carried == Carried::Ours) {
                        EXPECT_TRUE(text_of(it->second).starts_with(text_of(*wanted))) << tag << " " << it->second;
                    } else {
                        EXPECT_TRUE(same_value(it->second, *wanted))
                            << field.name << ": " << tag << " holds " << it->second << ", the source " << *wanted;
                    }
                }
                if (wanted && seen.empty()) ADD_FAILURE() << field.name << ": the export holds none of its tags";
                table += label + " | " + field.name + ": " + (source_value ? text_of(*source_value) : "-") + " -> " +
                         (seen.empty() ? "-" : seen) + "\n";
            }

            // The file's modification time shows nowhere as a date.
            for (const auto& [key, value] : ours) {
                if (key.starts_with("File:") || key.starts_with("System:")) continue;
                const std::string text = text_of(value);
                EXPECT_EQ(text.find(FILE_DAY_EXIF), std::string::npos) << key << " = " << text;
                EXPECT_EQ(text.find(FILE_DAY_ISO), std::string::npos) << key << " = " << text;
            }
        }
    }
    std::printf("%s", table.c_str());
}

}  // namespace
}  // namespace export_interchange
