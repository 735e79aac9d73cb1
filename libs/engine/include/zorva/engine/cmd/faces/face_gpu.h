#pragma once
// Where the face networks run. Each freshly loaded network is offered the GPU: a short-lived
// thread "faces-gpu-{key}" asks the GPU layer for the face accelerator and lets the network
// try it; the network keeps it only when the GPU gives the CPU's results faster. The outcome
// of each network is kept process-wide under its key ("detection", "recognition").

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "zorva/base/error.h"
#include "zorva/base/shutdown_gate.h"
#include "zorva/engine/error.h"

namespace zorva::faces::net {
class Accelerator;
}
namespace zorva::faces::yunet {
class Detector;
}
namespace zorva::faces::runtime {
class Embedder;
}

namespace zorva::engine {
class Session;
class Activity;
}

namespace zorva::engine::cmd::face_detect {

inline constexpr std::string_view DETECTION = "detection";
inline constexpr std::string_view RECOGNITION = "recognition";
inline constexpr std::string_view CPU_CHOSEN = "the CPU is chosen in Settings";

// Where one network runs: on the GPU (`device`), on the CPU (`why`), or being checked.
struct GpuState {
    bool checking = false;
    std::optional<std::string> device;
    std::optional<std::string> why;
    friend bool operator==(const GpuState&, const GpuState&) = default;

    static GpuState being_checked() { return {true, std::nullopt, std::nullopt}; }
    static GpuState on(std::string device) { return {false, std::move(device), std::nullopt}; }
    static GpuState on_cpu(std::string why) { return {false, std::nullopt, std::move(why)}; }
};

// {"checking", "device", "why"}; null for a key never stored.
nlohmann::json gpu_state_json(const std::optional<GpuState>& state);

// Replaces the key's state, or adds it.
void set_gpu_state(std::string_view key, GpuState state);
// A copy of the key's state; none before its network was first loaded.
std::optional<GpuState> gpu_state(std::string_view key);

// A loaded network as the GPU offer sees it; shared between its users and the check thread.
class GpuNetwork {
public:
    virtual ~GpuNetwork() = default;
    // Keeps the device only when it gives the CPU's results faster; else why not (unsupported).
    virtual std::expected<void, base::ErrorCause> accelerate(
        std::shared_ptr<::zorva::faces::net::Accelerator> device) const = 0;
    // Back to the CPU.
    virtual void detach() const = 0;
};

std::shared_ptr<const GpuNetwork> gpu_network(std::shared_ptr<const ::zorva::faces::yunet::Detector> detector);
std::shared_ptr<const GpuNetwork> gpu_network(std::shared_ptr<const ::zorva::faces::runtime::Embedder> recogniser);

// What the offer reaches outside the engine; the defaults are the GPU layer's face
// accelerator and a detached thread that quit waits for.
using AcceleratorSource =
    std::function<std::expected<std::shared_ptr<::zorva::faces::net::Accelerator>, base::ErrorCause>()>;
using ThreadStarter =
    std::function<std::expected<void, base::ErrorCause>(std::string name, std::move_only_function<void()> body)>;

struct GpuOffer {
    AcceleratorSource accelerator;  // none: the GPU layer's
    ThreadStarter start_thread;     // none: a detached thread holding a token of `gate`
    base::ShutdownGate gate;
    bool cpu_only = false;  // the face settings' choice
};

// Starts the GPU check of a freshly loaded network and returns at once: the key reads
// "checking" until the thread stores where the network runs. With `cpu_only` the key goes
// straight to the CPU and no thread starts. The check shows as a task in `activity`. A thread
// that cannot start leaves the network on the CPU with the reason.
void offer_gpu(const GpuOffer& offer, const Activity& activity, std::string_view key,
               std::shared_ptr<const GpuNetwork> network);

// The same for a session's network: the face settings' `cpuOnly`, its activity list, the
// thread quit waits for, and the stand-ins its face state holds.
void offer_gpu(const Session& session, std::string_view key, std::shared_ptr<const GpuNetwork> network);

// {"cpuOnly", "detection", "recognition"}: the setting (false without a face-models folder)
// and each network's state.
nlohmann::json gpu_json(const Session& session);

// "faces.gpu": reports where the networks run; with "cpuOnly" stores the choice and moves
// the loaded networks to the CPU, or offers them the GPU again.
std::expected<nlohmann::json, EngineError> gpu(Session& session, const nlohmann::json& params);

}  // namespace zorva::engine::cmd::face_detect
