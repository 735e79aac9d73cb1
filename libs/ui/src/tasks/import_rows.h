#pragma once
// The option rows under the Import Photos dialog's grid: each reads and writes the dialog's
// record directly, once per frame.

namespace zorva::ui {
class ZorvaApp;
namespace kit {
class Ui;
}
namespace theme {
struct Tokens;
}
}  // namespace zorva::ui

namespace zorva::ui::import {

struct ImportDialog;

void option_rows(const TaskScope& scope, kit::Ui& ui, ImportDialog& dialog, const theme::Tokens& tokens);

}  // namespace zorva::ui::import
