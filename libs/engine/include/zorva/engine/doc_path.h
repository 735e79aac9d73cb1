#pragma once
// A path another program's catalog stored (possibly written on Windows or another Mac) as a
// path on this machine, anchored on the catalog's own path where the stored form is relative.

#include <expected>
#include <filesystem>
#include <optional>
#include <string_view>

#include "quarn/docpath/docpath.h"

namespace zorva::engine::doc_path {

// An absolute local path, or why not: the resolver's reason, or none when the stored path was
// understood but does not name a place on this machine (a Windows drive or share path that no
// base anchored here).
std::expected<std::filesystem::path, std::optional<quarn::docpath::Refused>> resolve(
    std::string_view stored, const std::optional<std::filesystem::path>& base = std::nullopt);

}  // namespace zorva::engine::doc_path
