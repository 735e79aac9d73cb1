#pragma once
// The session's export presets: the built-in ones and the library's own, and the expansion
// of a "preset" named in export parameters. Use it for one call, `ExportPresets{session}.all()`.

#include <expected>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/engine/error.h"
#include "zorva/engine/export/export.h"

namespace zorva::engine {

class Session;

class ExportPresets {
public:
    explicit ExportPresets(const Session& session) : session_(session) {}

    // The built-in presets (flagged) and then copies of the user's, in stored order.
    std::vector<export_::ListedPreset> all() const;
    // The parameters with the preset that their "preset" text names expanded in place (the
    // preset's known keys, then every other key of params over them), or "unknown export
    // preset `{}` (see export.presets)"; params without a "preset" text come back as they are.
    std::expected<nlohmann::json, EngineError> expand(const nlohmann::json& params) const;

private:
    const Session& session_;
};

}  // namespace zorva::engine
