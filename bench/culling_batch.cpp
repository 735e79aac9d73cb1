// Culling 10,000 selected photos of a 100,000-photo library on this machine's disk: "photo.rate",
// "photo.flag", "photo.label" and "photo.delete" through Session::execute (the journal append
// and its data sync included), each run beside SQLite (WAL, synchronous=FULL) updating the
// same 10,000 rows of a 100,000-row table in one transaction. 200 runs each; p50 and p99 of
// both, and ours over SQLite's at p99 in per cent (target: at most 200).
//
// BM_ViewAfterChange times the step "photo.delete" has and the others have not: the visible list
// brought up to date after 10,000 photos changed (the selection is repaired from it).
//
// Files go to a scratch folder below the temporary folder, deleted however the run ends.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include "library_files.h"
#include "scratch_dir.h"
#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"

namespace {

namespace lib = bench::library;
namespace zm = zorva::catalog::model;
using nlohmann::json;
using zorva::engine::Session;
using Clock = std::chrono::steady_clock;

constexpr std::uint64_t LIBRARY_PHOTOS = 100'000;
constexpr std::uint64_t SELECTED = 10'000;
constexpr int RUNS = 200;
constexpr std::uint64_t SCRATCH_CAP = 3ull << 30;
// Snapshots between runs (not timed) keep the log, and the disk it takes, small.
constexpr int COMPACT_EVERY = 25;

bench::ScratchDir& scratch() {
    static bench::ScratchDir dir("bench-culling");
    return dir;
}

// Every tenth photo.
std::vector<std::uint64_t> selected_ids() {
    std::vector<std::uint64_t> ids;
    for (std::uint64_t i = 0; i < SELECTED; ++i) ids.push_back(1 + i * (LIBRARY_PHOTOS / SELECTED));
    return ids;
}

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// The library folder, written once; each benchmark opens it afresh.
const std::filesystem::path& library_folder() {
    static const std::filesystem::path dir = [] {
        const auto d = lib::fresh_folder(scratch().path(), "library");
        if (!lib::write_library(d, LIBRARY_PHOTOS, {"Travel|Iceland"}, 0)) std::abort();
        return d;
    }();
    return dir;
}

class Sqlite {
public:
    explicit Sqlite(const std::filesystem::path& file) {
        std::filesystem::remove(file);
        if (sqlite3_open(file.c_str(), &db_) != SQLITE_OK) std::abort();
        exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
             "CREATE TABLE photos(id INTEGER PRIMARY KEY, rating INT, flag INT, label INT, deleted INT);");
        exec("BEGIN");
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db_, "INSERT INTO photos VALUES(?1, 0, 0, NULL, 0)", -1, &insert, nullptr);
        for (std::uint64_t id = 1; id <= LIBRARY_PHOTOS; ++id) {
            sqlite3_bind_int64(insert, 1, static_cast<sqlite3_int64>(id));
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        exec("COMMIT");
    }
    ~Sqlite() {
        sqlite3_finalize(update_);
        sqlite3_close(db_);
    }
    Sqlite(const Sqlite&) = delete;
    Sqlite& operator=(const Sqlite&) = delete;

    // One transaction setting the column of every listed row; false on a failure.
    bool update(const char* column, const std::vector<std::uint64_t>& ids, int value) {
        if (!update_ || column_ != column) {
            sqlite3_finalize(update_);
            const std::string sql = std::string("UPDATE photos SET ") + column + " = ?1 WHERE id = ?2";
            sqlite3_prepare_v2(db_, sql.c_str(), -1, &update_, nullptr);
            column_ = column;
        }
        bool ok = exec("BEGIN");
        for (const auto id : ids) {
            sqlite3_bind_int(update_, 1, value);
            sqlite3_bind_int64(update_, 2, static_cast<sqlite3_int64>(id));
            ok = sqlite3_step(update_) == SQLITE_DONE && ok;
            sqlite3_reset(update_);
        }
        return exec("COMMIT") && ok;
    }

private:
    bool exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

