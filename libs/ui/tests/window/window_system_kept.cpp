// The window system started once for the whole program instead of once for each of its
// hundreds of windows (a start took longer than most windows' frames). Tests of what is read
// only at a start end it first (shell::end_window_system).

#include <gtest/gtest.h>

#include <optional>

#include "zorva/ui/shell/window_system.h"

namespace {

class KeptForTheProgram final : public ::testing::Environment {
public:
    void SetUp() override { kept_.emplace(); }
    void TearDown() override { kept_.reset(); }

private:
    std::optional<zorva::ui::shell::WindowSystemKept> kept_;
};

[[maybe_unused]] const auto* const kept_for_the_program = ::testing::AddGlobalTestEnvironment(new KeptForTheProgram);

}  // namespace
