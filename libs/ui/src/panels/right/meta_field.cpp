// One descriptive-metadata field of the Info tab: a caption over the shared text field, whose
// text while it is edited lives in the toolkit's memory under ("info-field", key), and whose
// changed text goes to "photo.setMeta" when the edit ends with Enter or by leaving.

#include <limits>

#include "panels/right/info_parts.h"
#include "zorva/ui/app/user_commands.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/panels/right/info.h"
#include "zorva/ui/widgets/text_field.h"
#include "zorva/ui/app/view_scope.h"

namespace zorva::ui::panels::right {

void meta_field(const ViewScope& scope, kit::Ui& ui, std::string_view label, std::string_view key, std::string_view value,
                std::size_t rows) {
    using text_field::FieldOutcome;
    kit::Context& ctx = ui.ctx();
    const kit::Id pending_id = kit::Id::of("info-field").with(key);
    const auto held = info_parts::pending_of(ctx, pending_id);
    std::string buffer = held ? held->text : std::string(value);

    const std::string_view caption = i18n::tr(label);
    info_parts::caption(ui, caption);
    const std::string name = "field:" + std::string(key);
    text_field::TextField field{.key = name, .text = &buffer};
    field.label(caption);
    field.multiline = rows > 1;
    field.rows = rows > 1 ? rows : 1;
    field.desired_width = std::numeric_limits<float>::infinity();
    const text_field::TextFieldResponse shown = field.show(ui);

    info_parts::keep_pending(scope, ctx, pending_id, held, buffer, value, shown.editing);
    if (shown.outcome == FieldOutcome::Submitted || shown.outcome == FieldOutcome::Left)
        if (const auto sent = info_parts::commit_meta(scope, held, key, buffer, value); sent && *sent)
            scope.commands.toast_error(**sent);
    ui.add_space(6);
}

}  // namespace zorva::ui::panels::right
