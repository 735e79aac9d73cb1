// The screen's colour profile as the X server holds it for each monitor.

#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) would break its headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <thread>

#include "zorva/app/services.h"

namespace {

void set_profile(const char* name, const std::vector<std::uint8_t>& bytes) {
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const Atom atom = XInternAtom(display, name, False);
    XChangeProperty(display, DefaultRootWindow(display), atom, XA_CARDINAL, 8, PropModeReplace, bytes.data(),
                    static_cast<int>(bytes.size()));
    XCloseDisplay(display);
}

TEST(ScreenProfile, TheRootWindowsProfileComesBackByteEqual) {
    std::vector<std::uint8_t> profile(300'000);  // larger than one request
    for (std::size_t i = 0; i < profile.size(); ++i) profile[i] = static_cast<std::uint8_t>(i * 7 + (i >> 9));
    profile[10] = 0;
    set_profile("_ICC_PROFILE", profile);
    set_profile("_ICC_PROFILE_1", {1, 2, 3});
    EXPECT_EQ(zorva::app::screen_profile::icc(), profile);
    EXPECT_EQ(zorva::app::screen_profile::icc(1), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(zorva::app::screen_profile::icc(2), std::nullopt);
    // Off the main thread there is no answer.
    std::optional<std::vector<std::uint8_t>> from_worker = std::vector<std::uint8_t>{9};
    std::thread([&] { from_worker = zorva::app::screen_profile::icc(); }).join();
    EXPECT_EQ(from_worker, std::nullopt);
}

}  // namespace
