// Where the face networks run: the process-wide record per network key, and the offer of the
// GPU to a freshly loaded network on a short-lived thread of its own.
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/base/log.h"
#include "zorva/base/shutdown_gate.h"
#include "zorva/engine/cmd/faces/face_gpu.h"
#include "zorva/engine/session/activity.h"
#include "zorva/faces/runtime/runtime.h"
#include "zorva/faces/yunet/yunet.h"
#include "zorva/gpu/faces/accelerator.h"

namespace zorva::engine::cmd::face_detect {

namespace {

constexpr std::string_view GPU_LOG = "zorva_engine::faces";

// GPU_STATE: at most one pair per key.
struct States {
    // Guards `pairs`, which command threads and the GPU checking threads both use.
    std::mutex lock;
    std::vector<std::pair<std::string, GpuState>> pairs;
};

// Made on first use, and the language guarantees that threads arriving together still create it
// once.
States& states() {
    static States all;
    return all;
}

base::ErrorCause refusal(std::string reason) { return {base::ErrorKind::Unsupported, std::move(reason)}; }

// Lets the offer treat detector and recogniser alike. It shares ownership of the detector, so a
// check still running keeps the network alive even if the session has moved on to another one.
class DetectorOnGpu final : public GpuNetwork {
public:
    explicit DetectorOnGpu(std::shared_ptr<const ::zorva::faces::yunet::Detector> d) : detector_(std::move(d)) {}
    std::expected<void, base::ErrorCause> accelerate(
        std::shared_ptr<::zorva::faces::net::Accelerator> device) const override {
        auto r = detector_->accelerate(std::move(device), true);
        if (!r) return std::unexpected(refusal(std::move(r.error())));
        return {};
    }
    void detach() const override { detector_->network().detach(); }

private:
    std::shared_ptr<const ::zorva::faces::yunet::Detector> detector_;
};

class RecogniserOnGpu final : public GpuNetwork {
public:
    explicit RecogniserOnGpu(std::shared_ptr<const ::zorva::faces::runtime::Embedder> e) : recogniser_(std::move(e)) {}
    std::expected<void, base::ErrorCause> accelerate(
        std::shared_ptr<::zorva::faces::net::Accelerator> device) const override {
        // The reason as the recogniser words it, without the runtime's prefix.
        auto r = recogniser_->accelerate(std::move(device), true);
        if (!r) return std::unexpected(refusal(r.error().text()));
        return {};
    }
    void detach() const override { recogniser_->network().detach(); }

private:
    std::shared_ptr<const ::zorva::faces::runtime::Embedder> recogniser_;
};

// Turns the GPU library's result into the shared pointer that an `AcceleratorSource` also yields,
// so `check` handles both alike.
std::expected<std::shared_ptr<::zorva::faces::net::Accelerator>, base::ErrorCause> gpu_accelerator() {
    auto gpu = ::zorva::gpu::faces::accelerator();
    if (!gpu) return std::unexpected(std::move(gpu.error()));
    return std::shared_ptr<::zorva::faces::net::Accelerator>(std::move(*gpu));
}

// The body of the checking thread. Each way out records a final state, replacing the "being
// checked" one set by `offer_gpu`.
void check(const AcceleratorSource& source, const std::string& key, const GpuNetwork& network) {
    // A source supplied with the offer stands in for the real GPU; an empty one means the
    // platform's own accelerator.
    auto device = source ? source() : gpu_accelerator();
    if (!device) {
        base::log::info(GPU_LOG, fmt::format("faces: {} runs on the CPU ({})", key, device.error().message));
        set_gpu_state(key, GpuState::on_cpu(device.error().message));
        return;
    }
    // Taken now because the device is moved away in the next step, while its name is still needed
    // for the log and the state.
    const std::string name = (*device)->device();
    // Having a device is not enough: the network itself may refuse it, and then its reason is what
    // the report shows.
    if (auto kept = network.accelerate(std::move(*device)); kept) {
        base::log::info(GPU_LOG, fmt::format("faces: {} runs on {}", key, name));
        set_gpu_state(key, GpuState::on(name));
    } else {
        base::log::info(GPU_LOG, fmt::format("faces: {} stays on the CPU: {}", key, kept.error().message));
        set_gpu_state(key, GpuState::on_cpu(kept.error().message));
    }
}

}  // namespace

// A key with no record gives null. Otherwise all three fields are present, with null for a device
// or reason that is not set.
nlohmann::json gpu_state_json(const std::optional<GpuState>& state) {
    if (!state) return nullptr;
    const auto text = [](const std::optional<std::string>& t) { return t ? nlohmann::json(*t) : nlohmann::json(nullptr); };
    return {{"checking", state->checking}, {"device", text(state->device)}, {"why", text(state->why)}};
}

// The search and the insertion happen under one lock, which is what keeps a key from getting two
// pairs when threads report at the same time.
void set_gpu_state(std::string_view key, GpuState state) {
    States& all = states();
    const std::lock_guard lock(all.lock);
    for (auto& [k, s] : all.pairs)
        if (k == key) {
            s = std::move(state);
            return;
        }
    all.pairs.emplace_back(std::string(key), std::move(state));
}

std::optional<GpuState> gpu_state(std::string_view key) {
    States& all = states();
    const std::lock_guard lock(all.lock);
    // Returns a copy made under the lock, so the caller can read it while another thread records a
    // new state.
    for (const auto& [k, s] : all.pairs)
        if (k == key) return s;
    return std::nullopt;
}

// Null in, null out: `offer_gpu` and the "faces.gpu" command read a null handle as a network that
// is not loaded.
std::shared_ptr<const GpuNetwork> gpu_network(std::shared_ptr<const ::zorva::faces::yunet::Detector> detector) {
    if (!detector) return nullptr;
    return std::make_shared<const DetectorOnGpu>(std::move(detector));
}

std::shared_ptr<const GpuNetwork> gpu_network(std::shared_ptr<const ::zorva::faces::runtime::Embedder> recogniser) {
    if (!recogniser) return nullptr;
    return std::make_shared<const RecogniserOnGpu>(std::move(recogniser));
}

// Returns without waiting for the check. The outcome reaches callers only through the recorded
// state, and the network stays usable on the CPU whatever happens.
void offer_gpu(const GpuOffer& offer, const Activity& activity, std::string_view key,
               std::shared_ptr<const GpuNetwork> network) {
    if (!network) return;
    if (offer.cpu_only) {
        set_gpu_state(key, GpuState::on_cpu(std::string(CPU_CHOSEN)));
        return;
    }
    TaskGuard task = activity.start("facesGpu", "Checking the GPU for faces");
    task.detail(key);
    // Recorded before the thread starts. Done afterwards, it could overwrite the result of a check
    // that had already finished.
    set_gpu_state(key, GpuState::being_checked());
    const std::string name = fmt::format("faces-gpu-{}", key);
    // The thread may outlive this call, so the closure owns all it uses: the key is copied out of
    // its view and the network and task are moved in. It is mutable because it lets go of both
    // itself.
    auto body = [task = std::move(task), key = std::string(key), network = std::move(network),
                 source = offer.accelerator]() mutable {
        check(source, key, *network);
        // The network and the task's row go before the thread ends.
        network.reset();
        // Moved into a local so that the row closes when the body returns, not whenever the
        // closure object happens to be destroyed.
        TaskGuard ended = std::move(task);
    };
    // Starts out as success; only the failures below replace it.
    std::expected<void, base::ErrorCause> started;
    if (offer.start_thread) {
        started = offer.start_thread(name, std::move(body));
    } else {
        try {
            // A false return means the shutdown gate let no new thread start. A thread the system
            // could not create arrives as the exception instead.
            if (!base::start_detached(offer.gate, name, std::move(body)))
                started = std::unexpected(base::ErrorCause{base::ErrorKind::Cancelled, "Kelvara Zorva is closing"});
        } catch (const std::system_error& e) {
            started = std::unexpected(base::ErrorCause::of_errno(e.code().value(), e.code().message()));
        }
    }
    // No thread will run `check` in this case, so the state has to be settled here or it would
    // stay at "being checked".
    if (!started) {
        const std::string& why = started.error().message;
        base::log::warn(GPU_LOG, fmt::format("faces: could not check the GPU for {}: {}", key, why));
        set_gpu_state(key, GpuState::on_cpu("could not check the GPU: " + why));
    }
}

}  // namespace zorva::engine::cmd::face_detect
