// The database header, the committed prefix of a log, the log laid over the file and page
// access: every rule with its exact message, on files made by the sqlite3 program and
// changed byte by byte.

#include <gtest/gtest.h>

#include <fcntl.h>

#include <array>
#include <cstring>

#include "database_samples.h"

// A named namespace: the sources of the test program are compiled in batches, and what this
// file brings into scope must not reach the next file's.
namespace sqlite_header_tests {

namespace sq = zorva::sqlitefile;
using namespace zorva_test;
using namespace zorva_test::sqlite_samples;

using ByteVector = std::vector<std::uint8_t>;

// Builds small databases and write-ahead logs in memory, changes chosen bytes and compares the
// reader's answer, down to the exact message, with what each rule demands. plain_image supplies
// the starting file, plain_page cuts pages from it, and make_wal_log wraps pages in frames whose
// salts and checksums are right. The big-endian words of both are written with wal_put_u32. Damage
// is done either before the log is built, so that its checksums still match, or afterwards, so
// that they may not. Some tests call committed_wal_prefix, which cuts a log at its last commit;
// others give the log uncut to open_with_wal, which has its own rules and messages.
void wal_put_u32(ByteVector& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<std::uint8_t>(v >> 24);
    b[at + 1] = static_cast<std::uint8_t>(v >> 16);
    b[at + 2] = static_cast<std::uint8_t>(v >> 8);
    b[at + 3] = static_cast<std::uint8_t>(v);
}

// A small database of 512-byte pages made by the program: one table t (id INTEGER PRIMARY
// KEY, v) of three rows, padded with empty pages to `pages` (which the header then counts).
ByteVector plain_image(std::size_t pages = 0) {
    // The script runs once per process and later calls copy the kept bytes. They are read into
    // memory before the temporary directory goes out of scope.
    static const ByteVector made = [] {
        TempDir dir;
        std::string out;
        EXPECT_TRUE(shared_python().run(patch_script(), "plain " + shell_quote(dir / "plain.db"), out)) << out;
        return read_file(dir / "plain.db");
    }();
    ByteVector image = made;
    // Only growth is possible: the default 0, or a count the file already reaches, leaves the
    // image as the program wrote it. For 8 pages the image becomes 4,096 bytes, the new ones zero,
    // and the word at offset 28 becomes 8, so header and length agree.
    if (pages * 512 > image.size()) {
        image.resize(pages * 512);
        wal_put_u32(image, 28, static_cast<std::uint32_t>(pages));
    }
    return image;
}

// `commit` is 0 for a frame inside a transaction and the database size in pages on the frame that
// commits it. `bytes` is cut or padded with zeros to the page size when the log is built.
struct LogFrame {
    std::uint32_t page;
    std::uint32_t commit;
    ByteVector bytes;
};

// Every frame has to repeat both salts of the log header, so the values themselves don't matter as
// long as the header and the frames share them.
constexpr std::uint32_t LOG_SALT1 = 0x11223344;
constexpr std::uint32_t LOG_SALT2 = 0x55667788;

// A log of 512-byte frames with true salts and checksums (big-endian words).
ByteVector make_wal_log(const std::vector<LogFrame>& frames, std::size_t page_size = 512) {
    // The header is 32 bytes: magic, format version, page size, a word left at zero, two salts,
    // then the checksum of the 24 bytes before it.
    ByteVector log(32);
    wal_put_u32(log, 0, 0x377F0683);
    wal_put_u32(log, 4, 3007000);
    wal_put_u32(log, 8, static_cast<std::uint32_t>(page_size));
    wal_put_u32(log, 16, LOG_SALT1);
    wal_put_u32(log, 20, LOG_SALT2);
    // The header's sums start from zero and then seed the first frame. The `true` reads the words
    // as big-endian, which has to agree with the magic written above.
    auto [s0, s1] = sq::wal_checksum(std::span(log).first(24), true, 0, 0);
    wal_put_u32(log, 24, s0);
    wal_put_u32(log, 28, s1);
    for (const LogFrame& f : frames) {
        ByteVector header(24);
        wal_put_u32(header, 0, f.page);
        wal_put_u32(header, 4, f.commit);
        wal_put_u32(header, 8, LOG_SALT1);
        wal_put_u32(header, 12, LOG_SALT2);
        ByteVector page = f.bytes;
        page.resize(page_size);
        // A frame's sums cover the first 8 bytes of its header and then its page, and carry on
        // from the frame before. A changed page therefore spoils its own frame and every later
        // one. The salts at 8 to 15 lie outside the sums and are compared on their own.
        std::tie(s0, s1) = sq::wal_checksum(std::span(header).first(8), true, s0, s1);
        std::tie(s0, s1) = sq::wal_checksum(page, true, s0, s1);
        wal_put_u32(header, 16, s0);
        wal_put_u32(header, 20, s1);
        log.insert(log.end(), header.begin(), header.end());
        log.insert(log.end(), page.begin(), page.end());
    }
    return log;
}

// Pages count from 1: page 2 is bytes 512 to 1,023. The image must hold page n in full.
ByteVector plain_page(const ByteVector& image, std::uint32_t n) {
    return ByteVector(image.begin() + (n - 1) * 512, image.begin() + n * 512);
}

// Turns an open into one string, so that success and each refusal can be compared the same way.
// Unlike open_files, it hands over the log without cutting it to its committed part.
std::string sqlite_open_error(ByteVector image, const ByteVector& log = {}, const sq::Limits& limits = {}) {
    auto db = sq::Database::open_with_wal(std::move(image), log, limits);
    return db ? "opened" : db.error().message();
}

// Each case breaks one field of an otherwise good file, so the message can only come from that
// field's rule.
TEST(SqliteHeader, EveryHeaderRuleRefusesWithItsMessage) {
    struct Case {
        const char* what;
        std::size_t offset;
        std::vector<std::uint8_t> bytes;
        const char* message;
        zorva::base::ErrorKind kind;
    };
    using K = zorva::base::ErrorKind;
    // The values sit just outside what is allowed. 768 lies within the range of page sizes but is
    // no power of two, and 33 reserved bytes leave 512 - 33 = 479 usable ones, one short of the
    // minimum.
    const std::vector<Case> cases = {
        {"sixteenth byte not zero", 15, {'!'}, "invalid SQLite header signature", K::Malformed},
        {"signature", 0, {'s'}, "invalid SQLite header signature", K::Malformed},
        {"page size 0", 16, {0, 0}, "invalid SQLite page size", K::Malformed},
        {"page size 768", 16, {3, 0}, "invalid SQLite page size", K::Malformed},
        {"write version 3", 18, {3}, "unsupported SQLite file format version", K::Unsupported},
        {"read version 0", 19, {0}, "unsupported SQLite file format version", K::Unsupported},
        {"maximum fraction", 21, {65}, "invalid SQLite payload fractions", K::Malformed},
        {"minimum fraction", 22, {31}, "invalid SQLite payload fractions", K::Malformed},
        {"leaf fraction", 23, {33}, "invalid SQLite payload fractions", K::Malformed},
        {"usable size 479", 20, {33}, "SQLite usable page size is below 480 bytes", K::Malformed},
        {"schema format 5", 44, {0, 0, 0, 5}, "unsupported SQLite schema format", K::Unsupported},
        {"text encoding 4", 56, {0, 0, 0, 4}, "unsupported SQLite text encoding", K::Unsupported},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new copy per case keeps the damage of one case out of the next.
        ByteVector image = plain_image();
        std::copy(c.bytes.begin(), c.bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(c.offset));
        EXPECT_EQ(sqlite_open_error(image), c.message);
        // The message alone doesn't tell a malformed file from an unsupported one, so the kind is
        // checked by a second open of the same image.
        EXPECT_EQ(sq::Database::open_with_wal(image, {}).error().kind(), c.kind);
    }
    const ByteVector image = plain_image();
    // The header is 100 bytes long, so 99 is the longest input that must fail as truncated.
    EXPECT_EQ(sqlite_open_error(ByteVector(image.begin(), image.begin() + 99)), "truncated SQLite header");
}

TEST(SqliteHeader, PageSizesAndReservedBytes) {
    // 65,536 doesn't fit in the 16-bit field, so the format stores it as 1.
    EXPECT_EQ(sq::sqlite_page_size(1).value(), 65'536u);
    EXPECT_EQ(sq::sqlite_page_size(512).value(), 512u);
    // 0, 100 and 256 are below the smallest page size of 512; 768 and 1000 are above it but are no
    // powers of two.
    for (std::uint16_t raw : {0, 100, 768, 256, 1000})
        EXPECT_EQ(sq::sqlite_page_size(raw).error().message(), "invalid SQLite page size") << raw;
    ByteVector header = plain_image();
    header.resize(100);
    // 512 - 32 = 480 is the smallest usable size accepted, and the call returns the reserved byte
    // count. One more reserved byte has to fail.
    header[20] = 32;
    EXPECT_EQ(sq::validate_header_fields(header, 512).value(), 32u);
    header[20] = 33;
    EXPECT_EQ(sq::validate_header_fields(header, 512).error().message(), "SQLite usable page size is below 480 bytes");
    header[20] = 0;
    EXPECT_EQ(sq::validate_header_fields(std::span(header).first(30), 512).error().message(), "truncated SQLite header");
    // The last byte of the header is at offset 99. Four bytes from 98 would reach 101 and two from
    // 99 would reach 100, so both reads start inside the buffer and run off its end.
    EXPECT_EQ(sq::be_u32(header, 98).error().message(), "truncated SQLite integer");
    EXPECT_EQ(sq::be_u16(header, 99).error().message(), "truncated SQLite integer");
}

TEST(SqliteHeader, ImageLengthAndPageCount) {
    // 4,096 pages make 2,097,152 bytes; the one extra byte makes the length no multiple of 512.
    // The 300-byte case below has a full header but not one whole page.
    ByteVector image = plain_image(4096);
    image.push_back(0);
    EXPECT_EQ(sqlite_open_error(image), "SQLite image is not a whole number of pages");
    const ByteVector plain = plain_image();
    EXPECT_EQ(sqlite_open_error(ByteVector(plain.begin(), plain.begin() + 300)), "SQLite image is not a whole number of pages");
    sq::Limits few;
    // One page fewer than the file has. The message is about the page count, while the kind has to
    // be TooLarge, as the file itself is sound.
    few.max_pages = 7;
    EXPECT_EQ(sqlite_open_error(plain_image(8), {}, few), "invalid SQLite image page count");
    EXPECT_EQ(sq::Database::open_with_wal(plain_image(8), {}, few).error().kind(), zorva::base::ErrorKind::TooLarge);
    EXPECT_EQ(sqlite_open_error(plain_image(8)), "opened");

    // In-header size 10 in a file of 8 pages: trusted only when the change counter is set
    // and the version-valid-for number matches it.
    struct Case {
        std::uint32_t counter, valid_for;
        const char* result;
        std::uint32_t visible;
    };
    // With 7 and 7 the header's 10 is believed and exceeds the 8 pages present, so the open fails.
    // With 7 and 6, or a counter of 0, the 10 is ignored and the file's length gives 8.
    for (const Case& c : std::vector<Case>{{7, 7, "SQLite header page count exceeds image", 0},
                                           {7, 6, "opened", 8},
                                           {0, 0, "opened", 8}}) {
        SCOPED_TRACE(c.counter * 10 + c.valid_for);
        ByteVector padded = plain_image(8);
        wal_put_u32(padded, 28, 10);
        wal_put_u32(padded, 24, c.counter);
        wal_put_u32(padded, 92, c.valid_for);
        auto db = sq::Database::open_with_wal(padded, {});
        EXPECT_EQ(db ? "opened" : db.error().message(), c.result);
        if (db) EXPECT_EQ(db->page_count(), c.visible);
    }
    // A header count below the file's length is accepted and hides the tail: pages 6 to 8 have
    // bytes but count as outside. Page 0 is outside too, as numbering starts at 1.
    ByteVector smaller = plain_image(8);
    wal_put_u32(smaller, 28, 5);
    auto db = sq::Database::open_with_wal(smaller, {});
    ASSERT_TRUE(db) << db.error().message();
    EXPECT_EQ(db->page_count(), 5u);
    EXPECT_EQ(db->page(6).error().message(), "page 6 is outside database");
    EXPECT_EQ(db->page(0).error().message(), "page 0 is outside database");
}

// A file that ends before the bytes it was opened with (it shrank after it was measured): the
// read fails as an i/o error that says where, whichever read meets the end.
TEST(SqliteHeader, AFileThatEndsEarlyFailsAsARead) {
    TempDir dir;
    const ByteVector image = plain_image();
    // The last part keeps only the first 512 bytes, so the full image must have a second page to
    // lose.
    ASSERT_GE(image.size(), 1024u);
    // Writes `bytes` but declares `size`, which may be larger. That gap stands in for a file that
    // shrank after it was measured. Each call overwrites the same path.
    const auto opened = [&](const ByteVector& bytes, std::uint64_t size) {
        const auto path = dir / "shrunk.db";
        write_file(path, bytes);
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_GE(fd, 0);
        return sq::ByteSource::file(fd, size);
    };
    std::array<std::uint8_t, 16> some{};
    // The 16 bytes asked for lie within the declared 4,096, so the failure has to come from the
    // empty file and not from a range check.
    const auto short_read = opened({}, 4096).read(0, some);
    ASSERT_FALSE(short_read);
    EXPECT_EQ(short_read.error(), sq::Error::io("the file ends early"));
    EXPECT_EQ(short_read.error().kind(), zorva::base::ErrorKind::Io);

    // The same failure met during an open also names the step that was reading.
    const auto header = sq::Database::open(opened({}, image.size()), {}, 0);
    ASSERT_FALSE(header);
    EXPECT_EQ(header.error(), sq::Error::io("cannot read the SQLite header: the file ends early"));

    // The schema on page 1 is there; the table's page 2 is not.
    auto db = sq::Database::open(opened(ByteVector(image.begin(), image.begin() + 512), image.size()), {}, 0);
    ASSERT_TRUE(db) << db.error();
    const sq::LiveTable* t = db->table("t");
    ASSERT_TRUE(t);
    // The message expected below names page 2, so the table's root has to be there.
    ASSERT_EQ(t->root_page, 2u);
    const auto rows = db->read_table(t->root_page, 2);
    ASSERT_FALSE(rows);
    EXPECT_EQ(rows.error(), sq::Error::io("page 2 can't be read: the file ends early"));
}

TEST(SqliteHeader, TextEncodingFieldZeroAndOneAreUtf8) {
    for (std::uint8_t field : {0, 1}) {
        ByteVector image = plain_image();
        // The field is the big-endian word at 56 to 59. The program's own values are small, so its
        // upper bytes are already zero and setting the last one sets the whole field.
        image[59] = field;
        auto db = sq::Database::open_with_wal(image, {});
        ASSERT_TRUE(db) << db.error().message();
        EXPECT_EQ(db->encoding(), sq::TextEncoding::Utf8);
    }
}

TEST(SqliteWal, CommittedPrefixRules) {
    const ByteVector image = plain_image();
    const ByteVector p2 = plain_page(image, 2);
    // Only the second frame commits, which leaves one frame before the commit and one uncommitted
    // after it.
    const ByteVector whole = make_wal_log({{2, 0, p2}, {2, 2, p2}, {2, 0, p2}});
    // 24 bytes of frame header and a 512-byte page make 536, so the committed part of `whole` ends
    // at 32 + 2 * 536 = 1,104 of its 1,640 bytes.
    const std::size_t frame = 512 + 24;
    EXPECT_EQ(sq::committed_wal_prefix(image, {}).value(), 0u);
    EXPECT_EQ(sq::committed_wal_prefix(image, whole).value(), 32 + 2 * frame) << "the frame after the commit is dropped";
    EXPECT_EQ(sq::committed_wal_prefix(image, make_wal_log({{2, 0, p2}})).value(), 0u) << "no commit frame";
    {
        ByteVector cut = whole;
        // Ends at byte 836, in the middle of the commit frame. The first frame is complete, but
        // without a commit it counts for nothing.
        cut.resize(32 + frame + frame / 2);
        EXPECT_EQ(sq::committed_wal_prefix(image, cut).value(), 0u) << "a partial commit frame is never read";
    }
    struct Damage {
        const char* what;
        std::size_t offset;
        std::uint8_t byte;
        std::size_t prefix;
    };
    // Damage to the second frame loses the only commit, so the prefix is 0. Damage to the third
    // comes after the commit and leaves the prefix at 1,104. None of these is an error: a bad
    // frame just ends the valid log.
    for (const Damage& d : std::vector<Damage>{{"checksum of the second frame's page", 32 + frame + 24 + 7, 0x5a, 0},
                                               {"salt of the second frame", 32 + frame + 8, 0x00, 0},
                                               {"page number 0 in the second frame", 32 + frame + 3, 0x00, 0},
                                               {"checksum of the third frame", 32 + 2 * frame + 100, 0x01,
                                                32 + 2 * frame}}) {
        SCOPED_TRACE(d.what);
        ByteVector log = whole;
        // A `byte` of 0 means clear the byte, since a value XORed with itself is 0; any other
        // value flips those bits. Page number 2 becomes 0 this way.
        log[d.offset] ^= d.byte == 0 ? log[d.offset] : d.byte;
        EXPECT_EQ(sq::committed_wal_prefix(image, log).value(), d.prefix);
    }

    struct Refusal {
        const char* what;
        std::size_t offset;
        std::uint8_t byte;
        const char* message;
    };
    // Here the byte is overwritten, not flipped. Damage to the log's header is an error, unlike
    // damage to a frame. Byte 10 set to 4 turns the page size 512 into 1,024, a valid size that
    // doesn't match the database. The salt is inside the summed 24 bytes, so changing it shows up
    // as a bad checksum.
    for (const Refusal& r : std::vector<Refusal>{{"magic", 3, 0x84, "invalid WAL header"},
                                                 {"format version", 7, 0x19, "invalid WAL header"},
                                                 {"page size", 10, 0x04, "WAL page size mismatch"},
                                                 {"header checksum", 27, 0x00, "invalid WAL header checksum"},
                                                 {"header salt", 16, 0x99, "invalid WAL header checksum"}}) {
        SCOPED_TRACE(r.what);
        ByteVector log = whole;
        log[r.offset] = r.byte;
        EXPECT_EQ(sq::committed_wal_prefix(image, log).error().message(), r.message);
    }
    EXPECT_EQ(sq::committed_wal_prefix(image, std::span(whole).first(31)).error().message(), "truncated WAL header");
    // 17 bytes stop halfway through the page size at offsets 16 and 17.
    EXPECT_EQ(sq::committed_wal_prefix(std::span(image).first(17), whole).error().message(), "truncated SQLite header");
    ByteVector other_size = image;
    other_size[16] = 4;  // 1024 in the file, 512 in the log
    EXPECT_EQ(sq::committed_wal_prefix(other_size, whole).error().message(), "WAL page size mismatch");
}

TEST(SqliteWal, ChecksumWordsAndOrder) {
    const ByteVector bytes = {0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 9, 9, 9};
    // s0 += 1 + 0 = 1, s1 += 2 + 1 = 3; s0 += 3 + 3 = 7, s1 += 4 + 7 = 14; the 3 bytes left out.
    EXPECT_EQ(sq::wal_checksum(bytes, true, 0, 0), std::make_pair(7u, 14u));
    const ByteVector little = {1, 0, 0, 0, 2, 0, 0, 0};
    // The starting sums take part: 10 + 1 + 20 = 31, then 20 + 2 + 31 = 53.
    EXPECT_EQ(sq::wal_checksum(little, false, 10, 20), std::make_pair(31u, 53u));
    const ByteVector wrap = {0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0};
    // 1 + 0xffffffff wraps to 0 in 32 bits, and the second sum then adds only zeros.
    EXPECT_EQ(sq::wal_checksum(wrap, true, 1, 0), std::make_pair(0u, 0u));
}

// These logs reach the open uncut, so a bad frame is refused here, where committed_wal_prefix
// would merely stop at it.
TEST(SqliteWal, LogRulesOfTheOpen) {
    const ByteVector image = plain_image(8);
    const ByteVector p2 = plain_page(image, 2);
    const ByteVector good = make_wal_log({{2, 8, p2}});
    EXPECT_EQ(sqlite_open_error(image, good), "opened");
    struct Case {
        const char* what;
        ByteVector log;
        const char* message;
    };
    ByteVector bad_magic = good;
    bad_magic[3] = 0x80;
    ByteVector bad_version = good;
    bad_version[7] = 0;
    ByteVector bad_size = good;
    bad_size[10] = 4;
    ByteVector partial = good;
    partial.pop_back();
    ByteVector bad_salt = good;
    bad_salt[32 + 8] ^= 1;
    // make_wal_log sums the page as given, so the checksums are right and only the look at page
    // 1's content can refuse the log.
    ByteVector page1_signature = make_wal_log({{1, 8, ByteVector(512, 'x')}});
    ByteVector page1_size = plain_page(image, 1);
    // Bytes 16 and 17 become 4 and 0, which is 1,024, while the log and the file use 512.
    page1_size[16] = 4;
    const std::vector<Case> cases = {
        {"short", ByteVector(good.begin(), good.begin() + 31), "truncated WAL header"},
        {"magic", bad_magic, "invalid WAL magic"},
        {"version", bad_version, "invalid WAL page size or format version"},
        {"page size", bad_size, "invalid WAL page size or format version"},
        {"partial frame", partial, "WAL ends with a partial frame"},
        {"page 0", make_wal_log({{0, 8, p2}}), "invalid WAL frame page or salt"},
        {"page past the limit", make_wal_log({{16'777'217, 8, p2}}), "invalid WAL frame page or salt"},
        {"salt", bad_salt, "invalid WAL frame page or salt"},
        {"commit size", make_wal_log({{2, 16'777'217, p2}}), "WAL commit database size is too large"},
        {"page 1 signature", page1_signature, "invalid SQLite header page in WAL"},
        {"page 1 page size", make_wal_log({{1, 8, page1_size}}), "WAL page 1 changes SQLite page size"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(sqlite_open_error(image, c.log), c.message);
    }
    sq::Limits few;
    // The limit is inclusive: three frames are refused and two are opened.
    few.max_wal_frames = 2;
    EXPECT_EQ(sqlite_open_error(image, make_wal_log({{2, 0, p2}, {2, 0, p2}, {2, 8, p2}}), few), "WAL has too many frames");
    EXPECT_EQ(sqlite_open_error(image, make_wal_log({{2, 0, p2}, {2, 8, p2}}), few), "opened");
}

TEST(SqliteWal, LoggedPagesOverlayTheFile) {
    const ByteVector image = plain_image(8);
    // Each page gets its own fill byte, so one byte read back tells which frame it came from.
    ByteVector first(512, 0xa1), second(512, 0xb2), past(512, 0xc3);
    // Pages 9, 10 and 12 only in the log; page 11 nowhere; the log says 12 pages.
    const ByteVector log = make_wal_log({{5, 0, first}, {9, 0, past}, {5, 0, second}, {10, 0, past}, {12, 12, past}});
    auto db = sq::Database::open_with_wal(image, log);
    ASSERT_TRUE(db) << db.error().message();
    // The size in the commit frame replaces the 8 pages of the file.
    EXPECT_EQ(db->page_count(), 12u);
    EXPECT_EQ((*db->page(5))[0], 0xb2) << "the later frame of a page wins";
    EXPECT_EQ((*db->page(9))[0], 0xc3);
    EXPECT_EQ((*db->page(12))[0], 0xc3);
    // Page 11 is within the 12 pages but has no bytes in either place, so it is truncated; page 13
    // is past the count and so outside.
    EXPECT_EQ(db->page(11).error().message(), "page 11 is truncated");
    EXPECT_EQ(db->page(13).error().message(), "page 13 is outside database");
    // Page 3 has no frame and comes from the file, at offset (3 - 1) * 512 = 1,024.
    EXPECT_TRUE(std::equal(db->page(3)->begin(), db->page(3)->end(), image.begin() + 1024));
    // Eight pages of the file plus 9, 10 and 12 from the log make 11. The two frames of page 5
    // count once.
    EXPECT_EQ(db->held_bytes(), 11u * 512) << "page 11 is not held";

    // A log without a commit frame leaves the file's own count.
    auto uncommitted = sq::Database::open_with_wal(image, make_wal_log({{9, 0, past}}));
    ASSERT_TRUE(uncommitted) << uncommitted.error().message();
    EXPECT_EQ(uncommitted->page_count(), 8u);
    EXPECT_EQ(uncommitted->page(9).error().message(), "page 9 is outside database") << "even though the log holds it";

    // A log copy of page 1 is the header the counts come from.
    ByteVector page1 = plain_page(image, 1);
    wal_put_u32(page1, 28, 6);
    // Neither frame commits, so no frame gives a size. The count has to come from the logged page
    // 1, which says 6 where the file's own header says 8.
    auto relogged = sq::Database::open_with_wal(image, make_wal_log({{1, 0, page1}, {3, 0, plain_page(image, 3)}}));
    ASSERT_TRUE(relogged) << relogged.error().message();
    EXPECT_EQ(relogged->page_count(), 6u);
}

}  // namespace sqlite_header_tests
