#pragma once
// The handlers of the face-model commands, and what more than one of them reads.

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "zorva/engine/cmd/faces/face_models.h"
#include "zorva/engine/cmd/spec.h"
#include "zorva/faces/known/known.h"

namespace zorva::engine::cmd::face_models {

using Json = nlohmann::json;

inline constexpr std::string_view LIST = "faces.models.list";
inline constexpr std::string_view INSPECT = "faces.models.inspect";
inline constexpr std::string_view INSTALL = "faces.models.install";
inline constexpr std::string_view DOWNLOAD = "faces.models.download";
inline constexpr std::string_view DOWNLOADS = "faces.models.downloads";
inline constexpr std::string_view DOWNLOAD_CANCEL = "faces.models.downloadCancel";
inline constexpr std::string_view TEST = "faces.models.test";
inline constexpr std::string_view REMOVE = "faces.models.remove";
inline constexpr std::string_view SELECT = "faces.models.select";
inline constexpr std::string_view ENABLE = "faces.enable";

Outcome list(Session& session, const Json& params);
Outcome inspect(Session& session, const Json& params);
Outcome install(Session& session, const Json& params);
Outcome download(Session& session, const Json& params);
Outcome downloads(Session& session, const Json& params);
Outcome download_cancel(Session& session, const Json& params);
Outcome test(Session& session, const Json& params);
Outcome remove(Session& session, const Json& params);
Outcome select(Session& session, const Json& params);
Outcome enable(Session& session, const Json& params);

// The model's download: the built-in pinned one, else that of the first catalog entry with
// the id.
std::optional<zorva::faces::known::Download> download_of(const Session& session, std::string_view id);

// The installed model of that id whose role is embedder.
bool recogniser_installed(const std::filesystem::path& folder, std::string_view id);

}  // namespace zorva::engine::cmd::face_models
