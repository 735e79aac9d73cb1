// "photo.rename" of 1,000 photos with a sidecar each, in a library on this machine's disk,
// beside Python's os.rename of the same 2,000 files in the same run. Target: within 2x of the
// plain renames. The command plans the names, records the moves before making them, moves
// each photo with its sidecar without replacing anything, and commits one undo step.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "scratch_dir.h"
#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"

namespace {

namespace fs = std::filesystem;
namespace zm = zorva::catalog::model;
namespace zo = zorva::catalog::ops;

constexpr int PHOTOS = 1'000;

// The shoot, its library open, every photo selected; both benchmarks rename its files.
struct Shoot {
    bench::ScratchDir dir{"zorva-bench-rename"};
    fs::path folder = dir / "Shoot";
    zorva::engine::Session session;
    bool ready = false;

    Shoot() {
        fs::create_directories(folder);
        if (!zorva::engine::LibraryFiles{session}.open_library(dir / "Library", false)) return;
        zo::Batch add;
        for (int i = 0; i < PHOTOS; ++i) {
            const auto name = fmt::format("IMG_{:04}", i + 1);
            std::ofstream(folder / (name + ".CR3"), std::ios::binary) << "raw " << name;
            std::ofstream(folder / (name + ".xmp"), std::ios::binary) << "<x:xmpmeta>" << name << "</x:xmpmeta>";
            const zm::PhotoId id{static_cast<std::uint64_t>(i + 1)};
            add.ops.push_back(zo::AddPhoto{zm::Photo::create(id, zm::Source::file((folder / (name + ".CR3")).string()),
                                                             name + ".CR3", "CR3", 60, 40, "2026-09-28T09:30:00")});
            session.library.view.selection.push_back(id);
        }
        ready = session.apply_system(zo::Op(std::move(add))).has_value() && zorva::engine::LibraryFiles{session}.persist().has_value();
    }
};

Shoot& shoot() {
    static Shoot s;
    return s;
}

void RenameCommand1000PhotosWithSidecars(benchmark::State& state) {
    auto& s = shoot();
    if (!s.ready) {
        state.SkipWithError("the library could not be made");
        return;
    }
    int round = 0;
    for (auto _ : state) {
        // Two templates in turn, so that every round renames every file.
        const auto name_template = round++ % 2 ? "Day-{seq:4}" : "Trip-{seq:4}";
        const auto done = s.session.execute("photo.rename", {{"template", name_template}});
        if (!done || (*done)["renamed"] != PHOTOS) {
            state.SkipWithError(done ? "not every photo was renamed" : done.error().message().c_str());
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * PHOTOS * 2);
    state.counters["files"] = PHOTOS * 2;
}
BENCHMARK(RenameCommand1000PhotosWithSidecars)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

// The same 2,000 files renamed by Python, timed inside Python (its start-up left out), to
// names of its own and back in turn.
void PythonOsRename2000Peer(benchmark::State& state) {
    auto& s = shoot();
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(s.folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    if (names.size() != static_cast<std::size_t>(PHOTOS * 2)) {
        state.SkipWithError("the shoot does not hold 2,000 files");
        return;
    }
    const auto pairs = s.dir / "pairs.txt";
    const std::string script =
        "import os, sys, time\n"
        "pairs = [line.rstrip('\\n').split('\\t') for line in open(sys.argv[1], encoding='utf-8')]\n"
        "start = time.perf_counter()\n"
        "for a, b in pairs: os.rename(a, b)\n"
        "print(time.perf_counter() - start)\n";
    const auto script_path = s.dir / "rename_peer.py";
    std::ofstream(script_path) << script;
    bool there = false;  // the files have Python's names
    for (auto _ : state) {
        {
            std::ofstream out(pairs);
            for (const auto& name : names) {
                const auto ours = (s.folder / name).string(), python = (s.folder / ("py-" + name)).string();
                out << (there ? python : ours) << '\t' << (there ? ours : python) << '\n';
            }
        }
        const auto command = "python3 '" + script_path.string() + "' '" + pairs.string() + "'";
        FILE* p = ::popen(command.c_str(), "r");
        double seconds = -1;
        if (p) {
            if (std::fscanf(p, "%lf", &seconds) != 1) seconds = -1;
            ::pclose(p);
        }
        if (seconds < 0) {
            state.SkipWithError("python3 did not rename the files");
            break;
        }
        state.SetIterationTime(seconds);
        there = !there;
    }
    state.SetItemsProcessed(state.iterations() * PHOTOS * 2);
    state.counters["files"] = PHOTOS * 2;
}
BENCHMARK(PythonOsRename2000Peer)->Unit(benchmark::kMillisecond)->Iterations(20)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
