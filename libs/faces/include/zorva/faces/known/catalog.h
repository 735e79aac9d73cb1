#pragma once
// "catalog.json": further downloadable face recognisers, each item a description plus the
// address of its file; every item that breaks a rule becomes a warning instead.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zorva/faces/known/known.h"
#include "zorva/faces/manifest/manifest.h"

namespace zorva::faces::catalog {

inline constexpr std::size_t MAX_BYTES = 262'144;
inline constexpr std::size_t MAX_MODELS = 50;

struct Entry {
    manifest::ModelManifest manifest;
    std::string url;
    std::string file;  // file_name_of(url)

    // Present whenever the description has "sizeBytes" and "sha256".
    std::optional<known::Download> download() const;
};

struct Catalog {
    std::vector<Entry> entries;   // in the order of the file
    std::vector<std::string> warnings;  // in the order they arose
};

// Never fails. `builtins` are the models an item may not claim by id or digest.
Catalog parse(std::string_view bytes);
Catalog parse(std::string_view bytes, std::span<const manifest::ModelManifest> builtins);

// The file name an address serves: its last path segment reduced to safe characters, or
// "model.onnx" when that is not a plausible ONNX file name.
std::string file_name_of(std::string_view url);

}  // namespace zorva::faces::catalog
