/*
 * Follows a sidecar from packet text to changed photo. parse_sidecar turns XMP into SidecarData,
 * resolve_label swaps a label name for one of the catalog's colours, and merge_into applies the
 * data to a photo and tells whether its develop settings changed. Other tests cover the JSON form
 * of import warnings, the choice read_packet makes between a sidecar and the packet inside a raw,
 * and the Target picked for a photo. Most tests build their XMP from short property snippets
 * wrapped by one helper.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "python_ref.h"
#include "shared_tools.h"
#include "sidecar_samples.h"
#include "zorva/catalog/catalog.h"
#include "zorva/catalog/model/photo.h"
#include "zorva/catalog/ops/op.h"
#include "zorva/engine/files/sidecar.h"
#include "zorva/engine/files/sidecar_read.h"
#include "zorva/json/read.h"
#include "zorva/json/value_dump.h"
#include "zorva/json/write.h"

namespace sidecar_read {
namespace {

namespace fs = std::filesystem;
namespace sc = zorva::engine::sidecar;
namespace zm = zorva::catalog::model;
namespace zo = zorva::catalog::ops;
using zorva::engine::ImportUprightMode;
using zorva::engine::ImportWarning;
using zorva::engine::ImportWarningCode;
using zorva::foreign::crs::Target;

constexpr Target RAW{Target::Kind::RawKelvin};

// A packet holding the given properties (elements of one rdf:Description).
std::string packet(const std::string& properties) {
    // The prefixes the tests use are declared here; a snippet with another prefix needs its
    // namespace added first. properties goes in as it is, so it has to be well-formed XML already.
    return R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
<rdf:Description rdf:about="" xmlns:xmp="http://ns.adobe.com/xap/1.0/" xmlns:dc="http://purl.org/dc/elements/1.1/"
 xmlns:bn="http://ns.kelvara-zorva.org/bn/1.0/" xmlns:crs="http://ns.adobe.com/camera-raw-settings/1.0/"
 xmlns:mwg-rs="http://www.metadataworkinggroup.com/schemas/regions/" xmlns:exif="http://ns.adobe.com/exif/1.0/"
 xmlns:Iptc4xmpCore="http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/">
)" + properties +
           "\n</rdf:Description></rdf:RDF></x:xmpmeta>";
}

sc::SidecarData parsed(const std::string& properties) {
    auto got = sc::parse_sidecar(packet(properties), RAW);
    EXPECT_TRUE(got) << got.error();
    return got ? std::move(*got) : sc::SidecarData{};
}

TEST(SidecarParse, RatingFlagLabelAndDevelopRules) {
    // The settings of a newly created photo, as JSON inside the element. They are complete, which
    // is what sets them apart from the loose crs values in other rows.
    const std::string settings = "<bn:settings>" + zorva::json::to_text(zm::Photo::create(zm::PhotoId{1}, zm::Source::file("/a.CR3"), "a.CR3", "CR3", 1, 1, "x").develop) + "</bn:settings>";
    struct Row {
        const char* name;
        std::string properties;
        std::optional<std::uint8_t> rating;
        std::optional<zm::Flag> flag;
        std::optional<std::optional<zm::ColorLabel>> label = std::nullopt;
        bool complete_settings = false;
        bool partial_settings = false;
        // The path in an expected warning is empty, because parse_sidecar is given only text and a
        // target.
        std::vector<ImportWarning> warnings = {};
    };
    using W = ImportWarning;
    // A negative rating gives 0 and a reject, unless bn:flag names a known flag: Pick wins, while
    // maybe is ignored and the reject stays. A rating of 9 becomes 5. Complete settings win over
    // crs values; unreadable ones fall back to them as a partial patch. crs:Version and
    // crs:RawFileName alone make no patch. A camera profile does, but the standard one gives no
    // warning, even with spaces around it. Upright transforms give one warning with the mode: 3 is
    // Vertical, 9 and 12 are Unknown.
    const std::vector<Row> rows{
        {"nothing", "", std::nullopt, std::nullopt},
        {"reject_by_rating", "<xmp:Rating>-1</xmp:Rating>", 0, zm::Flag::Reject},
        {"pick_over_negative_rating", "<xmp:Rating>-1</xmp:Rating><bn:flag>Pick</bn:flag>", 0, zm::Flag::Pick},
        {"capped_rating", "<xmp:Rating>9</xmp:Rating>", 5, std::nullopt},
        {"unflagged", "<bn:flag>unflagged</bn:flag>", std::nullopt, zm::Flag::None},
        {"unknown_flag_leaves_it", "<xmp:Rating>-1</xmp:Rating><bn:flag>maybe</bn:flag>", 0, zm::Flag::Reject},
        {"red", "<xmp:Label> Red </xmp:Label>", std::nullopt, std::nullopt, zm::ColorLabel::Red},
        {"unknown_label_clears", "<xmp:Label>Urgent</xmp:Label>", std::nullopt, std::nullopt,
         std::optional<zm::ColorLabel>{}},
        {"own_settings_win_over_camera_raw", settings + "<crs:Exposure2012>+1.0</crs:Exposure2012>", std::nullopt,
         std::nullopt, std::nullopt, true},
        {"bad_own_settings_fall_back",
         "<bn:settings>{nope</bn:settings><crs:Exposure2012>+1.0</crs:Exposure2012><crs:GrainSeed>3</crs:GrainSeed>",
         std::nullopt, std::nullopt, std::nullopt, false, true, {W{"", ImportWarningCode::UnmappedXmp, {}, {}, {"GrainSeed"}}}},
        {"bookkeeping_alone", "<crs:Version>15.0</crs:Version><crs:RawFileName>a.CR3</crs:RawFileName>",
         std::nullopt, std::nullopt},
        {"standard_profile_with_spaces",
         "<crs:CameraProfile> Adobe Standard </crs:CameraProfile><crs:Version>15</crs:Version>", std::nullopt,
         std::nullopt, std::nullopt, false, true},
        {"other_profile", "<crs:CameraProfile>Adobe Neutral</crs:CameraProfile>", std::nullopt, std::nullopt,
         std::nullopt, false, true, {W{"", ImportWarningCode::CameraProfile, "Adobe Neutral", {}, {}}}},
        {"upright_vertical",
         "<crs:PerspectiveUpright>3</crs:PerspectiveUpright><crs:UprightTransform_0>1 0 0</crs:UprightTransform_0>"
         "<crs:UprightVersion>6</crs:UprightVersion><crs:Contrast2012>+5</crs:Contrast2012>",
         std::nullopt, std::nullopt, std::nullopt, false, true,
         {W{"", ImportWarningCode::UprightGeometry, {}, ImportUprightMode::Vertical, {}}}},
        {"upright_nine",
         "<crs:PerspectiveUpright>9</crs:PerspectiveUpright><crs:UprightTransform_1>1</crs:UprightTransform_1>",
         std::nullopt, std::nullopt, std::nullopt, false, true,
         {W{"", ImportWarningCode::UprightGeometry, {}, ImportUprightMode::Unknown, {}}}},
        {"upright_twelve", "<crs:PerspectiveUpright>12</crs:PerspectiveUpright><crs:UprightTransform_1>1</crs:UprightTransform_1>",
         std::nullopt, std::nullopt, std::nullopt, false, true,
         {W{"", ImportWarningCode::UprightGeometry, {}, ImportUprightMode::Unknown, {}}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const sc::SidecarData d = parsed(row.properties);
        EXPECT_EQ(d.rating, row.rating);
        EXPECT_EQ(d.flag, row.flag);
        EXPECT_EQ(d.label, row.label);
        EXPECT_EQ(d.develop && d.develop->complete.has_value(), row.complete_settings);
        // Complete and partial exclude each other. A row with both false, such as
        // bookkeeping_alone, expects no develop data at all.
        EXPECT_EQ(d.develop && !d.develop->complete, row.partial_settings);
        EXPECT_EQ(d.warnings, row.warnings);
    }
    // Not XMP at all: the reader's message and kind.
    std::string deep;
    // 80 open elements inside one another go past the reader's depth limit, so the packet is
    // refused as too large, although it is only 240 bytes long.
    for (int i = 0; i < 80; ++i) deep += "<a>";
    EXPECT_EQ(sc::parse_sidecar(deep, RAW), std::unexpected(zorva::base::ErrorCause{
                                                 zorva::base::ErrorKind::TooLarge,
                                                 "XMP packet too deeply nested or too large"}));
}

TEST(SidecarParse, LabelsByTheLibrarysOwnNames) {
    zorva::catalog::Catalog catalog;
    // Urgent is no built-in label: without this name it would clear the label, as in the test
    // before.
    ASSERT_TRUE(catalog.apply(zo::SetLabelName{zm::ColorLabel::Purple, std::string("Urgent")}));
    struct Row {
        const char* label;
        std::optional<zm::ColorLabel> resolved;
    };
    // Case and outer spaces don't matter, so " urgent " still finds Purple. Red was not renamed
    // and resolves by its built-in name. Someday matches nothing, which gives an outer optional
    // that is set and an inner one that is empty: the label is to be cleared, not left alone.
    for (const Row& row : std::vector<Row>{{"Urgent", zm::ColorLabel::Purple},
                                           {" urgent ", zm::ColorLabel::Purple},
                                           {"Red", zm::ColorLabel::Red},
                                           {"Someday", std::nullopt}}) {
        const sc::SidecarData d = parsed(std::string("<xmp:Label>") + row.label + "</xmp:Label>").resolve_label(catalog);
        EXPECT_EQ(d.label, std::optional<std::optional<zm::ColorLabel>>(row.resolved)) << row.label;
    }
    // Without a label name nothing is looked up.
    EXPECT_EQ(parsed("").resolve_label(catalog).label, std::nullopt);
}

// The fields are filled with values that differ from the ones the packets bring, so a test can
// tell a kept value from a merged one.
zm::Photo record() {
    zm::Photo p = zm::Photo::create(zm::PhotoId{1}, zm::Source::file("/p/IMG_1.CR3"), "IMG_1.CR3", "CR3", 6000, 4000,
                                    "2026-01-01T00:00:00");
    p.kind = zm::MediaKind::Raw;
    p.captured = "2020-05-05T05:05:05";
    p.rating = 2;
    p.label = zm::ColorLabel::Blue;
    p.meta.title = "kept";
    p.meta.regions = {zorva::meta::Region{{0.1, 0.1, 0.2, 0.2}, zorva::meta::RegionKind::face(), "Bo", std::nullopt}};
    return p;
}

TEST(SidecarMerge, OnlyWhatTheDataCarriesAndEditedOnlyWhenSettingsChange) {
    {
        zm::Photo p = record();
        const zm::Photo before = p;
        const sc::SidecarData d = parsed(
            "<exif:DateTimeOriginal>2024-07-01T10:20:30</exif:DateTimeOriginal><xmp:Rating>4</xmp:Rating>"
            "<xmp:Label>Urgent</xmp:Label><dc:creator><rdf:Seq><rdf:li>Ann</rdf:li></rdf:Seq></dc:creator>");
        // False means the develop settings did not change, although rating, label and creator did.
        // The edit time depends on the same thing, so it stays empty and the time passed in is not
        // used.
        EXPECT_FALSE(sc::merge_into(p, d, "2026-12-28T12:00:00"));
        EXPECT_EQ(p.captured, before.captured) << "a capture time is never replaced";
        EXPECT_EQ(p.rating, 4);
        EXPECT_EQ(p.label, std::nullopt);
        EXPECT_EQ(p.meta.creator, "Ann");
        EXPECT_EQ(p.meta.title, "kept");
        EXPECT_EQ(p.meta.regions, before.meta.regions) << "no mwg-rs:Regions, no change";
        EXPECT_EQ(p.edited, std::nullopt);
    }
    {
        zm::Photo p = record();
        // With no capture time on the photo, the one in the packet is taken; compare the block
        // before, where the photo's own stays.
        p.captured.reset();
        const sc::SidecarData d = parsed(
            "<exif:DateTimeOriginal>2024-07-01T10:20:30</exif:DateTimeOriginal>"
            "<mwg-rs:Regions rdf:parseType=\"Resource\"><mwg-rs:RegionList><rdf:Bag/></mwg-rs:RegionList>"
            "</mwg-rs:Regions>");
        EXPECT_FALSE(sc::merge_into(p, d, "t"));
        EXPECT_EQ(p.captured, "2024-07-01T10:20:30");
        EXPECT_TRUE(p.meta.regions.empty()) << "an empty region list replaces the photo's";
    }
    {
        // Our own settings: a change sets the edit time, the same settings again do not.
        zm::Photo p = record();
        auto changed = *p.develop;
        changed.light.exposure = 1.25;
        const std::string own = "<bn:settings>" + zorva::json::dump_text(changed.to_json()) + "</bn:settings>";
        EXPECT_TRUE(sc::merge_into(p, parsed(own), "2026-12-28T12:00:00"));
        EXPECT_EQ(p.develop->light.exposure, 1.25);
        EXPECT_EQ(p.edited, "2026-12-28T12:00:00");
        // The settings now equal the photo's, so the merge reports no change and the edit time
        // stays at 12:00, not 13:00. Reading the same sidecar twice therefore doesn't make a photo
        // look edited again.
        EXPECT_FALSE(sc::merge_into(p, parsed(own), "2026-12-28T13:00:00"));
        EXPECT_EQ(p.edited, "2026-12-28T12:00:00");
    }
    {
        // A partial patch applies with the photo's size unknown too.
        zm::Photo p = record();
        p.width = 0;
        const sc::SidecarData d = parsed("<crs:Exposure2012>+1.0</crs:Exposure2012>");
        // Checked first, since without develop data the merge would have nothing to apply and the
        // checks after it would mislead.
        ASSERT_TRUE(d.develop);
        EXPECT_TRUE(sc::merge_into(p, d, "t"));
        EXPECT_EQ(p.develop->light.exposure, 1.0);
        EXPECT_EQ(p.edited, "t");
    }
}

TEST(ImportWarningJson, WrittenAndReadBack) {
    const ImportWarning w{"/p/IMG_1.xmp", ImportWarningCode::UprightGeometry, std::nullopt, ImportUprightMode::Guided, {}};
    // The absent value and the empty field list are left out of the text, not written as null or
    // [].
    EXPECT_EQ(zorva::json::to_text(w), R"({"path":"/p/IMG_1.xmp","code":"uprightGeometry","mode":"guided"})");
    struct Row {
        const char* name;
        const char* text;
        std::optional<ImportWarning> read;
    };
    // An object may hold keys the reader doesn't know, and an array gives the members by position.
    // The field list may be missing from either form, but path and code must be there: an array
    // with the path alone is refused. An unknown code or mode fails the whole read; it is not
    // replaced by a default.
    const std::vector<Row> rows{
        {"object", R"({"code":"uprightGeometry","mode":"guided","path":"/p/IMG_1.xmp","extra":1})", w},
        {"array", R"(["/p/IMG_1.xmp","uprightGeometry",null,"guided",[]])", w},
        {"short_array", R"(["/p/IMG_1.xmp","uprightGeometry",null,"guided"])", w},
        {"array_without_code", R"(["/p/IMG_1.xmp"])", std::nullopt},
        {"fields", R"({"path":"","code":"unmappedXmp","fields":["A","B"]})",
         ImportWarning{"", ImportWarningCode::UnmappedXmp, {}, {}, {"A", "B"}}},
        {"no_path", R"({"code":"unmappedXmp"})", std::nullopt},
        {"no_code", R"({"path":""})", std::nullopt},
        {"unknown_code", R"({"path":"","code":"later"})", std::nullopt},
        {"unknown_mode", R"({"path":"","code":"uprightGeometry","mode":"sideways"})", std::nullopt},
    };
    for (const Row& row : rows) {
        const auto got = zorva::json::from_text<ImportWarning>(row.text);
        // Both sides must agree on whether there is a value before either one is opened.
        ASSERT_EQ(got.has_value(), row.read.has_value()) << row.name;
        if (got) {
            EXPECT_EQ(*got, *row.read) << row.name;
        }
    }
}

TEST(SidecarReadPacket, SidecarFirstElseTheRawsOwnPacket) {
    zorva_test::require_tool("exiftool");
    zorva_test::TempDir tmp;
    const fs::path dng = sidecar_samples::tagged_dng(tmp);
    const fs::path sidecar = tmp / "IMG_1.xmp";
    // Gives nullopt when there is no packet, and also when the packet doesn't parse or has no
    // rating.
    auto rating_of = [](const std::optional<sc::Packet>& p) -> std::optional<std::uint8_t> {
        if (!p) return std::nullopt;
        const auto d = sc::parse_sidecar(p->text, RAW);
        return d ? d->rating : std::nullopt;
    };
    struct Row {
        const char* name;
        std::function<void()> make;
        zm::MediaKind kind;
        std::optional<fs::path> from;
        std::optional<std::uint8_t> rating;
    };
    // The DNG's own packet has rating 3 and the sidecar 5, so the rating tells which was read. A
    // sidecar that is not valid UTF-8, too large or not a regular file is passed over, and a raw
    // then falls back to its own packet. The image row passes the same DNG path but gets nothing,
    // since that fallback is for raws.
    const std::vector<Row> rows{
        {"no_sidecar", [] {}, zm::MediaKind::Raw, dng, 3},
        {"own_sidecar", [&] { zorva_test::write_text(sidecar, packet("<xmp:Rating>5</xmp:Rating>")); },
         zm::MediaKind::Raw, sidecar, 5},
        {"not_utf8", [&] { zorva_test::write_text(sidecar, packet("<xmp:Label>caf\xE9</xmp:Label>")); },
         zm::MediaKind::Raw, dng, 3},
        {"not_utf8_image", [&] { zorva_test::write_text(sidecar, "caf\xE9"); }, zm::MediaKind::Image, std::nullopt,
         std::nullopt},
        {"too_large",
         [&] {
             zorva_test::write_text(sidecar, packet("<xmp:Rating>5</xmp:Rating>"));
             // The file grows to one byte over the limit, with zero bytes behind a packet that is
             // still whole. A reader that took only the first part would find rating 5, not 3.
             fs::resize_file(sidecar, sc::MAX_SIDECAR_BYTES + 1);
         },
         zm::MediaKind::Raw, dng, 3},
        {"fifo", [&] { ASSERT_EQ(::mkfifo(sidecar.c_str(), 0600), 0); }, zm::MediaKind::Raw, dng, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts without a sidecar. The first one needs that, and mkfifo fails if the
        // name is already taken.
        fs::remove(sidecar);
        row.make();
        // Opening a FIFO for reading normally waits until someone writes to it, and here nobody
        // does. The time limit is meant for that row.
        const auto started = std::chrono::steady_clock::now();
        const auto got = sc::read_packet(dng, row.kind, zorva::engine::SidecarNaming::Stem);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
        EXPECT_EQ(got ? std::optional(got->from) : std::nullopt, row.from);
        EXPECT_EQ(rating_of(got), row.rating);
    }
}

TEST(CrsTarget, ForPhoto) {
    zm::Photo p = record();
    p.kind = zm::MediaKind::Image;
    EXPECT_EQ(Target::for_photo(p), Target{Target::Kind::Rendered});
    p.kind = zm::MediaKind::Raw;
    p.meta.camera = "Canon EOS R5";
    // The expected kind is worked out with the same camera check, so the test holds whichever way
    // this camera is classed.
    const bool relative = zm::relative_wb_camera(p.format, p.meta.camera);
    EXPECT_EQ(Target::for_photo(p), Target{relative ? Target::Kind::RawRelative : Target::Kind::RawKelvin});
    // A camera that isn't known gets relative white balance in this format, not Kelvin.
    p.format = "NEF";
    p.meta.camera = "Unknown Cam";
    EXPECT_EQ(Target::for_photo(p), Target{Target::Kind::RawRelative});
    // The photo is still of kind Raw, but with only a preview to work on it is treated like a
    // rendered image.
    p.set_preview_only("no decoder");
    EXPECT_EQ(Target::for_photo(p), Target{Target::Kind::Rendered});
}

}  // namespace
}  // namespace sidecar_read
