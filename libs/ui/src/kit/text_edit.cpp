// The toolkit's text edit keeps 16-bit characters: anything beyond U+FFFF (emoji, rare CJK)
// would come back as U+FFFD once the edit touched the text. Such characters are handed to it
// as private-use stand-ins and restored when the text is written back.
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <cmath>
#include <map>

#include "zorva/ui/kit/context.h"
#include "zorva/ui/kit/fonts.h"

#include "zorva/base/unicode.h"
#include "zorva/ui/kit/text_edit.h"
#include "zorva/ui/kit/ui.h"

namespace zorva::ui::kit {

namespace {

// Decodes one UTF-8 character of well-formed text at `i`.
char32_t next_char(std::string_view s, std::size_t& i) {
    const auto b = static_cast<unsigned char>(s[i]);
    const std::size_t n = b < 0x80 ? 1 : b < 0xe0 ? 2 : b < 0xf0 ? 3 : 4;
    char32_t c = n == 1 ? b : n == 2 ? b & 0x1f : n == 3 ? b & 0x0f : b & 0x07;
    for (std::size_t k = 1; k < n && i + k < s.size(); ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3f);
    i += n;
    return c;
}

}  // namespace

std::string StandIns::hide(std::string_view text) {
    const std::string valid = base::is_valid_utf8(text) ? std::string(text) : base::to_valid_utf8(text);
    std::vector<char32_t> chars;
    for (std::size_t i = 0; i < valid.size();) chars.push_back(next_char(valid, i));
    const auto used = [&](char32_t c) { return std::find(chars.begin(), chars.end(), c) != chars.end(); };
    std::string out;
    for (char32_t c : chars) {
        if (c <= 0xffff) {
            base::append_utf8(out, c);
            continue;
        }
        auto it = std::find_if(pairs_.begin(), pairs_.end(), [c](const auto& p) { return p.second == c; });
        if (it == pairs_.end()) {
            char32_t stand_in = pairs_.empty() ? FIRST : pairs_.back().first + 1;
            while (stand_in <= LAST && used(stand_in)) ++stand_in;
            if (stand_in > LAST) {
                base::append_utf8(out, c);  // no stand-in left: the toolkit shows it as U+FFFD
                continue;
            }
            pairs_.emplace_back(stand_in, c);
            it = pairs_.end() - 1;
        }
        base::append_utf8(out, it->first);
    }
    return out;
}

std::string StandIns::restore(std::string_view text) const {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = next_char(text, i);
        const auto it = std::find_if(pairs_.begin(), pairs_.end(), [c](const auto& p) { return p.first == c; });
        base::append_utf8(out, it == pairs_.end() ? c : it->second);
    }
    return out;
}

namespace {

// The toolkit's id of the edit under `id`, the same in every window.
ImGuiID imgui_seed(Id id) {
    const auto v = static_cast<ImGuiID>(id.value() ^ (id.value() >> 32));
    return v == 0 ? 1 : v;
}
ImGuiID imgui_id(Id id) { return ImHashStr("##edit", 0, imgui_seed(id)); }

struct EditState {
    StandIns stand_ins;
    std::string shown;
    bool editing = false;  // the toolkit's active edit after the last frame
};

}  // namespace

std::optional<TextSelection> text_edit_selection(Id id) {
    if (!ImGui::GetCurrentContext()) return std::nullopt;
    const ImGuiInputTextState* state = ImGui::GetInputTextState(imgui_id(id));
    if (!state) return std::nullopt;
    return TextSelection{state->Stb.select_start, state->Stb.select_end, state->Stb.cursor};
}

