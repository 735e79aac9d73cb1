#pragma once
// The Info tab: the active photo's facts and descriptive metadata, with its rating, colour
// label, text fields, copyright status, GPS position, file name, path and capture time. Every
// change is a command; the only state kept is the text of a field while it is edited.

#include <cstddef>
#include <string_view>

#include "zorva/catalog/model/ids.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/app/view_scope.h"

namespace zorva::catalog::model {
struct Photo;
enum class CopyrightStatus : std::uint8_t;
}  // namespace zorva::catalog::model
namespace zorva::ui {
class ZorvaApp;
}
namespace zorva::ui::theme {
struct Tokens;
}

namespace zorva::ui::panels::grid {
struct MenuScope;
}

namespace zorva::ui::panels::right {

// The whole tab, header included, for `photo`; nothing when the catalog does not hold it. The
// scope's runner says whether the file can be shown in the file manager.
void info(const grid::MenuScope& scope, kit::Ui& ui, catalog::model::PhotoId photo);

// One editable text: the caption `label` (English) over a text field of `rows` rows showing
// `value`, registered as "field:" + `key`; a changed text goes to "photo.setMeta" under `key`.
void meta_field(const ViewScope& scope, kit::Ui& ui, std::string_view label, std::string_view key, std::string_view value,
                std::size_t rows);

// The copyright status drop-down, registered as "field:copyrightStatus".
void copyright_status(const ViewScope& scope, kit::Ui& ui, catalog::model::CopyrightStatus current);

// The card summing up the camera, lens, sizes and exposure of `photo`.
void camera_card(kit::Ui& ui, const theme::Tokens& tokens, const catalog::model::Photo& photo);

}  // namespace zorva::ui::panels::right
