// The zip reader against Python's zipfile, its refusals of damaged archives, and its
// budgets per member and per archive.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "limited_child.h"
#include "peak_memory.h"
#include "sanitizer_bounds.h"
#include "python_ref.h"
#include "shared_tools.h"
#include "zip_fixture.h"
#include "zorva/foreign/zip.h"
#include "zorva/json/value_dump.h"

namespace {

namespace pi = zorva::foreign;
using zorva::base::ErrorCause;
using zorva::base::ErrorKind;
namespace zip = zorva_test::zip;
constexpr std::uint64_t MIB = std::uint64_t{1} << 20;

// Copies the bytes into a string, NUL bytes included, because the calls to read_zip here take
// whole archives as strings.
std::string zipt_read(const std::filesystem::path& path) {
    const auto bytes = zorva_test::read_file(path);
    return {bytes.begin(), bytes.end()};
}

// Turns each pair of hex digits into one byte, so "4a4b" gives "JK". Writing the bound as i + 1 <
// size keeps an empty string from wrapping around, and drops an odd last digit. A pair that
// doesn't start with a hex digit makes std::stoi throw.
std::string zipt_unhex(const std::string& hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// Reduces the members to name and contents, in the reader's order, so that one comparison with a
// literal list checks names, bytes, count and order together.
std::vector<std::pair<std::string, std::string>> zipt_members(const std::vector<pi::ZipMember>& members) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& m : members) out.emplace_back(m.name, m.bytes);
    return out;
}

TEST(ReadZip, EqualsPythonsZipfile) {
    zorva_test::TempDir dir;
    std::string out;
    // The script puts its archives in the temporary folder and prints JSON rows, a member's name
    // first and its contents in hex second. The hex carries bytes that JSON text could not hold as
    // they are.
    ASSERT_TRUE(zorva_test::run_python(std::string(ZORVA_TEST_DIR) + "/py/preset_zips.py",
                                       "write " + zorva_test::shell_quote(dir.path()), out));
    // What zipfile reads, less what the reader leaves out on purpose, backslashes as "/".
    const std::set<std::string> left_out = {"__MACOSX/._a.xmp", ".DS_Store", "Presets/.hidden/d.xmp", "Presets/",
                                            "../../x.xmp"};
    std::vector<std::pair<std::string, std::string>> expected;
    for (const auto& row : zorva::json::parse_text(out)) {
        std::string name = row[0].get<std::string>();
        // The names are looked up as Python gives them, so this comes before the backslashes are
        // replaced.
        if (left_out.contains(name)) continue;
        std::replace(name.begin(), name.end(), '\\', '/');
        expected.emplace_back(name, zipt_unhex(row[1].get<std::string>()));
    }
    ASSERT_EQ(expected.size(), 8u);  // the oracle script's own members, as a check on it
    const auto read = pi::read_zip(zipt_read(dir / "oracle.zip"));
    ASSERT_TRUE(read) << read.error().message;
    // Vectors compare element by element, so the reader must also return the members in the order
    // of the script's rows.
    EXPECT_EQ(zipt_members(*read), expected);

    EXPECT_EQ(pi::read_zip(zipt_read(dir / "bzip2.zip")).error(),
              (ErrorCause{ErrorKind::Unsupported, "look.xmp: unsupported compression method 12"}));
}

TEST(ReadZip, FindsTheEndRecordOnlyWithinTheLongestComment) {
    // An entry is given as name, contents and compression method (0 stored, 8 deflate). Some tests
    // add a fourth value, the unpacked size that the headers claim in place of the real one.
    const std::vector<zip::Entry> one = {{"a.xmp", "content", 0}};
    // The comment's length is a 16-bit field, so 65,535 is the longest there is. The 22-byte end
    // record then starts 65,557 bytes before the end, the farthest place where it can lie.
    const auto with_comment = pi::read_zip(zip::archive(one, std::string(65535, 'c')));
    ASSERT_TRUE(with_comment) << with_comment.error().message;
    EXPECT_EQ(with_comment->size(), 1u);
    // A record 65,558 bytes before the end lies beyond any comment.
    std::string far = zip::archive(one) + std::string(65558 - 22, 'x');
    EXPECT_EQ(pi::read_zip(far).error(), (ErrorCause{ErrorKind::Malformed, "not a zip file"}));
    // An end record alone, with no entries, is a complete archive: it reads as an empty list, not
    // as an error.
    const auto empty = pi::read_zip(zip::end_record(0, 0, 0));
    ASSERT_TRUE(empty) << empty.error().message;
    EXPECT_TRUE(empty->empty());
}

