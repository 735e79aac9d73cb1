#pragma once
// Checks of the open dialog for the tables of dialog commands.

#include <gtest/gtest.h>

#include <functional>

#include "zorva/ui/app.h"
#include "zorva/ui/state/dialog.h"

namespace zorva::ui::testing_support {

// The open dialog afterwards equals `expected`.
inline std::function<void(ZorvaApp&)> opens(state::Dialog expected) {
    return [expected](ZorvaApp& app) {
        ASSERT_TRUE(app.state.dialog);
        EXPECT_EQ(app.state.dialog->title(), expected.title());
        EXPECT_TRUE(*app.state.dialog == expected) << app.state.dialog->title();
    };
}

// A dialog open before the command, which a refusal leaves open.
inline void open_about(ZorvaApp& app) { app.state.dialog = state::Dialog(state::dialogs::About{}); }

inline std::function<void(ZorvaApp&)> still_about() { return opens(state::dialogs::About{}); }

}  // namespace zorva::ui::testing_support
