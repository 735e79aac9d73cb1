#pragma once
// The Edit panel of the tools panel: the active photo's develop settings in six collapsible
// sections under a few rows of one-click actions. It keeps nothing between frames: it reads
// the photo's settings, the catalog record, the session and the UI state each frame, and
// every change goes out as a command through `ZorvaApp::run_typed`, one undo step per
// gesture.

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "zorva/catalog/model/ids.h"
#include "zorva/develop/document.h"
#include "zorva/ui/kit/ui.h"

namespace zorva::ui {
class ZorvaApp;
}

namespace zorva::ui::panels::edit {

using catalog::model::PhotoId;
using develop::settings::DevelopSettings;

// The whole panel for `photo`.
void show(ZorvaApp& app, kit::Ui& ui, PhotoId photo);

// The settings the panel shows for `photo`: the stored document (the default one when it has
// none), shared; a copy when the white balance is shown otherwise than stored (6500 K and
// tint 0 for a relative one as shot, the source's effective values for an absolute one).
std::shared_ptr<const DevelopSettings> shown_settings(const ZorvaApp& app, PhotoId photo);

// The develop slider of `key` showing its value in `settings`: a gesture is a begin of the
// control's English label, a set per changed value and an end. Disabled: no input, nothing
// sent. A key the control table does not know draws nothing.
void control(ZorvaApp& app, kit::Ui& ui, const DevelopSettings& settings, std::string_view key, bool enabled);

// A sub-heading row inside a section; `text` is English.
void sub_title(kit::Ui& ui, std::string_view text);

// The Reset button's hover text, with the reset command's shortcut when it has one.
std::string reset_tip(ZorvaApp& app, bool mac);

// The develop sections an Edit-panel section covers, in order; empty for any other id.
std::span<const std::string_view> panel_sections(std::string_view id);

// Reloads a preview-only photo from its file and says on screen how it went.
void reload_preview_only(ZorvaApp& app, kit::Context& ctx, PhotoId photo);

// The reset entries of a section's context menu; `title` is the section's English title.
void reset_menu(ZorvaApp& app, kit::Ui& menu, std::string_view key, std::string_view title);

}  // namespace zorva::ui::panels::edit
