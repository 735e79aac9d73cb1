/*
 * Checks how the settings folder, the model folders and the portable data folder are found, by
 * setting environment variables and by making marker files in temporary folders. Each EnvVar is
 * held in a scope, so an inner block tries one value and the code after it another. As the
 * environment belongs to the whole process, these tests can't share it with others running at the
 * same time. The portable tests go through portable_dir_in, which returns errors, and at the end
 * through the wrapper that logs them.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine_samples.h"
#include "shared_tools.h"
#include "zorva/base/log_capture.h"
#include "zorva/engine/config.h"

namespace {

namespace fs = std::filesystem;
namespace config = zorva::engine::config;
using samples::EnvVar;
using ::testing::HasSubstr;

// Opening the stream for writing is what creates the file, and it stays empty: a marker counts by
// being there, not by its content.
void touch(const fs::path& p) { std::ofstream(p) << ""; }

TEST(ConfigDir, VariableNamesTheFolderAndAnEmptyValueMeansNone) {
    {
        EnvVar dir("ZORVA_CONFIG_DIR", "/tmp/somewhere");
        EXPECT_EQ(config::config_dir(), fs::path("/tmp/somewhere"));
    }
    // Empty is not the same as unset. HOME would supply a usual folder, yet the answer is none,
    // and the model folders that build on the settings folder go with it.
    EnvVar empty("ZORVA_CONFIG_DIR", "");
    EnvVar home("HOME", "/home/someone");
    EXPECT_EQ(config::config_dir(), std::nullopt);
    EXPECT_EQ(config::default_sam3_dir(), std::nullopt);
    EXPECT_EQ(config::default_face_models_dir(), std::nullopt);
    EXPECT_EQ(config::default_denoise_models_dir(), std::nullopt);
}

TEST(ConfigDir, UsualFolderFollowsXdgThenHome) {
    // Has to be unset first, as a value here would win over both XDG_CONFIG_HOME and HOME.
    EnvVar unset("ZORVA_CONFIG_DIR", std::nullopt);
    EnvVar home("HOME", "/home/someone");
    {
        EnvVar xdg("XDG_CONFIG_HOME", "/xdg");
        EXPECT_EQ(config::config_dir(), fs::path("/xdg/Kelvara Zorva"));
    }
    {
        // The XDG rules accept only absolute paths, so a relative value is passed over and HOME is
        // used.
        EnvVar relative("XDG_CONFIG_HOME", "relative/place");
        EXPECT_EQ(config::config_dir(), fs::path("/home/someone/.config/Kelvara Zorva"));
    }
    EnvVar no_xdg("XDG_CONFIG_HOME", std::nullopt);
    EXPECT_EQ(config::config_dir(), fs::path("/home/someone/.config/Kelvara Zorva"));
}

TEST(ConfigDir, NothingSetMeansNoFolderAnywhere) {
    // Every variable that could supply a folder is cleared, so the settings of the machine running
    // the test can't leak in.
    EnvVar a("ZORVA_CONFIG_DIR", std::nullopt), b("HOME", std::nullopt), c("XDG_CONFIG_HOME", std::nullopt);
    EnvVar d("ZORVA_SAM3_DIR", std::nullopt), e("ZORVA_FACE_MODELS", std::nullopt), f("ZORVA_DENOISE_MODELS", std::nullopt);
    EXPECT_EQ(config::config_dir(), std::nullopt);
    EXPECT_EQ(config::default_sam3_dir(), std::nullopt);
    EXPECT_EQ(config::default_face_models_dir(), std::nullopt);
    EXPECT_EQ(config::default_denoise_models_dir(), std::nullopt);
}

TEST(ModelDirs, VariablesWinAndEmptyValuesFallBackToTheSettingsFolder) {
    EnvVar dir("ZORVA_CONFIG_DIR", "/cfg");
    {
        // A relative model folder is handed back as given, unlike a relative XDG_CONFIG_HOME,
        // which is ignored.
        EnvVar sam("ZORVA_SAM3_DIR", "/models/sam"), face("ZORVA_FACE_MODELS", "rel/faces"),
            denoise("ZORVA_DENOISE_MODELS", "/dn");
        EXPECT_EQ(config::default_sam3_dir(), fs::path("/models/sam"));
        EXPECT_EQ(config::default_face_models_dir(), fs::path("rel/faces"));
        EXPECT_EQ(config::default_denoise_models_dir(), fs::path("/dn"));
    }
    // For these variables an empty value works like an unset one, whereas an empty
    // ZORVA_CONFIG_DIR switches the folder off.
    EnvVar sam("ZORVA_SAM3_DIR", ""), face("ZORVA_FACE_MODELS", ""), denoise("ZORVA_DENOISE_MODELS", std::nullopt);
    EXPECT_EQ(config::default_face_models_dir(), fs::path("/cfg/models"));
    EXPECT_EQ(config::default_sam3_dir(), fs::path("/cfg/models/sam3"));
    EXPECT_EQ(config::default_denoise_models_dir(), fs::path("/cfg/denoise-models"));
    // Asking for the default folders only puts paths together and creates nothing.
    EXPECT_FALSE(fs::exists("/cfg"));
}

TEST(PortableDir, NoMarkerMeansNone) {
    const zorva_test::TempDir temp;
    const auto& dir = temp.path();
    // No marker is a success that holds nullopt, not an error.
    EXPECT_EQ(config::portable_dir_in(dir).value(), std::nullopt);
    EXPECT_FALSE(fs::exists(dir / "Kelvara ZorvaData"));
}

TEST(PortableDir, EitherMarkerMakesAWritableDataFolder) {
    for (const char* marker : {"portable.txt", "Kelvara Zorva.portable"}) {
        SCOPED_TRACE(marker);
        // A fresh folder for each marker, so that the second isn't found by way of the first one's
        // files.
        const zorva_test::TempDir temp;
        const auto& dir = temp.path();
        touch(dir / marker);
        const auto found = config::portable_dir_in(dir);
        ASSERT_TRUE(found) << found.error().message;
        // There are two layers here: the outer one tells success from error, the inner one a
        // folder from none.
        EXPECT_EQ(found->value(), dir / "Kelvara ZorvaData");
        EXPECT_TRUE(fs::is_directory(dir / "Kelvara ZorvaData"));
        EXPECT_TRUE(fs::is_empty(dir / "Kelvara ZorvaData"));  // no write-test file left
    }
}

TEST(PortableDir, MarkerThatIsAFolderIsNoMarker) {
    const zorva_test::TempDir temp;
    const auto& dir = temp.path();
    fs::create_directories(dir / "portable.txt");
    EXPECT_EQ(config::portable_dir_in(dir).value(), std::nullopt);
}

TEST(PortableDir, UnwritableDataFolderIsOneWarningAndTheUsualFolder) {
    const zorva_test::TempDir temp;
    const auto& dir = temp.path();
    touch(dir / "Kelvara Zorva.portable");
    touch(dir / "Kelvara ZorvaData");  // a file where the folder would go
    const auto found = config::portable_dir_in(dir);
    ASSERT_FALSE(found);
    EXPECT_EQ(found.error().kind, zorva::base::ErrorKind::Io) << "the system refused the folder";
    // A starts-with check. The system's own wording follows inside the parentheses and differs
    // between platforms, so it is left out.
    EXPECT_EQ(found.error().message.rfind("portable mode (" + (dir / "Kelvara Zorva.portable").string() + " found) but " +
                                      (dir / "Kelvara ZorvaData").string() + " isn't writable (",
                                  0),
              0u);
    EXPECT_THAT(found.error().message, HasSubstr("); settings are kept in the usual folder instead"));

    // The capture must exist before the call, or the warning would be missed.
    zorva::base::log::Capture log;
    // Here the same error turns into one logged warning and nullopt.
    EXPECT_EQ(config::detail::usable_portable_dir(dir), std::nullopt);
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0], HasSubstr("WARN"));
    EXPECT_THAT(lines[0], HasSubstr("zorva_engine::config: portable mode ("));
}

}  // namespace
