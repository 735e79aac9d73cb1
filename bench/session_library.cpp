// Opening a library of 500,000 photos through the session, up to its first visible list,
// beside opening its journal alone; and a one-operation command through run_command (one
// commit, one append and sync) beside the journal's bare append of the same operation.
// Each round times both sides back to back, so the ratios compare rounds under the same load.
//
// Files go to ./bench-session-library (the current folder's disk); run it from a folder on
// the disk to be measured. The folder is removed at the end.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "library_files.h"
#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"

namespace {

namespace fs = std::filesystem;
namespace lib = bench::library;
namespace zc = zorva::catalog;
namespace zjn = zorva::catalog::journal;
namespace zop = zorva::catalog::ops;
using lib::add_photo;
using lib::rate;
using zorva::engine::Session;
using Clock = std::chrono::steady_clock;

constexpr std::uint64_t LIBRARY_PHOTOS = 500000;

const fs::path& root() {
    static const fs::path p = fs::current_path() / "bench-session-library";
    return p;
}

fs::path fresh_folder(const std::string& name) { return lib::fresh_folder(root(), name); }

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// A library folder whose snapshot holds LIBRARY_PHOTOS photos.
const fs::path& large_library() {
    static const fs::path dir = [] {
        const fs::path d = fresh_folder("library");
        (void)lib::write_library(d, LIBRARY_PHOTOS, {}, 0);
        return d;
    }();
    return dir;
}

void percentiles(benchmark::State& state, const std::string& name, std::vector<double>& ms) {
    lib::percentiles(state, name + "_", ms);
}

// The timed parts of a round: the session's open with its first visible list, and the
// journal's open alone. Building and dropping the session and the catalogs are not timed.
void BM_OpenLibrary(benchmark::State& state) {
    const fs::path& dir = large_library();
    double session_ms = 0, journal_ms = 0;
    bool session_first = true;
    for (auto _ : state) {
        const auto through_session = [&] {
            Session s;
            const auto t0 = Clock::now();
            const auto opened = zorva::engine::LibraryFiles{s}.open_library(dir, false);
            const auto& visible = s.visible();
            const double ms = ms_since(t0);
            if (!opened || visible.size() != LIBRARY_PHOTOS) state.SkipWithError("open failed");
            return ms;
        };
        const auto journal_alone = [&] {
            const auto t0 = Clock::now();
            auto alone = zjn::Journal::open(std::make_unique<zc::store::FsStore>(dir));
            const double ms = ms_since(t0);
            if (!alone) state.SkipWithError("journal open failed");
            benchmark::DoNotOptimize(alone);
            return ms;
        };
        // Taking turns at going first, so that neither side always runs on a fresher heap.
        double ms = 0;
        if (session_first) {
            ms = through_session();
            journal_ms += journal_alone();
        } else {
            journal_ms += journal_alone();
            ms = through_session();
        }
        session_first = !session_first;
        session_ms += ms;
        state.SetIterationTime(ms / 1000);
    }
    const auto rounds = static_cast<double>(state.iterations());
    state.counters["session_open_ms"] = session_ms / rounds;
    state.counters["journal_open_ms"] = journal_ms / rounds;
    state.counters["session_over_journal"] = session_ms / journal_ms;
}

// One rating per command through the session, and one rating appended by a bare journal on
// a folder of its own, alternately; timed once the session's lists are at their steady sizes.
void BM_Command(benchmark::State& state) {
    Session s;
    if (!zorva::engine::LibraryFiles{s}.open_library(large_library(), false)) {
        state.SkipWithError("open failed");
        return;
    }
    auto bare = zjn::Journal::open(std::make_unique<zc::store::FsStore>(fresh_folder("bare")));
    if (!bare || !bare->journal.append(std::vector<zop::Op>{add_photo(1)})) {
        state.SkipWithError("bare journal failed");
        return;
    }
    std::vector<double> command_ms, append_ms;
    std::uint8_t stars = 0;
    const auto command = [&] {
        return s.run_command("photo.setRating", nlohmann::json{{"rating", stars}}, [&](Session& x) -> zorva::engine::cmd::Outcome {
            if (auto r = x.commit("Rating", rate(1, stars)); !r) return std::unexpected(r.error());
            return nlohmann::json(nullptr);
        });
    };
    // Untimed first: the session's lists reach their steady sizes (a full undo stack).
    for (std::size_t i = 0; i <= Session::UNDO_LIMIT; ++i) {
        stars = static_cast<std::uint8_t>((stars + 1) % 6);
        if (!command()) {
            state.SkipWithError("command failed");
            return;
        }
    }
    for (auto _ : state) {
        stars = static_cast<std::uint8_t>((stars + 1) % 6);
        auto t0 = Clock::now();
        const auto done = command();
        const double ms = ms_since(t0);
        command_ms.push_back(ms);
        if (!done) state.SkipWithError(done.error().message().c_str());

        const std::vector<zop::Op> op{rate(1, stars)};
        t0 = Clock::now();
        const auto appended = bare->journal.append(op);
        append_ms.push_back(ms_since(t0));
        if (!appended) state.SkipWithError("append failed");
        state.SetIterationTime(ms / 1000);
    }
    percentiles(state, "command", command_ms);
    percentiles(state, "append", append_ms);
    state.counters["p50_ratio"] = state.counters["command_p50_ms"] / state.counters["append_p50_ms"];
    state.counters["p99_ratio"] = state.counters["command_p99_ms"] / state.counters["append_p99_ms"];
}

BENCHMARK(BM_OpenLibrary)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);
// Last: its commands add to the large library's log.
BENCHMARK(BM_Command)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3000);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(root(), ec);
    return 0;
}
