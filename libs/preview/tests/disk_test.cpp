/*
 * Runs DiskCache, the thumbnail store on disk, against real files in a fresh temporary folder per
 * test. A put encodes a picture as JPEG and places it under a subfolder named by the first two
 * digits of its key; get, scan, prune and clear then work on those files, so many tests plant,
 * age, damage or link files directly and compare the cache's counts with the folder. Clearing in
 * the background adds a thread, and those tests must wait for it or hold its deletion back before
 * they look at the folder. The last group covers the takeover of folders written under the legacy
 * .jpg names.
 */
#include "zorva/preview/disk.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "images.h"
#include "thread_names.h"
#include "wait_until.h"
#include "zorva/base/log_capture.h"
#include "zorva/fsx/temp_file.h"

namespace zorva::preview::disk {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::picture;

// 2^40 bytes, so pruning never plays a part in the tests that are about something else.
constexpr std::uint64_t LARGE = std::uint64_t{1} << 40;

// Dereferences the parse result unchecked, so the text has to be a valid hash.
Hash128 key(const std::string& text) { return *Hash128::parse(text); }

// The two keys differ in their first byte, which puts their files into different subfolders, "0a"
// and "0b".
const Hash128 KEY_0A = key("0a000000000000000000000000000001");
const Hash128 KEY_0B = key("0b000000000000000000000000000002");

using zorva_test::run;

// Paths go through here before they are joined into a shell command line.
std::string quoted(const fs::path& p) { return zorva_test::shell_quote(p); }

// Every entry below `root`, as paths relative to it.
std::set<std::string> tree(const fs::path& root) {
    // A set makes the comparison independent of the order in which the folder is listed. If the
    // root is missing, the error code ends the loop at once and the result is empty.
    std::set<std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        out.insert(fs::relative(it->path(), root).string());
    }
    return out;
}

// The root is only named here, not created, so a test's first write also shows how the cache makes
// and tags the folder. `root` is built from `dir`, which therefore has to be declared first.
class DiskCacheTest : public ::testing::Test {
protected:
    zorva_test::TempDir dir;
    fs::path root = dir / "thumbs";
};

// A name counts only if the subfolder is two lowercase hex digits, the stem is 32 of them
// beginning with the same two, and the extension is bnthumb, jpg, or tmp followed by at least one
// letter or digit. Whatever passes may be deleted by pruning and clearing, so each near miss here
// stands for a file that must be left alone.
TEST_F(DiskCacheTest, CacheFileNames) {
    const struct {
        const char* name;
        const char* subfolder;
        const char* file;
        bool cache_file;
    } cases[] = {
        {"current", "0a", "0a000000000000000000000000000001.bnthumb", true},
        {"legacy", "0a", "0a000000000000000000000000000001.jpg", true},
        {"temporary", "0a", "0a000000000000000000000000000001.tmpThreadId12", true},
        {"temporary_letters_only", "0a", "0a000000000000000000000000000001.tmpx", true},
        {"bare_tmp", "0a", "0a000000000000000000000000000001.tmp", false},
        {"tmp_with_dash", "0a", "0a000000000000000000000000000001.tmp-1", false},
        {"other_extension", "0a", "0a000000000000000000000000000001.jpeg", false},
        {"no_extension", "0a", "0a000000000000000000000000000001", false},
        {"empty_extension", "0a", "0a000000000000000000000000000001.", false},
        {"wrong_subfolder", "0b", "0a000000000000000000000000000001.bnthumb", false},
        {"uppercase_digit", "0a", "0a00000000000000000000000000000A.bnthumb", false},
        {"uppercase_subfolder", "0A", "0A000000000000000000000000000001.bnthumb", false},
        {"short_stem", "0a", "0a00000000000000000000000000001.bnthumb", false},
        {"long_stem", "0a", "0a0000000000000000000000000000001.bnthumb", false},
        {"letter_g", "0a", "0a00000000000000000000000000000g.bnthumb", false},
        {"three_letter_subfolder", "0a0", "0a000000000000000000000000000001.bnthumb", false},
    };
    for (const auto& c : cases) EXPECT_EQ(DiskCache::is_cache_file(c.subfolder, c.file), c.cache_file) << c.name;

    const DiskCache cache(root, LARGE);
    EXPECT_EQ(cache.named(KEY_0A, "bnthumb"), root / "0a" / "0a000000000000000000000000000001.bnthumb");
    EXPECT_EQ(DiskCache::key_of(root / "0a" / "0a000000000000000000000000000001.bnthumb"), KEY_0A);
    // Reading a key back is more lenient than the check above: neither the folder nor the length
    // of the stem matters, and the short "ff" is filled up with zeros on the left. "notes" is not
    // hexadecimal and gives nothing.
    EXPECT_EQ(DiskCache::key_of("x/ff.tmpThreadId3"), key("000000000000000000000000000000ff"));
    EXPECT_FALSE(DiskCache::key_of("x/notes.txt"));
}

