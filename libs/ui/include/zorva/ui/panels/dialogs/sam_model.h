#pragma once
// The SAM 3 model dialog's body: what the model is, its size, folder and licence, then the
// download's progress, the by-hand way in, or why the last start failed.

#include "zorva/ui/app/view_scope.h"

namespace zorva::ui {
class ZorvaApp;
}
namespace zorva::ui::kit {
class Ui;
}
namespace zorva::ui::theme {
struct Tokens;
}
namespace zorva::ui::state::dialogs {
struct SamModel;
}

namespace zorva::ui::panels::dialogs {

void sam_model_body(ZorvaApp& app, kit::Ui& ui, const theme::Tokens& tokens, const state::dialogs::SamModel& dialog);

// Once a download started from the dialog has stopped running, how it ended as a toast; none
// while the dialog is open, which shows it itself. Each frame.
void toast_sam_download_end(const ViewScope& scope);

}  // namespace zorva::ui::panels::dialogs
