// The XMP sidecar commands as a user or script drives them: the replies' keys and lists,
// per-photo failures beside the photos that worked, one undo step for a read, and the
// preferences reaching prefs.json.

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "library_samples.h"
#include "shared_tools.h"
#include "zorva/catalog/model/photo.h"
#include "zorva/catalog/ops/op.h"
#include "zorva/engine/files/availability.h"
#include "zorva/engine/session.h"
#include "zorva/json/value_dump.h"

using zorva::engine::UndoSteps;

namespace xmp_commands {
namespace {

namespace fs = std::filesystem;
namespace zm = zorva::catalog::model;
namespace zo = zorva::catalog::ops;
using nlohmann::json;
using zorva::engine::Availability;
using zorva::engine::Session;
using zorva::engine::SidecarNaming;

// Wraps properties in a complete packet. Both the xmp and crs prefixes are declared here, so a
// test can pass properties of either kind without adding a namespace.
std::string packet(const std::string& properties) {
    return R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
<rdf:Description rdf:about="" xmlns:xmp="http://ns.adobe.com/xap/1.0/" xmlns:crs="http://ns.adobe.com/camera-raw-settings/1.0/">
)" + properties + "\n</rdf:Description></rdf:RDF></x:xmpmeta>\n";
}

// The lenient reader takes an end tag of another name; the merge does not.
constexpr const char* UNMERGEABLE =
    R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">)"
    R"(<rdf:Description rdf:about="" xmlns:xmp="http://ns.adobe.com/xap/1.0/"><xmp:Rating>2</xmp:Label>)"
    R"(</rdf:Description></rdf:RDF></x:xmpmeta>)";

// Photo files in one folder, in a session whose library folder is a real one.
struct Desk {
    // Members are destroyed in reverse order, so the session goes before the two folder objects it
    // works in.
    zorva_test::TempDir photos;
    samples::LibraryDir library;
    Session s;
    std::uint64_t next = 1;

    Desk() { library.open(s); }

