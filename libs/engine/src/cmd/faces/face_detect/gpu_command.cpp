// The session's share of where the face networks run: the offer with the session's setting,
// activity list and threads, the JSON report, and "faces.gpu".
#include <nlohmann/json.hpp>

#include "zorva/engine/cmd/faces/face_gpu.h"
#include "zorva/engine/cmd/faces/face_models.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/session.h"

namespace zorva::engine::cmd::face_detect {

namespace {

constexpr std::string_view GPU_COMMAND = "faces.gpu";

// Without a models folder there is no stored choice, which counts as the GPU being allowed. The
// settings are read at each call, so a change counts from the next offer or report.
bool cpu_only_chosen(const Session& session) {
    return session.face_models_dir && face_models::read_settings(*session.face_models_dir).cpu_only;
}

// The detector loaded from the installed model, as the GPU offer sees it; none before a load.
std::shared_ptr<const GpuNetwork> loaded_detector(const Session& session) {
    auto& slot = *session.faces.loaded;
    const std::lock_guard hold(slot.lock);
    // No load yet means a null network, which `gpu_network` passes on as null.
    return gpu_network(slot.network);
}

}  // namespace

// Gathers the session's part into a `GpuOffer` and hands it to the overload that does the work
// without knowing the session.
void offer_gpu(const Session& session, std::string_view key, std::shared_ptr<const GpuNetwork> network) {
    const GpuOffer offer{session.faces.gpu_accelerator, session.faces.gpu_thread, session.long_threads,
                         cpu_only_chosen(session)};
    offer_gpu(offer, session.activity, key, std::move(network));
}

nlohmann::json gpu_json(const Session& session) {
    return {{"cpuOnly", cpu_only_chosen(session)},
            {"detection", gpu_state_json(gpu_state(DETECTION))},
            {"recognition", gpu_state_json(gpu_state(RECOGNITION))}};
}

// Without `cpuOnly` this only reports. With it, the choice is stored first and then applied to the
// networks already loaded.
std::expected<nlohmann::json, EngineError> gpu(Session& session, const nlohmann::json& params) {
    const nlohmann::json* choice = param(params, "cpuOnly");
    if (!choice) return gpu_json(session);
    if (!choice->is_boolean()) return std::unexpected(bad(GPU_COMMAND, "`cpuOnly` is true or false"));
    if (!session.face_models_dir) return std::unexpected(bad(GPU_COMMAND, std::string(face_models::NO_FOLDER)));
    const bool cpu_only = choice->get<bool>();
    // Read, changed and written back whole, so the other settings survive.
    auto settings = face_models::read_settings(*session.face_models_dir);
    settings.cpu_only = cpu_only;
    // This must come before the loop: `offer_gpu` reads the stored choice again and would
    // otherwise act on the old one. If writing fails, the networks stay as they are.
    if (auto written = face_models::write_settings(*session.face_models_dir, settings); !written)
        return std::unexpected(std::move(written.error()));

    const std::pair<std::string_view, std::shared_ptr<const GpuNetwork>> loaded[] = {
        {DETECTION, loaded_detector(session)}, {RECOGNITION, session.faces.recogniser_gpu}};
    for (const auto& [key, network] : loaded) {
        // Choosing the CPU is recorded even for a network that is not loaded. Allowing the GPU
        // again concerns loaded networks only; a detector loaded later gets its offer in
        // `detector`.
        if (cpu_only) {
            if (network) network->detach();
            set_gpu_state(key, GpuState::on_cpu(std::string(CPU_CHOSEN)));
        } else if (network) {
            offer_gpu(session, key, network);
        }
    }
    // The checks run on threads of their own, so this answer may still show a network as being
    // checked.
    return gpu_json(session);
}

}  // namespace zorva::engine::cmd::face_detect
