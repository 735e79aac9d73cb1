/*
 * Checks the focus scan by what it finds and by which byte ranges it asks for. The scan tests
 * build a file image, hand read_header a callback on it, and compare the result and the logged
 * reads with expected values. Those values rest on a first read of 32,768 bytes and, for TIFF
 * files, later fetches of whole 4,096-byte pages. The last tests exercise range bookkeeping and
 * directory parsing without a file.
 */
#include "zorva/meta/focus_read.h"

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "focus_fixtures.h"
#include "zorva/meta/exif.h"

namespace zorva::meta::focus_read {
namespace {

using testing::Bytes;
using testing::byte_entry;
using testing::short_entry;
using tiff::ByteOrder;

constexpr auto LE = ByteOrder::Little;

// A file of `length` bytes: zeros except the pieces placed in it. Every read is logged.
struct File {
    std::uint64_t length = 0;
    std::map<std::uint64_t, Bytes> pieces;
    // Half-open ranges in call order, including reads that then fail.
    std::vector<Range> reads;
    std::optional<std::uint64_t> fail_at;  // a read touching this offset fails

    // The length is taken in the initialiser, before the body moves the bytes away.
    explicit File(Bytes bytes) : length(bytes.size()) { pieces[0] = std::move(bytes); }
    explicit File(std::uint64_t n) : length(n) {}

    void put(std::uint64_t at, const Bytes& b) { pieces[at] = b; }

    // The callback holds `this`, so the File must outlive it and stay where it is. A request is
    // logged first, then refused if it runs past `length` or covers `fail_at`, and only then is
    // the buffer filled.
    ReadAt op() {
        return [this](std::uint64_t offset, std::span<std::uint8_t> out) -> std::expected<void, IoError> {
            reads.emplace_back(offset, offset + out.size());
            if (offset + out.size() > length) return std::unexpected(IoError{"read past the end", std::nullopt});
            if (fail_at && offset <= *fail_at && *fail_at < offset + out.size())
                return std::unexpected(IoError{"disk error", std::nullopt});
            std::fill(out.begin(), out.end(), 0);
            // Copies the overlap of piece and request; where s is not below e, nothing is copied.
            // The map runs in offset order, so where pieces overlap, the one starting later wins.
            for (const auto& [at, b] : pieces) {
                const std::uint64_t s = std::max(at, offset), e = std::min(at + b.size(), offset + out.size());
                for (std::uint64_t i = s; i < e; ++i) out[i - offset] = b[i - at];
            }
            return {};
        };
    }

    std::uint64_t total() const {
        std::uint64_t n = 0;
        for (const auto& [s, e] : reads) n += e - s;
        return n;
    }
};

std::expected<HeaderRead, IoError> scan(File& f) { return read_header(f.length, f.op()); }

void put16(Bytes& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v), b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    put16(b, at, static_cast<std::uint16_t>(v)), put16(b, at + 2, static_cast<std::uint16_t>(v >> 16));
}

// `value` is the raw last field of an entry: an offset when the data takes more than four bytes,
// otherwise the data itself.
struct RawEntry {
    std::uint16_t tag, type;
    std::uint32_t count, value;
};

// A little-endian directory as bytes.
Bytes directory(const std::vector<RawEntry>& entries) {
    // The four bytes after the entries stay zero, which marks the end of the directory chain.
    Bytes b(2 + 12 * entries.size() + 4, 0);
    put16(b, 0, static_cast<std::uint16_t>(entries.size()));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& e = entries[i];
        put16(b, 2 + 12 * i, e.tag), put16(b, 4 + 12 * i, e.type);
        put32(b, 6 + 12 * i, e.count), put32(b, 10 + 12 * i, e.value);
    }
    return b;
}

Bytes tiff_header(std::uint32_t ifd0) {
    Bytes b = {'I', 'I', 42, 0, 0, 0, 0, 0};
    put32(b, 4, ifd0);
    return b;
}

// The four shorts take 8 bytes, so they lie behind the directory. With the Sony header the note
// has 12 + 42 + 8 = 62 bytes.
std::vector<testing::NoteEntry> af_c_note() {
    return {byte_entry(0x201B, 3), byte_entry(0x201C, 3), short_entry(LE, 0x2027, {6000, 4000, 1500, 1000})};
}

