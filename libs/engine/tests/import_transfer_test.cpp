// The import's copy workers: results in transfer order whoever finishes first, a failed or
// panicking file failing alone, cancelling, thread names and the conversion to DNG.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "import_samples.h"
#include "python_ref.h"
#include "shared_tools.h"
#include "zorva/base/thread_name.h"
#include "zorva/engine/cmd/develop/convert.h"
#include "zorva/engine/import/prepare.h"

namespace {

namespace fs = std::filesystem;
namespace zi = zorva::engine::import;
namespace im = zorva::engine::import_move;
using import_samples::write_at;
using zorva::engine::FileCalls;

// Drives zi::run_transfers with hand-made transfers and checks its results, one slot per transfer
// in the order given. copy_of describes a source that already exists, Workers holds what a run
// shares (cancel flag, counter, file calls and DNG writer), and line_of shortens a result for
// comparison. Tests replace single file calls or the writer before calling go to delay a copy,
// spoil it or make its conversion fail. They then look at the results, the counter and the folders
// on disk.
zi::Transfer copy_of(const fs::path& source, const fs::path& folder, bool dng = false) {
    zi::Transfer t;
    t.source = source;
    t.folder = folder;
    // The hash of the source is taken before the transfer starts, and the finished copy is
    // compared with it. The source must therefore exist when copy_of is called.
    t.probe.content_hash = im::hash_file(source)->to_hex();
    t.probe.file_size = fs::file_size(source);
    // The format is set to NEF whatever the file is. A converted item must come back with DNG
    // instead, and one whose conversion was refused must keep NEF.
    t.probe.format = "NEF";
    t.probe.raw = true;
    t.dng = dng;
    return t;
}

// Changes to calls, cancel and write_dng have to be made before go is called. The counter is not
// reset between runs, so a second go on the same object counts on from the first.
struct Workers {
    zorva::base::CancelFlag cancel{false};
    std::atomic<std::uint64_t> decided{0};
    FileCalls calls = FileCalls::system();
    zi::DngWriter write_dng;
    std::vector<std::optional<zi::PreparedItem>> go(std::vector<zi::Transfer> transfers) {
        return zi::run_transfers(std::move(transfers), zi::TransferRun{cancel, decided, calls, write_dng});
    }
};

std::string line_of(const std::optional<zi::PreparedItem>& item) {
    // An empty slot is a transfer that was not carried out, as after a cancel.
    if (!item) return "(none)";
    if (const auto* add = std::get_if<zi::AddItem>(&*item)) return "add " + add->file.path.filename().string();
    if (const auto* f = std::get_if<zi::FailedItem>(&*item)) return "failed " + fs::path(f->path).filename().string();
    return "?";
}

TEST(ImportTransfers, ResultsKeepTheirOrderAndWorkersTheirNames) {
    zorva_test::TempDir tmp;
    std::vector<zi::Transfer> transfers;
    for (int i = 0; i < 6; ++i) transfers.push_back(copy_of(write_at(tmp / ("in/" + std::to_string(i) + ".jpg"), "photo " + std::to_string(i)), tmp / "out"));
    Workers run;
    std::mutex lock;
    std::set<std::string> names;
    // Keeps the system call before it is replaced, since the wrapper below still has to create the
    // file through it.
    const auto real_create = run.calls.create_new;
    run.calls.create_new = [&](const fs::path& p) {
        {
            // Several workers come through here at once, so the set needs the lock. The inner
            // block releases it before the wait below; otherwise the first file would keep the
            // others from getting past this point.
            const std::lock_guard hold(lock);
            names.insert(std::string(zorva::base::current_thread_name()));
        }
        // The first file waits until every other one is done: it still comes first.
        if (p.filename().string().find("0.jpg") != std::string::npos) {
            // Five of the six files must be decided while the first one waits, which needs a
            // second worker. The limit of ten seconds lets a run without one go on and fail in the
            // checks instead of hanging.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (run.decided.load() < 5 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        }
        return real_create(p);
    };
    const auto results = run.go(transfers);
    std::vector<std::string> got;
    for (const auto& r : results) got.push_back(line_of(r));
    EXPECT_EQ(got, (std::vector<std::string>{"add 0.jpg", "add 1.jpg", "add 2.jpg", "add 3.jpg", "add 4.jpg", "add 5.jpg"}));
    EXPECT_EQ(run.decided.load(), 6u);
    for (const auto& name : names) EXPECT_TRUE(name.starts_with("bn-import-copy-")) << name;
    // The first file holds its worker until the others are done, so at least one more name must
    // have been seen.
    EXPECT_GE(names.size(), 2u);

    // One transfer stays on the calling thread.
    names.clear();
    // The calling thread gets a known name. Had the single copy gone to a worker, the set would
    // hold that worker's name instead.
    zorva::base::set_current_thread_name("caller");
    const auto single = run.go({copy_of(write_at(tmp / "in/single.jpg", "single"), tmp / "out")});
    EXPECT_EQ(line_of(single[0]), "add single.jpg");
    EXPECT_EQ(names, std::set<std::string>{"caller"});
}

TEST(ImportTransfers, ACancelBeforeTheStartLeavesEverySlotEmpty) {
    zorva_test::TempDir tmp;
    Workers run;
    // Set before go, so no transfer may start: the result still has one slot for each, both empty,
    // and the counter stays at 0.
    run.cancel = true;
    const auto results = run.go({copy_of(write_at(tmp / "in/a.jpg", "a"), tmp / "out"), copy_of(write_at(tmp / "in/b.jpg", "b"), tmp / "out")});
    ASSERT_EQ(results.size(), 2u);
    EXPECT_FALSE(results[0]);
    EXPECT_FALSE(results[1]);
    EXPECT_EQ(run.decided.load(), 0u);
    EXPECT_FALSE(fs::exists(tmp / "out/a.jpg"));
}

// A bad copy, a failing conversion and a panicking one each touch their own file only.
TEST(ImportTransfers, FailuresStayWithTheirFile) {
    zorva_test::TempDir tmp;
    Workers run;
    const auto real_write = run.calls.write;
    // The wrapper tells files apart by the written data, since a write is given just a descriptor.
    // Only bad.NEF holds "bytes"; the others pass through unchanged.
    run.calls.write = [&](int fd, const void* from, std::size_t size) -> ssize_t {
        // The copy of the file holding "bytes" gets a wrong first byte.
        if (std::string_view(static_cast<const char*>(from), size) == "bytes") {
            // The changed text has the same five bytes of length, so the size of the copy is right
            // and only its content gives it away.
            std::string changed = "Bytes";
            return real_write(fd, changed.data(), size);
        }
        return real_write(fd, from, size);
    };
    // One writer with three outcomes chosen by file name: it throws, returns an error or writes a
    // DNG. The first transfer doesn't ask for a conversion.
    run.write_dng = [&](const fs::path& placed) -> std::expected<std::string, zorva::base::ErrorCause> {
        if (placed.filename() == "panics.NEF") throw std::runtime_error("the encoder fell over");
        if (placed.filename() == "refused.NEF")
            return std::unexpected(zorva::base::ErrorCause{zorva::base::ErrorKind::Unsupported, "no raw data"});
        const fs::path dng = fs::path(placed).replace_extension("dng");
        // For good.NEF this writes 26 bytes against the 4 of the original, so a size or hash
        // carried over from the NEF would fail the checks below.
        zorva_test::write_text(dng, "a dng of " + placed.filename().string() + " and more");
        return dng.string();
    };
    const fs::path out = tmp / "out";
    const auto results = run.go({copy_of(write_at(tmp / "in/bad.NEF", "bytes"), out),
                                 copy_of(write_at(tmp / "in/panics.NEF", "panics"), out, true),
                                 copy_of(write_at(tmp / "in/refused.NEF", "refused"), out, true),
                                 copy_of(write_at(tmp / "in/good.NEF", "good"), out, true)});
    ASSERT_EQ(results.size(), 4u);

    const auto* bad = std::get_if<zi::FailedItem>(&*results[0]);
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->message, "copy " + (tmp / "in/bad.NEF").string() +
                                ": the copy differs from the original as it was read for the import (a bad copy, or "
                                "the file changed meanwhile) (nothing was imported from it; the original is untouched)");
    const auto* panicked = std::get_if<zi::FailedItem>(&*results[1]);
    ASSERT_TRUE(panicked);
    EXPECT_EQ(panicked->path, (tmp / "in/panics.NEF").string());
    EXPECT_TRUE(panicked->message.starts_with("import failed unexpectedly: ")) << panicked->message;
    EXPECT_FALSE(fs::exists(out / "panics.NEF")) << "the copy made for it is gone";

    // A conversion that returns an error does not fail the import: the copied NEF is kept and
    // added as it is. An exception from the writer, as above, fails the file and removes its copy.
    const auto* refused = std::get_if<zi::AddItem>(&*results[2]);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->file.probe.format, "NEF");
    EXPECT_EQ(refused->file.path, out / "refused.NEF");

