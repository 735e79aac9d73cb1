// The installed face detector loaded from real files (a YuNet-shaped network written by the
// face library's test script): where it must lie, the size and content it is refused for, the
// error each refusal gives, and the one detector kept per model path.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine_samples.h"
#include "python_ref.h"
#include "shared_tools.h"
#include "tiny_face_nets.h"
#include "zorva/engine/cmd/faces/face_detect.h"
#include "zorva/engine/session.h"
#include "zorva/faces/yunet/yunet.h"

namespace face_detector_tests {
namespace {

namespace fs = std::filesystem;
namespace fd = zorva::engine::cmd::face_detect;
namespace yunet = zorva::faces::yunet;
using nlohmann::json;
using zorva::engine::EngineError;
using zorva::engine::Session;
using ::testing::EndsWith;
using ::testing::StartsWith;

constexpr std::string_view FAR_BIGGER =
    "the detector's file is far bigger than YuNet: remove it in Settings > Faces and download it again";
constexpr std::string_view REMOVE_IT = ": remove the detector in Settings > Faces and download it again";

// The network bytes, written once for the suite.
const std::string& network() { return tiny_detector_bytes(); }

// The network grown to `size` bytes by a documentation string, which the reader skips.
std::string padded(std::size_t size) {
    std::string bytes = network();
    const std::size_t payload = size - bytes.size() - 5;  // a tag byte and a four-byte length
    bytes.push_back(0x32);                                 // field 6, length-delimited
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(((payload >> (7 * i)) & 0x7F) | (i < 3 ? 0x80 : 0)));
    bytes.append(payload, ' ');
    return bytes;
}

void put(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    zorva_test::write_text(path, bytes);
}

// A face-models folder holding the detector with these network bytes.
void install(const fs::path& models, const std::string& bytes) {
    put(models / "yunet-2023mar" / "model.onnx", bytes);
    put(models / "yunet-2023mar" / "face-model.json", "{}");  // looked for, not read
}

Session session_at(const fs::path& models) {
    Session s;
    s.face_models_dir = models;
    // A loaded detector is offered the GPU on a thread of its own, which a test's session does
    // not wait for: left running, it would still be at work while the process ends.
    s.faces.gpu_thread = [](std::string, std::move_only_function<void()> body) -> std::expected<void, zorva::base::ErrorCause> {
        body();
        return {};
    };
    return s;
}

TEST(FaceDetector, WhatIsRefusedAndWhy) {
    ASSERT_FALSE(network().empty());
    ASSERT_LT(network().size(), 1u << 20);
    using Why = fd::NoDetector::Why;
    const auto not_onnx = [](const fs::path& m) { install(m, "not a network at all"); };
    const struct {
        const char* name;
        std::function<void(const fs::path&)> lay_out;
        Why why;
        std::string starts, ends;  // of the refusal's text, for a load that failed
    } rows[] = {
        {"no models folder yet", [](const fs::path&) {}, Why::NotInstalled, "", ""},
        {"no description", [](const fs::path& m) { put(m / "yunet-2023mar" / "model.onnx", network()); },
         Why::NotInstalled, "", ""},
        {"no network",
         [](const fs::path& m) { put(m / "yunet-2023mar" / "face-model.json", "{}"); }, Why::NotInstalled, "", ""},
        {"a folder in the network's place",
         [](const fs::path& m) {
             put(m / "yunet-2023mar" / "face-model.json", "{}");
             fs::create_directories(m / "yunet-2023mar" / "model.onnx");
         },
         Why::NotInstalled, "", ""},
        {"no ONNX file", not_onnx, Why::LoadFailed, "the detector model is not usable: ", std::string(REMOVE_IT)},
        {"one byte over 8 MiB", [](const fs::path& m) { install(m, padded(8'388'609)); }, Why::LoadFailed,
         std::string(FAR_BIGGER), std::string(FAR_BIGGER)},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        zorva_test::TempDir dir;
        const fs::path models = dir.path() / "models";
        r.lay_out(models);
        Session s = session_at(models);
        const auto got = fd::detector(s);
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error().why, r.why);
        EXPECT_THAT(got.error().load_failure, StartsWith(r.starts));
        EXPECT_THAT(got.error().load_failure, EndsWith(r.ends));
        EXPECT_EQ(s.faces.loaded->detector, nullptr);
    }
}

