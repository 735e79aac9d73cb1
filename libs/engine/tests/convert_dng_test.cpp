// Raws converted to DNG beside them: what LibRaw and exiftool read in the result, the names
// taken, the refusals, the relinking of the photo and its copies as one step, and a writer
// whose file does not hold the raw's samples.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "colour_chart.h"
#include "engine_samples.h"
#include "library_commands.h"
#include "shared_tools.h"
#include "zorva/catalog/catalog.h"
#include "zorva/engine/cmd/develop/convert.h"
#include "zorva/engine/session.h"
#include "zorva/json/value_dump.h"
#include "zorva/raw/dngwrite.h"
#include "zorva/raw/probe.h"

using zorva::engine::UndoSteps;

namespace convert_dng {
namespace {

namespace fs = std::filesystem;
namespace zm = zorva::catalog::model;
namespace zo = zorva::catalog::ops;
namespace conv = zorva::engine::cmd::convert;
using Json = nlohmann::json;
using zorva::engine::Session;
using zorva_test::TempDir;

// A synthetic chart raw, stored as an uncompressed DNG (the decoder goes by content, so any
// name serves).
std::vector<std::uint8_t> chart_raw_bytes() {
    const auto chart = zorva_test::chart::raw_chart(300, 200, 4.0);
    zorva::raw::dngwrite::DngWriteOptions options;
    options.kind = static_cast<std::uint32_t>(zorva::raw::dngwrite::StorageKind::Uncompressed);
    options.xmp = std::string();
    auto bytes = zorva::raw::dngwrite::write_dng(chart, options);
    // EXPECT rather than ASSERT, which gtest allows only in functions that return void. After a
    // failure the caller gets no bytes and the test goes on, already marked as failed.
    EXPECT_TRUE(bytes) << bytes.error().message();
    return bytes ? *bytes : std::vector<std::uint8_t>{};
}

// A raw photo recorded as format `format`, rated 4 with two keywords.
zm::Photo raw_photo(std::uint64_t id, const fs::path& file, std::string format = "CR2") {
    auto p = zm::Photo::create(zm::PhotoId{id}, zm::Source::file(file.string()), file.filename().string(), format, 300,
                               200, "2026-09-28T09:30:00");
    p.kind = zm::MediaKind::Raw;
    // The rating and the keywords are what the exiftool check later looks for in the DNG's XMP.
    // The bar in the second keyword has to come through as part of one keyword.
    p.rating = 4;
    p.meta.keywords = {"Harbour", "Boats|Sail"};
    return p;
}

// Takes the master by value and turns that copy into the virtual one, so it has the same file,
// rating and keywords. The link is fixed to id 1: where a copy is to follow its master, the master
// must be photo 1.
zm::Photo virtual_copy_of(std::uint64_t id, zm::Photo master) {
    master.id = zm::PhotoId{id};
    master.copy_of = zm::PhotoId{1};
    master.copy_name = "Copy 1";
    return master;
}

// A set, because directory_iterator promises no order; two listings of the same folder then
// compare equal.
std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename().string());
    return out;
}

// Runs the command by its name, as a client of the session would. A failed command marks the test
// as failed and gives null, so the callers' comparisons fail as well.
Json convert(Session& s, Json params) {
    auto r = s.execute("photo.convertToDng", std::move(params));
    EXPECT_TRUE(r) << library_cmds::message_of(r);
    return r ? *r : Json();
}

// The photo's file name, path and format as one text.
std::string link_of(const Session& s, std::uint64_t id) {
    // The id must be in the catalog and its source must be a file, since both results are used
    // unchecked.
    const auto* p = s.library.catalog.find_photo(zm::PhotoId{id});
    return p->file_name + " " + p->source.as_file()->path + " " + p->format;
}

