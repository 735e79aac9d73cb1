#pragma once
// The XMP sidecar commands: write chosen photos' sidecars now, read them back into the
// library, set the sidecar preferences, retry the automatic writes that failed and switch
// automatic writing on or off.

#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/engine/cmd/spec.h"

namespace zorva::engine::cmd::xmp {

// "photo.saveMetadataToFile", "photo.readMetadataFromFile", "library.xmpPreferences",
// "library.retrySidecars", "library.toggleAutoWriteXmp".
std::vector<CommandSpec> specs();

// {written, merged, backups, failed}; no catalog change.
Outcome save(Session& s, const nlohmann::json& params);
// {read, failed, warnings?}; one undo step for every packet read.
Outcome read(Session& s, const nlohmann::json& params);
// {autoWrite, naming} after applying the given ones; saved when any key was given.
Outcome prefs(Session& s, const nlohmann::json& params);

}  // namespace zorva::engine::cmd::xmp
