#pragma once
// The switches of the preview commands (true only for a JSON true) and their common refusal.

#include <string_view>

#include <nlohmann/json.hpp>

#include "zorva/engine/cmd/params.h"

namespace zorva::engine::cmd::previews {

inline constexpr std::string_view NEEDS_DISK = "smart previews need a library on disk";

inline bool flag(const nlohmann::json& params, std::string_view key) {
    const auto* v = param(params, key);
    return v && v->is_boolean() && v->get<bool>();
}

}  // namespace zorva::engine::cmd::previews
