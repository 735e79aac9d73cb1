#pragma once
// What differs between the face recognition and AI Denoise twins of the model dialog and the
// model rows: names, the texts each translates, and the state each changes.

#include "zorva/ui/panels/models/model_scope.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace zorva::ui::panels::models {

struct Twin {
    bool denoise = false;
    std::string_view prefix;   // of the registered names: "faces:"
    std::string_view feature;  // of the commands: "faces"
    std::string_view dialog;   // of the dialog's names: "faceModel"
    std::string (*mb)(const nlohmann::json&) = nullptr;
    std::string (*licence_line)(const nlohmann::json&) = nullptr;
    std::uint64_t& (*generation)(const ModelScope&) = nullptr;
    std::vector<std::string>& (*watched)(const ModelScope&) = nullptr;

    // An English text as this twin shows it: translated for AI Denoise, as it is for faces.
    std::string shown(std::string_view english) const;
    std::string name(std::string_view action, std::string_view id) const;
    std::string command(std::string_view action) const;
};

const Twin& faces_twin();
const Twin& denoise_twin();

}  // namespace zorva::ui::panels::models
