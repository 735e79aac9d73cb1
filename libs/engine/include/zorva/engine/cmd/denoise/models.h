#pragma once
// The denoise commands: the table of all sixteen, and the model commands (list, inspect, select,
// remove and test the installed models; install one from a file, in the foreground or on the
// thread "denoise-model-install"; the model downloads and the taking in of finished installs).
// Everything but the install thread runs on the UI thread.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "zorva/base/error.h"
#include "zorva/engine/cmd/spec.h"
#include "zorva/engine/denoise/state.h"
#include "zorva/engine/error.h"

namespace zorva::engine::cmd::denoise {

using engine::denoise::DenoiserManifest;
using engine::denoise::Model;
using engine::denoise::RunOn;

// The sixteen commands whose ids begin with "denoise.", in their fixed order.
std::vector<CommandSpec> specs();

inline constexpr std::string_view NO_MODELS_DIR = "this build has nowhere to keep denoise models (the desktop app does)";
inline constexpr std::string_view LOCAL_INSTALL = "local-install";
inline constexpr std::uint64_t MAX_MODEL_BYTES = std::uint64_t{1} << 31;
inline constexpr std::size_t INSTALL_STACK = std::size_t{16} << 20;
inline constexpr std::uint64_t INSTALL_PERMIT = std::uint64_t{512} << 20;

Outcome list(Session& session, const nlohmann::json& params);
Outcome inspect(Session& session, const nlohmann::json& params);
Outcome select(Session& session, const nlohmann::json& params);
Outcome remove(Session& session, const nlohmann::json& params);
Outcome test(Session& session, const nlohmann::json& params);
Outcome install(Session& session, const nlohmann::json& params);
Outcome download(Session& session, const nlohmann::json& params);
Outcome downloads(Session& session, const nlohmann::json& params);
Outcome download_cancel(Session& session, const nlohmann::json& params);

// One model's row in the list and in an install's answer.
nlohmann::json row(const DenoiserManifest& manifest, const std::optional<std::string>& host, bool selected,
                   const nlohmann::json& accepted);
// The plain message "{context}: {error's text}".
EngineError fail(std::string_view context, const base::ErrorCause& error);

// What identify found for a file.
struct Source {
    DenoiserManifest manifest;
    std::string file_name;
    std::optional<std::string> member;  // the archive member that holds the network file
};

// The known-model table's entries the install consults by digest.
std::expected<Source, EngineError> identify(const engine::denoise::KnownTable& known, const std::filesystem::path& path,
                                            const std::string& sha256);

// Empties a model folder an install is filling unless disarmed: the four model files go, then
// the folder when it is empty.
struct InstallCleanup {
    std::filesystem::path dir;
    bool armed = true;
    explicit InstallCleanup(std::filesystem::path folder) : dir(std::move(folder)) {}
    InstallCleanup(const InstallCleanup&) = delete;
    InstallCleanup& operator=(const InstallCleanup&) = delete;
    ~InstallCleanup();
};

// What one install needs, copied so that it can run on its own thread.
struct InstallRequest {
    std::filesystem::path models_dir;
    std::shared_ptr<const engine::denoise::Loader> loader;
    std::shared_ptr<const engine::denoise::InstallSeams> seams;
    RunOn run_on = RunOn::Auto;
    std::string accepted_at;
    std::string command;
    std::filesystem::path path;
    bool acknowledged = false;
    bool moved = false;  // the file may be moved into place instead of copied
};

using Installation = std::pair<nlohmann::json, std::shared_ptr<Model>>;

// Copies, checks, loads, self-tests and records the model; a failure leaves the models folder
// as it was. Uses no part of the session.
std::expected<Installation, EngineError> install_file(const InstallRequest& request);
// Starts install_file on the thread "denoise-model-install": {"started": id}.
Outcome start_install(Session& session, const std::filesystem::path& path, const std::string& id, bool activate,
                      bool moved);
// Records the choice and hands the loaded model to the active model's slot when it is that model.
Outcome activate_install(Session& session, const nlohmann::json& answer, std::shared_ptr<Model> loaded, bool activate);
// One entry of the model downloads as the downloads list shows it.
nlohmann::json download_row(const engine::denoise::KnownTable& known, const std::string& id,
                            const model_download::State& state);
// Takes a finished background install in, then starts installing the first finished download.
void finish_downloads(Session& session);

}  // namespace zorva::engine::cmd::denoise
