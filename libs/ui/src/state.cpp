#include "zorva/ui/state.h"

#include <nlohmann/json.hpp>

namespace zorva::ui::state {

std::expected<UiState, std::string> UiState::read(const nlohmann::json& value) {
    if (!value.is_object()) return std::unexpected(std::string("settings must be an object"));
    UiState state;
    state.language = i18n::default_language();
    for (const auto& [key, member] : value.items()) {
        if (key == "window") {
            state.window = window_place::WindowPlace::lenient(member);
        } else if (key == "language") {
            if (member.is_string()) {
                const auto text = member.get<std::string>();
                auto locale = i18n::Locale::parse(text);
                if (!locale) locale = i18n::Locale::parse_tag(text);
                if (locale) state.language = *locale;
            }
        } else if (key == "docking") {
            if (!member.is_null()) state.docking = member.dump();
        } else if (key == "settings") {
            if (!member.is_object()) continue;
            for (const auto& [name, setting] : member.items()) {
                if (name == "libraryPath") {
                    if (setting.is_string()) state.settings.library_path = setting.get<std::string>();
                } else if (name == "gpu") {
                    if (setting.is_boolean()) state.settings.gpu = setting.get<bool>();
                } else {
                    state.settings.others.emplace_back(name, setting.dump());
                }
            }
        } else {
            state.others.emplace_back(key, member.dump());
        }
    }
    return state;
}

UiState UiState::sanitized() const {
    UiState out = *this;
    if (out.window) out.window = out.window->checked();
    return out;
}

std::expected<std::string, std::string> UiState::to_pretty_json() const {
    try {
        nlohmann::ordered_json out = nlohmann::ordered_json::object();
        if (window) out["window"] = nlohmann::ordered_json::parse(window->to_json().dump());
        out["language"] = std::string(language.code());
        auto& app = out["settings"] = nlohmann::ordered_json::object();
        app["libraryPath"] = settings.library_path;
        app["gpu"] = settings.gpu;
        for (const auto& [name, text] : settings.others) app[name] = nlohmann::ordered_json::parse(text);
        if (docking) out["docking"] = nlohmann::ordered_json::parse(*docking);
        for (const auto& [name, text] : others) out[name] = nlohmann::ordered_json::parse(text);
        return out.dump(2);
    } catch (const std::exception& e) {
        return std::unexpected(std::string(e.what()));
    }
}

}  // namespace zorva::ui::state
