// The Templates section's list: groups, rows (a line, a rename field or a delete question),
// the current mark, the hovered row the preview shows, and the skipped files.

#include "zorva/ui/panels/settings/slide_templates.h"

#include <algorithm>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/base/unicode.h"
#include "zorva/engine/session.h"
#include "zorva/engine/slideshow/slideshow.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/kit/fonts.h"
#include "zorva/ui/panels/settings/rows.h"
#include "zorva/ui/widgets/text_field.h"
#include "zorva/ui/widgets/widgets.h"
#include "zorva/engine/slideshow/templates.h"
#include "zorva/slideshow/template.h"

namespace zorva::ui::panels::slide_templates {

namespace {

using nlohmann::json;
namespace settings = panels::settings;

// Draws the template list anew each frame and turns clicks into commands. What must outlast a
// frame sits in the context's temporary store: the hovered template's id and one pending action, a
// rename or a delete question. section lists the templates and calls template_row for each; the
// row whose id is pending draws its field or question instead of its line. Rows report hovering
// through a shared variable that section stores once, after the last row.
constexpr float TEMPLATE_ROW_HEIGHT = 22;
// The user's rows scroll within this height, so a long list doesn't push the save line and hints
// far down.
constexpr float TEMPLATE_USER_LIST_MAX = 180;
// Further problems are summed up in one closing line.
constexpr std::size_t TEMPLATE_SKIPPED_SHOWN = 4;
// The field and the was_editing test must use the same key, or the focus would be taken again
// every frame.
constexpr std::string_view TEMPLATE_RENAME_FIELD = "field:slideshowTemplateRename";
// translated
[[maybe_unused]] constexpr std::string_view TEMPLATE_GROUP_LABELS[] = {"Built-in", "Your templates",
                                                                       "Before the last template"};

kit::Id hovered_id() { return kit::Id::of("settingsSlideshowTemplateHovered"); }
kit::Id pending_id() { return kit::Id::of("settingsSlideshowTemplatePending"); }

// The typed text lives in the pending action between frames: it is read into a buffer, edited by
// the field and stored back at the end. Each way of finishing clears the pending action, which
// brings the normal row back on the next frame.
void template_rename(const ViewScope& scope, kit::Ui& ui, const Template& t, Pending waiting) {
    kit::Context& ctx = ui.ctx();
    std::string buffer = waiting.rename.value_or(t.name);
    text_field::TextField field{.key = TEMPLATE_RENAME_FIELD, .text = &buffer};
    // Between 80 and 260 wide: 400 available gives 260, while 50 gives 80 and so runs past the
    // space.
    field.desired_width = std::clamp(ui.available_width(), 80.0f, 260.0f);
    // Focused with the whole name selected once, when the field first shows.
    field.take_focus = !text_field::was_editing(ctx, TEMPLATE_RENAME_FIELD, ctx.pass());
    const auto shown = field.show(ui);
    if (shown.outcome == text_field::FieldOutcome::Cancelled) {
        // Escape gives up the rename only; the settings window stays open.
        widgets::take_escape(ctx);
        set_pending(ctx, std::nullopt);
        return;
    }
    // Leaving the field accepts the name just as Enter does; Escape is the way to drop it.
    if (shown.outcome == text_field::FieldOutcome::Submitted || shown.outcome == text_field::FieldOutcome::Left) {
        // Cleared before the command runs, so a refused rename closes the field too and leaves
        // just the toast.
        set_pending(ctx, std::nullopt);
        const std::string trimmed = std::string(base::trim_white(buffer));
        // The same name, or one that differs only in outer white space, sends no command.
        if (trimmed == t.name) return;
        auto reply = scope.commands.run_typed("slideshow.templates.rename", json{{"id", t.id}, {"name", trimmed}});
        // A refusal shows its message and a success shows its warnings; a success without warnings
        // stays silent.
        if (!reply)
            scope.commands.toast_for(reply.error().message, 1.4);
        else if (std::string shown_text = with_warnings({}, *reply); !shown_text.empty())
            scope.commands.toast_for(std::move(shown_text), 1.4);
        return;
    }
    // Without this the next frame would start from the older text and lose what was just typed.
    waiting.rename = std::move(buffer);
    set_pending(ctx, std::move(waiting));
}

// Nothing is deleted until the confirm button is used; until then the question is drawn again in
// place of the row each frame.
void template_delete_question(const ViewScope& scope, kit::Ui& ui, const theme::Tokens& tokens, const Template& t,
                              std::string_view display) {
    kit::Context& ctx = ui.ctx();
    ui.horizontal([&](kit::Ui& line) {
        settings::row_text(line, message(i18n::language(), Message::DeleteQuestion, display), tokens.warning, 12);
        // These ids don't name the template. That works because there is a single pending action,
        // so at most one question is on screen.
        const auto confirm = widgets::text_button(line, "slideshowTemplateDeleteConfirm", "Delete", false);
        const auto cancel = widgets::text_button(line, "slideshowTemplateDeleteCancel", "Cancel", false);
        if (cancel.clicked() || cancel.activated()) set_pending(ctx, std::nullopt);
        if (!confirm.clicked() && !confirm.activated()) return;
        // The question goes away whether or not the delete succeeds; after a refusal the normal
        // row returns, with a toast.
        set_pending(ctx, std::nullopt);
        auto reply = scope.commands.run_typed("slideshow.templates.delete", json{{"id", t.id}});
        if (!reply)
            scope.commands.toast_for(reply.error().message, 1.4);
        else if (std::string shown = with_warnings({}, *reply); !shown.empty())
            scope.commands.toast_for(std::move(shown), 1.4);
    });
}

}  // namespace

// Built-in names and the "previous" entry's name are looked up in the catalog. A name the user
// typed is shown as it is, even if it matches a translatable text.
std::string display_name(const Template& t) {
    if (t.builtin || t.id == "previous") return std::string(i18n::tr(t.name));
    return t.name;
}

// Compares looks and not ids, so two templates with equal looks are both marked, and a template
// loses its mark once the settings differ from it.
bool is_current(const SlideLook& look, const SlideLook& current) { return look == current; }

// The galley is laid out first because its size decides how much space to allocate. The translated
// text is also registered as a label, not just painted.
void group(kit::Ui& ui, kit::Color32 colour, std::string_view english) {
    ui.add_space(2);
    const std::string_view text = i18n::tr(english);
    const kit::Galley g = kit::Galley::layout(text, {.size = 11, .family = kit::PROPORTIONAL_FAMILY});
    const kit::Rect rect = ui.allocate_space(g.size());
    ui.painter().galley(rect.min, g, colour);
    kit::note_drawn(text);
    ui.ctx().register_widget({ui.next_auto_id(), kit::Role::Label, std::string(text), std::nullopt, false, true, std::nullopt, rect});
}

// hovered_row is written only when this row is pointed at or has its menu open; otherwise it keeps
// what an earlier row put there.
void template_row(const ViewScope& scope, kit::Ui& ui, const theme::Tokens& tokens, const Template& t, bool current,
                  std::optional<std::string>& hovered_row) {
    kit::Context& ctx = ui.ctx();
    const std::string display = display_name(t);
    // A pending row returns early: it can't be clicked, hovered or right-clicked while its field
    // or question shows.
    if (const auto waiting = pending(ctx); waiting && waiting->id == t.id) {
        // A rename text that is present, even an empty one, means a rename; an absent one means
        // the delete question.
        if (waiting->rename)
            template_rename(scope, ui, t, *waiting);
        else
            template_delete_question(scope, ui, tokens, t, display);
        return;
    }
    // Keyed by its template: one imported or deleted above leaves this row its press.
    const kit::Rect rect = ui.allocate_space({ui.available_width(), TEMPLATE_ROW_HEIGHT});
    const kit::Response r = ui.interact(rect, widgets::named_id(ui, "template:", t.id), kit::Sense::click_only());
    widgets::register_widget(ctx, "template:", t.id, rect);
    widgets::announce_selected(ctx, r, display, current);
    kit::Painter& p = ui.painter();
    if (r.hovered()) {
        p.rect_filled(rect, 3, tokens.control_hover);
        hovered_row = t.id;
    }
    // Pulled in by half the line's width, to keep the stroke within the row.
    if (current) p.rect_stroke(rect.shrink(0.5f), 3, {1, tokens.accent});
    // The 16 is the 8 of padding on the left, used below, and as much on the right: a row 300 wide
    // leaves 284 for the name.
    const kit::Galley g = widgets::one_line(display, {.size = 12, .family = kit::PROPORTIONAL_FAMILY}, rect.width() - 16);
    p.galley({rect.min.x + 8, rect.center().y - g.size().y / 2}, g, current ? tokens.text : tokens.text_dim);
    kit::note_drawn(display);
    if (r.clicked() || r.activated()) apply(scope, t.id, display);
    ui.context_menu(r, [&](kit::Ui& items) {
        // The pointer is on the menu now and not on the row, so the row is named again to keep the
        // preview on this template.
        hovered_row = t.id;
        menu(scope, items, t, display);
    });
}

// A slot never written and a slot holding nullopt both mean that no row is hovered.
std::optional<std::string> hovered(const kit::Context& ctx) {
    const auto* kept = ctx.get_temp<std::optional<std::string>>(hovered_id());
    return kept ? *kept : std::nullopt;
}

// Stores nullopt as well, which is how a hover ends when the pointer leaves the rows.
void set_hovered(kit::Context& ctx, std::optional<std::string> id) {
    ctx.insert_temp(hovered_id(), std::move(id));
}

std::optional<Pending> pending(const kit::Context& ctx) {
    const auto* kept = ctx.get_temp<std::optional<Pending>>(pending_id());
    return kept ? *kept : std::nullopt;
}

// One slot for the whole list: starting an action on one row replaces the one waiting on another.
void set_pending(kit::Context& ctx, std::optional<Pending> action) {
    // Wrapped in an optional again because pending reads the slot as optional<Pending>; the stored
    // type and the read type must agree.
    if (action)
        ctx.insert_temp(pending_id(), std::optional<Pending>(std::move(action)));
    else
        ctx.remove_temp(pending_id());
}

namespace {

// Seven problems give four lines and then "…and 3 more"; exactly four give no closing line, and
// none draw nothing.
void template_skipped(kit::Ui& ui, const theme::Tokens& tokens, const std::vector<std::string>& problems) {
    const i18n::Locale language = i18n::language();
    // Long messages wrap at the available width, held to at least 1 so that a collapsed column
    // never passes zero or less.
    const auto line = [&](const std::string& text) {
        const kit::Galley g = kit::Galley::layout(
            text, {.size = 11, .family = kit::PROPORTIONAL_FAMILY, .wrap_width = std::max(ui.available_width(), 1.0f)});
        const kit::Rect rect = ui.allocate_space(g.size());
        ui.painter().galley(rect.min, g, tokens.warning);
        kit::note_drawn(text);
        ui.ctx().register_widget({ui.next_auto_id(), kit::Role::Label, text, std::nullopt, false, true, std::nullopt, rect});
    };
    for (std::size_t i = 0; i < std::min(problems.size(), TEMPLATE_SKIPPED_SHOWN); ++i)
        line(message(language, Message::Skipped, problems[i]));
    if (problems.size() > TEMPLATE_SKIPPED_SHOWN)
        line(message(language, Message::AndMore, std::to_string(problems.size() - TEMPLATE_SKIPPED_SHOWN)));
}

}  // namespace

void section(const ViewScope& scope, kit::Ui& ui, const theme::Tokens& tokens) {
    settings::heading(ui, tokens, "Templates");
    const auto listing = engine::SlideTemplates{scope.session}.list();
    // Taken once before the rows, so a click that applies a template moves the mark on the next
    // frame.
    const SlideLook current = engine::slide_look(scope.session);
    std::optional<std::string> hovered_now;
    group(ui, tokens.text_weak, "Built-in");
    bool any_user = false;
    // One pass draws the built-in rows and notes whether there are others, which decides between
    // the scrolled list and the hint below.
    for (const auto& t : listing->templates) {
        if (!t->builtin) {
            any_user = true;
            continue;
        }
        template_row(scope, ui, tokens, *t, is_current(t->look, current), hovered_now);
    }
    group(ui, tokens.text_weak, "Your templates");
    if (any_user) {
        ui.scroll_area("settingsSlideshowTemplatesUser", TEMPLATE_USER_LIST_MAX, [&](kit::Ui& list) {
            for (const auto& t : listing->templates)
                if (!t->builtin) template_row(scope, list, tokens, *t, is_current(t->look, current), hovered_now);
        });
    } else {
        settings::hint(ui, tokens, "None yet: save the current settings as a template below.");
    }
    // This group appears only when such an entry exists. Its row is passed false, so it never
    // carries the current mark.
    if (const auto previous = engine::SlideTemplates{scope.session}.get("previous")) {
        group(ui, tokens.text_weak, "Before the last template");
        template_row(scope, ui, tokens, **previous, false, hovered_now);
    }
    // Written every time the section is drawn, even when empty, so an old hover can't linger.
    set_hovered(ui.ctx(), std::move(hovered_now));
    ui.add_space(4);
    save_line(scope, ui);
    if (!scope.session.slideshow_templates_dir)
        settings::hint(ui, tokens, "Your own templates need a settings folder, which this build doesn't have; the built-in ones work.");
    else
        settings::hint(ui, tokens, "Click a template to apply it; point at one to preview it on the selected photo. Right-click your own to update, rename, export or delete it.");
    // Skipped files come last, so their number doesn't move the rows above.
    template_skipped(ui, tokens, listing->problems);
}

}  // namespace zorva::ui::panels::slide_templates