// Each test starts with a fresh folder holding one raw, IMG.CR2, which is photo 1 in the catalog
// and the only one selected.
class ConvertDng : public ::testing::Test {
protected:
    void SetUp() override {
        // Kept in memory so that a test can compare the raw on disk with what was written, and
        // reuse the bytes for further raws.
        raw_bytes = chart_raw_bytes();
        raw = dir / "IMG.CR2";
        zorva_test::write_file(raw, raw_bytes);
        samples::add(s, raw_photo(1, raw));
        library_cmds::select_ids(s, {1}, 1);
    }
    // Declared first and so destroyed last: the folder outlives the session whose photo points
    // into it.
    TempDir dir;
    fs::path raw;
    std::vector<std::uint8_t> raw_bytes;
    Session s;
};

TEST_F(ConvertDng, RawBecomesADngBesideItThatOtherReadersAgreeWith) {
    const Json out = convert(s, {{"ids", {1}}});
    const fs::path dng = dir / "IMG.dng";
    // The whole answer is compared, so an extra field or a skipped entry would fail too. The paths
    // are pasted into the JSON text without escaping, which works as long as the temporary
    // folder's name holds no quote or backslash.
    EXPECT_EQ(out, zorva::json::parse_text(R"({"converted": [{"id": 1, "original": ")" + raw.string() + R"(", "path": ")" +
                               dng.string() + R"("}], "skipped": []})"));
    // Converting adds a file and leaves the raw as it was, byte for byte.
    EXPECT_EQ(zorva_test::read_file(raw), raw_bytes);
    EXPECT_EQ(link_of(s, 1), "IMG.dng " + dng.string() + " DNG");
    ASSERT_EQ(s.library.stacks.undo.size(), 1u);
    EXPECT_EQ(s.library.stacks.undo.back().label, "Convert 1 Photo to DNG");

    zorva_test::require_tool("raw-identify");
    const auto identified = zorva_test::run("raw-identify -v " + zorva_test::shell_quote(dng));
    ASSERT_EQ(identified.status, 0) << identified.output;
    EXPECT_NE(identified.output.find("Camera: Zorva Chart Camera"), std::string::npos) << identified.output;
    EXPECT_NE(identified.output.find("Image size:   300 x 200"), std::string::npos) << identified.output;

    // LibRaw's unpacked samples of the source and of the DNG, byte for byte.
    zorva_test::require_tool("unprocessed_raw");
    const fs::path source_copy = dir / "source.dng";
    zorva_test::write_file(source_copy, raw_bytes);
    // The tool writes its samples beside each input, under the input's full name with .pgm added,
    // which is where they are read from below.
    for (const auto& file : {source_copy, dng}) {
        const auto unpacked = zorva_test::run("unprocessed_raw " + zorva_test::shell_quote(file));
        ASSERT_EQ(unpacked.status, 0) << unpacked.output;
    }
    const auto source_samples = zorva_test::read_file(dir / "source.dng.pgm");
    // Without this, two empty results would compare equal and the next check would prove nothing.
    ASSERT_FALSE(source_samples.empty());
    EXPECT_TRUE(source_samples == zorva_test::read_file(dir / "IMG.dng.pgm"));

    zorva_test::require_tool("exiftool");
    // The -a option lists repeated tags too, so that a second warning isn't hidden behind the
    // first.
    const auto validated = zorva_test::run("exiftool -validate -warning -a " + zorva_test::shell_quote(dng));
    EXPECT_EQ(validated.status, 0);
    // Nothing to warn of: the one line is the verdict.
    EXPECT_EQ(validated.output, "Validate                        : OK\n") << validated.output;
    const auto xmp = zorva_test::run("exiftool -s -xmp:all " + zorva_test::shell_quote(dng));
    EXPECT_NE(xmp.output.find("Rating                          : 4"), std::string::npos) << xmp.output;
    // exiftool joins the entries of a list with a comma and a space, so this text shows two
    // keywords, the second with its bar.
    EXPECT_NE(xmp.output.find("Harbour, Boats|Sail"), std::string::npos) << xmp.output;
}

