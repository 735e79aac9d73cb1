// Place names: loading a 30,000-city file beside a plain line split of the same bytes, and
// nearest-place lookups beside a brute-force scan of every city, in the same run. A lookup
// should cost at most 1 % of a scan, and loading at most three times the line split.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "zorva/geocode/geonames.h"

namespace {

namespace fs = std::filesystem;
using zorva::geocode::GeoNames;
using zorva::geocode::LatLon;

constexpr int CITIES = 30'000;
constexpr int LOOKUPS = 100'000;

// A dataset folder of 30,000 cities in the GeoNames columns, with alternate names of about the
// published file's length (some of them not ASCII), removed at the end of the run.
struct Dataset {
    fs::path folder;
    std::vector<LatLon> cities;
    std::vector<LatLon> asked;

    Dataset() {
        std::string pattern = (fs::temp_directory_path() / "zorva-bench-geocode-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        folder = pattern;
        std::mt19937_64 random(48);
        std::uniform_real_distribution<double> unit(0, 1);
        std::string text;
        for (int i = 0; i < CITIES; ++i) {
            const double lat = std::asin(2 * unit(random) - 1) * 57.29577951308232 * 0.8;
            const double lon = 360 * unit(random) - 180;
            cities.push_back({lat, lon});
            text += fmt::format(
                "{0}\tTown {0}\tTown {0}\tTown{0},Stadt {0},Ville {0},Ciudad {0},\u0413\u043e\u0440\u043e\u0434 {0},"
                "\u753a{0},\u0645\u062f\u064a\u0646\u0629 {0}\t{1:.5f}\t{2:.5f}\tP\tPPL\tUS\t\tCA\t037\t\t\t{3}\t\t{4}\t"
                "America/Los_Angeles\t2024-01-01\n",
                i, lat, lon, 15000 + i, i % 900);
        }
        std::ofstream(folder / "cities15000.txt", std::ios::binary) << text;
        std::ofstream(folder / "admin1CodesASCII.txt", std::ios::binary) << "US.CA\tCalifornia\tCalifornia\t5332921\n";
        std::ofstream(folder / "countryInfo.txt", std::ios::binary) << "US\tUSA\t840\tUS\tUnited States\n";
        for (int i = 0; i < LOOKUPS; ++i) {
            if (i % 2) {
                asked.push_back({180 * unit(random) - 90, 360 * unit(random) - 180});
            } else {
                const auto& near = cities[random() % cities.size()];
                asked.push_back({std::clamp(near.lat + unit(random) - 0.5, -90.0, 90.0),
                                 std::clamp(near.lon + unit(random) - 0.5, -180.0, 180.0)});
            }
        }
    }
    ~Dataset() { fs::remove_all(folder); }
};

const Dataset& dataset() {
    static const Dataset made;
    return made;
}

// One read of the whole file, as the loader reads it.
std::string read_whole(const fs::path& path) {
    std::string bytes(fs::file_size(path), '\0');
    std::ifstream(path, std::ios::binary).read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

void BM_Load(benchmark::State& state) {
    const auto& d = dataset();
    for (auto _ : state) {
        auto names = GeoNames::load(d.folder);
        if (!names) state.SkipWithError(names.error().message().c_str());
        benchmark::DoNotOptimize(names);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(d.folder / "cities15000.txt")));
}
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);

// The same file read whole and cut into its lines, and nothing else.
void BM_LineSplit(benchmark::State& state) {
    const auto& d = dataset();
    for (auto _ : state) {
        const std::string text = read_whole(d.folder / "cities15000.txt");
        std::vector<std::string_view> lines;
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = std::min(text.find('\n', at), text.size());
            lines.emplace_back(text.data() + at, end - at);
            at = end + 1;
        }
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(d.folder / "cities15000.txt")));
}
BENCHMARK(BM_LineSplit)->Unit(benchmark::kMillisecond);

void BM_Lookups(benchmark::State& state) {
    const auto& d = dataset();
    const auto names = *GeoNames::load(d.folder);
    for (auto _ : state) {
        std::size_t found = 0;
        for (const auto& at : d.asked) found += names.reverse(at).has_value();
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * LOOKUPS);
}
BENCHMARK(BM_Lookups)->Unit(benchmark::kMillisecond);

// Every city measured with the same haversine for each of the first 1,000 positions.
void BM_BruteForce(benchmark::State& state) {
    const auto& d = dataset();
    constexpr double RAD = 0.017453292519943295;
    constexpr int ASKED = 1'000;
    for (auto _ : state) {
        std::size_t found = 0;
        for (int a = 0; a < ASKED; ++a) {
            const auto& at = d.asked[a];
            const double phi = at.lat * RAD, c = std::cos(phi);
            double best = 1e300;
            for (const auto& city : d.cities) {
                const double phi_c = city.lat * RAD;
                const double s_lat = std::sin((phi_c - phi) / 2), s_lon = std::sin((city.lon - at.lon) * RAD / 2);
                const double h = std::clamp(s_lat * s_lat + c * std::cos(phi_c) * (s_lon * s_lon), 0.0, 1.0);
                best = std::min(best, std::asin(std::sqrt(h)) * 12'742'017.6);
            }
            found += best <= 50'000;
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * ASKED);
}
BENCHMARK(BM_BruteForce)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
