#pragma once
// The Import tab's parts: the camera list of the per-camera defaults and the develop-preset
// combo of the raw and non-raw rows.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zorva/ui/app/view_scope.h"
#include "zorva/ui/kit/ui.h"

namespace zorva::catalog {
class Catalog;
}
namespace zorva::engine::import {
struct ImportDefaults;
}
namespace zorva::ui {
class ZorvaApp;
}

namespace zorva::ui::panels::settings {

struct CameraRow {
    std::string name;
    std::optional<std::size_t> entry;  // the first stored default of this camera (ASCII case aside)
    bool operator==(const CameraRow&) const = default;
};

// The raw photos' cameras and the cameras of stored defaults, sorted by their lower-cased
// names, each once whatever its ASCII letter case.
std::vector<CameraRow> cameras(const catalog::Catalog& catalog, const engine::import::ImportDefaults& defaults);

// What a preset combo's popup chose in this frame: none, or a preset id.
struct PresetPick {
    std::optional<std::string> id;
};
// A 240-point combo "combo:" + `key` showing `current` (its name, the id with " (missing)",
// or the translated `none_label`); the pick when it differs from `current`.
std::optional<PresetPick> preset_combo(const ViewScope& scope, kit::Ui& ui, std::string_view key,
                                       const std::optional<std::string>& current, std::string_view none_label);

}  // namespace zorva::ui::panels::settings