    const auto* good = std::get_if<zi::AddItem>(&*results[3]);
    ASSERT_TRUE(good);
    EXPECT_EQ(good->file.path, out / "good.dng");
    // Format, size and hash must all describe the DNG that was written, not the probe copy_of
    // filled in.
    EXPECT_EQ(good->file.probe.format, "DNG");
    EXPECT_EQ(good->file.probe.file_size, fs::file_size(out / "good.dng"));
    EXPECT_EQ(good->file.probe.content_hash, im::hash_file(out / "good.dng")->to_hex());
    EXPECT_FALSE(fs::exists(out / "good.NEF")) << "only the DNG is left";
    // Failed files count as decided too, so the counter reaches the number of transfers.
    EXPECT_EQ(run.decided.load(), 4u);
    for (const char* name : {"bad.NEF", "panics.NEF", "refused.NEF", "good.NEF"})
        EXPECT_TRUE(fs::exists(tmp / "in" / name)) << "originals untouched";
}

// The real conversion, on a raw the raw tests make: a DNG that holds the same samples.
TEST(ImportTransfers, CopyAsDngKeepsOnlyAVerifiedDng) {
    zorva_test::TempDir dngs;
    const auto made = zorva_test::run(zorva_test::PYTHON + std::string(" ") +
                                      zorva_test::shell_quote(fs::path(ZORVA_SOURCE_DIR) / "libs/raw/tests/py/make_dngs.py") +
                                      " " + zorva_test::shell_quote(dngs.path()));
    ASSERT_EQ(made.status, 0) << "make_dngs.py failed: install python3-tifffile (scripts/install-deps)\n" << made.output;
    zorva_test::TempDir tmp;
    fs::create_directories(tmp / "in");
    // The input is a DNG under a .NEF name, so that the conversion has to place IMG_7.dng beside
    // the copy instead of writing to the path it reads.
    fs::copy_file(dngs / "cfa16.dng", tmp / "in/IMG_7.NEF");
    Workers run;
    run.write_dng = [](const fs::path& placed) -> std::expected<std::string, zorva::base::ErrorCause> {
        auto written = zorva::engine::cmd::convert::write_dng_with(placed, std::string());
        // The converter's error is handed on unchanged. As the test above shows, an error would
        // leave the NEF in place, and the checks below would fail.
        if (!written) return std::unexpected(std::move(written.error()));
        return std::move(*written);
    };
    const auto results = run.go({copy_of(tmp / "in/IMG_7.NEF", tmp / "out", true)});
    const auto* add = std::get_if<zi::AddItem>(&*results.at(0));
    ASSERT_TRUE(add);
    EXPECT_EQ(add->file.path, tmp / "out/IMG_7.dng");
    std::vector<std::string> left;
    // Listing the folder shows any leftover, be it the intermediate NEF copy or a partly written
    // file.
    for (const auto& e : fs::directory_iterator(tmp / "out")) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"IMG_7.dng"});
    EXPECT_EQ(add->file.probe.content_hash, im::hash_file(tmp / "out/IMG_7.dng")->to_hex());
    EXPECT_TRUE(fs::exists(tmp / "in/IMG_7.NEF"));
}

}  // namespace
