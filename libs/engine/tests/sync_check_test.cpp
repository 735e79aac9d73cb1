// Judging library photos against a folder listing: which paths the disk must be asked about,
// when a sidecar has news, how the checks spread over threads, moves recognised by content
// and by size, and what counts as the same record for a kept scan.

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "sync_samples.h"
#include "zorva/catalog/catalog.h"
#include "zorva/engine/files/sync.h"
#include "zorva/engine/files/sync_listing.h"

namespace sync_check {
namespace {

namespace fs = std::filesystem;
namespace zm = zorva::catalog::model;
namespace zo = zorva::catalog::ops;
namespace zs = zorva::engine::sync;
namespace zw = zorva::engine::walk;
using sync_samples::FakeDisk;
using sync_samples::photo_at;
using zorva::engine::SidecarNaming;

// Bare names, relative to the folder later passed to Listing::note, all marked as plain files.
// Rows that need a link write their entries out.
std::vector<zw::Listed> files_named(std::initializer_list<const char*> names) {
    std::vector<zw::Listed> out;
    for (const char* name : names) out.push_back({name, zw::EntryKind::File});
    return out;
}

struct PresenceRow {
    const char* name;
    std::vector<zw::Listed> listed;  // of /f
    // False means the listing may lack names, so a photo not found in it cannot be called missing
    // without asking the disk.
    bool complete;
    std::string photo;               // its path
    // What the fake disk holds, set apart from the listing so that the two can disagree and the
    // verdict shows which one was believed.
    std::vector<std::string> on_disk;
    zs::Check expected;
    bool disk_asked;                 // about the photo's own path
};

// A plain listed name is Unchanged and a name absent from a complete, trusted folder is Missing,
// both without a disk question. In "absent_from_a_trusted_folder" the disk does hold b.jpg, yet
// the verdict is Missing because the listing decides. Names differing in case, reserved names,
// links, non-ASCII neighbours and incomplete or unlisted folders send the question to the disk.
TEST(SyncCheck, PresenceFromTheListingAndTheDisk) {
    const std::vector<PresenceRow> rows{
        {"other_case_on_a_case_blind_volume", files_named({"img_1.jpg"}), true, "/f/IMG_1.JPG", {"/f/IMG_1.JPG"},
         zs::Check::Unchanged, true},
        {"other_case_really_gone", files_named({"img_1.jpg"}), true, "/f/IMG_1.JPG", {}, zs::Check::Missing, true},
        {"absent_from_a_trusted_folder", files_named({"a.jpg"}), true, "/f/b.jpg", {"/f/b.jpg"}, zs::Check::Missing,
         false},
        {"listed", files_named({"a.jpg"}), true, "/f/a.jpg", {}, zs::Check::Unchanged, false},
        {"reserved_con", files_named({"CON.jpg"}), true, "/f/CON.jpg", {"/f/CON.jpg"}, zs::Check::Unchanged, true},
        {"reserved_com1", files_named({"com1.raw"}), true, "/f/com1.raw", {"/f/com1.raw"}, zs::Check::Unchanged, true},
        {"com10_is_a_name", files_named({"com10.raw"}), true, "/f/com10.raw", {}, zs::Check::Unchanged, false},
        {"console_is_a_name", files_named({"console.jpg"}), true, "/f/console.jpg", {}, zs::Check::Unchanged, false},
        {"non_ascii_neighbour_untrusts", files_named({"caf\xC3\xA9.jpg"}), true, "/f/b.jpg", {}, zs::Check::Missing,
         true},
        {"incomplete_folder", files_named({"a.jpg"}), false, "/f/b.jpg", {"/f/b.jpg"}, zs::Check::Unchanged, true},
        {"link_is_asked", {{"l.jpg", zw::EntryKind::Other}}, true, "/f/l.jpg", {"/f/l.jpg"}, zs::Check::Unchanged,
         true},
        {"broken_link", {{"l.jpg", zw::EntryKind::Other}}, true, "/f/l.jpg", {}, zs::Check::Missing, true},
        {"folder_never_listed", files_named({"a.jpg"}), true, "/g/a.jpg", {"/g/a.jpg"}, zs::Check::Unchanged, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A new listing for each row, since its count of disk questions has to start at zero.
        zs::Listing listing;
        listing.note("/f", row.listed, row.complete);
        FakeDisk disk;
        disk.files.insert(row.on_disk.begin(), row.on_disk.end());
        const auto calls = disk.calls();
        const zorva::catalog::Catalog catalog;
        const auto photo = photo_at(1, row.photo);
        EXPECT_EQ(zs::check_photo(photo, SidecarNaming::Stem, catalog, listing, calls), row.expected);
        EXPECT_EQ(disk.was_asked(row.photo), row.disk_asked);
        // The listing's own counter must agree with what the fake disk saw.
        EXPECT_EQ(listing.disk_questions.load() > 0, row.disk_asked);
    }
}

TEST(SyncCheck, PhotosThatAreNeverJudged) {
    zs::Listing listing;
    // An empty but complete folder: an ordinary photo of /f would be Missing here, so Unchanged
    // below means that the photo was passed over.
    listing.note("/f", {}, true);
    FakeDisk disk;
    const auto calls = disk.calls();
    const zorva::catalog::Catalog catalog;
    auto deleted = photo_at(1, "/f/gone.jpg");
    deleted.deleted = true;
    auto local = photo_at(2, "/f/gone.jpg");
    local.local = true;
    auto demo = photo_at(3, "/f/gone.jpg");
    demo.source = zm::Source::demo(2);
    auto copy = photo_at(4, "/f/gone.jpg");
    copy.copy_of = zm::PhotoId{1};
    EXPECT_EQ(zs::check_photo(deleted, SidecarNaming::Stem, catalog, listing, calls), zs::Check::Unchanged);
    EXPECT_EQ(zs::check_photo(local, SidecarNaming::Stem, catalog, listing, calls), zs::Check::Unchanged);
    EXPECT_EQ(zs::check_photo(demo, SidecarNaming::Stem, catalog, listing, calls), zs::Check::Unchanged);
    // A virtual copy shares its master's file: gone with it.
    EXPECT_EQ(zs::check_photo(copy, SidecarNaming::Stem, catalog, listing, calls), zs::Check::Missing);
    // Even the copy's Missing came from the listing alone.
    EXPECT_TRUE(disk.asked.empty());
}

// A real folder: the photo imported (and last edited) at 12:00:00 UTC, its sidecar written
// by another program.
struct SidecarCase {
    const char* name;
    // Set against the photo's edit time of 12:00:00. The sidecar has to be later by at least a
    // second to be considered, and an equal second does not count.
    std::string sidecar_time;  // UTC
    // Empty stands for a file that is not XMP at all, written as plain notes.
    std::string properties;
    // The value is the size the whole file ends up with, and 0 leaves the text as it is.
    std::uint64_t pad = 0;     // bytes of padding inside the packet, to reach a size
    bool copy = false;
    zs::Check expected;
};

// News needs everything at once: a sidecar later than the edit, no larger than 16 MiB, readable as
// XMP, with a value that differs from the photo's, which must not be a virtual copy. The photo has
// rating 2, so a later sidecar saying 4 is News and one saying 2 is not.
TEST(SyncCheck, SidecarNewsByTimeSizeAndContent) {
    // 16 × 1024 × 1024 = 16,777,216 bytes. A file of exactly this size is still read, and one of
    // 16,777,217 is not.
    constexpr std::uint64_t LIMIT = 16ull * 1024 * 1024;
    const std::string base_packet = sync_samples::packet("<xmp:Rating>4</xmp:Rating>");
    const std::vector<SidecarCase> cases{
        {"same_second_as_the_edit", "2026-09-30 12:00:00", "<xmp:Rating>4</xmp:Rating>", 0, false,
         zs::Check::Unchanged},
        {"a_second_later_other_rating", "2026-09-30 12:00:01", "<xmp:Rating>4</xmp:Rating>", 0, false,
         zs::Check::News},
        {"a_second_later_same_rating", "2026-09-30 12:00:01", "<xmp:Rating>2</xmp:Rating>", 0, false,
         zs::Check::Unchanged},
        {"before_1970", "1969-12-31 23:59:58", "<xmp:Rating>4</xmp:Rating>", 0, false, zs::Check::Unchanged},
        {"not_xmp", "2026-10-01 00:00:00", "", 0, false, zs::Check::Unchanged},
        {"exactly_16_mib", "2026-10-01 00:00:00", "<xmp:Rating>4</xmp:Rating>", LIMIT, false, zs::Check::News},
        {"one_byte_more", "2026-10-01 00:00:00", "<xmp:Rating>4</xmp:Rating>", LIMIT + 1, false,
         zs::Check::Unchanged},
        {"virtual_copy", "2026-10-01 00:00:00", "<xmp:Rating>4</xmp:Rating>", 0, true, zs::Check::Unchanged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        zorva_test::TempDir dir;
        import_samples::write_at(dir / "IMG_1.jpg", "photo bytes");
        std::string text = c.properties.empty() ? std::string("plain notes\n") : sync_samples::packet(c.properties);
        if (c.pad) {
            const std::string close = "</x:xmpmeta>\n";
            const std::size_t at = text.rfind(close);
            // The sizes are unsigned, so a text already longer than the target would make the
            // subtraction below wrap to a huge number.
            ASSERT_GE(c.pad, text.size());
            // The spaces go right after the closing xmpmeta tag and not at the end of the file, so
            // the packet still parses at its full size.
            text.insert(at + close.size(), std::string(c.pad - text.size(), ' '));
            ASSERT_EQ(text.size(), c.pad);
        }
        zorva_test::write_text(dir / "IMG_1.xmp", text);
        // Set after the write, which would otherwise leave the current time on the file.
        sync_samples::touch_at(dir / "IMG_1.xmp", c.sidecar_time);

        zs::Listing listing;
        listing.note(dir.path(), files_named({"IMG_1.jpg", "IMG_1.xmp"}), true);
        auto photo = photo_at(1, (dir / "IMG_1.jpg").string());
        photo.rating = 2;
        photo.edited = "2026-09-30T12:00:00";
        // A day before the edit. If this time were the one compared, the "same_second_as_the_edit"
        // row would come out as News.
        photo.imported = "2026-09-29T08:00:00";
        if (c.copy) photo.copy_of = zm::PhotoId{7};
        const zorva::catalog::Catalog catalog;
        EXPECT_EQ(zs::check_photo(photo, SidecarNaming::Stem, catalog, listing, zorva::engine::FileCalls::system()),
                  c.expected);
        // Photo and sidecar are both in the listing, so neither raises a question about being
        // there, although the sidecar itself is read from the real disk.
        EXPECT_EQ(listing.disk_questions.load(), 0u);
    }
}

TEST(SyncCheck, NoUsableTimesMeansTheSidecarIsRead) {
    zorva_test::TempDir dir;
    import_samples::write_at(dir / "a.jpg", "photo bytes");
    zorva_test::write_text(dir / "a.xmp", sync_samples::packet("<xmp:Rating>3</xmp:Rating>"));
    // So old that a comparison with any sensible import time would pass the sidecar over. News can
    // then only come from reading it.
    sync_samples::touch_at(dir / "a.xmp", "2000-01-01 00:00:00");
    zs::Listing listing;
    listing.note(dir.path(), files_named({"a.jpg", "a.xmp"}), true);
    auto photo = photo_at(1, (dir / "a.jpg").string());
    // The text cannot be parsed as a time, so there is nothing to compare the sidecar's date with
    // and its content decides.
    photo.imported = "not a time";
    const zorva::catalog::Catalog catalog;
    EXPECT_EQ(zs::check_photo(photo, SidecarNaming::Stem, catalog, listing, zorva::engine::FileCalls::system()),
              zs::Check::News);
}

TEST(SyncCheck, ThreadsAndVerdictOrder) {
    struct Row {
        std::size_t photos;
        unsigned processors;
        std::size_t threads;
    };
    // The count is the smallest of the photos, the processors and 8, but at least 1. So 100 photos
    // on 12 processors use 8 threads, 3 photos on 8 use 3, and no photos still give 1. Zero
    // processors, which the standard library reports when it cannot tell, counts as 4.
    for (const Row& row : {Row{1, 12, 1}, Row{100, 12, 8}, Row{100, 1, 1}, Row{100, 0, 4}, Row{0, 8, 1},
                           Row{3, 8, 3}}) {
        SCOPED_TRACE(testing::Message() << row.photos << " photos, " << row.processors << " processors");
        EXPECT_EQ(zs::check_threads(row.photos, row.processors), row.threads);
    }

    // Every third photo gone; the verdicts keep the photos' order whichever worker judged them.
    zs::Listing listing;
    std::vector<zw::Listed> listed;
    std::vector<zs::PhotoToCheck> photos;
    std::vector<zs::Check> expected;
    for (std::uint64_t i = 0; i < 300; ++i) {
        const std::string name = "p" + std::to_string(i) + ".jpg";
        // Indices divisible by 3 are left out of the listing, so 100 of the 300 photos are
        // expected Missing, beginning with the first.
        if (i % 3) listed.push_back({name, zw::EntryKind::File});
        photos.push_back({std::make_shared<const zm::Photo>(photo_at(i + 1, "/f/" + name)), SidecarNaming::Full});
        expected.push_back(i % 3 ? zs::Check::Unchanged : zs::Check::Missing);
    }
    listing.note("/f", listed, true);
    FakeDisk disk;
    zs::SyncProgress progress;
    const zorva::catalog::Catalog catalog;
    // The verdicts are matched to the photos by position, so one written to the wrong place would
    // break the pattern of one Missing and two Unchanged.
    EXPECT_EQ(zs::check_photos(photos, catalog, listing, progress, disk.calls()), expected);
    EXPECT_EQ(progress.checked.load(), 300u);
    EXPECT_EQ(progress.to_check.load(), 300u);

    zs::SyncProgress cancelled;
    // Set before the check starts. The result still has one verdict per photo, and the 100 gone
    // ones read Unchanged, so a cancelled check never reports a photo as missing.
    cancelled.scan.cancel->store(true);
    EXPECT_EQ(zs::check_photos(photos, catalog, listing, cancelled, disk.calls()),
              std::vector<zs::Check>(300, zs::Check::Unchanged));
}

TEST(SyncCheck, CountsSaturate) {
    zs::SyncProgress progress;
    // With the counter at its maximum, adding the one checked photo would wrap round to 0; the sum
    // has to stay at the maximum. The other side is an ordinary sum, 5 + 7 + 2 = 14.
    progress.scan.probed->store(std::numeric_limits<std::uint64_t>::max());
    progress.checked.store(1);
    progress.scan.total->store(5);
    progress.to_check.store(7);
    progress.work_total.store(2);
    EXPECT_EQ(progress.counts(), std::pair(std::numeric_limits<std::uint64_t>::max(), std::uint64_t{14}));
}

// A kept scan stays valid while the fields it relied on are equal. Face regions and history may
// change without spoiling it; the other fields in the table may not.
TEST(SyncCheck, SameForSync) {
    const auto base = std::make_shared<const zm::Photo>(photo_at(1, "/f/a.jpg"));
    struct Row {
        const char* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*change)(zm::Photo&);
        bool same;
    };
    const std::vector<Row> rows{
        {"copy_of_the_record", [](zm::Photo&) {}, true},
        {"regions_only", [](zm::Photo& p) { p.meta.regions.push_back({}); }, true},
        {"history_only", [](zm::Photo& p) { p.history.push_back({}); }, true},
        {"rating", [](zm::Photo& p) { p.rating = 3; }, false},
        {"path", [](zm::Photo& p) { p.source = zm::Source::file("/f/b.jpg"); }, false},
        {"deleted", [](zm::Photo& p) { p.deleted = true; }, false},
        {"local", [](zm::Photo& p) { p.local = true; }, false},
        {"content_hash", [](zm::Photo& p) { p.content_hash = "0123"; }, false},
        {"edited", [](zm::Photo& p) { p.edited = "2026-10-01T00:00:00"; }, false},
        {"title", [](zm::Photo& p) { p.meta.title = "Harbour"; }, false},
        {"file_size", [](zm::Photo& p) { p.file_size = 9; }, false},
    };
    EXPECT_TRUE(zs::same_for_sync(base, base));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The change is made on a copy, so even the untouched first row compares two separate
        // objects and can only pass by value, not by address.
        zm::Photo changed = *base;
        row.change(changed);
        EXPECT_EQ(zs::same_for_sync(base, std::make_shared<const zm::Photo>(changed)), row.same);
    }
}

zorva::engine::import::ImportCandidate candidate(const std::string& path, std::uint64_t size, std::uint32_t w,
                                                 std::uint32_t h) {
    zorva::engine::import::ImportCandidate c;
    c.path = path;
    c.file_size = size;
    c.width = w;
    c.height = h;
    return c;
}

// Content is tried first: a.jpg and t.jpg are found by hash. The rest go by size, which counts
// only when one missing photo and one eligible file share it, so u.jpg matches while the two
// photos of 24,000,000 bytes stay unmatched.
TEST(SyncCheck, MovesByContentThenBySize) {
    zorva::catalog::Catalog catalog;
    const auto add = [&](std::uint64_t id, const std::string& path, std::optional<std::string> hash,
                         std::uint64_t size) {
        auto p = photo_at(id, path);
        p.content_hash = std::move(hash);
        p.file_size = size;
        // All photos and candidates have the same dimensions, so these cannot settle a match and
        // the file size has to.
        p.width = 6000;
        p.height = 4000;
        ASSERT_TRUE(catalog.apply(zo::AddPhoto{std::move(p)}));
    };
    add(1, "/f/a1.jpg", "aaaa", 10);
    add(2, "/f/a2.jpg", "aaaa", 10);  // the same content twice: only the first finds it
    add(3, "/f/s1.jpg", std::nullopt, 24'000'000);
    add(4, "/f/s2.jpg", std::nullopt, 24'000'000);  // two of one size: ambiguous
    add(5, "/f/u.jpg", std::nullopt, 5'000'000);
    // Only the part before the colon is compared, so this matches the probe's plain "cccc".
    add(6, "/f/t.jpg", "cccc:extra", 11);
    std::vector<zs::FolderPhoto> missing;
    // Filled in order of id, which puts a1.jpg before a2.jpg and so makes it the one that gets
    // a.jpg.
    for (std::uint64_t id = 1; id <= 6; ++id)
        missing.push_back({zm::PhotoId{id}, catalog.find_photo(zm::PhotoId{id})->source.as_file()->path});
    missing.push_back(missing.front());  // a repeated path counts once

    std::vector<zorva::engine::import::ImportCandidate> found{
        candidate("/f/new/a.jpg", 10, 6000, 4000),  candidate("/f/new/s.jpg", 24'000'000, 6000, 4000),
        candidate("/f/new/u.jpg", 5'000'000, 6000, 4000), candidate("/f/new/t.jpg", 11, 6000, 4000),
        candidate("/f/new/broken.jpg", 5'000'000, 6000, 4000)};
    found[4].error = "not a photo";  // not eligible, so u.jpg alone has that size
    // Only a.jpg and t.jpg have a known hash. The other candidates have no entry here and can be
    // matched by size alone.
    zorva::engine::import::ProbeCache probes;
    probes["/f/new/a.jpg"].info.content_hash = "aaaa";
    probes["/f/new/t.jpg"].info.content_hash = "cccc";

    const std::map<std::string, std::string> expected{
        {"/f/a1.jpg", "/f/new/a.jpg"}, {"/f/u.jpg", "/f/new/u.jpg"}, {"/f/t.jpg", "/f/new/t.jpg"}};
    EXPECT_EQ(zs::match_moves(missing, catalog, found, probes), expected);
    EXPECT_EQ(zs::hash_key("abcd:1"), "abcd");
    EXPECT_EQ(zs::hash_key("abcd"), "abcd");
}

}  // namespace
}  // namespace sync_check