// A Sony ILCE-1 file of `length` bytes: IFD0 in the head, the EXIF IFD and the maker note
// at `exif_at`, nothing else written.
File sparse_sony(std::uint64_t length, std::uint32_t exif_at, std::vector<testing::NoteEntry> note = af_c_note()) {
    File f(length);
    Bytes head = tiff_header(8);
    testing::append(head, directory({{271, 2, 5, 100}, {272, 2, 7, 120}, {34665, 4, 1, exif_at}}));
    head.resize(140, 0);
    // The counts of 5 and 7 take in the closing NUL, as the directory entries do.
    std::copy_n("SONY", 5, head.begin() + 100);
    std::copy_n("ILCE-1", 7, head.begin() + 120);
    f.put(0, head);
    // A one-entry directory takes 2 + 12 + 4 = 18 bytes; another entry in it would move the note
    // by 12.
    const std::uint32_t note_at = exif_at + 18;
    const Bytes made = testing::maker_note(note, note_at, LE, true);
    Bytes tail = directory({{37500, 7, static_cast<std::uint32_t>(made.size()), note_at}});
    testing::append(tail, made);
    f.put(exif_at, tail);
    return f;
}

TEST(FocusRead, NeitherJpegNorTiff) {
    File f(testing::bytes_of("0123456789"));
    auto r = scan(f);
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->focus);
    EXPECT_EQ(r->bytes_read, 10u);
    EXPECT_EQ(f.reads, (std::vector<Range>{{0, 10}}));
}

TEST(FocusRead, SonyFilesGiveWhatTheFullReadGives) {
    for (const char* model : {"ILCE-1", "ILCE-7SM3"}) {
        testing::SonyShot shot;
        shot.model = model;
        shot.note = af_c_note();
        shot.note.push_back(testing::area_used_entry(3, 15));
        shot.strip_bytes = 3 << 20;  // the directories and the note lie 3 MiB in
        File f(testing::sony_tiff(shot));
        const auto want = exif::try_read_exif(f.pieces[0])->focus;
        ASSERT_TRUE(want);
        auto r = scan(f);
        ASSERT_TRUE(r) << r.error().message();
        EXPECT_EQ(r->focus, want) << model;
        EXPECT_EQ(r->bytes_read, f.total());
        EXPECT_LE(r->bytes_read, 32768u + 2 * 4096u) << model;
        EXPECT_LE(f.reads.size(), 1u + MAX_FETCH_PASSES);
    }
}

TEST(FocusRead, TheMakerNoteFarIntoTheFile) {
    // Directory and note take 18 + 62 = 80 bytes from a page start, so one page holds both.
    File f = sparse_sony(8 << 20, 3 << 20);
    auto r = scan(f);
    ASSERT_TRUE(r) << r.error().message();
    ASSERT_TRUE(r->focus);
    EXPECT_EQ(r->focus->mode, "AF-C");
    // The head, then the page of the EXIF directory and the note.
    EXPECT_EQ(f.reads, (std::vector<Range>{{0, 32768}, {3 << 20, (3 << 20) + 4096}}));
    EXPECT_EQ(r->bytes_read, 32768u + 4096u);
}

TEST(FocusRead, MoreThanTheBudgetIsNoFocusPointAndNoError) {
    auto note = af_c_note();
    // The value ends just past 4 MiB, well inside the 8 MiB file, so the missing focus does not
    // come from a note that is cut off.
    note.push_back(testing::undefined_entry(0x9402, Bytes(3 << 20, 0x11)));
    File f = sparse_sony(8 << 20, 1 << 20, note);
    auto r = scan(f);
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_FALSE(r->focus);
    EXPECT_EQ(r->bytes_read, f.total());
    EXPECT_LE(r->bytes_read, BUDGET_BYTES);
}

TEST(FocusRead, ReadFailuresAreErrors) {
    File f = sparse_sony(8 << 20, 3 << 20);
    // Falls in the EXIF directory, so the head is read without trouble and the later fetch fails.
    f.fail_at = (3 << 20) + 10;
    auto r = scan(f);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "disk error");
    EXPECT_FALSE(r.error().over_budget());

    File head_fails(testing::bytes_of("0123456789"));
    head_fails.fail_at = 0;
    EXPECT_FALSE(scan(head_fails));
}

TEST(FocusRead, FilesAboveOneGibibyteAreNotScanned) {
    File f = sparse_sony(MAX_TIFF_FILE + 1, 3 << 20);
    auto r = scan(f);
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->focus);
    EXPECT_EQ(f.reads, (std::vector<Range>{{0, 32768}}));
}

// The image of a 1 GiB file is address space, not memory: only the fetched pages are
// written, and the EXIF reader sees zeros everywhere else.
TEST(FocusRead, AOneGibibyteFileWithItsNoteAtTheEnd) {
    // 8,192 bytes before the end is a page start, so the 80 bytes of directory and note again need
    // one page.
    File f = sparse_sony(MAX_TIFF_FILE, static_cast<std::uint32_t>(MAX_TIFF_FILE - 8192));
    auto r = scan(f);
    ASSERT_TRUE(r) << r.error().message();
    ASSERT_TRUE(r->focus);
    EXPECT_EQ(r->bytes_read, 32768u + 4096u);
}

