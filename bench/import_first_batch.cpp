// How soon the first photo of a large import from the dialog lands: a 10,000-file copy import
// started with `import::start` on an application without a window, its frames stepped until
// the first batch is committed, beside the engine preparing and committing one batch of the
// same files directly (`prepare_files` then `commit_prepared`), in the same run. Counters: the
// time to the first photo, the direct batch, their ratio (target: at most 1.5), the longest
// frame of the dialog's run and, for comparison, the expansion of all the paths, which the
// dialog's worker does not wait for: it reads the paths as its batches need them.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "zorva/engine/import/import.h"
#include "zorva/engine/import/commit.h"
#include "zorva/engine/import/job.h"
#include "zorva/engine/import/scan.h"
#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/tasks/import.h"

namespace {

namespace fs = std::filesystem;
namespace zi = zorva::engine::import;
using zorva::engine::Session;
using zorva::ui::ZorvaApp;

constexpr int FILES = 10'000;
constexpr int PER_FOLDER = 100;

struct Scratch {
    fs::path root;
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "zorva-bench-first-batch-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        root = pattern;
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

// Distinct small camera JPEGs (a tail after the end marker makes each one its own content).
std::vector<std::string> make_files(const fs::path& src) {
    std::ifstream in(fs::path(ZORVA_SOURCE_DIR) / "tests/data/exif-samples/jpg/Fujifilm_FinePix_E500.jpg",
                     std::ios::binary);
    const std::string jpeg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> out;
    for (int i = 0; i < FILES; ++i) {
        const fs::path folder = src / ("d" + std::to_string(i / PER_FOLDER));
        fs::create_directories(folder);
        const fs::path file = folder / ("IMG_" + std::to_string(i) + ".jpg");
        std::ofstream(file, std::ios::binary) << jpeg << "tail" << i;
        out.push_back(file.string());
    }
    return out;
}

Session library_at(const fs::path& folder) {
    Session session = Session().with_fs();
    if (!zorva::engine::LibraryFiles{session}.open_library(folder, false)) std::abort();
    return session;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_ImportFirstBatch(benchmark::State& state) {
    Scratch scratch;
    const auto files = make_files(scratch.root / "src");
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++run;
        const fs::path here = scratch.root / ("run" + std::to_string(run));
        ZorvaApp app(library_at(here / "dialog"), zorva::ui::Services{});
        std::vector<zi::ImportCandidate> candidates(files.size());
        for (std::size_t i = 0; i < files.size(); ++i) candidates[i].path = files[i];
        auto dialog = zorva::ui::import::ImportDialog::create(std::move(candidates));
        dialog.transfer = true;
        dialog.destination = (here / "dialog-dest").string();
        state.ResumeTiming();

        // The dialog's import: started, then frames until its first photo is committed.
        const auto t0 = std::chrono::steady_clock::now();
        if (!zorva::ui::import::start(app, dialog)) std::abort();
        double longest_frame = 0, frame_time = 0;
        while (app.app_tasks().imports.task && app.app_tasks().imports.task->imported == 0) {
            zorva::ui::shell::Frame frame;
            frame.time = frame_time += 1.0 / 60;
            const auto f0 = std::chrono::steady_clock::now();
            app.logic(frame);
            longest_frame = std::max(longest_frame, seconds_since(f0));
        }
        const double first = seconds_since(t0);

        // One batch prepared and committed directly by the engine, on a library of its own.
        Session direct = library_at(here / "direct");
        zi::ImportOptions options;
        options.mode = zi::ImportMode::Copy;
        options.destination = (here / "direct-dest").string();
        const auto t1 = std::chrono::steady_clock::now();
        auto job = zi::ImportJob::create(direct, options);
        if (!job) std::abort();
        const std::size_t batch = std::min(zi::batch_size(), files.size());
        const zorva::base::CancelFlag cancel{false};
        auto prepared = job->prepare_files(std::span<const std::string>(files.data(), batch), cancel);
        const std::string import_time = job->import_time;
        if (!zi::commit_prepared(direct, *job, import_time, std::move(prepared))) std::abort();
        const double one_batch = seconds_since(t1);
        // All 10,000 paths expanded at once: what the first batch would wait for if the worker
        // read every path first.
        const auto t2 = std::chrono::steady_clock::now();
        auto expander = zi::ImportJob::create(direct, options);
        if (!expander) std::abort();
        (void)expander->expand(files);
        const double expand_all = seconds_since(t2);

        state.PauseTiming();
        // Quitting takes the worker down before the next run.
        (void)app.shutdown(std::chrono::seconds(60));
        state.counters["first_photo_ms"] = first * 1e3;
        state.counters["direct_batch_ms"] = one_batch * 1e3;
        state.counters["ratio"] = first / one_batch;
        state.counters["longest_frame_ms"] = longest_frame * 1e3;
        state.counters["expand_all_ms"] = expand_all * 1e3;
        state.counters["batch_files"] = static_cast<double>(batch);
        std::error_code ec;
        fs::remove_all(here, ec);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ImportFirstBatch)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