TEST(ReadZip, RefusesDamagedArchives) {
    const std::string good = zip::archive({{"a.xmp", "content of a", 8}});
    // The cases below overwrite bytes at fixed offsets from this signature, the start of the first
    // directory entry. The fixed part of an entry takes 46 bytes, and its name follows.
    const std::size_t dir_at = good.find(std::string("PK\x01\x02", 4));
    // Keeps 20 of the entry's 46 fixed bytes, then adds an end record that points at them. Without
    // that record the case would stop at "not a zip file" and never reach the directory.
    std::string cut_entry = good.substr(0, dir_at + 20);
    cut_entry += zip::end_record(1, 20, dir_at);
    std::string long_name = good;
    long_name[dir_at + 28] = '\x7f';  // a name running past the end
    std::string wrong_directory = good;
    wrong_directory[dir_at + 3] = '\x09';
    std::string far_local = good;
    // Byte 45 is the highest of the little-endian offset stored at 42 to 45, so 0x10 there moves
    // the offset up by 268,435,456.
    far_local[dir_at + 45] = '\x10';  // the local header's offset beyond the archive
    // A local header whose signature sits in the archive's last 4 bytes (its comment).
    std::string short_dir = std::string("PK\x01\x02", 4) + std::string(42, '\0') + "n";
    short_dir[28] = 1;  // name length
    // The archive is this 47-byte entry, the 22-byte end record and a 4-byte comment. The offset
    // 47 + 22 = 69 is thus where the comment starts: the signature found there matches, but the
    // rest of the local header is missing.
    short_dir[42] = static_cast<char>(short_dir.size() + 22);
    const std::string short_local = short_dir + zip::end_record(1, short_dir.size(), 0, std::string("PK\x03\x04", 4));
    // Headers rewritten to say "deflated" over bytes that are no deflate stream, or half of one.
    const auto as_deflated = [](std::string archive) {
        // The method stands at offset 8 of the local header, which opens the archive, and at
        // offset 10 of the directory entry. Both are changed so that the two headers still agree
        // and the reader gets as far as the data.
        archive[8] = 8;
        archive[archive.find(std::string("PK\x01\x02", 4)) + 10] = 8;
        return archive;
    };
    // Deflate reads bits from the lowest up: 0xff starts with a final-block bit of 1 and then the
    // block type 3, which is reserved. The very first byte is therefore refused.
    const std::string corrupt = as_deflated(zip::archive({{"bad.xmp", std::string(4, '\xff'), 0}}));
    const std::string packed = zip::deflate_raw(std::string(5000, 's') + "tail");
    // The claimed size is the real one, 5,000 + 4 bytes, so the size budget can't be what fails:
    // only the missing half of the stream can.
    const std::string short_stream =
        as_deflated(zip::archive({{"s.xmp", packed.substr(0, packed.size() / 2), 0, 5004}}));
    std::string truncated = zip::archive({{"a.xmp", std::string(100, 'a'), 0}});
    // Only the directory's copy of the size changes. The expected "truncated" therefore also fixes
    // an order: running past the archive is reported ahead of a disagreement with the local header
    // or an overlap with the directory.
    truncated[truncated.find(std::string("PK\x01\x02", 4)) + 23] = '\x10';  // a packed size past the end

    const struct {
        const char* what;
        std::string archive;
        std::string error;
    } cases[] = {
        {"empty input", "", "not a zip file"},
        {"under 22 bytes", std::string(21, '\0'), "not a zip file"},
        {"no end record", std::string(100, 'x'), "not a zip file"},
        {"directory with a wrong signature", wrong_directory, "bad zip central directory"},
        {"directory entry cut short", cut_entry, "bad zip"},
        {"name past the end", long_name, "bad zip"},
        {"local header beyond the archive", far_local, "a.xmp: bad local header"},
        {"local header cut short", short_local, "bad zip"},
        {"member data past the end", truncated, "a.xmp: truncated"},
        {"stream ends too soon", short_stream, "s.xmp: compressed data ends too soon"},
        {"stream that is not deflate", corrupt, "bad.xmp: invalid block type"},
    };
    for (const auto& c : cases) {
        const auto read = pi::read_zip(c.archive);
        // Must be an ASSERT: calling error() on a result that holds a value is undefined.
        ASSERT_FALSE(read) << c.what;
        EXPECT_EQ(read.error(), (ErrorCause{ErrorKind::Malformed, c.error})) << c.what;
    }
}