    sqlite3* db_ = nullptr;
    sqlite3_stmt* update_ = nullptr;
    std::string column_;
};

struct Command {
    const char* id;
    const char* column;                 // the peer's
    json (*params)(int run, const json& ids);
};

void compare(benchmark::State& state, const Command& command) {
    Session s;
    if (auto opened = zorva::engine::LibraryFiles{s}.open_library(library_folder(), false); !opened) {
        state.SkipWithError(opened.error().message().c_str());
        return;
    }
    const auto ids = selected_ids();
    json id_list = json::array();
    for (const auto id : ids) {
        s.library.view.selection.push_back(zm::PhotoId{id});
        id_list.push_back(id);
    }
    s.library.view.active = zm::PhotoId{ids.front()};
    Sqlite peer(scratch() / (std::string(command.id) + ".db"));

    std::vector<double> ours, theirs;
    int run = 0;
    for (auto _ : state) {
        const json params = command.params(run, id_list);
        const auto t0 = Clock::now();
        const auto r = s.execute(command.id, params);
        const double ms = ms_since(t0);
        ours.push_back(ms);
        state.SetIterationTime(ms / 1000);
        if (!r) {
            state.SkipWithError(r.error().message().c_str());
            break;
        }
        const auto t1 = Clock::now();
        if (!peer.update(command.column, ids, run % 5 + 1)) state.SkipWithError("sqlite update failed");
        theirs.push_back(ms_since(t1));

        state.PauseTiming();
        s.library.stacks.undo.clear();  // the steps' inverses would hold 10,000 operations each
        if (++run % COMPACT_EVERY == 0) {
            if (auto compacted = zorva::engine::LibraryFiles{s}.compact_library(); !compacted) state.SkipWithError("snapshot failed");
            scratch().stop_above(SCRATCH_CAP);
        }
        state.ResumeTiming();
    }
    lib::percentiles(state, "", ours);
    lib::percentiles(state, "sqlite_", theirs);
    if (!theirs.empty())
        state.counters["p99_over_sqlite_pct"] = 100 * state.counters["p99_ms"] / state.counters["sqlite_p99_ms"];
}

json rating_of(int run, const json&) { return {{"rating", run % 5 + 1}}; }
json flag_of(int run, const json&) { return {{"flag", run % 2 ? "reject" : "pick"}}; }
json label_of(int run, const json&) { return {{"label", run % 2 ? "blue" : "red"}}; }
// By ids: deleting takes the photos out of the view, and so out of the selection.
json deleted_ids(int, const json& ids) { return {{"ids", ids}}; }

void BM_ViewAfterChange(benchmark::State& state) {
    Session s;
    if (auto opened = zorva::engine::LibraryFiles{s}.open_library(library_folder(), false); !opened) {
        state.SkipWithError(opened.error().message().c_str());
        return;
    }
    const auto ids = selected_ids();
    std::vector<double> ms;
    int run = 0;
    for (auto _ : state) {
        const auto stars = static_cast<std::uint8_t>(run++ % 5);
        for (const auto id : ids) (void)s.library.catalog.apply(zorva::catalog::ops::SetRating{zm::PhotoId{id}, stars});
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(s.visible().size());
        ms.push_back(ms_since(t0));
        state.SetIterationTime(ms.back() / 1000);
    }
    lib::percentiles(state, "", ms);
}

void BM_Rate(benchmark::State& state) { compare(state, {"photo.rate", "rating", rating_of}); }
void BM_Flag(benchmark::State& state) { compare(state, {"photo.flag", "flag", flag_of}); }
void BM_Label(benchmark::State& state) { compare(state, {"photo.label", "label", label_of}); }
void BM_Delete(benchmark::State& state) { compare(state, {"photo.delete", "deleted", deleted_ids}); }

BENCHMARK(BM_Rate)->Iterations(RUNS)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_Flag)->Iterations(RUNS)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_Label)->Iterations(RUNS)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_Delete)->Iterations(RUNS)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_ViewAfterChange)->Iterations(RUNS)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