TEST_F(ConvertDng, MasterAndVirtualCopiesRelinkInOneStepAndUndoPointsThemBack) {
    // The copies go in with the higher id first and share the fixture's file with photo 1.
    samples::add(s, virtual_copy_of(3, raw_photo(1, raw)));
    samples::add(s, virtual_copy_of(2, raw_photo(1, raw)));
    // The photos as they were, to hold against the catalog after the undo.
    const auto before = s.library.catalog.photos();
    // The copy named first is refused, and still follows its master's new file.
    const Json out = convert(s, {{"ids", {3, 1}}});
    // A skipped entry is a pair of the photo's id and the reason.
    EXPECT_EQ(out["skipped"], zorva::json::parse_text(R"([[3, "a virtual copy"]])"));
    ASSERT_EQ(out["converted"].size(), 1u);
    const std::string dng = (dir / "IMG.dng").string();
    // Copy 3 was named and refused, copy 2 wasn't named at all; both must move to the DNG, or they
    // would go on showing the raw while their master shows the new file.
    for (std::uint64_t id : {1, 2, 3}) EXPECT_EQ(link_of(s, id), "IMG.dng " + dng + " DNG") << id;
    // Three photos changed, but the user made one conversion: one step, whose label counts the
    // converted file and not the relinked copies.
    ASSERT_EQ(s.library.stacks.undo.size(), 1u);
    const auto& step = s.library.stacks.undo.back();
    EXPECT_EQ(step.label, "Convert 1 Photo to DNG");

    ASSERT_TRUE(UndoSteps{s}.undo());
    for (std::uint64_t id : {1, 2, 3}) {
        const auto* now = s.library.catalog.find_photo(zm::PhotoId{id});
        // Compares the whole photo and not just its link, so nothing else may be left changed by
        // the undo.
        EXPECT_TRUE(*now == *before.at(zm::PhotoId{id})) << id;
    }
    EXPECT_TRUE(fs::exists(dng));  // the DNG stays for redo
    ASSERT_TRUE(UndoSteps{s}.redo());
    for (std::uint64_t id : {1, 2, 3}) EXPECT_EQ(link_of(s, id), "IMG.dng " + dng + " DNG") << id;
}

