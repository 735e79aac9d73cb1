// Sidecars written from the library: after every command that changes what a sidecar holds,
// under the name the photo's sidecar really has, merged into what another program wrote, and
// waiting for a retry when the write fails, with the old sidecar untouched.

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <mutex>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "exiftool_session.h"
#include "shared_tools.h"
#include "zorva/base/log_capture.h"
#include "zorva/base/thread_name.h"
#include "zorva/catalog/catalog_error.h"
#include "zorva/catalog/model/photo.h"
#include "zorva/catalog/ops/op.h"
#include "zorva/engine/files/availability.h"
#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"
#include "zorva/engine/files/sidecar.h"
#include "zorva/engine/files/sidecar_naming.h"
#include "zorva/json/value_dump.h"
#include "zorva/engine/files/sidecars.h"

namespace sidecar_write {
namespace {

namespace fs = std::filesystem;
namespace zm = zorva::catalog::model;
namespace zo = zorva::catalog::ops;
using nlohmann::json;
using zorva::engine::Availability;
using zorva::engine::Session;
using zorva::engine::Sidecars;
using zorva::engine::SidecarNaming;
using zorva_test::shell_quote;

// A library of photo files in one temporary folder, writing sidecars automatically.
struct Shelf {
    // Declared before the session, so it is destroyed after it: the folder still exists while the
    // session shuts down.
    zorva_test::TempDir tmp;
    Session s;
    // Ids count up from 1 in the order of the add calls. A test that creates photos with ids of
    // its own must pick numbers this counter does not reach, as the last test does with 10 to 13.
    std::uint64_t next = 1;

    Shelf() { s.library.prefs.auto_xmp = true; }

