// A folder of foreign presets of every kind imported into a library on disk the way the
// preset import command does it, then a LUT import that resolves a look reference left
// waiting for it.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "develop_samples.h"
#include "library_samples.h"
#include "shared_tools.h"
#include "zip_fixture.h"
#include "zorva/engine/cmd/develop/lut_profiles.h"
#include "zorva/engine/library/presets_file.h"
#include "zorva/engine/presets/import.h"
#include "zorva/engine/presets/read.h"
#include "zorva/engine/presets/presets.h"
#include "zorva/engine/presets/files.h"
#include "zorva/engine/presets/profile_refs.h"
#include "zorva/engine/session.h"
#include "zorva/json/value_dump.h"
#include "zorva/engine/presets/develop_presets.h"

namespace {

using zorva::engine::DevelopPresets;

namespace fs = std::filesystem;
namespace pi = zorva::engine::preset_import;
namespace presets = zorva::engine::presets;
using nlohmann::json;
using zorva::engine::Session;

// Creates the missing parent directories first, so a test can name a nested path directly. The
// text is handed over as bytes and may hold zeros, as the archives do.
void pis_write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    zorva_test::write_file(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

// Takes the file's bytes into a string unchanged, whatever their encoding, since binary archives
// go through here as well as text.
std::string pis_read(const fs::path& path) {
    const auto b = zorva_test::read_file(path);
    return {b.begin(), b.end()};
}

// The attributes land inside the start tag of rdf:Description and the body between its tags.
// Simple settings can therefore be given as attributes, while a nested look goes into the body.
std::string pis_packet(const std::string& attributes, const std::string& body = "") {
    return "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
           "<rdf:Description rdf:about=\"\" xmlns:crs=\"http://ns.adobe.com/camera-raw-settings/1.0/\" " +
           attributes + ">" + body + "</rdf:Description></rdf:RDF></x:xmpmeta>";
}

// A look with one exposure effect of two parameters. Exposure has a counterpart among the develop
// settings, while Glow has none and must turn up in the list of unmapped names.
constexpr std::string_view PIS_LOOK =
    "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Name</key><string>Moody</string><key>uuid</key>"
    "<string>LM-1</string><key>AdjustmentLayers</key><array><dict><key>Effects</key><array><dict><key>Identifier"
    "</key><string>MIPLExposureEffect</string><key>Parameters</key><dict><key>Exposure</key><real>25</real>"
    "<key>Glow</key><real>3</real></dict></dict></array></dict></array></dict></plist>";

// Two steps per axis give 2 x 2 x 2 = 8 rows, red changing fastest. Every row repeats its own grid
// position, so the table leaves colours as they are.
constexpr std::string_view PIS_CUBE = "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n";

// The folder: one file of every kind the import reads, and one it does not.
void pis_folder(const fs::path& root) {
    // GrainSeed is there to be reported as unmapped. The look "Teal Film" matches no profile at
    // first, and the LUT imported later in the test carries its name.
    pis_write(root / "Warm Pack/Warm.xmp",
              pis_packet(R"(crs:UUID="AB-1" crs:Exposure2012="0.5" crs:GrainSeed="7")",
                         "<crs:Look rdf:parseType=\"Resource\"><crs:Name>Teal Film</crs:Name>"
                         "<crs:Amount>0.8</crs:Amount></crs:Look>"));
    // The title is a localisable string whose text follows the equals sign, so the preset is
    // called "Soft Light". It has no UUID, and its id is made from group and title.
    pis_write(root / "Warm Pack/Soft.lrtemplate",
              "s = { title = ZSTR '$$$/T=Soft Light', value = { settings = { Contrast2012 = 10, "
              "Look = { Name = 'Adobe Vivid', Amount = 0.5 } } } }");
    pis_write(root / "Moody Looks/Moody.lmp", std::string(PIS_LOOK));
    // Two ways to a group inside an archive: a.xmp takes it from its folder Night, while b.xmp, in
    // a folder called Lightroom, takes the archive's own name. readme.txt must be passed over
    // without a failure.
    pis_write(root / "Archives/Street Pack.zip",
              zorva_test::zip::archive({{"Presets/Night/a.xmp", pis_packet(R"(crs:Exposure2012="-1")")},
                                        {"Lightroom/b.xmp", pis_packet(R"(crs:Contrast2012="5")",
                                                                       "<crs:Look rdf:parseType=\"Resource\"><crs:Name>"
                                                                       "Adobe Standard</crs:Name></crs:Look>")},
                                        {"readme.txt", "hello"}}));
    // The preset states the group "Imported Presets" but lies in the folder Own. It is expected
    // under "Own", with its id unchanged.
    const zorva::develop::presets::Preset own{"user.own", "Mine", "Imported Presets", json{{"light", {{"exposure", 2}}}}};
    pis_write(root / "Own/mine.bnpreset", presets::to_bnpreset(std::vector{own}));
    // Found in the walked folder but no preset file, so it must not reach the reader and show up
    // among the failures.
    pis_write(root / "notes.txt", "not a preset");
}

TEST(PresetImportSession, EveryKindThenALutResolvesAWaitingLook) {
    zorva_test::TempDir files;
    pis_folder(files.path());
    samples::LibraryDir library;
    Session s;
    library.open(s);
    // Saving once before the import settles whatever opening left to write. The count taken next
    // is the base for the write counts below.
    zorva::engine::library::save_presets(s);
    const int written_at_open = library.writes("presets.json");

    // As the import command reads: each file whole, its folder giving the default group.
    std::vector<zorva::develop::presets::Preset> incoming;
    // Names of the settings that found no counterpart, by preset id.
    std::map<std::string, std::vector<std::string>> unmapped;
    std::map<std::string, std::string> failed;
    // A photo with edits is named on its own: folders are walked for preset files only.
    zorva_test::TempDir photos;
    const fs::path photo = photos / "Holiday/IMG_7.dng";
    // The bytes begin like a little-endian TIFF and then hold a packet, so the reader has to find
    // the XMP inside other data. "IMG_7" and "Holiday" must become the preset's name and group, as
    // for a preset file.
    pis_write(photo, "II*" + pis_packet(R"(crs:Exposure2012="0.3" crs:WhiteBalance="Custom" crs:Temperature="5000")"));
    // A folder and a single file are given together. The folder is searched for preset files,
    // while the photo is taken because it was named.
    for (const auto& path : presets::expand_preset_paths(std::vector<std::string>{files.path().string(), photo.string()})) {
        // The name of the folder directly above the file is turned into a group. Where that gives
        // none, the reader is told so with nullopt.
        const auto group = pi::group_from_dir(fs::path(path).parent_path().filename().string());
        const auto read = pi::read_presets(path, pis_read(path),
                                           group ? std::optional<std::string_view>(*group) : std::nullopt);
        // A file that does not read is noted and the loop goes on, so one bad file would not keep
        // the others from being imported.
        if (!read) {
            failed[fs::path(path).filename().string()] = read.error().message;
            continue;
        }
        // Taken by value, because the settings are changed and the preset is then moved out of the
        // record.
        for (auto record : *read) {
            // Look names are matched against the LUT profiles the library has now. "Teal Film" is
            // not among them yet, so that preset goes into the list with its reference still open.
            zorva::engine::profile_refs::apply(*record.preset.settings, s.library.prefs.lut_profiles);
            // The id is read here, before the next line moves the preset away.
            unmapped[record.preset.id] = record.unmapped;
            incoming.push_back(std::move(record.preset));
        }
    }
    EXPECT_TRUE(failed.empty()) << zorva::json::dump_text(json(failed));
    const auto added = DevelopPresets{s}.add_presets(incoming);
    zorva::engine::library::save_presets(s);
    // The presets are added in one call and saved once, so seven new presets cost one write and
    // not seven.
    EXPECT_EQ(library.writes("presets.json"), written_at_open + 1);

    std::map<std::string, std::string> groups;
    // Built-in presets are left out, so the map below has to match what the import added, exactly
    // and with nothing besides.
    for (const auto& p : s.library.presets.presets)
        if (!p.builtin) groups[p.id] = p.group + " / " + p.name;
    EXPECT_EQ(groups, (std::map<std::string, std::string>{
                          {"user.xmp.ab-1", "Warm Pack / Warm"},
                          {"user.xmp.warm-pack-soft-light", "Warm Pack / Soft Light"},
                          {"user.lmp.lm-1", "Moody Looks / Moody"},
                          {"user.xmp.night-a", "Night / a"},
                          {"user.xmp.street-pack-b", "Street Pack / b"},
                          {"user.xmp.holiday-img-7", "Holiday / IMG_7"},
                          {"user.own", "Own / Mine"},
                      }));
    EXPECT_EQ(added.size(), groups.size());
    // An unmapped effect parameter is named by effect and parameter: the Glow of the exposure
    // effect becomes "Exposure.Glow".
    EXPECT_EQ(unmapped["user.lmp.lm-1"].back(), "Exposure.Glow");
    EXPECT_NE(std::find(unmapped["user.xmp.ab-1"].begin(), unmapped["user.xmp.ab-1"].end(), "GrainSeed"),
              unmapped["user.xmp.ab-1"].end())
        << zorva::json::dump_text(json(unmapped));
    EXPECT_TRUE(unmapped["user.own"].empty());

    // Looks the preset up anew at each call, since its settings change during the test. The
    // fallback is static so that the returned reference stays valid after the lambda ends. With an
    // unknown id the failure is recorded and a null value returned, on which at() throws.
    const auto preset = [&](const std::string& id) -> const json& {
        for (const auto& p : s.library.presets.presets)
            if (p.id == id) return *p.settings;
        static const json none;
        ADD_FAILURE() << "no preset " << id;
        return none;
    };
    // Resolved at once: a built-in counterpart; Adobe's own has none and stays a reference.
    EXPECT_EQ(preset("user.xmp.warm-pack-soft-light").at("profile"),
              (json{{"id", "bn.vivid"}, {"amount", 50.0}, {"look", {{"name", "Adobe Vivid"}, {"amount", 50.0}}}}));
    // A look without an amount counts as full strength, 100.
    EXPECT_EQ(preset("user.xmp.street-pack-b").at("profile"), (json{{"look", {{"name", "Adobe Standard"}, {"amount", 100.0}}}}));
    // The amount 0.8 becomes 80, and no "id" is present: this is what a waiting reference looks
    // like.
    EXPECT_EQ(preset("user.xmp.ab-1").at("profile"), (json{{"look", {{"name", "Teal Film"}, {"amount", 80.0}}}}));
    // The photo's packet sets a custom white balance of 5000, yet the preset made from it must
    // carry none.
    EXPECT_FALSE(preset("user.xmp.holiday-img-7").contains("wb"));

    // A LUT named like the waiting look: the preset points at it, one new generation, the
    // presets written again.
    pis_write(files / "luts/Teal Film.cube", std::string(PIS_CUBE));
    // Taken just before the LUT import, so the counts below measure the LUT commands and not the
    // presets added above.
    const auto generation = presets::PRESET_GENERATION.load();
    const auto answer = develop_samples::ok(s, "profile.import", {{"paths", {(files / "luts/Teal Film.cube").string()}}});
    zorva::engine::library::save_presets(s);  // as the session's persisting after a command does
    ASSERT_EQ(answer["imported"].size(), 1u) << zorva::json::dump_text(answer);
    // The id is given out during the import, so it is taken from the answer and used for the
    // comparisons and the deletion below.
    const std::string lut_id = answer["imported"][0]["id"];
    EXPECT_EQ(presets::PRESET_GENERATION.load(), generation + 1);
    // The profile takes over the look's amount of 80, and the look itself is kept. Without it,
    // deleting the LUT could not bring the waiting reference back.
    EXPECT_EQ(preset("user.xmp.ab-1").at("profile"),
              (json{{"id", lut_id}, {"amount", 80.0}, {"look", {{"name", "Teal Film"}, {"amount", 80.0}}}}));
    EXPECT_EQ(library.writes("presets.json"), written_at_open + 2);
    // Reads the file back from disk, since the check above proves the change in memory only.
    const json file = zorva::json::parse_text(library.text("presets.json").value());
    bool stored = false;
    // The profile is looked into for this one preset only, as other presets need not have one.
    for (const auto& p : file["user"])
        if (p["id"] == "user.xmp.ab-1") stored = p["settings"]["profile"]["id"] == lut_id;
    EXPECT_TRUE(stored) << zorva::json::dump_text(file);

    // Nothing more to resolve: the counter and the file stay as they are.
    zorva::engine::profile_refs::refresh(s);
    // The same table under a name no look asks for. Importing it must neither change a preset nor
    // lead to another write of presets.json.
    pis_write(files / "luts/Other.cube", std::string(PIS_CUBE));
    develop_samples::ok(s, "profile.import", {{"paths", {(files / "luts/Other.cube").string()}}});
    EXPECT_EQ(presets::PRESET_GENERATION.load(), generation + 1);
    EXPECT_EQ(library.writes("presets.json"), written_at_open + 2);

    // Deleting the LUT leaves the reference waiting again.
    develop_samples::ok(s, "profile.deleteImported", {{"id", lut_id}});
    // Back to the waiting form: id and profile amount are gone, the look with its 80 is still
    // there.
    EXPECT_EQ(preset("user.xmp.ab-1").at("profile"), (json{{"look", {{"name", "Teal Film"}, {"amount", 80.0}}}}));
    // Counted from before the first LUT import: one generation for resolving the look, one for
    // letting it go, none for Other.cube.
    EXPECT_EQ(presets::PRESET_GENERATION.load(), generation + 2);
}

// What an archive holds but the import leaves out is listed with its reason, in the answers of
// both imports: entries sharing another's bytes, a preset that does not read beside one that
// does, and members past what one import may unpack from all its archives.
TEST(PresetImportSession, ArchiveMembersLeftOutAreListed) {
    namespace zip = zorva_test::zip;
    zorva_test::TempDir files;
    const std::string packet = pis_packet(R"(crs:Exposure2012="0.5")");
    // The 8 is ZIP's number for deflate. same_local_as refers to another entry by its position in
    // the archive, here 0, so b.xmp points at the data of Presets/a.xmp.
    zip::Entry shared_xmp{"Presets/b.xmp", packet, 8};
    shared_xmp.same_local_as = 0;
    zip::Entry shared_cube{"b.cube", std::string(PIS_CUBE), 8};
    shared_cube.same_local_as = 1;
    const fs::path pack = files / "Pack.zip";
    // The order matters: the shared entries refer to positions 0 and 1, so a.xmp and a.cube have
    // to stay first and second.
    pis_write(pack, zip::archive({{"Presets/a.xmp", packet},
                                  {"a.cube", std::string(PIS_CUBE)},
                                  {"Presets/broken.xmp", "<x:xmpmeta"},
                                  shared_xmp,
                                  shared_cube}));
    samples::LibraryDir library;
    Session s;
    library.open(s);
    const std::string overlaps = "overlaps another member or is out of order";

    // The preset import is answerable for the XMP members alone. It takes a.xmp and lists two as
    // left out, b.xmp and broken.xmp, without a word about the cube files.
    const json presets = develop_samples::ok(s, "preset.import", {{"paths", {pack.string()}}});
    ASSERT_EQ(presets["imported"].size(), 1u) << zorva::json::dump_text(presets);
    const json& left_out = presets["skippedMembers"];
    ASSERT_EQ(left_out.size(), 2u) << zorva::json::dump_text(presets);
    EXPECT_EQ(left_out[0], json::array({pack.string() + "/Presets/b.xmp", overlaps}));
    EXPECT_EQ(left_out[1][0], pack.string() + "/Presets/broken.xmp");
    // The reason for a preset that does not parse is whatever the parser said, so it only has to
    // be present.
    EXPECT_FALSE(left_out[1][1].get<std::string>().empty());
    // Members left out do not make the archive itself count as failed.
    EXPECT_TRUE(presets["failed"].empty());

    // The same archive through the other import: a.cube is taken, b.cube is listed, and the XMP
    // members go unmentioned.
    const json profiles = develop_samples::ok(s, "profile.import", {{"paths", {pack.string()}}});
    EXPECT_EQ(profiles["imported"].size(), 1u);
    EXPECT_EQ(profiles["skippedMembers"], json::array({json::array({pack.string() + "/b.cube", overlaps})}));

    // Two archives of 150 MB each: the second's member is past what is left of the import's
    // 256 MB.
    zip::Entry big{"big.cube", {}, 8, static_cast<std::int64_t>(150) << 20};
    // 150 MB of zeros deflate to very little, so the archives stay small on disk while their
    // member really unpacks to the stated size.
    big.packed = zip::deflate_raw(std::string(std::size_t{150} << 20, '\0'));
    pis_write(files / "One.zip", zip::archive({big}));
    pis_write(files / "Two.zip", zip::archive({big}));
    const json both = develop_samples::ok(s, "profile.import", {{"paths", {files / "One.zip", files / "Two.zip"}}});
    // The limit is shared by the archives of one import: 256 - 150 = 106 MB are left after
    // One.zip, less than the 150 MB of Two.zip. The order of the paths decides which archive is
    // named.
    EXPECT_EQ(both["skippedMembers"],
              json::array({json::array({(files / "Two.zip").string() + "/big.cube", "unpacks to more than 106 MB, too much"})}));
}

}  // namespace
