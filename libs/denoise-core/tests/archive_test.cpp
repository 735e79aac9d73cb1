// Taking a model file out of a zip archive: archives Python's zipfile writes give exactly its
// bytes, and hand-built hostile archives give each refusal in the order the checks run, with
// nothing written but the destination.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "peak_memory.h"
#include "sanitizer_bounds.h"
#include "python_ref.h"
#include "shared_tools.h"
#include "zorva/denoise_core/archive/archive.h"
#include "zorva/denoise_core/archive/crc32.h"
#include "zorva/denoise_core/deflate.h"

namespace {

namespace archive = zorva::denoise_core::archive;
namespace fs = std::filesystem;

constexpr std::uint64_t MIB = 1 << 20;
// Well above the extractor's own 256 MiB caps, so the rows that test those caps aren't refused by
// the caller's limit first.
constexpr std::uint64_t INSTALL_LIMIT = std::uint64_t{2} << 30;

std::string cases_script() { return std::string(ZORVA_TEST_DIR) + "/py/zip_cases.py"; }

// The names in `dir`, sorted.
std::vector<std::string> listing(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    // Directory iteration has no set order, and the tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ArchiveExtract, GivesZipfilesBytes) {
    const zorva_test::TempDir dir;
    std::string out;
    // The script prints one case name per line and leaves the archives in the folder; each name
    // leads to a .zip and, where extraction should succeed, a .expected file.
    ASSERT_TRUE(zorva_test::run_python(cases_script(), "good " + zorva_test::shell_quote(dir.path()), out));
    std::istringstream cases(out);
    int seen = 0;
    for (std::string c; std::getline(cases, c);) {
        ++seen;
        // A new folder per case, so that the listing shows only what this extraction wrote.
        const zorva_test::TempDir into;
        const auto r = archive::extract(dir / (c + ".zip"), "model.onnx", into / "model.onnx", INSTALL_LIMIT);
        // A missing .expected file marks a case whose archive doesn't hold the model; the refusal
        // must then leave the folder empty.
        if (!fs::exists(dir / (c + ".expected"))) {
            ASSERT_FALSE(r) << c;
            EXPECT_EQ(r.error().message(), "the archive has no file called `model.onnx`") << c;
            EXPECT_TRUE(listing(into.path()).empty()) << c;
            continue;
        }
        ASSERT_TRUE(r) << c << ": " << r.error().message();
        const auto expected = zorva_test::read_file(dir / (c + ".expected"));
        EXPECT_EQ(*r, expected.size()) << c;
        EXPECT_TRUE(zorva_test::read_file(into / "model.onnx") == expected) << c;
        // The listing also catches a temporary file left beside the result.
        EXPECT_EQ(listing(into.path()), std::vector<std::string>{"model.onnx"}) << c;
    }
    // Guards against a script that prints too little: with no lines the loop would check nothing
    // and still pass.
    EXPECT_EQ(seen, 7);
}

TEST(ArchiveExtract, RefusesNamesThatAreNotPlainAndRelative) {
    const zorva_test::TempDir dir;
    struct Row {
        const char* name;
        const char* wanted;
        const char* message;
    };
    const std::vector<Row> rows{
        {"../model.onnx", "model.onnx", "not a usable archive: the file name in the archive is not safe"},
        {"/abs/model.onnx", "model.onnx", "not a usable archive: the file name in the archive is not safe"},
        {"x/../model.onnx", "model.onnx", "not a usable archive: the file name in the archive is not safe"},
        {"C:/model.onnx", "model.onnx", "not a usable archive: the file name in the archive is not safe"},
        {"a\\model.onnx", "a\\model.onnx", "not a usable archive: the file name in the archive is not safe"},
        // A backslash is no folder separator: the name doesn't end in "/model.onnx".
        {"a\\model.onnx", "model.onnx", "the archive has no file called `model.onnx`"},
    };
    // The order matters: the script's archive unsafe0.zip belongs to the first row, unsafe1.zip to
    // the second, and so on.
    std::string names;
    for (const Row& row : rows) names += " " + zorva_test::shell_quote(row.name);
    std::string out;
    ASSERT_TRUE(zorva_test::run_python(cases_script(), "unsafe " + zorva_test::shell_quote(dir.path()) + names, out));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const zorva_test::TempDir into;
        // The wanted name differs from the stored one in most rows, so the lookup has to match on
        // the last part of a path before the safety check can refuse it.
        const auto r = archive::extract(dir / ("unsafe" + std::to_string(i) + ".zip"), rows[i].wanted, into / "model.onnx",
                                        INSTALL_LIMIT);
        ASSERT_FALSE(r) << rows[i].name;
        EXPECT_EQ(r.error().message(), rows[i].message) << rows[i].name;
        EXPECT_TRUE(listing(into.path()).empty()) << rows[i].name;
    }
}

