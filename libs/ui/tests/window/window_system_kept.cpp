// The window system started once for the whole program instead of once for each of its
// hundreds of windows (a start took longer than most windows' frames). Tests of what is read
// only at a start end it first (shell::end_window_system).

#include <gtest/gtest.h>

#include <optional>

#include "window_system_kept.h"
#include "zorva/ui/shell/window_system.h"

namespace {

class KeptForTheProgram final : public ::testing::Environment {
public:
    void SetUp() override { kept_.emplace(); }
    void TearDown() override { kept_.reset(); }
    void let_go_for(const std::function<void()>& body) {
        struct Again {
            std::optional<zorva::ui::shell::WindowSystemKept>& kept;
            ~Again() { kept.emplace(); }
        };
        kept_.reset();
        const Again again{kept_};
        body();
    }

private:
    std::optional<zorva::ui::shell::WindowSystemKept> kept_;
};

KeptForTheProgram* const kept_for_the_program = [] {
    auto* kept = new KeptForTheProgram;
    ::testing::AddGlobalTestEnvironment(kept);
    return kept;
}();

}  // namespace

namespace zorva_test {

void without_the_kept_window_system(const std::function<void()>& body) { kept_for_the_program->let_go_for(body); }

}  // namespace zorva_test
