#pragma once
// The Templates section of the Slideshow settings: the built-in templates, the user's own and
// the look in force before the last template was applied, the template matching the current
// look marked, a click applying one, a context menu per template (update, rename, export,
// delete), saving the current look and importing files. The engine does all changes through
// the "slideshow.templates.*" commands; the section keeps only what the user is in the middle
// of in the toolkit's temporary memory.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "zorva/ui/app/view_scope.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/theme/theme.h"

namespace zorva::ui {
class ZorvaApp;
}
namespace zorva::slideshow::templates {
struct SlideLook;
struct Template;
}  // namespace zorva::slideshow::templates

namespace zorva::ui::panels::slide_templates {

using ::zorva::slideshow::templates::SlideLook;
using ::zorva::slideshow::templates::Template;

// An action waiting for the user: a rename with its edited text, or a delete to confirm.
struct Pending {
    std::string id;
    std::optional<std::string> rename;  // none: a delete

    friend bool operator==(const Pending&, const Pending&) = default;
};

void section(const ViewScope& scope, kit::Ui& ui, const theme::Tokens& tokens);
// A small gap, then the translated `english` label at 11 points.
void group(kit::Ui& ui, kit::Color32 colour, std::string_view english);
// One template as a clickable line, or its rename field or delete question when the pending
// action is for it; puts its id in `hovered` while pointed at or while its menu is open.
void template_row(const ViewScope& scope, kit::Ui& ui, const theme::Tokens& tokens, const Template& t, bool current,
                  std::optional<std::string>& hovered);
bool is_current(const SlideLook& look, const SlideLook& current);
// The context menu's items for the template shown as `display`.
void menu(const ViewScope& scope, kit::Ui& ui, const Template& t, std::string_view display);
// A menu button "button:" + `id`; whether it was clicked.
bool item(kit::Ui& ui, std::string_view id, std::string_view english, bool enabled);
// The name field, "Save as Template" and, with an import picker, "Import…".
void save_line(const ViewScope& scope, kit::Ui& ui);
void apply(const ViewScope& scope, std::string_view id, std::string_view display);
// The translated name for built-ins and the previous look, the stored one for the user's.
std::string display_name(const Template& t);

// The template row under the pointer in the last frame drawn.
std::optional<std::string> hovered(const kit::Context& ctx);
void set_hovered(kit::Context& ctx, std::optional<std::string> id);
std::optional<Pending> pending(const kit::Context& ctx);
void set_pending(kit::Context& ctx, std::optional<Pending> action);

// The section's messages with a name or a count, in the UI language.
enum class Message : std::uint8_t { Applied, Updated, ExportedTo, Saved, Imported, DeleteQuestion, Skipped, AndMore,
                                    TemplatePreview };
std::string message(i18n::Locale language, Message m, std::string_view argument);
// `text`, then the reply's "warnings" joined with " · " after " · " (only the warnings when
// `text` is empty).
std::string with_warnings(std::string text, const nlohmann::json& reply);

}  // namespace zorva::ui::panels::slide_templates
