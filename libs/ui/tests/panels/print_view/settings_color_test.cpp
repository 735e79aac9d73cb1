// The print job's colour rows with the platform's profile chooser: a chosen ICC file is sent
// as the printer profile and named by its file's name, a cancel sends nothing, and without a
// chooser there is no "Other…" entry.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fixtures/print_frames.h"
#include "zorva/engine/session.h"
#include "zorva/print/print_color.h"

namespace zorva::ui {
namespace {

namespace fs = std::filesystem;
namespace pc = print::print_color;
using nlohmann::json;
using testing_support::PrintDialogFrames;

// Ghostscript's CMYK profile, installed by scripts/install-deps.
const fs::path GHOSTSCRIPT_CMYK = "/usr/share/color/icc/ghostscript/default_cmyk.icc";

// Owns a temporary folder for the length of one test. It must outlive the frames that may still
// name a file in it, so it is declared before them.
class ProfileFolder {
public:
    ProfileFolder() {
        // mkdtemp writes the name it made over the six X's, so it needs a buffer it may change.
        std::string pattern = (fs::temp_directory_path() / "print-profiles-XXXXXX").string();
        folder_ = ::mkdtemp(pattern.data());
    }
    ~ProfileFolder() {
        std::error_code ec;
        // The overload with an error code does not throw for a failed removal, which in a
        // destructor would end the test program.
        fs::remove_all(folder_, ec);
    }
    // A copy would remove the folder while the first owner still uses it.
    ProfileFolder(const ProfileFolder&) = delete;
    ProfileFolder& operator=(const ProfileFolder&) = delete;
    // A copy of Ghostscript's profile under `name`.
    std::string copy(const std::string& name) const {
        const fs::path to = folder_ / name;
        // copy_file throws when the target exists, so each name can be used once per folder.
        fs::copy_file(GHOSTSCRIPT_CMYK, to);
        return to.string();
    }

private:
    fs::path folder_;
};

// How often the chooser was asked, and what it answers.
struct Chooser {
    // An empty list stands for a cancelled choice.
    PathList answer;
    int asked = 0;
};

// With a null chooser the service is left unset, which is how a platform without a profile chooser
// looks to the panel.
PrintDialogFrames with_chooser(Chooser* chooser, const pc::PrintProfile& profile = {}) {
    return PrintDialogFrames([&](ZorvaApp& app) {
        if (chooser) {
            // The inner callback copies the pointer, because it lives on in the application after
            // this function's parameters are gone. The Chooser itself must therefore outlive the
            // returned frames.
            app.services().pick_monitor_profile = [chooser] {
                ++chooser->asked;
                return chooser->answer;
            };
        }
        app.session().print_settings.job.color.profile = profile;
    });
}

// The whole label has to match, not a part of it.
bool label_shown(const PrintDialogFrames& f, std::string_view text) {
    for (const auto& w : f.app.kit().widgets())
        if (w.label == text) return true;
    return false;
}

TEST(PrintColorSection, AChosenProfileFileIsSentAndNamed) {
    // Stops here with a clear message; otherwise the copy below would throw.
    ASSERT_TRUE(fs::exists(GHOSTSCRIPT_CMYK)) << GHOSTSCRIPT_CMYK << " is missing (scripts/install-deps: libgs10-common)";
    ProfileFolder folder;
    Chooser chooser{{folder.copy("Printer Glossy.icc")}};
    auto f = with_chooser(&chooser);
    f.click("combo:printProfile");
    ASSERT_TRUE(f.find("item:printProfile-other"));
    // The ICC entry appears only once such a profile is set; the job still has the default one.
    EXPECT_FALSE(f.find("item:printProfile-icc"));
    f.click("item:printProfile-other");
    EXPECT_EQ(chooser.asked, 1);
    // The change names nothing but the profile, with the full path. The texts shown further down
    // use only the file's name without its ending.
    EXPECT_EQ(f.print_changes(),
              (PrintDialogFrames::Sent{
                  {"print.set",
                   {{"job", {{"color", {{"profile", {{"kind", "icc"}, {"path", chooser.answer.front()}}}}}}}}}}));
    // Draws the rows again with the new profile before their texts are read.
    f.frame();
    ASSERT_TRUE(f.shown("combo:printProfile"));
    EXPECT_EQ(f.shown("combo:printProfile")->value, "Printer Glossy");
    // The 16-bit part does not come from the file: the change sent above held no sample depth.
    EXPECT_TRUE(label_shown(f, "PDF \u00b7 Printer Glossy \u00b7 16-bit \u00b7 current edits"));

    // The file is now an entry of its own, the current one; choosing it sends nothing.
    f.sent.clear();
    f.click("combo:printProfile");
    ASSERT_TRUE(f.shown("item:printProfile-icc"));
    EXPECT_TRUE(f.shown("item:printProfile-icc")->selected);
    EXPECT_EQ(f.shown("item:printProfile-icc")->value, "Printer Glossy");
    EXPECT_FALSE(f.shown("item:printProfile-srgb")->selected);
    f.click("item:printProfile-icc");
    EXPECT_TRUE(f.print_changes().empty());
}

TEST(PrintColorSection, ACancelledChoiceSendsNothing) {
    Chooser chooser;
    auto f = with_chooser(&chooser);
    f.click("combo:printProfile");
    f.click("item:printProfile-other");
    // Shows that the chooser really was opened, so the missing command is due to its empty answer
    // and not to a click that went astray.
    EXPECT_EQ(chooser.asked, 1);
    EXPECT_TRUE(f.print_changes().empty());
    EXPECT_EQ(f.shown("combo:printProfile")->value, "Managed by Printer (sRGB)");
}

// The two managed profiles stay available; only the entry that would need the chooser is left out.
TEST(PrintColorSection, WithoutAChooserThereIsNoOther) {
    auto f = with_chooser(nullptr);
    f.click("combo:printProfile");
    EXPECT_TRUE(f.find("item:printProfile-srgb"));
    EXPECT_TRUE(f.find("item:printProfile-adobeRgb"));
    EXPECT_FALSE(f.find("item:printProfile-other"));
}

// The two ICC rows differ only in `sixteen`, so the depth in the text can come from nothing else.
// The test creates no file at their path: the name shown is taken from the path's text.
TEST(PrintColorSection, SummaryFollowsTheSampleDepth) {
    const struct {
        pc::PrintProfile profile;
        bool sixteen;
        const char* summary;
    } cases[] = {
        {pc::PrintProfile::managed(pc::ManagedSpace::Srgb), false,
         "PDF \u00b7 Managed by Printer (sRGB) \u00b7 8-bit \u00b7 current edits"},
        {pc::PrintProfile::managed(pc::ManagedSpace::AdobeRgb), false,
         "PDF \u00b7 Managed by Printer (Adobe RGB) \u00b7 8-bit \u00b7 current edits"},
        {pc::PrintProfile::icc("/x/Printer Glossy.icc"), false, "PDF \u00b7 Printer Glossy \u00b7 8-bit \u00b7 current edits"},
        {pc::PrintProfile::icc("/x/Printer Glossy.icc"), true, "PDF \u00b7 Printer Glossy \u00b7 16-bit \u00b7 current edits"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.summary);
        PrintDialogFrames f([&](ZorvaApp& app) {
            app.session().print_settings.job.color.profile = c.profile;
            app.session().print_settings.job.color.sixteen_bit = c.sixteen;
        });
        EXPECT_TRUE(label_shown(f, c.summary));
    }
}

}  // namespace
}  // namespace zorva::ui
