/*
 * Turns whatever `devices_now` returns into a JSON array of names, paths and roots, empty when
 * there are no devices; neither the session nor the parameters are used.
 */
#include <nlohmann/json.hpp>

#include "zorva/engine/import/devices.h"
#include "zorva/engine/session.h"
#include "cmd/library/library.h"

namespace zorva::engine {

nlohmann::json devices::to_json(const Device& device) {
    return {{"name", device.name}, {"path", device.path}, {"root", device.root}};
}

namespace cmd::library {

Outcome list_devices(Session&, const nlohmann::json&) {
    auto out = nlohmann::json::array();
    for (const auto& device : devices::devices_now()) out.push_back(devices::to_json(device));
    return out;
}

}  // namespace cmd::library
}  // namespace zorva::engine