TEST_F(DiskCacheTest, PutThenGetRoundTripsAndTagsTheNewFolder) {
    DiskCache cache(root, LARGE);
    const auto image = picture(61, 40, 9);
    cache.put(KEY_0A, image);
    EXPECT_TRUE(fs::is_regular_file(root / "0a" / "0a000000000000000000000000000001.bnthumb"));
    // Comparing the whole tree also shows that no temporary file stays behind after the write.
    EXPECT_EQ(tree(root), (std::set<std::string>{"CACHEDIR.TAG", "0a", "0a/0a000000000000000000000000000001.bnthumb"}));
    const auto tag = test::read_file(root / "CACHEDIR.TAG");
    // Compared byte for byte, because tools that honour cache tags recognise the file by the
    // signature at its very start.
    EXPECT_EQ(std::string(tag.begin(), tag.end()),
              "Signature: 8a477f597d28d172789f06886806bc55\n"
              "# This folder holds Kelvara Zorva's thumbnail cache. It is safe to delete: Kelvara Zorva renders what it "
              "needs again.\n"
              "# See https://bford.info/cachedir/\n");

    const auto back = cache.get(KEY_0A);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width(), 61u);
    EXPECT_EQ(back->height(), 40u);
    // JPEG loses detail, so the colours need only be close. It stores no alpha either, which is
    // why each pixel comes back opaque.
    EXPECT_LT(test::rgb_difference(*back, image), 3.0);
    EXPECT_TRUE(std::all_of(back->pixels().begin(), back->pixels().end(), [](auto p) { return p.a == 255; }));
    EXPECT_FALSE(cache.get(KEY_0B));
    // The read of KEY_0A is the one hit and that of KEY_0B, never stored, the one miss.
    EXPECT_EQ(cache.hits(), 1u);
    EXPECT_EQ(cache.misses(), 1u);
    EXPECT_EQ(cache.writes(), 1u);
    EXPECT_EQ(cache.size(), fs::file_size(cache.named(KEY_0A, "bnthumb")));

    // A root that already exists is not tagged by a write.
    const fs::path other = dir / "existing";
    fs::create_directories(other);
    DiskCache second(other, LARGE);
    second.put(KEY_0B, image);
    EXPECT_FALSE(fs::exists(other / "CACHEDIR.TAG"));
}

// An independent reader checks the encoder's settings, which a round trip through the cache's own
// decoder would not reveal. The factor 2x2,1x1,1x1 means that both chroma planes have half the
// width and half the height of the luma plane.
TEST_F(DiskCacheTest, ImageMagickSeesABaselineJpegAtQuality90WithChromaTwoByTwo) {
    zorva_test::require_tool("identify");
    DiskCache cache(root, LARGE);
    cache.put(KEY_0A, picture(96, 64, 200));
    const auto r = run("identify -verbose " + quoted(cache.named(KEY_0A, "bnthumb")));
    ASSERT_EQ(r.status, 0) << r.output;
    for (const char* line : {"Format: JPEG (Joint Photographic Experts Group JFIF format)", "Geometry: 96x64+0+0",
                             "Colorspace: sRGB", "Interlace: None", "Quality: 90",
                             "jpeg:sampling-factor: 2x2,1x1,1x1"}) {
        EXPECT_NE(r.output.find(line), std::string::npos) << line << "\n" << r.output;
    }
}