TEST_F(ConvertDng, RefusalsInTheirOrder) {
    // Where two reasons apply, the first check wins: a JPEG's virtual copy is "not a raw photo",
    // and a DNG's virtual copy is "a virtual copy" rather than "already a DNG". The format is
    // matched whatever its case, as dNg shows. The paths under /p are made up, and the reasons
    // expected aren't read errors, so the refusal has to come before the file is opened.
    const struct {
        const char* name;
        zm::Photo photo;
        std::string reason;
    } cases[] = {
        {"demo", [] { auto p = samples::photo(10); p.source = zm::Source::demo(2); p.kind = zm::MediaKind::Raw; return p; }(),
         "not a file"},
        {"jpeg", samples::photo(10), "not a raw photo"},
        {"jpeg_virtual_copy", [] { auto p = samples::photo(10); p.copy_of = zm::PhotoId{1}; return p; }(),
         "not a raw photo"},
        {"dng", raw_photo(10, "/p/a.DnG", "dNg"), "already a DNG"},
        {"dng_virtual_copy", [] { auto p = raw_photo(10, "/p/a.dng", "DNG"); p.copy_of = zm::PhotoId{1}; return p; }(),
         "a virtual copy"},
        {"raw_virtual_copy", virtual_copy_of(10, raw_photo(1, "/p/a.cr2")), "a virtual copy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new session for each case, since all of them use id 10 and the undo stack has to start
        // empty.
        Session t;
        samples::add(t, c.photo);
        library_cmds::select_ids(t, {10}, 10);
        const auto snapshot = t.library.catalog.to_snapshot();
        EXPECT_EQ(convert(t, {{"ids", {10}}}),
                  (Json{{"converted", Json::array()}, {"skipped", Json::array({Json::array({10, c.reason})})}}));
        // A refusal may not touch the catalog, nor leave an empty step on the undo stack.
        EXPECT_EQ(t.library.catalog.to_snapshot(), snapshot);
        EXPECT_TRUE(t.library.stacks.undo.empty());
    }
    // An id the catalog lacks is in neither list; so is a selection of nothing it holds.
    EXPECT_EQ(convert(s, {{"ids", {99}}}), zorva::json::parse_text(R"({"converted": [], "skipped": []})"));
    library_cmds::select_ids(s, {7}, 7);
    // Params without ids fall back on the selection, here photo 7, which the catalog doesn't hold.
    EXPECT_EQ(convert(s, Json::object()), zorva::json::parse_text(R"({"converted": [], "skipped": []})"));
    EXPECT_TRUE(s.library.stacks.undo.empty());
}

TEST_F(ConvertDng, NamesSkipTakenFilesWhichStayAsTheyWere) {
    // The extension is lower case whatever the raw's.
    const fs::path a = dir / "a.CR2";
    zorva_test::write_file(a, raw_bytes);
    zorva_test::write_text(dir / "a.dng", "first");
    zorva_test::write_text(dir / "a-2.dng", "second");
    samples::add(s, raw_photo(2, a));
    // The answer keeps the order of the request, so photo 2 comes first. Its names a.dng and
    // a-2.dng are taken, which leaves a-3.dng, while IMG.dng is free.
    const Json out = convert(s, {{"ids", {2, 1}}});
    ASSERT_EQ(out["converted"].size(), 2u);
    EXPECT_EQ(out["converted"][0]["path"], (dir / "a-3.dng").string());
    EXPECT_EQ(out["converted"][1]["path"], (dir / "IMG.dng").string());
    EXPECT_EQ(zorva_test::read_text(dir / "a.dng"), "first");
    EXPECT_EQ(zorva_test::read_text(dir / "a-2.dng"), "second");
    EXPECT_EQ(s.library.stacks.undo.back().label, "Convert 2 Photos to DNG");

    // dng_names gives a callable that hands out the next candidate on each call: the plain name
    // first, then numbers from 2 up.
    auto names = conv::dng_names("/f", "IMG_0042");
    std::vector<std::string> first;
    for (int i = 0; i < 4; ++i) first.push_back(names()->string());
    EXPECT_EQ(first, (std::vector<std::string>{"/f/IMG_0042.dng", "/f/IMG_0042-2.dng", "/f/IMG_0042-3.dng",
                                                "/f/IMG_0042-4.dng"}));
    // An empty folder gives the bare file name, with no slash in front.
    EXPECT_EQ(conv::dng_names("", "x")()->string(), "x.dng");
}

TEST_F(ConvertDng, AWriterWhoseFileDiffersInOneSampleWritesAndRelinksNothing) {
    // Listed before the conversions, so that a DNG or a temporary file left behind shows up as a
    // difference.
    const auto listed = names_in(dir.path());
    // Stands in for a faulty encoder. It flips the lowest bit of the middle sample and encodes the
    // rest properly, so the file decodes without complaint and only a comparison of the samples
    // can find the change. The chart's data must be 16-bit samples, or std::get throws.
    const conv::DngEncoder one_sample_off = [](const zorva::raw::RawImage& image, const std::string& packet) {
        auto changed = image;
        auto& samples = std::get<std::vector<std::uint16_t>>(changed.data);
        samples[samples.size() / 2] ^= 1;
        return conv::lossless_dng(changed, packet);
    };
    const auto r = conv::convert_with(s, {{"ids", {1}}}, one_sample_off);
    // The command itself succeeds: a photo that can't be converted is reported in the skipped
    // list, not as an error of the whole call.
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ((*r)["converted"], Json::array());
    EXPECT_EQ((*r)["skipped"],
              Json::array({Json::array(
                  {1, raw.string() + ": the DNG written for it doesn't hold the same raw data; the raw is kept"})}));
    EXPECT_EQ(names_in(dir.path()), listed);
    EXPECT_EQ(link_of(s, 1), "IMG.CR2 " + raw.string() + " CR2");
    EXPECT_TRUE(s.library.stacks.undo.empty());

    using zorva::base::ErrorCause, zorva::base::ErrorKind;
    using Encoded = std::expected<std::vector<std::uint8_t>, ErrorCause>;
    // The encoder's refusal keeps its kind; a DNG of ours that fails its proof is our fault.
    const conv::DngEncoder refusing = [](const zorva::raw::RawImage&, const std::string&) {
        return Encoded(std::unexpected(ErrorCause{ErrorKind::TooLarge, "tile too large"}));
    };
    // The encoder's error comes back as it was, with neither its kind nor its text changed and no
    // path added.
    EXPECT_EQ(conv::write_dng_with(raw, "", refusing).error(), (ErrorCause{ErrorKind::TooLarge, "tile too large"}));
    const conv::DngEncoder garbage = [](const zorva::raw::RawImage&, const std::string&) {
        // The encoder reports success, but 64 equal bytes are no raw file, so the fault comes to
        // light only when the DNG is decoded again.
        return Encoded(std::vector<std::uint8_t>(64, 7));
    };
    const auto broken = conv::write_dng_with(raw, "", garbage);
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().kind, ErrorKind::Internal);
    const std::string& text = broken.error().message;
    // The brackets hold the decoder's own reason, so only the text around it is checked.
    EXPECT_TRUE(text.starts_with(raw.string() + ": the DNG written for it doesn't decode (")) << text;
    EXPECT_TRUE(text.ends_with("); the raw is kept")) << text;
    // A DNG that decodes to other samples counts as the same kind of failure as one that doesn't
    // decode.
    EXPECT_EQ(conv::write_dng_with(raw, "", one_sample_off).error().kind, ErrorKind::Internal);
    EXPECT_EQ(names_in(dir.path()), listed);
}

