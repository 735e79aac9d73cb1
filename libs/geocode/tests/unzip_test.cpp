// The zip extraction against Python's zipfile, its refusals of damaged and oversized
// archives, and a deflate bomb held to the limit.

#include <gtest/gtest.h>

#include <zlib.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "peak_memory.h"
#include "python_ref.h"
#include "shared_tools.h"
#include "zip_fixture.h"
#include "zorva/geocode/unzip.h"

namespace {

namespace unzip = zorva::geocode::unzip;
using zorva::geocode::GeocodeError;
namespace zip = zorva_test::zip;

// This is 256 MiB. The expected messages below spell the number out in bytes, so a change here has
// to be made there too.
constexpr std::uint64_t LIMIT = 268'435'456;
constexpr std::string_view CITIES = "cities15000.txt";

std::string file_text(const std::filesystem::path& path) {
    const auto bytes = zorva_test::read_file(path);
    return {bytes.begin(), bytes.end()};
}

// Two hex digits make one byte, and the `i + 1` bound leaves out an odd digit at the end: 414
// gives the single byte 0x41.
std::string unhex(std::string_view hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    return out;
}

// Builds the same wrapper text as extract's own errors, so the cases need to name only the reason.
std::string unreadable(std::string_view reason) { return "not a readable ZIP archive (" + std::string(reason) + ")"; }

// A success becomes a text in angle brackets that no expected message equals, so a wrongly
// accepted archive fails the comparison and shows its size.
std::string error_of(const std::expected<std::string, GeocodeError>& got) {
    return got ? "<extracted " + std::to_string(got->size()) + " bytes>" : got.error().message();
}

// The script writes its archives into the folder and prints a JSON object from file name to
// expected content in hex. Extracting each archive must give those bytes, apart from the bzip2
// one, whose method is refused.
TEST(Unzip, EqualsPythonsZipfile) {
    zorva_test::TempDir dir;
    std::string out;
    ASSERT_TRUE(zorva_test::run_python(std::string(ZORVA_TEST_DIR) + "/py/zips.py", "write " + zorva_test::shell_quote(dir.path()), out));
    const auto read = nlohmann::json::parse(out);
    // Without this count an empty object would let the loop pass with nothing checked.
    ASSERT_EQ(read.size(), 5u);
    for (const auto& [file, hex] : read.items()) {
        SCOPED_TRACE(file);
        const auto got = unzip::extract(file_text(dir / file), CITIES, LIMIT);
        if (file == "bzip2.zip") {
            EXPECT_EQ(error_of(got), unreadable("compression method 12"));
            continue;
        }
        ASSERT_TRUE(got) << got.error().message();
        EXPECT_EQ(*got, unhex(hex.get<std::string>()));
    }
}

TEST(Unzip, AnArchiveCutShortIsAnErrorAtEveryLength) {
    zorva_test::TempDir dir;
    std::string out;
    ASSERT_TRUE(zorva_test::run_python(std::string(ZORVA_TEST_DIR) + "/py/zips.py", "write " + zorva_test::shell_quote(dir.path()), out));
    for (const char* file : {"stored.zip", "folder.zip"}) {
        const std::string whole = file_text(dir / file);
        ASSERT_TRUE(unzip::extract(whole, CITIES, LIMIT));
        // The whole archive is shown to extract first, so each failure here comes from the cut
        // alone. `cut` stops one short of the full size and starts at 0, the empty input.
        for (std::size_t cut = 0; cut < whole.size(); ++cut) {
            const auto got = unzip::extract(std::string_view(whole).substr(0, cut), CITIES, LIMIT);
            ASSERT_FALSE(got) << file << " cut at " << cut;
            EXPECT_EQ(got.error().reason(), GeocodeError::Reason::Invalid);
        }
    }
}

// A directory entry written by hand: `name_len` may claim more than the bytes that follow.
std::string raw_entry(std::string_view name, std::uint32_t name_len) {
    // The fixed part of a directory entry is 46 bytes: 4 of signature, 24 zeros, the 2-byte name
    // length at offset 28, and 16 more zeros. The name follows it.
    std::string e("PK\x01\x02", 4);
    e += std::string(24, '\0');
    zip::put16(e, name_len);
    e += std::string(16, '\0');
    return e + std::string(name);
}

TEST(Unzip, RefusesWithTheReasonOfWhatIsWrong) {
    const std::string text = "a line\n";
    const std::string deflated = zip::deflate_raw(std::string(4000, 'x'));
    // It claims a name of 200 bytes and has none. Even with the 22-byte end record behind it, the
    // archive has 68 bytes where 246 would be needed.
    const std::string one = raw_entry("", 200);
    struct Case {
        const char* what;
        std::string archive;
        std::uint64_t limit;
        std::string message;
    };
    // Each archive is wrong in one way, and the exact message shows which check caught it. 21
    // bytes is one short of the smallest end record. For stored bytes over the limit, the entry
    // declares 2 bytes but holds 7 against a limit of 4, so it passes the check on the declared
    // size and must be caught by the second one.
    const std::vector<Case> cases = {
        {"21 bytes", std::string(21, '\0'), LIMIT, unreadable("no directory")},
        {"no end record", std::string(4000, 'z'), LIMIT, unreadable("no directory")},
        {"no entries", zip::end_record(0, 0, 0), LIMIT, "cities15000.txt is not in the archive"},
        {"another entry only", zip::archive({{"other.txt", text, 0}}), LIMIT, "cities15000.txt is not in the archive"},
        {"a longer name only", zip::archive({{"cities15000.txt.bak", text, 0}}), LIMIT, "cities15000.txt is not in the archive"},
        {"directory elsewhere", zip::end_record(1, 46, 3) + "xxxx", LIMIT, unreadable("directory entry")},
        {"entry cut short", std::string("PK\x01\x02", 4) + std::string(10, '\0') + zip::end_record(1, 14, 0), LIMIT,
         unreadable("entry")},
        {"name cut short", one + zip::end_record(1, one.size(), 0), LIMIT, unreadable("entry name")},
        {"declared 300 MiB, stored", zip::archive({{"cities15000.txt", text, 0, 300 << 20}}), LIMIT,
         "cities15000.txt is larger than 268435456 bytes"},
        {"declared 300 MiB, deflated", zip::archive({{"cities15000.txt", text, 8, 300 << 20}}), LIMIT,
         "cities15000.txt is larger than 268435456 bytes"},
        {"stored bytes over the limit", zip::archive({{"cities15000.txt", text, 0, 2}}), 4,
         "cities15000.txt is larger than 4 bytes"},
        {"deflated output over the limit", zip::archive({{"cities15000.txt", std::string(4000, 'x'), 8, 100}}), 1000,
         unreadable("deflate: more than 1000 bytes of output")},
        {"local signature", zip::archive({{"cities15000.txt", text, 0, -1, true}}), LIMIT, unreadable("local header")},
        {"data past the end", [&] {
             zip::Entry e{"cities15000.txt", text, 0};
             e.packed_extra = 1000;
             return zip::archive({e});
         }(), LIMIT, unreadable("truncated")},
        {"deflate stream cut", [&] {
             // Half of a good stream with the right declared size, so the missing end is the only
             // thing wrong.
             zip::Entry e{"cities15000.txt", {}, 8, 4000};
             e.packed = deflated.substr(0, deflated.size() / 2);
             return zip::archive({e});
         }(), LIMIT, unreadable("deflate: unexpected end of data")},
        {"deflate stream damaged", [&] {
             // The low three bits of the first byte are all set, which reads as a last block of
             // type 3, a type deflate doesn't define.
             zip::Entry e{"cities15000.txt", {}, 8, 10};
             e.packed = std::string("\xff\xff\xff\xff", 4);
             return zip::archive({e});
         }(), LIMIT, unreadable("deflate: invalid block type")},
        {"method 12", zip::archive({{"cities15000.txt", text, 12}}), LIMIT, unreadable("compression method 12")},
    };
    for (const auto& c : cases) {
        const auto got = unzip::extract(c.archive, CITIES, c.limit);
        EXPECT_EQ(error_of(got), c.message) << c.what;
        if (!got) EXPECT_EQ(got.error().reason(), GeocodeError::Reason::Invalid) << c.what;
    }
}

TEST(Unzip, TakesTheFirstMatchingEntryAndKeepsWhatIsWithinTheLimit) {
    // Both names end in the wanted one. The entry in the folder comes first and wins, although the
    // second is the exact name.
    const auto both = zip::archive({{"a/cities15000.txt", "first", 8}, {"cities15000.txt", "second", 0}});
    EXPECT_EQ(unzip::extract(both, CITIES, LIMIT).value_or("?"), "first");
    // Five bytes at a limit of 5: the limit itself is still allowed.
    EXPECT_EQ(unzip::extract(zip::archive({{"cities15000.txt", "12345", 0}}), CITIES, 5).value_or("?"), "12345");
    // An empty file is a success with an empty string; the "?" stands for a failure and keeps the
    // two apart.
    EXPECT_EQ(unzip::extract(zip::archive({{"cities15000.txt", "", 8}}), CITIES, 5).value_or("?"), "");
    // A deflated entry that declares less than it holds is still read whole within the limit.
    EXPECT_EQ(unzip::extract(zip::archive({{"cities15000.txt", std::string(9000, 'q'), 8, 10}}), CITIES, LIMIT)
                  .value_or("?"),
              std::string(9000, 'q'));
}

// 1 GiB of zeros as raw deflate, made from one compressed mebibyte: after a full flush the
// compressor starts afresh, so each further mebibyte compresses to the same bytes.
std::string gibibyte_of_zeros() {
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    const std::string zeros(1 << 20, '\0');
    // One call to deflate has to take all the input and finish the flush, as there is no loop to
    // go on. The output is therefore sized by deflateBound with 64 bytes to spare, then cut to
    // what was written.
    const auto pass = [&](int flush, std::string_view in) {
        std::string out(deflateBound(&z, in.size()) + 64, '\0');
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
        z.avail_in = static_cast<uInt>(in.size());
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        deflate(&z, flush);
        out.resize(out.size() - z.avail_out);
        return out;
    };
    const std::string first = pass(Z_FULL_FLUSH, zeros);
    const std::string again = pass(Z_FULL_FLUSH, zeros);
    // Pasting copies of `again` is only valid if a mebibyte after a flush gives the same bytes
    // each time, so that is checked on the first two.
    EXPECT_EQ(first, again);
    std::string stream = first;
    // The count starts at 1 because `first` is already in the stream: 1 + 1023 mebibytes make the
    // gibibyte. Raw deflate carries no checksum or total length that the copies could upset.
    for (int i = 1; i < 1024; ++i) stream += again;
    // Finishing with no input adds the closing block, so the stream is well formed and only its
    // size can be the reason for refusing it.
    stream += pass(Z_FINISH, {});
    deflateEnd(&z);
    return stream;
}

TEST(Unzip, ADeflateBombStopsAtTheLimit) {
    // The entry declares just 1000 bytes, so the check on the declared size lets it through and
    // the cap inside the inflater has to stop it.
    zip::Entry bomb{"cities15000.txt", {}, 8, 1000};
    bomb.packed = gibibyte_of_zeros();
    const std::string archive = zip::archive({bomb});
    ASSERT_LT(archive.size(), 2u << 20);
    std::expected<std::string, GeocodeError> got;
    // The archive is built beforehand so that its memory stays out of the measurement.
    const std::uint64_t peak = zorva_test::peak_growth([&] { got = unzip::extract(archive, CITIES, LIMIT); });
    EXPECT_EQ(error_of(got), unreadable("deflate: more than 268435456 bytes of output"));
    // The buffer doubles from 4096 up to the limit and then grows by one byte. If that last step
    // held the old and the new block in memory together, the peak would come near 512 MiB, far
    // beyond the 64 MiB of slack.
    EXPECT_LT(peak, LIMIT + (64u << 20));
}

}  // namespace
