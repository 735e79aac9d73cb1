#pragma once
// What the console driver believes about the application's UI, read from the result of the
// control channel's "ui.inspect".

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace loupedeck_zorva::driver {

struct UiSnapshot {
    std::optional<std::uint64_t> active_mask;
    std::optional<std::uint64_t> active;
    std::string right = "edit";   // what the right panel shows: "edit", "crop", "masking" ...
    std::string view = "detail";  // "detail", "photoGrid", "squareGrid" ...
    std::string tool;             // the on-canvas tool ("wbPicker" ...), empty for none
    double thumb_size = 220;

    // None when the result has no "ui"; members of the wrong type take their defaults.
    static std::optional<UiSnapshot> from_inspect(const nlohmann::json& result);

    bool operator==(const UiSnapshot&) const = default;
};

}  // namespace loupedeck_zorva::driver
