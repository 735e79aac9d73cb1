// Moving photo files, in one run beside their peers:
// - comparing two 1 GiB files byte for byte (the check of a copy to another volume) next to
//   `cmp` on the same files; target: within 1.2x of cmp;
// - carrying out the plans of renaming 10,000 photos that each have a sidecar, as one undo
//   step, next to 10,000 bare exclusive renames of the same number of files (reported).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "scratch_dir.h"
#include "zorva/engine/files/rename/move_fs.h"
#include "zorva/engine/files/rename/plan.h"
#include "zorva/engine/session.h"
#include "zorva/engine/files/file_moves.h"

namespace {

namespace fs = std::filesystem;
namespace zm = zorva::catalog::model;
namespace zo = zorva::catalog::ops;
namespace rn = zorva::engine::rename;

// Measures the two costly parts of moving photos: proving that a copy equals its source, and
// renaming many files. The comparison benchmarks share one lazily built pair of files, which they
// only read. A rename uses up its input, so those benchmarks build a fresh tree on every pass with
// the timer paused. Each result is checked, and a failure marks the benchmark as skipped rather
// than reporting a time.
constexpr std::uint64_t GIB = 1ull << 30;
constexpr int PHOTOS = 10'000;

// Two equal 1 GiB files, written once.
struct BigPair {
    bench::ScratchDir dir{"zorva-bench-moves"};
    fs::path a = dir / "a.bin", b = dir / "b.bin";
    // Both files get the same 1 MiB block 1,024 times, so they are equal by construction. Equality
    // matters for the timing too: a difference would let a comparison stop early, while equal
    // files must be read to the end.
    BigPair() {
        std::vector<char> block(1 << 20);
        for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131 + 7);
        for (const auto& p : {a, b}) {
            std::ofstream out(p, std::ios::binary);
            for (std::uint64_t i = 0; i < GIB / block.size(); ++i) out.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
        dir.stop_above(2 * GIB + (1 << 20));
    }
};

BigPair& big_pair() {
    // Built on the first call, which both benchmarks make before their loops, so writing 2 GiB is
    // never timed.
    static BigPair pair;
    return pair;
}

void SameContents1GiB(benchmark::State& state) {
    auto& pair = big_pair();
    for (auto _ : state) {
        auto same = rn::same_contents(pair.a, pair.b);
        // Two outcomes are checked: an empty result means the comparison itself failed, a false
        // one that it found a difference.
        if (!same || !*same) state.SkipWithError("the files should be equal");
        benchmark::DoNotOptimize(same);
    }
    // Counts the bytes of both files, 2 GiB a pass, as the cmp benchmark does, so the two rates
    // compare directly.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * 2 * GIB));
}
BENCHMARK(SameContents1GiB)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

void CmpPeer1GiB(benchmark::State& state) {
    auto& pair = big_pair();
    // With -s cmp prints nothing and answers by exit status, 0 only for equal files. Starting the
    // shell and cmp is part of the measured time.
    const auto command = "cmp -s '" + pair.a.string() + "' '" + pair.b.string() + "'";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("cmp found a difference or is missing");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * 2 * GIB));
}
// Wall time, because cmp's work happens in a child process and would hardly show in this one's
// processor time.
BENCHMARK(CmpPeer1GiB)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

// 10,000 photos with a stem sidecar each, in folders of 1,000, in a library in memory.
struct Shoot {
    bench::ScratchDir dir{"zorva-bench-renames"};
    zorva::engine::Session session;
    std::vector<rn::RenamePlan> plans;

    Shoot() {
        zo::Batch add;
        // Photo 2345 gets id 2346 and the files day2/IMG_12345.CR3 and .xmp. Ids start at 1, and
        // adding 10000 keeps every number at five digits.
        for (int i = 0; i < PHOTOS; ++i) {
            const auto folder = dir / ("day" + std::to_string(i / 1000));
            fs::create_directories(folder);
            const auto name = "IMG_" + std::to_string(10000 + i);
            std::ofstream(folder / (name + ".CR3")) << "raw";
            std::ofstream(folder / (name + ".xmp")) << "<x:xmpmeta/>";
            add.ops.push_back(zo::AddPhoto{zm::Photo::create(zm::PhotoId{static_cast<std::uint64_t>(i + 1)},
                                                             zm::Source::file((folder / (name + ".CR3")).string()),
                                                             name + ".CR3", "CR3", 60, 40, "2026-09-28T09:30:00")});
        }
        (void)session.apply_system(zo::Op(std::move(add)));
        std::vector<zm::PhotoId> ids;
        for (const auto& [id, photo] : session.library.catalog.photos()) ids.push_back(id);
        // Planning happens here, in the constructor, so the benchmark times only the carrying out
        // of finished plans.
        plans = zorva::engine::FileMoves{session}.plan_rename(ids, "trip_{seq:5}", 1);
    }
};

void ApplyFilePlans10k(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        // Held by pointer so that it can be destroyed while the timer is paused; a plain local
        // would be torn down after timing resumed.
        auto shoot = std::make_unique<Shoot>();
        state.ResumeTiming();
        auto done = zorva::engine::FileMoves{shoot->session}.apply_rename(*shoot->session.files, shoot->plans);
        // The expected count is one per photo, 10,000, although each photo has two files on disk.
        if (!done || *done != PHOTOS) state.SkipWithError("the rename failed");
        state.PauseTiming();
        shoot.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * PHOTOS);
}
BENCHMARK(ApplyFilePlans10k)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BareRenameat2Peer10k(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        bench::ScratchDir dir("zorva-bench-renameat2");
        for (int i = 0; i < PHOTOS / 1000; ++i) fs::create_directories(dir / ("day" + std::to_string(i)));
        // Paths are prepared beforehand, leaving little but the system calls in the timed loop.
        // Entry 2345 moves day2/IMG_12345.CR3 to day2/trip_2345.CR3.
        std::vector<std::pair<std::string, std::string>> moves;
        for (int i = 0; i < PHOTOS; ++i) {
            const auto folder = dir / ("day" + std::to_string(i / 1000));
            const auto from = (folder / ("IMG_" + std::to_string(10000 + i) + ".CR3")).string();
            std::ofstream(from) << "raw";
            moves.emplace_back(from, (folder / ("trip_" + std::to_string(i) + ".CR3")).string());
        }
        state.ResumeTiming();
        // RENAME_NOREPLACE makes the kernel refuse an existing target instead of overwriting it.
        // The index in each new name keeps targets distinct, so no call should meet one.
        for (const auto& [from, to] : moves)
            if (::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0)
                state.SkipWithError("renameat2 failed");
    }
    state.SetItemsProcessed(state.iterations() * PHOTOS);
}
BENCHMARK(BareRenameat2Peer10k)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
