// Reading a 100,000-image catalog of the other program whole, without the SQLite library, next
// to the sqlite3 program dumping the same 13 tables to /dev/null, in the same run:
//
//   ours/whole      open the file and read the 13 tables from it (about 240 MB)
//   sqlite3/whole   sqlite3 -batch on a copy, SELECT * of the 13 tables to /dev/null
//   ours/logged     the same catalog with its last fifth only in the log, never checkpointed
//   sqlite3/logged  the program on a fresh copy of both files each time (it checkpoints and
//                   removes the log when it closes)
//   catalog_read/whole, catalog_read/logged
//                   the whole catalog read the import runs (read_with_progress): both files,
//                   the change check, the 13 tables, XMP packets inflated, keyword paths,
//                   originals' paths and the photo records
//
// The catalog (a settings text and an XMP packet per image, keywords, collections and 300,000
// history steps, from libs/foreign/tests/data/catalog_import/schema.sql) is made once by
// bench/lightroom_sqlite_catalog.py into $XDG_CACHE_HOME/zorva-bench/lightroom_sqlite-v1 (else
// ~/.cache/...).
// Counters: rows, file_MB (file and log), peak_MB (resident memory the read adds at its peak),
// peak_per_file (that over file_MB), files_ms / open_ms / tables_ms (opening both files,
// the log's prefix and the open, the 13 tables); the program's peak_MB is its own process's,
// its cpu_ms its processor time (ours is the CPU column).
// catalog_read adds photos and warnings, and its peak_MB (the resident memory at its peak, with
// the record it returns). Targets: the reader no slower than the sqlite3 program; the whole
// read within twice its time.
//
//   build/libs/engine/bench_lightroom_sqlite
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "scratch_dir.h"
#include "zorva/engine/migrate/lightroom_catalog.h"
#include "zorva/foreign/catalog_rows.h"
#include "zorva/sqlitefile/database.h"
#include "zorva/sqlitefile/wal.h"

namespace {

namespace fs = std::filesystem;
namespace sq = zorva::sqlitefile;

const std::vector<std::string> TABLES = {
    "AgLibraryRootFolder", "AgLibraryFolder", "AgLibraryFile", "Adobe_imageDevelopSettings", "Adobe_AdditionalMetadata",
    "AgLibraryKeyword", "AgLibraryKeywordImage", "Adobe_libraryImageDevelopHistoryStep",
    "Adobe_libraryImageDevelopSnapshot", "AgLibraryCollection", "AgLibraryCollectionImage",
    "AgLibraryCollectionContent", "Adobe_images"};

const fs::path& catalogs() {
    static const fs::path dir = [] {
        const char* xdg = std::getenv("XDG_CACHE_HOME");
        const char* home = std::getenv("HOME");
        const fs::path cache = xdg && *xdg ? fs::path(xdg) : fs::path(home ? home : "/tmp") / ".cache";
        const fs::path d = cache / "zorva-bench" / "lightroom_sqlite-v2";
        fs::create_directories(d);
        if (!fs::exists(d / "whole.lrcat")) {
            const std::string source = ZORVA_SOURCE_DIR;
            const std::string command =
                fmt::format("/usr/bin/python3 '{}/bench/lightroom_sqlite_catalog.py' "
                            "'{}/libs/foreign/tests/data/catalog_import/schema.sql' '{}'",
                            source, source, d.string());
            if (std::system(command.c_str()) != 0) {
                fmt::print(stderr, "could not make the catalogs (python3 and sqlite3): {}\n", command);
                std::abort();
            }
        }
        return d;
    }();
    return dir;
}

std::uint64_t status_kib(const char* key) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with(key)) return std::strtoull(line.c_str() + std::strlen(key), nullptr, 10);
    return 0;
}

std::uint64_t file_bytes(const fs::path& db) {
    std::error_code ec;
    const auto wal = fs::file_size(db.string() + "-wal", ec);
    return fs::file_size(db) + (ec ? 0 : wal);
}

double since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

struct Phases {
    double files_ms = 0, open_ms = 0, tables_ms = 0;
};

