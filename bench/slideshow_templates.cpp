// The template list with 1,000 user templates in the folder. The template panel asks for it
// on every frame it draws, so a kept list should cost at most twice one stat of the folder,
// which is what finding out whether it is still current takes. A full rebuild (the folder
// changed: every file read and parsed) is reported beside them.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/engine/session.h"
#include "zorva/engine/slideshow/templates.h"
#include "zorva/slideshow/template.h"

namespace {

namespace fs = std::filesystem;

constexpr int TEMPLATES = 1000;

// A folder of template files like those the program saves, made once for the whole run.
class Folder {
public:
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "zorva-bench-templates-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        root_ = pattern;
        path_ = root_ / "slideshow-templates";
        fs::create_directory(path_);
        // The gallery wall's layout: a file of the size a saved one has.
        const std::string look = zorva::slideshow::templates::builtins().at(1)->look.sections().at("layout").dump(2);
        for (int i = 0; i < TEMPLATES; ++i) {
            const std::string name = fmt::format("Look {:04}", i);
            std::ofstream(path_ / (name + ".json"))
                << fmt::format(R"({{"format": "zorva.slideshowTemplate", "version": 1, "name": "{}", "layout": {}}})",
                               name, look);
        }
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path root_, path_;
};

const Folder& folder() {
    static const Folder f;
    return f;
}

void BM_CachedList(benchmark::State& state) {
    zorva::engine::Session s;
    s.slideshow_templates_dir = folder().path();
    if (zorva::engine::SlideTemplates{s}.list()->templates.size() != TEMPLATES + 5) state.SkipWithError("templates missing");
    for (auto _ : state) benchmark::DoNotOptimize(zorva::engine::SlideTemplates{s}.list().get());
}
BENCHMARK(BM_CachedList)->Unit(benchmark::kMicrosecond);

// The peer: one stat of the folder.
void BM_FolderStat(benchmark::State& state) {
    const std::string path = folder().path().string();
    for (auto _ : state) {
        struct stat st {};
        benchmark::DoNotOptimize(::stat(path.c_str(), &st));
    }
}
BENCHMARK(BM_FolderStat)->Unit(benchmark::kMicrosecond);

// The folder's time moved on each round, so each call lists and reads all 1,000 files.
void BM_FullRebuild(benchmark::State& state) {
    zorva::engine::Session s;
    s.slideshow_templates_dir = folder().path();
    long tick = 0;
    for (auto _ : state) {
        const struct timespec times[2] = {{0, UTIME_OMIT}, {1'700'000'000 + ++tick, 0}};
        ::utimensat(AT_FDCWD, folder().path().c_str(), times, 0);
        benchmark::DoNotOptimize(zorva::engine::SlideTemplates{s}.list().get());
    }
    state.SetItemsProcessed(state.iterations() * TEMPLATES);
}
BENCHMARK(BM_FullRebuild)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