    // Puts a photo in the catalog, adds it to the selection and makes it the active one. The
    // commands refuse to run with nothing selected, even when ids are given, so a photo that was
    // only catalogued would not be enough. A file already at the path is kept, which lets a test
    // place real image bytes first.
    zm::PhotoId add(const std::string& name) {
        const fs::path path = photos / name;
        if (!fs::exists(path)) zorva_test::write_text(path, "photo bytes of " + name);
        // substr(1) drops the dot, so "A.JPG" gives "JPG". The name must have an extension: on an
        // empty one substr(1) throws.
        auto p = zm::Photo::create(zm::PhotoId{next++}, zm::Source::file(path.string()), name,
                                   path.extension().string().substr(1), 600, 400, "2026-09-28T09:30:00");
        // The id is taken before the photo is moved into the operation below.
        const auto id = p.id;
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this function must
        // return one.
        EXPECT_TRUE(s.library.catalog.apply(zo::AddPhoto{std::move(p)}));
        s.library.view.selection.push_back(id);
        s.library.view.active = id;
        return id;
    }
    std::string at(const std::string& name) const { return (photos / name).string(); }
    // Runs a command that is expected to succeed. A refusal is recorded as a test failure with the
    // command's id and message, and the caller gets a null value.
    json ok(std::string_view id, json params) {
        auto r = s.execute(id, std::move(params));
        EXPECT_TRUE(r) << id << ": " << (r ? "" : r.error().message());
        return r ? json(*r) : json();
    }
    // The "xmp" part of the saved preferences, or null when prefs.json has no text or lacks that
    // key.
    json saved_prefs() const {
        const auto text = library.text("prefs.json");
        return text ? zorva::json::parse_text(*text).value("xmp", json()) : json();
    }
};

// Each photo stands for one outcome: A has no sidecar, B has one that can be merged, C has a file
// that is no packet at all, and D has one the merge refuses.
TEST(XmpSave, ListsWrittenMergedBackedUpAndFailedInTargetOrder) {
    Desk desk;
    const auto fresh = desk.add("A.JPG");
    const auto other = desk.add("B.JPG");
    const auto junk = desk.add("C.JPG");
    const auto stuck = desk.add("D.JPG");
    zorva_test::write_text(desk.at("B.xmp"), packet("<xmp:Rating>1</xmp:Rating>"));
    zorva_test::write_text(desk.at("C.xmp"), "notes, not a packet\n");
    zorva_test::write_text(desk.at("D.xmp"), UNMERGEABLE);

    // The ids run D, C, B, A, the reverse of the order in which the photos were added. A reply
    // listed in catalog or selection order would therefore fail the checks on "written".
    const auto reply =
        desk.ok("photo.saveMetadataToFile", {{"ids", {stuck.value, junk.value, other.value, fresh.value}}});
    // A json object iterates its keys in sorted order, so this compares the exact set of keys and
    // would also catch an extra one.
    std::vector<std::string> keys;
    for (const auto& [key, value] : reply.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"backups", "failed", "merged", "written"}));
    // A merged or backed-up sidecar counts as written too: B is in both "written" and "merged",
    // and C is in both "written" and "backups". Only D is left out.
    EXPECT_EQ(reply["written"], json({desk.at("C.xmp"), desk.at("B.xmp"), desk.at("A.xmp")}));
    EXPECT_EQ(reply["merged"], json({desk.at("B.xmp")}));
    ASSERT_EQ(reply["backups"].size(), 1u) << zorva::json::dump_text(reply, 1);
    EXPECT_EQ(reply["backups"][0]["path"], desk.at("C.xmp"));
    // The backup holds the old content of C.xmp byte for byte.
    EXPECT_EQ(zorva_test::read_text(reply["backups"][0]["backup"].get<std::string>()), "notes, not a packet\n");
    ASSERT_EQ(reply["failed"].size(), 1u) << zorva::json::dump_text(reply, 1);
    EXPECT_EQ(reply["failed"][0]["id"], stuck.value);
    EXPECT_NE(reply["failed"][0]["error"].get<std::string>().find("can't update in place"), std::string::npos)
        << zorva::json::dump_text(reply, 1);
    // A failed merge leaves the sidecar on disk as it was.
    EXPECT_EQ(zorva_test::read_text(desk.at("D.xmp")), UNMERGEABLE);
    EXPECT_TRUE(desk.s.library.stacks.undo.empty());
}

// Two different kinds of nothing: without a selection the command is refused as a whole, while an
// empty ids list under a selection succeeds and does nothing. The selection does not stand in for
// the empty list.
TEST(XmpSave, NeedsASelectionEvenWhenIdsAreGiven) {
    for (const auto* id : {"photo.saveMetadataToFile", "photo.readMetadataFromFile"}) {
        SCOPED_TRACE(id);
        Desk desk;
        const auto photo = desk.add("A.JPG");
        desk.s.library.view.selection.clear();
        desk.s.library.view.active.reset();
        const auto refused = desk.s.execute(id, {{"ids", {photo.value}}});
        ASSERT_FALSE(refused);
        EXPECT_NE(refused.error().message().find("no photos selected"), std::string::npos) << refused.error().message();
        EXPECT_FALSE(fs::exists(desk.at("A.xmp")));

        // The active photo stays unset, so the selection alone is enough for the command to run.
        desk.s.library.view.selection = {photo};
        const auto none = desk.ok(id, {{"ids", json::array()}});
        EXPECT_EQ(none["failed"], json::array());
        EXPECT_FALSE(fs::exists(desk.at("A.xmp")));
    }
    // With no photos to save, the reply still carries all four lists, each empty.
    Desk desk;
    desk.add("A.JPG");
    EXPECT_EQ(desk.ok("photo.saveMetadataToFile", {{"ids", json::array()}}),
              json({{"backups", json::array()}, {"failed", json::array()}, {"merged", json::array()},
                    {"written", json::array()}}));
}

