/*
 * Reads the saved UI state from JSON, replaces unsupported values and writes the state back as
 * indented text. Once the top value is known to be an object, an unreadable language or settings
 * member falls back to defaults instead of failing the read. Members with unknown names are kept
 * as text and written out again, so they survive a round trip. sanitized is a separate step on a
 * copy; neither read nor to_pretty_json runs it.
 */
#include "zorva/ui/state.h"

#include <algorithm>
#include <array>

#include <nlohmann/json.hpp>

#include "state_salvage.h"
#include "zorva/json/write.h"
#include "zorva/ui/state/json_codecs.h"

namespace zorva::ui::state {
namespace {

constexpr std::array<std::uint32_t, 5> PREVIEW_LIMITS{0, 1600, 2560, 3840, 5120};

AppSettings read_settings(const nlohmann::json& value) {
    AppSettings settings;
    if (value.is_object()) {
        std::vector<detail::Refused> refused;
        detail::salvage_members(value, settings, "settings.", refused);
    } else if (value.is_array()) {
        // The array form is all or nothing: if it fails to read, the defaults stay.
        if (auto read = json::from_value<AppSettings>(value)) settings = std::move(*read);
    }
    return settings;
}

}  // namespace

std::expected<UiState, std::string> UiState::read(const nlohmann::json& value) {
    if (!value.is_object()) return std::unexpected(std::string("settings must be an object"));
    UiState state;
    state.language = i18n::default_language();
    for (const auto& [key, member] : value.items()) {
        if (key == "window") {
            state.window = window_place::WindowPlace::lenient(member);
        } else if (key == "language") {
            if (auto locale = json::from_value<i18n::Locale>(member)) state.language = *locale;
        } else if (key == "docking") {
            if (!member.is_null()) state.docking = member.dump();
        } else if (key == "settings") {
            state.settings = read_settings(member);
        } else {
            state.others.emplace_back(key, member.dump());
        }
    }
    return state;
}

UiState UiState::sanitized() const {
    UiState out = *this;
    if (out.window) out.window = out.window->checked();
    auto& limit = out.settings.preview_limit;
    // A limit outside the list becomes 0: 2000 turns into 0, while 2560 stays.
    if (std::find(PREVIEW_LIMITS.begin(), PREVIEW_LIMITS.end(), limit) == PREVIEW_LIMITS.end()) limit = 0;
    return out;
}

std::expected<std::string, std::string> UiState::to_pretty_json() const {
    try {
        nlohmann::ordered_json out = nlohmann::ordered_json::object();
        if (window) out["window"] = nlohmann::ordered_json::parse(json::to_text(*window));
        out["language"] = std::string(language.code());
        out["settings"] = nlohmann::ordered_json::parse(json::to_text(settings));
        if (docking) out["docking"] = nlohmann::ordered_json::parse(*docking);
        // Runs last, so an entry named like a member above would replace it; read never files
        // those names under others. Text that does not parse throws and comes back as the error
        // string.
        for (const auto& [name, text] : others) out[name] = nlohmann::ordered_json::parse(text);
        return out.dump(2);
    } catch (const std::exception& e) {
        return std::unexpected(std::string(e.what()));
    }
}

}  // namespace zorva::ui::state
