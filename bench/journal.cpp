// The journal on this machine's disk: the latency of appending single-operation
// commands (each one write and one data sync), beside SQLite committing one-row
// transactions in WAL mode with synchronous=FULL; and the time to open a library of
// 100,000 photos (snapshot plus a 2,000-record log), beside only reading the
// snapshot's bytes.
//
// Files go to ./bench-journal-files (the current folder's disk); run it from a folder on
// the disk to be measured.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "library_files.h"

namespace {

namespace fs = std::filesystem;
namespace lib = bench::library;
namespace zc = zorva::catalog;
namespace zjn = zorva::catalog::journal;
namespace zop = zorva::catalog::ops;
using lib::rate;
using Clock = std::chrono::steady_clock;

constexpr std::uint64_t LIBRARY_PHOTOS = 100000;
constexpr std::uint64_t LOG_RECORDS = 2000;

fs::path fresh_folder(const std::string& name) {
    return lib::fresh_folder(fs::current_path() / "bench-journal-files", name);
}

const std::vector<std::string> KEYWORDS = {"Travel|Iceland", "Landscape"};

zop::Op add_photo(std::uint64_t id) { return lib::add_photo(id, KEYWORDS); }

// Percentiles of the latencies, in milliseconds, as counters.
void report(benchmark::State& state, std::vector<double>& ms) {
    if (ms.empty()) return;
    lib::percentiles(state, "", ms);
    state.counters["max_ms"] = ms.back();
}

void BM_JournalAppendSingleOp(benchmark::State& state) {
    const fs::path dir = fresh_folder("append");
    auto opened = zjn::Journal::open(std::make_unique<zc::store::FsStore>(dir));
    if (!opened) {
        state.SkipWithError(opened.error().message().c_str());
        return;
    }
    if (!opened->journal.append(std::vector<zop::Op>{add_photo(1)})) {
        state.SkipWithError("append failed");
        return;
    }
    std::vector<double> ms;
    std::uint8_t stars = 0;
    for (auto _ : state) {
        const std::vector<zop::Op> command{rate(1, stars = static_cast<std::uint8_t>((stars + 1) % 6))};
        const auto t0 = Clock::now();
        auto r = opened->journal.append(command);
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        if (!r) state.SkipWithError(r.error().message().c_str());
    }
    report(state, ms);
}

void BM_SqliteCommitOneRow(benchmark::State& state) {
    const fs::path dir = fresh_folder("sqlite");
    sqlite3* db = nullptr;
    if (sqlite3_open((dir / "bench.db").c_str(), &db) != SQLITE_OK) {
        state.SkipWithError("sqlite3_open failed");
        return;
    }
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
                     "CREATE TABLE ops(seq INTEGER PRIMARY KEY, op TEXT NOT NULL);",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO ops(op) VALUES(?1)", -1, &insert, nullptr);
    const std::string text = zjn::encode_record(1, rate(1, 3));
    std::vector<double> ms;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_bind_text(insert, 1, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
        const int rc = sqlite3_step(insert);
        sqlite3_reset(insert);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        if (rc != SQLITE_DONE) state.SkipWithError("insert failed");
    }
    sqlite3_finalize(insert);
    sqlite3_close(db);
    report(state, ms);
}

// A library folder of LIBRARY_PHOTOS photos in its snapshot and LOG_RECORDS ratings in its log.
const fs::path& large_library() {
    static const fs::path dir = [] {
        const fs::path d = fresh_folder("library");
        (void)lib::write_library(d, LIBRARY_PHOTOS, KEYWORDS, LOG_RECORDS);
        return d;
    }();
    return dir;
}

// Opening never rewrites this library (version 9, a clean log), so every round reads the same files.
// Each round also reads the snapshot's bytes alone, so the ratio compares rounds run under the
// same load. Only the open is timed: dropping the opened catalog afterwards is not part of it.
void BM_OpenLibrary(benchmark::State& state) {
    const fs::path& dir = large_library();
    zc::store::FsStore store(dir);
    double read_ms = 0, open_ms = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        {
            auto bytes = store.read("catalog.snap");
            benchmark::DoNotOptimize(bytes);
            read_ms += std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        }
        t0 = Clock::now();
        auto opened = zjn::Journal::open(std::make_unique<zc::store::FsStore>(dir));
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        open_ms += ms;
        state.SetIterationTime(ms / 1000);
        if (!opened || opened->report.replayed != LOG_RECORDS) state.SkipWithError("open failed");
        benchmark::DoNotOptimize(opened);
    }
    const auto rounds = static_cast<double>(state.iterations());
    state.counters["snapshot_bytes"] = static_cast<double>(fs::file_size(dir / "catalog.snap"));
    state.counters["read_bytes_ms"] = read_ms / rounds;
    state.counters["open_ms"] = open_ms / rounds;
    state.counters["open_over_read"] = open_ms / read_ms;
}

void BM_ReadSnapshotBytes(benchmark::State& state) {
    const fs::path& dir = large_library();
    zc::store::FsStore store(dir);
    for (auto _ : state) {
        auto bytes = store.read("catalog.snap");
        benchmark::DoNotOptimize(bytes);
    }
}

BENCHMARK(BM_JournalAppendSingleOp)->Iterations(2000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SqliteCommitOneRow)->Iterations(2000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenLibrary)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_ReadSnapshotBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