TEST(FocusRead, ADirectoryBeyondTheHead) {
    // 100 entries at 40,000 run into the next page.
    File f(60000);
    f.put(0, tiff_header(40000));
    std::vector<RawEntry> entries;
    for (std::uint16_t i = 0; i < 100; ++i) entries.push_back({static_cast<std::uint16_t>(300 + i), 3, 1, 0});
    // The 2 + 1200 + 4 bytes end at 41,206, past the page end at 40,960. The first page brings the
    // entry count, which shows that the second is needed.
    f.put(40000, directory(entries));
    auto r = scan(f);
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->focus);  // no EXIF pointer
    EXPECT_EQ(f.reads, (std::vector<Range>{{0, 32768}, {36864, 40960}, {40960, 45056}}));
}

TEST(FocusRead, TwoWantedRangesInOnePageAreOneFetch) {
    File f(60000);
    Bytes head = tiff_header(8);
    // Both strings lie between 36,864 and 40,960. With no EXIF pointer there is no focus to find,
    // so the reads are what counts here.
    testing::append(head, directory({{271, 2, 5, 40000}, {272, 2, 7, 40100}}));
    f.put(0, head);
    f.put(40000, testing::bytes_of(std::string_view("SONY\0", 5)));
    f.put(40100, testing::bytes_of(std::string_view("ILCE-1\0", 7)));
    auto r = scan(f);
    ASSERT_TRUE(r);
    EXPECT_EQ(f.reads, (std::vector<Range>{{0, 32768}, {36864, 40960}}));
}

TEST(FocusRead, OtherMakersEndTheScanAfterTheHeaderWindow) {
    File f = sparse_sony(8 << 20, 3 << 20);
    // A Nikon header over the Sony one, and the directory after it pushed out of reach.
    Bytes& tail = f.pieces[3 << 20];
    // The note starts at offset 18 of this piece, and the 12 bytes replace the Sony header
    // exactly.
    std::copy_n("Nikon\0\x02\x10\0\0MM", 12, tail.begin() + 18);
    auto r = scan(f);
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->focus);
    EXPECT_EQ(f.reads.size(), 2u);
}

// Each structure on a page of its own, directories across page ends: one fetch pass for
// each thing learnt, and pages read once.
TEST(FocusRead, PassByPass) {
    constexpr std::uint32_t P = 4096;
    File f(2 << 20);
    // The entry count of IFD0 fills the last two bytes of page 99, and its entries start page 100.
    // The note starts 6 bytes before page 400, which splits its 12-byte header.
    const std::uint32_t ifd0 = 100 * P - 2, make = 150 * P, model = 160 * P, exif = 300 * P + 10,
                        note = 400 * P - 6;
    f.put(0, tiff_header(ifd0));
    f.put(ifd0, directory({{271, 2, 5, make}, {272, 2, 7, model}, {34665, 4, 1, exif}}));
    f.put(make, testing::bytes_of(std::string_view("SONY\0", 5)));
    f.put(model, testing::bytes_of(std::string_view("ILCE-1\0", 7)));
    const Bytes made = testing::maker_note(af_c_note(), note, LE, true);
    f.put(exif, directory({{37500, 7, static_cast<std::uint32_t>(made.size()), note}}));
    f.put(note, made);
    auto r = scan(f);
    ASSERT_TRUE(r) << r.error().message();
    ASSERT_TRUE(r->focus);
    EXPECT_EQ(r->focus->mode, "AF-C");
    // Pages 399 and 400 touch, so they come as one read, while Make and Model need one each.
    const std::vector<Range> want = {
        {0, 32768},                                  // head
        {99 * P, 100 * P},                           // IFD0's entry count
        {100 * P, 101 * P},                          // the rest of IFD0
        {150 * P, 151 * P}, {160 * P, 161 * P},      // Make and Model
        {300 * P, 301 * P},                          // the EXIF directory
        {399 * P, 401 * P},                          // the maker note's header window and directory
    };
    EXPECT_EQ(f.reads, want);
}

TEST(FocusRead, Jpeg) {
    testing::SonyShot shot;
    shot.note = af_c_note();
    const Bytes exif = testing::exif_payload(testing::sony_tiff(shot));
    const Bytes filler(60000, 0x20);
    struct Case {
        const char* name;
        std::vector<std::pair<std::uint8_t, Bytes>> segments;
        bool found;
    };
    const std::vector<Case> cases = {
        {"EXIF first", {{0xE1, exif}}, true},
        {"EXIF after an XMP segment", {{0xE1, testing::bytes_of("http://ns.adobe.com/xap/1.0/\0<x/>")}, {0xE1, exif}}, true},
        {"no EXIF", {{0xE0, testing::bytes_of("JFIF")}}, false},
        {"an identifier and nothing else", {{0xE1, testing::bytes_of(std::string_view("Exif\0", 5))}}, false},
    };
    // The last payload is one byte short of the identifier that exif_payload writes. The files are
    // shorter than the head, hence the single read.
    for (const auto& c : cases) {
        File f(testing::jpeg(c.segments));
        auto r = scan(f);
        ASSERT_TRUE(r) << c.name;
        EXPECT_EQ(r->focus.has_value(), c.found) << c.name;
        EXPECT_EQ(f.reads.size(), 1u) << c.name;
    }

    // The scan ends at the first start of scan.
    Bytes sos_first = testing::jpeg({});
    sos_first.resize(sos_first.size() - 2);  // drop EOI
    const Bytes after = testing::jpeg({{0xE1, exif}});
    // Starting at + 2 drops the second SOI, so the EXIF segment directly follows the scan data.
    sos_first.insert(sos_first.end(), after.begin() + 2, after.end());
    File f(sos_first);
    auto r = scan(f);
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->focus);
}

