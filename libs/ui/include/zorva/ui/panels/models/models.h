#pragma once
// Setting up the models of face recognition and AI Denoise: the dialog that shows a model's
// terms before anything is installed or fetched, what its confirmation starts, the settings
// tabs' model rows, and the texts they share (sizes, licences, sentences). UI thread only.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "zorva/ui/kit/ui.h"
#include "zorva/ui/panels/models/model_scope.h"
#include "zorva/ui/theme/theme.h"

namespace zorva::ui::panels::faces {

// "Apache-2.0 · commercial use allowed": the model description's licence name and what it
// allows, in English.
std::string licence_line(const nlohmann::json& model);
// The body of the face model dialog for `info` (an inspect answer or a download's
// description); only `accepted` (the terms box) changes.
void model_dialog(const ViewScope& scope, kit::Ui& ui, const theme::Tokens& tokens, const nlohmann::json& info, bool& accepted);
// Opens the face model dialog for downloading the model list's entry `model`.
void open_download_dialog(const ViewScope& scope, const nlohmann::json& model);
// One face model of the Faces tab, with `download` its record in the downloads list.
void model_row(const panels::models::ModelScope& scope, kit::Ui& ui, const theme::Tokens& tokens, const nlohmann::json& model,
               const nlohmann::json* download, bool runtime);

}  // namespace zorva::ui::panels::faces

namespace zorva::ui::panels::denoise {

// As the face models', the units in the UI's language ("Mo", "МБ").
std::string mb(const nlohmann::json& bytes);
std::string sentence(std::string_view text);
// The licence line translated, GPL licences that allow commercial use saying so.
std::string licence_line(const nlohmann::json& model);
void model_dialog(const ViewScope& scope, kit::Ui& ui, const theme::Tokens& tokens, const nlohmann::json& info, bool& accepted);
void open_download_dialog(const ViewScope& scope, const nlohmann::json& model);
// The AI Denoise Model dialog's OK: downloads the model, or installs its file in the
// background, once its terms are `accepted`; the command's answer or why not.
std::expected<nlohmann::json, std::string> install(const panels::models::ModelScope& scope, const nlohmann::json& info, bool accepted);
void model_row(const panels::models::ModelScope& scope, kit::Ui& ui, const theme::Tokens& tokens, const nlohmann::json& model,
               const nlohmann::json* download, bool runtime);

}  // namespace zorva::ui::panels::denoise
