#pragma once
// A denoise model of the tests' own and graphics cards made up for them: a committed tiny
// network copied into a models folder, the processor's own answers, and card runners that
// answer, fail, hold their set-up or count as a test says.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "zorva/denoise/cpu/cpu_runner.h"
#include "zorva/engine/denoise/network.h"

namespace denoise_fakes {

namespace fs = std::filesystem;
namespace dn = zorva::engine::denoise;
using Error = zorva::denoise_core::run::Error;
using Answer = std::expected<std::vector<float>, Error>;

inline constexpr std::uint32_t TILE = 64;
inline const std::string ADAPTER = "Fake card (test)";

inline dn::DenoiserManifest description() {
    dn::DenoiserManifest m;
    m.id = "m1";
    m.name = "Model";
    m.version = "1";
    m.tile = TILE;
    m.overlap = 16;
    return m;
}

inline fs::path committed_network() { return fs::path(ZORVA_SOURCE_DIR) / "libs/denoise/tests/data/updown.onnx"; }

// "m1" installed in `models`: the committed network and its description; its model file.
inline fs::path install_model(const fs::path& models) {
    const fs::path folder = models / "m1";
    fs::create_directories(folder);
    fs::copy_file(committed_network(), folder / "model.onnx");
    std::ofstream(folder / "denoise-model.json", std::ios::binary)
        << R"({"id": "m1", "name": "Model", "version": "1", "domain": "bayerToRgb", "tile": 64, "overlap": 16, "gain": {"kind": "none"}})";
    return folder / "model.onnx";
}

// The processor's answer for the model, as the card is compared with it.
inline Answer cpu_answer(std::span<const float> tile) {
    static const auto cpu = zorva::denoise::cpu::CpuRunner::load(committed_network(), description());
    if (!cpu) return std::unexpected(cpu.error());
    return cpu->run(tile);
}

inline zorva::base::ErrorCause cause(std::string text) {
    return zorva::base::ErrorCause{zorva::base::ErrorKind::Unsupported, std::move(text)};
}

// What a made-up card does: its answer per tile, counting them; how its building goes.
struct CardScript {
    std::function<Answer(std::span<const float>)> answer;
    std::function<std::expected<void, zorva::base::ErrorCause>()> build = [] { return std::expected<void, zorva::base::ErrorCause>{}; };
    std::atomic<int> tiles{0};
    std::atomic<int> builds{0};
    std::optional<std::string> broken;
    std::mutex broken_lock;
};

class ScriptedRunner final : public dn::TileRunner {
public:
    explicit ScriptedRunner(std::shared_ptr<CardScript> script) : script_(std::move(script)) {}
    Answer run(std::span<const float> tile) const override {
        ++script_->tiles;
        return script_->answer(tile);
    }

private:
    std::shared_ptr<CardScript> script_;
};

inline dn::CardSetUp fake_card(const std::shared_ptr<CardScript>& script,
                               std::chrono::milliseconds limit = dn::CARD_SET_UP_LIMIT) {
    dn::CardSetUp set_up;
    set_up.limit = limit;
    set_up.card.build = [script](const zorva::denoise::net::Net&, std::uint64_t) -> std::expected<dn::CardRunner, zorva::base::ErrorCause> {
        ++script->builds;
        if (auto built = script->build(); !built) return std::unexpected(built.error());
        return dn::CardRunner{std::make_unique<ScriptedRunner>(script), ADAPTER};
    };
    set_up.card.broken = [script]() -> std::optional<std::string> {
        std::lock_guard held(script->broken_lock);
        return script->broken;
    };
    return set_up;
}

// A card that answers as the processor does.
inline std::shared_ptr<CardScript> true_card() {
    auto script = std::make_shared<CardScript>();
    script->answer = [](std::span<const float> tile) { return cpu_answer(tile); };
    return script;
}

// Holds whoever waits on it until opened; shared so that a set-up thread outliving its test
// can still pass.
struct Latch {
    std::mutex lock;
    std::condition_variable opened_changed;
    bool opened = false;
    void wait() {
        std::unique_lock held(lock);
        opened_changed.wait(held, [&] { return opened; });
    }
    void open() {
        {
            std::lock_guard held(lock);
            opened = true;
        }
        opened_changed.notify_all();
    }
};

// The device JSON without the measured times, which no test can fix.
inline nlohmann::json without_times(nlohmann::json device) {
    for (const char* key : {"cardMs", "cpuMs"}) {
        if (!device.contains(key)) continue;
        EXPECT_TRUE(device[key].is_number()) << key;
        device[key] = "measured";
    }
    return device;
}

}  // namespace denoise_fakes