// With --exclude-caches tar keeps a tagged folder and its tag but drops the rest of its contents.
// The file beside the cache shows that the archive was not simply empty.
TEST_F(DiskCacheTest, TarLeavesTheTaggedFolderOut) {
    zorva_test::require_tool("tar");
    DiskCache cache(root, LARGE);
    cache.put(KEY_0A, picture(16, 16));
    test::write_text(dir / "catalog.snap", "kept");
    const auto r = run("tar -C " + quoted(dir.path()) + " --exclude-caches -cf - . | tar -tf -");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("./catalog.snap"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("./thumbs/CACHEDIR.TAG"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("bnthumb"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("./thumbs/0a"), std::string::npos) << r.output;
}

TEST_F(DiskCacheTest, PicturesThatCannotBeStoredAreNotWritten) {
    DiskCache cache(root, LARGE);
    // Each case has a side that is zero or beyond what JPEG can hold, 65,535 pixels.
    for (const auto& [w, h] : {std::pair<std::size_t, std::size_t>{0, 10}, {10, 0}, {70'000, 1}, {1, 70'000}}) {
        cache.put(KEY_0A, raster::Rgba8Image::zeroed(w, h));
        EXPECT_FALSE(DiskCache::encode_jpeg(raster::Rgba8Image::zeroed(w, h))) << w << "x" << h;
    }
    // The root is still missing, so the refusal comes before any folder is created.
    EXPECT_FALSE(fs::exists(root));
    EXPECT_EQ(cache.writes(), 0u);
    // libjpeg's own limit is a side of 65,500 pixels.
    EXPECT_TRUE(DiskCache::encode_jpeg(raster::Rgba8Image::zeroed(65'500, 1)));
    EXPECT_FALSE(DiskCache::encode_jpeg(raster::Rgba8Image::zeroed(65'501, 1)));
}

// The decoder's limit is lower than the encoder's: a side of 16,385 can still be encoded, and the
// assertion on `wide` makes sure that it is the decoder that says no.
TEST_F(DiskCacheTest, DecodeRefusesSidesAbove16384) {
    const auto wide = DiskCache::encode_jpeg(raster::Rgba8Image::zeroed(16'385, 8));
    ASSERT_TRUE(wide);
    EXPECT_FALSE(DiskCache::decode_jpeg(*wide));
    const auto edge = DiskCache::encode_jpeg(raster::Rgba8Image::zeroed(16'384, 8));
    ASSERT_TRUE(edge);
    EXPECT_TRUE(DiskCache::decode_jpeg(*edge));
}

// A get that finds only the .jpg file serves it and moves it to the current name. The bytes are
// compared exactly, since the picture must not be encoded a second time, which would cost quality.
TEST_F(DiskCacheTest, LegacyFileIsFoundRenamedAndReturned) {
    DiskCache cache(root, LARGE);
    const auto jpeg = DiskCache::encode_jpeg(picture(20, 10));
    ASSERT_TRUE(jpeg);
    test::write_file(cache.named(KEY_0A, "jpg"), *jpeg);
    const auto image = cache.get(KEY_0A);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 20u);
    EXPECT_FALSE(fs::exists(cache.named(KEY_0A, "jpg")));
    EXPECT_EQ(test::read_file(cache.named(KEY_0A, "bnthumb")), *jpeg);
}

TEST_F(DiskCacheTest, UnreadableFileIsDeletedOnItsFirstRead) {
    // The capture has to exist before the reads whose warnings it collects.
    base::log::Capture log;
    DiskCache cache(root, LARGE);
    auto jpeg = *DiskCache::encode_jpeg(picture(40, 40));
    jpeg.resize(jpeg.size() / 2);  // decodes to too little
    const fs::path path = cache.named(KEY_0A, "bnthumb");
    test::write_file(path, jpeg);
    test::write_text(cache.named(KEY_0B, "bnthumb"), "not a JPEG at all");
    // Both kinds of damage, a cut file and one that was never a JPEG, count as misses and remove
    // the file, so the next put of that key starts afresh.
    EXPECT_FALSE(cache.get(KEY_0A));
    EXPECT_FALSE(cache.get(KEY_0B));
    EXPECT_FALSE(fs::exists(path));
    EXPECT_FALSE(fs::exists(cache.named(KEY_0B, "bnthumb")));
    EXPECT_EQ(cache.misses(), 2u);
    bool warned = false;
    for (const auto& line : log.lines()) {
        warned |= line.find("WARN") != std::string::npos &&
                  line.find("preview cache: dropping unreadable " + path.string()) != std::string::npos;
    }
    EXPECT_TRUE(warned);
}

// Pruning goes by modification time, so a read has to renew it for a file in use to look recent to
// later runs. Doing so only beyond seven days spares a write on nearly every read. The limit is
// strict: at exactly 604,800 seconds (7 x 86,400) nothing is done, and a time in the future is
// left alone too.
TEST_F(DiskCacheTest, ReadsRestampFilesOlderThanSevenDays) {
    const auto now = std::chrono::system_clock::now();
    const struct {
        const char* name;
        std::chrono::system_clock::duration age;
        bool restamp;
    } cases[] = {
        {"exactly_seven_days", 604'800s, false},
        {"seven_days_and_a_second", 604'801s, true},
        {"seven_days_and_a_nanosecond", 604'800s + 1us, true},
        {"a_day", 86'400s, false},
        {"in_the_future", -3600s, false},
    };
    for (const auto& c : cases) EXPECT_EQ(DiskCache::needs_restamp(now - c.age, now), c.restamp) << c.name;

    DiskCache cache(root, LARGE);
    cache.put(KEY_0A, picture(8, 8));
    cache.put(KEY_0B, picture(8, 8));
    const fs::path old_file = cache.named(KEY_0A, "bnthumb"), recent_file = cache.named(KEY_0B, "bnthumb");
    const auto eight_days_ago = now - 8 * 86'400s, six_days_ago = now - 6 * 86'400s;
    test::set_mtime(old_file, eight_days_ago);
    test::set_mtime(recent_file, six_days_ago);
    ASSERT_TRUE(cache.get(KEY_0A));
    ASSERT_TRUE(cache.get(KEY_0B));
    // The minute of slack covers the time the test itself takes; the six-day-old file must keep
    // its time exactly.
    EXPECT_GT(test::mtime(old_file), now - 60s);
    EXPECT_EQ(test::mtime(recent_file), six_days_ago);
}

// Eighty percent of zero is zero, so each file goes right after it is placed, yet both still count
// as writes. The tag is not a cache file and survives.
TEST_F(DiskCacheTest, BudgetOfZeroEmptiesTheFolderAfterEveryWrite) {
    DiskCache cache(root, 0);
    cache.put(KEY_0A, picture(8, 8));
    cache.put(KEY_0B, picture(8, 8));
    EXPECT_TRUE(cache.scan().empty());
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_EQ(cache.writes(), 2u);
    EXPECT_TRUE(fs::exists(root / "CACHEDIR.TAG"));
}

TEST_F(DiskCacheTest, PruneGoesToEightyPercentUnreadFilesOldestFirst) {
    // A (read, oldest), then unread B, C, D, E of 2,500 bytes each, oldest first.
    DiskCache cache(root, 10'000);
    const auto now = std::chrono::system_clock::now();
    cache.put(key("aa000000000000000000000000000000"), picture(8, 8));
    const fs::path a = cache.named(key("aa000000000000000000000000000000"), "bnthumb");
    const auto a_size = fs::file_size(a);
    // The sums below depend on A's size. Below 2,000 bytes, A and the last two files stay under
    // the goal of 8,000, so pruning ends after C. A must also exceed 500 bytes, or 7,500 plus A
    // would already be low enough once B is gone.
    ASSERT_LT(a_size, 2'000u);
    std::vector<fs::path> unread;
    for (const char* k : {"b0000000000000000000000000000000", "c0000000000000000000000000000000",
                          "d0000000000000000000000000000000", "e0000000000000000000000000000000"}) {
        unread.push_back(cache.named(key(k), "bnthumb"));
        // These bytes are no JPEG, which does not matter: pruning looks at names, sizes and times
        // and decodes nothing. They are also written past the cache, so prune has to count what is
        // really in the folder.
        test::write_file(unread.back(), std::vector<std::uint8_t>(2'500, 1));
    }
    test::set_mtime(a, now - 10h);
    // B is nine hours old, C eight, D seven and E six, all younger than A with its ten.
    for (std::size_t i = 0; i < unread.size(); ++i) test::set_mtime(unread[i], now - 9h + std::chrono::hours(i));
    // Marks A as read in this cache value. At ten hours A is far too young to be restamped, so it
    // stays the oldest on disk and only the mark can save it.
    ASSERT_TRUE(cache.get(key("aa000000000000000000000000000000")));

    cache.prune();
    // 10,000 + A's bytes: B goes (still above 8,000), then C; A, though oldest, stays.
    EXPECT_TRUE(fs::exists(a));
    EXPECT_FALSE(fs::exists(unread[0]));
    EXPECT_FALSE(fs::exists(unread[1]));
    EXPECT_TRUE(fs::exists(unread[2]));
    EXPECT_TRUE(fs::exists(unread[3]));
    EXPECT_EQ(cache.size(), a_size + 5'000);
    EXPECT_LE(cache.size(), 8'000u);

    // A fresh cache value has read nothing: the oldest file goes first whatever it is.
    DiskCache fresh(root, 1'000);
    // The goal is now 800 bytes. A goes first, and since D and E have 2,500 bytes each, both have
    // to follow.
    fresh.prune();
    EXPECT_FALSE(fs::exists(a));
    EXPECT_LE(fresh.size(), 800u);
}

// Passing the budget prunes down to 80 percent of it, not just below it. Removing one file would
// leave 1,000 bytes, which is within the budget but above the goal of 800, so a second one goes.
TEST_F(DiskCacheTest, PruneStopsAtEightyPercentOfTheBudget) {
    DiskCache cache(root, 1'000);
    std::vector<fs::path> files;
    for (int i = 0; i < 5; ++i) {
        // One zero, the digit and thirty more zeros make 32 digits, so each file lies in a
        // subfolder of its own, "00" to "04".
        const std::string k = "0" + std::to_string(i) + std::string(30, '0');
        files.push_back(cache.named(key(k), "bnthumb"));
        test::write_file(files.back(), std::vector<std::uint8_t>(250, 0));
        test::set_mtime(files.back(), std::chrono::system_clock::now() - std::chrono::hours(10 - i));
    }
    cache.prune();  // 1,250 bytes: two files go, 750 remain
    EXPECT_EQ(cache.size(), 750u);
    EXPECT_FALSE(fs::exists(files[0]));
    EXPECT_FALSE(fs::exists(files[1]));
    EXPECT_TRUE(fs::exists(files[2]));
}

TEST_F(DiskCacheTest, OnlyCacheFilesAreCountedAndDeleted) {
    DiskCache cache(root, LARGE);
    cache.put(KEY_0A, picture(8, 8));
    // Each entry breaks one rule for cache files: it lies outside a subfolder, has a foreign name,
    // a stem that does not match its subfolder, an uppercase digit, a bare tmp extension, or
    // digits that are not hexadecimal. The last is a folder where a file is expected.
    const std::vector<fs::path> foreign = {
        root / "notes.txt",
        root / "0a" / "readme.txt",
        root / "0a" / "0b000000000000000000000000000002.bnthumb",  // in the wrong subfolder
        root / "0a" / "0A000000000000000000000000000001.bnthumb",
        root / "0a" / "0a000000000000000000000000000001.tmp",
        root / "zz" / "zz000000000000000000000000000001.bnthumb",
        root / "0c" / "0c000000000000000000000000000001.bnthumb" / "inner",  // a folder named like a file
    };
    for (const auto& p : foreign) test::write_text(p, "the user's");
    const auto thumb_size = fs::file_size(cache.named(KEY_0A, "bnthumb"));
    // A new cache value has no tally from earlier writes, so its size comes from the folder
    // itself.
    DiskCache other(root, LARGE);
    EXPECT_EQ(other.scan().size(), 1u);
    EXPECT_EQ(other.size(), thumb_size);
    other.clear();
    EXPECT_EQ(other.size(), 0u);
    // A budget of zero makes prune delete all it recognises, so the foreign files are put to both
    // ways of deleting, clear and prune.
    DiskCache zero(root, 0);
    zero.prune();
    for (const auto& p : foreign) EXPECT_TRUE(fs::exists(p)) << p;
    EXPECT_FALSE(fs::exists(cache.named(KEY_0A, "bnthumb")));
}

TEST_F(DiskCacheTest, ClearKeepsTheTagTheMarkerAndTheSubfolders) {
    DiskCache cache(root, LARGE);
    cache.put(KEY_0A, picture(8, 8));
    cache.put(KEY_0B, picture(8, 8));
    test::write_text(root / ".zorva-thumbs", "");
    // Has the name of a cache temporary, so clear removes it although no put of this process wrote
    // it.
    test::write_text(cache.named(KEY_0A, "tmpThreadId99"), "left by a crash");
    EXPECT_GT(cache.size(), 0u);
    cache.clear();
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_EQ(tree(root), (std::set<std::string>{"CACHEDIR.TAG", ".zorva-thumbs", "0a", "0b"}));
}

// Waits until no background clearing of the folder runs.
bool cleared(const DiskCache& cache) {
    // Gives false if the clearing still runs after 60 seconds, so a clearing that hangs fails the
    // test instead of blocking it.
    return zorva_test::wait_until([&] { return !cache.clearing(); }, std::chrono::seconds(60), std::chrono::milliseconds(1));
}

TEST_F(DiskCacheTest, ClearingInTheBackgroundHidesTheOldFilesAtOnceAndKeepsTheNewOnes) {
    DiskCache cache(root, LARGE);
    std::vector<Hash128> old;
    for (std::uint64_t i = 0; i < 200; ++i) {
        // Hashing the counter spreads the files over many subfolders.
        old.push_back(hash::Hasher128().u64(i).finish());
        cache.put(old.back(), picture(8, 8));
    }
    test::write_text(cache.named(KEY_0A, "tmpThreadId99"), "left by a crash");
    cache.clear_in_background();
    // Holds at once, however many old files are still on disk: they stop counting when the
    // clearing is asked for, not when they are deleted.
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_FALSE(cache.get(old[0]));
    EXPECT_FALSE(cache.get(old[199]));
    cache.put(KEY_0B, picture(8, 8));
    cache.put(old[7], picture(8, 8, 7));  // stored again: the new file is kept
    EXPECT_TRUE(cache.get(KEY_0B));
    EXPECT_TRUE(cache.get(old[7]));
    // Asked for again while it runs: what was stored before this one goes too.
    cache.put(old[8], picture(8, 8, 8));
    cache.clear_in_background();
    cache.put(KEY_0A, picture(8, 8));
    // Asserted, because a scan during the deletion could still list old files.
    ASSERT_TRUE(cleared(cache));
    std::set<std::string> left;
    for (const auto& f : cache.scan()) left.insert(f.path.filename().string());
    // KEY_0B and the new files for old[7] and old[8] were stored after the first request but
    // before the second, so they go as well. Only the write after the second request stays, and
    // the temporary with the same stem is gone.
    EXPECT_EQ(left, (std::set<std::string>{KEY_0A.to_hex() + ".bnthumb"}));
    EXPECT_EQ(cache.size(), fs::file_size(cache.named(KEY_0A, "bnthumb")));
    EXPECT_TRUE(cache.get(KEY_0A));
}

// Writers go on while the old files are deleted: what they store is pruned to the budget as
// ever, so a slow clearing never lets the folder grow beyond its old files and the budget.
TEST_F(DiskCacheTest, WritesDuringAClearingStayWithinTheBudget) {
    // Keeps the deletions instead of running them, so the clearing stays pending for as long as
    // the test wants and nothing depends on timing. It is declared before the cache because the
    // function handed to the cache refers to it.
    std::vector<std::function<void()>> held;
    DiskCache cache(root, LARGE);
    cache.run_clearings_with([&](std::function<void()> deletion) { held.push_back(std::move(deletion)); });
    for (std::uint64_t i = 0; i < 40; ++i) cache.put(hash::Hasher128().u64(i).finish(), picture(32, 32));
    // All 40 pictures are the same, so their files have equal sizes and the average is the exact
    // size of one.
    const std::uint64_t one = cache.size() / 40;
    // Set only now: had it applied from the start, pruning would have left about ten of the 40 old
    // files.
    cache.set_budget(10 * one);
    cache.clear_in_background();
    ASSERT_EQ(held.size(), 1u);
    for (std::uint64_t i = 100; i < 200; ++i) cache.put(hash::Hasher128().u64(i).finish(), picture(32, 32));
    std::uint64_t fresh = 0, old = 0;
    for (const auto& f : cache.scan()) {
        const auto k = DiskCache::key_of(f.path);
        ASSERT_TRUE(k);
        bool before = false;
        // The new keys come from 100 to 199 and the old ones from 0 to 39, so making the old keys
        // again tells the two groups apart.
        for (std::uint64_t i = 0; i < 40; ++i) before = before || *k == hash::Hasher128().u64(i).finish();
        (before ? old : fresh) += f.size;
    }
    // Room for ten files and one more as slack; without pruning, the 100 writes would come to 100
    // times `one`.
    EXPECT_LE(fresh, 11 * one) << "the writes outran the clearing";
    EXPECT_GT(fresh, 0u);
    EXPECT_EQ(old, 40 * one) << "the old files are the held clearing's";
    // While the clearing is pending, scan still lists the old files but size leaves them out. If
    // they counted towards the budget, the new files would be pruned to make room for files
    // already given up.
    EXPECT_EQ(cache.size(), fresh);
    // Runs the deletion on this thread, so its result can be checked straight away without
    // waiting.
    held.front()();
    EXPECT_FALSE(cache.clearing());
    std::uint64_t left = 0;
    for (const auto& f : cache.scan()) left += f.size;
    EXPECT_EQ(left, fresh);
    EXPECT_EQ(cache.size(), left);
}

// The cache waits for its clearing: the old files are gone and no thread of it is left.
TEST_F(DiskCacheTest, AClearingIsFinishedWhenItsCacheGoes) {
    {
        // The inner scope destroys the cache right after the clearing is asked for, with 300 files
        // to delete, so the destructor is likely to meet a deletion still under way.
        DiskCache cache(root, LARGE);
        for (std::uint64_t i = 0; i < 300; ++i) cache.put(hash::Hasher128().u64(i).finish(), picture(8, 8));
        cache.clear_in_background();
    }
    // The name has 15 characters, the most that Linux keeps for a thread.
    EXPECT_EQ(zorva_test::threads_named("zorva-thumbs-cl"), 0);
    EXPECT_TRUE(DiskCache(root, LARGE).scan().empty());
}

// A program that ends without destroying the cache ends its clearing this way: not while it
// deletes, then with the old files gone and its thread joined.
TEST_F(DiskCacheTest, EndingAClearingWaitsUntilItsDeletionIsThrough) {
    DiskCache cache(root, LARGE);
    EXPECT_TRUE(cache.end_clearing()) << "none ran";
    for (std::uint64_t i = 0; i < 300; ++i) cache.put(hash::Hasher128().u64(i).finish(), picture(8, 8));
    cache.clear_in_background();
    // end_clearing does not block: it answers false while files are still being deleted, so the
    // caller asks again until it gives true.
    ASSERT_TRUE(zorva_test::wait_until([&] { return cache.end_clearing(); }, std::chrono::seconds(60),
                                       std::chrono::milliseconds(1)));
    EXPECT_FALSE(cache.clearing());
    EXPECT_TRUE(cache.scan().empty());
    // Asked for again, a clearing runs on a thread of its own once more.
    cache.put(KEY_0A, picture(8, 8));
    cache.clear_in_background();
    ASSERT_TRUE(zorva_test::wait_until([&] { return cache.end_clearing(); }, std::chrono::seconds(60),
                                       std::chrono::milliseconds(1)));
    EXPECT_TRUE(cache.scan().empty());
}

// The function passed to put is asked once, when the file is about to be placed. Answering false
// drops the write without a trace in the folder, the tally or the count of writes.
TEST_F(DiskCacheTest, AWriteCalledOffAtItsPlacingLeavesNothing) {
    DiskCache cache(root, LARGE);
    int asked = 0;
    cache.put(KEY_0A, picture(8, 8), [&] {
        ++asked;
        return false;
    });
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(cache.writes(), 0u);
    EXPECT_TRUE(cache.scan().empty());
    EXPECT_EQ(cache.size(), 0u);
}

TEST_F(DiskCacheTest, WritersSideBySideKeepTheTallyExact) {
    DiskCache cache(root, LARGE);
    std::vector<std::thread> writers;
    // An even i gives the same key in all eight threads, while an odd one gives each thread its
    // own: at i = 5 thread 0 writes 5 and thread 3 writes 305. The width depends on the thread, so
    // writers replace each other's files with ones of other sizes, and the tally is right only if
    // each replacement takes off the size of the very file it replaced.
    for (std::uint64_t t = 0; t < 8; ++t)
        writers.emplace_back([&, t] {
            // Half the keys are written by two threads.
            for (std::uint64_t i = 0; i < 40; ++i)
                cache.put(hash::Hasher128().u64(i % 2 ? t * 100 + i : i).finish(), picture(16 + t, 16, static_cast<std::uint8_t>(t)));
        });
    for (auto& w : writers) w.join();
    std::uint64_t on_disk = 0;
    for (const auto& f : cache.scan()) {
        EXPECT_EQ(f.path.extension(), ".bnthumb") << f.path;
        on_disk += f.size;
    }
    EXPECT_EQ(cache.size(), on_disk);
    // Counts each put, though the 320 writes leave only 180 files: 20 shared keys and 20 for each
    // of the eight threads.
    EXPECT_EQ(cache.writes(), 8u * 40u);
}

TEST_F(DiskCacheTest, TallyFollowsWritesAndReplacements) {
    DiskCache cache(root, LARGE);
    cache.put(KEY_0A, picture(32, 32, 1));
    cache.put(KEY_0B, picture(64, 64, 2));
    // A flat 8x8 picture takes the place of a 32x32 one, so the tally has to drop the old size as
    // well as add the new one.
    cache.put(KEY_0A, test::flat(8, 8, {1, 2, 3, 255}));  // replaces a file
    std::uint64_t on_disk = 0;
    for (const auto& f : cache.scan()) on_disk += f.size;
    EXPECT_EQ(cache.size(), on_disk);
    EXPECT_EQ(on_disk, fs::file_size(cache.named(KEY_0A, "bnthumb")) + fs::file_size(cache.named(KEY_0B, "bnthumb")));
}

// A subfolder that is a link leads out of the cache folder. Following it would write files into a
// place the cache does not own, and let pruning or clearing delete there.
TEST_F(DiskCacheTest, LinkedSubfolderWritesNothing) {
    const fs::path elsewhere = dir / "elsewhere";
    fs::create_directories(elsewhere);
    fs::create_directories(root);
    fs::create_directory_symlink(elsewhere, root / "0a");
    DiskCache cache(root, LARGE);
    cache.put(KEY_0A, picture(8, 8));
    EXPECT_TRUE(fs::is_empty(elsewhere));
    EXPECT_EQ(cache.writes(), 0u);
    // Nor is anything read or listed through it.
    test::write_file(elsewhere / "0a000000000000000000000000000001.bnthumb", *DiskCache::encode_jpeg(picture(8, 8)));
    EXPECT_FALSE(cache.get(KEY_0A));
    EXPECT_TRUE(cache.scan().empty());
}

TEST_F(DiskCacheTest, LinkedTemporaryNameCannotTruncateAnotherFile) {
    DiskCache cache(root, LARGE);
    cache.put(KEY_0A, picture(8, 8));  // makes the folder and the subfolder
    const fs::path victim = dir / "precious.txt";
    test::write_text(victim, "the user's own words");
    // Links planted under the next temporary names the process will try.
    const std::uint64_t next = [&] {
        // Temporary names end in a running number, so one probe file tells where the count stands:
        // a name ending in -41 gives 42, and the links then take 42 to 61.
        const auto probe = zorva::fsx::TempFile::create(root / "0a" / "probe");
        const std::string probed = probe ? probe->path().filename().string() : "-0";
        return std::stoull(probed.substr(probed.rfind('-') + 1)) + 1;
    }();
    std::vector<fs::path> links;
    for (std::uint64_t n = next; n < next + 20; ++n) {
        links.push_back(root / "0a" / zorva::fsx::temp_name(::getpid(), n));
        fs::create_symlink(victim, links.back());
    }
    const auto before = test::read_file(cache.named(KEY_0A, "bnthumb"));
    // The write meets the planted names and has to pass over them. Opening one of them for writing
    // would follow the link and empty the user's file.
    cache.put(KEY_0A, picture(16, 16, 7));
    const auto text = test::read_file(victim);
    EXPECT_EQ(std::string(text.begin(), text.end()), "the user's own words");
    EXPECT_NE(test::read_file(cache.named(KEY_0A, "bnthumb")), before) << "written under the next free name";
    // The links themselves must be neither replaced nor removed.
    for (const auto& link : links) EXPECT_TRUE(fs::is_symlink(link)) << link;
    EXPECT_EQ(cache.writes(), 2u);
    for (const auto& link : links) fs::remove(link);

    // A linked thumbnail is neither read nor counted.
    const Hash128 linked = key("0a000000000000000000000000000003");
    fs::create_symlink(victim, cache.named(linked, "bnthumb"));
    EXPECT_FALSE(cache.get(linked));
    EXPECT_TRUE(fs::exists(victim));
    EXPECT_EQ(cache.scan().size(), 1u);
}

TEST_F(DiskCacheTest, UnwritableFolderGivesMissesAndNoFailure) {
    // Below a regular file nothing can be created, whoever runs the program.
    test::write_text(dir / "a-file", "");
    // With a budget of zero, a cache that took the failed write for a real one would also have to
    // prune a folder that does not exist.
    DiskCache cache(dir / "a-file" / "thumbs", 0);
    cache.put(KEY_0A, picture(8, 8));
    EXPECT_FALSE(cache.get(KEY_0A));
    EXPECT_EQ(cache.size(), 0u);
    cache.prune();
    cache.clear();
    EXPECT_FALSE(cache.needs_tidying());
    EXPECT_EQ(cache.take_over_old([] { return false; }, [](std::size_t, std::size_t) {}), 0u);
    // Only the get counts. A put that fails is neither a write nor a miss.
    EXPECT_EQ(cache.misses(), 1u);
    EXPECT_EQ(cache.writes(), 0u);

    // A subfolder taken by a file.
    test::write_text(root / "0a", "");
    DiskCache blocked(root, LARGE);
    blocked.put(KEY_0A, picture(8, 8));
    EXPECT_FALSE(blocked.get(KEY_0A));
    EXPECT_EQ(blocked.writes(), 0u);

    // A folder without write permission: existing thumbnails are read; writes leave nothing
    // behind (the superuser may write anyway).
    const fs::path read_only = dir / "read-only";
    DiskCache writer(read_only, LARGE);
    writer.put(KEY_0B, picture(8, 8));
    fs::permissions(read_only / "0b", fs::perms::owner_read | fs::perms::owner_exec);
    fs::permissions(read_only, fs::perms::owner_read | fs::perms::owner_exec);
    DiskCache reader(read_only, LARGE);
    EXPECT_TRUE(reader.get(KEY_0B));
    // Uses the subfolder "0b", which already exists, so the only obstacle is the missing
    // permission. The checks below hold either way: the file is there, read back and counted, or
    // none of these.
    reader.put(key("0b000000000000000000000000000003"), picture(8, 8));
    const bool written = fs::exists(reader.named(key("0b000000000000000000000000000003"), "bnthumb"));
    EXPECT_EQ(reader.get(key("0b000000000000000000000000000003")).has_value(), written);
    EXPECT_EQ(reader.writes(), written ? 1u : 0u);
    for (const auto& f : fs::directory_iterator(read_only / "0b")) {
        EXPECT_EQ(f.path().string().find(".tmp"), std::string::npos) << f.path();
    }
}

// Either the tag or the marker is enough to settle the question, and a missing folder has nothing
// to tidy.
TEST_F(DiskCacheTest, NeedsTidyingWithoutTagOrMarker) {
    DiskCache cache(root, LARGE);
    EXPECT_FALSE(cache.needs_tidying());  // no folder yet
    fs::create_directories(root);
    EXPECT_TRUE(cache.needs_tidying());
    test::write_text(root / ".zorva-thumbs", "");
    EXPECT_FALSE(cache.needs_tidying());
    fs::remove(root / ".zorva-thumbs");
    test::write_text(root / "CACHEDIR.TAG", "x");
    EXPECT_FALSE(cache.needs_tidying());
    // The root itself may be a link.
    fs::create_directory_symlink(root, dir / "linked");
    // Removed through the real path, so the link now leads to a folder with neither file. Unlike a
    // linked subfolder, a linked root is followed.
    fs::remove(root / "CACHEDIR.TAG");
    EXPECT_TRUE(DiskCache(dir / "linked", LARGE).needs_tidying());
}

// The legacy files are planted before a cache value is made, so the root already exists without
// tag or marker, just as take_over_old expects to find it.
class AdoptionTest : public DiskCacheTest {
protected:
    std::vector<std::uint8_t> jpeg = *DiskCache::encode_jpeg(picture(8, 8));

    // Stores the file where the cache looks for it, in the subfolder of the first two digits:
    // "ff00...02" becomes ff/ff00...02.jpg.
    fs::path legacy(const char* k) {
        const fs::path p = root / std::string(k, 2) / (std::string(k) + ".jpg");
        test::write_file(p, jpeg);
        return p;
    }
    static fs::path current(const fs::path& legacy_path) {
        fs::path p = legacy_path;
        return p.replace_extension(".bnthumb");
    }
};

TEST_F(AdoptionTest, AFolderOfOnlyThumbnailsIsRenamedMarkedAndTagged) {
    const auto a = legacy("0a000000000000000000000000000001");
    const auto b = legacy("ff000000000000000000000000000002");
    // Files that macOS leaves in folders by itself do not count as the user's, so they do not
    // prevent the tag.
    test::write_text(root / ".DS_Store", "");
    test::write_text(root / "ff" / "._ff000000000000000000000000000002.jpg", "");
    DiskCache cache(root, LARGE);
    ASSERT_TRUE(cache.needs_tidying());
    std::vector<std::pair<std::size_t, std::size_t>> progress;
    EXPECT_EQ(cache.take_over_old([] { return false; }, [&](std::size_t i, std::size_t n) { progress.emplace_back(i, n); }),
              2u);
    // Progress is reported as files done out of the total, once ahead of each file and once at the
    // end.
    EXPECT_EQ(progress, (std::vector<std::pair<std::size_t, std::size_t>>{{0, 2}, {1, 2}, {2, 2}}));
    EXPECT_TRUE(fs::exists(current(a)));
    EXPECT_TRUE(fs::exists(current(b)));
    EXPECT_FALSE(fs::exists(a));
    EXPECT_TRUE(fs::exists(root / ".zorva-thumbs"));
    EXPECT_TRUE(fs::exists(root / "CACHEDIR.TAG"));
    EXPECT_FALSE(cache.needs_tidying());
}

// The tag makes backup programs skip the whole folder, so it must not be set where a user's own
// file would be skipped with it. The marker is written all the same and keeps the takeover from
// being tried again.
TEST_F(AdoptionTest, AFolderBesideAUsersFileGetsTheMarkerButNoTag) {
    const auto a = legacy("0a000000000000000000000000000001");
    test::write_text(root / "my notes.txt", "mine");
    DiskCache cache(root, LARGE);
    EXPECT_EQ(cache.take_over_old([] { return false; }, [](std::size_t, std::size_t) {}), 1u);
    EXPECT_TRUE(fs::exists(current(a)));
    EXPECT_TRUE(fs::exists(root / ".zorva-thumbs"));
    EXPECT_FALSE(fs::exists(root / "CACHEDIR.TAG"));
    EXPECT_TRUE(fs::exists(root / "my notes.txt"));
    EXPECT_FALSE(cache.needs_tidying());
}

TEST_F(AdoptionTest, ForeignEntriesInsideSubfoldersAlsoPreventTheTag) {
    const struct {
        const char* name;
        const char* entry;  // relative to the root
    } cases[] = {
        {"user_file_in_subfolder", "0a/holiday.png"},
        {"short_root_name", "x"},
        {"non_hex_folder", "photos/a.jpg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a clean root, since the marker of the one before would otherwise still
        // be there.
        fs::remove_all(root);
        legacy("0a000000000000000000000000000001");
        test::write_text(root / c.entry, "");
        DiskCache cache(root, LARGE);
        EXPECT_EQ(cache.take_over_old([] { return false; }, [](std::size_t, std::size_t) {}), 1u);
        EXPECT_TRUE(fs::exists(root / ".zorva-thumbs"));
        EXPECT_FALSE(fs::exists(root / "CACHEDIR.TAG"));
    }
}

// The current file wins and the legacy one is deleted, which halves the tally. The result is 0
// because only renamed files are counted.
TEST_F(AdoptionTest, ALegacyFileBesideItsCurrentOneIsDeletedAndUncounted) {
    const auto a = legacy("0a000000000000000000000000000001");
    test::write_file(current(a), jpeg);
    DiskCache cache(root, LARGE);
    EXPECT_EQ(cache.size(), 2 * jpeg.size());
    EXPECT_EQ(cache.take_over_old([] { return false; }, [](std::size_t, std::size_t) {}), 0u);
    EXPECT_FALSE(fs::exists(a));
    EXPECT_EQ(cache.size(), jpeg.size());
    EXPECT_TRUE(fs::exists(root / "CACHEDIR.TAG"));
}

// A file cannot be renamed onto a folder. The legacy file stays and no marker is written, so the
// folder still asks for tidying and a later run can try again.
TEST_F(AdoptionTest, ACurrentNameTakenByAFolderFailsTheAdoption) {
    const auto a = legacy("0a000000000000000000000000000001");
    fs::create_directories(current(a));
    DiskCache cache(root, LARGE);
    EXPECT_EQ(cache.take_over_old([] { return false; }, [](std::size_t, std::size_t) {}), 0u);
    EXPECT_TRUE(fs::exists(a));
    EXPECT_FALSE(fs::exists(root / ".zorva-thumbs"));
    EXPECT_TRUE(cache.needs_tidying());
}

TEST_F(AdoptionTest, StoppingChangesNothingOrStopsBetweenFiles) {
    const auto a = legacy("0a000000000000000000000000000001");
    const auto b = legacy("0b000000000000000000000000000002");
    DiskCache cache(root, LARGE);
    EXPECT_EQ(cache.take_over_old([] { return true; }, [](std::size_t, std::size_t) {}), 0u);
    EXPECT_TRUE(fs::exists(a) && fs::exists(b));
    EXPECT_FALSE(fs::exists(root / ".zorva-thumbs"));

    // Stop after the first legacy file.
    bool started = false;
    // The first progress call sets the flag, but the file it announces is still renamed; the stop
    // takes effect ahead of the second.
    EXPECT_EQ(cache.take_over_old([&] { return started; }, [&](std::size_t, std::size_t) { started = true; }), 1u);
    // Exactly one of the two was renamed. Which one depends on the order of the listing, so the
    // test leaves it open.
    EXPECT_NE(fs::exists(a), fs::exists(b));
    EXPECT_FALSE(fs::exists(root / ".zorva-thumbs"));
    EXPECT_TRUE(cache.needs_tidying());
}

}  // namespace
}  // namespace zorva::preview::disk
