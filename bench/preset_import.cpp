// The readers of foreign presets. The Lightroom Lua settings reader on a 16 MiB template (the largest it accepts: a catalog's
// worth of develop settings tables), beside its peer in the same run, lua5.4's own `load` of
// the same text (lexing and compiling it, without running it). Targets: parse_lua within 2x
// of Lua's load; 16 MiB of unclosed "--[[" (each long comment read on just behind its
// bracket) within 3x of the template.

#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "zip_fixture.h"
#include "zorva/foreign/lua_settings.h"
#include "zorva/foreign/plist.h"
#include "zorva/foreign/zip.h"

namespace {

namespace zip = zorva_test::zip;

// One photo's settings as Lightroom writes them, numbers varied by `i`.
std::string photo_settings(int i) {
    char numbers[256];
    std::snprintf(numbers, sizeof numbers,
                  "\t\tExposure2012 = %.2f,\n\t\tContrast2012 = %d,\n\t\tHighlights2012 = %d,\n"
                  "\t\tTemperature = %d,\n\t\tTint = %d,\n",
                  (i % 400) / 100.0 - 2, i % 100 - 50, -(i % 80), 3000 + i % 5000, i % 40 - 20);
    return std::string("\t{\n") + numbers +
           "\t\tCameraProfile = \"Adobe Standard\",\n\t\tProcessVersion = \"11.0\",\n\t\tWhiteBalance = \"Custom\",\n"
           "\t\tLensProfileEnable = 1,\n\t\tAutoLateralCA = 1,\n\t\tConvertToGrayscale = false,\n"
           "\t\tToneCurvePV2012 = {\n\t\t\t0,\n\t\t\t0,\n\t\t\t64,\n\t\t\t58,\n\t\t\t128,\n\t\t\t131,\n\t\t\t255,\n"
           "\t\t\t255,\n\t\t},\n"
           "\t\tMaskGroupBasedCorrections = {\n\t\t\t{\n\t\t\t\tCorrectionActive = true,\n"
           "\t\t\t\tCorrectionAmount = 1,\n\t\t\t\tCorrectionName = \"Sky\",\n\t\t\t\tLocalExposure2012 = -0.35,\n"
           "\t\t\t\tCorrectionMasks = {\n\t\t\t\t\t{\n\t\t\t\t\t\tWhat = \"Mask/Gradient\",\n"
           "\t\t\t\t\t\tZeroX = 0.5,\n\t\t\t\t\t\tZeroY = 0.62,\n\t\t\t\t\t\tFullX = 0.5,\n"
           "\t\t\t\t\t\tFullY = 0.18,\n\t\t\t\t\t},\n\t\t\t\t},\n\t\t\t},\n\t\t},\n"
           "\t\tTitle = LOC \"$$$/AgCameraRawNamedSettings/Name=Evening light\",\n\t},\n";
}

const std::string& template_text() {
    static const std::string text = [] {
        std::string out = "s = {\n\tid = \"8D6E1E52-2B5F-4C43-9B3C-1F3D1D0F9E11\",\n\tphotos = {\n";
        const std::string end = "\t},\n\tversion = 0,\n}\n";
        for (int i = 0;; ++i) {
            std::string next = photo_settings(i);
            if (out.size() + next.size() + end.size() > zorva::foreign::LUA_MAX_BYTES) break;
            out += next;
        }
        return out + end;
    }();
    return text;
}

const std::string& unclosed_comments() {
    static const std::string text = [] {
        std::string out;
        while (out.size() + 4 <= zorva::foreign::LUA_MAX_BYTES) out += "--[[";
        return out;
    }();
    return text;
}

void parse_template(benchmark::State& state) {
    const std::string& text = template_text();
    for (auto _ : state) {
        auto parsed = zorva::foreign::parse_lua(text);
        if (!parsed) state.SkipWithError(parsed.error().message.c_str());
        benchmark::DoNotOptimize(parsed);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void lua_load_template(benchmark::State& state) {
    const std::string& text = template_text();
    for (auto _ : state) {
        lua_State* lua = luaL_newstate();
        if (luaL_loadbufferx(lua, text.data(), text.size(), "=template", "t") != LUA_OK)
            state.SkipWithError(lua_tostring(lua, -1));
        lua_close(lua);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void parse_unclosed_comments(benchmark::State& state) {
    const std::string& text = unclosed_comments();
    for (auto _ : state) {
        auto parsed = zorva::foreign::parse_lua(text);
        if (parsed) state.SkipWithError("16 MiB of comments read as a value");
        benchmark::DoNotOptimize(parsed);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}


// ---- property lists and zip archives of foreign presets.
// Targets, in the same run: a 64 MiB plist whose one string is "&" repeated with a single
// ";" at its end reads within 3x of an ordinary plist of the same size; read_zip of one
// 256 MiB deflated member is no slower than Python's zipfile reading the same member; the
// peak memory of reading a 1 GiB archive (four such members) stays within the archive's
// size plus 1.1 GiB.

constexpr std::size_t PLIST_BYTES = std::size_t{64} << 20;

const std::string& ampersand_plist() {
    static const std::string text = [] {
        const std::string head = "<?xml version=\"1.0\"?><plist version=\"1.0\"><string>";
        const std::string tail = ";</string></plist>";
        return head + std::string(PLIST_BYTES - head.size() - tail.size(), '&') + tail;
    }();
    return text;
}

// Looks as Luminar writes them: layers of effects with numbers, strings and references.
const std::string& ordinary_plist() {
    static const std::string text = [] {
        std::string out = "<?xml version=\"1.0\"?><plist version=\"1.0\"><array>";
        const std::string end = "</array></plist>";
        for (int i = 0;; ++i) {
            char layer[512];
            std::snprintf(layer, sizeof layer,
                          "<dict><key>Identifier</key><string>Layer %d &amp; more</string><key>Amount</key>"
                          "<real>%.3f</real><key>Effects</key><array><dict><key>Identifier</key>"
                          "<string>MIPLExposureEffect</string><key>Parameters</key><dict><key>Exposure</key>"
                          "<real>%d</real><key>Contrast</key><integer>%d</integer></dict></dict></array></dict>\n",
                          i, (i % 100) / 100.0, i % 200 - 100, i % 50);
            if (out.size() + std::strlen(layer) + end.size() > PLIST_BYTES) break;
            out += layer;
        }
        return out + end;
    }();
    return text;
}

void plist_ampersands(benchmark::State& state) {
    const std::string& text = ampersand_plist();
    for (auto _ : state) {
        auto parsed = zorva::foreign::parse_plist(text);
        if (!parsed) state.SkipWithError(parsed.error().message.c_str());
        benchmark::DoNotOptimize(parsed);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void plist_ordinary(benchmark::State& state) {
    const std::string& text = ordinary_plist();
    for (auto _ : state) {
        auto parsed = zorva::foreign::parse_plist(text);
        if (!parsed) state.SkipWithError(parsed.error().message.c_str());
        benchmark::DoNotOptimize(parsed);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

constexpr std::size_t MEMBER_BYTES = std::size_t{256} << 20;

// Text-like data that deflates about as well as a preset pack's contents.
std::string member_data(std::uint32_t seed) {
    static constexpr std::string_view WORDS[] = {"Exposure2012", "Contrast2012", " = ", "0.25", "\n", "crs:",
                                                 "ToneCurvePV2012", "Mask/Gradient", "<rdf:li>", "</rdf:li>", "255"};
    std::string out;
    out.reserve(MEMBER_BYTES);
    std::uint32_t x = seed;
    while (out.size() < MEMBER_BYTES) {
        x = x * 1664525u + 1013904223u;
        const auto& w = WORDS[(x >> 16) % std::size(WORDS)];
        if (out.size() + w.size() > MEMBER_BYTES) break;
        out += w;
        if ((x & 0xff) < 12) out += std::to_string(x % 10000);
    }
    out.resize(MEMBER_BYTES, ' ');
    return out;
}

// Archives made once per run: one member, and four (1 GiB unpacked).
struct Archives {
    std::string one;
    std::string four;
    std::string one_path;
};

const Archives& archives() {
    static const Archives a = [] {
        Archives out;
        std::vector<zip::Entry> entries;
        for (std::uint32_t i = 0; i < 4; ++i) entries.push_back({"Pack/m" + std::to_string(i) + ".xmp", member_data(i + 1), 8});
        out.four = zip::archive(entries);
        entries.resize(1);
        out.one = zip::archive(entries);
        const auto dir = std::filesystem::temp_directory_path() / ("bench-preset-import-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        out.one_path = (dir / "one.zip").string();
        std::FILE* f = std::fopen(out.one_path.c_str(), "wb");
        std::fwrite(out.one.data(), 1, out.one.size(), f);
        std::fclose(f);
        std::atexit([] { std::filesystem::remove_all(std::filesystem::path(archives().one_path).parent_path()); });
        return out;
    }();
    return a;
}

void read_zip_member(benchmark::State& state) {
    const std::string& archive = archives().one;
    for (auto _ : state) {
        auto read = zorva::foreign::read_zip(archive);
        if (!read) state.SkipWithError(read.error().message.c_str());
        benchmark::DoNotOptimize(read);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * MEMBER_BYTES));
}

// Python's zipfile reading the same member from the same bytes in memory; each iteration
// is the time Python measures for one read.
void python_zipfile_member(benchmark::State& state) {
    const std::string script =
        "import io,sys,time,zipfile\n"
        "data=open(sys.argv[1],'rb').read()\n"
        "z=zipfile.ZipFile(io.BytesIO(data))\n"
        "for _ in range(int(sys.argv[2])):\n"
        "    t=time.perf_counter(); z.read('Pack/m0.xmp'); print(time.perf_counter()-t)\n";
    const std::string& path = archives().one_path;
    for (auto _ : state) {
        const std::string command = "/usr/bin/python3 -c \"" + script + "\" '" + path + "' 1";
        std::FILE* p = ::popen(command.c_str(), "r");
        double seconds = -1;
        if (!p || std::fscanf(p, "%lf", &seconds) != 1) state.SkipWithError("python3 could not read the archive");
        if (p) ::pclose(p);
        state.SetIterationTime(seconds);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * MEMBER_BYTES));
}

std::uint64_t zip_status_kib(const char* key) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with(key)) return std::strtoull(line.c_str() + std::strlen(key), nullptr, 10);
    return 0;
}

// The resident memory the read adds at its peak (the peak reset first), in bytes.
void read_zip_gigabyte_peak(benchmark::State& state) {
    const std::string& archive = archives().four;
    std::uint64_t peak = 0;
    for (auto _ : state) {
        std::ofstream("/proc/self/clear_refs") << "5";
        const std::uint64_t before = zip_status_kib("VmRSS:");
        {
            auto read = zorva::foreign::read_zip(archive);
            if (!read) state.SkipWithError(read.error().message.c_str());
            benchmark::DoNotOptimize(read);
        }
        const std::uint64_t hwm = zip_status_kib("VmHWM:");
        peak = std::max<std::uint64_t>(peak, hwm > before ? (hwm - before) * 1024 : 0);
    }
    state.counters["archive_MiB"] = static_cast<double>(archive.size()) / (1 << 20);
    state.counters["peak_MiB"] = static_cast<double>(peak) / (1 << 20);
    state.counters["allowed_MiB"] = static_cast<double>(archive.size()) / (1 << 20) + 1.1 * 1024;
}

}  // namespace

BENCHMARK(parse_template)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(lua_load_template)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(parse_unclosed_comments)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(plist_ampersands)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(plist_ordinary)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(read_zip_member)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(python_zipfile_member)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(read_zip_gigabyte_peak)->Unit(benchmark::kMillisecond)->Iterations(2);

BENCHMARK_MAIN();
