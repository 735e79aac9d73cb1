// An import by copy of a tree of distinct camera JPEGs of about 250 KB each (made once, 100
// files per folder) into a fresh library, beside `cp -r SRC DST && sync` of the same tree on the
// same disk in the same run. The import also probes and hashes every file, syncs each copy and
// reads it back from the disk before it counts. Counters: files per second of both, their ratio
// (target: at least 0.25) and the disk's kind from `lsblk -d -o NAME,ROTA` (1: spinning).
//
// The 10,000-file run needs about three times the tree's 2.5 GB free; a disk with less space
// skips it with a message, and the 1,000-file run stands in.

#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "timing.h"
#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"

namespace {

namespace fs = std::filesystem;
using zorva::engine::Session;

constexpr std::size_t FILE_BYTES = 250 * 1024;
constexpr int PER_FOLDER = 100;

std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

std::uint64_t free_bytes(const fs::path& folder) {
    struct statvfs st {};
    if (::statvfs(folder.c_str(), &st) != 0) return 0;
    return static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize;
}

// A camera JPEG made distinct and about 250 KB long by comment segments of random bytes right
// after its start marker.
std::string padded_jpeg(const std::string& jpeg, std::mt19937_64& random) {
    std::string out = jpeg.substr(0, 2);
    while (out.size() + jpeg.size() < FILE_BYTES) {
        const std::size_t room = std::min<std::size_t>(FILE_BYTES - out.size() - jpeg.size(), 65533);
        const std::size_t body = std::max<std::size_t>(room, 16);
        out += '\xff';
        out += '\xfe';
        out += static_cast<char>((body + 2) >> 8);
        out += static_cast<char>((body + 2) & 0xff);
        for (std::size_t i = 0; i < body; i += 8) {
            std::uint64_t bits = random();
            for (std::size_t j = i; j < std::min(body, i + 8); ++j, bits >>= 8) out += static_cast<char>('a' + (bits & 0xff) % 26);
        }
    }
    out += jpeg.substr(2);
    return out;
}

struct Scratch {
    fs::path root;
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "zorva-bench-import-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        root = pattern;
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

void make_tree(const fs::path& src, int files) {
    const fs::path samples = fs::path(ZORVA_SOURCE_DIR) / "tests/data/exif-samples/jpg";
    std::vector<std::string> jpegs;
    std::vector<fs::path> names;
    for (const auto& e : fs::directory_iterator(samples))
        if (e.path().extension() == ".jpg") names.push_back(e.path());
    std::sort(names.begin(), names.end());
    for (const auto& n : names) {
        std::ifstream in(n, std::ios::binary);
        jpegs.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::mt19937_64 random(files);
    for (int i = 0; i < files; ++i) {
        const fs::path folder = src / "DCIM" / (std::to_string(100 + i / PER_FOLDER) + "CANON");
        if (i % PER_FOLDER == 0) fs::create_directories(folder);
        std::ofstream out(folder / ("IMG_" + std::to_string(i) + ".JPG"), std::ios::binary);
        out << padded_jpeg(jpegs[static_cast<std::size_t>(i) % jpegs.size()], random);
    }
    if (std::system("sync") != 0) std::abort();
}

std::string disk_kinds() {
    const std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen("lsblk -d -n -o NAME,ROTA 2>/dev/null", "r"), ::pclose);
    std::string out;
    if (!pipe) return out;
    char line[256];
    while (std::fgets(line, sizeof line, pipe.get())) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
        if (!out.empty()) out += ", ";
        out += text;
    }
    return out;
}

void BM_ImportCopy(benchmark::State& state) {
    const int files = static_cast<int>(state.range(0));
    const Scratch scratch;
    const std::uint64_t tree_bytes = static_cast<std::uint64_t>(files) * FILE_BYTES;
    if (free_bytes(scratch.root) < 3 * tree_bytes + (512u << 20)) {
        state.SkipWithError("not enough free disk space for three copies of the tree");
        return;
    }
    const fs::path src = scratch.root / "SRC";
    make_tree(src, files);
    double import_seconds = 0, cp_seconds = 0;
    std::size_t imported = 0;
    for (auto _ : state) {
        {
            Session s = Session().with_fs();
            if (!zorva::engine::LibraryFiles{s}.open_library(scratch.root / "LIB", false)) {
                state.SkipWithError("the library did not open");
                return;
            }
            nlohmann::json result;
            import_seconds = bench::seconds_of(false, [&] {
                auto done = s.execute("library.import", nlohmann::json{{"paths", {src.string()}}, {"mode", "copy"}});
                if (done) result = std::move(*done);
            });
            imported = result.contains("imported") ? result["imported"].size() : 0;
        }
        fs::remove_all(scratch.root / "LIB");
        const std::string cp = "cp -r " + quoted(src) + " " + quoted(scratch.root / "DST") + " && sync";
        cp_seconds = bench::seconds_of(false, [&] { benchmark::DoNotOptimize(std::system(cp.c_str())); });
        fs::remove_all(scratch.root / "DST");
    }
    if (imported != static_cast<std::size_t>(files)) state.SkipWithError("the import did not bring in every file");
    state.counters["files"] = files;
    state.counters["import_files_per_s"] = files / import_seconds;
    state.counters["cp_sync_files_per_s"] = files / cp_seconds;
    state.counters["import_over_cp"] = cp_seconds / import_seconds;
    state.SetLabel("disks (name, rotational): " + disk_kinds());
}

BENCHMARK(BM_ImportCopy)->Arg(10'000)->Arg(1'000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
