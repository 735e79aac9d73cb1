// The starts of the two selections the promptable segmentation model makes, Object and
// Describe, the description field, and the replay of a start that waited for the model's
// download. A missing model is offered for download instead of shown as an error.

#include <algorithm>
#include <string>

#include <GLFW/glfw3.h>
#include <nlohmann/json.hpp>

#include "zorva/base/unicode.h"
#include "zorva/develop/local_adjustment.h"
#include "zorva/engine/session.h"
#include "zorva/json/write.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/panels/dialogs/kinds.h"
#include "zorva/ui/panels/masking.h"
#include "zorva/ui/panels/right/right.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/text_field.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::panels::masking {
namespace {

using nlohmann::json;

// Stands in the place of an operation: ai_command turns it into a new mask, while other values are
// passed on as the operation of a component.
constexpr std::string_view NEW_MASK = "new";
constexpr std::string_view DESCRIBE_KEY = "maskDescribe";
constexpr double OBJECT_HINT_SECONDS = 1.4;

// The Object or Describe command for `op`.
std::pair<std::string_view, json> ai_command(std::string_view kind, std::string_view op, std::string_view text) {
    // "object" with "subtract" gives mask.addComponent with that kind and op; with "new" it gives
    // mask.add and no op. The text is only sent for "prompt". The returned command name is a
    // literal, so the view stays valid.
    json params{{"kind", kind}};
    if (kind == "prompt") params["text"] = text;
    if (op == NEW_MASK) return {"mask.add", std::move(params)};
    params["op"] = op;
    return {"mask.addComponent", std::move(params)};
}

std::expected<json, CommandError> run_object(ZorvaApp& app, std::string_view op) {
    auto [id, params] = ai_command("object", op, {});
    auto answer = app.run_typed(id, std::move(params));
    // The tool changes only after the command succeeded, so a failed start leaves the user's
    // current tool in hand.
    if (answer) app.state().tool = "object";
    return answer;
}

void offer(ZorvaApp& app, std::string_view kind, std::string_view op) {
    // Both views are copied into strings, so the pair doesn't depend on the caller's text while
    // the start waits for the download.
    app.offer_sam_download(std::pair<std::string, std::string>{std::string(kind), std::string(op)});
}

}  // namespace

ModelFacts model_facts(const ZorvaApp& app) {
    ModelFacts facts;
    facts.remote = app.session().segmenter.remote_endpoint().has_value();
    facts.folder = app.session().segmenter.model_dir.has_value();
    facts.installed = dialogs::sam_state(app.session()).installed;
    return facts;
}

// Missing means that the model would run here, its folder is known and it isn't installed. With a
// remote endpoint nothing is needed locally. Without a folder the start goes ahead, and the
// command reports its own error.
bool model_missing(const ModelFacts& facts) { return !facts.remote && facts.folder && !facts.installed; }

void start_object(ZorvaApp& app, kit::Context&, std::string_view op) {
    if (model_missing(model_facts(app))) return offer(app, "object", op);
    const auto answer = run_object(app, op);
    if (!answer) {
        // A second check after model_missing: the command itself may still report that it needs
        // the model, and that too leads to the download offer and not to an error.
        if (answer.error().needs_model(command_error::SEGMENTATION_MODEL)) return offer(app, "object", op);
        return app.toast_error(answer.error().message);
    }
    app.toast_for(right::key_text(i18n::tr("Click the object to select it · ⌥-click leaves a part out")),
                  OBJECT_HINT_SECONDS);
}

void start_describe(ZorvaApp& app, std::string_view op) {
    if (model_missing(model_facts(app))) return offer(app, "prompt", op);
    // No command runs yet. This only opens describe_field with an empty text, replacing a
    // description that was still waiting.
    app.state().runtime.mask_describe = state::PendingDescribe{std::string(op), {}};
}

std::string_view describe_hint(std::string_view op) {
    if (op == "intersect") return i18n::tr("Describe what to keep");
    if (op == "subtract") return i18n::tr("Describe what to leave out");
    // Also the answer for "new" and for any operation not named above.
    return i18n::tr("Describe what to select");
}

