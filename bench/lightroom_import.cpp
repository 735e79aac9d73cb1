// Migrating a catalog of 100,000 images whose originals are 100,000 small distinct JPEGs into a
// fresh library (the steps of "library.importLightroom": prepare, commit, save, index), next
// to the photo import in add mode of the same files into another fresh library, same run.
//
//   catalog   images_per_s, and each step: prepare_ms (the catalog read, the originals
//             probed and planned, the archive), commit_ms (the photos added, the catalog
//             applied), save_ms (the library's log), index_ms; and two parts of the
//             preparation timed again on their own: read_ms (the catalog read) and
//             archive_ms (the source rows archived, or given up at the 32 MiB bound: this
//             catalog passes it)
//   plain     images_per_s, import_ms (scan, probe, commit), save_ms
//   ratio     catalog images_per_s over plain's (target: at least 0.5)
//   steps     the window's commit in steps, in another fresh library: begin_ms (the photos
//             added, on the session's thread, with their save; begin_commit_ms without the
//             save), batch_commit_max_ms and batch_commit_ms (the
//             batches' commits there, the longest and all), batch_work_ms (the batches worked
//             out, on the task thread), and ui_block_max_ms: the longest of the session
//             thread's blocks, which is what the user waits for at once
//
// The catalog and its originals (bench/lightroom_import_catalog.py, with the tests' schema) are
// made once into ./bench-lightroom-import (run it from a folder on a disk with ~600 MB free);
// the libraries go there too and are removed after each round. Remove the folder afterwards.
//
//   build/libs/engine/bench_lightroom_import

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/engine/import/import.h"
#include "zorva/engine/migrate/lightroom_archive.h"
#include "zorva/engine/migrate/lightroom_catalog.h"
#include "zorva/engine/migrate/lightroom_job.h"
#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"