void set_text_edit_selection(Id id, TextSelection selection, int length, bool single_line) {
    if (!ImGui::GetCurrentContext()) return;
    ImGuiContext& g = *ImGui::GetCurrentContext();
    ImGuiInputTextState& state = g.InputTextState;
    const ImGuiID iid = imgui_id(id);
    if (state.ID != iid) {
        // A fresh state, as the toolkit makes one when an edit starts.
        state.ID = iid;
        state.Stb = {};
        state.Stb.single_line = single_line ? 1 : 0;
        state.Stb.undostate.redo_point = STB_TEXTEDIT_UNDOSTATECOUNT;
        state.Stb.undostate.redo_char_point = STB_TEXTEDIT_UNDOCHARCOUNT;
        state.ScrollX = 0;
        state.CurLenW = length;
    }
    const int n = std::max(0, length);
    state.Stb.select_start = std::clamp(selection.start, 0, n);
    state.Stb.select_end = std::clamp(selection.end, 0, n);
    state.Stb.cursor = std::clamp(selection.cursor, 0, n);
    state.Stb.has_preferred_x = 0;
}

bool take_plain_key(Context& ctx, int key) {
    bool taken = false;
    while (ctx.input().consume_key({}, key)) taken = true;
    // The toolkit's edits read the key state the shell gave it, not our events.
    if (taken && ImGui::GetCurrentContext() && key >= 0 && key < IM_ARRAYSIZE(ImGui::GetIO().KeysDown)) {
        ImGuiIO& io = ImGui::GetIO();
        io.KeysDown[key] = false;
        io.KeysDownDuration[key] = -1;
    }
    return taken;
}

void end_text_edit(Id id) {
    if (ImGui::GetCurrentContext() && ImGui::GetActiveID() == imgui_id(id)) ImGui::ClearActiveID();
}

