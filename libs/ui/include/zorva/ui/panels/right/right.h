#pragma once
// The tools panel at the right of the window: one tab at a time, chosen by the UI state's
// "right", in a scroll area whose place survives changes of layout; the empty screens shown
// without an active photo; the tabs' shared pieces (the 46-point header, foldable section
// titles, content frames, the tool-overlay row); and the Remove and Red Eye tabs. The panel
// changes nothing itself: every change is a command given to the scope's `commands`.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "zorva/catalog/model/ids.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/app/view_scope.h"

namespace zorva::develop::settings {
struct DevelopSettings;
}

namespace zorva::ui {
class ZorvaApp;
}

namespace zorva::ui::panels::right {

using catalog::model::PhotoId;
using develop::settings::DevelopSettings;

// The whole panel, into the dock body `ui`.
void show(ZorvaApp& app, kit::Ui& ui);

// A 46-point tab header with the translation of the English `title`.
void header(kit::Ui& ui, std::string_view title);
// A full-width 46-point row, clickable and focusable, drawn by `fold_title`; whether the
// section `key` is open.
bool fold_header(const ViewScope& scope, kit::Ui& ui, std::string_view key, std::string_view title);
// A foldable section's title in a row the caller allocated: a click toggles `key` in the UI
// state's folded sections. Answers whether it was open when drawing started, so the new
// state shows from the next frame.
bool fold_title(const ViewScope& scope, kit::Ui& ui, std::string_view key, const kit::Response& response, kit::Rect rect,
                std::string_view title);
// A tab's block: no fill, no stroke, inner margins 24 left, 22 right, 6 top and bottom.
void content_frame(kit::Ui& ui, const std::function<void(kit::Ui&)>& add);
// The "Tool Overlay" row: when the tools' pins show on the photo, chosen from a drop-down.
void tool_overlay_options(const ViewScope& scope, kit::Ui& ui);

// The tab bodies below their headers, for the active photo and the document drawn.
void remove_body(const ViewScope& scope, kit::Ui& ui, PhotoId photo, const DevelopSettings& doc);
void red_eye_body(const ViewScope& scope, kit::Ui& ui, PhotoId photo, const DevelopSettings& doc);

// A translated text with the macOS key symbols written as this platform's keys ("⌫" as
// "Backspace", "⇧" as "Shift+", "⌥" as "Alt+").
std::string key_text(std::string_view translated);

}  // namespace zorva::ui::panels::right