// A and D can be read, B has no sidecar, and C's is cut off in the middle of a tag. Failures of B
// and C must not stop D, which comes after them.
TEST(XmpRead, OneUndoStepForThePhotosReadAndFailuresBesideThem) {
    Desk desk;
    const auto rated = desk.add("A.JPG");
    const auto bare = desk.add("B.JPG");
    const auto broken = desk.add("C.JPG");
    const auto grained = desk.add("D.JPG");
    zorva_test::write_text(desk.at("A.xmp"), packet("<xmp:Rating>4</xmp:Rating>"));
    zorva_test::write_text(desk.at("C.xmp"), "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF");
    zorva_test::write_text(desk.at("D.xmp"),
                           packet("<xmp:Rating>2</xmp:Rating><crs:Exposure2012>+1.0</crs:Exposure2012>"
                                  "<crs:GrainSeed>3</crs:GrainSeed>"));

    // A copy of the whole catalog, so the comparison after the undo covers more than the ratings.
    const auto before = desk.s.library.catalog;
    const auto reply = desk.ok("photo.readMetadataFromFile",
                               {{"ids", {rated.value, bare.value, broken.value, grained.value}}});
    EXPECT_EQ(reply["read"], json({{{"from", desk.at("A.xmp")}, {"id", rated.value}},
                                   {{"from", desk.at("D.xmp")}, {"id", grained.value}}}));
    ASSERT_EQ(reply["failed"].size(), 2u) << zorva::json::dump_text(reply, 1);
    EXPECT_EQ(reply["failed"][0], json({{"error", "no XMP sidecar or embedded XMP"}, {"id", bare.value}}));
    EXPECT_EQ(reply["failed"][1]["id"], broken.value);
    // The message opens with the sidecar's path, whereas the photo itself is identified by "id".
    EXPECT_TRUE(reply["failed"][1]["error"].get<std::string>().starts_with(desk.at("C.xmp") + ": "))
        << zorva::json::dump_text(reply, 1);
    ASSERT_TRUE(reply.contains("warnings")) << zorva::json::dump_text(reply, 1);
    ASSERT_EQ(reply["warnings"].size(), 1u);
    // The warning names the photo, not the sidecar given under "from". D still counts as read, and
    // its rating is applied.
    EXPECT_EQ(reply["warnings"][0]["path"], desk.at("D.JPG"));
    EXPECT_EQ(reply["warnings"][0]["code"], "unmappedXmp");
    EXPECT_EQ(desk.s.library.catalog.find_photo(rated)->rating, 4);
    EXPECT_EQ(desk.s.library.catalog.find_photo(grained)->rating, 2);

    // Two photos changed but there is one step, so a single undo takes both back.
    ASSERT_EQ(desk.s.library.stacks.undo.size(), 1u);
    EXPECT_EQ(desk.s.library.stacks.undo.back().label, "Read Metadata from File");
    ASSERT_TRUE(UndoSteps{desk.s}.undo());
    EXPECT_EQ(desk.s.library.catalog, before);
}

TEST(XmpRead, NothingToReadMakesNoStepAndNoWarningsKey) {
    Desk desk;
    const auto bare = desk.add("B.JPG");
    const auto reply = desk.ok("photo.readMetadataFromFile", {{"ids", {bare.value}}});
    // Unlike "read" and "failed", the warnings key is left out when there is nothing to report.
    EXPECT_FALSE(reply.contains("warnings"));
    EXPECT_EQ(reply["read"], json::array());
    EXPECT_TRUE(desk.s.library.stacks.undo.empty());
}