TextEditOutput text_edit(Ui& ui, Id id, std::string& text, const TextEditOptions& o) {
    Context& ctx = ui.ctx();
    EditState& state = ctx.get_temp_mut_or<EditState>(id.with("edit"), {});
    const ImGuiID iid = imgui_id(id);
    bool active = ImGui::GetActiveID() == iid;
    // Something between the frames (a popup taking the focus) ended the edit.
    if (!active && state.editing) ctx.surrender_focus(id);
    if (active && ctx.focused() != id) {
        // Our focus went to another widget: the edit ends before it reads this frame's keys.
        ImGui::ClearActiveID();
        active = false;
    }
    if (!active) {
        state.stand_ins = {};
        state.shown = state.stand_ins.hide(text);
    }

    ImFont* font = o.font ? (o.font->font ? o.font->font
                                          : font_for(o.font->family.empty() ? PROPORTIONAL_FAMILY : o.font->family,
                                                     o.font->size > 0 ? o.font->size : ImGui::GetFontSize()))
                          : ImGui::GetFont();
    ImGui::PushFont(font);
    const float size = ImGui::GetFontSize();
    const float ml = o.margin_left.value_or(4), mr = o.margin_right.value_or(4);
    const float mt = o.margin_top.value_or(2), mb = o.margin_bottom.value_or(2);
    // The carried faces reach further than the size a line is laid out at (from their ascent
    // to their descent), and the toolkit's edit pads above and below alike: with the margin
    // alone the box cut the descenders (g, p, y) off at its bottom edge, under the border. The
    // padding then takes the overhang and a point for the border.
    const float reach = (font->Ascent - font->Descent) * font->Scale;
    const float overhang = std::max(0.0f, std::ceil(reach - size));
    const Vec2 margin = o.framed ? Vec2{(ml + mr) / 2, (mt + mb) / 2} : Vec2{};
    const Vec2 padding{margin.x, overhang > 0 ? std::max(margin.y, overhang + 1) : margin.y};
    const float rows = std::max(1.0f, o.multiline ? o.rows : 1.0f);
    const float box_width = std::isfinite(o.width) ? o.width : ui.available_width();
    const Rect box = ui.allocate_space({box_width, rows * size + 2 * padding.y});
    float width = box.width();
    Pos2 at = box.min;
    if (o.align != TextAlign::Left && !o.multiline) {
        const float text_width = ImGui::CalcTextSize(state.shown.c_str()).x;
        width = std::min(box.width(), text_width + 2 * padding.x + 2);
        at.x = o.align == TextAlign::Right ? box.max.x - width : box.center().x - width / 2;
    }
    const Rect rect = Rect::from_min_size(at, {width, box.height()});
    // Clicks (the context menu's secondary one) but no focus on a press: a click focuses the
    // toolkit's edit itself, with its cursor where the click was.
    // Under an id of its own, so that Return and Space stay with the edit and its callers.
    // The edit's own id takes its place in the focus order.
    Response r = ui.interact(box, id, Sense::focus_only()) | ui.interact(box, id.with("clicks"), Sense{.click = true});

    const bool focus_now = !active && (o.focus_now || ctx.focused() == id) && ui.is_enabled();
    ImGuiContext& g = *ImGui::GetCurrentContext();
    if (focus_now) {
        // The toolkit activates an edit asked for by keyboard navigation in the same frame,
        // keeping the cursor and selection it had.
        g.NavActivateInputId = iid;
        g.NavActivateFlags = ImGuiActivateFlags_PreferInput | ImGuiActivateFlags_TryToPreserveState;
    }
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, {padding.x, padding.y});
    int colours = 0;
    if (!o.framed) {
        ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0);
        ImGui::PushStyleColor(ImGuiCol_FrameBg, 0u);
        colours += 1;
    } else {
        ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, ImGui::GetStyle().FrameBorderSize);
    }
    if (o.text_color) {
        ImGui::PushStyleColor(ImGuiCol_Text, o.text_color->to_imgui());
        colours += 1;
    }
    ImGui::SetCursorScreenPos(rect.min);
    ImGui::PushOverrideID(imgui_seed(id));
    if (!ui.is_enabled()) ImGui::BeginDisabled();
    bool edited = false;
    if (o.multiline) {
        edited = ImGui::InputTextMultiline("##edit", &state.shown, {rect.width(), rect.height()});
    } else {
        ImGui::SetNextItemWidth(rect.width());
        edited = o.hint.empty() ? ImGui::InputText("##edit", &state.shown)
                                : ImGui::InputTextWithHint("##edit", std::string(o.hint).c_str(), &state.shown);
    }
    if (!ui.is_enabled()) ImGui::EndDisabled();
    ImGui::PopID();
    ImGui::PopStyleColor(colours);
    ImGui::PopStyleVar(2);
    ImGui::PopFont();
    if (g.NavActivateInputId == iid) {
        g.NavActivateInputId = 0;
        g.NavActivateFlags = ImGuiActivateFlags_None;
    }
    if (o.multiline && state.shown.empty() && !o.hint.empty() && ImGui::GetActiveID() != iid) {
        const Galley hint = Galley::layout(o.hint, {.font = font, .wrap_width = rect.width() - 2 * padding.x});
        ui.painter().galley(rect.min + padding, hint, Color32::from_rgba_unmultiplied(128, 128, 128, 255));
    }

    const bool active_after = ImGui::GetActiveID() == iid;
    if (active_after && ctx.focused() != id) ctx.request_focus(id);
    if (!active_after && (active || state.editing)) ctx.surrender_focus(id);
    TextEditOutput out;
    out.gained = !state.editing && active_after;
    out.lost = state.editing && !active_after;
    out.focused = active_after;
    state.editing = active_after;
    if (edited) {
        text = state.stand_ins.restore(state.shown);
        r.mark_changed();
    }
    if (r.hovered()) ctx.set_cursor(CursorIcon::Text);
    out.response = r;
    return out;
}

Response Ui::text_edit(std::string_view salt, std::string& text, float width) {
    const Id id = make_persistent_id(salt);
    // The toolkit's own frame padding, as its stock text edit has.
    const ImVec2 pad = ImGui::GetStyle().FramePadding;
    const TextEditOutput out = kit::text_edit(
        *this, id, text,
        {.width = width, .margin_left = pad.x, .margin_right = pad.x, .margin_top = pad.y, .margin_bottom = pad.y});
    ctx_->register_widget({id, Role::TextInput, std::string(salt), text, false, enabled_, std::nullopt, out.response.rect});
    return out.response;
}

}  // namespace zorva::ui::kit