// A member left out by its name must not fail the archive, even when its local header is damaged.
// The second half puts the same damage on an ordinary name, to show that the flag really does
// cause a failure there.
TEST(ReadZip, SkippedMembersAreNotChecked) {
    zip::Entry fork{"__MACOSX/._a.xmp", "fork", 0};
    fork.bad_local_signature = true;
    // A member without a name would be written as the folder it goes into.
    const auto read = pi::read_zip(zip::archive({fork, {"", "nameless", 0}, {"a.xmp", "look", 8}}));
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_EQ(zipt_members(*read), (std::vector<std::pair<std::string, std::string>>{{"a.xmp", "look"}}));
    zip::Entry broken{"b.xmp", "x", 0};
    broken.bad_local_signature = true;
    EXPECT_EQ(pi::read_zip(zip::archive({broken})).error(), (ErrorCause{ErrorKind::Malformed, "b.xmp: bad local header"}));
}

TEST(ReadZip, BudgetsPerMemberAndPerArchive) {
    const std::string zeros_mib(1 << 20, '\0');
    // A member that claims 10 bytes may unpack to 2 × 10 + 1,024, not to 5,000.
    EXPECT_EQ(pi::read_zip(zip::archive({{"liar.xmp", std::string(5000, '\0'), 8, 10}})).error(),
              (ErrorCause{ErrorKind::TooLarge, "liar.xmp: unpacks to more than 256 MB, too much"}));
    // Exactly 1,044 bytes still pass, so the allowance is inclusive, and a member may unpack to
    // more than it claims. The message above names the limit per member, 256 MB, not this smaller
    // allowance.
    EXPECT_TRUE(pi::read_zip(zip::archive({{"fair.xmp", std::string(1044, '\0'), 8, 10}})));

    // The limit for one member comes first, 1 MiB, then the one for the whole archive, 2 MiB.
    const pi::ZipLimits small{1 << 20, 2 << 20};
    // The size in the message is the budget that applied, in whole megabytes rounded down. In the
    // last case a and b take 1,048,576 + 614,400 bytes, which leaves 434,176 of 2,097,152: too
    // little for the 614,400 of c, and reported as "0 MB". With nothing left at all, empty members
    // still read, stored or deflated.
    const struct {
        const char* what;
        std::vector<zip::Entry> entries;
        std::string error;  // empty: read
    } cases[] = {
        {"member at its limit", {{"a", zeros_mib, 8}}, ""},
        {"member one byte over", {{"a", zeros_mib + '\0', 8}}, "a: unpacks to more than 1 MB, too much"},
        {"stored member one byte over", {{"a", zeros_mib + '\0', 0}}, "a: unpacks to more than 1 MB, too much"},
        {"archive at its limit, then an empty member",
         {{"a", zeros_mib, 8}, {"b", zeros_mib, 0}, {"c", "", 0}, {"d", "", 8}},
         ""},
        {"archive at its limit, then one byte",
         {{"a", zeros_mib, 8}, {"b", zeros_mib, 8}, {"c", std::string(1, '\0'), 0}},
         "c: unpacks to more than 0 MB, too much"},
        {"what is left of the archive is the budget",
         {{"a", zeros_mib, 8}, {"b", std::string(600 << 10, '\0'), 8}, {"c", std::string(600 << 10, '\0'), 8}},
         "c: unpacks to more than 0 MB, too much"},
    };
    for (const auto& c : cases) {
        const auto read = pi::read_zip(zip::archive(c.entries), small);
        if (c.error.empty()) {
            ASSERT_TRUE(read) << c.what << ": " << read.error().message;
            EXPECT_EQ(read->size(), c.entries.size()) << c.what;
        } else {
            ASSERT_FALSE(read) << c.what;
            EXPECT_EQ(read.error(), (ErrorCause{ErrorKind::TooLarge, c.error})) << c.what;
        }
    }
}

// Members that claim far more than their bytes can hold keep no buffer of that size: eight
// of them claiming 4 GiB each, with a few bytes of data, add little memory.
TEST(ReadZip, ClaimedSizesDoNotHoldMemory) {
    std::vector<zip::Entry> liars;
    for (int i = 0; i < 8; ++i) liars.push_back({"liar" + std::to_string(i) + ".xmp", "small", 8, 0xfffffff0});
    const std::string archive = zip::archive(liars);
    // Declared outside the lambda so that the members outlive the measurement and their buffers
    // can be examined below. The archive is built earlier, so its own memory is not counted as
    // growth.
    std::expected<std::vector<pi::ZipMember>, ErrorCause> read;
    const std::uint64_t added = zorva_test::peak_growth([&] { read = pi::read_zip(archive); });
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_EQ(read->size(), 8u);
    EXPECT_LT(added, zorva_test::memory_bound(std::uint64_t{64} << 20));
    // Sums capacity, not size: the contents are only 8 × 5 = 40 bytes, but a buffer reserved from
    // the claimed size and never given back would show here. The peak above covers buffers that
    // were freed again.
    std::size_t held = 0;
    for (const auto& m : *read) held += m.bytes.capacity();
    EXPECT_LT(held, std::size_t{1} << 20);
}