TEST(XmpRead, ARawWithoutASidecarGivesThePacketInsideIt) {
    zorva_test::require_tool("exiftool");
    Desk desk;
    const fs::path dng = desk.at("R.dng");
    // The sample is copied because exiftool rewrites its target in place. This must come before
    // add, which would otherwise create R.dng with placeholder text.
    fs::copy_file(fs::path(ZORVA_SOURCE_DIR) / "libs/engine/fuzz/corpus/camera_proxies/dng_with_preview.dng", dng);
    const auto tagged = zorva_test::run("exiftool -q -overwrite_original -XMP-xmp:Rating=3 " + zorva_test::shell_quote(dng));
    ASSERT_EQ(tagged.status, 0) << tagged.output;
    const auto id = desk.add("R.dng");
    // A copy, so it outlives the removal below. The photo goes back under the same id with its
    // kind set to Raw.
    auto raw = *desk.s.library.catalog.find_photo(id);
    raw.kind = zm::MediaKind::Raw;
    ASSERT_TRUE(desk.s.library.catalog.apply(zo::RemovePhoto{id}));
    ASSERT_TRUE(desk.s.library.catalog.apply(zo::AddPhoto{raw}));

    const auto reply = desk.ok("photo.readMetadataFromFile", {{"ids", {id.value}}});
    // Here "from" is the photo's own path, and reading creates no sidecar next to it.
    EXPECT_EQ(reply["read"], json({{{"from", dng.string()}, {"id", id.value}}}));
    EXPECT_EQ(desk.s.library.catalog.find_photo(id)->rating, 3);
    EXPECT_FALSE(fs::exists(desk.at("R.xmp")));
}

TEST(XmpRead, AutomaticWritingLeavesTheSidecarJustReadAlone) {
    Desk desk;
    desk.s.library.prefs.auto_xmp = true;
    const auto id = desk.add("A.JPG");
    const std::string text = packet("<xmp:Rating>3</xmp:Rating>");
    zorva_test::write_text(desk.at("A.xmp"), text);
    // Moving the time back two hours makes any rewrite visible, even one that writes identical
    // bytes within the file clock's resolution.
    const auto old_time = fs::last_write_time(desk.at("A.xmp")) - std::chrono::hours(2);
    fs::last_write_time(desk.at("A.xmp"), old_time);

    desk.ok("photo.readMetadataFromFile", {{"ids", {id.value}}});
    EXPECT_EQ(desk.s.library.catalog.find_photo(id)->rating, 3);
    EXPECT_EQ(zorva_test::read_text(desk.at("A.xmp")), text);
    EXPECT_EQ(fs::last_write_time(desk.at("A.xmp")), old_time);

    // The skip lasts one command: the next change is written again.
    desk.ok("photo.rate", {{"ids", {id.value}}, {"rating", 5}});
    EXPECT_NE(zorva_test::read_text(desk.at("A.xmp")), text);
}

