// The file-reading half of a synchronisation: the steps it emits and in which order, what it
// keeps after looking at the disk again, cancels and a receiver that is gone, and a folder
// that went away between the scan and the work.

#include <gtest/gtest.h>

#include <string>
#include <fstream>
#include <vector>

#include "sync_samples.h"
#include "zorva/engine/import/job.h"
#include "zorva/engine/import/scan.h"
#include "zorva/engine/files/sync_job.h"

namespace sync_work {
namespace {

namespace fs = std::filesystem;
namespace zm = zorva::catalog::model;
namespace zo = zorva::catalog::ops;
namespace zs = zorva::engine::sync;
using sync_samples::FakeDisk;
using zorva::engine::SidecarNaming;

// "import 8", "relink 1->/f/b.jpg", "remove 2 3", "metadata 4:ok 5:no XMP sidecar".
std::vector<std::string> lines_of(const std::vector<zs::SyncStep>& steps) {
    // Flattens each step to one line, so a test can compare contents and order in a single vector.
    // An import shows only how many files its batch scanned, because batches are too large to
    // spell out.
    std::vector<std::string> out;
    for (const auto& step : steps) {
        std::string line;
        if (const auto* i = std::get_if<zs::ImportStep>(&step)) {
            line = "import " + std::to_string(i->prepared.scanned);
        } else if (const auto* r = std::get_if<zs::RelinkStep>(&step)) {
            line = "relink";
            for (const auto& [id, to] : r->moves) line += " " + std::to_string(id.value) + "->" + to;
        } else if (const auto* m = std::get_if<zs::RemoveStep>(&step)) {
            line = "remove";
            for (const auto id : m->ids) line += " " + std::to_string(id.value);
        } else if (const auto* d = std::get_if<zs::MetadataStep>(&step)) {
            line = "metadata";
            // A failed read stays in the list with its error message, so "9:no XMP sidecar" stands
            // beside "1:ok".
            for (const auto& read : d->reads) line += " " + std::to_string(read.id.value) + ":" +
                                                       (read.data ? std::string("ok") : read.data.error().message);
        }
        out.push_back(line);
    }
    return out;
}

// Collects the steps of one run. The work is taken by value and consumed; without an `answer` the
// receiver accepts everything.
std::vector<zs::SyncStep> run(zs::SyncWork work, zs::SyncProgress& progress,
                              const std::function<bool(const zs::SyncStep&)>& answer = {}) {
    std::vector<zs::SyncStep> steps;
    std::move(work).run(progress, [&](zs::SyncStep step) {
        // The answer is asked before the step is moved away, and the step is kept even when the
        // answer is false. A refused step therefore still appears in the result, as its last one.
        const bool go_on = answer ? answer(step) : true;
        steps.push_back(std::move(step));
        return go_on;
    });
    return steps;
}

TEST(SyncWork, NothingToDoEmitsNothing) {
    zs::SyncProgress progress;
    EXPECT_TRUE(run(zs::SyncWork{}, progress).empty());
    EXPECT_EQ(progress.work_done.load(), 0u);
    EXPECT_EQ(progress.work_total.load(), 0u);
}

TEST(SyncWork, RelinksAndRemovesWhatTheDiskStillSays) {
    FakeDisk disk;
    // The folder itself must be listable, or nothing would be relinked or removed whatever the
    // single files say.
    disk.folders = {"/f"};
    disk.files = {"/f/new/a.jpg", "/f/back.jpg", "/f/old-back.jpg", "/f/returned.jpg"};
    zs::SyncWork work;
    work.folder = "/f";
    work.calls = disk.calls();
    // A move holds only while the old path is absent and the new one present. Photo 1 passes:
    // /f/a.jpg is not in the table, /f/new/a.jpg is.
    work.moved = {{zm::PhotoId{1}, "/f/a.jpg", "/f/new/a.jpg"},
                  {zm::PhotoId{2}, "/f/old-back.jpg", "/f/new/a.jpg"},  // the old file came back
                  {zm::PhotoId{3}, "/f/c.jpg", "/f/new/c.jpg"}};        // the target went
    // Photo 4 is still absent and gets removed; photo 5 has reappeared since the scan and must
    // stay in the catalog.
    work.missing = {{zm::PhotoId{4}, "/f/gone.jpg"}, {zm::PhotoId{5}, "/f/returned.jpg"}};
    zs::SyncProgress progress;
    EXPECT_EQ(lines_of(run(std::move(work), progress)),
              (std::vector<std::string>{"relink 1->/f/new/a.jpg", "remove 4"}));
    // Three moves and two missing photos make five; those dropped after the second look count as
    // done too, so progress reaches its total.
    EXPECT_EQ(progress.work_done.load(), 5u);
    EXPECT_EQ(progress.work_total.load(), 5u);

    // When every missing photo has returned, no step may come out at all, not even a removal with
    // an empty list.
    zs::SyncWork all_back;
    all_back.folder = "/f";
    all_back.calls = disk.calls();
    all_back.missing = {{zm::PhotoId{5}, "/f/returned.jpg"}};
    zs::SyncProgress again;
    EXPECT_TRUE(run(std::move(all_back), again).empty());
    EXPECT_EQ(again.work_done.load(), 1u);
}

TEST(SyncWork, AFolderThatCannotBeListedRelinksAndRemovesNothing) {
    FakeDisk disk;  // /f is not listable: renamed away, a card pulled, a share dropped
    disk.files = {"/f/new/a.jpg"};
    zs::SyncWork work;
    work.folder = "/f";
    work.calls = disk.calls();
    // Looked at alone this move would pass, with the old path absent and the new one present; only
    // the unlistable folder holds it back.
    work.moved = {{zm::PhotoId{1}, "/f/a.jpg", "/f/new/a.jpg"}};
    work.missing = {{zm::PhotoId{2}, "/f/b.jpg"}, {zm::PhotoId{3}, "/f/c.jpg"}};
    zs::SyncProgress progress;
    EXPECT_TRUE(run(std::move(work), progress).empty());
    // One move and two missing photos are still counted as handled, though no step came of them.
    EXPECT_EQ(progress.work_done.load(), 3u);
    EXPECT_EQ(progress.work_total.load(), 3u);
}

// Sidecars in a real folder; reading the n-th one raises the cancel flag.
struct SidecarDesk {
    zorva_test::TempDir dir;
    zs::SyncWork work;
    // Counts the questions about .xmp paths over the whole run. The replaced stat call reaches it
    // through `this`, so the desk must stay in place and alive even after `work` is moved out.
    int stats = 0;

