// A session with a face-models folder holding a tiny recogniser (16 x 16 in, 32 values out,
// written by a committed script with python3-onnx) chosen in its settings, a clock the test
// moves by hand, and demo photos with chosen face regions.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine_samples.h"
#include "python_ref.h"
#include "shared_tools.h"
#include "zorva/engine/cmd/faces/face_detect.h"
#include "zorva/engine/cmd/faces/face_models.h"
#include "zorva/engine/session.h"
#include "zorva/faces/manifest/manifest.h"
#include "zorva/json/write.h"
#include "zorva/meta/region.h"

namespace face_recognize_fixture {

namespace fs = std::filesystem;
namespace zm = zorva::catalog::model;
namespace fm = zorva::engine::cmd::face_models;

inline constexpr std::uint32_t DIM = 32;

// A detector that finds one face in the middle of every picture.
class OneFace final : public zorva::engine::cmd::face_detect::Detector {
public:
    std::expected<std::vector<zorva::engine::cmd::face_detect::Face>, zorva::base::ErrorCause> detect(
        std::span<const std::uint8_t>, std::uint32_t, std::uint32_t,
        const zorva::engine::cmd::face_detect::DetectOptions&) const override {
        zorva::engine::cmd::face_detect::Face f;
        f.box = {0.4, 0.3, 0.6, 0.7};
        f.landmarks = {{{0.45, 0.4}, {0.55, 0.4}, {0.5, 0.5}, {0.46, 0.6}, {0.54, 0.6}}};
        f.score = 0.9f;
        return std::vector<zorva::engine::cmd::face_detect::Face>{f};
    }
};

// The network's bytes for a seed; empty when the script failed (the failure is reported).
inline std::string tiny_recogniser_bytes(int seed) {
    zorva_test::TempDir dir;
    const auto out = dir.path() / "model.onnx";
    std::string said;
    const bool ran = zorva_test::run_python(
        std::string(ZORVA_SOURCE_DIR) + "/libs/engine/tests/faces_py/tiny_recogniser.py",
        "'" + out.string() + "' " + std::to_string(seed), said);
    EXPECT_TRUE(ran) << said;
    return ran ? zorva_test::read_text(out) : std::string();
}

inline zorva::faces::manifest::ModelManifest tiny_manifest(const std::string& id, std::optional<std::string> sha256) {
    zorva::faces::manifest::ModelManifest m;
    m.id = id;
    m.name = "Tiny recogniser";
    m.version = "1";
    m.role = zorva::faces::manifest::Role::Embedder;
    m.licence.name = "MIT";
    m.provenance = "written by the tests";
    m.sha256 = std::move(sha256);
    m.input.width = 16;
    m.input.height = 16;
    m.output = zorva::faces::manifest::Embedding{DIM};
    return m;
}

// Writes the model's folder as an install does (description and network).
inline void install(const fs::path& models, const zorva::faces::manifest::ModelManifest& m, const std::string& network) {
    fs::create_directories(models / m.id);
    zorva_test::write_text(models / m.id / "face-model.json", zorva::json::to_pretty_text(m));
    zorva_test::write_text(models / m.id / "model.onnx", network);
}

inline void choose(const fs::path& models, std::optional<std::string> id, bool enabled = true) {
    ASSERT_TRUE(fm::write_settings(models, {enabled, std::move(id), true}));
}

inline zorva::meta::Region face(double x0, double y0, double x1, double y1, std::optional<std::string> name = {}) {
    return {{x0, y0, x1, y1}, zorva::meta::RegionKind::face(), std::move(name), std::nullopt};
}

inline zm::Photo photo_with(std::uint64_t id, std::vector<zorva::meta::Region> regions, std::uint32_t scene = 3) {
    auto p = zm::Photo::create(zm::PhotoId{id}, zm::Source::demo(scene), "demo.jpg", "JPG", 600, 400,
                               "2026-09-28T09:30:00");
    p.meta.regions = std::move(regions);
    return p;
}

struct Faces {
    zorva_test::TempDir dir;
    fs::path models = dir.path() / "face-models";
    std::shared_ptr<std::chrono::steady_clock::time_point> now =
        std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::time_point{} +
                                                                std::chrono::hours(1));
    zorva::engine::Session session;

    // The recogniser "tiny" installed (without a digest) and chosen, recognition on.
    Faces() {
        session = zorva::engine::Session().with_instant_clock([t = now] { return *t; });
        session.face_models_dir = models;
        install(models, tiny_manifest("tiny", std::nullopt), network(1));
        choose(models, "tiny");
    }

    void advance(std::chrono::milliseconds by) { *now += by; }

    static const std::string& network(int seed) {
        static const std::string one = tiny_recogniser_bytes(1);
        static const std::string two = tiny_recogniser_bytes(2);
        return seed == 1 ? one : two;
    }
};

}  // namespace face_recognize_fixture