TEST(XmpPrefs, AppliesGivenValuesAndSavesWhenAnyKeyIsGiven) {
    struct Case {
        const char* name;
        json params;
        bool auto_write;
        SidecarNaming naming;
        bool saved;
    };
    // The last column depends on whether a key is present, not on whether it has an effect:
    // {"autoWrite": "yes"} leaves the setting false and {"other": 1} changes nothing, yet each
    // causes one write.
    const Case cases[] = {
        {"empty_is_a_query", json::object(), false, SidecarNaming::Stem, false},
        {"auto_write", {{"autoWrite", true}}, true, SidecarNaming::Stem, true},
        {"full", {{"naming", "full"}}, false, SidecarNaming::Full, true},
        {"text_for_bool_ignored_but_saved", {{"autoWrite", "yes"}}, false, SidecarNaming::Stem, true},
        {"unknown_key_saves", {{"other", 1}}, false, SidecarNaming::Stem, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new desk for each case, so the settings start from their defaults and the write count
        // from zero.
        Desk desk;
        const auto reply = desk.ok("library.xmpPreferences", c.params);
        EXPECT_EQ(reply, json({{"autoWrite", c.auto_write}, {"naming", c.naming == SidecarNaming::Full ? "full" : "stem"}}));
        EXPECT_EQ(desk.s.library.prefs.auto_xmp, c.auto_write);
        EXPECT_EQ(desk.s.library.prefs.sidecar_naming, c.naming);
        EXPECT_EQ(desk.library.writes("prefs.json"), c.saved ? 1 : 0);
        if (c.saved) EXPECT_EQ(desk.saved_prefs(), reply);
    }
}

// "FULL" shows that the naming is matched by exact case. The autoWrite value sent along is already
// in effect when the naming is refused, but only in memory: prefs.json is not written.
TEST(XmpPrefs, UnknownNamingFailsWithoutSavingButKeepsAutoWrite) {
    for (const auto* naming : {"FULL", "short"}) {
        SCOPED_TRACE(naming);
        Desk desk;
        const auto r = desk.s.execute("library.xmpPreferences", {{"autoWrite", true}, {"naming", naming}});
        ASSERT_FALSE(r);
        EXPECT_NE(r.error().message().find(fmt::format("unknown naming `{}` (stem|full)", naming)), std::string::npos)
            << r.error().message();
        EXPECT_EQ(desk.library.writes("prefs.json"), 0);
        EXPECT_EQ(desk.s.library.prefs.sidecar_naming, SidecarNaming::Stem);
        EXPECT_TRUE(desk.s.library.prefs.auto_xmp);
    }
}

TEST(XmpPrefs, ToggleTwiceReturnsAndSavesEachTime) {
    Desk desk;
    EXPECT_EQ(desk.ok("library.toggleAutoWriteXmp", json::object()), json({{"autoWrite", true}, {"naming", "stem"}}));
    // Taken before the second toggle, so the two saved texts can be compared at the end.
    const auto on = desk.library.text("prefs.json");
    ASSERT_TRUE(on);
    EXPECT_EQ(zorva::json::parse_text(*on)["xmp"], json({{"autoWrite", true}, {"naming", "stem"}}));
    EXPECT_EQ(desk.ok("library.toggleAutoWriteXmp", json::object()), json({{"autoWrite", false}, {"naming", "stem"}}));
    EXPECT_EQ(desk.library.writes("prefs.json"), 2);
    const auto off = desk.library.text("prefs.json");
    ASSERT_TRUE(off);
    EXPECT_EQ(zorva::json::parse_text(*off)["xmp"], json({{"autoWrite", false}, {"naming", "stem"}}));
    EXPECT_NE(*on, *off);
}

TEST(XmpRetry, WritesTheWaitingSidecarsOnceTheyCanBeWritten) {
    Desk desk;
    desk.s.library.prefs.auto_xmp = true;
    const auto id = desk.add("A.JPG");
    bool fail = true;
    auto real = desk.s.file_calls.rename_over;
    // Stands in for the rename and fails as a system call does, with -1 and errno set, here to a
    // read-only file system. The flag is captured by reference, so clearing it later lets the real
    // rename through.
    desk.s.file_calls.rename_over = [&fail, real](const fs::path& from, const fs::path& to) {
        if (!fail) return real(from, to);
        errno = EROFS;
        return -1;
    };
    // The rating command succeeds although its sidecar can't be written; the sidecar is put on the
    // waiting list instead.
    desk.ok("photo.rate", {{"ids", {id.value}}, {"rating", 2}});
    ASSERT_EQ(desk.s.library.waiting_sidecars.size(), 1u);
    // This predicate answers true to whatever it is asked, so the outcome of the retries rests on
    // the rename alone.
    desk.s.media.availability() = Availability([](std::string_view) { return true; });
    // A retry that fails again keeps the sidecar waiting, so a later one can still write it.
    EXPECT_EQ(desk.ok("library.retrySidecars", json::object()), json({{"waiting", 1}, {"written", 0}}));

    fail = false;
    EXPECT_EQ(desk.ok("library.retrySidecars", json::object()), json({{"waiting", 0}, {"written", 1}}));
    EXPECT_TRUE(fs::exists(desk.at("A.xmp")));
}

}  // namespace
}  // namespace xmp_commands