TEST(ReadZip, RealMemberLimit) {
    // One byte over 256 MiB, read with the default limits. The small limits of the budget test
    // would not notice a change to those.
    const std::string just_over((std::size_t{256} << 20) + 1, '\0');
    const std::string packed = zip::archive({{"huge.xmp", just_over, 8}});
    EXPECT_EQ(pi::read_zip(packed).error(), (ErrorCause{ErrorKind::TooLarge, "huge.xmp: unpacks to more than 256 MB, too much"}));
}

// Entries that share bytes with another, lie before the one listed ahead of them, or whose
// local header tells other sizes than the directory are refused (here always b.xmp): the
// archive fails, or, for an import that lists what it skips, that member alone is skipped.
TEST(ReadZip, MembersWhoseHeadersDisagreeAreRefused) {
    const zip::Entry a{"a.xmp", "first member", 8};
    zip::Entry shared{"b.xmp", "first member", 8};
    // Points b.xmp at the local header of entry 0, a.xmp. Its contents are the same as that
    // member's, so the sizes agree and only the overlap can cause the refusal.
    shared.same_local_as = 0;
    zip::Entry local_lies{"b.xmp", "second member", 8};
    // The local header says 5 where the contents have 13 bytes.
    local_lies.local_declared = 5;
    zip::Entry described{"b.xmp", "second member", 8};
    // With a descriptor the sizes follow the data. This must read as an ordinary member, while a
    // descriptor that tells another size is refused like a local header that does.
    described.descriptor = true;
    zip::Entry described_lies = described;
    described_lies.descriptor_declared = 99;
    zip::Entry into_directory{"b.xmp", "second member", 0};
    // b.xmp is the last member, so ten more packed bytes run into the directory behind it but stay
    // inside the archive. That makes it an overlap and not "truncated".
    into_directory.packed_extra = 10;
    const std::string refused = "overlaps another member or is out of order";

    const struct {
        const char* what;
        std::string archive;
        std::string skipped;  // empty: b.xmp reads
    } cases[] = {
        {"two entries on one local header", zip::archive({a, shared}), refused},
        {"directory in the other order", zip::archive({{"b.xmp", "second member", 8}, a}, {}, true), refused},
        {"local header with another size", zip::archive({a, local_lies}), "sizes disagree with its local header"},
        {"sizes in a data descriptor", zip::archive({a, described}), ""},
        {"data descriptor with another size", zip::archive({a, described_lies}), "sizes disagree with its local header"},
        {"data running into the directory", zip::archive({a, into_directory}), "overlaps the archive's directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each archive is read twice: plainly, where one refused member fails it all, and with a
        // list, where the call succeeds and the refused member goes into the list. The plain error
        // puts the member's name before the reason; the list keeps the two apart.
        const auto whole = pi::read_zip(c.archive);
        std::vector<pi::ZipSkipped> skipped;
        pi::ZipRead listing;
        listing.skipped = &skipped;
        const auto listed = pi::read_zip(c.archive, listing);
        ASSERT_TRUE(listed) << listed.error().message;
        if (c.skipped.empty()) {
            ASSERT_TRUE(whole) << whole.error().message;
            EXPECT_EQ(zipt_members(*whole),
                      (std::vector<std::pair<std::string, std::string>>{{"a.xmp", "first member"},
                                                                         {"b.xmp", "second member"}}));
            EXPECT_TRUE(skipped.empty());
            continue;
        }
        ASSERT_FALSE(whole);
        EXPECT_EQ(whole.error(), (ErrorCause{ErrorKind::Malformed, "b.xmp: " + c.skipped}));
        EXPECT_EQ(zipt_members(*listed), (std::vector<std::pair<std::string, std::string>>{{"a.xmp", "first member"}}));
        EXPECT_EQ(skipped, (std::vector<pi::ZipSkipped>{{"b.xmp", c.skipped}}));
    }
}

// Members are unpacked only when the reader takes them, and an import's archives unpack from
// one budget: what one archive took, the next cannot.
TEST(ReadZip, AnImportsArchivesShareOneBudget) {
    // sample.jpg alone is larger than the whole budget of 2 MiB. The read succeeds only if the
    // name is turned down before anything is unpacked or charged.
    const std::string first = zip::archive({{"a.cube", std::string(3 * MIB / 2, '\0'), 8},
                                            {"sample.jpg", std::string(3 * MIB, '\0'), 8}});
    const std::string second = zip::archive({{"b.cube", std::string(MIB, '\0'), 8}, {"c.cube", "small", 8}});
    pi::ZipBudget budget{2 * MIB};
    std::vector<pi::ZipSkipped> skipped;
    pi::ZipRead how;
    // ZipRead holds only pointers to the budget and the list, so both must outlive the calls.
    // Using the same `how` for both archives is what carries the remaining budget over and
    // collects the skipped members in one list.
    how.budget = &budget;
    how.skipped = &skipped;
    how.wanted = [](std::string_view name) { return name.ends_with(".cube"); };
    const auto one = pi::read_zip(first, how);
    ASSERT_TRUE(one) << one.error().message;
    ASSERT_EQ(one->size(), 1u);
    // 2 MiB less the 1.5 MiB of a.cube leaves 524,288 bytes.
    EXPECT_EQ(budget.left, MIB / 2);
    const auto two = pi::read_zip(second, how);
    ASSERT_TRUE(two) << two.error().message;
    ASSERT_EQ(two->size(), 1u);
    EXPECT_EQ(two->front().name, "c.cube");
    // Only b.cube is listed, though the list served both reads: a member that `wanted` turns down
    // is not reported as skipped.
    EXPECT_EQ(skipped, (std::vector<pi::ZipSkipped>{{"b.cube", "unpacks to more than 0 MB, too much", ErrorKind::TooLarge}}));
    // Only the 5 bytes of c.cube are charged. b.cube needed 1 MiB with half of that left, and its
    // failed attempt costs nothing, so a small member after it still fits.
    EXPECT_EQ(budget.left, MIB / 2 - 5);
    // Without a list of skipped members the archive fails, as any failing member fails it.
    pi::ZipBudget again{2 * MIB};
    pi::ZipRead strict;
    strict.budget = &again;
    strict.wanted = how.wanted;
    // Needed for its effect on the budget too: with the full 2 MiB left, b.cube would fit and the
    // next line would find no error.
    ASSERT_TRUE(pi::read_zip(first, strict));
    EXPECT_EQ(pi::read_zip(second, strict).error(), (ErrorCause{ErrorKind::TooLarge, "b.cube: unpacks to more than 0 MB, too much"}));
}

// 0.1 MB of deflated zeros that unpack to 100 MB, named by 400 directory entries: before, each
// entry unpacked the same stream until the archive's gigabyte was spent.
TEST(ReadZip, EntriesSharingOneStreamUnpackItOnce) {
    zip::Entry bomb{"bomb0.xmp", {}, 8, static_cast<std::int64_t>(100 * MIB)};
    // The ready-made stream takes the place of contents, which stay empty; the claimed size of 100
    // MiB is the true one, so neither the allowance nor the limit per member refuses the first
    // entry.
    bomb.packed = zip::deflate_raw(std::string(100 * MIB, '\0'));
    std::vector<zip::Entry> entries{bomb};
    for (int i = 1; i < 400; ++i) {
        bomb.name = "bomb" + std::to_string(i) + ".xmp";
        // Set only after the first entry was copied into the list, so entry 0 has a local header
        // of its own and the other 399 point to it.
        bomb.same_local_as = 0;
        entries.push_back(bomb);
    }
    const std::string archive = zip::archive(entries);
    // Checks the fixture: 400 directory entries add some 23 KB to one stream, while a stream per
    // entry would go far beyond this bound.
    ASSERT_LT(archive.size(), 400'000u);
    // The read runs in a child process under a memory limit of 512 MiB, so its outcome comes back
    // as one line of text. The last reason is added only when there is one, as back() on an empty
    // vector is undefined.
    const auto run = zorva_test::in_limited_child(512 * MIB, [&] {
        std::vector<pi::ZipSkipped> skipped;
        pi::ZipRead how;
        how.skipped = &skipped;
        const auto read = pi::read_zip(archive, how);
        if (!read) return read.error().message;
        return std::to_string(read->size()) + " read, " + std::to_string(skipped.size()) + " skipped: " +
               (skipped.empty() ? std::string() : skipped.back().reason);
    });
    ASSERT_TRUE(run.ok) << run.answer;
    EXPECT_EQ(run.answer, "1 read, 399 skipped: overlaps another member or is out of order");
    // Room for one unpacked copy of 100 MiB and 64 MiB besides; a second copy held at the same
    // time would not fit in that.
    EXPECT_LT(run.peak_growth, zorva_test::memory_bound(100 * MIB + 64 * MIB));
}

}  // namespace
