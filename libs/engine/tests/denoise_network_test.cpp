// Where a loaded denoise network runs a photo's tiles: the processor, a graphics card behind
// its guarded set-up, and a remote server.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <string>

#include "shared_tools.h"
#include "zorva/engine/denoise/network.h"

namespace denoise_network {
namespace {

namespace fs = std::filesystem;
namespace dn = zorva::engine::denoise;
using nlohmann::json;

dn::DenoiserManifest description() {
    dn::DenoiserManifest m;
    m.id = "m1";
    m.name = "Model";
    m.version = "1";
    m.tile = 64;
    m.overlap = 16;
    return m;
}

// A committed tiny network copied into a model folder of the test's own.
fs::path model_in(const fs::path& models) {
    const fs::path model = models / "m1" / "model.onnx";
    fs::create_directories(model.parent_path());
    fs::copy_file(fs::path(ZORVA_SOURCE_DIR) / "libs/denoise/tests/data/updown.onnx", model);
    return model;
}

TEST(DenoiseNetwork, OnTheProcessorTheCardIsNeverTouched) {
    zorva_test::TempDir dir;
    bool built = false;
    dn::CardSetUp set_up;
    set_up.card.build = [&](const auto&, std::uint64_t) -> std::expected<dn::CardRunner, zorva::base::ErrorCause> {
        built = true;
        return std::unexpected(zorva::base::ErrorCause{zorva::base::ErrorKind::Unsupported, "no card"});
    };
    auto net = dn::network(model_in(dir.path()), description(), nullptr, set_up);
    ASSERT_TRUE(net) << net.error().message;
    const auto [runner, parallel] = (*net)->runner(dn::RunOn::Cpu, 3);
    EXPECT_EQ(parallel, 3u);
    ASSERT_TRUE(runner);
    EXPECT_EQ((*net)->device(dn::RunOn::Cpu),
              (json{{"kind", "cpu"}, {"reason", "the processor is chosen in Settings"}, {"retry", false}}));
    const auto tile = zorva::denoise::cpu::check_tile(64);
    EXPECT_EQ(runner->run(tile), (*net)->run(tile));
    EXPECT_FALSE(built);
    EXPECT_FALSE(fs::exists(dir.path() / "m1" / dn::GPU_SETUP_MARKER));
}

}  // namespace
}  // namespace denoise_network
