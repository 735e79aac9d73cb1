#pragma once
// The work section of the AI Denoise settings: where the work runs, which photos are made and
// how far the queue has come, and the cache of denoised pictures. UI thread only.

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "zorva/ui/kit/ui.h"
#include "zorva/ui/panels/models/model_scope.h"
#include "zorva/ui/theme/theme.h"

namespace zorva::ui::panels::denoise {

// Drawn only while a model is in use; `list` is the tab's model list reading.
void work_section(const panels::models::ModelScope& scope, kit::Ui& ui, const theme::Tokens& tokens, const nlohmann::json& list);

// "3 photos waiting", or the word first in the languages that put it there ("fotky: 3").
std::string count(std::uint64_t n, std::string_view singular, std::string_view plural);

}  // namespace zorva::ui::panels::denoise
