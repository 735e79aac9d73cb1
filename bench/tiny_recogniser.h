#pragma once
// The tests' tiny recogniser (16 x 16 in, `dim` values out), written by their script with
// python3-onnx into the face-models folder as an install leaves it, chosen and switched on.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "program_output.h"
#include "zorva/engine/cmd/faces/face_models.h"
#include "zorva/faces/manifest/manifest.h"
#include "zorva/json/write.h"

namespace bench {

// Ends the program when the script fails; its output goes to `log`.
inline void install_tiny_recogniser(const std::filesystem::path& models, const std::filesystem::path& log,
                                    std::uint32_t dim = 32) {
    const std::filesystem::path folder = models / "tiny";
    std::filesystem::create_directories(folder);
    int status = 0;
    const auto said = program_output(log,
                                     {"/usr/bin/python3", std::string(ZORVA_SOURCE_DIR) + "/libs/engine/tests/faces_py/tiny_recogniser.py",
                                      (folder / "model.onnx").string(), "1", std::to_string(dim)},
                                     &status);
    if (status != 0) {
        std::fprintf(stderr, "tiny_recogniser.py failed (python3 with python3-onnx and numpy): %s\n", said.c_str());
        std::exit(1);
    }
    zorva::faces::manifest::ModelManifest m;
    m.id = "tiny";
    m.name = "Tiny recogniser";
    m.version = "1";
    m.licence.name = "MIT";
    m.provenance = "written by the tests";
    m.input.width = 16;
    m.input.height = 16;
    m.output = zorva::faces::manifest::Embedding{dim};
    std::ofstream(folder / "face-model.json", std::ios::binary) << zorva::json::to_pretty_text(m);
    if (!zorva::engine::cmd::face_models::write_settings(models, {true, std::string("tiny"), true})) std::exit(1);
}

}  // namespace bench
