#pragma once
// The persisted UI state, read from and written to "ui.json" as one JSON object. The
// members the program acts on are typed; every other top-level member is kept as it was
// read and written back unchanged.

#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/ui/i18n.h"
#include "zorva/ui/state/enums.h"
#include "zorva/ui/state/records.h"
#include "zorva/ui/state/settings.h"
#include "zorva/ui/window_place.h"

namespace zorva::ui::state {

// A member kept as read: its key and its JSON text.
using RawMember = std::pair<std::string, std::string>;

struct UiState {
    std::optional<window_place::WindowPlace> window;  // "window"
    i18n::Locale language = i18n::Locale::English;     // "language"
    AppSettings settings;                              // "settings"
    std::optional<std::string> docking;                // "docking", the dock workspace's JSON text
    std::vector<RawMember> others;                     // in the order read

    // The lenient reader: bad entries are skipped (their defaults kept), each member of
    // "settings" read on its own; fails only for a value that is not an object.
    static std::expected<UiState, std::string> read(const nlohmann::json& value);
    // Clamped into valid ranges.
    UiState sanitized() const;
    // The whole state as pretty-printed JSON.
    std::expected<std::string, std::string> to_pretty_json() const;
};

}  // namespace zorva::ui::state
