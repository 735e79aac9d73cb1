#pragma once
// A path another program's catalog stored (possibly written on Windows or another Mac) as a
// path on this machine, anchored on the catalog's own path where the stored form is relative.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "quarn/docpath/docpath.h"

namespace zorva::engine::doc_path {

// An absolute local path, or why not: the resolver's reason, or none when the stored path was
// understood but does not name a place on this machine (a Windows drive or share path that no
// base anchored here).
std::expected<std::filesystem::path, std::optional<quarn::docpath::Refused>> resolve(
    std::string_view stored, const std::optional<std::filesystem::path>& base = std::nullopt);

// The same, as text, on a base already made absolute (`absolute_base`): for callers resolving
// many paths against one document.
std::expected<std::string, std::optional<quarn::docpath::Refused>> resolve_text(std::string_view stored,
                                                                                std::string_view absolute_base);
// The base as `resolve` anchors on it.
std::string absolute_base(const std::filesystem::path& base);

}  // namespace zorva::engine::doc_path
