// Making a photo's denoised picture with a stand-in model: the claim on the product path,
// the refusals, the lanes and memory asked for, cancelling, and what is left on disk.

#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "denoise_stand_in.h"
#include "shared_tools.h"
#include "zorva/base/thread_name.h"
#include "zorva/denoise_core/product/product.h"
#include "zorva/denoise_core/run/runner.h"
#include "zorva/engine/denoise/make.h"
#include "zorva/engine/denoise/making.h"
#include "zorva/engine/session/memory.h"

namespace denoise_make {
namespace {

namespace fs = std::filesystem;
namespace dn = zorva::engine::denoise;
namespace run = zorva::denoise_core::run;
namespace product = zorva::denoise_core::product;
namespace memory = zorva::engine::memory;
using zorva::base::ErrorCause;
using zorva::base::ErrorKind;

// Calls make_product on small raw files in a temporary folder, with a fake model and hooks in
// place of the real loader and reader. Job builds a complete spec that succeeds as it stands, and
// each test changes the one part it is about. Besides the result, the tests look at what a run
// must give back: the memory taken from the process-wide gate, the claim on the product path and
// the files on disk. Threaded tests hold one worker inside its read to settle who comes first.
constexpr std::size_t TILE = 16, OVERLAP = 4;

using denoise_stand_in::FakeModel;
using denoise_stand_in::flat_dng;
using denoise_stand_in::GREY;
using denoise_stand_in::SIDE;

// The stream lives for this one statement, so the file is closed and complete when the function
// returns.
void put(const fs::path& path, std::span<const std::uint8_t> bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

// Puts the gate's limit back at the end of a test.
struct GateLimit {
    // Initialised before the constructor's body runs, so it holds the limit from before set_limit.
    // The destructor also runs when an ASSERT leaves the test early, which matters because the
    // gate is shared by the whole process.
    std::uint64_t before = memory::work_gate().usage().second;
    explicit GateLimit(std::uint64_t limit) { memory::work_gate().set_limit(limit); }
    ~GateLimit() { memory::work_gate().set_limit(before); }
};

// Zero after a run means that all the memory it asked for was given back, on failures too.
std::uint64_t gate_in_use() { return memory::work_gate().usage().first; }

// The loader captures this, so a Job must stay where it was built and outlive the calls that use
// its spec. The atomic member already rules out copying and moving it.
struct Job {
    zorva_test::TempDir dir;
    std::shared_ptr<FakeModel> model = std::make_shared<FakeModel>();
    std::atomic<int> loads{0};
    dn::JobSpec spec;

    // The default source is a temporary that lasts until the constructor has finished. That is
    // enough, as the bytes are written to disk here and the span isn't kept.
    explicit Job(std::span<const std::uint8_t> source = flat_dng(zorva::raw::Cfa::bayer_static("RGGB"))) {
        spec.manifest.id = "m1";
        spec.manifest.tile = TILE;
        spec.manifest.overlap = OVERLAP;
        spec.source = (dir / "photo.dng").string();
        put(spec.source, source);
        spec.key = std::string(32, 'a');
        // The "denoise" folder isn't created here; make_product has to make it. One test relies on
        // this by putting a file in its place.
        spec.product = dir / "denoise" / (spec.key + ".bndn");
        // No such file exists. The fake loader ignores its path, so loading can't fail on it.
        spec.model = dir / "m1" / "model.onnx";
        spec.slot = std::make_shared<dn::ModelSlot>();
        spec.loader = std::make_shared<const dn::Loader>(
            [this](const fs::path&, const dn::DenoiserManifest&) -> std::expected<std::shared_ptr<dn::Model>, ErrorCause> {
                ++loads;
                return model;
            });
        spec.threads = 2;
        spec.run_on = dn::RunOn::Cpu;
    }
    // Counts the reads of the source through the media cache's hook.
    std::shared_ptr<std::atomic<int>> count_reads(std::function<void()> during = {}) {
        // The count is shared with the caller and goes up before during is called, so the hook
        // sees its own read included. Call this before any worker starts, as it replaces the
        // spec's reader.
        auto reads = std::make_shared<std::atomic<int>>(0);
        spec.reader = std::make_shared<const dn::Reader>(
            [reads, during, source = spec.source](const std::string& path) -> std::expected<std::string, ErrorCause> {
                ++*reads;
                if (during) during();
                EXPECT_EQ(path, source);
                return zorva_test::read_text(path);
            });
        return reads;
    }
};

TEST(DenoiseMake, MakesThePictureOnItsOwnThreadsAndKeepsTheModel) {
    Job job;
    job.spec.threads = 3;
    dn::JobProgress progress;
    const auto made = dn::make_product(job.spec, &progress);
    ASSERT_TRUE(made) << made.error().message();
    EXPECT_TRUE(*made);
    EXPECT_TRUE(product::is_current(job.spec.product, job.spec.key));
    // Nothing may stay under the temporary name once the finished picture is in place.
    EXPECT_FALSE(fs::exists(job.dir / "denoise" / (job.spec.key + ".tmp")));
    EXPECT_GT(progress.total.load(), 0U);
    // Progress has to arrive exactly at its total, or a bar drawn from it would stop short or run
    // over.
    EXPECT_EQ(progress.done.load(), progress.total.load());
    EXPECT_EQ(gate_in_use(), 0U);

    const auto picture = product::read(job.spec.product, job.spec.key, 1);
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->width(), SIDE);
    ASSERT_EQ(picture->height(), SIDE);
    // Odd strides land on even and odd rows and columns, so all four places of the Bayer pattern
    // are sampled without checking each pixel. A flat grey photo must stay flat, also where tiles
    // are blended.
    for (std::size_t y = 0; y < SIDE; y += 7)
        for (std::size_t x = 0; x < SIDE; x += 5) {
            const auto& p = picture->at(x, y);
            ASSERT_NEAR(p.r, GREY, 1e-3) << x << "," << y;
            ASSERT_NEAR(p.g, GREY, 1e-3) << x << "," << y;
            ASSERT_NEAR(p.b, GREY, 1e-3) << x << "," << y;
        }
    // Only the job's own threads ran tiles, no more of them than the lanes it was given.
    for (const auto& name : job.model->tiles->threads())
        EXPECT_TRUE(name == "denoise-0" || name == "denoise-1" || name == "denoise-2") << name;
    // At least 16 MiB, or 16777216 bytes, for the thread with the least stack.
    EXPECT_GE(job.model->tiles->smallest_stack(), std::size_t{16} << 20);

    // The slot keeps the model for the next photo of the same choice.
    fs::remove(job.spec.product);
    // With the file removed the picture is really made again, so a load count still at 1 shows
    // that the model came from the slot.
    ASSERT_TRUE(dn::make_product(job.spec));
    EXPECT_EQ(job.loads.load(), 1);
}

TEST(DenoiseMake, TwoWorkersOnOnePathMakeItOnce) {
    Job job;
    std::atomic<bool> entered{false};
    // Declared on its own line because the hook below refers to reads before count_reads has
    // returned it. It is assigned before either thread starts.
    std::shared_ptr<std::atomic<int>> reads;
    reads = job.count_reads([&] {
        entered = true;
        // Give the second worker many chances to read too while this one holds the path.
        for (int i = 0; i < 20000 && reads->load() < 2; ++i) std::this_thread::yield();
    });
    std::expected<bool, dn::MakeError> first = false, second = false;
    std::thread a([&] { first = dn::make_product(job.spec); });
    while (!entered) std::this_thread::yield();
    // Started once the first worker is inside its read and so holds the path. That fixes which of
    // the two makes the picture.
    std::thread b([&] { second = dn::make_product(job.spec); });
    a.join();
    b.join();
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(*first);
    // The second worker waits for the first and then finds the picture current: a success, but not
    // one of its own making.
    EXPECT_FALSE(*second);
    EXPECT_EQ(reads->load(), 1);
    EXPECT_EQ(job.loads.load(), 1);
}

TEST(DenoiseMake, ACurrentPictureIsNotMadeAgainNorReadEvenWhenCancelled) {
    Job job;
    // A tiny picture under the right key is enough. What counts as current isn't compared with the
    // photo's size.
    ASSERT_TRUE(product::write(job.spec.product, job.spec.key, zorva::raster::RgbImage::filled(4, 4, {0.5f, 0.5f, 0.5f})));
    const auto reads = job.count_reads();
    dn::JobProgress progress;
    // Set before the call: the look for a current picture comes ahead of obeying the cancel, so
    // the answer is "already there" and not "cancelled".
    progress.cancel = true;
    const auto made = dn::make_product(job.spec, &progress);
    ASSERT_TRUE(made) << made.error().message();
    EXPECT_FALSE(*made);
    EXPECT_EQ(reads->load(), 0);
    EXPECT_EQ(job.loads.load(), 0);
}

TEST(DenoiseMake, PhotosThatCannotBeDenoised) {
    const auto jpeg = zorva_test::read_file(fs::path(ZORVA_SOURCE_DIR) / "tests/data/exif-samples/jpg/Canon_40D.jpg");
    const std::string bayer_text =
        "only Bayer raw files can be denoised (this one has another sensor layout or is already demosaiced)";
    // The first two aren't raw files at all and the last two are raw files without a Bayer mosaic,
    // so two different texts are expected.
    struct Case {
        const char* name;
        std::vector<std::uint8_t> source;
        std::string text;
    } cases[] = {
        {"a JPEG", jpeg, "not a raw file"},
        {"an empty file", {}, "not a raw file"},
        {"an X-Trans raw", flat_dng(zorva::raw::Cfa::xtrans()), bayer_text},
        {"three samples per pixel", flat_dng(std::nullopt, 3), bayer_text},
    };
    for (const auto& c : cases) {
        Job job(c.source);
        const auto made = dn::make_product(job.spec);
        ASSERT_FALSE(made) << c.name;
        // The variant matters as much as the text: Unsupported lets an export go on without
        // Denoise, while Failed stops it.
        EXPECT_EQ(made.error().variant(), dn::MakeError::Variant::Unsupported) << c.name;
        EXPECT_EQ(made.error().message(), c.text) << c.name;
        EXPECT_EQ(job.loads.load(), 0) << c.name << ": refused before the model is loaded";
        EXPECT_FALSE(fs::exists(job.spec.product)) << c.name;
        EXPECT_EQ(gate_in_use(), 0U) << c.name;
    }
}

TEST(DenoiseMake, FailuresSayWhatFailed) {
    {
        // A FIFO named like a raw file is refused at once, never waited on.
        Job job;
        fs::remove(job.spec.source);
        // Opening a FIFO for reading blocks until someone writes to it, and nobody does here, so
        // the kind of file has to be checked first.
        ASSERT_EQ(mkfifo(job.spec.source.c_str(), 0600), 0);
        const auto made = dn::make_product(job.spec);
        ASSERT_FALSE(made);
        EXPECT_EQ(made.error().variant(), dn::MakeError::Variant::Failed);
        EXPECT_EQ(made.error().message(), job.spec.source + ": not a regular file");
    }
    {
        Job job;
        fs::remove(job.spec.source);
        const auto made = dn::make_product(job.spec);
        ASSERT_FALSE(made);
        EXPECT_EQ(made.error().message(), job.spec.source + ": No such file or directory");
        // The kind is kept beside the text, so a caller can tell a missing file from other
        // failures without parsing the message.
        EXPECT_EQ(made.error().kind(), ErrorKind::NotFound);
    }
    {
        Job job;
        job.spec.reader = std::make_shared<const dn::Reader>(
            [](const std::string&) -> std::expected<std::string, ErrorCause> {
                return std::unexpected(ErrorCause{ErrorKind::Io, "the card was taken out"});
            });
        const auto made = dn::make_product(job.spec);
        ASSERT_FALSE(made);
        EXPECT_EQ(made.error(), dn::MakeError::failed("the card was taken out", ErrorKind::Io));
    }
    {
        Job job;
        job.spec.loader = std::make_shared<const dn::Loader>(
            [](const fs::path&, const dn::DenoiserManifest&) -> std::expected<std::shared_ptr<dn::Model>, ErrorCause> {
                // The loader's kind is Unsupported, but the result below must be Failed. Taken for
                // an unsupported photo, a broken model would let exports quietly go out without
                // Denoise.
                return std::unexpected(ErrorCause{ErrorKind::Unsupported, "not a valid network: no graph"});
            });
        const auto made = dn::make_product(job.spec);
        ASSERT_FALSE(made);
        EXPECT_EQ(made.error().variant(), dn::MakeError::Variant::Failed);
        EXPECT_EQ(made.error().message(), "the denoise model could not be loaded: not a valid network: no graph");
        EXPECT_FALSE(job.spec.slot->model) << "a failed load leaves the slot empty";
        EXPECT_EQ(gate_in_use(), 0U);
    }
    {
        // The folder of pictures cannot be made: a file stands in its place.
        Job job;
        // A plain file under the folder's name makes creating the folder fail. The text shows that
        // this is reported as a failure to save, and the gate must be empty after it as well.
        put(job.dir / "denoise", std::vector<std::uint8_t>{1});
        const auto made = dn::make_product(job.spec);
        ASSERT_FALSE(made);
        EXPECT_EQ(made.error().variant(), dn::MakeError::Variant::Failed);
        EXPECT_TRUE(made.error().message().starts_with("could not save the denoised picture: ")) << made.error().message();
        EXPECT_EQ(gate_in_use(), 0U);
    }
}

TEST(DenoiseMake, LanesFollowTheThreadsAndTheGate) {
    // 1024 + 128 * 16 * 16 = 33792 bytes, the cost of one tile that the limits below are measured
    // against.
    const std::uint64_t per_tile = 1024 + 128 * TILE * TILE;
    struct Case {
        std::uint32_t threads;
        std::uint64_t limit;
        std::uint32_t lanes;
    } cases[] = {
        {0, std::uint64_t{1} << 40, 1},
        {16, std::uint64_t{1} << 40, 4},
        {3, std::uint64_t{1} << 40, 3},
        {16, per_tile * 5 / 2, 2},
        {16, per_tile / 2, 1},
    };
    // The lanes are the threads held between 1 and 4, then cut to what the gate has room for. A
    // limit of two and a half tiles is 84480 bytes, which takes two tiles (67584) but not three
    // (101376). Half a tile still gives one lane, or the photo could never be made.
    for (const auto& c : cases) {
        const GateLimit limit(c.limit);
        Job job;
        job.spec.threads = c.threads;
        ASSERT_TRUE(dn::make_product(job.spec)) << c.threads << " threads, limit " << c.limit;
        // A vector with one entry also shows that the model was asked for lanes just once in the
        // run.
        EXPECT_EQ(job.model->asked, std::vector<std::uint32_t>{c.lanes}) << c.threads << " threads, limit " << c.limit;
        // At most, not exactly: a lane may find no tile left when its thread gets going.
        EXPECT_LE(job.model->tiles->threads().size(), c.lanes);
    }
}

TEST(DenoiseMake, CancelledDuringTheRunLeavesNothing) {
    Job job;
    // One thread runs the tiles one after another, so the cancel can't race with several tiles
    // under way.
    job.spec.threads = 1;
    dn::JobProgress progress;
    // Raised once three tiles are in.
    job.model->tiles->before = [&] {
        if (progress.done.load() >= 3) progress.cancel = true;
    };
    const auto made = dn::make_product(job.spec, &progress);
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().variant(), dn::MakeError::Variant::Cancelled);
    EXPECT_GT(progress.total.load(), 4U) << "the picture must have tiles left after the cancel";
    // Fewer tiles were run than planned, so the cancel stopped the work itself and didn't merely
    // discard a finished picture.
    EXPECT_LT(job.model->tiles->tiles.load(), static_cast<int>(progress.total.load()));
    EXPECT_FALSE(fs::exists(job.spec.product));
    EXPECT_FALSE(fs::exists(job.dir / "denoise" / (job.spec.key + ".tmp")));
    EXPECT_EQ(gate_in_use(), 0U);
}

TEST(DenoiseMake, AThrowingModelGivesEverythingBack) {
    Job job;
    job.spec.threads = 4;
    // Thrown on the job's own threads, where an exception that escapes ends the process. It has to
    // be carried over to the thread that called make_product.
    job.model->tiles->before = [] { throw std::runtime_error("the model broke"); };
    EXPECT_THROW((void)dn::make_product(job.spec), std::runtime_error);
    EXPECT_EQ(gate_in_use(), 0U);
    {
        // The set of claimed paths is shared between workers, so it is read under its lock. The
        // block lets go of the lock before make_product is called again below.
        std::lock_guard held(dn::making().lock);
        EXPECT_FALSE(dn::making().paths.contains(job.spec.product));
    }
    EXPECT_FALSE(fs::exists(job.spec.product));
    // The path is free again for the next worker.
    job.model->tiles->before = {};
    // A claim left behind by the throw would keep this call from getting the path.
    const auto made = dn::make_product(job.spec);
    ASSERT_TRUE(made);
    EXPECT_TRUE(*made);
}

TEST(DenoiseMake, TimingLinesOnlyWhenProfiling) {
    for (const bool profiling : {false, true}) {
        Job job;
        // Set to an empty text on purpose: the variable being present turns the timing on,
        // whatever its value.
        if (profiling) setenv("ZORVA_PROFILE", "", 1);
        testing::internal::CaptureStderr();
        const auto made = dn::make_product(job.spec);
        const std::string printed = testing::internal::GetCapturedStderr();
        // Removed before the assertion, so a failure here doesn't leave profiling on for later
        // tests.
        unsetenv("ZORVA_PROFILE");
        ASSERT_TRUE(made);
        const std::regex line(R"(\[denoise\] read \+ decode \d+ ms, model \(set-up, tiles, blend\) \d+ ms, write \d+ ms\n)");
        // One comparison for both rounds: the line must be found when profiling and must be absent
        // otherwise. The times are matched as digits because they differ from run to run.
        EXPECT_EQ(std::regex_search(printed, line), profiling) << printed;
    }
}

}  // namespace
}  // namespace denoise_make