TEST_F(ConvertDng, FilesThatCannotBeReadOrDecodedAreSkippedWithTheirPath) {
    const fs::path missing = dir / "gone.CR2";
    const fs::path fifo = dir / "pipe.CR2";
    // Opening a pipe that has no writer normally blocks, so code that opened the file before
    // checking its type would hang here instead of failing.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path jpeg = dir / "jpeg.CR2";
    // A real JPEG under a raw's name: it can be read, and the extension alone must not make it
    // pass as a raw.
    fs::copy_file(fs::path(ZORVA_SOURCE_DIR) / "tests/data/exif-samples/jpg/Canon_40D.jpg", jpeg);
    samples::add(s, raw_photo(2, missing));
    samples::add(s, raw_photo(3, fifo));
    samples::add(s, raw_photo(4, jpeg));
    // One call for all three, so that a failure on the first may not keep the others from being
    // tried and reported.
    const Json out = convert(s, {{"ids", {2, 3, 4}}});
    EXPECT_EQ(out["converted"], Json::array());
    ASSERT_EQ(out["skipped"].size(), 3u);
    EXPECT_EQ(out["skipped"][0], Json::array({2, missing.string() + ": No such file or directory"}));
    EXPECT_EQ(out["skipped"][1], Json::array({3, fifo.string() + ": not a regular file"}));
    EXPECT_EQ(out["skipped"][2][0], 4);
    // Only the path at the start is fixed; the rest is the decoder's own wording.
    EXPECT_TRUE(out["skipped"][2][1].get<std::string>().starts_with(jpeg.string() + ": ")) << out["skipped"][2];
    EXPECT_TRUE(s.library.stacks.undo.empty());

    // A raw gone from the disk is told apart from one that is there but can't be read as a raw.
    using zorva::base::ErrorKind;
    const struct {
        fs::path raw;
        ErrorKind kind;
    } kinds[] = {{missing, ErrorKind::NotFound}, {fifo, ErrorKind::Unsupported}, {jpeg, ErrorKind::Unsupported}};
    // Called without an encoder, so the default one is used; none of these files gets as far as
    // being encoded.
    for (const auto& c : kinds) EXPECT_EQ(conv::write_dng_with(c.raw, "").error().kind, c.kind) << c.raw;
}

}  // namespace
}  // namespace convert_dng
