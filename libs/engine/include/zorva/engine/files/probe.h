#pragma once
// The quick look at a photo file's bytes that import, re-checks and reloads rely on: what the
// file is and what the catalog records of it, without developing any raw data.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "zorva/base/error.h"
#include "zorva/catalog/model/meta.h"
#include "zorva/engine/import/probe_info.h"
#include "zorva/meta/metadata.h"

namespace zorva::engine::files {

// A pure function of the path (read for its extension only) and the whole file. A refusal has
// the kind the loaders give the same file.
std::expected<ProbeInfo, base::ErrorCause> probe_bytes(std::string_view path, std::span<const std::uint8_t> bytes);

// The last extension of the file name in upper case, empty without one.
std::string ext_upper(std::string_view path);

// The catalog's descriptive metadata of a file's metadata.
catalog::model::Meta meta_of(const meta::Metadata& m);

// "30" for 30 seconds, "1/250" below a second.
std::string shutter_text(double seconds);

}  // namespace zorva::engine::files
