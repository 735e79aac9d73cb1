// The photo checks of a folder scan on any number of threads give the verdicts of the
// sequential run, in the photos' order, with every photo counted once.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "sync_samples.h"
#include "zorva/engine/files/sync.h"
#include "zorva/engine/files/sync_listing.h"

namespace sync_threads {
namespace {

namespace zm = zorva::catalog::model;
namespace zs = zorva::engine::sync;
namespace zw = zorva::engine::walk;
using zorva::engine::SidecarNaming;

TEST(SyncThreads, AnyNumberOfThreadsGivesTheSequentialVerdicts) {
    // The fixed seed makes the mixture of names, listings and flags the same on every run, so a
    // difference between thread counts can be repeated.
    std::mt19937 random(129);
    sync_samples::FakeDisk disk;
    zs::Listing listing;
    std::vector<zs::PhotoToCheck> photos;
    for (int f = 0; f < 6; ++f) {
        const std::string folder = "/lib/f" + std::to_string(f);
        std::vector<zw::Listed> listed;
        if (f == 5) listed.push_back({"caf\xC3\xA9.jpg", zw::EntryKind::File});  // untrusted: the disk is asked
        for (int i = 0; i < 120; ++i) {
            const std::string name = "p" + std::to_string(i) + (random() % 4 ? ".jpg" : ".CR3");
            const bool there = random() % 3 != 0;
            if (there) listed.push_back({name, zw::EntryKind::File});
            // Only the last folder's present photos also exist on the fake disk, because its
            // non-ASCII name sends the scan to the disk for facts. Listing and disk must agree
            // there.
            if (there && f == 5) disk.files.insert(folder + "/" + name);
            // Ids run on across folders: the first photo of f1 gets id 121, after the 120 of f0.
            auto photo = sync_samples::photo_at(photos.size() + 1, folder + "/" + name);
            if (random() % 7 == 0) photo.deleted = true;
            if (random() % 9 == 0) photo.copy_of = zm::PhotoId{1};
            photos.push_back({std::make_shared<const zm::Photo>(std::move(photo)),
                              random() % 2 ? SidecarNaming::Stem : SidecarNaming::Full});
        }
        listing.note(folder, listed, f != 4);  // f4 was not read completely
    }
    const zorva::catalog::Catalog catalog;
    // The returned calls keep a pointer to `disk`, whose mutex lets many threads ask at once; it
    // must outlive every run below.
    const auto calls = disk.calls();
    zs::SyncProgress first;
    const auto sequential = zs::check_photos_on(photos, catalog, listing, first, calls, 1);
    ASSERT_EQ(sequential.size(), photos.size());
    // Guards the comparison itself: runs that found nothing would agree with each other without
    // proving anything.
    EXPECT_NE(std::count(sequential.begin(), sequential.end(), zs::Check::Missing), 0);
    for (std::size_t threads = 2; threads <= 12; ++threads) {
        SCOPED_TRACE(threads);
        zs::SyncProgress progress;
        EXPECT_EQ(zs::check_photos_on(photos, catalog, listing, progress, calls, threads), sequential);
        // All 720 photos must be counted, neither lost nor doubled where threads share the work.
        EXPECT_EQ(progress.checked.load(), photos.size());
        EXPECT_EQ(progress.to_check.load(), photos.size());
        zs::SyncProgress cancelled;
        // Raised before the start, the flag leaves each verdict at Unchanged, so a cancelled scan
        // reports no photo as missing.
        cancelled.scan.cancel->store(true);
        EXPECT_EQ(zs::check_photos_on(photos, catalog, listing, cancelled, calls, threads),
                  std::vector<zs::Check>(photos.size(), zs::Check::Unchanged));
        EXPECT_EQ(cancelled.checked.load(), 0u);
    }
}

}  // namespace
}  // namespace sync_threads