void describe_field(ZorvaApp& app, kit::Ui& ui, bool for_new) {
    auto& pending = app.state().runtime.mask_describe;
    // `for_new` tells which place is asking, the one for a new mask or the one for a component.
    // Only the one that fits the pending operation draws the field, so it can't appear in both.
    if (!pending || (pending->op == NEW_MASK) != for_new) return;
    kit::Context& ctx = ui.ctx();
    const theme::Tokens t = theme::tokens(ctx);
    ui.add_space(8);
    ui.label(describe_hint(pending->op), t.text_dim);

    // The field edits a copy, which is written back only when Escape hasn't closed the
    // description.
    std::string text = pending->text;
    bool submitted = false;
    const kit::Rect row = ui.allocate_space({ui.available_width(), 24});
    // Laid out from the right: the button keeps its width, the field takes the rest.
    const float button_width = std::max(kit::Galley::layout(i18n::tr("Select"), {.size = 11.5f, .family = theme::SEMIBOLD_FAMILY}).size().x + 18, 37.0f);
    const float gap = ui.spacing().x;
    const kit::Rect button_rect{{row.max.x - button_width, row.min.y}, row.max};
    // The field's own height: a line of its text and its inner margins, centred on the row.
    const float field_height = kit::Galley::layout("Ag", {.size = 13}).size().y + 4;
    // In the row of 24, a field 20 high starts 2 further down. A field higher than the row starts
    // at its top.
    const float inset = std::max((row.height() - field_height) / 2, 0.0f);
    const kit::Rect field_rect{{row.min.x, row.min.y + inset}, {button_rect.min.x - gap, row.max.y}};
    ui.child_at(field_rect, kit::Direction::LeftToRight, [&](kit::Ui& left) {
        // Focused as it opens. Asking again whenever it is empty and unfocused would take the
        // keyboard from every menu and field opened while it waits.
        const kit::Id shown_key = text_field::field_id(DESCRIBE_KEY).with("shown");
        const std::uint64_t pass = ctx.pass();
        const std::uint64_t* last = ctx.get_temp<std::uint64_t>(shown_key);
        // True when the field wasn't drawn in the pass just before, which is how a new opening is
        // told from a field that has been standing there.
        const bool fresh = !last || *last + 1 != pass;
        ctx.insert_temp(shown_key, pass);
        text_field::TextField field{.key = DESCRIBE_KEY, .text = &text};
        field.hint(i18n::tr("e.g. sky · the red car · car, road"));
        field.desired_width = field_rect.width();
        const bool focused = ctx.focused() == text_field::field_id(DESCRIBE_KEY);
        field.take_focus = fresh && !focused && text.empty();
        const auto shown = field.show(left);
        submitted = shown.outcome == text_field::FieldOutcome::Submitted;
    });
    ui.child_at(button_rect, kit::Direction::LeftToRight, [&](kit::Ui& right_side) {
        // A click on the button counts the same as submitting the field, so both go through the
        // checks below.
        if (widgets::text_button(right_side, "maskDescribeGo", "Select", false).clicked()) submitted = true;
    });

    // Tested before the submission, so Escape wins if both come in one frame. After the reset
    // `pending` holds nothing, so the code has to return before using it again.
    if (ctx.input().key_pressed(GLFW_KEY_ESCAPE)) {
        pending.reset();
        return;
    }
    pending->text = text;
    // A blank description isn't sent and the field stays open. The trimming is only for this test:
    // the command gets the text as typed.
    if (!submitted || base::trim_white(text).empty()) return;
    const std::string op = pending->op;
    auto [id, params] = ai_command("prompt", op, text);
    const auto answer = app.run_typed(id, std::move(params));
    if (answer) {
        // Only success closes the field. After an error the description is still there to be
        // changed or sent again.
        app.state().runtime.mask_describe.reset();
    } else if (answer.error().needs_model(command_error::SEGMENTATION_MODEL)) {
        offer(app, "prompt", op);
    } else {
        app.toast_error(answer.error().message);
    }
}

// Unlike the two starts above, this neither checks for the model nor offers its download: a
// failure comes back as text. Any kind but "object" just opens the description field and answers
// null at once.
std::expected<json, std::string> begin_ai(ZorvaApp& app, std::string_view kind, std::string_view op) {
    if (kind != "object") {
        app.state().runtime.mask_describe = state::PendingDescribe{std::string(op), {}};
        return json(nullptr);
    }
    auto answer = run_object(app, op);
    if (!answer) return std::unexpected(std::move(answer.error().message));
    return std::move(*answer);
}

double local_get(const develop::settings::LocalAdjustments& adjust, std::string_view key) {
    // The key is looked up in the adjustments' JSON form, so it must be spelled as it is there. An
    // absent or non-numeric value reads as 0, which can't be told from a slider at 0.
    const json value = zorva::json::to_value(adjust);
    const auto it = value.find(key);
    return it != value.end() && it->is_number() ? it->get<double>() : 0.0;
}

}  // namespace zorva::ui::panels::masking
