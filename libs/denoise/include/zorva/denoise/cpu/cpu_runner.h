#pragma once
// A denoise model made ready on the processor: its description checked, its network file read
// and the network runner built for the description's tile side. Always available, so it is
// the fallback runner and the reference other runners are compared with on the check tile;
// its self-test measures a model on a synthetic tile.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/denoise/cpu/net_runner.h"
#include "zorva/denoise_core/manifest/manifest.h"
#include "zorva/denoise_core/run/runner.h"

namespace zorva::denoise::cpu {

struct SelfTest {
    bool ok = false;                                   // every check passed
    double load_ms = 0;                                // reading the file and building the runner
    double tile_ms = 0;                                // the slower of two timed runs
    double tile_megapixels = 0;                        // photo pixels one tile covers, 4 × tile² / 10⁶
    double scale = 0;                                  // mean output over mean clean input; 0 unmeasured
    std::vector<std::pair<std::string, bool>> checks;  // (what was checked, passed)
};

// {"checks", "loadMs", "ok", "scale", "tileMegapixels", "tileMs"}, checks as [text, passed] pairs.
nlohmann::json to_value(const SelfTest& test);

class CpuRunner final : public denoise_core::run::TileRunner {
public:
    // The model file read for the description, or a Load error ("the model could not be
    // loaded: …") with the description's or the network's reason.
    static std::expected<CpuRunner, denoise_core::run::Error> load(const std::filesystem::path& model,
                                                                    const denoise_core::manifest::DenoiserManifest& manifest);

    // The working memory one tile needs, in bytes.
    std::uint64_t bytes_per_tile() const noexcept;
    // The network runner's answer or error, unchanged; safe from several threads at once.
    std::expected<std::vector<float>, denoise_core::run::Error> run(std::span<const float> tile) const override;
    // Runs, determinism, level (with a matchMean gain), noise and time on the test tile of the
    // model's side; failures become failing checks.
    SelfTest self_test() const;

    const denoise_core::manifest::DenoiserManifest& manifest() const noexcept { return manifest_; }
    const NetRunner& runner() const noexcept { return runner_; }
    double load_ms() const noexcept { return load_ms_; }

private:
    CpuRunner(denoise_core::manifest::DenoiserManifest manifest, NetRunner runner, double load_ms)
        : manifest_(std::move(manifest)), runner_(std::move(runner)), load_ms_(load_ms) {}

    denoise_core::manifest::DenoiserManifest manifest_;
    NetRunner runner_;
    double load_ms_ = 0;
};

// ---- the synthetic tiles (sides 1 to 2048; empty otherwise) ----

// The check tile: 4 planes of n × n sharing a dark top-left and a clipped bottom-right square
// over a diagonal gradient from 0 to 1, each plane with its own noise; the same on every call
// and machine.
std::vector<float> check_tile(std::size_t n);

struct TestTile {
    std::vector<float> noisy;  // 4 planes of n × n: the clean image with independent noise each
    std::vector<float> clean;  // n × n: a diagonal grey gradient from 0.12 to just under 0.42
};
TestTile test_tile(std::size_t n);

}  // namespace zorva::denoise::cpu