// ---- hand-built archives ----

void put16(std::string& s, std::size_t at, std::uint16_t v) {
    // Zip numbers are little-endian, low byte first. The string must already reach past `at`,
    // since nothing here grows it.
    s[at] = static_cast<char>(v & 0xff);
    s[at + 1] = static_cast<char>(v >> 8);
}
void put32(std::string& s, std::size_t at, std::uint32_t v) {
    // Low half first, so 0x04034b50 becomes the bytes 50 4b 03 04, which start with the letters
    // PK.
    put16(s, at, static_cast<std::uint16_t>(v & 0xffff));
    put16(s, at + 2, static_cast<std::uint16_t>(v >> 16));
}

std::uint32_t crc_of(std::string_view bytes) {
    return archive::crc32({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

std::string deflated(std::string_view raw) {
    const auto packed = zorva::denoise_core::deflate::compress(
        {reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size()}, 6);
    // A failed compression gives an empty string, not an error.
    return packed ? std::string(packed->begin(), packed->end()) : std::string();
}

// One file of a hand-built archive. The numbers go into the headers just as they stand, so a test
// can make them disagree with the data.
struct Member {
    std::string name = "model.onnx";
    std::string data;  // as it lies in the archive
    std::uint16_t method = 0;
    std::uint16_t flags = 0;
    // The checksum and size describe the unpacked content, compressed the bytes in the archive.
    std::uint32_t crc = 0, compressed = 0, size = 0;
};

Member stored(std::string content) {
    Member m;
    // The checksum and sizes are taken before the content is moved away two lines below.
    m.crc = crc_of(content);
    m.compressed = m.size = static_cast<std::uint32_t>(content.size());
    m.data = std::move(content);
    return m;
}

Member packed(const std::string& content) {
    Member m;
    // Method 8 is deflate; 0, the default, means stored without compression.
    m.method = 8;
    m.crc = crc_of(content);
    m.size = static_cast<std::uint32_t>(content.size());
    m.data = deflated(content);
    m.compressed = static_cast<std::uint32_t>(m.data.size());
    return m;
}

// Overrides of the end record, and where in the directory to cut it.
struct EndEdit {
    // An unset field keeps the true value, so each test falsifies only what it names.
    std::optional<std::uint16_t> entries;
    std::optional<std::uint32_t> directory_size, directory_offset;
};

struct Built {
    std::string bytes;
    // Where each member's local header starts, in member order, for tests that damage one
    // afterwards.
    std::vector<std::uint64_t> local_offsets;
};

// Lays out a zip file: each local header with its name and data, then the directory, the end
// record and finally `after`. Local header and directory entry get the same numbers from the
// member, so an edited value is wrong in both places.
Built build(const std::vector<Member>& members, const EndEdit& edit = {}, std::string after = {}) {
    Built b;
    std::string directory;
    for (const Member& m : members) {
        // Noted before anything is appended, as the directory has to point at the header's first
        // byte.
        b.local_offsets.push_back(b.bytes.size());
        // The fixed part of a local header is 30 bytes. Fields not set below, such as the times
        // and the extra length, stay zero.
        std::string local(30, '\0');
        put32(local, 0, 0x04034b50);
        put16(local, 6, m.flags);
        put16(local, 8, m.method);
        put32(local, 14, m.crc);
        put32(local, 18, m.compressed);
        put32(local, 22, m.size);
        put16(local, 26, static_cast<std::uint16_t>(m.name.size()));
        b.bytes += local + m.name + m.data;
        // A directory entry has 46 fixed bytes. Its shared fields sit two bytes further on than in
        // the local header, because it has one more version field in front.
        std::string entry(46, '\0');
        put32(entry, 0, 0x02014b50);
        put16(entry, 8, m.flags);
        put16(entry, 10, m.method);
        put32(entry, 16, m.crc);
        put32(entry, 20, m.compressed);
        put32(entry, 24, m.size);
        put16(entry, 28, static_cast<std::uint16_t>(m.name.size()));
        put32(entry, 42, static_cast<std::uint32_t>(b.local_offsets.back()));
        directory += entry + m.name;
    }
    // Taken before the directory is appended, so it is the directory's start.
    const auto offset = static_cast<std::uint32_t>(b.bytes.size());
    b.bytes += directory;
    // The end record is 22 bytes with a comment length of zero, even when `after` adds bytes
    // behind it.
    std::string end(22, '\0');
    put32(end, 0, 0x06054b50);
    // The count is stored twice, for this disk and for the whole archive; an override changes
    // both.
    put16(end, 8, edit.entries.value_or(static_cast<std::uint16_t>(members.size())));
    put16(end, 10, edit.entries.value_or(static_cast<std::uint16_t>(members.size())));
    put32(end, 12, edit.directory_size.value_or(static_cast<std::uint32_t>(directory.size())));
    put32(end, 16, edit.directory_offset.value_or(offset));
    b.bytes += end + after;
    return b;
}

// The archive in memory, its reads recorded.
class CountingSource final : public archive::Source {
public:
    explicit CountingSource(std::string bytes) : bytes_(std::move(bytes)) {}
    struct Read {
        std::uint64_t offset, size;
    };
    const std::vector<Read>& reads() const { return reads_; }

    std::expected<std::uint64_t, archive::ArchiveError> size() override { return bytes_.size(); }
    std::expected<void, archive::ArchiveError> read(std::uint64_t offset, std::span<char> into) override {
        // Recorded before the range check, so a read that fails is counted too.
        reads_.push_back({offset, into.size()});
        // The offset is compared first so that the subtraction can't wrap, and the sum of offset
        // and size, which could overflow, is never formed.
        if (offset > bytes_.size() || bytes_.size() - offset < into.size())
            return std::unexpected(archive::ArchiveError::io("the file ends early"));
        std::memcpy(into.data(), bytes_.data() + offset, into.size());
        return {};
    }

private:
    std::string bytes_;
    std::vector<Read> reads_;
};

// 3000 fixed bytes, the same on every run. The slow i / 13 term shifts the pattern so that it
// doesn't simply repeat every 256 bytes: i = 13 gives 91 + 1 = 92.
const std::string CONTENT = [] {
    std::string s;
    for (int i = 0; i < 3000; ++i) s += static_cast<char>((i * 7 + i / 13) & 0xff);
    return s;
}();

// Writes `bytes` as an archive beside a destination that holds "before", extracts, and checks
// that a refusal left the folder as it was.
std::expected<std::uint64_t, archive::ArchiveError> extract_bytes(const std::string& bytes, std::uint64_t limit,
                                                                  const std::string& wanted = "model.onnx") {
    const zorva_test::TempDir dir;
    zorva_test::write_text(dir / "in.zip", bytes);
    // An existing destination shows that a refusal neither empties nor replaces the file that was
    // there.
    zorva_test::write_text(dir / "model.onnx", "before");
    auto r = archive::extract(dir / "in.zip", wanted, dir / "model.onnx", limit);
    if (!r) {
        EXPECT_EQ(zorva_test::read_text(dir / "model.onnx"), "before") << r.error().message();
        // Only the two files put there may remain, so a partial output under another name fails
        // the test too.
        EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"in.zip", "model.onnx"})) << r.error().message();
    }
    return r;
}

