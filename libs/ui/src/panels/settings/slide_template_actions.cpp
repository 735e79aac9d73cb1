// What the Templates section asks of the engine: apply, update, export, save and import, each
// answered with a short toast (the engine's error, or the outcome with the reply's warnings).
// The file pickers are the platform's modal dialogs: the frame waits for the answer.

#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/base/unicode.h"
#include "zorva/engine/session.h"
#include "zorva/slideshow/template.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/kit/layer.h"
#include "zorva/ui/panels/settings/slide_templates.h"
#include "zorva/ui/widgets/text_field.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::panels::slide_templates {

namespace {

using nlohmann::json;

constexpr double TEMPLATE_TOAST_SECONDS = 1.4;
constexpr float TEMPLATE_MENU_WIDTH = 230;
constexpr float TEMPLATE_NAME_WIDTH = 180;
constexpr std::string_view TEMPLATE_NAME_FIELD = "field:slideshowTemplateName";

// The menu's labels and the names the engine gives its own templates, listed for the catalogs.
// translated
[[maybe_unused]] constexpr std::string_view TEMPLATE_MENU_TEXTS[] = {
    "Apply", "Update with Current Settings", "Rename…", "Export…", "Delete", "Previous settings",
    "Plain Black", "Gallery Wall", "Edge to Edge", "Cinema Wide", "Shooting Data"};

kit::Id new_name_id() { return kit::Id::of("settingsSlideshowTemplateNewName"); }

// Gives an empty string when the reply is no object, the key is missing or its value is not a
// string, so a toast is built without throwing.
std::string reply_text(const json& reply, std::string_view key) {
    if (!reply.is_object()) return {};
    const auto it = reply.find(key);
    return it != reply.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Runs the command; toasts its error, or `success` made from the reply with its warnings.
template <class Success>
bool template_command(const ViewScope& scope, std::string_view id, json params, Success success) {
    // The success callback runs just for a reply without an error, since it reads that reply. The
    // returned bool lets template_save decide whether to clear the field.
    auto reply = scope.commands.run_typed(id, std::move(params));
    if (!reply) {
        scope.commands.toast_for(reply.error().message, TEMPLATE_TOAST_SECONDS);
        return false;
    }
    scope.commands.toast_for(with_warnings(success(*reply), *reply), TEMPLATE_TOAST_SECONDS);
    return true;
}

void template_export(const ViewScope& scope, const Template& t) {
    if (!scope.services.save_slideshow_template) return;
    // A name that yields no usable file stem falls back to "Slideshow Template.json".
    const std::string suggested =
        ::zorva::slideshow::templates::file_stem(t.name).value_or(std::string("Slideshow Template")) + ".json";
    const auto path = scope.services.save_slideshow_template(suggested);
    if (!path) return;
    // The toast names the path from the engine's reply, not the one picked in the dialog.
    template_command(scope, "slideshow.templates.export", json{{"id", t.id}, {"path", *path}}, [](const json& reply) {
        return message(i18n::language(), Message::ExportedTo, reply_text(reply, "path"));
    });
}

// Calls the picker without testing for it, so callers must check the service first, as save_line
// does. The files go one command at a time, and a failed one does not stop the rest. An empty
// choice sends nothing and shows no toast.
void template_import(const ViewScope& scope) {
    // Each file's outcome replaces the last one's, so the last file's stays on screen.
    for (const std::string& path : scope.services.pick_slideshow_templates())
        template_command(scope, "slideshow.templates.import", json{{"path", path}}, [](const json& reply) {
            return message(i18n::language(), Message::Imported, reply_text(reply, "name"));
        });
}

void template_save(const ViewScope& scope, std::string& name) {
    const std::string trimmed = std::string(base::trim_white(name));
    const bool saved = template_command(scope, "slideshow.templates.save", json{{"name", trimmed}}, [&](const json&) {
        return message(i18n::language(), Message::Saved, trimmed);
    });
    // A refused name stays in the field, so the user can correct it.
    if (saved) name.clear();
}

}  // namespace

bool item(kit::Ui& ui, std::string_view id, std::string_view english, bool enabled) {
    bool clicked = false;
    ui.scope([&](kit::Ui& inside) {
        inside.set_enabled(enabled);
        const kit::Response r = widgets::menu_row(inside, std::string(i18n::tr(english)), TEMPLATE_MENU_WIDTH);
        widgets::register_widget(inside.ctx(), "button:", id, r.rect);
        // Tests enabled as well, so a greyed row reports no click whatever its response says.
        clicked = enabled && (r.clicked() || r.activated());
    });
    if (clicked) kit::close_current_menu();
    return clicked;
}

// The kind of template decides the rows: "previous" gets Apply alone, a built-in one Apply and
// Export, a user's own all of them. The rows go on reading t after a command has run, so the
// caller must keep it alive throughout.
void menu(const ViewScope& scope, kit::Ui& ui, const Template& t, std::string_view display) {
    const bool user = !t.builtin && t.id != "previous";
    if (item(ui, "slideshowTemplateApply", "Apply", true)) apply(scope, t.id, display);
    if (t.id == "previous") return;
    if (user && item(ui, "slideshowTemplateUpdate", "Update with Current Settings", true))
        template_command(scope, "slideshow.templates.update", json{{"id", t.id}},
                         [&](const json&) { return message(i18n::language(), Message::Updated, display); });
    // Nothing is renamed here: a pending entry is left in the context. It carries the present
    // name, while the one for Delete carries none, which tells the two apart.
    if (user && item(ui, "slideshowTemplateRename", "Rename…", true)) set_pending(ui.ctx(), Pending{t.id, t.name});
    // Greyed out, not hidden, when the platform offers no save dialog.
    if (item(ui, "slideshowTemplateExport", "Export…", static_cast<bool>(scope.services.save_slideshow_template)))
        template_export(scope, t);
    if (!user) return;
    widgets::menu_separator(ui);
    if (item(ui, "slideshowTemplateDelete", "Delete", true)) set_pending(ui.ctx(), Pending{t.id, std::nullopt});
}

void apply(const ViewScope& scope, std::string_view id, std::string_view display) {
    template_command(scope, "slideshow.templates.apply", json{{"id", id}},
                     [&](const json&) { return message(i18n::language(), Message::Applied, display); });
}

// The typed name lives in the context's temporary store between frames. It is loaded into a local
// string, which the field edits and a successful save clears, and is written back at the end.
void save_line(const ViewScope& scope, kit::Ui& ui) {
    kit::Context& ctx = ui.ctx();
    std::string name = ctx.get_temp<std::string>(new_name_id()) ? *ctx.get_temp<std::string>(new_name_id()) : std::string();
    ui.horizontal([&](kit::Ui& line) {
        text_field::TextField field{.key = TEMPLATE_NAME_FIELD, .text = &name};
        field.hint(i18n::tr("New template name"));
        field.desired_width = TEMPLATE_NAME_WIDTH;
        const auto shown = field.show(line);
        // Escape empties nothing and leaves the settings window open.
        if (shown.outcome == text_field::FieldOutcome::Cancelled) widgets::take_escape(ctx);
        // Enter on a blank name is ignored here, so it does not reach the engine.
        const bool entered = shown.outcome == text_field::FieldOutcome::Submitted &&
                             !std::string(base::trim_white(name)).empty();
        const auto save = widgets::text_button(line, "slideshowTemplateSave", "Save as Template", false);
        // A click with a blank name is sent too: the engine's refusal says why.
        if (entered || save.clicked() || save.activated()) template_save(scope, name);
        if (scope.services.pick_slideshow_templates) {
            const auto import = widgets::text_button(line, "slideshowTemplateImport", "Import…", false);
            if (import.clicked() || import.activated()) template_import(scope);
        }
    });
    // Has to come after the row, so that both typing and the clearing after a save are kept; an
    // earlier store would bring the saved name back on the next frame.
    ctx.insert_temp(new_name_id(), std::move(name));
}

}  // namespace zorva::ui::panels::slide_templates
