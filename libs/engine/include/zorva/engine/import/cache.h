#pragma once
// The probes the session keeps between scans and imports, by file path, each with the facts
// of the file as they were just before it was probed: an unchanged file is not read again.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "zorva/engine/import/probe_info.h"

namespace zorva::engine::import {

// The facts of the file at `path` (links followed), none when they can't be read.
std::optional<FileFacts> file_facts(const std::string& path);

struct CachedProbe {
    ProbeInfo info;
    std::optional<FileFacts> facts;  // none: they could not be read before probing
};

using ProbeCache = std::unordered_map<std::string, CachedProbe>;

// Whether an earlier probe still describes the file whose facts are `now`: all four facts
// equal; the size alone when the facts were unreadable when it was probed; and, as when
// nothing can be read of the file now, yes.
bool still_valid(const CachedProbe& cached, const std::optional<FileFacts>& now);

}  // namespace zorva::engine::import
