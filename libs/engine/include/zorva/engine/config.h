#pragma once
// Where the settings folder lies (ui.json, logs, models, camera profiles, place names),
// including the portable mode that keeps it beside the program, and the default model
// folders derived from it. Every caller treats "none" as nothing being stored there.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "zorva/base/error.h"

namespace zorva::engine::config {

// ZORVA_CONFIG_DIR when set (none when set empty); else the portable folder beside the
// program; else "Kelvara Zorva" in XDG_CONFIG_HOME, or in ~/.config; none without HOME.
std::optional<std::filesystem::path> config_dir();

// The portable settings folder for a program in `exe_folder`: none without a marker
// ("portable.txt" or "Kelvara Zorva.portable"); the created and proven-writable
// "Kelvara ZorvaData" folder; or why it can't be used, of the system's kind.
std::expected<std::optional<std::filesystem::path>, base::ErrorCause> portable_dir_in(
    const std::filesystem::path& exe_folder);

// The portable folder of the running program, worked out once per process; a folder
// that can't be used is logged as a warning and answers none.
std::optional<std::filesystem::path> portable_dir();

// The model folders: their variable when set and not empty, else a folder inside the
// settings folder ("models/sam3", "models", "denoise-models"). Nothing is created.
std::optional<std::filesystem::path> default_sam3_dir();
std::optional<std::filesystem::path> default_face_models_dir();
std::optional<std::filesystem::path> default_denoise_models_dir();

namespace detail {
// portable_dir_in with the warning logged; none in that case.
std::optional<std::filesystem::path> usable_portable_dir(const std::filesystem::path& exe_folder);
}  // namespace detail

}  // namespace zorva::engine::config
