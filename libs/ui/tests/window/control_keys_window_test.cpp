// The control channel's keys in a real window: "ui.key" with Ctrl presses the Ctrl shortcuts as
// the keyboard's Ctrl key does (undo, the slideshow), through the window's frames and the
// per-frame key handling.

#include <gtest/gtest.h>

#include <any>
#include <string>

#include <nlohmann/json.hpp>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "fixtures/control_replies.h"
#include "fixtures/held_app.h"
#include "save_for_a_look.h"
#include "ui_app_window.h"
#include "zorva/engine/session.h"
#include "zorva/ui/state/state.h"

namespace zorva::ui::control_keys_window {
namespace {

using nlohmann::json;
namespace zm = catalog::model;

// How the key reaches the window: a control request, or the window's own key event.
struct KeyCase {
    // Also the test's name suffix and part of the screenshot's name, so it must be unique and made
    // of letters, digits and underscores, as GoogleTest demands.
    std::string name;
    json request;                                // "ui.key" parameters; empty: the key event below
    // Decides the path: when set, the key goes in as a window event; when empty, the request is
    // sent over the control channel and its reply is checked.
    std::optional<shell::Key> key;
    enum class Expect { Undone, Slideshow } expect;
};

// GoogleTest finds this by its name and prints the case's name instead of the raw bytes of the
// struct.
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

// The window's report of the Ctrl key, as its key callback makes it.
shell::Key ctrl_key(int key, bool alt) {
    shell::Modifiers m;
    // Ctrl sets the command flag as well, so a shortcut that asks for either of them sees it.
    m.ctrl = m.command = true;
    m.alt = alt;
    return shell::Key{key, true, false, m};
}

class ControlKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(ControlKeys, PressTheShortcutTheKeyboardPresses) {
    const KeyCase& c = GetParam();
    testing_support::HeldApp held(testing_support::photo_library(3, {600, 400}));
    ZorvaApp& app = held.app;
    app.state().view = state::ViewMode::Detail;
    app.session().library.view.active = zm::PhotoId{1};
    app.session().library.view.selection = {zm::PhotoId{1}};
    // Gives undo something to take back: the rating goes from 0 to 4 here, and the undo cases
    // expect 0 again. The assertion below makes sure that a later 0 is the work of the shortcut.
    ASSERT_TRUE(app.session().execute("photo.rate", {{"rating", 4}}));
    ASSERT_EQ(app.session().library.catalog.find_photo(zm::PhotoId{1})->rating, 4);

    // The key comes in frame 4 and the picture is asked for in frame 12, which leaves eight frames
    // for the shortcut to take effect.
    constexpr std::size_t PRESS = 4, LOOK = 12;
    std::shared_ptr<const softpaint::ImageRgba> shot;
    json reply;
    const auto ran = testing::run_app(app, [&](ZorvaApp& a, std::size_t frame, testing::AppFrame& next) {
        // A screenshot is delivered in a frame after its request, so each frame looks for it and
        // keeps the latest.
        for (const auto& s : next.delivered)
            if (s.image) shot = s.image;
        next.time = static_cast<double>(frame) / 30;
        if (frame == PRESS) {
            if (c.key) {
                // Press and release arrive in the same frame with the same modifiers; the release
                // differs in its pressed flag.
                next.events = {*c.key, shell::Key{c.key->key, false, false, c.key->modifiers}};
            } else {
                reply = testing_support::reply_of(a, "ui.key", c.request);
            }
        }
        if (frame == LOOK) shell::request_screenshot(std::any(std::string("keys")));
        // Runs on to frame 15, three past the request, so that the screenshot has time to arrive.
        return frame < LOOK + 3;
    }, 640, 420);
    ASSERT_TRUE(ran) << ran.error();
    // The keyboard cases send no request, so their reply stays empty and is not compared.
    if (!c.key) EXPECT_EQ(reply, (json{{"ok", true}, {"result", nullptr}}));
    switch (c.expect) {
        case KeyCase::Expect::Undone:
            EXPECT_EQ(app.session().library.catalog.find_photo(zm::PhotoId{1})->rating, 0) << "undone";
            EXPECT_FALSE(app.state().slideshow);
            break;
        case KeyCase::Expect::Slideshow:
            EXPECT_TRUE(app.state().slideshow) << "the show plays";
            EXPECT_TRUE(app.state().fullscreen);
            break;
    }
    ASSERT_TRUE(shot) << "the window's picture never came";
    zorva_test::save_for_a_look(*shot, "control-keys-" + c.name);
}

// Undo is tried with "ctrl", with "cmd" and from the keyboard, the slideshow by both paths. The
// cases of one shortcut expect the same end state, which is what ties the channel to the keyboard.
INSTANTIATE_TEST_SUITE_P(
    Window, ControlKeys,
    ::testing::Values(
        KeyCase{"ctrl_z_by_the_channel", json{{"key", "Z"}, {"ctrl", true}}, std::nullopt, KeyCase::Expect::Undone},
        KeyCase{"cmd_z_by_the_channel", json{{"key", "Z"}, {"cmd", true}}, std::nullopt, KeyCase::Expect::Undone},
        KeyCase{"ctrl_z_by_the_keyboard", json(), ctrl_key(GLFW_KEY_Z, false), KeyCase::Expect::Undone},
        KeyCase{"ctrl_alt_return_by_the_channel", json{{"key", "Return"}, {"ctrl", true}, {"alt", true}},
                std::nullopt, KeyCase::Expect::Slideshow},
        KeyCase{"ctrl_alt_return_by_the_keyboard", json(), ctrl_key(GLFW_KEY_ENTER, true),
                KeyCase::Expect::Slideshow}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace zorva::ui::control_keys_window
