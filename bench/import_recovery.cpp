// Opening a library after its import was killed midway: 1,000 camera JPEGs of about 100 KB
// copied (or moved) batch by batch as the Import dialog does, the process killed at a copy in
// the second third of the files, then the library opened again, with whatever it puts right
// about the interrupted import. Beside it, the same library opened once more, with nothing
// left to put right. The worst case too: every file copied or placed and none committed yet
// (the worker ran ahead of the commits), so that the opening takes back all 1,000. Counters:
// the seconds of each opening, averaged (target: the first under 1 s).

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "scratch_dir.h"
#include "timing.h"
#include "zorva/engine/import/commit.h"
#include "zorva/engine/import/job.h"
#include "zorva/engine/import/prepare.h"
#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"

namespace {

namespace fs = std::filesystem;
namespace zi = zorva::engine::import;
using zorva::engine::Session;

constexpr int FILES = 1'000;
constexpr std::size_t FILE_BYTES = 100 * 1024;
constexpr std::size_t BATCH = 16;

// A camera JPEG followed by bytes of its own, so that no two files are duplicates.
void make_card(const fs::path& card) {
    std::ifstream in(fs::path(ZORVA_SOURCE_DIR) / "tests/data/exif-samples/jpg/Fujifilm_FinePix_E500.jpg",
                     std::ios::binary);
    const std::string jpeg{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::mt19937_64 random(FILES);
    fs::create_directories(card / "DCIM" / "100CANON");
    for (int i = 0; i < FILES; ++i) {
        std::string bytes = jpeg;
        while (bytes.size() < FILE_BYTES) bytes += static_cast<char>('a' + random() % 26);
        std::ofstream(card / "DCIM" / "100CANON" / ("IMG_" + std::to_string(1000 + i) + ".JPG"), std::ios::binary) << bytes;
    }
}

// The import as the dialog runs it, batch after batch, in a child killed at its copy `kill_at`;
// with `ahead`, every batch is prepared before the first commit and the kill comes after them.
void import_killed(const fs::path& library, const fs::path& card, const std::string& mode, int kill_at, bool ahead) {
    const pid_t child = ::fork();
    if (child < 0) std::abort();
    if (child == 0) {
        Session s = Session().with_fs();
        if (!zorva::engine::LibraryFiles{s}.open_library(library, false)) ::_exit(3);
        auto copies = std::make_shared<int>(0);
        for (auto* entry : {&s.file_calls.create_new}) {
            auto real = *entry;
            *entry = [real, copies, kill_at](const fs::path& p) {
                if (++*copies == kill_at) ::kill(::getpid(), SIGKILL);
                return real(p);
            };
        }
        auto link = s.file_calls.link;
        s.file_calls.link = [link, copies, kill_at](const fs::path& a, const fs::path& b) {
            if (++*copies == kill_at) ::kill(::getpid(), SIGKILL);
            return link(a, b);
        };
        zi::ImportOptions options;
        options.mode = mode == "move" ? zi::ImportMode::Move : zi::ImportMode::Copy;
        auto job = zi::ImportJob::create(s, options);
        if (!job) ::_exit(4);
        const zorva::base::CancelFlag cancel{false};
        zi::FileBatches batches(*job, {card.string()}, BATCH);
        if (ahead) {
            std::vector<zi::Prepared> waiting;
            for (auto files = batches.next(cancel); !files.empty(); files = batches.next(cancel))
                waiting.push_back(job->prepare_files(files, cancel));
            ::kill(::getpid(), SIGKILL);
        }
        for (auto files = batches.next(cancel); !files.empty(); files = batches.next(cancel)) {
            auto prepared = job->prepare_files(files, cancel);
            (void)s.run_command("library.import", std::nullopt, [&](Session& session) -> zorva::engine::cmd::Outcome {
                auto report = zi::commit_prepared(session, *job, job->import_time, std::move(prepared));
                if (!report) return std::unexpected(std::move(report.error()));
                return nlohmann::json::object();
            });
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
}

void BM_OpenAfterKilledImport(benchmark::State& state, const std::string& mode, bool ahead) {
    const bench::ScratchDir scratch("zorva-bench-import-recovery");
    const fs::path card = scratch / "card", library = scratch / "library";
    std::mt19937 pick(7);
    double first = 0, again = 0, photos = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(card);
        fs::remove_all(library);
        make_card(card);
        import_killed(library, card, mode, FILES / 3 + static_cast<int>(pick() % (FILES / 3)), ahead);
        if (std::system("sync") != 0) std::abort();
        state.ResumeTiming();
        first += bench::seconds_of(false, [&] {
            Session s = Session().with_fs();
            if (!zorva::engine::LibraryFiles{s}.open_library(library, false)) state.SkipWithError("the library did not open");
            photos += static_cast<double>(s.library.catalog.photos().size());
        });
        again += bench::seconds_of(false, [&] {
            Session s = Session().with_fs();
            if (!zorva::engine::LibraryFiles{s}.open_library(library, false)) state.SkipWithError("the library did not open");
        });
    }
    using benchmark::Counter;
    state.counters["photos_in"] = Counter(photos, Counter::kAvgIterations);
    state.counters["open_after_kill_s"] = Counter(first, Counter::kAvgIterations);
    state.counters["open_again_s"] = Counter(again, Counter::kAvgIterations);
}

BENCHMARK_CAPTURE(BM_OpenAfterKilledImport, copy, std::string("copy"), false)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OpenAfterKilledImport, move, std::string("move"), false)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OpenAfterKilledImport, copy_none_committed, std::string("copy"), true)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OpenAfterKilledImport, move_none_committed, std::string("move"), true)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
