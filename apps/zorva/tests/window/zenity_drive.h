#pragma once
// A real zenity answered from a test: a wrapper that ends an unanswered dialog after a
// minute, and xdotool finding the dialog by its title and typing a path or Escape into it.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "shared_tools.h"
#include "zorva/app/spawn.h"

namespace zorva::app::testing_support {

// `dir`/zenity running the real one under a time limit; GTK keeps its settings in memory,
// as there is no settings daemon here.
inline std::filesystem::path zenity_wrapper(const zorva_test::TempDir& dir) {
    zorva_test::require_tool("zenity");
    zorva_test::require_tool("xdotool");
    const auto wrapper = dir / "zenity";
    std::ofstream(wrapper) << "#!/bin/sh\nexec timeout 60 " << spawn::find_program("zenity")->string() << " \"$@\"\n";
    std::filesystem::permissions(wrapper, std::filesystem::perms::owner_all);
    ::setenv("GSETTINGS_BACKEND", "memory", 1);
    return wrapper;
}

// The shown dialog whose title matches `name`, focused and ready for keys; empty when none
// showed within 30 seconds.
inline std::string focused_dialog(const std::string& name) {
    using namespace std::chrono_literals;
    const auto found =
        zorva_test::run("timeout 30 xdotool search --sync --onlyvisible --name " + zorva_test::shell_quote(name) +
                        " | head -n1");
    const std::string window = found.output.substr(0, found.output.find('\n'));
    EXPECT_FALSE(window.empty()) << found.output;
    if (window.empty()) return window;
    // Shown is not yet ready for keys: GTK drops some while it sets the dialog up.
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(zorva_test::run("xdotool windowfocus --sync " + window).status, 0);
    return window;
}

// Types `path` into the location field of the focused dialog `window` and presses Return.
// GTK drops keys now and then on a loaded machine, so while the dialog stays open the field
// is selected whole and typed again (a few times at most).
inline void answer_dialog(const std::filesystem::path& path, const std::string& window) {
    using namespace std::chrono_literals;
    const auto open = [&] { return zorva_test::run("xdotool getwindowname " + window + " 2>/dev/null").status == 0; };
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (attempt > 0) {
            EXPECT_EQ(zorva_test::run("xdotool windowfocus --sync " + window).status, 0);
        }
        // The location field first: a "/" typed into the list opens it and the next key is lost.
        EXPECT_EQ(zorva_test::run("xdotool key ctrl+l").status, 0);
        std::this_thread::sleep_for(1s);
        EXPECT_EQ(zorva_test::run("xdotool key ctrl+a").status, 0);
        EXPECT_EQ(zorva_test::run("xdotool type --delay 15 " + zorva_test::shell_quote(path)).status, 0);
        std::this_thread::sleep_for(500ms);
        EXPECT_EQ(zorva_test::run("xdotool key Return").status, 0);
        for (int wait = 0; wait < 100 && open(); ++wait) std::this_thread::sleep_for(100ms);
        if (!open()) return;
    }
    ADD_FAILURE() << "the dialog did not take " << path;
}

}  // namespace zorva::app::testing_support
