// The form of the Edit Keyword Set dialog: the set's name and its nine slots, and whether an
// edited set is saved as a new one.

#include <cmath>
#include <string>

#include <fmt/format.h>

#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/panels/dialogs/bodies.h"
#include "zorva/ui/panels/right/right.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/text_field.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::panels::dialogs {
namespace {

using i18n::tr;

// Draws the form for a keyword set and writes each edit directly into the dialog's state.
// set_field serves both the name and the slots, and a submission from any of them makes the body
// return true. The slot list is brought to its fixed size before the grid binds fields to its
// elements, and the fields' width is worked out from the same gap that the grid uses.
constexpr std::size_t SET_SLOTS = 9, SLOTS_PER_ROW = 3;

// The hint also serves as the field's label. Returns true only for a submission; other outcomes of
// the field count as false.
bool set_field(kit::Ui& ui, std::string_view key, std::string& text, const std::string& hint, float width, bool focus) {
    text_field::TextField field{.key = key, .text = &text};
    field.hint(hint);
    field.label(hint);
    field.desired_width = width;
    field.take_focus = focus;
    return field.show(ui).outcome == text_field::FieldOutcome::Submitted;
}

}  // namespace

bool keyword_set_body(kit::Ui& ui, state::dialogs::KeywordSet& d, bool opening) {
    const theme::Tokens t = theme::tokens(ui.ctx());
    ui.label(tr("Set name"), t.text_weak);
    // Only the name field may take the focus, and only while `opening` is set; the slots below
    // pass false.
    bool submitted = set_field(ui, "field:keywordSetName", d.name, std::string(tr("Set name")), ui.available_width(), opening);
    ui.add_space(6);
    ui.label(right::key_text(tr("Keywords (⌥1–⌥9)")), t.text_weak);
    // Must come before the grid, which refers to d.keywords[i] for all nine slots. A shorter list
    // is filled up with empty strings, a longer one is cut.
    d.keywords.resize(SET_SLOTS);
    // Three columns have two gaps of 6 between them, the same 6 as in set_spacing below. At a
    // width of 400 this gives floor(388 / 3) = 129, and 3 * 129 + 12 = 399 still fits.
    const float width = std::floor((ui.available_width() - 2 * 6) / SLOTS_PER_ROW);
    ui.scope([&](kit::Ui& block) {
        block.set_spacing({6, 4});
        block.grid("keyword-set-slots", SLOTS_PER_ROW, false, {}, [&](kit::Grid& grid) {
            for (std::size_t i = 0; i < SET_SLOTS; ++i) {
                grid.cell([&](kit::Ui& cell) {
                    const std::string key = fmt::format("field:keywordSetSlot:{}", i + 1);
                    const std::string hint = right::key_text(fmt::format("⌥{}", i + 1));
                    // set_field stands left of the || so that it always runs; the other way round,
                    // a submission in one slot would leave the later slots undrawn.
                    submitted = set_field(cell, key, d.keywords[i], hint, width, false) || submitted;
                });
                // Ends a row after the slots with i = 2, 5 and 8.
                if ((i + 1) % SLOTS_PER_ROW == 0) grid.end_row();
            }
        });
    });
    // Only an existing set can be saved as a new one, so the box is left out when creating.
    if (d.editing) {
        ui.add_space(6);
        if (const auto ticked = widgets::check_box(ui, "check:keywordSetAsNew", tr("Save as a new set"), d.save_as_new, {}, false))
            d.save_as_new = *ticked;
    }
    return submitted;
}

}  // namespace zorva::ui::panels::dialogs