    // Puts a photo straight into the catalog, not through a command, so adding leaves no sidecar
    // behind; the "absent" lists of the naming test rely on that. A file already there keeps its
    // bytes. The name needs an extension: "IMG_1.JPG" gives ".JPG" and then "JPG", while a name
    // without one would make substr throw.
    zm::PhotoId add(const std::string& name, zm::MediaKind kind = zm::MediaKind::Image) {
        const fs::path path = tmp / name;
        if (!fs::exists(path)) zorva_test::write_text(path, "photo bytes of " + name);
        auto p = zm::Photo::create(zm::PhotoId{next++}, zm::Source::file(path.string()), name,
                                   path.extension().string().substr(1), 600, 400, "2026-09-28T09:30:00");
        p.kind = kind;
        // Taken before the photo is moved into the operation below.
        const auto id = p.id;
        EXPECT_TRUE(s.library.catalog.apply(zo::AddPhoto{std::move(p)}));
        // The commands' "ids" pick the photos; a selection lets them run at all.
        s.library.view.selection = {id};
        // The photo added last is both the whole selection and the active one. Commands run
        // without "ids", such as the develop.set calls of the drag test, act on it.
        s.library.view.active = id;
        return id;
    }
    fs::path at(const std::string& name) const { return tmp / name; }
    // Runs a command as the application would, with its sidecar writing at the end. A refused
    // command is recorded as a test failure and gives null, so the test goes on to its later
    // checks.
    json run(std::string_view id, json params) {
        auto r = s.execute(id, std::move(params));
        EXPECT_TRUE(r) << id << ": " << (r ? "" : r.error().message());
        return r ? json(*r) : json();
    }
    // The names of everything in the folder, so that comparing the set shows a backup copy or a
    // temporary file left behind as well as the expected files.
    std::set<std::string> names() const {
        std::set<std::string> out;
        for (const auto& e : fs::directory_iterator(tmp.path())) out.insert(e.path().filename().string());
        return out;
    }
};

// The XMP tags of one sidecar as an independent reader sees them, keyed by group and name, for
// instance "XMP-xmp:Rating". Exiftool answers with an array of one object per file. When the
// answer is anything else the failure is recorded and an empty object returned, so the callers'
// value() lookups give null instead of throwing.
json exiftool_json(const fs::path& sidecar) {
    const auto r = zorva_test::shared_exiftool().run("-j -G1 -xmp:all " + shell_quote(sidecar));
    EXPECT_EQ(r.status, 0) << r.output;
    auto all = zorva::json::parse_text_or_discarded(r.output);
    if (!all.is_array() || all.size() != 1) {
        ADD_FAILURE() << r.output;
        return json::object();
    }
    // The path exiftool was given, which is no tag of the packet.
    all[0].erase("SourceFile");
    return all[0];
}

// Exiftool prints a list tag with one entry as a bare value, so "boat" becomes ["boat"] here and
// an array stays as it is. A missing tag arrives as null and becomes [null], in which the searches
// below find nothing.
json as_list(const json& v) { return v.is_array() ? v : json::array({v}); }

TEST(SidecarWrite, ExiftoolReadsWhatEveryKindOfChangeWrote) {
    zorva_test::require_tool("exiftool");
    Shelf shelf;
    const auto id = shelf.add("IMG_1.JPG");
    // Braces around one number make a JSON array, here [1], which is the form "ids" takes.
    const json ids = {id.value};
    shelf.run("photo.rate", {{"ids", ids}, {"rating", 4}});
    shelf.run("photo.label", {{"ids", ids}, {"label", "red"}});
    shelf.run("photo.flag", {{"ids", ids}, {"flag", "Flagged"}});
    // One keyword has levels and one is flat. The first is looked for with its bar in the
    // hierarchical list, the second in the plain subject list.
    shelf.run("photo.setMeta", {{"ids", ids}, {"title", "Harbour at dawn"}, {"keywords", {"Places|Harbour", "boat"}}});
    shelf.run("develop.set", {{"ids", ids}, {"control", "light.exposure"}, {"value", 0.5}});

    const auto tags = exiftool_json(shelf.at("IMG_1.xmp"));
    EXPECT_EQ(tags.value("XMP-xmp:Rating", json()), 4) << zorva::json::dump_text(tags, 1);
    // The command is given "red" and the sidecar holds "Red".
    EXPECT_EQ(tags.value("XMP-xmp:Label", json()), "Red") << zorva::json::dump_text(tags, 1);
    EXPECT_EQ(tags.value("XMP-dc:Title", json()), "Harbour at dawn") << zorva::json::dump_text(tags, 1);
    const auto subjects = as_list(tags.value("XMP-dc:Subject", json()));
    EXPECT_NE(std::find(subjects.begin(), subjects.end(), "boat"), subjects.end()) << zorva::json::dump_text(tags, 1);
    const auto hierarchy = as_list(tags.value("XMP-lr:HierarchicalSubject", json()));
    EXPECT_NE(std::find(hierarchy.begin(), hierarchy.end(), "Places|Harbour"), hierarchy.end()) << zorva::json::dump_text(tags, 1);
    // The develop change is in the sidecar too: it differs from the one before it.
    const auto before = zorva_test::read_text(shelf.at("IMG_1.xmp"));
    // The two texts are compared as a whole, so the check does not depend on how the packet spells
    // an exposure. Only the exposure changes between them, from 0.5 to 1.25.
    shelf.run("develop.set", {{"ids", ids}, {"control", "light.exposure"}, {"value", 1.25}});
    EXPECT_NE(zorva_test::read_text(shelf.at("IMG_1.xmp")), before);
}

// Runs the same merge on a UTF-8 and a UTF-16 sidecar. Both must end with the foreign values
// unchanged and the photo's rating added.
TEST(SidecarWrite, AnotherProgramsSidecarKeepsEveryValueItHeld) {
    zorva_test::require_tool("exiftool");
    struct Case {
        const char* name;
        bool utf16;
    };
    for (const Case c : {Case{"utf8", false}, Case{"utf16", true}}) {
        SCOPED_TRACE(c.name);
        Shelf shelf;
        const auto id = shelf.add("IMG_1.JPG");
        const fs::path sidecar = shelf.at("IMG_1.xmp");
        const auto made = zorva_test::exiftool_run("-q -o " + shell_quote(sidecar) +
                                                   " '-XMP-iptcExt:PersonInImage=Ann Lee' -XMP-iptcExt:Event=Regatta"
                                                   " -XMP-photoshop:Headline=Sails '-XMP-photoshop:Instructions=Crop tight'");
        ASSERT_EQ(made.status, 0) << made.output;
        // Read before the conversion below, so in the UTF-16 case too the merged result is held
        // against the values first written.
        const auto before = exiftool_json(sidecar);
        if (c.utf16) {
            // Converted into a second file and moved back: redirecting onto the input would empty
            // it before iconv had read it.
            const fs::path wide = shelf.at("wide.xmp");
            const auto r = zorva_test::run("iconv -f UTF-8 -t UTF-16 " + shell_quote(sidecar) + " > " + shell_quote(wide) +
                                           " && mv " + shell_quote(wide) + " " + shell_quote(sidecar));
            ASSERT_EQ(r.status, 0) << r.output;
        }
        const auto owners = zorva::engine::sidecar::StemOwners::among(shelf.s.library.catalog, std::vector{id});
        // Applied to the catalog directly, so no command end writes the sidecar first. The save
        // below is then the only write, and its result tells what was done with the old file.
        shelf.s.library.catalog.apply(zo::SetRating{id, 2});
        const auto saved = Sidecars{shelf.s}.save_with(id, owners);
        ASSERT_TRUE(saved) << saved.error().message();
        EXPECT_EQ(saved->path, sidecar);
        EXPECT_TRUE(saved->merged);
        // A packet that could be merged needs no copy; the next test has the opposite case.
        EXPECT_FALSE(saved->backup);
        const auto after = exiftool_json(sidecar);
        // Only the two groups filled by the exiftool call above are compared, since the save is
        // free to change others, the rating among them.
        for (const auto& [key, value] : before.items())
            if (key.starts_with("XMP-iptcExt:") || key.starts_with("XMP-photoshop:"))
                EXPECT_EQ(after.value(key, json()), value) << key;
        EXPECT_EQ(after.value("XMP-xmp:Rating", json()), 2);
    }
}

// Text that cannot be parsed as a packet cannot be merged, so the save keeps it under another name
// and writes a fresh packet in its place. No rating is set: the save is asked for by hand and
// writes an unchanged photo too.
TEST(SidecarWrite, AFileThatIsNoXmpIsCopiedAsideFirst) {
    Shelf shelf;
    const auto id = shelf.add("IMG_1.JPG");
    const std::string junk = "not a packet, just some notes\n";
    zorva_test::write_text(shelf.at("IMG_1.xmp"), junk);
    const auto owners = zorva::engine::sidecar::StemOwners::among(shelf.s.library.catalog, std::vector{id});
    const auto saved = Sidecars{shelf.s}.save_with(id, owners);
    ASSERT_TRUE(saved) << saved.error().message();
    EXPECT_FALSE(saved->merged);
    // Stops the test when there is no backup, because the next line dereferences the path.
    ASSERT_TRUE(saved->backup);
    EXPECT_EQ(zorva_test::read_text(*saved->backup), junk);
    EXPECT_NE(zorva_test::read_text(shelf.at("IMG_1.xmp")).find("x:xmpmeta"), std::string::npos);
}

// A packet that holds nothing (another program's empty x:xmpmeta, with or without its wrapper
// or an empty rdf:RDF) gives way to the photo's own: it has nothing to keep.
TEST(SidecarWrite, AnEmptyPacketGivesWayToThePhotos) {
    zorva_test::require_tool("exiftool");
    const char* const empty[] = {
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>",
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\" x:xmptk=\"XMP Core 4.4.0\">\n</x:xmpmeta>\n",
        "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>\n"
        "<?xpacket end=\"w\"?>",
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"/>"
        "</x:xmpmeta>",
    };
    for (const char* packet : empty) {
        SCOPED_TRACE(packet);
        Shelf shelf;
        const auto id = shelf.add("IMG_1.JPG");
        zorva_test::write_text(shelf.at("IMG_1.xmp"), packet);
        shelf.run("photo.rate", {{"ids", {id.value}}, {"rating", 4}});
        // A write that failed would have left the photo waiting here, and the command itself would
        // still have succeeded.
        EXPECT_TRUE(shelf.s.library.waiting_sidecars.empty());
        EXPECT_EQ(exiftool_json(shelf.at("IMG_1.xmp")).value("XMP-xmp:Rating", json()), 4);
        EXPECT_EQ(shelf.names(), (std::set<std::string>{"IMG_1.JPG", "IMG_1.xmp"})) << "no copy of nothing";
    }
}

// Holds a rating of 1, while the naming test rates with 5. The rating in a file therefore tells
// whether it was rewritten or left alone.
constexpr const char* OTHER_PROGRAMS_PACKET =
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
    "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmp:Rating=\"1\"/>"
    "</rdf:RDF></x:xmpmeta>\n";

// A packet holding that rating, as an element or an attribute.
bool rated(const std::string& packet, int stars) {
    // The search includes the closing tag or quote, so looking for 5 does not match a longer
    // number that starts with 5. It expects the usual "xmp" prefix.
    const auto n = std::to_string(stars);
    return packet.find("<xmp:Rating>" + n + "</xmp:Rating>") != std::string::npos ||
           packet.find("xmp:Rating=\"" + n + "\"") != std::string::npos;
}

// Each row sets up photos and sidecars, rates the last photo and checks three things: which name
// was written, which files kept their text and which names never appeared. A name that exists
// already is kept, unless the stem belongs to another photo or both forms exist.
TEST(SidecarWrite, TheSidecarTakesTheNameItReallyHas) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, zm::MediaKind>> photos;  // the last is rated
        std::vector<std::string> files;  // sidecars there before
        std::string written;
        std::vector<std::string> untouched;
        std::vector<std::string> absent;
    };
    const auto raw = zm::MediaKind::Raw;
    const auto image = zm::MediaKind::Image;
    // The photos are added in the order listed, but that order does not decide who owns the stem:
    // in "owner_writes_the_stem" the JPEG comes first and the raw still writes IMG_1.xmp. The
    // upper case row needs a file system that tells IMG_1.XMP from IMG_1.xmp.
    const Case cases[] = {
        {"alone_takes_the_stem", {{"IMG_1.CR3", raw}}, {}, "IMG_1.xmp", {}, {"IMG_1.CR3.xmp"}},
        // The raw ranks first, so the stem is the raw's and the JPEG's sidecar is its full name;
        // the raw's own IMG_1.xmp is no candidate of the JPEG's.
        {"stem_owned_by_another_photo", {{"IMG_1.CR3", raw}, {"IMG_1.JPG", image}}, {"IMG_1.xmp"}, "IMG_1.JPG.xmp",
         {"IMG_1.xmp"}, {}},
        {"stem_owned_by_a_raw_sorting_first", {{"IMG_1.CR2", raw}, {"IMG_1.CR3", raw}}, {}, "IMG_1.CR3.xmp", {},
         {"IMG_1.xmp"}},
        {"owner_writes_the_stem", {{"IMG_1.JPG", image}, {"IMG_1.CR3", raw}}, {}, "IMG_1.xmp", {}, {"IMG_1.CR3.xmp"}},
        {"existing_upper_case_kept", {{"IMG_1.CR3", raw}}, {"IMG_1.XMP"}, "IMG_1.XMP", {}, {"IMG_1.xmp"}},
        {"existing_full_name_rewritten", {{"IMG_1.CR3", raw}}, {"IMG_1.CR3.xmp"}, "IMG_1.CR3.xmp", {}, {"IMG_1.xmp"}},
        {"both_exist_chosen_form_wins", {{"IMG_1.CR3", raw}}, {"IMG_1.xmp", "IMG_1.CR3.xmp"}, "IMG_1.xmp",
         {"IMG_1.CR3.xmp"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Shelf shelf;
        zm::PhotoId last{};
        // Ends as the id of the last photo of the row, the one rated below.
        for (const auto& [name, kind] : c.photos) last = shelf.add(name, kind);
        for (const auto& f : c.files) zorva_test::write_text(shelf.at(f), OTHER_PROGRAMS_PACKET);
        std::map<std::string, std::string> before;
        // Read after the sidecars are laid down and before the command runs, so that any rewrite
        // shows as a difference.
        for (const auto& f : c.untouched) before[f] = zorva_test::read_text(shelf.at(f));
        shelf.run("photo.rate", {{"ids", {last.value}}, {"rating", 5}});
        ASSERT_TRUE(fs::exists(shelf.at(c.written)));
        EXPECT_TRUE(rated(zorva_test::read_text(shelf.at(c.written)), 5)) << zorva_test::read_text(shelf.at(c.written));
        for (const auto& f : c.untouched) EXPECT_EQ(zorva_test::read_text(shelf.at(f)), before[f]) << f;
        for (const auto& f : c.absent) EXPECT_FALSE(fs::exists(shelf.at(f))) << f;
    }
}

// Counts the sidecars written: every write ends in one rename over its target.
struct Writes {
    int count = 0;
    // The session keeps a function that points at this object, so the object must not be copied or
    // moved, and must live as long as the session may still write.
    explicit Writes(Session& s) {
        // A copy of the call in place until now; the next line replaces the original, and the
        // wrapper still has to do the rename.
        auto real = s.file_calls.rename_over;
        s.file_calls.rename_over = [this, real](const fs::path& from, const fs::path& to) {
            // Counted before the rename runs, so an attempt that fails counts as well.
            ++count;
            return real(from, to);
        };
    }
};

// The count is carried through the whole test: 0 during the drag, 1 after it, still 1 after the
// changes that write nothing and the quiet command, 2 after the ordinary rating, and still 2 with
// automatic writing off.
TEST(SidecarWrite, OnlyChangesASidecarHoldsWriteAndEachCommandOnce) {
    Shelf shelf;
    const auto id = shelf.add("IMG_1.JPG");
    const json ids = {id.value};
    Writes writes(shelf.s);

    // A drag writes once, when it ends.
    shelf.run("develop.beginInteraction", {{"label", "Exposure drag"}});
    // Five steps from 0.1 to 0.5 inside one interaction. Were each step a command of its own for
    // the sidecars, the count would be 5 here.
    for (int i = 1; i <= 5; ++i) shelf.run("develop.set", {{"control", "light.exposure"}, {"value", i * 0.1}});
    EXPECT_EQ(writes.count, 0);
    shelf.run("develop.endInteraction", json::object());
    EXPECT_EQ(writes.count, 1);

    // A change no sidecar holds writes nothing.
    shelf.run("photo.setCaptureTime", {{"ids", ids}, {"shift", 3600}});
    shelf.run("album.create", {{"name", "Boats"}});
    EXPECT_EQ(writes.count, 1);

    // A command that keeps its changes out of sidecars, then the next ordinary one writes.
    ASSERT_TRUE(shelf.s.run_command("test.quietRate", std::nullopt, [id](Session& s) -> zorva::engine::cmd::Outcome {
        // Holds for this one command: the session clears it when the command ends, which is
        // checked below. If it stayed set, the next rating would not reach its sidecar either.
        s.skip_sidecar = true;
        if (auto done = s.commit("Rate", zo::SetRating{id, 1}); !done) return std::unexpected(done.error());
        return json(nullptr);
    }));
    EXPECT_EQ(writes.count, 1);
    EXPECT_FALSE(shelf.s.skip_sidecar);
    shelf.run("photo.rate", {{"ids", ids}, {"rating", 3}});
    EXPECT_EQ(writes.count, 2);

    // Automatic writing off: nothing.
    shelf.s.library.prefs.auto_xmp = false;
    shelf.run("photo.rate", {{"ids", ids}, {"rating", 2}});
    EXPECT_EQ(writes.count, 2);
}

// A command that saves the library itself (as an import that moves files does, before the
// originals go) takes its operations out of the queue: its end still writes their sidecars.
TEST(SidecarWrite, ACommandThatSavesTheLibraryItselfStillWritesItsSidecars) {
    zorva_test::require_tool("exiftool");
    Shelf shelf;
    ASSERT_TRUE(zorva::engine::LibraryFiles{shelf.s}.open_library(shelf.tmp / "Library", false));
    // The constructor set this before the library was opened; it is set again for the library now
    // in use.
    shelf.s.library.prefs.auto_xmp = true;
    const auto a = shelf.add("A.JPG");
    const auto b = shelf.add("B.JPG");
    // Commits a rating, saves the library, then commits another, so one change is already saved
    // when the command ends and the other is not. Both sidecars must be written: 2 stars for the
    // first photo and 3 for the second. The handler captures nothing, so the ids come in as
    // parameters.
    const auto rate_and_save = [](Session& s, const json& params) -> zorva::engine::cmd::Outcome {
        const zm::PhotoId first{params.at("first").get<std::uint64_t>()}, second{params.at("second").get<std::uint64_t>()};
        if (auto done = s.commit("Rate", zo::SetRating{first, 2}); !done) return std::unexpected(done.error());
        if (auto saved = zorva::engine::LibraryFiles{s}.persist(); !saved) return std::unexpected(saved.error());
        if (auto done = s.commit("Rate", zo::SetRating{second, 3}); !done) return std::unexpected(done.error());
        return json(nullptr);
    };
    const zorva::engine::cmd::CommandSpec table[] = {
        {std::nullopt, "test.rateAndSave", "Rate and save", {}, "{}", zorva::engine::cmd::always, rate_and_save, false,
         false, "first second"},
    };
    const auto ran = shelf.s.execute_from(table, "test.rateAndSave", {{"first", a.value}, {"second", b.value}});
    ASSERT_TRUE(ran) << ran.error().message();
    EXPECT_EQ(exiftool_json(shelf.at("A.xmp")).value("XMP-xmp:Rating", json()), 2) << "saved before the command ended";
    EXPECT_EQ(exiftool_json(shelf.at("B.xmp")).value("XMP-xmp:Rating", json()), 3);
}

// Follows the set of waiting photos through its states: two failures fill it, a retry leaves it
// alone while the volume is away or the write still fails, and it shrinks when a photo is written,
// deleted or no longer wanted in a sidecar.
TEST(SidecarWrite, WritesThatFailWaitAndAreRetriedOnceTheFileIsThere) {
    Shelf shelf;
    const auto a = shelf.add("A.JPG");
    const auto b = shelf.add("B.JPG");
    bool fail = true;
    auto real = shelf.s.file_calls.rename_over;
    // Holds the flag by reference, so the test switches the failure on and off without replacing
    // the call again. It fails as the system call does, with errno set and -1 returned.
    shelf.s.file_calls.rename_over = [&fail, real](const fs::path& from, const fs::path& to) {
        if (!fail) return real(from, to);
        errno = EROFS;
        return -1;
    };
    {
        // Lives only in this block, so the warnings counted are those of this one command: one for
        // each of its two photos.
        zorva::base::log::Capture log;
        shelf.run("photo.rate", {{"ids", {a.value, b.value}}, {"rating", 4}});
        int warnings = 0;
        for (const auto& line : log.lines()) warnings += line.find("auto-write XMP: ") != std::string::npos;
        EXPECT_EQ(warnings, 2);
    }
    EXPECT_EQ(shelf.s.library.waiting_sidecars, (std::set<zm::PhotoId>{a, b}));

    // Replaces the availability check with one that gives the same answer for every path. The
    // answer is captured by value, as the parameter is gone once this function returns.
    auto answers = [&](bool there) {
        shelf.s.media.availability() = Availability([there](std::string_view) { return there; });
    };
    answers(false);
    // The rename would work again, so the only thing holding the photos back now is the volume
    // that answers absent. The retry returns the number of sidecars written, here 0.
    fail = false;
    EXPECT_EQ(Sidecars{shelf.s}.retry_unsaved(), 0u);
    EXPECT_EQ(shelf.s.library.waiting_sidecars.size(), 2u);
    EXPECT_FALSE(fs::exists(shelf.at("A.xmp")));

    // Still failing while the volume answers present: still waiting.
    answers(true);
    fail = true;
    EXPECT_EQ(Sidecars{shelf.s}.retry_unsaved(), 0u);
    EXPECT_EQ(shelf.s.library.waiting_sidecars.size(), 2u);

    // A photo gone meanwhile leaves the set; the other is written.
    fail = false;
    // With one of the two photos deleted, the retry writes one sidecar and returns 1, and nothing
    // is left waiting.
    ASSERT_TRUE(shelf.s.commit("Delete", shelf.s.library.catalog.delete_photos_permanently_ops(std::vector{b}).batch));
    EXPECT_EQ(Sidecars{shelf.s}.retry_unsaved(), 1u);
    EXPECT_TRUE(shelf.s.library.waiting_sidecars.empty());
    EXPECT_TRUE(fs::exists(shelf.at("A.xmp")));

    // Automatic writing turned off while a photo waits: the set empties.
    fail = true;
    shelf.run("photo.rate", {{"ids", {a.value}}, {"rating", 1}});
    EXPECT_EQ(shelf.s.library.waiting_sidecars.size(), 1u);
    shelf.s.library.prefs.auto_xmp = false;
    EXPECT_EQ(Sidecars{shelf.s}.retry_unsaved(), 0u);
    EXPECT_TRUE(shelf.s.library.waiting_sidecars.empty());
}

// On the desktop a command hands its sidecars to a thread of their own and returns: its
// frame never waits for the disk, nor does the next rating while they are written. A command
// that works on the files waits for them, so that what it does follows what was written.
TEST(SidecarWrite, OnTheDesktopTheWritesRunOnTheirOwnThreadAfterTheCommand) {
    zorva_test::require_tool("exiftool");
    Shelf shelf;
    shelf.s.desktop = true;
    const auto a = shelf.add("A.JPG");
    const auto b = shelf.add("B.JPG");
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    std::mutex mutex;
    std::vector<std::string> threads;
    auto real = shelf.s.file_calls.rename_over;
    shelf.s.file_calls.rename_over = [&, real](const fs::path& from, const fs::path& to) {
        {
            // The renames run on the sidecar thread and on the command's thread, and both add to
            // the list.
            std::lock_guard lock(mutex);
            threads.emplace_back(zorva::base::current_thread_name());
        }
        // Written on the command's own thread, this would hold the command for good.
        if (released.wait_for(std::chrono::seconds(20)) != std::future_status::ready) ADD_FAILURE() << "never let go";
        return real(from, to);
    };
    shelf.run("photo.rate", {{"ids", {a.value, b.value}}, {"rating", 4}});
    shelf.run("photo.rate", {{"ids", {b.value}}, {"rating", 5}});
    EXPECT_FALSE(fs::exists(shelf.at("A.xmp"))) << "the commands returned before the writes";
    EXPECT_FALSE(fs::exists(shelf.at("B.xmp")));
    release.set_value();
    // Waits for the queued writes and then saves the first photo once more itself. Without that
    // wait the checks below could read the files too early.
    shelf.run("photo.saveMetadataToFile", {{"ids", {a.value}}});
    EXPECT_EQ(exiftool_json(shelf.at("A.xmp")).value("XMP-xmp:Rating", json()), 4);
    EXPECT_EQ(exiftool_json(shelf.at("B.xmp")).value("XMP-xmp:Rating", json()), 5) << "in the order of the commands";
    EXPECT_TRUE(shelf.s.library.waiting_sidecars.empty());
    std::lock_guard lock(mutex);
    // Four renames: both photos for the first command, the second photo again for the next one,
    // and the first photo for the save by hand. The first three ran on the sidecar thread.
    ASSERT_EQ(threads.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(threads.begin(), threads.begin() + 3),
              (std::vector<std::string>(3, "bn-sidecar-write")));
    EXPECT_NE(threads[3], "bn-sidecar-write") << "a save by hand writes on the command's thread";
}

// Quit waits for the sidecar thread's writes as for the other long threads: a write cut off
// by the process ending would leave the photo's changes out of its sidecar. Once quitting has
// begun, a write is done on the command's thread before the command returns.
TEST(SidecarWrite, QuitWaitsForTheWritesOfTheSidecarThread) {
    Shelf shelf;
    shelf.s.desktop = true;
    const auto a = shelf.add("A.JPG");
    const auto b = shelf.add("B.JPG");
    std::promise<void> entered, release;
    std::shared_future<void> released = release.get_future().share();
    std::mutex mutex;
    std::vector<std::string> threads;
    // Only the first rename is held. The later one runs on the command's thread, where holding it
    // would block the test, and a second set_value on the same promise would throw.
    bool first = true;
    auto real = shelf.s.file_calls.rename_over;
    shelf.s.file_calls.rename_over = [&, real](const fs::path& from, const fs::path& to) {
        bool hold = false;
        {
            std::lock_guard lock(mutex);
            threads.emplace_back(zorva::base::current_thread_name());
            hold = std::exchange(first, false);
        }
        if (hold) {
            entered.set_value();
            if (released.wait_for(std::chrono::seconds(20)) != std::future_status::ready) ADD_FAILURE() << "never let go";
        }
        return real(from, to);
    };
    const auto& gate = shelf.s.long_threads;
    EXPECT_EQ(gate.held(), 0u);
    shelf.run("photo.rate", {{"ids", {a.value}}, {"rating", 4}});
    // Waits until the sidecar thread is inside its rename. Without this the gate could be asked
    // before the write had begun, and would have nothing to wait for.
    entered.get_future().wait();
    // From here on quitting has begun. The write already under way keeps its hold on the gate, so
    // the short wait below must run out and return false.
    gate.close();
    EXPECT_FALSE(gate.wait_idle(std::chrono::milliseconds(20))) << "quit did not wait for the write in progress";
    release.set_value();
    EXPECT_TRUE(gate.wait_idle(std::chrono::seconds(20)));
    EXPECT_TRUE(fs::exists(shelf.at("A.xmp")));

    shelf.run("photo.rate", {{"ids", {b.value}}, {"rating", 5}});
    // Checked right after the command, with no wait in between: the write must have been done
    // before the command returned.
    EXPECT_TRUE(fs::exists(shelf.at("B.xmp"))) << "a write after quit began outlived its command";
    EXPECT_EQ(gate.held(), 0u);
    Sidecars{shelf.s}.settle();
    EXPECT_TRUE(shelf.s.library.waiting_sidecars.empty());
    std::lock_guard lock(mutex);
    // One rename for each photo: the first on the sidecar thread, the second, after the gate
    // closed, on another.
    ASSERT_EQ(threads.size(), 2u);
    EXPECT_EQ(threads[0], "bn-sidecar-write");
    EXPECT_NE(threads[1], "bn-sidecar-write");
}

// A photo whose volume the availability check knows is gone is not asked about at all (a
// dead mount can hold a call for minutes): it waits, and the retry writes it once it is back.
TEST(SidecarWrite, APhotoOnAVolumeKnownGoneIsSkippedAndWaits) {
    Shelf shelf;
    const auto a = shelf.add("A.JPG");
    const auto b = shelf.add("B.JPG");
    const std::string gone = shelf.at("A.JPG").string();
    bool back = false;
    // Answers absent for exactly one path until the flag is turned, so both photos share a folder
    // and only one of them counts as gone.
    shelf.s.media.availability() = Availability([&](std::string_view path) { return back || path != gone; });
    std::vector<std::string> asked;
    auto real = shelf.s.file_calls.stat;
    // Notes each path handed to stat and passes the call on. The photo on the missing volume must
    // not be among them, while the other photo is handled as usual.
    shelf.s.file_calls.stat = [&, real](const fs::path& path, struct stat& into, bool follow) {
        asked.push_back(path.string());
        return real(path, into, follow);
    };
    zorva::base::log::Capture log;
    shelf.run("photo.rate", {{"ids", {a.value, b.value}}, {"rating", 3}});
    EXPECT_EQ(std::count(asked.begin(), asked.end(), gone), 0) << "the gone volume was asked";
    EXPECT_EQ(shelf.s.library.waiting_sidecars, (std::set<zm::PhotoId>{a}));
    EXPECT_FALSE(fs::exists(shelf.at("A.xmp")));
    EXPECT_TRUE(fs::exists(shelf.at("B.xmp")));
    int warnings = 0;
    for (const auto& line : log.lines()) warnings += line.find("auto-write XMP: A.JPG: ") != std::string::npos;
    EXPECT_EQ(warnings, 1);

    // The check holds this flag by reference, so the same path answers present from now on.
    back = true;
    EXPECT_EQ(Sidecars{shelf.s}.retry_unsaved(), 1u);
    EXPECT_TRUE(shelf.s.library.waiting_sidecars.empty());
    EXPECT_TRUE(fs::exists(shelf.at("A.xmp")));
}

TEST(SidecarWrite, AFailureAtAnyStepOfTheWriteLeavesTheOldSidecarAsItWas) {
    const char* steps[] = {"create_new", "write", "fsync", "close", "rename_over"};
    for (const char* step : steps) {
        SCOPED_TRACE(step);
        Shelf shelf;
        const auto id = shelf.add("IMG_1.JPG");
        // Writes a good sidecar with 2 stars while all calls still work. It is the old state each
        // failing step must leave in place.
        shelf.run("photo.rate", {{"ids", {id.value}}, {"rating", 2}});
        const auto old = zorva_test::read_text(shelf.at("IMG_1.xmp"));
        const auto names = shelf.names();

        auto& calls = shelf.s.file_calls;
        // A std::string, so that the comparisons below compare the text and not the addresses of
        // two literals.
        const std::string which = step;
        if (which == "create_new")
            calls.create_new = [](const fs::path&) { return errno = ENOSPC, -1; };
        else if (which == "write")
            calls.write = [](int, const void*, std::size_t) -> ssize_t { return errno = ENOSPC, -1; };
        else if (which == "fsync")
            calls.fsync = [](int) { return errno = EIO, -1; };
        else if (which == "close") {
            // The descriptor is really closed before the failure is reported, so none is left
            // open. errno is set after the real call, which could otherwise overwrite it.
            auto real = calls.close;
            calls.close = [real](int fd) { return real(fd), errno = EIO, -1; };
        } else
            calls.rename_over = [](const fs::path&, const fs::path&) { return errno = EIO, -1; };

        shelf.run("photo.rate", {{"ids", {id.value}}, {"rating", 5}});
        // The sidecar keeps its 2 stars although the catalog now has 5. The photo stays in the
        // waiting set, so the difference can be made up by a later retry.
        EXPECT_EQ(zorva_test::read_text(shelf.at("IMG_1.xmp")), old);
        EXPECT_EQ(shelf.names(), names) << "no temporary file is left";
        EXPECT_TRUE(shelf.s.library.waiting_sidecars.contains(id));
        EXPECT_EQ(shelf.s.library.catalog.find_photo(id)->rating, 5) << "the command itself succeeded";
    }
}

TEST(SidecarWrite, WhatCannotHaveASidecarIsRefusedWithItsReason) {
    Shelf shelf;
    const auto file = shelf.add("IMG_1.JPG");
    auto copy = zm::Photo::create(zm::PhotoId{10}, zm::Source::file(shelf.at("IMG_1.JPG").string()), "IMG_1.JPG", "JPG",
                                  600, 400, "2026-09-28T09:30:00");
    // This is what makes the photo a virtual copy. Its source is the same existing file as the
    // original's, so the refusal cannot come from a missing file.
    copy.copy_of = file;
    shelf.s.library.catalog.apply(zo::AddPhoto{std::move(copy)});
    shelf.s.library.catalog.apply(zo::AddPhoto{
        zm::Photo::create(zm::PhotoId{11}, zm::Source::demo(2), "Demo.JPG", "JPG", 600, 400, "2026-09-28T09:30:00")});
    // The file is never created, so the catalog knows a photo whose original cannot be found. The
    // photo after it has a relative path, which the message repeats as it stands.
    shelf.s.library.catalog.apply(zo::AddPhoto{zm::Photo::create(zm::PhotoId{12}, zm::Source::file((shelf.tmp / "gone.JPG").string()),
                                                                 "gone.JPG", "JPG", 600, 400, "2026-09-28T09:30:00")});
    shelf.s.library.catalog.apply(zo::AddPhoto{zm::Photo::create(zm::PhotoId{13}, zm::Source::file("rel/IMG_2.JPG"),
                                                                 "IMG_2.JPG", "JPG", 600, 400, "2026-09-28T09:30:00")});
    const struct {
        std::uint64_t id;
        std::string want;
    } cases[] = {
        {99, zorva::catalog::CatalogError::no_such_photo(zm::PhotoId{99}).message()},
        {10, "IMG_1.JPG is a virtual copy: its settings live only in the library"},
        {11, "Demo.JPG is not a file on disk"},
        {12, "gone.JPG: the original " + (shelf.tmp / "gone.JPG").string() + " is missing; no XMP sidecar is written"},
        {13, "IMG_2.JPG: the original rel/IMG_2.JPG is missing; no XMP sidecar is written"},
    };
    const std::vector<zm::PhotoId> all = {zm::PhotoId{10}, zm::PhotoId{11}, zm::PhotoId{12}, zm::PhotoId{13}};
    const auto owners = zorva::engine::sidecar::StemOwners::among(shelf.s.library.catalog, all);
    for (const auto& c : cases) {
        // Id 99 is in no catalog and not in the list the stem owners were worked out for. It is
        // answered with the catalog's own error and not with a sidecar message.
        const auto saved = Sidecars{shelf.s}.save_with(zm::PhotoId{c.id}, owners);
        ASSERT_FALSE(saved) << c.id;
        EXPECT_EQ(saved.error().message(), c.want);
    }
    // The automatic paths skip copies and demo photos without a word; a missing file waits.
    Sidecars{shelf.s}.auto_write(all);
    EXPECT_EQ(shelf.s.library.waiting_sidecars, (std::set<zm::PhotoId>{zm::PhotoId{12}, zm::PhotoId{13}}));
}

}  // namespace
}  // namespace sidecar_write