// Each row changes an otherwise good archive, or gives plain bytes, and expects one exact message.
// A check that is moved or dropped can therefore show up as another row's message.
TEST(ArchiveExtract, RefusesHostileArchivesInTheOrderOfItsChecks) {
    // The edit runs after the checksum and sizes are worked out, so a changed field contradicts
    // the packed data.
    const auto with = [](auto edit_member) {
        Member m = packed(CONTENT);
        edit_member(m);
        return build({m}).bytes;
    };
    const auto local_broken = [] {
        Built b = build({packed(CONTENT)});
        // Breaks only the local header's signature; the directory still lists the member properly,
        // so the refusal has to come from the later step.
        b.bytes[b.local_offsets[0]] = 'X';
        return b.bytes;
    };
    const auto flipped_data = [] {
        Member m = stored(CONTENT);
        // One bit changes after the checksum was taken. The length stays right and stored data has
        // no stream to fail, which leaves the checksum to notice.
        m.data[100] ^= 1;
        return build({m}).bytes;
    };
    const auto bad_stream = [] {
        Member m = packed(CONTENT);
        // The first three bits of 0xff announce a last block of the reserved type 3, which deflate
        // doesn't allow.
        m.data.assign(m.data.size(), '\xff');
        return build({m}).bytes;
    };
    const std::string good = build({packed(CONTENT)}).bytes;
    const std::string directory_entry_of_good = good.substr(good.size() - 22 - 56, 56);
    struct Row {
        const char* label;
        std::string archive;
        std::uint64_t limit;
        const char* message;
    };
    // The numbers sit at the edges. An end record is 22 bytes, so 21 can't hold one; with the
    // longest comment it takes 22 + 65,535 = 65,557, and 65,536 added zeros push its start one
    // byte out of reach. A directory of 40 bytes cuts the 46 fixed ones, and one of 50 leaves 4 of
    // the name's 10. Offset 10 lands inside the local header, where no entry signature stands.
    const std::vector<Row> rows{
        {"21 bytes", std::string(21, '\0'), INSTALL_LIMIT, "this is not a zip file"},
        {"a text file", std::string(200, 'a'), INSTALL_LIMIT, "this is not a zip file"},
        {"end record pushed out of the last 65,557 bytes", build({packed(CONTENT)}, {}, std::string(65536, '\0')).bytes,
         INSTALL_LIMIT, "this is not a zip file"},
        {"zip64 entry count", build({packed(CONTENT)}, {.entries = 0xffff}).bytes, INSTALL_LIMIT,
         "zip64 archives are not supported"},
        {"zip64 directory size", build({packed(CONTENT)}, {.directory_size = 0xffffffff}).bytes, INSTALL_LIMIT,
         "zip64 archives are not supported"},
        {"zip64 directory offset", build({packed(CONTENT)}, {.directory_offset = 0xffffffff}).bytes, INSTALL_LIMIT,
         "zip64 archives are not supported"},
        {"directory over 1 MiB", build({packed(CONTENT)}, {.directory_size = MIB + 1}).bytes, INSTALL_LIMIT,
         "the list of files is not where it says"},
        {"directory beyond the end", build({packed(CONTENT)}, {.directory_offset = 5000}).bytes, INSTALL_LIMIT,
         "the list of files is not where it says"},
        {"entry signature", build({packed(CONTENT)}, {.directory_offset = 10}).bytes, INSTALL_LIMIT,
         "the list of files is damaged"},
        {"more entries counted than held", [] {
             Member other = stored("x");
             // Under another name the single entry isn't the wanted file, so the search needs the
             // second entry that the count promises.
             other.name = "other.bin";
             return build({other}, {.entries = 2}).bytes;
         }(),
         INSTALL_LIMIT, "the list of files is damaged"},
        {"fixed part cut", build({packed(CONTENT)}, {.directory_size = 40}).bytes, INSTALL_LIMIT,
         "the list of files is cut short"},
        {"name cut", build({packed(CONTENT)}, {.directory_size = 50}).bytes, INSTALL_LIMIT, "a file name is cut short"},
        {"encrypted", with([](Member& m) { m.flags = 1; }), INSTALL_LIMIT, "encrypted files are not supported"},
        {"zip64 compressed size", with([](Member& m) { m.compressed = 0xffffffff; }), INSTALL_LIMIT,
         "zip64 files are not supported"},
        {"zip64 size", with([](Member& m) { m.size = 0xffffffff; }), INSTALL_LIMIT, "zip64 files are not supported"},
        {"1001 bytes against 1000", build({stored(std::string(1001, 'm'))}).bytes, 1000,
         "the file in the archive is larger than allowed"},
        {"no local header", local_broken(), INSTALL_LIMIT, "the file's header is not where it says"},
        {"compressed over 256 MiB", with([](Member& m) { m.compressed = (256 << 20) + 1; }), INSTALL_LIMIT,
         "the compressed model is too large"},
        {"declares 300 MiB", with([](Member& m) { m.size = 300 << 20; }), INSTALL_LIMIT,
         "the extracted model is too large"},
        {"one byte over 256 MiB", with([](Member& m) { m.size = (256 << 20) + 1; }), INSTALL_LIMIT,
         "the extracted model is too large"},
        // Exactly 256 MiB passes that check: the stream then gives too little.
        {"exactly 256 MiB", with([](Member& m) { m.size = 256 << 20; }), INSTALL_LIMIT,
         "the file in the archive is damaged"},
        {"damaged stream", bad_stream(), INSTALL_LIMIT, "the compressed data is damaged"},
        {"method 12", with([](Member& m) { m.method = 12; }), INSTALL_LIMIT, "compression method 12 is not supported"},
        {"flipped CRC", with([](Member& m) { m.crc ^= 0x80; }), INSTALL_LIMIT, "the file in the archive is damaged"},
        {"changed stored byte", flipped_data(), INSTALL_LIMIT, "the file in the archive is damaged"},
        {"stored sizes differ", with([](Member& m) {
             // Replaces the packed member that `with` made. The stated sizes are then 3000
             // compressed and 3001 unpacked, which can't both hold for stored data.
             m = stored(CONTENT);
             m.size += 1;
         }),
         INSTALL_LIMIT, "the file in the archive is damaged"},
    };
    for (const Row& row : rows) {
        const auto r = extract_bytes(row.archive, row.limit);
        ASSERT_FALSE(r) << row.label;
        // These refusals are about the archive's content, so they must not be reported as read or
        // write failures.
        EXPECT_EQ(r.error().variant(), archive::ArchiveError::Variant::Invalid) << row.label;
        EXPECT_EQ(r.error().message(), std::string("not a usable archive: ") + row.message) << row.label;
    }
}

