// Face-model files for the model commands, written once per test program by the tests'
// scripts with python3-onnx: small recognisers ([1, 3, 16, 16] in, [1, 32] out), one that gives
// every picture the same embedding, one with too narrow an output, and a YuNet-shaped
// detector; with the descriptions and catalog items that name them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "python_ref.h"
#include "shared_tools.h"
#include "zorva/faces/hash.h"
#include "zorva/faces/known/known.h"
#include "zorva/faces/manifest/manifest.h"

namespace face_model_files {

namespace fs = std::filesystem;

// "recogniser", "constant" or "narrow" with a seed, or "detector"; the same file on every call.
inline const fs::path& model_file(const std::string& kind, int seed = 1) {
    static zorva_test::TempDir dir;
    static std::map<std::string, fs::path> made;
    const std::string name = kind + "-" + std::to_string(seed);
    if (const auto it = made.find(name); it != made.end()) return it->second;
    const fs::path out = dir.path() / (kind == "detector" ? "yunet.onnx" : name + ".onnx");
    std::string said;
    const bool ok = kind == "detector"
                        ? zorva_test::run_python(std::string(ZORVA_SOURCE_DIR) + "/libs/faces/tests/onnx/make_nets.py",
                                                 "'" + out.string() + "' detector 64 --width 8", said)
                        : zorva_test::run_python(std::string(ZORVA_SOURCE_DIR) +
                                                     "/libs/engine/tests/faces_py/face_model_files.py",
                                                 "'" + out.string() + "' " + kind + " " + std::to_string(seed), said);
    EXPECT_TRUE(ok) << said;
    return made.emplace(name, out).first->second;
}

inline std::string sha256_of(const fs::path& file) {
    auto digest = zorva::faces::hash::sha256_file(file);
    EXPECT_TRUE(digest) << file;
    return digest ? *digest : std::string();
}

// The description of a 16 x 16 recogniser giving 32 values.
inline zorva::faces::manifest::ModelManifest recogniser_manifest(const std::string& id) {
    zorva::faces::manifest::ModelManifest m;
    m.id = id;
    m.name = "Recogniser " + id;
    m.version = "1";
    m.role = zorva::faces::manifest::Role::Embedder;
    m.licence = {"MIT", zorva::faces::manifest::Commercial::Yes, std::nullopt, "free to use"};
    m.provenance = "made by the tests";
    m.input.width = m.input.height = 16;
    m.output = zorva::faces::manifest::Embedding{32};
    return m;
}

// The built-in detector's description for the tests' 64 x 64 detector.
inline zorva::faces::manifest::ModelManifest detector_manifest() {
    auto m = zorva::faces::known::all().at(0);
    m.input.width = m.input.height = 64;
    m.sha256.reset();
    m.size_bytes.reset();
    return m;
}

// A "catalog.json" item offering `file` under `id` from `url`.
inline nlohmann::json catalog_item(const std::string& id, const fs::path& file, const std::string& url) {
    return {{"id", id},
            {"name", "Recogniser " + id},
            {"version", "1"},
            {"role", "embedder"},
            {"licence", {{"name", "MIT"}, {"commercial", "yes"}, {"url", nullptr}, {"notice", "free to use"}}},
            {"provenance", "made by the tests"},
            {"sha256", sha256_of(file)},
            {"sizeBytes", fs::file_size(file)},
            {"input",
             {{"width", 16}, {"height", 16}, {"colour", "rgb"}, {"mean", {127.5, 127.5, 127.5}},
              {"std", {127.5, 127.5, 127.5}}, {"resize", "stretch"}}},
            {"output", {{"kind", "embedding"}, {"dim", 32}}},
            {"url", url}};
}

}  // namespace face_model_files