    explicit SidecarDesk(zs::SyncProgress& progress, int cancel_after) {
        for (int i = 1; i <= 3; ++i) {
            const auto photo = import_samples::write_at(dir / ("p" + std::to_string(i) + ".jpg"), "photo");
            zorva_test::write_text(dir / ("p" + std::to_string(i) + ".xmp"),
                                   sync_samples::packet("<xmp:Rating>" + std::to_string(i) + "</xmp:Rating>"));
            work.sidecars.push_back({zm::PhotoId{std::uint64_t(i)}, photo.string(), SidecarNaming::Stem, {}});
        }
        // Neither this photo nor a sidecar for it exists, which puts a failed read among the good
        // ones.
        work.sidecars.push_back({zm::PhotoId{9}, (dir / "none.jpg").string(), SidecarNaming::Stem, {}});
        work.folder = dir.path().string();
        auto cancel = progress.scan.cancel;
        // The original call is copied before being replaced; the wrapper forwards to this copy and
        // so does not call itself.
        auto stat = work.calls.stat;
        work.calls.stat = [this, cancel, cancel_after, stat](const fs::path& p, struct stat& st, bool follow) {
            // The count is raised before it is compared, so 0 never cancels. With 2, the flag goes
            // up during the second sidecar's question, which is still answered, and that read can
            // finish.
            if (p.extension() == ".xmp" && ++stats == cancel_after) cancel->store(true);
            return stat(p, st, follow);
        };
    }
};

TEST(SyncWork, SidecarsReadBeforeACancelAreStillEmitted) {
    {
        zs::SyncProgress progress;
        SidecarDesk desk(progress, 0);
        EXPECT_EQ(lines_of(run(std::move(desk.work), progress)),
                  (std::vector<std::string>{"metadata 1:ok 2:ok 3:ok 9:no XMP sidecar"}));
        // The photo without a sidecar counts as done as well: 3 + 1 = 4.
        EXPECT_EQ(progress.work_done.load(), 4u);
    }
    zs::SyncProgress progress;
    SidecarDesk desk(progress, 2);
    // The cancel stops photos 3 and 9 from being read, but the two finished reads are delivered
    // rather than thrown away.
    EXPECT_EQ(lines_of(run(std::move(desk.work), progress)), (std::vector<std::string>{"metadata 1:ok 2:ok"}));
    EXPECT_EQ(progress.work_done.load(), 2u);
    // The total keeps all four sidecars after a cancel, so the progress shows 2 of 4.
    EXPECT_EQ(progress.work_total.load(), 4u);
}

// A missing sidecar, a damaged one and an oversized one are told apart by their kind.
TEST(SyncWork, ReadingOneSidecarSaysWhyNot) {
    using K = zorva::base::ErrorKind;
    zorva_test::TempDir dir;
    const auto photo = import_samples::write_at(dir / "a.jpg", "photo");
    const zorva::engine::FileCalls& calls = zorva::engine::FileCalls::system();
    const auto none = zs::read_sidecar(photo, SidecarNaming::Stem, {}, calls);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), (zorva::base::ErrorCause{K::NotFound, "no XMP sidecar"}));
    // The XML breaks off inside a tag, so the file is found but cannot be parsed.
    zorva_test::write_text(dir / "a.xmp", "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF");
    const auto junk = zs::read_sidecar(photo, SidecarNaming::Stem, {}, calls);
    ASSERT_FALSE(junk);
    // Only the path in front is fixed; the rest of the message is left open.
    EXPECT_TRUE(junk.error().message.starts_with((dir / "a.xmp").string() + ": ")) << junk.error();
    EXPECT_EQ(junk.error().kind, K::Malformed) << junk.error();
    {
        // The inner block closes the stream, so all bytes are on disk before the sidecar is read
        // again.
        std::ofstream big(dir / "a.xmp", std::ios::binary | std::ios::trunc);
        // One byte above 16 MiB, 16777217 in all. Blanks are no XMP either, so the TooLarge kind
        // shows that size is judged ahead of content.
        big << std::string(16 * 1024 * 1024 + 1, ' ');
    }
    const auto big = zs::read_sidecar(photo, SidecarNaming::Stem, {}, calls);
    ASSERT_FALSE(big);
    EXPECT_EQ(big.error(),
              (zorva::base::ErrorCause{K::TooLarge, (dir / "a.xmp").string() + ": too large for an XMP sidecar"}));
    zorva_test::write_text(dir / "a.xmp", sync_samples::packet("<xmp:Rating>5</xmp:Rating>"));
    const auto read = zs::read_sidecar(photo, SidecarNaming::Stem, {}, calls);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->rating, 5);
}

