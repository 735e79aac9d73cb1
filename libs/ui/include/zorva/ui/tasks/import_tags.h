#pragma once
// The template tags of the Import Photos dialog's rename and folder fields: the "Tags" switch
// and its help panel, a tag put in at the field's cursor, the warning about unknown tags and
// where the first selected photo would end up.

#include <optional>
#include <string>
#include <string_view>

#include "zorva/ui/tasks/task_scope.h"
#include "zorva/ui/kit/color.h"
#include "zorva/ui/kit/id.h"

namespace zorva::ui {
class ZorvaApp;
namespace kit {
class Ui;
class Context;
}  // namespace kit
}  // namespace zorva::ui

namespace zorva::ui::import {

struct ImportDialog;

// Draws the switch; whether the help under `id` is open after this frame's click.
bool tag_toggle(kit::Ui& ui, std::string_view id);
// The width left for the template field beside the switch; never below 80.
float tag_field_width(kit::Ui& ui);
// The help panel; a click on a tag puts it into `text` at the cursor of the field `field`.
void tag_help(kit::Ui& ui, std::string_view id, kit::Id field, std::string& text);
// Replaces the field's selection (or puts the tag at its cursor, else at the end) by `tag`;
// the cursor then follows the tag and the field takes the keyboard focus.
void insert_at_cursor(kit::Context& ctx, kit::Id field, std::string& text, std::string_view tag);

struct ColouredText {
    std::string text;
    kit::Color32 color;
};
// "Unknown tag {camra} stays as typed (see Tags)"; none when every tag is known.
std::optional<ColouredText> unknown_tags_warning(kit::Context& ctx, std::string_view template_text);
// The path the first selected file would get; none without one or with a bad folder rule.
std::optional<std::string> example_destination(const TaskScope& scope, const ImportDialog& dialog);

}  // namespace zorva::ui::import