TEST(FaceDetector, TheCommandsErrors) {
    const auto error_of = [](Session& s) {
        samples::add(s, samples::photo(1));
        s.library.view.active = zorva::catalog::model::PhotoId{1};
        const auto out = s.execute("faces.detect", json::object());
        EXPECT_FALSE(out);
        return out ? EngineError(EngineError::Other{"it ran"}) : out.error();
    };
    Session nowhere;
    const auto no_folder = error_of(nowhere);
    EXPECT_EQ(no_folder.message(),
              "invalid parameters for `faces.detect`: this build has nowhere to keep face models (the desktop app does)");
    EXPECT_NE(no_folder.get_if<EngineError::BadParams>(), nullptr);

    zorva_test::TempDir dir;
    Session empty = session_at(dir.path());
    const auto missing = error_of(empty);
    EXPECT_EQ(missing.message(), "invalid parameters for `faces.detect`: " + std::string(fd::NOT_INSTALLED));
    EXPECT_NE(missing.get_if<EngineError::Message>(), nullptr) << "a plain message in the words of a bad request";

    install(dir.path(), padded(8'388'609));
    Session big = session_at(dir.path());
    EXPECT_EQ(error_of(big).message(), "invalid parameters for `faces.detect`: " + std::string(FAR_BIGGER));
    EXPECT_TRUE(big.library.stacks.undo.empty());
}

TEST(FaceDetector, LoadsAFileOfExactly8MiBAndFindsWhatTheNetworkFinds) {
    zorva_test::TempDir dir;
    const std::string bytes = padded(8'388'608);
    ASSERT_EQ(bytes.size(), 8'388'608u);
    install(dir.path(), bytes);
    Session s = session_at(dir.path());
    const auto got = fd::detector(s);
    ASSERT_TRUE(got) << got.error().load_failure;
    ASSERT_NE(s.faces.loaded->network, nullptr);

    // A picture of soft bands, searched by the engine's detector and by the network itself.
    const std::uint32_t w = 96, h = 64;
    std::vector<std::uint8_t> rgb(std::size_t{w} * h * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>((i * 37 / 3 + i / (w * 3) * 11) % 256);
    const fd::DetectOptions options{50, 0.0f, 0.3f};
    const auto found = (*got)->detect(rgb, w, h, options);
    ASSERT_TRUE(found) << found.error().message;
    const auto direct = s.faces.loaded->network->detect(rgb, w, h, {50, 0.0f, 0.3f});
    ASSERT_TRUE(direct) << direct.error().message();
    ASSERT_FALSE(direct->empty());
    ASSERT_EQ(found->size(), direct->size());
    for (std::size_t i = 0; i < found->size(); ++i) {
        const auto& a = (*found)[i];
        const auto& b = (*direct)[i];
        EXPECT_EQ(a.box, (zorva::geom::Rect{b.rect.x0, b.rect.y0, b.rect.x1, b.rect.y1})) << i;
        EXPECT_EQ(a.score, b.score) << i;
        for (std::size_t k = 0; k < 5; ++k)
            EXPECT_EQ(a.landmarks[k], (zorva::geom::Point{b.landmarks[k].x, b.landmarks[k].y})) << i;
    }
    // A picture it cannot search is that photo's error, in the network's words.
    const auto refused = (*got)->detect(rgb, w, h + 1, options);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "the pixel data does not match the picture's size");
}

TEST(FaceDetector, OneDetectorPerModelPath) {
    zorva_test::TempDir dir;
    const fs::path first = dir.path() / "first", second = dir.path() / "second", broken = dir.path() / "broken";
    install(first, network());
    install(second, network());
    install(broken, "not a network");
    Session s = session_at(first);
    const auto loaded = fd::detector(s);
    ASSERT_TRUE(loaded) << loaded.error().load_failure;
    EXPECT_EQ(*fd::detector(s), *loaded);

    // The path alone keys it: a changed file is not read again.
    put(first / "yunet-2023mar" / "model.onnx", "changed");
    EXPECT_EQ(*fd::detector(s), *loaded);
    // A removed description makes it missing at once, and back it is the same detector.
    fs::remove(first / "yunet-2023mar" / "face-model.json");
    EXPECT_EQ(fd::detector(s).error().why, fd::NoDetector::Why::NotInstalled);
    put(first / "yunet-2023mar" / "face-model.json", "{}");
    EXPECT_EQ(*fd::detector(s), *loaded);

    // A failed load elsewhere leaves it in place.
    s.face_models_dir = broken;
    EXPECT_EQ(fd::detector(s).error().why, fd::NoDetector::Why::LoadFailed);
    s.face_models_dir = first;
    EXPECT_EQ(*fd::detector(s), *loaded);

    // Another folder's model takes its place.
    s.face_models_dir = second;
    const auto other = fd::detector(s);
    ASSERT_TRUE(other) << other.error().load_failure;
    EXPECT_NE(*other, *loaded);
    EXPECT_EQ(s.faces.loaded->model, second / "yunet-2023mar" / "model.onnx");
}

}  // namespace
}  // namespace face_detector_tests
