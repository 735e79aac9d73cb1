// A photo's XMP read back into the library as one batch of catalog operations: from packets
// other programs wrote (exiftool), from the packet inside a DNG, from the right one of two
// sidecars when a sibling owns the stem, with label names in the library's own words.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "exiftool_session.h"
#include "shared_tools.h"
#include "sidecar_samples.h"
#include "zorva/catalog/model/photo.h"
#include "zorva/catalog/ops/op.h"
#include "zorva/engine/session.h"
#include "zorva/engine/files/sidecar.h"
#include "zorva/engine/files/sidecar_read.h"
#include "zorva/engine/files/sidecars.h"

using zorva::engine::UndoSteps;

namespace sidecar_ops {
namespace {

namespace fs = std::filesystem;
namespace sc = zorva::engine::sidecar;
namespace zm = zorva::catalog::model;
namespace zo = zorva::catalog::ops;
using zorva::engine::Session;
using zorva::engine::Sidecars;
using zorva::engine::SidecarNaming;
using zorva_test::shell_quote;

// The path needs an extension: without one, substr(1) on the empty string throws. IMG_5.jpg gets
// the format JPG. The time handed to create is not the capture time; captured stays empty until a
// test sets it, and the first test relies on that.
zm::Photo photo_at(std::uint64_t id, const fs::path& path, zm::MediaKind kind) {
    std::string ext = path.extension().string().substr(1);
    for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    zm::Photo p = zm::Photo::create(zm::PhotoId{id}, zm::Source::file(path.string()), path.filename().string(), ext,
                                    600, 400, "2025-03-03T03:03:03");
    p.kind = kind;
    return p;
}

// A failed ASSERT_TRUE returns from this helper only; the test carries on without the photo.
void add(Session& s, zm::Photo p) { ASSERT_TRUE(s.apply_system(zo::AddPhoto{std::move(p)})); }

// The reference points into op, so op has to outlive it. When op is no batch the check fails and
// the static empty list stands in, which still gives callers a valid reference.
const std::vector<zo::Op>& ops_of(const zo::Op& op) {
    static const std::vector<zo::Op> none;
    const auto* batch = std::get_if<zo::Batch>(&op.value);
    EXPECT_TRUE(batch) << op.tag();
    return batch ? batch->ops : none;
}

std::vector<std::string> tags_of(const zo::Op& op) {
    std::vector<std::string> out;
    for (const auto& o : ops_of(op)) out.emplace_back(o.tag());
    return out;
}

// A wrong index throws from at() and a wrong type throws from std::get, so a batch of another
// shape fails the test instead of handing out the wrong operation. The reference lives as long as
// op.
template <class A>
const A& nth(const zo::Op& op, std::size_t i) {
    return std::get<A>(ops_of(op).at(i).value);
}

// read_op answers in two layers: an error if the read failed, an empty optional if it went well
// but found no packet. Both count as failures here, and the caller then gets a default SidecarRead
// to go on with.
sc::SidecarRead read_ok(Session& s, std::uint64_t id) {
    auto got = Sidecars{s}.read_op(zm::PhotoId{id});
    // There is an error to ask for only when the read failed; the streamed part runs only when the
    // check fails, which is just that case.
    EXPECT_TRUE(got) << got.error().message();
    EXPECT_TRUE(got && *got) << "no packet read";
    if (!got || !*got) return {};
    return std::move(**got);
}

// One exiftool for all of the suite's writes: a start of it cost more than the write.
void exiftool(const std::string& args) {
    // All arguments travel in one string, so callers put paths through shell_quote before they add
    // them.
    const auto r = zorva_test::shared_exiftool().run("-q " + args);
    ASSERT_EQ(r.status, 0) << r.output << r.errors;
}

TEST(SidecarOps, WhatExiftoolWroteBecomesOneBatch) {
    zorva_test::require_tool("exiftool");
    zorva_test::TempDir tmp;
    for (const char* name : {"IMG_1.CR3", "IMG_2.CR3"}) zorva_test::write_text(tmp / name, "raw");
    exiftool("-XMP-xmp:Rating=4 -XMP-xmp:Label=Green -XMP-dc:Subject=a -XMP-lr:HierarchicalSubject='P|Q' "
             "-XMP-dc:Title=T -XMP-photoshop:DateCreated='2024:05:01 10:00:00' " +
             shell_quote(tmp / "IMG_1.xmp"));
    // Both photos get the same packet, so a difference between the two batches can come only from
    // the photos themselves.
    fs::copy_file(tmp / "IMG_1.xmp", tmp / "IMG_2.xmp");

    Session s;
    add(s, photo_at(1, tmp / "IMG_1.CR3", zm::MediaKind::Raw));
    zm::Photo timed = photo_at(2, tmp / "IMG_2.CR3", zm::MediaKind::Raw);
    // Having a capture time is what makes this photo's batch one operation shorter. Rating 1
    // differs from the packet's 4, so the 4 found later was read and not left over.
    timed.captured = "2023-01-01T00:00:00";
    timed.rating = 1;
    add(s, timed);
    const auto before = s.library.catalog;

    const sc::SidecarRead untimed = read_ok(s, 1);
    EXPECT_EQ(untimed.from, tmp / "IMG_1.xmp");
    // The order is part of the check. setCaptured comes last because the photo had no time, and
    // with no develop settings in the packet no nested batch follows.
    EXPECT_EQ(tags_of(untimed.op),
              (std::vector<std::string>{"setRating", "setFlag", "setLabel", "setMeta", "setCaptured"}));
    EXPECT_EQ(nth<zo::SetRating>(untimed.op, 0).rating, 4);
    // The packet names no flag, yet setFlag is in the batch and holds None.
    EXPECT_EQ(nth<zo::SetFlag>(untimed.op, 1).flag, zm::Flag::None);
    EXPECT_EQ(nth<zo::SetLabel>(untimed.op, 2).label, zm::ColorLabel::Green);
    const zm::Meta& meta = *nth<zo::SetMeta>(untimed.op, 3).meta;
    EXPECT_EQ(meta.title, "T");
    EXPECT_NE(std::find(meta.keywords.begin(), meta.keywords.end(), "a"), meta.keywords.end());
    EXPECT_NE(std::find(meta.keywords.begin(), meta.keywords.end(), "P|Q"), meta.keywords.end());
    EXPECT_EQ(nth<zo::SetCaptured>(untimed.op, 4).captured, "2024-05-01T10:00:00");
    for (const auto& op : ops_of(untimed.op)) {
        std::vector<zm::PhotoId> ids;
        // Each operation reports its photos through the callback; the single id 1 shows that the
        // batch touches no other photo.
        op.photo_ids([&](zm::PhotoId id) { ids.push_back(id); });
        EXPECT_EQ(ids, std::vector<zm::PhotoId>{zm::PhotoId{1}}) << op.tag();
    }

    // A photo that has a time keeps it: exactly the four operations, always present.
    const sc::SidecarRead kept = read_ok(s, 2);
    EXPECT_EQ(tags_of(kept.op), (std::vector<std::string>{"setRating", "setFlag", "setLabel", "setMeta"}));
    EXPECT_EQ(nth<zo::SetRating>(kept.op, 0).rating, 4);
    EXPECT_TRUE(kept.warnings.empty());

    // Reading changes nothing; committing applies it as one step.
    EXPECT_EQ(s.library.catalog.find_photo(zm::PhotoId{1})->rating, before.find_photo(zm::PhotoId{1})->rating);
    ASSERT_TRUE(s.commit("Read Metadata from File", untimed.op));
    EXPECT_EQ(s.library.catalog.find_photo(zm::PhotoId{1})->rating, 4);
    EXPECT_EQ(s.library.catalog.find_photo(zm::PhotoId{1})->captured, "2024-05-01T10:00:00");
    ASSERT_TRUE(UndoSteps{s}.undo());
    EXPECT_EQ(s.library.catalog.find_photo(zm::PhotoId{1})->captured, std::nullopt);
}

// Each sample JPEG is copied, exiftool makes an .xmp beside the copy, and the read has to take its
// packet from there. The samples differ in what they hold, so only the source and the number of
// operations are checked.
TEST(SidecarOps, SidecarsExiftoolMakesFromSampleJpegsParse) {
    zorva_test::require_tool("exiftool");
    zorva_test::TempDir tmp;
    const fs::path samples = fs::path(ZORVA_SOURCE_DIR) / "tests/data/exif-samples/jpg";
    Session s;
    std::uint64_t id = 0;
    for (const auto& entry : fs::directory_iterator(samples)) {
        if (entry.path().extension() != ".jpg") continue;
        const fs::path jpg = tmp / entry.path().filename();
        fs::copy_file(entry.path(), jpg);
        fs::path xmp = jpg;
        xmp.replace_extension(".xmp");
        exiftool("-o " + shell_quote(xmp) + " " + shell_quote(jpg));
        add(s, photo_at(++id, jpg, zm::MediaKind::Image));
        SCOPED_TRACE(jpg.filename().string());
        const auto read = read_ok(s, id);
        EXPECT_EQ(read.from, xmp);
        // Four is the floor: rating, flag, label and meta are there whatever the packet says. A
        // capture time or develop settings add to that, depending on the sample.
        EXPECT_GE(ops_of(read.op).size(), 4u);
    }
    // id is also the number of samples read. Without this check an empty folder would pass
    // untested.
    EXPECT_GE(id, 10u);
}

TEST(SidecarOps, ADngWithoutSidecarReadsItsOwnPacket) {
    zorva_test::require_tool("exiftool");
    zorva_test::TempDir tmp;
    const fs::path dng = sidecar_samples::tagged_dng(tmp, 2);
    Session s;
    add(s, photo_at(1, dng, zm::MediaKind::Raw));
    const auto read = read_ok(s, 1);
    EXPECT_EQ(read.from, dng);
    EXPECT_EQ(nth<zo::SetRating>(read.op, 0).rating, 2);
    // A sidecar beside it wins.
    exiftool("-XMP-xmp:Rating=5 " + shell_quote(tmp / "IMG_1.xmp"));
    const auto beside = read_ok(s, 1);
    EXPECT_EQ(beside.from, tmp / "IMG_1.xmp");
    EXPECT_EQ(nth<zo::SetRating>(beside.op, 0).rating, 5);
}

TEST(SidecarOps, WhenASiblingOwnsTheStemOnlyTheFullNameIsRead) {
    zorva_test::require_tool("exiftool");
    zorva_test::TempDir tmp;
    // Both files have the stem IMG_1, so IMG_1.xmp could belong to either. It gets rating 1 and
    // the JPEG's own sidecar later gets 5, so the number tells which of them was read.
    for (const char* name : {"IMG_1.CR3", "IMG_1.JPG"}) zorva_test::write_text(tmp / name, "x");
    exiftool("-XMP-xmp:Rating=1 " + shell_quote(tmp / "IMG_1.xmp"));

    struct Row {
        const char* name;
        bool raw_in_catalog;
    };
    for (const Row row : {Row{"sibling_file_only", false}, Row{"sibling_in_catalog", true}}) {
        SCOPED_TRACE(row.name);
        // The first row leaves this sidecar behind, and the second row expects no packet at first.
        // Removing a file that isn't there is no error, so the first row gets past this too.
        fs::remove(tmp / "IMG_1.JPG.xmp");
        Session s;
        add(s, photo_at(1, tmp / "IMG_1.JPG", zm::MediaKind::Image));
        if (row.raw_in_catalog) add(s, photo_at(2, tmp / "IMG_1.CR3", zm::MediaKind::Raw));
        EXPECT_EQ(Sidecars{s}.naming(zm::PhotoId{1}), SidecarNaming::Full);
        // The raw's stem sidecar is never taken for the JPEG.
        const auto none = Sidecars{s}.read_op(zm::PhotoId{1});
        ASSERT_TRUE(none);
        EXPECT_FALSE(*none);
        exiftool("-XMP-xmp:Rating=5 " + shell_quote(tmp / "IMG_1.JPG.xmp"));
        const auto own = read_ok(s, 1);
        EXPECT_EQ(own.from, tmp / "IMG_1.JPG.xmp");
        EXPECT_EQ(nth<zo::SetRating>(own.op, 0).rating, 5);
        if (row.raw_in_catalog) {
            EXPECT_EQ(Sidecars{s}.naming(zm::PhotoId{2}), SidecarNaming::Stem);
            EXPECT_EQ(read_ok(s, 2).from, tmp / "IMG_1.xmp");
        }
    }
    // The library's own choice, and an id it does not hold.
    Session s;
    add(s, photo_at(1, tmp / "IMG_1.CR3", zm::MediaKind::Raw));
    // The preference overrides the stem name, which a raw with the same file name got above. Id 9
    // has no photo to judge by, so its answer is the preference itself, as the switch to Stem
    // shows.
    s.library.prefs.sidecar_naming = SidecarNaming::Full;
    EXPECT_EQ(Sidecars{s}.naming(zm::PhotoId{1}), SidecarNaming::Full);
    EXPECT_EQ(Sidecars{s}.naming(zm::PhotoId{9}), SidecarNaming::Full);
    s.library.prefs.sidecar_naming = SidecarNaming::Stem;
    EXPECT_EQ(Sidecars{s}.naming(zm::PhotoId{9}), SidecarNaming::Stem);
}

TEST(SidecarOps, LabelNamesResolveThroughTheLibrarysNames) {
    Session s;
    add(s, photo_at(1, "/nowhere/IMG_1.CR3", zm::MediaKind::Raw));
    zm::Photo labelled = photo_at(2, "/nowhere/IMG_2.CR3", zm::MediaKind::Raw);
    // Blue is in no row's input, so a Blue result means the photo's own label was kept.
    labelled.label = zm::ColorLabel::Blue;
    add(s, labelled);
    ASSERT_TRUE(s.apply_system(zo::SetLabelName{zm::ColorLabel::Red, "Selects"}));
    // Purple takes a name that is also the built-in name of another colour, the clash that the
    // second row needs.
    ASSERT_TRUE(s.apply_system(zo::SetLabelName{zm::ColorLabel::Purple, "Green"}));

    struct Row {
        const char* name;
        std::optional<std::string> label_name;
        // Two layers: an empty outer optional means the packet said nothing of a label, an empty
        // inner one that the label read is none.
        std::optional<std::optional<zm::ColorLabel>> read_label;
        std::optional<zm::ColorLabel> expected;
    };
    // A label name outranks the colour read with it. The library's names are tried before the
    // built-in ones, without regard to case: Selects gives Red, green gives Purple, and Yellow is
    // still Yellow. A name that matches neither, such as Holiday, clears the label even though
    // Green was read. Without a name the colour read counts, and without that the photo keeps
    // Blue.
    const std::vector<Row> rows{
        {"own_name", "Selects", zm::ColorLabel::Green, zm::ColorLabel::Red},
        {"own_name_over_built_in", "green", std::nullopt, zm::ColorLabel::Purple},
        {"built_in_still_known", "Yellow", std::nullopt, zm::ColorLabel::Yellow},
        {"unknown_name_clears", "Holiday", zm::ColorLabel::Green, std::nullopt},
        {"empty_name_clears", "", zm::ColorLabel::Green, std::nullopt},
        {"no_name_keeps_what_was_read", std::nullopt, zm::ColorLabel::Green, zm::ColorLabel::Green},
        {"nothing_said_keeps_the_photos", std::nullopt, std::nullopt, zm::ColorLabel::Blue},
    };
    for (const Row& row : rows) {
        sc::SidecarData data;
        data.label_name = row.label_name;
        data.label = row.read_label;
        const auto op = Sidecars{s}.op_of(zm::PhotoId{2}, data);
        ASSERT_TRUE(op) << row.name;
        EXPECT_EQ(nth<zo::SetLabel>(*op, 2).label, row.expected) << row.name;
    }
}

TEST(SidecarOps, DevelopSettingsAndWarningsAndFailures) {
    zorva_test::TempDir tmp;
    Session s;
    zm::Photo edited = photo_at(1, tmp / "IMG_1.CR3", zm::MediaKind::Raw);
    auto settings = *edited.develop;
    settings.light.exposure = 0.35;
    edited.develop = zm::SharedSettings(settings);
    zorva_test::write_text(tmp / "IMG_1.CR3", "raw");
    zorva_test::write_text(tmp / "IMG_1.xmp", sc::sidecar_packet_with(edited, s.library.catalog, false));
    // The catalog gets a new photo, not the edited one, so an exposure of 0.35 in the batch can
    // only come from the sidecar.
    add(s, photo_at(1, tmp / "IMG_1.CR3", zm::MediaKind::Raw));

    const auto read = read_ok(s, 1);
    const auto tags = tags_of(read.op);
    // Develop changes come as a batch of their own in the last place: first the new settings, then
    // the history step that goes with them.
    ASSERT_EQ(tags.back(), "batch");
    const auto& develop = ops_of(ops_of(read.op).back());
    ASSERT_EQ(develop.size(), 2u);
    const auto& set = std::get<zo::SetDevelop>(develop[0].value);
    EXPECT_EQ(set.settings->light.exposure, 0.35);
    EXPECT_EQ(std::get<zo::PushHistory>(develop[1].value).step.label, "Read Metadata from File");

    // Camera Raw settings this library can't map come back as warnings on the photo's path.
    zorva_test::write_text(tmp / "IMG_2.CR3", "raw");
    zorva_test::write_text(tmp / "IMG_2.xmp",
                           R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">)"
                           R"(<rdf:Description rdf:about="" xmlns:crs="http://ns.adobe.com/camera-raw-settings/1.0/" )"
                           R"(crs:Exposure2012="+0.50" crs:Vibrance="10" crs:GrainSeed="3"/></rdf:RDF></x:xmpmeta>)");
    add(s, photo_at(2, tmp / "IMG_2.CR3", zm::MediaKind::Raw));
    const auto warned = read_ok(s, 2);
    // ASSERT, since with an empty list the loop after it would pass without checking a thing.
    ASSERT_FALSE(warned.warnings.empty());
    for (const auto& w : warned.warnings) EXPECT_EQ(w.path, (tmp / "IMG_2.CR3").string());

    // A packet that is no XMP names where it came from.
    zorva_test::write_text(tmp / "IMG_3.CR3", "raw");
    zorva_test::write_text(tmp / "IMG_3.xmp", "<x:xmpmeta><rdf:RDF><unclosed");
    add(s, photo_at(3, tmp / "IMG_3.CR3", zm::MediaKind::Raw));
    const auto broken = Sidecars{s}.read_op(zm::PhotoId{3});
    ASSERT_FALSE(broken);
    // An error starts with the sidecar's path, where a warning carries the photo's.
    EXPECT_TRUE(broken.error().message().starts_with((tmp / "IMG_3.xmp").string() + ": ")) << broken.error().message();

    // No such photo; a demo photo or a photo without a packet reads nothing.
    EXPECT_EQ(Sidecars{s}.read_op(zm::PhotoId{77}).error().message(), "no such photo PhotoId(77)");
    EXPECT_EQ(Sidecars{s}.op_of(zm::PhotoId{77}, {}).error().message(), "no such photo PhotoId(77)");
    add(s, zm::Photo::create(zm::PhotoId{4}, zm::Source::demo(1), "Demo 1.jpg", "JPG", 10, 10, "2026-01-01T00:00:00"));
    const auto demo = Sidecars{s}.read_op(zm::PhotoId{4});
    ASSERT_TRUE(demo);
    EXPECT_FALSE(*demo);
    // IMG_5.jpg is not written to the folder and has no sidecar either, and still the read is no
    // error.
    add(s, photo_at(5, tmp / "IMG_5.jpg", zm::MediaKind::Image));
    const auto bare = Sidecars{s}.read_op(zm::PhotoId{5});
    ASSERT_TRUE(bare);
    EXPECT_FALSE(*bare);
}

}  // namespace
}  // namespace sidecar_ops
