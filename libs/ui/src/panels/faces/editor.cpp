// The small name field on a face box: a text field, names to pick (the engine's candidates,
// then known names starting with what was typed), the offer to set up name suggestions and
// a key hint, in a window of its own over the loupe.

#include <algorithm>
#include <array>
#include <cmath>

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <fmt/format.h>

#include "zorva/base/unicode.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/kit/galley.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/panels/faces/faces.h"
#include "zorva/ui/panels/people/people.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/widgets/text_field.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::panels::faces {

namespace {

using i18n::tr;
using kit::Rect;

// The offers of the set-up states off and needs a model.
// translated
constexpr std::array<std::string_view, 2> OFFERS = {"Turn on name suggestions", "Set up name suggestions…"};
constexpr std::size_t CANDIDATES = 3;
// Counts candidates and known names together: with three candidates, at most four names follow.
constexpr std::size_t MOST = 7;
constexpr float MIN_WIDTH = 230;
constexpr float ROW_WIDTH = 220;

bool escape_pressed(const kit::Context& ctx) {
    const auto& keys = ctx.input().key_events();
    return std::any_of(keys.begin(), keys.end(), [](const kit::KeyEvent& k) { return k.key == GLFW_KEY_ESCAPE && k.pressed; });
}

bool pressed_outside(const kit::Context& ctx, Rect area) {
    const auto& events = ctx.input().pointer_events();
    return std::any_of(events.begin(), events.end(),
                       [&](const kit::PointerEvent& e) { return e.pressed && !area.contains(e.pos); });
}

}  // namespace

// The candidates come first whatever has been typed; the typed text filters the known names alone.
std::vector<Pick> picks(std::span<const Candidate> candidates, std::span<const std::string> names, std::string_view typed) {
    std::vector<Pick> out;
    for (std::size_t i = 0; i < std::min(candidates.size(), CANDIDATES); ++i) {
        const auto& c = candidates[i];
        // A negative score shows as 0%, and 0.876 shows as 88%.
        const float percent = std::round(std::max(c.score, 0.0f) * 100);
        out.push_back({c.name, fmt::format("{}   {}%", c.name, static_cast<long long>(percent))});
    }
    const std::string prefix = base::to_lower(base::trim_white(typed));
    // Every name starts with an empty prefix, so without this return a blank field would fill the
    // list with arbitrary names.
    if (prefix.empty()) return out;
    for (const auto& name : names) {
        if (out.size() >= MOST) break;
        if (!base::to_lower(name).starts_with(prefix)) continue;
        // Compares with the candidates and with the names added so far, so a person who is already
        // a candidate keeps the row with the percentage and gets no second one.
        const bool listed = std::any_of(out.begin(), out.end(), [&](const Pick& p) { return people::same_ignoring_ascii_case(p.name, name); });
        if (!listed) out.push_back({name, name});
    }
    return out;
}

EditorOutcome name_editor(kit::Context& ctx, state::FaceEditor& field, std::span<const Candidate> candidates,
                          std::span<const std::string> names, Setup state, kit::Pos2 at) {
    // The focus request lasts one frame: it is read and cleared here, then used both to focus the
    // text field and to ignore the opening click further down.
    const bool opening = field.focus;
    field.focus = false;
    const theme::Tokens tokens = theme::tokens(ctx);
    // Later steps overwrite this, so their order is the priority: submitted text, then a clicked
    // pick, then set-up, and cancelling over all of them.
    EditorOutcome outcome = editor::Editing{};

    ImGui::SetNextWindowPos({at.x, at.y});
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ImGui::GetStyleColorVec4(ImGuiCol_PopupBg));
    ImGui::Begin("##face-name-editor", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav);
    // Begin has already used the colour for the background, so popping it here keeps it from
    // reaching later windows.
    ImGui::PopStyleColor();
    // Above the loupe from the frame it opens.
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    const kit::Pos2 top = ImGui::GetCursorScreenPos();
    // The huge rectangle leaves the contents practically unbounded; their real size is read from
    // min_rect once everything is laid out.
    kit::Ui inner(ctx, kit::Painter(ImGui::GetWindowDrawList()), Rect{top, {top.x + 1e4f, top.y + 1e4f}},
                  kit::Id::of("face-name-editor"));

    text_field::TextField name_field{.key = "field:faceName", .text = &field.text};
    name_field.hint(tr("Name"));
    name_field.desired_width = ROW_WIDTH;
    name_field.take_focus = opening;
    const auto typed = name_field.show(inner);
    // The text is trimmed before it is committed, so a field of blanks commits an empty string.
    if (typed.outcome == text_field::FieldOutcome::Submitted)
        outcome = editor::Commit{std::string(base::trim_white(field.text))};

    // Runs after the field is shown, so the list already follows the text typed in this frame.
    for (const Pick& pick : picks(candidates, names, field.text))
        if (people::plain_button(inner, "faceName:pick:" + pick.name, pick.label, 13, tokens.text_dim, ROW_WIDTH).clicked())
            outcome = editor::Commit{pick.name};

    // Ready needs no offer, and Unavailable has no step the user could take.
    if (state == Setup::Off || state == Setup::NeedsModel) {
        const std::string_view offer = OFFERS[state == Setup::Off ? 0 : 1];
        if (people::plain_button(inner, "faces:setup", tr(offer), 12, tokens.accent, 0).clicked()) outcome = editor::SetUp{};
    }
    const kit::Galley hint = kit::Galley::layout(tr("Enter to confirm, Esc to cancel"), {.size = 11});
    const Rect hint_rect = inner.allocate_space(hint.size());
    inner.painter().galley(hint_rect.min, hint, tokens.text_weak);

    ImGui::SetCursorScreenPos(top);
    // The contents are laid out by kit::Ui, so this dummy item tells ImGui how much room they
    // took; the auto-resizing window gets its size from it.
    ImGui::Dummy({std::max(MIN_WIDTH, inner.min_rect().width()), std::max(1.0f, inner.min_rect().height())});
    // Must be read before End, while this window is still the current one.
    const ImVec2 pos = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
    const Rect area = Rect::from_min_size({pos.x, pos.y}, {size.x, size.y});
    ImGui::End();

    // Checked last, so Escape cancels even if a name was submitted or picked in the same frame.
    if (escape_pressed(ctx)) outcome = editor::Cancel{};
    // The click that opened the field comes in its first frame: it does not close it.
    if (!opening && pressed_outside(ctx, area)) outcome = editor::Cancel{};
    return outcome;
}

}  // namespace zorva::ui::panels::faces
