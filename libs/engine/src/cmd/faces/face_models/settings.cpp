// "settings.json" of the face-models folder.

#include "zorva/engine/cmd/faces/face_models.h"
#include "zorva/json/read.h"
#include "zorva/json/record_codec.h"
#include "zorva/json/write.h"

template struct zorva::json::Codec<zorva::engine::cmd::face_models::FaceSettings>;

namespace zorva::engine::cmd::face_models {

FaceSettings read_settings(const std::filesystem::path& folder) {
    const auto bytes = read_capped(folder / "settings.json", SETTINGS_CAP);
    if (!bytes) return {};
    // The record reader also takes a positional array; only an object is a settings file.
    const auto first = bytes->find_first_not_of(" \t\r\n");
    if (first == std::string::npos || (*bytes)[first] != '{') return {};
    auto settings = json::from_text<FaceSettings>(*bytes, SETTINGS_CAP);
    if (!settings) return {};
    return std::move(*settings);
}

std::expected<void, EngineError> write_settings(const std::filesystem::path& folder, const FaceSettings& settings) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return std::unexpected(fail("could not create the face models folder", ec));
    return write_atomic(folder / "settings.json", json::to_pretty_text(settings));
}

}  // namespace zorva::engine::cmd::face_models