namespace {

namespace fs = std::filesystem;
namespace lj = zorva::engine::lightroom_job;
using zorva::engine::Session;
using Clock = std::chrono::steady_clock;

constexpr double IMAGES = 100'000;

const fs::path& root() {
    static const fs::path dir = [] {
        const fs::path d = fs::current_path() / "bench-lightroom-import";
        fs::create_directories(d);
        if (!fs::exists(d / "Bench.lrcat")) {
            const std::string source = ZORVA_SOURCE_DIR;
            const std::string command = fmt::format(
                "/usr/bin/python3 '{}/bench/lightroom_import_catalog.py' '{}/libs/foreign/tests/data/catalog_import/schema.sql' "
                "'{}'",
                source, source, d.string());
            if (std::system(command.c_str()) != 0) {
                fmt::print(stderr, "could not make the catalog (python3 with Pillow): {}\n", command);
                std::abort();
            }
        }
        return d;
    }();
    return dir;
}

double ms_since(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

Session fresh_library(const std::string& name) {
    const fs::path folder = root() / name;
    fs::remove_all(folder);
    Session s = Session().with_fs();
    if (!zorva::engine::LibraryFiles{s}.open_library(folder, false)) throw std::runtime_error("cannot open " + folder.string());
    return s;
}

void BM_Import(benchmark::State& state) {
    double prepare = 0, commit = 0, save = 0, index = 0, plain_import = 0, plain_save = 0, read = 0, archive = 0;
    double begin = 0, begin_commit = 0, batch_max = 0, batch_all = 0, batch_work = 0, block_max = 0;
    std::vector<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root() / "photos"))
        if (e.is_regular_file()) files.push_back(e.path().string());
    for (auto _ : state) {
        {
            Session s = fresh_library("catalog-library");
            auto start = Clock::now();
            auto job = lj::LightroomJob::create(s, root() / "Bench.lrcat", false);
            const zorva::base::CancelFlag never{false};
            auto prepared = job->prepare(never);
            if (!prepared) throw std::runtime_error(prepared.error().message());
            prepare += ms_since(start);
            start = Clock::now();
            auto committed = lj::commit_prepared(s, std::move(*prepared));
            if (!committed) throw std::runtime_error(committed.error().message());
            commit += ms_since(start);
            if ((*committed->report)["photos"] != 100'000) throw std::runtime_error("photos missing");
            start = Clock::now();
            if (!zorva::engine::LibraryFiles{s}.persist()) throw std::runtime_error("not saved");
            save += ms_since(start);
            start = Clock::now();
            if (!std::move(committed->finalization).finish()) throw std::runtime_error("no index");
            index += ms_since(start);
        }
        {
            Session s = fresh_library("steps-library");
            auto job = lj::LightroomJob::create(s, root() / "Bench.lrcat", false);
            const zorva::base::CancelFlag never{false};
            auto prepared = job->prepare(never);
            if (!prepared) throw std::runtime_error(prepared.error().message());
            // Each step as the window runs it: a command step that saves what it changed.
            auto start = Clock::now();
            std::optional<lj::LightroomApply> apply;
            auto begun = s.run_command("library.importLightroom", std::nullopt, [&](Session& session) -> zorva::engine::cmd::Outcome {
                const auto at = Clock::now();
                auto b = lj::begin_commit(session, std::move(*prepared));
                begin_commit += ms_since(at);
                if (!b) return std::unexpected(std::move(b.error()));
                apply.emplace(std::move(*b));
                return nlohmann::json::object();
            });
            if (!begun) throw std::runtime_error(begun.error().message());
            double ms = ms_since(start);
            begin += ms;
            block_max = std::max(block_max, ms);
            while (!apply->worked_out()) {
                start = Clock::now();
                auto batch = apply->next();
                if (!batch) throw std::runtime_error(batch.error().message());
                batch_work += ms_since(start);
                start = Clock::now();
                auto done = s.run_command("library.importLightroom", std::nullopt, [&](Session& session) -> zorva::engine::cmd::Outcome {
                    if (auto c = apply->commit(session, std::move(*batch)); !c) return std::unexpected(std::move(c.error()));
                    return nlohmann::json::object();
                });
                if (!done) throw std::runtime_error(done.error().message());
                ms = ms_since(start);
                batch_all += ms;
                batch_max = std::max(batch_max, ms);
                block_max = std::max(block_max, ms);
            }
            auto finished = apply->finish();
            if (!finished || (*finished->report)["photos"] != 100'000) throw std::runtime_error("photos missing in steps");
        }
        fs::remove_all(root() / "steps-library");
        {
            Session s = fresh_library("plain-library");
            auto start = Clock::now();
            auto report = zorva::engine::import::import_with(s, files, zorva::engine::import::ImportOptions{});
            if (!report || report->imported.size() != files.size()) throw std::runtime_error("plain import failed");
            plain_import += ms_since(start);
            start = Clock::now();
            if (!zorva::engine::LibraryFiles{s}.persist()) throw std::runtime_error("not saved");
            plain_save += ms_since(start);
        }
        {
            const zorva::base::CancelFlag never{false};
            std::atomic<std::uint64_t> total{0}, done{0};
            auto start = Clock::now();
            auto catalog = zorva::engine::lightroom_catalog::read_with_progress(root() / "Bench.lrcat", never, total, done);
            if (!catalog) throw std::runtime_error(catalog.error().message);
            read += ms_since(start);
            fs::remove_all(root() / "archives");
            start = Clock::now();
            if (!zorva::engine::lightroom_archive::store_best_effort(root() / "archives", *catalog))
                throw std::runtime_error("archive failed");
            archive += ms_since(start);
        }
        fs::remove_all(root() / "catalog-library");
        fs::remove_all(root() / "plain-library");
        fs::remove_all(root() / "archives");
    }
    const double rounds = static_cast<double>(state.iterations());
    const double ours = prepare + commit + save + index, theirs = plain_import + plain_save;
    state.counters["catalog_images_per_s"] = IMAGES * rounds / (ours / 1000);
    state.counters["plain_images_per_s"] = IMAGES * rounds / (theirs / 1000);
    state.counters["ratio"] = theirs / ours;
    state.counters["prepare_ms"] = prepare / rounds;
    state.counters["commit_ms"] = commit / rounds;
    state.counters["save_ms"] = save / rounds;
    state.counters["index_ms"] = index / rounds;
    state.counters["read_ms"] = read / rounds;
    state.counters["archive_ms"] = archive / rounds;
    state.counters["plain_import_ms"] = plain_import / rounds;
    state.counters["plain_save_ms"] = plain_save / rounds;
    state.counters["begin_ms"] = begin / rounds;
    state.counters["begin_commit_ms"] = begin_commit / rounds;
    state.counters["batch_commit_ms"] = batch_all / rounds;
    state.counters["batch_commit_max_ms"] = batch_max;
    state.counters["batch_work_ms"] = batch_work / rounds;
    state.counters["ui_block_max_ms"] = block_max;
}

BENCHMARK(BM_Import)->Name("import")->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