TEST(FocusRead, JpegSegmentsBeyondTheHead) {
    testing::SonyShot shot;
    shot.note = af_c_note();
    const Bytes exif = testing::exif_payload(testing::sony_tiff(shot));
    const Bytes filler(60000, 0x20);
    const Bytes file = testing::jpeg({{0xE2, filler}, {0xFE, Bytes(100, 0x21)}, {0xE1, exif}});
    File f(file);
    auto r = scan(f);
    ASSERT_TRUE(r);
    ASSERT_TRUE(r->focus);
    // SOI, the 60,004-byte APP2, then a comment and the EXIF segment past the head.
    const std::uint64_t com = 2 + 4 + 60000, app1 = com + 4 + 100;
    EXPECT_EQ(f.reads, (std::vector<Range>{{0, 32768}, {com, com + 4}, {app1, app1 + 4},
                                            {app1 + 4, app1 + 4 + exif.size()}}));
}

TEST(FocusRead, LoadedRanges) {
    Loaded l;
    l.insert(10, 20);
    l.insert(30, 40);
    // An empty range leaves no trace, even where it touches no other.
    l.insert(5, 5);
    EXPECT_EQ(l.ranges(), (std::vector<Range>{{10, 20}, {30, 40}}));
    l.insert(20, 25);  // touching merges
    EXPECT_EQ(l.ranges(), (std::vector<Range>{{10, 25}, {30, 40}}));
    l.insert(0, 100);
    EXPECT_EQ(l.ranges(), (std::vector<Range>{{0, 100}}));
    EXPECT_TRUE(l.contains(0, 100));
    EXPECT_FALSE(l.contains(50, 101));
}

TEST(FocusRead, WantAndTable) {
    Bytes image(200, 0);
    // Tag 271 points to 10 bytes at 150. Tag 272 has 3 bytes, which stand in its value field at 50
    // + 2 + 12 + 8 = 72. The last entry would need 4,000 bytes from 100 on.
    const Bytes dir = directory({{271, 2, 10, 150}, {272, 2, 3, 0}, {1, 99, 1, 0}, {2, 4, 1000, 100}});
    std::copy(dir.begin(), dir.end(), image.begin() + 50);
    Loaded loaded;
    {
        // An empty want is met at once. A want past the image is cut to its 200 bytes, and {50,
        // 52} stays separate although {10, 200} covers it.
        Want w(image, loaded, LE);
        EXPECT_TRUE(w.want(10, 10));
        EXPECT_FALSE(w.want(10, 300));
        // Offset 0 and the image's end give an empty table, whereas a table that is not loaded yet
        // gives no value and asks for its count.
        EXPECT_EQ(w.table(0), std::vector<TableEntry>{});
        EXPECT_EQ(w.table(200), std::vector<TableEntry>{});
        EXPECT_FALSE(w.table(50));
        EXPECT_EQ(w.wanted(), (std::vector<Range>{{10, 200}, {50, 52}}));
    }
    loaded.insert(50, 52);
    {
        // With the count of 4 loaded, the whole directory is wanted, including the two bytes
        // already there.
        Want w(image, loaded, LE);
        EXPECT_FALSE(w.table(50));
        EXPECT_EQ(w.wanted(), (std::vector<Range>{{50, 50 + 2 + 48 + 4}}));
    }
    loaded.insert(0, 200);
    Want w(image, loaded, LE);
    // The bad type and the count running past the image are skipped.
    EXPECT_EQ(w.table(50), (std::vector<TableEntry>{{150, 160, 271, 2}, {72, 75, 272, 2}}));
    EXPECT_TRUE(w.wanted().empty());
}

TEST(FocusRead, OverBudgetTexts) {
    EXPECT_EQ(OverBudget{}.message(), "focus data larger than a header");
    EXPECT_EQ(OverBudget{}.debug(), "OverBudget");
    EXPECT_TRUE(IoError::budget().over_budget());
}

}  // namespace
}  // namespace zorva::meta::focus_read
