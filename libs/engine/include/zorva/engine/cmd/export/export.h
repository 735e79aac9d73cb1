#pragma once
// The "export." commands: export presets, checking an output path and the contact sheet.

#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/engine/cmd/spec.h"
#include "zorva/engine/print/contact_sheet.h"

namespace zorva::engine::cmd::export_ {

// "export.contactSheet", "export.presets", "export.savePreset", "export.deletePreset",
// "export.checkTarget".
std::vector<CommandSpec> specs();

// The preset listing: {"builtin", "name", "params"} for each, built-in ones first.
nlohmann::json list(const Session& session);
// "export.contactSheet" with the sheet made by `prepare`.
Outcome contact_sheet_with(Session& session, const nlohmann::json& params, const contact_sheet::Preparer& prepare);

}  // namespace zorva::engine::cmd::export_
