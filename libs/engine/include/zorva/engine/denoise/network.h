#pragma once
// A denoise model as the engine loads it: always runnable on the processor, with the graphics
// card once a guarded set-up has shown it answers the check tile as the processor does, and a
// remote denoise server when one is configured and faster. It is the engine's Model and the
// tile runner that sends each tile where it should go, falling back to the processor for
// every tile the card or the server gets wrong.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json_fwd.hpp>

#include "zorva/base/error.h"
#include "zorva/denoise/cpu/cpu_runner.h"
#include "zorva/denoise/net.h"
#include "zorva/denoise/remote.h"
#include "zorva/denoise_core/run/runner.h"
#include "zorva/engine/denoise/make_error.h"
#include "zorva/engine/denoise/once_cell.h"
#include "zorva/engine/denoise/state.h"

namespace zorva::engine::denoise {

using TileRunner = denoise_core::run::TileRunner;

// A graphics-card runner of one network and tile side.
struct CardRunner {
    std::unique_ptr<const TileRunner> runner;
    std::string adapter;  // "<adapter> (<backend>)"
};

// How the graphics card is reached: a builder of a runner for a network and a tile side (it
// may take many seconds), and why the card's device became unusable, if it did.
struct Card {
    std::function<std::expected<CardRunner, base::ErrorCause>(const ::zorva::denoise::net::Net& net, std::uint64_t tile)>
        build;
    std::function<std::optional<std::string>()> broken;
};

// This computer's graphics card, through the GPU library's denoise runner.
Card gpu_card();

// How long a photo waits for the card's set-up before its tiles run without it.
inline constexpr std::chrono::milliseconds CARD_SET_UP_LIMIT{30000};

struct CardSetUp {
    Card card = gpu_card();
    std::chrono::milliseconds limit = CARD_SET_UP_LIMIT;
};

// The card as a network uses it once its set-up passed.
struct GpuSide {
    std::string adapter;
    std::unique_ptr<const TileRunner> runner;
    double card_ms = 0;  // per check tile, the best of a few runs
    double cpu_ms = 0;   // per check tile on one processor thread
};

// The card of a passed set-up under the choice, with `threads` tiles at once on the processor:
// automatic mode takes it only when it beats the processor's threads together.
std::expected<const GpuSide*, base::ErrorCause> pick_card(RunOn run_on, const GpuSide& side, std::uint32_t threads);

// The remote denoise server as one network uses it: greeted once, then chosen or not by
// each photo's runner.
class RemoteSide {
public:
    struct Greeted {
        ::zorva::denoise::remote::ServerInfo info;
        double remote_ms = 0;  // per check tile, the better of two round trips
    };

    explicit RemoteSide(std::unique_ptr<::zorva::denoise::remote::Remote> client) : client_(std::move(client)) {}

    // The server named by ZORVA_DENOISE_URL (trimmed; none when absent, not UTF-8 or empty)
    // with the token of ZORVA_DENOISE_TOKEN, for the model's digest (the description's, else
    // the file's when the variable is there at all) and tile. Nothing is contacted here.
    static std::unique_ptr<RemoteSide> from_env(const std::filesystem::path& model, const DenoiserManifest& manifest);

    // The client while it can take tiles; greets the server first when `wait`.
    std::expected<::zorva::denoise::remote::Remote*, base::ErrorCause> usable(bool wait);

    ::zorva::denoise::remote::Remote& client() { return *client_; }
    const RemoteSide::Greeted* greeted() const;

private:
    friend class Network;
    std::expected<Greeted, base::ErrorCause> greet();

    std::unique_ptr<::zorva::denoise::remote::Remote> client_;
    OnceCell<std::expected<Greeted, base::ErrorCause>> server_;
    mutable std::mutex slower_lock_;
    std::optional<std::pair<double, double>> slower_;  // (server, local) ms when the server lost
    std::atomic<bool> in_use_{false};
};

// Made by `network` only: it hands itself out as a tile runner, so it always lives in a shared_ptr.
class Network final : public Model, public TileRunner, public std::enable_shared_from_this<Network> {
public:
    // The card, setting it up first when `wait` and it was never set up; or why it is not used.
    std::expected<const GpuSide*, base::ErrorCause> card(bool wait) const;
    // The card when the choice and `threads` tiles at once on the processor let it be used.
    std::expected<const GpuSide*, base::ErrorCause> choose(RunOn run_on, std::uint32_t threads, bool wait) const;

    std::pair<std::shared_ptr<const TileRunner>, std::uint32_t> runner(RunOn run_on, std::uint32_t threads) const override;
    std::expected<nlohmann::json, base::ErrorCause> self_test(RunOn run_on) const override;
    std::uint64_t bytes_per_tile() const override { return cpu_.bytes_per_tile(); }
    nlohmann::json device(RunOn run_on) const override;

    // On the server when it is in use, else on the card when chosen, else (and for every tile
    // the card gets wrong) on the processor.
    std::expected<std::vector<float>, denoise_core::run::Error> run(std::span<const float> tile) const override;

private:
    friend std::expected<std::shared_ptr<Network>, base::ErrorCause> network(const std::filesystem::path&,
                                                                              const DenoiserManifest&,
                                                                              std::unique_ptr<RemoteSide>, CardSetUp);
    Network(::zorva::denoise::cpu::CpuRunner cpu, std::filesystem::path model, std::unique_ptr<RemoteSide> remote,
            CardSetUp set_up);
    std::expected<GpuSide, base::ErrorCause> make_gpu() const;

    ::zorva::denoise::cpu::CpuRunner cpu_;
    std::filesystem::path model_;
    std::unique_ptr<RemoteSide> remote_;
    std::uint32_t tile_;
    CardSetUp set_up_;
    mutable OnceCell<std::expected<GpuSide, base::ErrorCause>> gpu_;
    mutable std::atomic<std::uint64_t> fell_back_{0};
    mutable std::atomic<std::uint32_t> threads_{0};
    mutable std::atomic<bool> card_chosen_{true};
};

// The model's processor runner, or the load error's display ("the model could not be loaded:
// …"); the card is set up later, at the first photo that may use it.
std::expected<std::shared_ptr<Network>, base::ErrorCause> network(const std::filesystem::path& model,
                                                                   const DenoiserManifest& manifest,
                                                                   std::unique_ptr<RemoteSide> remote,
                                                                   CardSetUp set_up = {});

// The model of the job's slot, loaded through its loader when the slot is empty.
std::expected<std::shared_ptr<Model>, MakeError> loaded(const JobSpec& job);

}  // namespace zorva::engine::denoise
