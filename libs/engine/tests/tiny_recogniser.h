// The tiny residual recogniser the faces library's script writes (112 x 112 in, 8 values
// out), made once per test program.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "python_ref.h"
#include "shared_tools.h"
#include "zorva/faces/manifest/manifest.h"
#include "zorva/faces/runtime/runtime.h"

// Loads on the first call and hands out the same pointer afterwards. A failure is reported in the
// test that made that first call and isn't tried again: later callers get a null pointer, so check
// it before use.
inline const std::shared_ptr<const zorva::faces::runtime::Embedder>& tiny_recogniser() {
    static const std::shared_ptr<const zorva::faces::runtime::Embedder> loaded = [] {
        // Static, and complete before `loaded` is, so it is destroyed after the network that was
        // loaded from it.
        static zorva_test::TempDir dir;
        const auto path = dir.path() / "recogniser.onnx";
        std::string out;
        const std::string script = std::string(ZORVA_SOURCE_DIR) + "/libs/faces/tests/onnx/make_nets.py";
        EXPECT_TRUE(zorva_test::run_python(script, "'" + path.string() + "' recogniser 8 --width 2 --blocks 1,1,1,1", out))
            << out;
        zorva::faces::manifest::ModelManifest m;
        m.id = "tiny-recogniser";
        m.name = "Tiny recogniser";
        m.version = "1";
        m.role = zorva::faces::manifest::Role::Embedder;
        // Must equal the 8 given to the script, the number of values the network puts out.
        m.output = zorva::faces::manifest::Embedding{8};
        auto e = zorva::faces::runtime::Embedder::load(path, m);
        EXPECT_TRUE(e.has_value()) << (e ? "" : e.error().message());
        return e ? std::make_shared<const zorva::faces::runtime::Embedder>(std::move(*e))
                 : std::shared_ptr<const zorva::faces::runtime::Embedder>{};
    }();
    return loaded;
}
