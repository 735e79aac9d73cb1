// The Lightroom Lua settings reader on a 16 MiB template (the largest it accepts: a catalog's
// worth of develop settings tables), beside its peer in the same run, lua5.4's own `load` of
// the same text (lexing and compiling it, without running it). Targets: parse_lua within 2x
// of Lua's load; 16 MiB of unclosed "--[[" (each long comment read on just behind its
// bracket) within 3x of the template.

#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "zorva/engine/lua_settings.h"

namespace {

namespace pi = zorva::engine::preset_import;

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
            if (out.size() + next.size() + end.size() > pi::LUA_MAX_BYTES) break;
            out += next;
        }
        return out + end;
    }();
    return text;
}

const std::string& unclosed_comments() {
    static const std::string text = [] {
        std::string out;
        while (out.size() + 4 <= pi::LUA_MAX_BYTES) out += "--[[";
        return out;
    }();
    return text;
}

void parse_template(benchmark::State& state) {
    const std::string& text = template_text();
    for (auto _ : state) {
        auto parsed = pi::parse_lua(text);
        if (!parsed) state.SkipWithError(parsed.error().c_str());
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
        auto parsed = pi::parse_lua(text);
        if (parsed) state.SkipWithError("16 MiB of comments read as a value");
        benchmark::DoNotOptimize(parsed);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

}  // namespace

BENCHMARK(parse_template)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(lua_load_template)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(parse_unclosed_comments)->Unit(benchmark::kMillisecond)->MinTime(2);

BENCHMARK_MAIN();