// Shows by the recorded reads that the caller's limit is applied from the directory alone, before
// the member itself is touched.
TEST(ArchiveExtract, LimitRefusalReadsNoLocalHeader) {
    const Built b = build({stored(std::string(1001, 'm'))});
    CountingSource source(b.bytes);
    const zorva_test::TempDir dir;
    const auto r = archive::extract_from(source, "model.onnx", dir / "model.onnx", 1000);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), "the file in the archive is larger than allowed");
    // The end of the archive and its directory only.
    ASSERT_EQ(source.reads().size(), 2u);
    EXPECT_EQ(source.reads()[0].offset, 0u);
    // The archive has 1041 + 56 + 22 = 1119 bytes, fewer than the 65,557 searched for the end
    // record, so the first read takes the whole of it.
    EXPECT_EQ(source.reads()[0].size, b.bytes.size());
    // The directory holds one entry of 46 + 10 bytes and ends where the 22-byte end record begins,
    // so it starts at 1041.
    EXPECT_EQ(source.reads()[1].offset, b.bytes.size() - 22 - 56);
    EXPECT_EQ(source.reads()[1].size, 56u);
    // At 1001 it is taken.
    CountingSource again(b.bytes);
    // The limit is inclusive. A second source keeps these reads out of the first one's record.
    EXPECT_EQ(archive::extract_from(again, "model.onnx", dir / "model.onnx", 1001), 1001u);
}

