/*
 * Loads an ONNX model into a runner for tiles of one fixed size, times the load, and forwards each
 * tile to that runner. Loading goes from manifest check to file read to runner creation, and the
 * first step to fail ends it with a load error carrying that step's message. The rest reports
 * memory use and turns self-test results into JSON.
 */
#include "zorva/denoise/cpu/cpu_runner.h"

#include <chrono>

#include <nlohmann/json.hpp>

#include "zorva/denoise/onnx.h"

namespace zorva::denoise::cpu {

using denoise_core::run::Error;

std::expected<CpuRunner, Error> CpuRunner::load(const std::filesystem::path& model,
                                                const denoise_core::manifest::DenoiserManifest& manifest) {
    if (auto valid = denoise_core::manifest::validate(manifest); !valid) return std::unexpected(Error::load(valid.error().message()));
    const auto start = std::chrono::steady_clock::now();
    auto net = onnx::read(model);
    if (!net) return std::unexpected(Error::load(net.error().message()));
    auto runner = NetRunner::create(*net, manifest.tile);
    if (!runner) return std::unexpected(Error::load(runner.error().message()));
    // The time covers reading the file and building the runner, but not the manifest check.
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return CpuRunner(manifest, std::move(*runner), ms);
}

// A float takes four bytes, so a plan of 1,000,000 working floats reports 4,000,000.
std::uint64_t CpuRunner::bytes_per_tile() const noexcept {
    // At most MAX_WORKING_FLOATS, so the product can't overflow.
    return 4 * std::uint64_t{working_floats(runner_.plan())};
}

std::expected<std::vector<float>, Error> CpuRunner::run(std::span<const float> tile) const { return runner_.run(tile); }

nlohmann::json to_value(const SelfTest& test) {
    nlohmann::json checks = nlohmann::json::array();
    // Each check becomes a two-element array of text and result, in the order of test.checks.
    for (const auto& [text, passed] : test.checks) checks.push_back(nlohmann::json::array({text, passed}));
    return nlohmann::json{{"ok", test.ok},
                          {"loadMs", test.load_ms},
                          {"tileMs", test.tile_ms},
                          {"tileMegapixels", test.tile_megapixels},
                          {"scale", test.scale},
                          {"checks", std::move(checks)}};
}

}  // namespace zorva::denoise::cpu
