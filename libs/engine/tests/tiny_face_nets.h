// Tiny face networks written by the faces library's script, once per test program: a
// YuNet-shaped detector (64 x 64 in) and a residual recogniser (112 x 112 in, 8 values out).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "python_ref.h"
#include "shared_tools.h"
#include "zorva/faces/manifest/manifest.h"
#include "zorva/faces/runtime/runtime.h"

inline std::string face_nets_script() { return std::string(ZORVA_SOURCE_DIR) + "/libs/faces/tests/onnx/make_nets.py"; }

// The detector's file bytes; empty when the script failed (the failure is reported).
inline const std::string& tiny_detector_bytes() {
    static const std::string bytes = [] {
        zorva_test::TempDir dir;
        const auto out = dir.path() / "yunet.onnx";
        std::string said;
        if (!zorva_test::run_python(face_nets_script(),
                                    "'" + out.string() + "' detector 64 --width 8 --head-bias 1 --input-gain 0.0078125", said))
            return std::string();
        return zorva_test::read_text(out);
    }();
    return bytes;
}

inline const std::shared_ptr<const zorva::faces::runtime::Embedder>& tiny_recogniser() {
    static const std::shared_ptr<const zorva::faces::runtime::Embedder> loaded = [] {
        static zorva_test::TempDir dir;
        const auto path = dir.path() / "recogniser.onnx";
        std::string out;
        EXPECT_TRUE(zorva_test::run_python(face_nets_script(), "'" + path.string() + "' recogniser 8 --width 2 --blocks 1,1,1,1", out))
            << out;
        zorva::faces::manifest::ModelManifest m;
        m.id = "tiny-recogniser";
        m.name = "Tiny recogniser";
        m.version = "1";
        m.role = zorva::faces::manifest::Role::Embedder;
        m.output = zorva::faces::manifest::Embedding{8};
        auto e = zorva::faces::runtime::Embedder::load(path, m);
        EXPECT_TRUE(e.has_value()) << (e ? "" : e.error().message());
        return e ? std::make_shared<const zorva::faces::runtime::Embedder>(std::move(*e))
                 : std::shared_ptr<const zorva::faces::runtime::Embedder>{};
    }();
    return loaded;
}