// Everything the catalog read does with the database: both files opened, the log cut to its
// committed part, the database opened, the 13 tables read under one budget, their pages read
// from the files as they are needed.
std::size_t read_catalog(const fs::path& db, Phases& phases) {
    namespace lc = zorva::engine::lightroom_catalog;
    auto t0 = std::chrono::steady_clock::now();
    auto image = zorva::foreign::catalog_rows::open_catalog_file(db);
    if (!image) std::abort();
    sq::ByteSource log;
    if (fs::exists(db.string() + "-wal")) {
        auto opened = zorva::foreign::catalog_rows::open_catalog_file(db.string() + "-wal");
        if (!opened) std::abort();
        log = std::move(*opened);
    }
    phases.files_ms += since(t0);
    t0 = std::chrono::steady_clock::now();
    auto prefix = sq::committed_wal_prefix(*image, log);
    if (!prefix) std::abort();
    auto opened = sq::Database::open(std::move(*image), std::move(log), *prefix);
    if (!opened) {
        fmt::print(stderr, "open: {}\n", opened.error().message());
        std::abort();
    }
    phases.open_ms += since(t0);
    t0 = std::chrono::steady_clock::now();
    sq::PayloadBudget budget{opened->held_bytes()};
    std::size_t rows = 0;
    for (const auto& name : TABLES) {
        const sq::LiveTable* t = opened->table(name);
        if (!t) std::abort();
        auto records = opened->read_table(t->root_page, static_cast<std::uint32_t>(t->columns.size()), &budget);
        if (!records) {
            fmt::print(stderr, "{}: {}\n", name, records.error().message());
            std::abort();
        }
        rows += records->size();
    }
    phases.tables_ms += since(t0);
    return rows;
}

void BM_ours(benchmark::State& state, const char* catalog) {
    const fs::path db = catalogs() / catalog;
    std::size_t rows = 0;
    std::uint64_t peak = 0;
    Phases phases;
    for (auto _ : state) {
        std::ofstream("/proc/self/clear_refs") << "5";
        const std::uint64_t before = status_kib("VmRSS:");
        const auto t0 = std::chrono::steady_clock::now();
        rows = read_catalog(db, phases);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        const std::uint64_t hwm = status_kib("VmHWM:");
        peak = std::max<std::uint64_t>(peak, hwm > before ? (hwm - before) * 1024 : 0);
    }
    const double file_mb = static_cast<double>(file_bytes(db)) / 1e6;
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["file_MB"] = file_mb;
    state.counters["peak_MB"] = static_cast<double>(peak) / 1e6;
    state.counters["peak_per_file"] = static_cast<double>(peak) / 1e6 / file_mb;
    const double n = static_cast<double>(state.iterations());
    state.counters["files_ms"] = phases.files_ms / n;
    state.counters["open_ms"] = phases.open_ms / n;
    state.counters["tables_ms"] = phases.tables_ms / n;
}

// What the import runs: the catalog read whole into its photo records.
void BM_catalog_read(benchmark::State& state, const char* catalog) {
    namespace lc = zorva::engine::lightroom_catalog;
    const fs::path db = catalogs() / catalog;
    std::size_t photos = 0, warnings = 0;
    std::uint64_t peak = 0;
    std::map<std::string, double> phases;
    for (auto _ : state) {
        std::ofstream("/proc/self/clear_refs") << "5";
        const std::uint64_t before = status_kib("VmRSS:");
        const std::atomic<bool> cancel{false};
        std::atomic<std::uint64_t> total{0}, done{0};
        const auto t0 = std::chrono::steady_clock::now();
        // Where the time goes: up to the first table, through the tables, the photos.
        auto mark = t0;
        std::string_view in = "files";
        const auto watch = [&](lc::ReadPoint at, std::string_view table) {
            const std::string_view phase = at == lc::ReadPoint::Photo ? "photos"
                                           : at == lc::ReadPoint::Table || at == lc::ReadPoint::Keyword ? "tables"
                                                                                                         : "files";
            if (phase == in) return;
            phases[std::string(in) + "_ms"] += since(mark);
            mark = std::chrono::steady_clock::now();
            in = phase;
            (void)table;
        };
        auto read = lc::read_with_progress(db, cancel, total, done, watch);
        phases[std::string(in) + "_ms"] += since(mark);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        if (!read) {
            state.SkipWithError(read.error().message.c_str());
            return;
        }
        photos = read->photos.size();
        warnings = read->warnings.size();
        const std::uint64_t hwm = status_kib("VmHWM:");
        peak = std::max<std::uint64_t>(peak, hwm > before ? (hwm - before) * 1024 : 0);
    }
    const double file_mb = static_cast<double>(file_bytes(db)) / 1e6;
    state.counters["photos"] = static_cast<double>(photos);
    state.counters["warnings"] = static_cast<double>(warnings);
    state.counters["file_MB"] = file_mb;
    state.counters["peak_MB"] = static_cast<double>(peak) / 1e6;
    state.counters["peak_per_file"] = static_cast<double>(peak) / 1e6 / file_mb;
    for (const auto& [name, ms] : phases) state.counters[name] = ms / static_cast<double>(state.iterations());
}