TEST(ArchiveExtract, BombIsRefusedWithoutALargeBuffer) {
    // 10 MiB of zeros declaring 1 KiB.
    Member m = packed(std::string(10 * MIB, '\0'));
    // Only the stated size is changed; the stream still unpacks to 10 MiB, so the extractor has to
    // stop by counting its output, not by trusting the header.
    m.size = 1024;
    const std::string bytes = build({m}).bytes;
    std::optional<std::expected<std::uint64_t, archive::ArchiveError>> r;
    // The archive is built beforehand, so making the 10 MiB of zeros isn't part of the measured
    // call.
    const std::uint64_t growth = zorva_test::peak_growth([&] { r = extract_bytes(bytes, INSTALL_LIMIT); });
    ASSERT_FALSE(*r);
    EXPECT_EQ(r->error().message(), "not a usable archive: the compressed data holds more than its stated size");
    // The 4 MiB figure is less than half of what the stream holds, so that unpacking it whole
    // before comparing sizes would stand out.
    EXPECT_LT(growth, zorva_test::memory_bound(4 * MIB));
}

TEST(ArchiveExtract, ReadAndWriteFailuresAreIo) {
    const zorva_test::TempDir dir;
    const auto absent = archive::extract(dir / "absent.zip", "model.onnx", dir / "model.onnx", INSTALL_LIMIT);
    ASSERT_FALSE(absent);
    EXPECT_EQ(absent.error().message(), "the archive could not be read: No such file or directory");
    // The kind of the system error must survive, so that callers can tell a missing archive
    // without reading the text.
    EXPECT_EQ(absent.error().kind(), zorva::base::ErrorKind::NotFound);
    zorva_test::write_text(dir / "in.zip", build({stored(CONTENT)}).bytes);
    // The archive is good here and only the destination's folder is missing, so the failure has to
    // come from writing.
    const auto no_folder = archive::extract(dir / "in.zip", "model.onnx", dir / "missing" / "model.onnx", INSTALL_LIMIT);
    ASSERT_FALSE(no_folder);
    EXPECT_EQ(no_folder.error().variant(), archive::ArchiveError::Variant::Io);
    // Neither the missing folder nor a partial file may have been created.
    EXPECT_EQ(listing(dir.path()), std::vector<std::string>{"in.zip"});
}

}  // namespace