namespace sync_check {
namespace {

// The scan's own judgement of a sidecar name from its listing: a raw beside a JPEG owns the
// stem's sidecar even when only the JPEG is in the library.
TEST(SyncCheck, ASiblingOnDiskClaimsTheStemSidecar) {
    zorva_test::TempDir dir;
    for (const char* name : {"IMG_1.CR2", "IMG_1.JPG", "IMG_2.JPG", "IMG_3.jpg"})
        import_samples::write_at(dir / name, name);
    for (const char* name : {"IMG_1.xmp", "IMG_2.xmp", "IMG_3.jpg.xmp"}) {
        // All three sidecars hold the same rating and the same late date, so whether one is news
        // depends only on whose sidecar it is.
        zorva_test::write_text(dir / name, sync_samples::packet("<xmp:Rating>5</xmp:Rating>"));
        sync_samples::touch_at(dir / name, "2026-10-01 00:00:00");
    }
    zorva::catalog::Catalog catalog;
    std::vector<zm::PhotoId> ids;
    // The raw file is left out of the catalog, so the scan can learn of it only from the folder.
    for (const char* name : {"IMG_1.JPG", "IMG_2.JPG", "IMG_3.jpg"}) {
        auto photo = photo_at(ids.size() + 1, (dir / name).string());
        // The id is copied before the photo is moved into the catalog on the next step. Ids run 1,
        // 2, 3 because the list's size is read before each push.
        ids.push_back(photo.id);
        ASSERT_TRUE(catalog.apply(zo::AddPhoto{std::move(photo)}));
    }
    zs::SyncInput input;
    input.folder = dir.path().string();
    input.ids = ids;
    input.scan.catalog = std::make_shared<const zorva::catalog::Catalog>(std::move(catalog));
    // Both fields point to the one snapshot, which took over the local catalog's contents.
    input.catalog = input.scan.catalog;
    const auto changes = zs::scan_with(std::move(input), std::make_shared<zs::SyncProgress>());
    // IMG_1.xmp is the raw's; IMG_2.xmp is the lone JPEG's own; IMG_3's is its full name.
    std::vector<std::string> news;
    // Reduced to file names, because the temporary folder's path differs from run to run.
    for (const auto& m : changes.metadata) news.push_back(fs::path(m.path).filename().string());
    EXPECT_EQ(news, (std::vector<std::string>{"IMG_2.JPG", "IMG_3.jpg"}));
    // The raw is new to the library, so it is reported as the one fresh file, while IMG_1.JPG
    // beside it gets no news from IMG_1.xmp.
    ASSERT_EQ(changes.fresh.size(), 1u);
    EXPECT_EQ(fs::path(changes.fresh[0].path).filename(), "IMG_1.CR2");
}

}  // namespace
}  // namespace sync_check
