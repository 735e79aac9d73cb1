#include "zorva/ui/shell/window_ops.h"

#include "zorva/ui/shell/shell.h"

namespace zorva::ui {

WindowOps WindowOps::of_shell() {
    return {shell::start_window_move, shell::maximize_window, shell::restore_window, shell::window_maximized};
}

}  // namespace zorva::ui
