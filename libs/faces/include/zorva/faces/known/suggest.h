#pragma once
// What an unfamiliar face-model file is: a model the app already knows (by its digest), a
// proposed description for a recogniser of the usual shape, or the reason it cannot be used.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "zorva/faces/manifest/manifest.h"
#include "zorva/faces/onnx/probe.h"

namespace zorva::faces::suggest {

struct Known {
    manifest::ModelManifest manifest;
};
struct Draft {
    manifest::ModelManifest manifest;
    std::array<std::string, 3> assumptions;
};
struct Unsupported {
    std::string reason;
};
using Proposal = std::variant<Known, Draft, Unsupported>;

// `catalog` holds the catalog's downloadable recognisers; the built-in models are looked at first.
Proposal suggest_with(const onnx::OnnxInfo& info, std::string_view sha256, std::uint64_t size_bytes,
                      std::string_view file_name, std::span<const manifest::ModelManifest> catalog);
// The same with the built-in models given.
Proposal suggest_with(const onnx::OnnxInfo& info, std::string_view sha256, std::uint64_t size_bytes,
                      std::string_view file_name, std::span<const manifest::ModelManifest> catalog,
                      std::span<const manifest::ModelManifest> builtins);

// "{stem} (your model)", or "Custom face model" when the stem is empty.
std::string display_name(std::string_view file_name);
// "custom-{stem}-{first 8 digits of the digest}", leaving out an empty part.
std::string make_id(std::string_view file_name, std::string_view sha256);

}  // namespace zorva::faces::suggest
