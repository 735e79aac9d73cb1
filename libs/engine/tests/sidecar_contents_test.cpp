/*
 * Tests how the text for a photo's XMP sidecar is worked out from whatever already lies at its
 * path. sidecar_contents gets the path, a freshly written packet and a time, and returns the text
 * to write, whether it was merged, and the path of a backup if one was made; it fails when the
 * existing file has to stay as it is. It leaves replacing the sidecar to its caller. The decoding
 * step and the choice of photos an operation concerns are tested on their own at the end.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "python_ref.h"
#include "shared_tools.h"
#include "zorva/base/log_capture.h"
#include "zorva/catalog/ops/op.h"
#include "zorva/engine/files/sidecar.h"
#include "zorva/meta/xmp.h"
#include "zorva/meta/xmp_write.h"

namespace sidecar_contents {
namespace {

namespace fs = std::filesystem;
namespace sc = zorva::engine::sidecar;
namespace zm = zorva::catalog::model;
namespace zo = zorva::catalog::ops;

// TOKEN is TIME without its dashes and colons, the form in which the time appears in backup names.
constexpr const char* TIME = "2026-12-28T11:30:05";
constexpr const char* TOKEN = "20261228T113005";

// A sidecar another program wrote: one property of its own beside a title and a rating.
constexpr const char* FOREIGN = R"(<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?>
<x:xmpmeta xmlns:x="adobe:ns:meta/">
 <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
  <rdf:Description rdf:about=""
    xmlns:photoshop="http://ns.adobe.com/photoshop/1.0/"
    xmlns:xmp="http://ns.adobe.com/xap/1.0/"
    photoshop:Headline="Été à Zürich" xmp:Rating="2"/>
 </rdf:RDF>
</x:xmpmeta>
<?xpacket end="w"?>)";

// The rating of 4 differs from the 2 in FOREIGN, so a merge shows whose value won.
std::string packet() {
    zorva::meta::Metadata md;
    md.rating = 4;
    md.title = "New title";
    return zorva::meta::xmp::write_xmp_bn(md, {});
}

// The file in UTF-16 with its byte-order mark, as Python encodes it.
void utf16_by_python(const fs::path& from, const fs::path& to, bool big_endian) {
    // Python's codecs with a named byte order write no mark, so it is put in front by hand. The
    // doubled backslashes reach Python as escapes inside a bytes literal.
    const std::string codec = big_endian ? "utf-16-be" : "utf-16-le";
    const std::string bom = big_endian ? "b'\\xfe\\xff'" : "b'\\xff\\xfe'";
    const auto r = zorva_test::run(fmt::format("{} -c \"import sys; open(sys.argv[2], 'wb').write({} + "
                                               "open(sys.argv[1], encoding='utf-8').read().encode('{}'))\" {} {}",
                                               zorva_test::PYTHON, bom, codec, zorva_test::shell_quote(from),
                                               zorva_test::shell_quote(to)));
    ASSERT_EQ(r.status, 0) << r.output;
}

// Any other status counts as unequal, so a file that is missing fails the check too.
bool cmp_equal(const fs::path& a, const fs::path& b) {
    return zorva_test::run("cmp -s " + zorva_test::shell_quote(a) + " " + zorva_test::shell_quote(b)).status == 0;
}

// Fresh is the new packet alone. Merged is the old file's text with our values put in. BackedUp is
// the new packet after the old file was copied aside. Refused is an error with no backup.
enum class Outcome { Fresh, Merged, BackedUp, Refused };

// One kind of existing file and what must come of it. The maker gets the path at which the sidecar
// is expected.
struct Row {
    const char* name;
    std::function<void(const fs::path& sidecar)> make;  // none: no file
    Outcome outcome;
    std::string message = {};  // of a refusal, "{}" standing for the sidecar's path
};

TEST(SidecarContents, WhatEachKindOfExistingFileBecomes) {
    zorva_test::require_tool("cmp");
    const std::string fresh = packet();
    // The text is captured by value, since the returned function runs long after this call has
    // ended.
    auto bytes = [](std::string text) { return [text](const fs::path& p) { zorva_test::write_text(p, text); }; };
    auto utf16 = [](bool big_endian) {
        return [big_endian](const fs::path& p) {
            zorva_test::write_text(fs::path(p.string() + ".utf8"), FOREIGN);
            utf16_by_python(fs::path(p.string() + ".utf8"), p, big_endian);
            // The UTF-8 source goes again, so the folder holds only the sidecar itself.
            fs::remove(fs::path(p.string() + ".utf8"));
        };
    };
    // Texts with zero bytes are given a length, or they would end at the first one. The odd_length
    // row has 2 bytes of mark and 3 of text, which leaves half a unit. The unpaired_surrogate row
    // holds the unit D800 followed by "<" instead of a low surrogate. In latin1, the final E9
    // opens a UTF-8 sequence that never continues.
    const std::vector<Row> rows{
        {"missing", nullptr, Outcome::Fresh},
        {"empty", bytes(""), Outcome::Fresh},
        {"white_space", bytes(" \r\n\t\f\n"), Outcome::Fresh},
        {"utf8", bytes(FOREIGN), Outcome::Merged},
        {"utf16_le", utf16(false), Outcome::Merged},
        {"utf16_be", utf16(true), Outcome::Merged},
        {"odd_length_ff_fe", bytes(std::string("\xFF\xFE<x", 4) + "y"), Outcome::BackedUp},
        {"unpaired_surrogate", bytes(std::string("\xFF\xFE\x00\xD8<\x00", 6)), Outcome::BackedUp},
        {"plain_text", bytes("shopping list: eggs"), Outcome::BackedUp},
        {"latin1", bytes("caf\xE9"), Outcome::BackedUp},
        {"empty_xmpmeta", bytes(R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"></x:xmpmeta>)"), Outcome::Fresh},
        {"empty_rdf", bytes(R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF/></x:xmpmeta>)"), Outcome::Fresh},
        // The lenient reader takes an end tag of another name; the merge does not.
        {"unmergeable_xmp",
         bytes("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
               "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" "
               "xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"><xmp:Rating>2</xmp:Label></rdf:Description>"
               "</rdf:RDF></x:xmpmeta>"),
         Outcome::Refused,
         "holds XMP this version can't update in place (XMP is not well-formed XML: end tag </xmp:Label> does not "
         "close <xmp:Rating> at byte 185); left unchanged"},
        {"one_byte_too_large",
         [](const fs::path& p) {
             zorva_test::write_text(p, FOREIGN);
             // The file still begins with XMP that could be merged, so its size, one byte over the
             // limit, is what gets it refused.
             fs::resize_file(p, sc::MAX_SIDECAR_BYTES + 1);  // sparse
         },
         Outcome::Refused, "{}: too large for an XMP sidecar; left unchanged"},
        {"fifo", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, Outcome::Refused,
         "{}: not a regular file"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        zorva_test::TempDir tmp;
        const fs::path sidecar = tmp / "IMG_1.xmp";
        const fs::path before = tmp / "before";
        if (row.make) {
            row.make(sidecar);
            // A FIFO gets no copy, because reading it would block; the comparison at the end of
            // the loop is then skipped.
            if (fs::is_regular_file(sidecar)) fs::copy_file(sidecar, before);
        }
        // Has to exist before the call, so that the warning about an unreadable file is caught.
        zorva::base::log::Capture log;
        const auto started = std::chrono::steady_clock::now();
        const auto got = sc::sidecar_contents(sidecar, fresh, TIME);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));  // a FIFO waits forever

        // Worked out for every row: one outcome expects the file there, another that it was not
        // made.
        const fs::path backup = tmp / (std::string("IMG_1.xmp.bak-") + TOKEN);
        switch (row.outcome) {
            case Outcome::Fresh:
                ASSERT_TRUE(got) << got.error().message();
                EXPECT_EQ(*got, (sc::Contents{fresh, false, std::nullopt}));
                break;
            case Outcome::Merged: {
                ASSERT_TRUE(got) << got.error().message();
                EXPECT_TRUE(got->merged);
                EXPECT_EQ(got->backup, std::nullopt);
                // The merged text is parsed rather than compared with a fixed packet, since it
                // carries the other program's property as well as ours.
                const auto read = zorva::meta::xmp::parse_xmp(got->text);
                ASSERT_TRUE(read);
                EXPECT_EQ(read->meta.rating, 4);  // ours replaced theirs
                EXPECT_EQ(read->meta.title, "New title");
                ASSERT_TRUE(read->props.contains("photoshop:Headline"));
                EXPECT_EQ(read->props.at("photoshop:Headline"), std::vector<std::string>{"Été à Zürich"});
                // Searches the raw bytes, which the two UTF-16 rows can pass only if the text was
                // converted.
                EXPECT_NE(got->text.find("Été à Zürich"), std::string::npos) << "written back as UTF-8";
                break;
            }
            case Outcome::BackedUp:
                ASSERT_TRUE(got) << got.error().message();
                EXPECT_EQ(*got, (sc::Contents{fresh, false, backup}));
                EXPECT_TRUE(cmp_equal(backup, before));
                // Exactly one line is logged, naming both the sidecar and its backup; the fatal
                // check guards the index below.
                ASSERT_EQ(log.lines().size(), 1u);
                EXPECT_NE(log.lines()[0].find(fmt::format("{}: not readable as XMP (", sidecar.string())),
                          std::string::npos)
                    << log.lines()[0];
                EXPECT_NE(log.lines()[0].find(fmt::format("); kept a copy as {} before replacing it", backup.string())),
                          std::string::npos)
                    << log.lines()[0];
                break;
            case Outcome::Refused:
                ASSERT_FALSE(got);
                // The format comes from the table at run time, hence fmt::runtime. A message
                // without "{}" simply ignores the path.
                EXPECT_EQ(got.error().message(), fmt::format(fmt::runtime(row.message), sidecar.string()));
                EXPECT_FALSE(fs::exists(backup));
                break;
        }
        // The sidecar itself is never touched here: the caller replaces it.
        if (fs::exists(before)) EXPECT_TRUE(cmp_equal(sidecar, before));
    }
}

// Calls the function again and again with one time, so that each backup needs another name: first
// the plain one, then -1, -2 and so on up to -999.
TEST(SidecarContents, BackupNamesNeverReplaceAnything) {
    zorva_test::TempDir tmp;
    const fs::path sidecar = tmp / "IMG_1.CR3.xmp";
    // The length of 16 keeps the zero byte and what follows it. A copy that stopped at the zero
    // would hold just 11 bytes.
    const std::string first = std::string("plain text \0 one", 16);
    zorva_test::write_text(sidecar, first);
    const auto one = sc::sidecar_contents(sidecar, packet(), TIME);
    ASSERT_TRUE(one) << one.error().message();
    EXPECT_EQ(one->backup, tmp / (std::string("IMG_1.CR3.xmp.bak-") + TOKEN));

    // The same time again: the next name; the first backup keeps its bytes.
    zorva_test::write_text(sidecar, "plain text two");
    const auto two = sc::sidecar_contents(sidecar, packet(), TIME);
    ASSERT_TRUE(two) << two.error().message();
    EXPECT_EQ(two->backup, tmp / (std::string("IMG_1.CR3.xmp.bak-") + TOKEN + "-1"));
    // Checked after the second call, to show that the first backup was not overwritten.
    EXPECT_EQ(zorva_test::read_text(*one->backup), first);
    EXPECT_EQ(zorva_test::read_text(*two->backup), "plain text two");

    // A dangling link under a backup name is taken, not followed.
    fs::create_symlink(tmp / "nowhere", tmp / (std::string("IMG_1.CR3.xmp.bak-") + TOKEN + "-2"));
    const auto three = sc::sidecar_contents(sidecar, packet(), TIME);
    ASSERT_TRUE(three);
    EXPECT_EQ(three->backup, tmp / (std::string("IMG_1.CR3.xmp.bak-") + TOKEN + "-3"));
    // Writing through the link would have created its target. fs::exists follows links and calls a
    // dangling one absent, so that test alone could not tell that the name is taken.
    EXPECT_FALSE(fs::exists(tmp / "nowhere"));

    // The plain name, -1, -2 and -3 are in use already, so this loop takes the last free ones.
    for (int n = 4; n <= 999; ++n)
        zorva_test::write_text(tmp / fmt::format("IMG_1.CR3.xmp.bak-{}-{}", TOKEN, n), "taken");
    const auto none = sc::sidecar_contents(sidecar, packet(), TIME);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().message(), "no free backup name");
    // With no backup possible the call fails and the sidecar keeps its text.
    EXPECT_EQ(zorva_test::read_text(sidecar), "plain text two");
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(tmp.path())) files += entry.is_regular_file() ? 1 : 0;
    // One sidecar and 999 backups: the plain name, -1, -3 and the 996 from -4 to -999. The link at
    // -2 is not counted, as its target does not exist.
    EXPECT_EQ(files, 1u + 999u) << "no partial backup left behind";
}

// A UTF-16 mark selects the byte order and is dropped, while a UTF-8 mark stays in the text.
// Anything that cannot be decoded whole gives nullopt, not a partial text.
TEST(SidecarContents, DecodingTable) {
    struct Row {
        const char* name;
        std::string bytes;
        std::optional<std::string> text;
    };
    // In be_pair the units D83D and DE00 join to 10000 + (3D << 10) + 200 = 1F600 in hexadecimal,
    // four bytes in UTF-8. A mark with nothing after it is valid and gives an empty text. In
    // bad_utf8, C3 needs a continuation byte and "(" is none.
    const std::vector<Row> rows{
        {"utf8", "Zürich", "Zürich"},
        {"utf8_with_its_mark", "\xEF\xBB\xBFok", "\xEF\xBB\xBFok"},
        {"le", std::string("\xFF\xFEZ\x00\xFC\x00", 6), "Zü"},
        {"be", std::string("\xFE\xFF\x00Z\x00\xFC", 6), "Zü"},
        {"be_pair", std::string("\xFE\xFF\xD8\x3D\xDE\x00", 6), "\xF0\x9F\x98\x80"},
        {"mark_alone", "\xFF\xFE", ""},
        {"odd_length_le", std::string("\xFF\xFEZ\x00\x00", 5), std::nullopt},
        {"lone_low_surrogate", std::string("\xFE\xFF\xDE\x00", 4), std::nullopt},
        {"high_surrogate_at_end", std::string("\xFE\xFF\xD8\x3D", 4), std::nullopt},
        {"bad_utf8", "\xC3(", std::nullopt},
    };
    for (const Row& row : rows) EXPECT_EQ(sc::decode_text(row.bytes), row.text) << row.name;
}

// Operations that change nothing a sidecar holds, here deletion, capture time and removal, must
// add no photo.
TEST(SidecarOpPhotos, OnlyWhatASidecarHolds) {
    const zm::PhotoId a{1}, b{2}, c{3};
    zo::SetMeta meta;
    // Only the id is set, and that is enough for the photo to be listed.
    meta.id = c;
    // Read in order, with the nested batch opened in place, this names b, a, b and c. The second b
    // is dropped, which leaves b, a, c.
    std::vector<zo::Op> inner{zo::SetRating{b, 3}, zo::SetFlag{a, zm::Flag::Pick},
                              zo::Batch{{zo::SetLabel{b, zm::ColorLabel::Red}, meta}}};
    const std::vector<std::pair<zo::Op, std::vector<zm::PhotoId>>> rows{
        {zo::SetRating{a, 2}, {a}},
        {zo::Batch{inner}, {b, a, c}},
        {zo::SetDeleted{a, true}, {}},
        {zo::SetCaptured{a, std::string("2026-01-01T00:00:00")}, {}},
        {zo::RemovePhoto{a}, {}},
    };
    for (const auto& [op, ids] : rows) {
        std::vector<zm::PhotoId> got;
        sc::op_photos(op, got);
        EXPECT_EQ(got, ids) << op.tag();
    }
    // The list already holds a, so the batch adds only b and c behind it; what the caller had
    // collected is neither cleared nor repeated.
    std::vector<zm::PhotoId> got{a};
    sc::op_photos(zo::Batch{inner}, got);
    EXPECT_EQ(got, (std::vector<zm::PhotoId>{a, b, c})) << "appended, each once";
}

}  // namespace
}  // namespace sidecar_contents