double child_cpu_seconds() {
    rusage children{};
    getrusage(RUSAGE_CHILDREN, &children);
    return static_cast<double>(children.ru_utime.tv_sec + children.ru_stime.tv_sec) +
           static_cast<double>(children.ru_utime.tv_usec + children.ru_stime.tv_usec) / 1e6;
}

void BM_sqlite3(benchmark::State& state, const char* catalog) {
    const fs::path db = catalogs() / catalog;
    bench::ScratchDir scratch("bench-lightroom-sqlite");
    const fs::path copy = scratch / "copy.lrcat";
    const fs::path script = scratch / "dump.sql";
    {
        std::ofstream out(script);
        for (const auto& name : TABLES) out << "SELECT * FROM \"" << name << "\";\n";
    }
    const std::string command =
        fmt::format("sqlite3 -batch '{}' < '{}' > /dev/null", copy.string(), script.string());
    const bool logged = fs::exists(db.string() + "-wal");
    double cpu = 0;
    for (auto _ : state) {
        fs::copy_file(db, copy, fs::copy_options::overwrite_existing);
        if (logged) fs::copy_file(db.string() + "-wal", copy.string() + "-wal", fs::copy_options::overwrite_existing);
        const double cpu0 = child_cpu_seconds();
        const auto t0 = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("sqlite3 failed (installed by scripts/install-deps)");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        cpu += child_cpu_seconds() - cpu0;
        std::error_code ec;
        fs::remove(copy.string() + "-wal", ec);
        fs::remove(copy.string() + "-shm", ec);
    }
    // Its peak memory from one more run under a small parent: a child forked from this
    // process would be charged this process's resident memory until it runs the program.
    fs::copy_file(db, copy, fs::copy_options::overwrite_existing);
    if (logged) fs::copy_file(db.string() + "-wal", copy.string() + "-wal", fs::copy_options::overwrite_existing);
    const fs::path peak_file = scratch / "peak.txt";
    const std::string measured = fmt::format(
        "/usr/bin/python3 -c 'import resource, subprocess, sys; subprocess.run(sys.argv[1], shell=True, check=True); "
        "print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)' \"{}\" > '{}'",
        command, peak_file.string());
    double peak_kib = 0;
    if (std::system(measured.c_str()) == 0) std::ifstream(peak_file) >> peak_kib;
    state.counters["file_MB"] = static_cast<double>(file_bytes(db)) / 1e6;
    state.counters["peak_MB"] = peak_kib * 1024 / 1e6;
    state.counters["cpu_ms"] = cpu * 1e3 / static_cast<double>(state.iterations());
}

BENCHMARK_CAPTURE(BM_ours, whole, "whole.lrcat")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_sqlite3, whole, "whole.lrcat")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_ours, logged, "logged.lrcat")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_sqlite3, logged, "logged.lrcat")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_catalog_read, whole, "whole.lrcat")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_catalog_read, logged, "logged.lrcat")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