// Twenty new files to import (batches of at least 8) and one missing photo.
struct ImportDesk {
    // Declared before `work`, so the session from which the import job was made is destroyed after
    // it.
    sync_samples::Desk desk;
    zs::SyncWork work;

    ImportDesk() {
        desk.put("kept.jpg", "kept");
        desk.import_all();
        // Written only after the first import, so these twenty are unknown to the catalog.
        for (int i = 0; i < 20; ++i) desk.put("new/n" + std::to_string(i) + ".jpg", "new " + std::to_string(i));
        auto job = zorva::engine::import::ImportJob::create(desk.s, {});
        EXPECT_TRUE(job);
        work.import = std::move(*job);
        for (int i = 0; i < 20; ++i) work.import_paths.push_back(desk.at("new/n" + std::to_string(i) + ".jpg"));
        work.folder = desk.folder();
        // No file was ever put at this path, so the second look at the disk confirms it missing
        // and a removal must follow the imports.
        work.missing = {{zm::PhotoId{1}, desk.at("gone.jpg")}};
    }
};

TEST(SyncWork, ImportBatchesComeFirstAndStopOnCancelOrARefusal) {
    // The expected lines are worked out from the real batch size instead of a fixed one. Rounded
    // up, a size of 8 gives (20 + 7) / 8 = 3 batches of 8, 8 and 4, and with the removal four
    // lines.
    const std::size_t batch = zorva::engine::import::batch_size();
    const std::size_t batches = (20 + batch - 1) / batch;
    {
        ImportDesk d;
        zs::SyncProgress progress;
        const auto lines = lines_of(run(std::move(d.work), progress));
        ASSERT_EQ(lines.size(), batches + 1);
        EXPECT_EQ(lines.front(), "import " + std::to_string(batch));
        EXPECT_EQ(lines.back(), "remove 1");
        // Progress counts files, not steps: twenty imports and one removal.
        EXPECT_EQ(progress.work_done.load(), 21u);
        EXPECT_EQ(progress.work_total.load(), 21u);
    }
    {
        ImportDesk d;
        zs::SyncProgress progress;
        auto cancel = progress.scan.cancel;
        // The receiver accepts the batch but raises the flag meanwhile, so only the cancel can end
        // the run. Neither a second batch nor the removal may follow.
        const auto lines = lines_of(run(std::move(d.work), progress, [&](const zs::SyncStep&) {
            cancel->store(true);
            return true;
        }));
        EXPECT_EQ(lines, (std::vector<std::string>{"import " + std::to_string(batch)}));
    }
    ImportDesk d;
    zs::SyncProgress progress;
    // Here the flag stays down and the refusal alone must end the run, again before the removal.
    const auto lines = lines_of(run(std::move(d.work), progress, [](const zs::SyncStep&) { return false; }));
    EXPECT_EQ(lines, (std::vector<std::string>{"import " + std::to_string(batch)}));
}

}  // namespace
}  // namespace sync_work
